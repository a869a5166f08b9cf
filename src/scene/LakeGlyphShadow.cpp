/*
 * Builds the picture of up to two stacked soft shadows of a glyph, without the glyph itself. The
 * setters store a value, mark the image stale and emit one shared signal; the base class later
 * calls makeImage, which passes the stored values to the static render. There the glyph is drawn
 * into a caster image, whose coverage is blurred and tinted once for each visible halo. The first
 * halo is painted back into the caster, so the second is cast by both.
 */
#include "scene/LakeGlyphShadow.h"

#include "scene/LakeBlur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Points to device pixels. Negative and non-finite radii count as 0; a radius of 4 at a dpr of 2
// gives 8.
double pixels(double points, double dpr)
{
    return std::isfinite(points) ? std::max(0.0, points) * dpr : 0.0;
}

} // namespace

LakeGlyphShadow::LakeGlyphShadow(QQuickItem *parent) : LakeImageItem(parent) {}

void LakeGlyphShadow::setShape(LakeGlyph::Shape shape)
{
    // An unchanged value returns early, so a binding that yields the same shape again costs no
    // redraw. The other setters do likewise.
    if (shape == m_shape)
        return;
    m_shape = shape;
    markStale();
    Q_EMIT changed();
}

void LakeGlyphShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    markStale();
    Q_EMIT changed();
}

void LakeGlyphShadow::setBlurRadius(double radius)
{
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    markStale();
    Q_EMIT changed();
}

void LakeGlyphShadow::setOuterColor(const QColor &color)
{
    if (color == m_outerColor)
        return;
    m_outerColor = color;
    markStale();
    Q_EMIT changed();
}

void LakeGlyphShadow::setOuterBlurRadius(double radius)
{
    if (radius == m_outerBlurRadius)
        return;
    m_outerBlurRadius = radius;
    markStale();
    Q_EMIT changed();
}

QImage LakeGlyphShadow::makeImage(double dpr, QRectF &bounds)
{
    return render(m_shape, size(), dpr, m_color, m_blurRadius, m_outerColor, m_outerBlurRadius,
                  bounds);
}

QImage LakeGlyphShadow::render(LakeGlyph::Shape shape, QSizeF size, double dpr, const QColor &color,
                               double blurRadius, const QColor &outerColor, double outerBlurRadius,
                               QRectF &bounds)
{
    struct Halo
    {
        QColor color;
        double blur;
    };
    const Halo halos[] = {{color, pixels(blurRadius, dpr)},
                          {outerColor, pixels(outerBlurRadius, dpr)}};
    // With both colours transparent the result is a null image and `bounds` stays untouched; the
    // base class then shows nothing.
    if (color.alpha() == 0 && outerColor.alpha() == 0)
        return {};
    // Blurs applied one over another spread like one blur whose variance is their sum; one more
    // pixel keeps the anti-aliased edge of an unblurred glyph.
    double variance = 0;
    for (const Halo &h : halos)
        variance += std::pow(LakeBlur::sigma(h.blur), 2);
    // Three sigmas hold nearly all of a Gaussian. With sigma half the blur, blurs of 8 and 6
    // pixels have sigmas 4 and 3, the variance is 25 and the margin 3 * 5 + 1 = 16 pixels on each
    // side.
    const int margin = int(std::ceil(3 * std::sqrt(variance))) + 1;
    const QSizeF shapeSize = size * dpr;

    // What casts each halo: the glyph, then the glyph with the inner halo beneath it.
    QImage caster(int(std::ceil(shapeSize.width())) + 2 * margin,
                  int(std::ceil(shapeSize.height())) + 2 * margin,
                  QImage::Format_ARGB32_Premultiplied);
    // An image that could not be created is null and goes back as it is, since nothing can be
    // painted on it.
    if (caster.isNull())
        return caster;
    caster.fill(Qt::transparent);
    {
        QPainter p(&caster);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(LakeGlyph::path(shape, QRectF(QPointF(margin, margin), shapeSize)), Qt::black);
    }
    // Taken before the loop, because the caster gains the halos there and would no longer tell the
    // glyph's own coverage.
    const QImage body = caster.convertToFormat(QImage::Format_Alpha8);
    QImage image(caster.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (const Halo &h : halos) {
        if (h.color.alpha() == 0)
            continue;
        // Read from the caster anew on each pass, so that the second mask includes the first halo.
        QImage mask = caster.convertToFormat(QImage::Format_Alpha8);
        LakeBlur::blurAlpha(mask, h.blur);
        const QImage halo = LakeBlur::tint(mask, h.color);
        for (QImage *target : {&caster, &image}) {
            QPainter p(target);
            // Paints behind what is already there: the glyph stays above its halo in the caster,
            // and the inner halo above the outer one in the image.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            p.drawImage(0, 0, halo);
        }
    }
    // Nothing under the glyph's solid inside: faded together with it, the halo must not tint it
    // from beneath. Its anti-aliased rim keeps the halo, which shows through there as it should.
    for (int y = 0; y < image.height(); ++y) {
        const uchar *inside = body.constScanLine(y);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (inside[x] == 255)
                line[x] = 0;
    }
    // The rounded-up pixel size is divided back, so image pixels and device pixels stay equal in
    // size. A margin of 16 at a dpr of 2 puts the corner at (-8, -8) points.
    bounds = QRectF(-margin / dpr, -margin / dpr, image.width() / dpr, image.height() / dpr);
    return image;
}
