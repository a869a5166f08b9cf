#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QTimer;

// The stepped gain ramp behind every fade of a whole source (the first music track, a loop's
// first pass, the time voices, the mix's shared output gain). It owns no audio: it moves one
// number towards a target in even 25 ms steps and hands each value to the caller's apply action.
// A newer move replaces a running one mid-way, starting from the value reached; the replaced
// ramp then ends silently and its completion never runs.
class MixFade : public QObject
{
    Q_OBJECT

public:
    using Apply = std::function<void(float gain)>;
    using Completion = std::function<void()>;

    static constexpr double stepSeconds = 0.025;
    static constexpr double defaultDuration = 0.5;

    explicit MixFade(QObject *parent = nullptr);
    ~MixFade() override;

    // The value last handed to apply.
    float gain() const { return m_gain; }
    // Counts every move; a ramp whose token is no longer current stops.
    quint64 generation() const { return m_generation; }

    // Ramps from gain() to target over duration seconds (finite, 0 or more). apply gets the start
    // value at once, then one value per step, the last one exactly target; completion runs once
    // after that, unless the ramp was replaced or the fade destroyed first. A duration of 0 sets,
    // applies and completes at once.
    void move(float target, double duration, Apply apply, Completion completion = {});
    void move(float target, Apply apply, Completion completion = {})
    {
        move(target, defaultDuration, std::move(apply), std::move(completion));
    }

    // Number of 25 ms steps a ramp of this many seconds takes.
    static int stepCount(double duration);

    // While a ramp hands a value to its apply action: that value, the one it hands over next and
    // how long until then. A sound that follows the steps can then move along with the ramp
    // instead of a step behind it. Null outside an apply action, and at a ramp's last value.
    struct Heading
    {
        float gain = 0.0f;
        float next = 0.0f;
        double seconds = 0.0;
    };
    static const Heading *heading();

private:
    void step();
    static void applyHeading(const Apply &apply, float gain, const Heading *heading);

    float m_gain = 0.0f;
    quint64 m_generation = 0;

    struct Ramp;
    static float valueAt(const Ramp &ramp, int step);
    // The running ramp, and the timer that steps it (the cancellable task).
    std::shared_ptr<Ramp> m_ramp;
    QTimer *m_task = nullptr;
};
