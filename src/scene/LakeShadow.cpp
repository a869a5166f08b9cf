/*
 * Makes a shadow picture in two steps: a blurred alpha mask of the rounded rectangle, then a tint
 * in the shadow's colour. The mask carries no colour and is kept in a cache shared by all shadows,
 * so a new colour costs only the tint. Setters that affect the picture mark it stale; the offset
 * only moves it.
 */
#include "scene/LakeShadow.h"

#include "scene/LakeBlur.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Blurred masks by their geometry in device pixels. Buttons of one size share a mask, and a
// pressed button finds its resting shadow again when it is released.
struct MaskKey
{
    qint64 width;
    qint64 height;
    qint64 corner;
    qint64 blur;

    friend bool operator==(const MaskKey &, const MaskKey &) = default;
};

size_t qHash(const MaskKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.corner, key.blur);
}

// Steps of 1/64 pixel turn the key into whole numbers, so tiny rounding differences still hit the
// cache: 10.5 becomes 672.
qint64 quantised(double pixels)
{
    return std::llround(pixels * 64);
}

QImage blurredMask(QSizeF shape, double corner, double blur, int margin)
{
    // The cost is counted in bytes, so the limit is 16 MiB of masks.
    static QCache<MaskKey, QImage> cache(16 * 1024 * 1024);
    const MaskKey key{quantised(shape.width()), quantised(shape.height()), quantised(corner),
                      quantised(blur)};
    if (const QImage *hit = cache.object(key))
        return *hit;

    QImage canvas(int(std::ceil(shape.width())) + 2 * margin,
                  int(std::ceil(shape.height())) + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), shape), corner, corner);
        p.fillPath(path, Qt::black);
    }
    QImage mask = canvas.convertToFormat(QImage::Format_Alpha8);
    LakeBlur::blurAlpha(mask, blur);
    // The cache owns its copy and deletes it at once if it exceeds the limit, so the local mask is
    // returned.
    cache.insert(key, new QImage(mask), mask.sizeInBytes());
    return mask;
}

} // namespace

LakeShadow::LakeShadow(QQuickItem *parent) : LakeImageItem(parent) {}

void LakeShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    markStale();
    Q_EMIT colorChanged();
}

void LakeShadow::setCornerRadius(double radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    markStale();
    Q_EMIT cornerRadiusChanged();
}

void LakeShadow::setBlurRadius(double radius)
{
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    markStale();
    Q_EMIT blurRadiusChanged();
}

void LakeShadow::setOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    setImageOffset(offset);
    Q_EMIT offsetChanged();
}

QImage LakeShadow::makeImage(double dpr, QRectF &bounds)
{
    const QSizeF shape = size() * dpr;
    if (m_color.alpha() == 0)
        return {};
    const double blur = std::isfinite(m_blurRadius) ? std::max(0.0, m_blurRadius) * dpr : 0.0;
    // Half the shorter side is the largest usable corner: a 40 × 20 pixel shape with a corner of
    // 30 gets 10. A radius that is not finite counts as 0.
    const double corner = std::clamp(std::isfinite(m_cornerRadius) ? m_cornerRadius * dpr : 0.0,
                                     0.0, std::min(shape.width(), shape.height()) / 2);
    // One more pixel than the blur reaches keeps the anti-aliased edge of an unblurred shape.
    const int margin = LakeBlur::reach(blur) + 1;
    QImage image = LakeBlur::tint(blurredMask(shape, corner, blur, margin), m_color);
    // Back from device pixels to item units. The picture starts outside the item by the margin: 9
    // pixels at a ratio of 2 give an origin of -4.5.
    bounds = QRectF(-margin / dpr, -margin / dpr, image.width() / dpr, image.height() / dpr);
    return image;
}
