#include "screens/DesktopFileChooser.h"

#include <QByteArray>
#include <QtGlobal>

void preferDesktopFileChooser()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return;
    // Without a display (offscreen, minimal) there is no chooser to show.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    // The portal answers on the session bus; without one, asking it would only cost time.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}
