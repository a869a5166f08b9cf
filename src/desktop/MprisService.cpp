/*
 * Sits between the session bus and the two models: commands from the adaptors become calls on
 * PlaybackMix and StreamingModel, and the models' signals lead back to publish(). That rebuilds
 * both property maps, and announce() sends what differs from the map last remembered. The models
 * are held in QPointers, so the getters and commands check for null first. Nothing reaches the bus
 * until registerOn() has succeeded.
 */
#include "desktop/MprisService.h"

#include "ambient/PlaybackMix.h"
#include "common/Logging.h"
#include "desktop/MprisAdaptors.h"
#include "desktop/MprisMetadata.h"
#include "radio/PlaybackPosition.h"
#include "radio/StreamingModel.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisService::MprisService(StreamingModel *music, PlaybackMix *mix, QObject *parent)
    : QObject(parent), m_music(music), m_mix(mix), m_bus(QString())
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    for (auto signal : {&StreamingModel::preferencesChanged, &StreamingModel::tracksChanged})
        connect(music, signal, this, &MprisService::publish);
    connect(music, &StreamingModel::currentChanged, this, &MprisService::onCurrentChanged);
    connect(music->playbackPosition(), &PlaybackPosition::lengthChanged, this,
            &MprisService::onLengthChanged);
    for (auto signal : {&StreamingModel::isPlayingChanged, &StreamingModel::runningChanged})
        connect(music, signal, this, &MprisService::onMusicStateChanged);
    connect(mix, &PlaybackMix::activeChanged, this, &MprisService::publish);
    // Start from the present values, so the first publish() finds just what has changed since.
    m_toldRoot = rootProperties();
    m_toldPlayer = playerProperties();
}

MprisService::~MprisService()
{
    // The service name is stored only once registration has gone through in full, so an empty one
    // means there is nothing to take back.
    if (m_serviceName.isEmpty() || !m_bus.isConnected())
        return;
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    m_bus.interface()->unregisterService(m_serviceName);
}

bool MprisService::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface()) {
        qCDebug(lcDesktop) << "no session bus; no media controls";
        return false;
    }
    // Exported before a name is taken, so a client that sees the name appear finds the object
    // already there.
    if (!bus.registerObject(QString::fromLatin1(objectPath), this,
                            QDBusConnection::ExportAdaptors)) {
        qCWarning(lcDesktop) << "cannot export the media player object:" << bus.lastError();
        return false;
    }
    const QString preferred = QString::fromLatin1(preferredName);
    const QStringList names = {
        preferred,
        preferred + QStringLiteral(".instance") +
            QString::number(QCoreApplication::applicationPid()),
    };
    for (const QString &name : names) {
        // Without queueing, a name that is taken fails at once and the loop moves on: process 4242
        // would then ask for org.mpris.MediaPlayer2.orvane.instance4242.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_bus = bus;
            m_serviceName = name;
            qCDebug(lcDesktop) << "media controls as" << name;
            return true;
        }
    }
    qCWarning(lcDesktop) << "no media player name could be taken";
    bus.unregisterObject(QString::fromLatin1(objectPath));
    return false;
}

void MprisService::setWindow(QWindow *window)
{
    m_window = window;
    publish();
}

void MprisService::raise()
{
    if (!m_window)
        return;
    // Clears just the minimised bit, so a maximised window comes back maximised.
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void MprisService::quit()
{
    // Queued, so the caller gets its reply before the application winds down.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

QString MprisService::playbackStatus() const
{
    if (!m_mix || !m_mix->active())
        return QStringLiteral("Stopped");
    const bool playing = m_music && (m_music->isPlaying() || (m_music->running() && m_musicSounded));
    return playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisService::metadata() const
{
    return MprisMetadata::of(m_music ? m_music->current() : std::nullopt, m_playerLength);
}

void MprisService::onCurrentChanged()
{
    // Cleared before publish(), or the new track would go out with the old one's length whenever
    // the catalog lists none.
    m_playerLength = 0;
    publish();
}

void MprisService::onLengthChanged()
{
    if (m_music)
        m_playerLength = m_music->playbackPosition()->length();
    publish();
}

void MprisService::onMusicStateChanged()
{
    // Running without sound leaves the flag as it is, which carries the status over a track
    // change. With the mix active: running but silent at the start, flag false, Paused; first
    // sound, flag true, Playing; next track loading in silence, flag still true, Playing; music
    // stopped, flag false.
    if (!m_music || !m_music->running())
        m_musicSounded = false;
    else if (m_music->isPlaying())
        m_musicSounded = true;
    publish();
}

double MprisService::volume() const
{
    return m_music ? double(m_music->preferences().volume) : 0.0;
}

void MprisService::setVolume(double volume)
{
    if (!m_music)
        return;
    // The slider's range: MPRIS allows louder than 1, the radio does not.
    m_music->setVolume(float(std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0));
}

qlonglong MprisService::position() const
{
    if (!m_music || !m_music->current())
        return 0;
    const double seconds = m_music->elapsed();
    // Microseconds, as MPRIS counts: 12.5 seconds give 12500000, while NaN or a negative value
    // gives 0.
    return std::isfinite(seconds) && seconds > 0 ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

bool MprisService::canPlay() const
{
    return (m_music && !m_music->tracks().isEmpty()) || (m_mix && m_mix->active());
}

bool MprisService::canPause() const
{
    return m_mix && m_mix->active();
}

bool MprisService::canGoNext() const
{
    return m_music && m_music->running();
}

void MprisService::playPause()
{
    if (m_mix)
        m_mix->toggle();
}

void MprisService::play()
{
    // toggle() flips the mix, so without this check a second Play would stop the sound.
    if (m_mix && !m_mix->active())
        m_mix->toggle();
}

// The radio cannot hold a place in a stream, so pausing is stopping, as on the play button.
void MprisService::pause()
{
    if (m_mix && m_mix->active())
        m_mix->toggle();
}

void MprisService::stop()
{
    pause();
}

void MprisService::next()
{
    if (m_music)
        m_music->next();
}

QVariantMap MprisService::rootProperties() const
{
    return {{QStringLiteral("CanRaise"), canRaise()}};
}

// The values that are watched for changes; one left out here can still be read through its adaptor
// but is not announced, as with Position.
QVariantMap MprisService::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanGoNext"), canGoNext()},
    };
}

void MprisService::publish()
{
    announce(rootInterface, rootProperties(), m_toldRoot);
    announce(playerInterface, playerProperties(), m_toldPlayer);
}

void MprisService::announce(const QString &interface, const QVariantMap &now, QVariantMap &told)
{
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (told.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // Remembered even while no name is held: a client that connects later reads the properties
    // itself, so earlier changes need not be sent.
    told = now;
    if (changed.isEmpty() || m_serviceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose new value is withheld; it stays empty because the
    // values travel in the signal.
    signal << interface << changed << QStringList();
    m_bus.send(signal);
}
