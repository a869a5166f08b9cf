#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>

class Clock;
class SystemEvents;

// Common ground of the water atmospheres: a frame timeline capped at a fixed rate that runs only
// while someone can see it move. While paused nothing repaints and the last frame stays.
class LakeEffectItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool renderingPaused READ renderingPaused WRITE setRenderingPaused NOTIFY
                   renderingPausedChanged)
    Q_PROPERTY(
        double lightPosition READ lightPosition WRITE setLightPosition NOTIFY lightPositionChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    // `textureScale` below 1 draws into a smaller texture that the scene graph stretches over the
    // item: for soft effects it looks the same and costs a fraction to paint and upload.
    LakeEffectItem(int framesPerSecond, QQuickItem *parent, double textureScale = 1.0);

    bool reduceMotion() const { return m_reduceMotion; }
    bool renderingPaused() const { return m_renderingPaused; }
    double lightPosition() const { return m_lightPosition; }
    bool running() const { return m_timer.isActive(); }
    int frameInterval() const { return m_timer.interval(); }
    int paintCount() const { return m_paintCount; }

    void setReduceMotion(bool reduce);
    void setRenderingPaused(bool paused);
    void setLightPosition(double position);

    void setClock(const Clock *clock);
    void setSystemEvents(SystemEvents *events);
    // One frame of the timeline.
    void advanceFrame();

    void paint(QPainter *painter) final;

Q_SIGNALS:
    void reduceMotionChanged();
    void renderingPausedChanged();
    void lightPositionChanged();
    void runningChanged();

protected:
    // Draws the frame for `time`, seconds since 2001-01-01 00:00:00 UTC (0 with reduced motion).
    virtual void paintFrame(QPainter &painter, double time) = 0;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updateRunning();

private:
    void watchWindow(QQuickWindow *window);
    double currentTime() const;

    const Clock *m_clock;
    QPointer<SystemEvents> m_events;
    QPointer<QQuickWindow> m_window;
    QTimer m_timer;
    bool m_reduceMotion = false;
    bool m_renderingPaused = false;
    double m_lightPosition = 1.0;
    double m_frameTime = 0;
    double m_textureScale = 1.0;
    int m_paintCount = 0;
};
