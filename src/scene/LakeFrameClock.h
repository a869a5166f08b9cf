#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

// One beat for every moving layer of the window, like a display's refresh: frames fall on ticks of
// 1/60 s, each layer on every n-th tick. Layers due on the same tick change in the same window
// frame, so three effects cost one redraw of the window instead of three.
class LakeFrameClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int ticksPerSecond = 60;

    static LakeFrameClock &shared();

    // The tick count between frames for a rate cap: the first tick at least 1 / `framesPerSecond`
    // after the one before (20 a second for a cap of 24, as on a 60 Hz display).
    static int ticksPerFrame(int framesPerSecond);
    // The first tick after `tick` on which a layer with `period` is due.
    static qint64 nextDue(qint64 tick, int period);

    // Calls `frame` on every `period`-th tick until `unsubscribe(owner)`.
    void subscribe(const QObject *owner, int period, std::function<void()> frame);
    void unsubscribe(const QObject *owner);
    bool subscribed(const QObject *owner) const;

private:
    struct Subscriber
    {
        const QObject *owner;
        int period;
        std::function<void()> frame;
    };

    LakeFrameClock();
    qint64 currentTick() const;
    void schedule();
    void fire();

    std::vector<Subscriber> m_subscribers;
    QElapsedTimer m_epoch;
    QTimer m_timer;
    qint64 m_dueTick = 0;
    qint64 m_firedTick = 0;
};
