#pragma once

#include <QQuickPaintedItem>

#include <functional>

// A painted layer that draws with a function, into a texture `resolution` times the item's
// pixel size. Soft gradients look the same from a coarse texture and cost a fraction to paint.
class LakeLayer : public QQuickPaintedItem
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &, QSizeF)>;

    explicit LakeLayer(QQuickItem *parent, double resolution, Painter painter);
    void paint(QPainter *painter) override;
    int paintCount() const { return m_paintCount; }

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double m_resolution;
    Painter m_painter;
    int m_paintCount = 0;
};
