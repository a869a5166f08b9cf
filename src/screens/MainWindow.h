#pragma once

class QQmlApplicationEngine;
class QQuickWindow;
class RadioHome;

// Loads the application's window for `home` into `engine` and shows it; null when the view could
// not be loaded. The application and the interface tests open the window the same way.
QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, RadioHome *home);
