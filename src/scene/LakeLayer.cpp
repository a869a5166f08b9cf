/*
 * Paints a layer through a caller's function and brings it into the scene in one of two ways. With
 * normal blending the base class manages the texture, which geometryChange shrinks for resolutions
 * below 1. With screen blending updatePaintNode paints an image and hands it to a blend node. Both
 * ways go through paint().
 */
#include "scene/LakeLayer.h"

#include "scene/LakeScreenBlendNode.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

LakeLayer::LakeLayer(QQuickItem *parent, double resolution, Painter painter, Blend blend)
    : QQuickPaintedItem(parent), m_resolution(resolution), m_painter(std::move(painter)),
      m_blend(blend)
{
    setAntialiasing(true);
}

void LakeLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (m_resolution < 1) {
        // At resolution 0.5 an item of 200 x 100 gets a texture of 100 x 50, and never less than
        // one pixel each way.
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

QSGNode *LakeLayer::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data)
{
    if (m_blend == Blend::Normal)
        return QQuickPaintedItem::updatePaintNode(oldNode, data);

    // An empty item drops its node; this also keeps paintImage from dividing by a zero width or
    // height.
    if (width() <= 0 || height() <= 0) {
        delete oldNode;
        return nullptr;
    }
    // Called when the frame, the size or the window changed: each call is one new picture.
    auto *node = static_cast<LakeScreenBlendNode *>(oldNode);
    if (!node)
        node = new LakeScreenBlendNode(window());
    node->setImage(paintImage(), boundingRect());
    return node;
}

QImage LakeLayer::paintImage()
{
    // The same texture the painted layer would have: the item's pixels, or a fraction of them.
    const QSizeF pixels =
        size() * std::min(m_resolution, 1.0) * window()->effectiveDevicePixelRatio();
    QImage image(pixels.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiasing());
    // Scaled by the rounded image size, so the painter function works in item units and still
    // fills the image exactly.
    painter.scale(image.width() / width(), image.height() / height());
    paint(&painter);
    return image;
}
