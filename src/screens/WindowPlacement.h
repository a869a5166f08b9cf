#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QQuickWindow;

// Where the window opens and how large: the place it had when it was last closed, kept inside
// the screen's available area, or on a first start the ideal size centred on the screen, lowered
// to what the screen offers (never below `minimum`). `frame` is what the window manager draws
// around the window (its title bar and borders); the frame is kept on the screen too.
QRect windowPlacement(const QRect &available, const QRect &saved, QSize ideal, QSize minimum,
                      QMargins frame = {});

// Places `window` from the stored geometry on its screen and stores its geometry whenever it
// moves or is resized (briefly after the last change) and when the application quits. The frame
// is known only once the window shows: the window is then placed again, frame included, and
// again whenever its minimum size changes.
void followWindowPlacement(QQuickWindow *window);
