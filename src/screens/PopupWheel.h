#pragma once

class QQuickWindow;

// Lets the wheel scroll what lies under it inside the topmost open popup of `window` (a menu
// over a sheet, or the sheet itself). Qt Quick Controls 6.4 hit-tests a wheel turned over a popup
// against the window's content instead of the popups, so while a modal sheet is open it takes
// every wheel turn for one outside the sheet and drops it: a long menu opened from a sheet would
// not scroll. Install once the window's view is loaded.
void deliverWheelInPopups(QQuickWindow *window);
