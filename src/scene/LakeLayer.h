#pragma once

#include <QQuickPaintedItem>

#include <functional>

// A painted layer that draws with a function, into a texture `resolution` times the item's
// pixel size. Soft gradients look the same from a coarse texture and cost a fraction to paint.
// A layer of light can be composited with the screen blend instead of over what lies beneath.
class LakeLayer : public QQuickPaintedItem
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &, QSizeF)>;
    enum class Blend
    {
        Normal,
        Screen
    };

    explicit LakeLayer(QQuickItem *parent, double resolution, Painter painter,
                       Blend blend = Blend::Normal);
    void paint(QPainter *painter) override;
    int paintCount() const { return m_paintCount; }
    Blend blend() const { return m_blend; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    QImage paintImage();

    double m_resolution;
    Painter m_painter;
    Blend m_blend;
    int m_paintCount = 0;
};
