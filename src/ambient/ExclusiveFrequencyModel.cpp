/*
 * Holds the request side of the tone player: checking identifiers, building addresses, and
 * starting or cancelling a switch. select() does not touch the old player; it records a Transition
 * with a fresh generation and arms the timer that wakes the switch sequence. stop() moves the
 * generation on too, but releases the player at once. Volume, envelope and output gain are
 * multiplied in applyGain().
 */
#include "ambient/ExclusiveFrequencyModel.h"

#include "OrvaneConfig.h"
#include "common/Clock.h"
#include "common/SystemEvents.h"
#include "radio/WebPolicy.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

const QList<int> &ExclusiveFrequencyModel::frequencies()
{
    static const QList<int> tones{174, 285, 396, 417, 528, 639, 741, 852, 963};
    return tones;
}

// "+0528" gives 528. "-528" parses but is not in the list, so it gives none, as does a lone sign.
std::optional<int> ExclusiveFrequencyModel::catalogueFrequency(const QString &id)
{
    QStringView digits(id);
    bool negative = false;
    if (digits.startsWith(u'+') || digits.startsWith(u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // Plain ASCII digits only: no spaces, no other scripts' digits, no fractions.
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Past every catalogue tone already; stop before the number could overflow.
        if (value > 100000)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (!frequencies().contains(int(value)))
        return std::nullopt;
    return int(value);
}

// The frequency is padded to four digits: 528 becomes solfeggio_0528Hz_60s.wav. It is not checked
// against frequencies() here.
QUrl ExclusiveFrequencyModel::toneURL(int hz)
{
    return QUrl(QStringLiteral("https://www." ORVANE_SITE_HOST) +
                QString::asprintf("/player-audio/solfeggio_%04dHz_60s.wav", hz));
}

ExclusiveFrequencyModel::ExclusiveFrequencyModel(Clock *clock, SystemEvents *events,
                                                 NetworkPlayerFactory playerFactory,
                                                 QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_transitionTimer(new QTimer(this)),
      m_clock(clock ? *clock : Clock::system()), m_events(events ? events : SystemEvents::shared()),
      m_playerFactory(playerFactory ? std::move(playerFactory) : defaultNetworkPlayerFactory())
{
    m_lastMovement = now();

    m_timer->setInterval(tickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &ExclusiveFrequencyModel::tick);
    // One wake per wait: nothing repeats unless the timer is armed again.
    m_transitionTimer->setSingleShot(true);
    m_transitionTimer->setTimerType(Qt::PreciseTimer);
    connect(m_transitionTimer, &QTimer::timeout, this, &ExclusiveFrequencyModel::advance);

    // Connections die with the model, so a handler never reaches a model that is gone.
    connect(m_events, &SystemEvents::willSleep, this, &ExclusiveFrequencyModel::stop);
    connect(m_events, &SystemEvents::willTerminate, this, &ExclusiveFrequencyModel::stop);
}

// Does the silencing part of stop() by hand, so no property signals are emitted during
// destruction.
ExclusiveFrequencyModel::~ExclusiveFrequencyModel()
{
    m_transition.reset();
    m_transitionTimer->stop();
    m_timer->stop();
    if (m_player) {
        m_player->pause();
        m_player->clear();
    }
}

double ExclusiveFrequencyModel::now() const
{
    return m_clock.monotonic();
}

bool ExclusiveFrequencyModel::select(const QString &id, const QUrl &url)
{
    if (id.isEmpty() || !WebPolicy::allowedURL(url.toString(QUrl::FullyEncoded))) {
        // stop() writes its own status, so the message about the address has to be set after it.
        stop();
        setStatus(QStringLiteral("音源のURLを確認してください"));
        return false;
    }
    // Work still pending from an earlier request holds a smaller number and can tell that it is
    // outdated.
    const quint64 token = ++m_generation;
    m_transition.reset();
    m_transitionTimer->stop();
    m_timer->stop();
    setSelectedID(id);
    // Both flags drop at once although the old tone may still be sounding; its player is kept so
    // that the sequence can fade it out.
    setRunning(false);
    setPlaying(false);
    setStatus(QStringLiteral("切替中…"));

    Transition transition;
    transition.token = token;
    transition.url = url;
    m_transition = transition;
    // The sequence starts on its own turn of the event loop, like a task: a request overtaken
    // before then never touches the player at all.
    m_transitionTimer->start(0);
    return true;
}

void ExclusiveFrequencyModel::stop()
{
    // Comes before the player is cleared, so a callback set off by the clearing already finds its
    // generation outdated.
    ++m_generation;
    m_transition.reset();
    m_transitionTimer->stop();
    clearPlayer();
    setSelectedID(std::nullopt);
    setRunning(false);
    setPlaying(false);
    setStatus(QStringLiteral("停止中"));
}

void ExclusiveFrequencyModel::setVolume(float volume)
{
    // NaN would pass through std::clamp, so it is turned away first.
    if (!std::isfinite(volume))
        return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    if (clamped != m_volume) {
        m_volume = clamped;
        Q_EMIT volumeChanged();
    }
    applyGain();
}

void ExclusiveFrequencyModel::setOutputGain(float gain)
{
    m_outputGain = gain;
    applyGain();
}

// Must be called after a change to any factor. At the default volume 0.15 and full envelope the
// player gets 0.15 × 0.2 = 0.03. Without a player the values are just kept.
void ExclusiveFrequencyModel::applyGain()
{
    if (m_player)
        m_player->setVolume(m_volume * maximumGain * m_envelope * m_outputGain);
}

void ExclusiveFrequencyModel::clearPlayer()
{
    if (m_player) {
        m_player->pause();
        m_player->clear();
        m_player.reset();
    }
    // The envelope and the looping flag describe the released player; left as they were, they
    // would give the next one a level and a repeat mode that are not its own.
    m_envelope = 0.0f;
    m_looping = false;
    m_timer->stop();
}

void ExclusiveFrequencyModel::setSelectedID(const std::optional<QString> &id)
{
    // An absent identifier and an empty one compare as different, so "nothing selected" is the
    // absent value, not an empty string.
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void ExclusiveFrequencyModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void ExclusiveFrequencyModel::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void ExclusiveFrequencyModel::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}
