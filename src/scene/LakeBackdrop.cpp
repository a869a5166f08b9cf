#include "scene/LakeBackdrop.h"

#include "scene/LakeSkyPainter.h"

namespace {
// The gradient and veils are smooth enough for a half-resolution texture.
constexpr double resolution = 0.5;
} // namespace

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
    setTextureSize((newGeometry.size() * resolution).toSize().expandedTo(QSize(1, 1)));
}

void LakeBackdrop::paint(QPainter *painter)
{
    ++m_paintCount;
    LakeSkyPainter::paintBackdrop(*painter, size(), m_palette);
}
