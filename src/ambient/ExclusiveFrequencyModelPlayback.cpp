// Watching a playing tone, and repeating it by jumping back to its start.
#include "ambient/ExclusiveFrequencyModel.h"

#include <QPointer>

#include <cmath>

void ExclusiveFrequencyModel::tick()
{
    // The stall watch counts only while a loaded tone is meant to run. With no item there is no
    // position to judge.
    if (!m_running || !m_player || !m_player->hasItem())
        return;
    if (m_player->status() == NetworkPlayer::Status::Failed) {
        stop();
        setStatus(QStringLiteral("音源の再生が止まりました"));
        return;
    }
    const double position = m_player->currentTime();
    setPlaying(m_player->timeControlStatus() == NetworkPlayer::TimeControlStatus::Playing &&
               std::isfinite(position) && position > 0.0);
    // Progress is measured from the last accepted position, so small steps add up: after 3.000, a
    // reading of 3.006 is ignored but 3.012 counts as movement.
    if (std::isfinite(position) && position > m_lastPosition + 0.01) {
        m_lastPosition = position;
        m_lastMovement = now();
    }
    if (now() - m_lastMovement > stallSeconds) {
        stop();
        setStatus(QStringLiteral("読み込みが止まりました。再生し直してください"));
    }
}

void ExclusiveFrequencyModel::onPlayedToEnd(NetworkPlayer *player)
{
    // This call arrives queued, so the player may have been replaced since; m_looping also drops a
    // second end while a jump is pending.
    if (!m_player || player != m_player.get() || !m_running || m_looping)
        return;
    m_looping = true;
    // Captured now so that onSeekFinished() ignores a jump that completes under another
    // generation.
    const quint64 token = m_generation;
    QPointer<ExclusiveFrequencyModel> self(this);
    QPointer<NetworkPlayer> target(player);
    player->seekToZero([self, token, target](bool finished) {
        // Handled on a later turn: a failed jump releases the player, which must not happen
        // inside the player's own completion.
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, token, target, finished] {
                    if (self)
                        self->onSeekFinished(token, target.data(), finished);
                },
                Qt::QueuedConnection);
    });
}

void ExclusiveFrequencyModel::onSeekFinished(quint64 token, NetworkPlayer *player, bool finished)
{
    if (m_generation != token || !m_player || player != m_player.get())
        return;
    m_looping = false;
    if (!finished) {
        stop();
        setStatus(QStringLiteral("繰り返し再生できませんでした"));
        return;
    }
    // The new pass starts near 0. Measured against the old pass's last position, it would look
    // stalled until it got beyond that point.
    m_lastPosition = 0.0;
    m_lastMovement = now();
    m_player->play();
}
