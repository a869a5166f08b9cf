#include "scene/LakeScreenPainterNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <vector>

namespace {

// The parts of the image that hold any light, in tiles grown by one tile so that smooth scaling
// at their edges still finds its neighbours. The raster engine has no fast path for the screen
// blend, and a curtain frame is mostly empty: blending only these parts saves most of its cost.
QRegion litTiles(const QImage &image)
{
    constexpr int tile = 16;
    const int columns = (image.width() + tile - 1) / tile;
    const int rows = (image.height() + tile - 1) / tile;
    std::vector<char> lit(std::size_t(columns) * std::size_t(rows), 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        char *row = lit.data() + std::size_t(y / tile) * std::size_t(columns);
        for (int c = 0; c < columns; ++c) {
            if (row[c])
                continue;
            quint32 any = 0;
            for (int x = c * tile, end = std::min(x + tile, image.width()); x < end; ++x)
                any |= line[x];
            row[c] = any != 0;
        }
    }
    auto litAround = [&](int r, int c) {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int rr = r + dr;
                const int cc = c + dc;
                if (rr >= 0 && rr < rows && cc >= 0 && cc < columns &&
                    lit[std::size_t(rr) * std::size_t(columns) + std::size_t(cc)])
                    return true;
            }
        return false;
    };
    // One band per tile row, runs left to right: the order QRegion::setRects expects.
    QList<QRect> rects;
    const QRect bounds = image.rect();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns;) {
            if (!litAround(r, c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < columns && litAround(r, c))
                ++c;
            rects.append(QRect(start * tile, r * tile, (c - start) * tile, tile) & bounds);
        }
    }
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

} // namespace

void LakeScreenPainterNode::setImage(const QImage &image, const QRectF &rect)
{
    m_image = image;
    m_rect = rect;
    const QTransform toItem =
        QTransform::fromTranslate(rect.x(), rect.y())
            .scale(rect.width() / image.width(), rect.height() / image.height());
    m_lit = toItem.map(litTiles(image));
    // Brings the node's bounds into the renderer's dirty region.
    markDirty(DirtyMaterial);
}

void LakeScreenPainterNode::render(const RenderState *state)
{
    auto *painter = static_cast<QPainter *>(m_window->rendererInterface()->getResource(
        m_window, QSGRendererInterface::PainterResource));
    if (!painter || m_image.isNull() || m_lit.isEmpty())
        return;
    painter->save();
    // The region is the part being repainted this frame: screen over pixels that were not
    // repainted beneath would brighten them a second time. It is in window coordinates, so it
    // goes in before the node's own transform.
    if (const QRegion *clip = state->clipRegion(); clip && !clip->isEmpty())
        painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setTransform(matrix()->toTransform());
    painter->setClipRegion(m_lit, Qt::IntersectClip);
    painter->setOpacity(inheritedOpacity());
    painter->setCompositionMode(QPainter::CompositionMode_Screen);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(m_rect, m_image);
    painter->restore();
}
