// The switch sequence: fade the old tone out, release it, load the new one, wait until it is
// ready, play it and fade it in. It runs as a small state machine woken by one timer; each wake
// first checks that its generation is still the current one.
#include "ambient/ExclusiveFrequencyModel.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

bool ExclusiveFrequencyModel::current(quint64 token) const
{
    return m_transition && m_transition->token == token && m_generation == token;
}

void ExclusiveFrequencyModel::advance()
{
    if (!m_transition || !current(m_transition->token)) {
        m_transition.reset();
        return;
    }
    switch (m_transition->phase) {
    case Transition::Phase::Begin:
        if (m_player)
            beginFade(Transition::Phase::FadeOut, 0.0f);
        else
            load();
        return;
    case Transition::Phase::FadeOut:
        // The old player goes only once its fade-out has completed, and only then is the new
        // one made: two tones are never heard together.
        if (!stepFade())
            load();
        return;
    case Transition::Phase::AwaitReady:
        awaitReady();
        return;
    case Transition::Phase::FadeIn:
        if (!stepFade())
            m_transition.reset();
        return;
    }
}

void ExclusiveFrequencyModel::beginFade(Transition::Phase phase, float target)
{
    m_transition->phase = phase;
    // From the level reached: a fade-out that overtakes a fade-in starts where that one stood.
    m_transition->fadeStart = m_envelope;
    m_transition->fadeTarget = target;
    m_transition->fadeStep = 0;
    stepFade();
}

bool ExclusiveFrequencyModel::stepFade()
{
    Transition &t = *m_transition;
    if (t.fadeStep >= fadeSteps)
        return false;
    const int k = ++t.fadeStep;
    m_envelope = t.fadeStart + (t.fadeTarget - t.fadeStart) * float(k) / float(fadeSteps);
    applyGain();
    m_transitionTimer->start(fadeStepMilliseconds);
    return true;
}

void ExclusiveFrequencyModel::load()
{
    clearPlayer();
    m_player = m_playerFactory(m_transition->url, forwardBufferSeconds);
    if (!m_player) {
        stop();
        setStatus(QStringLiteral("音源を読み込めませんでした"));
        return;
    }
    m_player->setVolume(0.0f);
    // Queued: the handler may release this very player, which must not happen inside its own
    // signal.
    QPointer<NetworkPlayer> guard(m_player.get());
    connect(
        m_player.get(), &NetworkPlayer::playedToEnd, this,
        [this, guard] {
            if (guard)
                onPlayedToEnd(guard.data());
        },
        Qt::QueuedConnection);
    // A player that repeats by itself joins the passes without a gap; its position starts over.
    if (m_player->setRepeating(true)) {
        connect(m_player.get(), &NetworkPlayer::repeated, this, [this, guard] {
            if (guard && guard == m_player.get()) {
                m_lastPosition = 0.0;
                m_lastMovement = now();
            }
        });
    }
    setStatus(QStringLiteral("読み込み中…"));
    m_transition->phase = Transition::Phase::AwaitReady;
    m_transition->loadStarted = now();
    awaitReady();
}

void ExclusiveFrequencyModel::awaitReady()
{
    const NetworkPlayer::Status status = m_player->status();
    if (status != NetworkPlayer::Status::Ready) {
        if (status == NetworkPlayer::Status::Failed ||
            now() - m_transition->loadStarted > loadTimeoutSeconds) {
            stop();
            setStatus(QStringLiteral("音源を読み込めませんでした"));
            return;
        }
        m_transitionTimer->start(readinessPollMilliseconds);
        return;
    }
    const double duration = m_player->duration();
    if (!std::isfinite(duration) || duration < minimumDuration) {
        stop();
        setStatus(QStringLiteral("音源の長さを確認してください"));
        return;
    }
    startPlaying();
}

void ExclusiveFrequencyModel::startPlaying()
{
    m_player->play();
    setRunning(true);
    setStatus(QStringLiteral("再生中"));
    m_lastPosition = 0.0;
    m_lastMovement = now();
    m_timer->start();
    beginFade(Transition::Phase::FadeIn, 1.0f);
}
