/*
 * Keeps one image and shows it as a texture. A new size, window or pixel ratio marks the image
 * stale and asks for a polish; updatePolish then has the subclass draw it on the main thread, and
 * updatePaintNode turns it into a texture during scene graph synchronisation. m_stale guards the
 * drawing, m_newImage the upload.
 */
#include "scene/LakeImageItem.h"

#include <QQuickWindow>
#include <QSGImageNode>

LakeImageItem::LakeImageItem(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents);
}

void LakeImageItem::markStale()
{
    m_stale = true;
    polish();
}

void LakeImageItem::setImageOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The offset only moves the node's rectangle, so no polish is needed.
    update();
}

void LakeImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        markStale();
}

void LakeImageItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if ((change == ItemSceneChange && value.window) || change == ItemDevicePixelRatioHasChanged)
        markStale();
}

void LakeImageItem::updatePolish()
{
    if (!m_stale)
        return;
    m_stale = false;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QRectF bounds;
    m_image = width() > 0 && height() > 0 ? makeImage(dpr, bounds) : QImage();
    m_bounds = bounds;
    m_newImage = true;
    if (!m_image.isNull()) {
        ++m_paintCount;
        Q_EMIT painted();
    }
    update();
}

QSGNode *LakeImageItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull()) {
        delete node;
        m_newImage = false;
        return nullptr;
    }
    if (!node || m_newImage) {
        // A new image gets a new node; deleting the old one also frees the texture it owns.
        delete node;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(m_image));
        node->setFiltering(QSGTexture::Linear);
        m_newImage = false;
    }
    node->setRect(m_bounds.translated(m_offset));
    return node;
}
