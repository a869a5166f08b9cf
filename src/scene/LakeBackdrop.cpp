#include "scene/LakeBackdrop.h"

#include "scene/LakeSkyPainter.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

LakeBackdrop::LakeBackdrop(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
}

void LakeBackdrop::setPalette(const LakePalette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    update();
    Q_EMIT paletteChanged();
}

void LakeBackdrop::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    fitTexture();
}

void LakeBackdrop::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        fitTexture();
}

void LakeBackdrop::fitTexture()
{
    // The gradient and veils are smooth enough for one texel per point. Where a point is one
    // pixel, the window's every redraw under the backdrop is then a plain copy, not a stretch.
    // The texture size is in points; the window's pixel ratio multiplies it.
    const double ratio = window() ? std::max(1.0, window()->effectiveDevicePixelRatio()) : 1.0;
    setTextureSize(QSize(std::max(1, int(std::ceil(width() / ratio))),
                         std::max(1, int(std::ceil(height() / ratio)))));
}

void LakeBackdrop::paint(QPainter *painter)
{
    ++m_paintCount;
    LakeSkyPainter::paintBackdrop(*painter, size(), m_palette);
}
