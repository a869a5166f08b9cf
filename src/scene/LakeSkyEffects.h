#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Clock;
class LakeLayer;

// The sky effects over the lake background: the dawn mist, the sunrise burst and the iridescent
// cloud, with their triggers and expiry. Each effect is its own layer; the mist and the curtain
// repaint at most 12 times a second while they move, the cloud only fades (its picture is fixed).
// Nothing updates while motion is reduced or the window is not active.
class LakeSkyEffects : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY minuteChanged)
    Q_PROPERTY(bool rainEnabled READ rainEnabled WRITE setRainEnabled NOTIFY rainEnabledChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(bool sunriseRunning READ sunriseRunning NOTIFY sunriseRunningChanged)
    Q_PROPERTY(bool cloudRunning READ cloudRunning NOTIFY cloudRunningChanged)

public:
    static constexpr int framesPerSecond = 12;

    explicit LakeSkyEffects(QQuickItem *parent = nullptr);
    ~LakeSkyEffects() override;

    int minute() const { return m_minute; }
    bool rainEnabled() const { return m_rainEnabled; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool active() const { return m_active; }
    bool animating() const { return m_animating; }
    bool sunriseRunning() const { return m_sunriseStart.has_value(); }
    bool cloudRunning() const { return m_cloudStart.has_value(); }

    void setMinute(int minute);
    void setRainEnabled(bool enabled);
    void setReduceMotion(bool reduce);
    void setActive(bool active);

    // Tests drive time by hand.
    void setClock(const Clock *clock);
    // One frame of the timeline: expires finished effects and moves the rest.
    void tick();

Q_SIGNALS:
    void minuteChanged();
    void rainEnabledChanged();
    void reduceMotionChanged();
    void activeChanged();
    void animatingChanged();
    void sunriseRunningChanged();
    void cloudRunningChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    bool still() const { return m_reduceMotion || !m_active; }
    void setSunriseStart(std::optional<double> start);
    void setCloudStart(std::optional<double> start);
    void stillChanged(bool wasStill);
    void refresh();

    const Clock *m_clock;
    bool m_animating = false;
    int m_minute = 720;
    bool m_rainEnabled = false;
    bool m_reduceMotion = false;
    bool m_active = true;
    bool m_complete = false;
    std::optional<double> m_sunriseStart;
    std::optional<double> m_cloudStart;
    double m_mistTime = 0;
    // The mist's timeline runs behind the wall clock by the time the window stood still, so it
    // resumes where it stopped; `m_mistStoppedAt` is the wall time it stopped at.
    double m_mistLag = 0;
    std::optional<double> m_mistStoppedAt;
    double m_progress = 0;
    LakeLayer *m_mist;
    LakeLayer *m_curtainSoft;
    LakeLayer *m_curtainSharp;
    LakeLayer *m_cloud;
};
