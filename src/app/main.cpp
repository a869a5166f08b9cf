#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "OrvaneConfig.h"
#include "app/SceneGraphBackend.h"
#include "app/SingleInstance.h"
#include "common/SystemEvents.h"
#include "desktop/DesktopIntegration.h"
#include "radio/CatalogCache.h"
#include "screens/DesktopFileChooser.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"
#include "screens/WindowPlacement.h"
#include "storage/StoragePaths.h"

#include <QDBusConnection>

int main(int argc, char *argv[])
{
    preferDesktopFileChooser();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ebrinworks.Orvane"));

    // Before anything reads or writes the listener's data: a second launch hands over and ends.
    SingleInstance instance(QDBusConnection::sessionBus(), StoragePaths::defaultRoot());
    if (const std::optional<int> status = instance.endThisLaunch())
        return *status;

    chooseSceneGraphBackend();
    SystemEvents *events = SystemEvents::shared();
    events->followApplication();
    // The network's state matters only after a wake; asking the system for it costs start-up time.
    QObject::connect(events, &SystemEvents::willSleep, events, &SystemEvents::followNetwork);

    // The window appears at once; a large cached list fills in a moment later.
    CatalogCache::setReadInBackground(true);
    RadioHome home;
    // After the home, so the sleep lock hears willSleep after the models have stopped.
    DesktopIntegration desktop(home.radio(), home.mix(), events);
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, &home);
    if (!window)
        return 1;
    followWindowPlacement(window);
    events->followWindow(window);
    desktop.setWindow(window);
    instance.setWindow(window);
    return app.exec();
}
