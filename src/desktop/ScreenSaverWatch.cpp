/*
 * Follows two screen saver services and folds their states into one answer for SystemEvents.
 * start() subscribes to both and asks each for its present state; replies and later signals alike
 * end in setActive(), which stores the service's flag and passes on the combination. Once both
 * queries have been answered, with a value or an error, settled() goes out.
 */
#include "desktop/ScreenSaverWatch.h"

#include "common/Logging.h"
#include "common/SystemEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// One row per service, in the order of the Service enum, because names[] is indexed with it.
struct Names
{
    QString service;
    QString path;
    QString interface;
};

// The same interface (GetActive, ActiveChanged) under each desktop's names.
const Names names[] = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
     QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
     QStringLiteral("org.gnome.ScreenSaver")},
};

} // namespace

ScreenSaverWatch::ScreenSaverWatch(SystemEvents *events, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_events(events), m_bus(std::move(bus))
{}

void ScreenSaverWatch::start()
{
    if (!m_bus.isConnected()) {
        // Emitted inside start() here, so a listener has to be connected before the call.
        Q_EMIT settled();
        return;
    }
    m_pending = ServiceCount;
    follow(Freedesktop, SLOT(onFreedesktopActiveChanged(bool)));
    follow(Gnome, SLOT(onGnomeActiveChanged(bool)));
}

void ScreenSaverWatch::follow(Service service, const char *slot)
{
    const Names &n = names[service];
    // Subscribed before the query goes out, so a change between the two is not missed.
    m_bus.connect(n.service, n.path, n.interface, QStringLiteral("ActiveChanged"), this, slot);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(n.service, n.path, n.interface, QStringLiteral("GetActive"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, service](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<bool> reply = *w;
                if (reply.isError())
                    qCDebug(lcDesktop) << "no screen saver" << names[service].service << ":"
                                       << reply.error().name();
                else
                    setActive(service, reply.value());
                if (--m_pending == 0)
                    Q_EMIT settled();
            });
}

void ScreenSaverWatch::onFreedesktopActiveChanged(bool active)
{
    setActive(Freedesktop, active);
}

void ScreenSaverWatch::onGnomeActiveChanged(bool active)
{
    setActive(Gnome, active);
}

void ScreenSaverWatch::setActive(Service service, bool active)
{
    // With Gnome true, a false from Freedesktop still leaves the screens asleep.
    m_active[service] = active;
    if (m_events)
        m_events->setScreensAsleep(m_active[Freedesktop] || m_active[Gnome]);
}
