#pragma once

#include <QPointer>
#include <QQuickPaintedItem>

class Clock;
class SystemEvents;

// Common ground of the water atmospheres: a frame timeline capped at a fixed rate, on the window's
// shared frame clock, that runs only while someone can see it move. While paused nothing repaints
// and the last frame stays.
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
    // How fine the texture is that the frames are painted into; the scene graph stretches a
    // coarser one over the item. Soft or thin moving strokes look the same from it and cost a
    // fraction to paint and to blend.
    enum class Detail
    {
        DevicePixels, // one texel per device pixel
        HalfPixels,   // half the device pixels each way
        Points,       // one texel per point: a high-density window shows the normal picture
    };

    LakeEffectItem(int framesPerSecond, QQuickItem *parent, Detail detail = Detail::DevicePixels);
    ~LakeEffectItem() override;

    bool reduceMotion() const { return m_reduceMotion; }
    bool renderingPaused() const { return m_renderingPaused; }
    double lightPosition() const { return m_lightPosition; }
    bool running() const { return m_running; }
    // Milliseconds between two frames.
    int frameInterval() const;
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
    int m_ticksPerFrame;
    bool m_running = false;
    bool m_reduceMotion = false;
    bool m_renderingPaused = false;
    double m_lightPosition = 1.0;
    double m_frameTime = 0;
    void fitTexture();

    Detail m_detail;
    int m_paintCount = 0;
};
