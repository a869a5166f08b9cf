/*
 * Emits beat() from the shared LakeFrameClock, staying subscribed only while it is running with a
 * frame rate above zero.
 */
#include "scene/LakeBeat.h"

#include "scene/LakeFrameClock.h"

LakeBeat::LakeBeat(QObject *parent) : QObject(parent) {}

LakeBeat::~LakeBeat()
{
    // The clock's callback captures this object, so the subscription must not outlive it.
    LakeFrameClock::shared().unsubscribe(this);
}

void LakeBeat::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    follow();
    Q_EMIT runningChanged();
}

void LakeBeat::setFramesPerSecond(int framesPerSecond)
{
    if (framesPerSecond == m_framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    // A running beat has to subscribe again to get the new tick count.
    follow();
    Q_EMIT framesPerSecondChanged();
}

void LakeBeat::follow()
{
    LakeFrameClock &clock = LakeFrameClock::shared();
    if (m_running && m_framesPerSecond > 0)
        clock.subscribe(this, LakeFrameClock::ticksPerFrame(m_framesPerSecond),
                        [this] { Q_EMIT beat(); });
    else
        clock.unsubscribe(this);
}
