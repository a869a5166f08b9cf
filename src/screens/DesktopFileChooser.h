#pragma once

// Lets the save dialog be the desktop's own file chooser, reached through the XDG desktop portal,
// where the application runs on a real display and the listener chose no Qt platform theme: Qt's
// portal theme then asks the portal at start and, when no portal answers, leaves the dialog to
// Qt Quick's own. Call before the QGuiApplication is made.
void preferDesktopFileChooser();
