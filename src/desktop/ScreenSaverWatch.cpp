#include "desktop/ScreenSaverWatch.h"

#include "app/Logging.h"
#include "app/SystemEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverWatch::ScreenSaverWatch(SystemEvents *events, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_events(events), m_bus(std::move(bus))
{}

void ScreenSaverWatch::start()
{
    if (!m_bus.isConnected()) {
        Q_EMIT settled();
        return;
    }
    m_bus.connect(service, path, interface, QStringLiteral("ActiveChanged"), this,
                  SLOT(onActiveChanged(bool)));
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetActive"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        if (reply.isError())
            qCDebug(lcDesktop) << "no screen saver:" << reply.error().name();
        else
            onActiveChanged(reply.value());
        Q_EMIT settled();
    });
}

void ScreenSaverWatch::onActiveChanged(bool active)
{
    if (m_events)
        m_events->setScreensAsleep(active);
}
