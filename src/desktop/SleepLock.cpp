#include "desktop/SleepLock.h"

#include "ambient/PlaybackMix.h"
#include "common/Logging.h"
#include "common/SystemEvents.h"
#include "radio/StreamingModel.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

SleepLock::SleepLock(PlaybackMix *mix, StreamingModel *music, SystemEvents *events,
                     QDBusConnection bus, QObject *parent, Kind kind)
    : QObject(parent), m_mix(mix), m_music(music), m_bus(std::move(bus)), m_kind(kind)
{
    connect(mix, &PlaybackMix::activeChanged, this, &SleepLock::update);
    // The mix goes inactive at the start of its fade; the music stops at its end.
    connect(music, &StreamingModel::runningChanged, this, &SleepLock::update);
    if (events) {
        connect(events, &SystemEvents::willSleep, this, [this] {
            // Connected after the models, so they have all stopped by now: the lock has done its
            // work.
            m_sleeping = true;
            if (held())
                release();
        });
        connect(events, &SystemEvents::didWake, this, [this] {
            m_sleeping = false;
            update();
        });
    }
    update();
}

bool SleepLock::wanted() const
{
    const bool playing = (m_mix && m_mix->active()) || (m_music && m_music->running());
    return playing && !m_sleeping;
}

void SleepLock::update()
{
    if (wanted()) {
        if (!held())
            take();
        return;
    }
    if (!held() || m_releaseQueued)
        return;
    // A turn of the event loop later: the first source to stop must not let the machine sleep
    // while the others are still stopping in the same event.
    m_releaseQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_releaseQueued = false;
            if (!wanted() && held())
                release();
        },
        Qt::QueuedConnection);
}

void SleepLock::take()
{
    if (m_asking || !m_bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    if (m_kind == Kind::SleepDelay)
        call << QStringLiteral("sleep") << QStringLiteral("Orvane")
             << QStringLiteral("再生中の音を止めてからスリープします") << QStringLiteral("delay");
    else
        call << QStringLiteral("idle") << QStringLiteral("Orvane")
             << QStringLiteral("音を再生中です") << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            qCDebug(lcDesktop) << "no lock:" << reply.error().name();
            return;
        }
        // Playback may have ended while logind answered: the lock then goes at once.
        if (!wanted())
            return;
        m_lock = reply.value();
        qCDebug(lcDesktop) << (m_kind == Kind::SleepDelay ? "sleep" : "idle") << "lock taken";
        Q_EMIT heldChanged();
    });
}

void SleepLock::release()
{
    m_lock = QDBusUnixFileDescriptor();
    qCDebug(lcDesktop) << (m_kind == Kind::SleepDelay ? "sleep" : "idle") << "lock released";
    Q_EMIT heldChanged();
}
