// Following the network for SystemEvents through GLib's network monitor.
//
// Qt's GLib backend of QNetworkInformation hears only notify::connectivity. Without
// NetworkManager, GLib watches the kernel's routes, and that monitor announces a default route
// coming or going only as network-changed: the connectivity it reports changes with the route,
// but is never notified. Qt keeps the first reading, and after a wake the radio took a missing
// route for a network that was back. So the monitor is followed here, on both signals.

// GLib before Qt: one of GLib's headers names a member `signals`, Qt's keyword.
#include <gio/gio.h>

#include "common/Logging.h"
#include "common/SystemEvents.h"

namespace {

// The monitor GLib falls back to when it can watch nothing; it always says the network is there.
bool watchesNothing(GNetworkMonitor *monitor)
{
    GIOExtensionPoint *point = g_io_extension_point_lookup(G_NETWORK_MONITOR_EXTENSION_POINT_NAME);
    GIOExtension *base =
        point ? g_io_extension_point_get_extension_by_name(point, "base") : nullptr;
    return base && G_OBJECT_TYPE(monitor) == g_io_extension_get_type(base);
}

void onNetworkChanged(GNetworkMonitor *, gboolean, gpointer events)
{
    QMetaObject::invokeMethod(static_cast<SystemEvents *>(events), "readNetwork",
                              Qt::DirectConnection);
}

void onConnectivityChanged(GObject *, GParamSpec *, gpointer events)
{
    QMetaObject::invokeMethod(static_cast<SystemEvents *>(events), "readNetwork",
                              Qt::DirectConnection);
}

} // namespace

SystemEvents::~SystemEvents()
{
    stopFollowingNetwork();
}

void SystemEvents::followNetwork()
{
    if (m_followingNetwork)
        return;
    m_followingNetwork = true;
    GNetworkMonitor *shared = g_network_monitor_get_default();
    if (!shared || watchesNothing(shared)) {
        qCDebug(lcApp) << "nothing watches the network; reachability unknown";
        setNetworkReachability(Reachability::Unknown);
        return;
    }
    // A monitor of our own, of the kind GLib chose: made here, on the main thread, its signals
    // come through the main context, which Qt's event loop runs. The shared one answers on the
    // context of whichever thread first asked for it, a streaming thread as likely as this one.
    GError *error = nullptr;
    auto *monitor = static_cast<GNetworkMonitor *>(
        g_initable_new(G_OBJECT_TYPE(shared), nullptr, &error, nullptr));
    if (!monitor) {
        qCDebug(lcApp) << "cannot watch the network:" << (error ? error->message : "?")
                       << "; reachability unknown";
        g_clear_error(&error);
        setNetworkReachability(Reachability::Unknown);
        return;
    }
    m_networkMonitor = monitor;
    m_networkHandlers[0] =
        g_signal_connect(monitor, "network-changed", G_CALLBACK(onNetworkChanged), this);
    m_networkHandlers[1] =
        g_signal_connect(monitor, "notify::connectivity", G_CALLBACK(onConnectivityChanged), this);
    qCDebug(lcApp) << "following the network through" << G_OBJECT_TYPE_NAME(monitor);
    readNetwork();
}

void SystemEvents::readNetwork()
{
    auto *monitor = static_cast<GNetworkMonitor *>(m_networkMonitor);
    if (!monitor)
        return;
    // Without a route to the internet, or with only the local network or a captive portal, the
    // site cannot be reached.
    const bool online = g_network_monitor_get_network_available(monitor) &&
                        g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
    setNetworkReachability(online ? Reachability::Online : Reachability::Offline);
}

void SystemEvents::stopFollowingNetwork()
{
    auto *monitor = static_cast<GNetworkMonitor *>(m_networkMonitor);
    if (!monitor)
        return;
    for (unsigned long &handler : m_networkHandlers) {
        if (handler)
            g_signal_handler_disconnect(monitor, handler);
        handler = 0;
    }
    g_object_unref(monitor);
    m_networkMonitor = nullptr;
}
