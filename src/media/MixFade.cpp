#include "media/MixFade.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <utility>

struct MixFade::Ramp
{
    quint64 token = 0;
    float start = 0.0f;
    float target = 0.0f;
    int steps = 1;
    int step = 0;
    Apply apply;
    Completion completion;
};

namespace {
thread_local const MixFade::Heading *currentHeading = nullptr;
} // namespace

const MixFade::Heading *MixFade::heading()
{
    return currentHeading;
}

// Hands `gain` to apply with `heading` published for the time of the call (nested ramps each
// publish their own and restore the outer one).
void MixFade::applyHeading(const Apply &apply, float gain, const Heading *heading)
{
    const Heading *outer = std::exchange(currentHeading, heading);
    apply(gain);
    currentHeading = outer;
}

MixFade::MixFade(QObject *parent) : QObject(parent), m_task(new QTimer(this))
{
    m_task->setTimerType(Qt::PreciseTimer);
    m_task->setInterval(std::chrono::milliseconds(25));
    connect(m_task, &QTimer::timeout, this, &MixFade::step);
}

// The timer is a child: it dies with the fade, so an orphaned ramp takes no further step.
MixFade::~MixFade() = default;

// The value of step `step` of `ramp`; its target from the last step on.
float MixFade::valueAt(const Ramp &ramp, int step)
{
    if (step >= ramp.steps)
        return ramp.target;
    return ramp.start + (ramp.target - ramp.start) * float(step) / float(ramp.steps);
}

int MixFade::stepCount(double duration)
{
    // Multiplying by 40 keeps exact halves exact, which dividing by 0.025 would not.
    const long steps = std::lround(duration * (1.0 / stepSeconds));
    return steps < 2 ? 1 : int(steps);
}

void MixFade::move(float target, double duration, Apply apply, Completion completion)
{
    const quint64 token = ++m_generation;
    const float start = m_gain;
    m_task->stop();
    m_ramp.reset();

    QPointer<MixFade> self(this);
    if (duration == 0.0) {
        m_gain = target;
        if (apply)
            apply(target);
        // apply may have destroyed the fade or started a newer ramp; this one is then replaced.
        if (self && m_generation == token && completion)
            completion();
        return;
    }

    auto ramp = std::make_shared<Ramp>();
    ramp->token = token;
    ramp->start = start;
    ramp->target = target;
    ramp->steps = stepCount(duration);
    ramp->apply = std::move(apply);
    ramp->completion = std::move(completion);
    m_ramp = ramp;

    if (ramp->apply) {
        const Heading heading{start, valueAt(*ramp, 1), stepSeconds};
        applyHeading(ramp->apply, start, &heading);
    }
    if (self && m_generation == token)
        m_task->start();
}

void MixFade::step()
{
    // Held locally: apply may start a newer ramp, which drops m_ramp while this one runs.
    const std::shared_ptr<Ramp> ramp = m_ramp;
    if (!ramp || ramp->token != m_generation) {
        m_task->stop();
        return;
    }
    const int k = ++ramp->step;
    const bool last = k >= ramp->steps;
    if (last) {
        m_task->stop();
        m_ramp.reset();
        m_gain = ramp->target;
    } else {
        m_gain = valueAt(*ramp, k);
    }

    QPointer<MixFade> self(this);
    if (ramp->apply) {
        const Heading heading{m_gain, valueAt(*ramp, k + 1), stepSeconds};
        applyHeading(ramp->apply, m_gain, last ? nullptr : &heading);
    }
    if (last && self && m_generation == ramp->token && ramp->completion)
        ramp->completion();
}
