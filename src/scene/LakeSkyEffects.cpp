/*
 * Decides from the minute, the rain setting and a clock which of four sky layers show, how opaque
 * they are and when they repaint. The property setters start or clear the burst and the cloud,
 * then call refresh(), which derives the visible state from the stored fields. While something
 * moves, refresh() keeps a subscription to the shared frame clock; its callback, tick(), expires
 * effects and calls refresh() again. The layer painters read m_mistTime and m_progress when they
 * run, so refresh() stores these before it asks for an update.
 */
#include "scene/LakeSkyEffects.h"

#include "common/LakeClock.h"
#include "common/Clock.h"
#include "scene/LakeFrameClock.h"
#include "scene/LakeLayer.h"
#include "scene/LakePaint.h"
#include "scene/LakeSkyPainter.h"

namespace {

// The mist and the curtains are soft gradients: a quarter of the pixels show the same picture.
constexpr double softResolution = 0.25;

LakeLayer *makeLayer(LakeSkyEffects *parent, const char *name, double resolution,
                     LakeLayer::Painter painter, LakeLayer::Blend blend = LakeLayer::Blend::Normal)
{
    auto *layer = new LakeLayer(parent, resolution, std::move(painter), blend);
    layer->setObjectName(QString::fromLatin1(name));
    // Hidden until refresh() finds a reason to show it.
    layer->setVisible(false);
    return layer;
}

} // namespace

LakeSkyEffects::LakeSkyEffects(QQuickItem *parent) : QQuickItem(parent), m_clock(&Clock::system())
{
    m_mist = makeLayer(this, "mist", softResolution, [this](QPainter &p, QSizeF size) {
        LakeSkyPainter::paintDawnMist(p, size, m_mistTime);
    });
    // The burst is light: it screens onto the sky and mist instead of covering them.
    m_curtainSoft = makeLayer(
        this, "curtainSoft", softResolution,
        [this](QPainter &p, QSizeF s) {
            // The fade is left out here because refresh() sets it as the layer's opacity; with
            // both it would apply twice.
            LakeSkyPainter::paintSunriseCurtain(p, s, m_progress, LakeSkyPainter::CurtainSoft,
                                                false);
        },
        LakeLayer::Blend::Screen);
    m_curtainSharp = makeLayer(
        this, "curtainSharp", 1,
        [this](QPainter &p, QSizeF s) {
            LakeSkyPainter::paintSunriseCurtain(p, s, m_progress, LakeSkyPainter::CurtainSharp,
                                                false);
        },
        LakeLayer::Blend::Screen);
    m_cloud = makeLayer(this, "cloud", 1, [](QPainter &p, QSizeF size) {
        LakeSkyPainter::paintIridescentCloud(p, size);
    });
}

LakeSkyEffects::~LakeSkyEffects()
{
    // The subscribed callback captures this item, so it must not outlive it.
    LakeFrameClock::shared().unsubscribe(this);
}

void LakeSkyEffects::setClock(const Clock *clock)
{
    m_clock = clock ? clock : &Clock::system();
    refresh();
}

void LakeSkyEffects::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    refresh();
}

void LakeSkyEffects::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    for (LakeLayer *layer : {m_mist, m_curtainSoft, m_curtainSharp, m_cloud})
        layer->setSize(newGeometry.size());
}

void LakeSkyEffects::setMinute(int minute)
{
    if (minute == m_minute)
        return;
    const int from = m_minute;
    m_minute = minute;
    // Values set while the item is still being created are its initial state, not time passing, so
    // they trigger no burst.
    if (m_complete) {
        if (!still() && LakeClock::crossesSunrise(from, minute))
            setSunriseStart(m_clock->monotonic());
        // Leaving the cloud hours ends the cloud for good: coming back does not start one, only
        // switching the rain off does.
        if (!LakeClock::cloudHours(minute))
            setCloudStart(std::nullopt);
    }
    Q_EMIT minuteChanged();
    refresh();
}

void LakeSkyEffects::setRainEnabled(bool enabled)
{
    if (enabled == m_rainEnabled)
        return;
    m_rainEnabled = enabled;
    if (m_complete) {
        // The cloud follows rain that stops during the cloud hours. Switching the rain on, or off
        // at another time, clears it.
        if (!enabled && !still() && LakeClock::cloudHours(m_minute))
            setCloudStart(m_clock->monotonic());
        else
            setCloudStart(std::nullopt);
    }
    Q_EMIT rainEnabledChanged();
    refresh();
}

void LakeSkyEffects::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    // Has to be read before the field changes, or stillChanged() could not see the transition.
    const bool wasStill = still();
    m_reduceMotion = reduce;
    stillChanged(wasStill);
    Q_EMIT reduceMotionChanged();
    refresh();
}

