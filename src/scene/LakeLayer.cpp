#include "scene/LakeLayer.h"

#include <QPainter>

LakeLayer::LakeLayer(QQuickItem *parent, double resolution, Painter painter)
    : QQuickPaintedItem(parent), m_resolution(resolution), m_painter(std::move(painter))
{
    setAntialiasing(true);
}

void LakeLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (m_resolution < 1) {
        const QSize texture = (newGeometry.size() * m_resolution).toSize().expandedTo(QSize(1, 1));
        setTextureSize(texture);
    }
}

void LakeLayer::paint(QPainter *painter)
{
    ++m_paintCount;
    if (m_painter && width() > 0 && height() > 0)
        m_painter(*painter, size());
}
