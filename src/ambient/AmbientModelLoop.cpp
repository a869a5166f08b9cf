// The loop engine: failure and stall watch, the first pass's fade-in, and the crossfaded seam
// between one pass and the next.
#include "ambient/AmbientModel.h"

#include "ambient/AmbientSourceDiagnostics.h"
#include "media/MixFade.h"
#include "ambient/RainEnvelope.h"
#include "common/Logging.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

using Status = NetworkPlayer::Status;
using TimeControl = NetworkPlayer::TimeControlStatus;

// The order matters: failures and stalls come first because they may release the players, and the
// standby is prepared before the seam is tried, so a player that is ready can be used in the same
// tick.
void AmbientModel::tick()
{
    if (!m_running || !m_active || !m_active->hasItem())
        return;
    if (checkFailure())
        return;

    // Waiting for Playing keeps the fade from being used up while the source is still buffering.
    // The flag makes this happen once per play().
    if (!m_initialFadeStarted && m_initialFade &&
        m_active->timeControlStatus() == TimeControl::Playing) {
        m_initialFadeStarted = true;
        QPointer<AmbientModel> self(this);
        m_initialFade->move(1.0f, MixFade::defaultDuration, [self](float) {
            if (self)
                self->applyVolumes();
        });
    }

    // Read once a tick: each reading is a query to the sound output.
    const double position = m_active->currentTime();
    if (followMovement(position))
        return;

    const double duration = m_active->duration();
    // The length is not known yet, so no seam can be planned. The stall watch has already run
    // above and still limits a load that makes no progress.
    if (!std::isfinite(duration) || duration <= 0.0)
        return;
    if (duration < minimumDuration) {
        stop(m_soundName + QStringLiteral("が短すぎます（0.5秒以上が必要です）"));
        return;
    }
    m_fadeDuration = RainEnvelope::overlap(duration);
    // An unreadable position leaves the remaining time unknown (NaN): no standby step fires.
    const double remaining = std::isfinite(position) ? std::max(duration - position, 0.0)
                                                     : std::numeric_limits<double>::quiet_NaN();

    prepareStandby(remaining);
    beginSeam(remaining);
    // After runSeam() the active player may have been released or swapped, so this tick must not
    // go on with what it read from the old one.
    if (m_fadeStarted) {
        runSeam();
        return;
    }
    setStatus(m_active->timeControlStatus() == TimeControl::Playing
                  ? m_soundName + QStringLiteral(" 再生中")
                  : m_soundName + QStringLiteral("を読み込み中…"));
}

// A failed standby ends the loop even though the active pass still sounds, since there would be
// nothing to cross over to.
bool AmbientModel::checkFailure()
{
    const bool activeFailed = m_active->status() == Status::Failed;
    const bool standbyFailed =
        m_standby && m_standby->hasItem() && m_standby->status() == Status::Failed;
    if (!activeFailed && !standbyFailed)
        return false;
    stop(m_soundName + QStringLiteral("：") + AmbientSourceDiagnostics::playbackFailure(m_source));
    return true;
}

bool AmbientModel::followMovement(double position)
{
    // m_lastPosition moves just when a step counts, so slow progress adds up: from 3.00, a reading
    // of 3.005 is ignored, but 3.012 after it counts as movement.
    if (std::isfinite(position) && position > m_lastPosition + 0.01) {
        m_lastPosition = position;
        m_lastMovement = now();
    }
    // Also covers the first load: a source that never starts stops here.
    if (now() - m_lastMovement > stallSeconds) {
        stop(m_soundName + QStringLiteral("の読み込みが止まりました。接続を確認してください"));
        return true;
    }
    return false;
}

void AmbientModel::prepareStandby(double remaining)
{
    // With an overlap of 2 s the next pass is made 10 s before the end, with 4 s it is 12 s. A
    // file shorter than that gets its standby as soon as its length is known. If the factory
    // returns null, the next tick tries again.
    if (!m_standby && m_source && remaining <= std::max(3.0 * m_fadeDuration, 10.0)) {
        m_standby = makePlayer(*m_source);
        m_prerollStarted = false;
        qCDebug(lcAmbient).noquote() << m_soundName << "next pass made," << remaining << "s left";
    }
    if (m_standby && m_standby->status() == Status::Ready && !m_prerollStarted) {
        m_prerollStarted = true;
        m_standby->preroll();
    }
}