void LakeSkyEffects::setActive(bool active)
{
    if (active == m_active)
        return;
    const bool wasStill = still();
    m_active = active;
    stillChanged(wasStill);
    Q_EMIT activeChanged();
    refresh();
}

void LakeSkyEffects::stillChanged(bool wasStill)
{
    // A burst or cloud interrupted by a still window does not come back.
    if (!wasStill && still()) {
        setSunriseStart(std::nullopt);
        setCloudStart(std::nullopt);
    }
}

void LakeSkyEffects::setSunriseStart(std::optional<double> start)
{
    const bool wasRunning = m_sunriseStart.has_value();
    m_sunriseStart = start;
    // Only a change between running and not running is announced. A restart replaces the start
    // time silently.
    if (wasRunning != start.has_value())
        Q_EMIT sunriseRunningChanged();
}

void LakeSkyEffects::setCloudStart(std::optional<double> start)
{
    const bool wasRunning = m_cloudStart.has_value();
    m_cloudStart = start;
    if (wasRunning != start.has_value())
        Q_EMIT cloudRunningChanged();
}

void LakeSkyEffects::tick()
{
    const double now = m_clock->monotonic();
    if (m_sunriseStart && now - *m_sunriseStart >= LakeClock::sunriseDuration)
        setSunriseStart(std::nullopt);
    if (m_cloudStart && now - *m_cloudStart >= LakeClock::cloudDuration)
        setCloudStart(std::nullopt);
    // Runs after the expiry, so a finished effect is hidden in this same frame and, if it was the
    // last thing moving, the subscription ends.
    refresh();
}

void LakeSkyEffects::refresh()
{
    const double mist = LakeClock::mistOpacity(m_minute);
    const bool wasAnimating = m_animating;
    // Visible mist alone keeps the frames coming; without it a running burst or cloud does. When
    // still, the mist stays visible but does not move.
    const bool animate = m_complete && !still() && (mist > 0 || m_sunriseStart || m_cloudStart);

    m_mist->setVisible(mist > 0);
    m_mist->setOpacity(mist);
    if (mist > 0) {
        // Moving, the mist follows the clock; stopped by reduced motion it rests at the start of
        // its timeline; stopped by a window that cannot be seen it stays where it is.
        double time = m_mistTime;
        const double wall = LakePaint::referenceSeconds(m_clock->now());
        if (animate) {
            // The pause is added to the lag before the stop time is cleared. Stopped at wall time
            // 100 with no lag and resumed at 130, the lag becomes 30 and the mist goes on from
            // 100.
            if (m_mistStoppedAt)
                m_mistLag += wall - *m_mistStoppedAt;
            m_mistStoppedAt.reset();
            time = wall - m_mistLag;
        } else if (m_reduceMotion || !m_complete) {
            m_mistStoppedAt.reset();
            m_mistLag = 0;
            time = 0;
        } else if (!m_mistStoppedAt) {
            // Recorded once per pause; later refreshes must not move it, or the pause would come
            // out too short.
            m_mistStoppedAt = wall;
        }
        if (time != m_mistTime) {
            m_mistTime = time;
            m_mist->update();
        }
    }

    const bool curtain = animate && m_sunriseStart;
    m_curtainSoft->setVisible(curtain);
    m_curtainSharp->setVisible(curtain);
    if (curtain) {
        const double progress =
            (m_clock->monotonic() - *m_sunriseStart) / LakeClock::sunriseDuration;
        const double fade = LakeSkyPainter::curtainFade(progress);
        m_curtainSoft->setOpacity(fade);
        m_curtainSharp->setOpacity(fade);
        // Opacity is applied to the finished layer, so a repaint is needed only when the progress
        // itself has moved.
        if (progress != m_progress) {
            m_progress = progress;
            m_curtainSoft->update();
            m_curtainSharp->update();
        }
    }

    const bool cloud = animate && m_cloudStart && !m_rainEnabled && LakeClock::cloudHours(m_minute);
    m_cloud->setVisible(cloud);
    // The picture is fixed, so the opacity changes without an update().
    if (cloud)
        m_cloud->setOpacity(LakeClock::cloudOpacity(m_clock->monotonic() - *m_cloudStart));

    // Each tick ends up here, so the subscription is touched only when the state flips. The last
    // tick unsubscribes from within its own callback.
    if (animate == wasAnimating)
        return;
    m_animating = animate;
    // The sky moves on the window's frame beat, in the same frames as the water.
    if (animate)
        LakeFrameClock::shared().subscribe(
            this, LakeFrameClock::ticksPerFrame(framesPerSecond), [this] { tick(); });
    else
        LakeFrameClock::shared().unsubscribe(this);
    Q_EMIT animatingChanged();
}
