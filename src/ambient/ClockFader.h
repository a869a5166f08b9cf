#pragma once

#include <QObject>

#include <functional>

class Clock;
class QTimer;

// A time-of-day factor that moves smoothly: a new minute's factor is reached over 5 seconds in
// steps of about 0.1 s, so a voice never jumps in loudness when the clock ticks on. A newer move
// replaces an older one mid-way, starting from where the factor stands.
class ClockFader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double factor READ factor NOTIFY factorChanged)

public:
    using Apply = std::function<void()>;

    static constexpr double transitionSeconds = 5.0;
    static constexpr int stepMs = 100;

    explicit ClockFader(Clock *clock = nullptr, QObject *parent = nullptr);
    ~ClockFader() override;

    double factor() const { return m_factor; }
    double target() const { return m_target; }
    bool transitioning() const;

    // Moves factor() to `target`, at once or (smooth) over 5 seconds; `apply` runs after every
    // change. A smooth move to the target already set does nothing.
    void move(double target, bool smooth, Apply apply);

Q_SIGNALS:
    void factorChanged();

private:
    void step();
    void setFactor(double factor);

    Clock &m_clock;
    double m_factor = 0.0;
    double m_target = 0.0;

    // The running transition: its timer, where it began and its action.
    QTimer *m_transition = nullptr;
    double m_began = 0.0;
    double m_from = 0.0;
    Apply m_apply;
};
