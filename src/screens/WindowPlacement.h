#pragma once

#include <QRect>
#include <QSize>

class QQuickWindow;

// Where the window opens and how large: the place it had when it was last closed, kept inside
// the screen's available area, or on a first start the ideal size centred on the screen, lowered
// to what the screen offers (never below `minimum`).
QRect windowPlacement(const QRect &available, const QRect &saved, QSize ideal, QSize minimum);

// Places `window` from the stored geometry on its screen and stores its geometry whenever it
// moves or is resized (briefly after the last change) and when the application quits.
void followWindowPlacement(QQuickWindow *window);
