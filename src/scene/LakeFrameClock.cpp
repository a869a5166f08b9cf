/*
 * Runs the callbacks of all subscribers from one single-shot timer. Each pass of schedule picks
 * the earliest tick on which someone is due and arms the timer; fire serves that tick and
 * schedules again, until nobody is left.
 */
#include "scene/LakeFrameClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 tickNs = 1'000'000'000 / LakeFrameClock::ticksPerSecond;

} // namespace

LakeFrameClock &LakeFrameClock::shared()
{
    // Never deleted, so owners destroyed while the program exits can still unsubscribe.
    static LakeFrameClock *clock = new LakeFrameClock;
    return *clock;
}

LakeFrameClock::LakeFrameClock()
{
    m_epoch.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LakeFrameClock::fire);
}

int LakeFrameClock::ticksPerFrame(int framesPerSecond)
{
    if (framesPerSecond <= 0)
        return ticksPerSecond;
    return std::max(1, int(std::ceil(double(ticksPerSecond) / framesPerSecond)));
}

qint64 LakeFrameClock::nextDue(qint64 tick, int period)
{
    period = std::max(period, 1);
    // Due ticks are multiples of the period, counted from a common zero, so periods 2 and 3 meet
    // on every sixth tick. The result is strictly later: with period 3, tick 7 gives 9 and tick 9
    // gives 12.
    return (tick / period + 1) * period;
}

void LakeFrameClock::subscribe(const QObject *owner, int period, std::function<void()> frame)
{
    // Keeps one entry per owner; subscribing again replaces the period and the callback.
    unsubscribe(owner);
    m_subscribers.push_back({owner, std::max(period, 1), std::move(frame)});
    schedule();
}

void LakeFrameClock::unsubscribe(const QObject *owner)
{
    std::erase_if(m_subscribers, [owner](const Subscriber &s) { return s.owner == owner; });
    if (m_subscribers.empty())
        m_timer.stop();
}

bool LakeFrameClock::subscribed(const QObject *owner) const
{
    return std::any_of(m_subscribers.begin(), m_subscribers.end(),
                       [owner](const Subscriber &s) { return s.owner == owner; });
}

qint64 LakeFrameClock::currentTick() const
{
    return m_epoch.nsecsElapsed() / tickNs;
}

void LakeFrameClock::schedule()
{
    if (m_subscribers.empty())
        return;
    // A late timer skips the ticks it missed rather than firing them in a burst.
    const qint64 after = std::max(currentTick(), m_firedTick);
    qint64 due = std::numeric_limits<qint64>::max();
    for (const Subscriber &s : m_subscribers)
        due = std::min(due, nextDue(after, s.period));
    m_dueTick = due;
    const qint64 waitNs = std::max<qint64>(0, due * tickNs - m_epoch.nsecsElapsed());
    // Rounded up to whole milliseconds, since rounding down would wake the timer before the tick.
    m_timer.start(int((waitNs + 999'999) / 1'000'000));
}

void LakeFrameClock::fire()
{
    const qint64 tick = m_dueTick;
    // Recorded before the callbacks run, so a subscribe() from inside one schedules a later tick
    // and not this one again.
    m_firedTick = tick;
    // A layer may leave or join from inside its frame; work on a copy.
    const std::vector<Subscriber> due = [&] {
        std::vector<Subscriber> list;
        for (const Subscriber &s : m_subscribers) {
            if (tick % s.period == 0)
                list.push_back(s);
        }
        return list;
    }();
    for (const Subscriber &s : due) {
        // An earlier callback in this pass may have removed this owner, whose copied callback
        // could then refer to a destroyed object.
        if (subscribed(s.owner))
            s.frame();
    }
    schedule();
}
