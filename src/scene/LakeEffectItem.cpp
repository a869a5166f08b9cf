/*
 * Drives a repaint timeline for a painted item and leaves the drawing itself to paintFrame.
 * Window, visibility, system and property changes all lead to updateRunning, which joins or leaves
 * the shared frame clock. While joined, each clock callback runs advanceFrame, which stores the
 * time and requests a repaint; paint later draws that stored time. A repaint for another reason,
 * such as a new light position, therefore shows the same moment again.
 */
#include "scene/LakeEffectItem.h"

#include "common/Clock.h"
#include "common/SystemEvents.h"
#include "scene/LakeFrameClock.h"
#include "scene/LakePaint.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

LakeEffectItem::LakeEffectItem(int framesPerSecond, QQuickItem *parent, Detail detail)
    : QQuickPaintedItem(parent), m_clock(&Clock::system()), m_detail(detail),
      m_ticksPerFrame(LakeFrameClock::ticksPerFrame(framesPerSecond))
{
    setAntialiasing(true);
    setSystemEvents(SystemEvents::shared());
    m_frameTime = currentTime();
}

LakeEffectItem::~LakeEffectItem()
{
    // The shared clock holds a callback that captures this item, so it has to be dropped before
    // the item is gone.
    LakeFrameClock::shared().unsubscribe(this);
}

int LakeEffectItem::frameInterval() const
{
    // Whole milliseconds, rounded down: a cap of 24 gives 3 ticks and 50 ms, one tick gives 16 ms.
    return m_ticksPerFrame * 1000 / LakeFrameClock::ticksPerSecond;
}

void LakeEffectItem::setClock(const Clock *clock)
{
    // Only the pointer is kept, so a clock passed in must outlive its use here.
    m_clock = clock ? clock : &Clock::system();
    m_frameTime = currentTime();
    update();
}

void LakeEffectItem::setSystemEvents(SystemEvents *events)
{
    // Dropping the old connections first keeps a repeated call with the same object from
    // connecting twice.
    if (m_events)
        disconnect(m_events, nullptr, this, nullptr);
    m_events = events;
    if (events) {
        for (auto signal :
             {&SystemEvents::applicationActiveChanged, &SystemEvents::windowVisibleChanged,
              &SystemEvents::screensAsleepChanged}) {
            connect(events, signal, this, &LakeEffectItem::updateRunning);
        }
    }
    updateRunning();
}

void LakeEffectItem::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    // This must change before currentTime() is called, which reads it: turning reduced motion on
    // makes the frame time 0. The update() then paints that still frame, although updateRunning()
    // stops the timeline.
    m_reduceMotion = reduce;
    m_frameTime = currentTime();
    update();
    Q_EMIT reduceMotionChanged();
    updateRunning();
}

void LakeEffectItem::setRenderingPaused(bool paused)
{
    if (paused == m_renderingPaused)
        return;
    m_renderingPaused = paused;
    Q_EMIT renderingPausedChanged();
    updateRunning();
}

void LakeEffectItem::setLightPosition(double position)
{
    // NaN must not get through: it never equals itself, so the test below would let every call
    // repaint and emit.
    position = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 1.0;
    if (position == m_lightPosition)
        return;
    m_lightPosition = position;
    // While paused the new value is stored and announced, but the last frame stays on screen.
    if (!m_renderingPaused)
        update();
    Q_EMIT lightPositionChanged();
}

void LakeEffectItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        fitTexture();
    else if (change == ItemVisibleHasChanged)
        updateRunning();
}

void LakeEffectItem::watchWindow(QQuickWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window)
        connect(window, &QWindow::visibilityChanged, this, &LakeEffectItem::updateRunning);
    updateRunning();
}

void LakeEffectItem::updateRunning()
{
    const bool windowShown =
        m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized;
    const bool eventsAllow = !m_events || (m_events->applicationActive() &&
                                           m_events->windowVisible() && !m_events->screensAsleep());
    const bool run =
        !m_renderingPaused && !m_reduceMotion && isVisible() && windowShown && eventsAllow;
    // All conditions are read afresh on each call, so callers need not say what changed; only a
    // different result subscribes, unsubscribes or emits.
    if (run == m_running)
        return;
    m_running = run;
    if (run) {
        // Resume where the clock says, not where the rain stopped.
        advanceFrame();
        LakeFrameClock::shared().subscribe(this, m_ticksPerFrame, [this] { advanceFrame(); });
    } else {
        LakeFrameClock::shared().unsubscribe(this);
    }
    Q_EMIT runningChanged();
}

double LakeEffectItem::currentTime() const
{
    return m_reduceMotion ? 0.0 : LakePaint::referenceSeconds(m_clock->now());
}

void LakeEffectItem::advanceFrame()
{
    m_frameTime = currentTime();
    update();
}

void LakeEffectItem::paint(QPainter *painter)
{
    ++m_paintCount;
    // paintFrame can rely on a positive width and height.
    if (width() > 0 && height() > 0)
        paintFrame(*painter, m_frameTime);
}

void LakeEffectItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    fitTexture();
}

void LakeEffectItem::fitTexture()
{
    // The texture size is in points; the window's pixel ratio multiplies it.
    double scale = 1.0;
    if (m_detail == Detail::HalfPixels)
        scale = 0.5;
    else if (m_detail == Detail::Points && window())
        scale = 1.0 / std::max(1.0, window()->effectiveDevicePixelRatio());
    // With a pixel ratio of 2, an item 300 points wide asks for 150 in both reduced modes, which
    // becomes 300 texels instead of 600. The minimum of 1 keeps the size from being empty for an
    // item without extent.
    setTextureSize(QSize(std::max(1, int(std::ceil(width() * scale))),
                         std::max(1, int(std::ceil(height() * scale)))));
}