void AmbientModel::beginSeam(double remaining)
{
    // Written as a negated >= so that a NaN remaining time returns here; a plain "<" would be
    // false for NaN and let the seam start.
    if (!m_standby || m_fadeStarted || !(m_fadeDuration >= remaining))
        return;
    // Not ready is no failure yet: later ticks ask again until the active pass ends, and then
    // onPlayedToEnd() stops the loop.
    if (m_standby->status() != Status::Ready || !m_standby->isPlaybackLikelyToKeepUp())
        return;
    if (!m_startingStandby) {
        m_standby->play();
        m_startingStandby = true;
        qCDebug(lcAmbient).noquote()
            << m_soundName << "next pass asked to play," << remaining << "s left";
    }
    // The crossfade starts when the next pass is audibly under way, not when it was asked to
    // play: a late start must not eat into the overlap.
    const double position = m_standby->currentTime();
    // If the next pass gets going with 1.5 s left and the overlap is 2 s, the seam still lasts 2 s
    // and the active pass ends 0.5 s before it is over.
    if (m_standby->timeControlStatus() == TimeControl::Playing && std::isfinite(position) &&
        position > 0.01) {
        m_fadeStarted = now();
        qCDebug(lcAmbient).noquote() << m_soundName << "seam begins," << remaining << "s left";
        setStatus(m_soundName + QStringLiteral(" 再生中"));
    }
}

// Returns true once the seam is over, whether completed or stopped, and false while it goes on.
bool AmbientModel::runSeam()
{
    if (!m_standby) {
        stop(m_soundName + QStringLiteral("のつなぎを再準備してください"));
        return true;
    }
    if (m_standby->timeControlStatus() == TimeControl::Waiting) {
        qCDebug(lcAmbient).noquote() << m_soundName << "next pass waits" << now() - *m_fadeStarted
                                     << "s into the seam, at" << m_standby->currentTime()
                                     << "s, keeping up:" << m_standby->isPlaybackLikelyToKeepUp();
        stop(m_soundName + QStringLiteral("のつなぎで通信が止まりました。再生し直してください"));
        return true;
    }
    applyVolumes();
    if (now() - *m_fadeStarted < m_fadeDuration)
        return false;
    completeSeam();
    return true;
}

// Moving the standby out leaves m_standby empty, which lets prepareStandby() make the pass after
// this one.
void AmbientModel::completeSeam()
{
    releasePlayer(m_active);
    m_active = std::move(m_standby);
    m_fadeStarted.reset();
    m_startingStandby = false;
    m_prerollStarted = false;
    m_active->setVolume(startupGain() * m_volume * m_maximumGain * m_outputGain);
    const double position = m_active->currentTime();
    // The baseline must restart with the new pass. If it stayed at 59.9 from a 60 s file, a pass
    // now at 2 s would not count as moving and would be stopped as stalled after 20 s.
    m_lastPosition = std::isfinite(position) ? position : 0.0;
    m_lastMovement = now();
    qCDebug(lcAmbient).noquote() << m_soundName << "seam complete";
}

// Runs from the event loop, so the player may have been swapped out since it signalled; the
// comparison ignores such late news, as well as an end reported by the standby.
void AmbientModel::onPlayedToEnd(NetworkPlayer *player)
{
    if (!m_running || player != m_active.get())
        return;
    // A tiny file can end before a tick has read its length, so the minimum is checked here as
    // well.
    const double duration = player->duration();
    if (std::isfinite(duration) && duration < minimumDuration) {
        stop(m_soundName + QStringLiteral("が短すぎます（0.5秒以上が必要です）"));
        return;
    }
    // Ending while its crossfade runs is expected: the tick completes the swap.
    if (!m_fadeStarted)
        stop(m_soundName + QStringLiteral("のつなぎを準備できませんでした。再生し直してください"));
}
