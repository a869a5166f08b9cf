/*
 * Moves a factor to a target along a straight line in clock time. move() either sets it at once or
 * records the start and lets the timer call step() until the time is up.
 */
#include "ambient/ClockFader.h"

#include "common/Clock.h"

#include <QTimer>

ClockFader::ClockFader(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? *clock : Clock::system()), m_transition(new QTimer(this))
{
    m_transition->setInterval(stepMs);
    connect(m_transition, &QTimer::timeout, this, &ClockFader::step);
}

// The timer is a child, so a fader that goes away takes no further step.
ClockFader::~ClockFader() = default;

bool ClockFader::transitioning() const
{
    return m_transition->isActive();
}

void ClockFader::move(double target, bool smooth, Apply apply)
{
    // Repeating the target must not restart the 5 seconds. The new action is dropped and a running
    // move keeps its own.
    if (smooth && target == m_target)
        return;

    m_transition->stop();
    m_apply = {};
    m_target = target;
    const double start = m_factor;

    if (smooth && target != m_factor) {
        m_from = start;
        m_began = m_clock.monotonic();
        m_apply = std::move(apply);
        m_transition->start();
        return;
    }
    setFactor(target);
    if (apply)
        apply();
}

void ClockFader::step()
{
    // Taken from the clock, so late timer steps do not lengthen the move. From 0.2 to 0.8, 2.5 s
    // in, p is 0.5 and the factor 0.5.
    const double p = (m_clock.monotonic() - m_began) / transitionSeconds;
    const bool done = p >= 1.0;
    // Held locally: apply may start a newer move, which replaces m_apply.
    const Apply apply = m_apply;
    if (done) {
        // Stopped before the factor changes, so a handler that starts a new move does not have its
        // timer stopped afterwards.
        m_transition->stop();
        m_apply = {};
    }
    setFactor(done ? m_target : m_from + (m_target - m_from) * p);

    if (apply)
        apply();
}

void ClockFader::setFactor(double factor)
{
    if (factor == m_factor)
        return;
    m_factor = factor;
    Q_EMIT factorChanged();
}
