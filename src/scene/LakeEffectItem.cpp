#include "scene/LakeEffectItem.h"

#include "app/Clock.h"
#include "app/SystemEvents.h"
#include "scene/LakePaint.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

LakeEffectItem::LakeEffectItem(int framesPerSecond, QQuickItem *parent, double textureScale)
    : QQuickPaintedItem(parent), m_clock(&Clock::system()), m_textureScale(textureScale)
{
    setAntialiasing(true);
    m_timer.setInterval(1000 / framesPerSecond);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LakeEffectItem::advanceFrame);
    setSystemEvents(SystemEvents::shared());
    m_frameTime = currentTime();
}

void LakeEffectItem::setClock(const Clock *clock)
{
    m_clock = clock ? clock : &Clock::system();
    m_frameTime = currentTime();
    update();
}

void LakeEffectItem::setSystemEvents(SystemEvents *events)
{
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
    position = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 1.0;
    if (position == m_lightPosition)
        return;
    m_lightPosition = position;
    if (!m_renderingPaused)
        update();
    Q_EMIT lightPositionChanged();
}

void LakeEffectItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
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
    if (run == m_timer.isActive())
        return;
    if (run) {
        // Resume where the clock says, not where the rain stopped.
        advanceFrame();
        m_timer.start();
    } else {
        m_timer.stop();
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
    if (width() > 0 && height() > 0)
        paintFrame(*painter, m_frameTime);
}

void LakeEffectItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (m_textureScale < 1.0) {
        setTextureSize(QSize(int(std::ceil(newGeometry.width() * m_textureScale)),
                             int(std::ceil(newGeometry.height() * m_textureScale))));
    }
}
