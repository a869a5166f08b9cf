/*
 * Builds the brand mark as an image. Centre lines of the letters are stroked into outlines once
 * and shared by later paints; paintMark fills them together with keys, dots and butterfly in
 * design units. render scales that drawing to the wanted size and lays blurred copies beneath it
 * as a glow. The setters mark the image stale, and makeImage passes the current properties to
 * render.
 */
#include "scene/OrvaneMark.h"

#include "scene/LakeBlur.h"
#include "scene/LakePaint.h"
#include "scene/LakePalette.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QtMath>

#include <cmath>

namespace {

// Strokes a centre-line drawing into filled outlines and fits them exactly into a box.
QPainterPath outline(const QPainterPath &skeleton, double weight, QRectF box)
{
    QPainterPathStroker stroker;
    stroker.setWidth(weight);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // Merges overlapping strokes into one shape, so crossings do not turn into holes when filled.
    const QPainterPath filled = stroker.createStroke(skeleton).simplified();
    const QRectF bounds = filled.boundingRect();
    QTransform fit;
    // The calls act on points in reverse order: the drawing first moves to the origin, then
    // scales, then moves to the box. Width and height scale separately, so the skeleton's
    // proportions may change, and its bounds must not be empty.
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / bounds.width(), box.height() / bounds.height());
    fit.translate(-bounds.left(), -bounds.top());
    return fit.map(filled);
}

// Y grows downwards, so letters rise into negative values from the baseline at 0. Stems stop at
// -4.5 because the round cap of the 9 wide pen adds another 4.5. A moveTo lifts the pen between
// strokes.
QPainterPath wordSkeleton()
{
    QPainterPath s;
    // o
    s.addEllipse(QPointF(26, -26.1), 21, 21.6);
    // r
    s.moveTo(60, -47.75);
    s.lineTo(60, -4.5);
    s.moveTo(60, -30);
    s.quadTo(66, -48, 86, -46);
    // v: the vertex dips under the line and the right arm sweeps up like a wing.
    s.moveTo(92, -47.75);
    s.lineTo(112, 12);
    s.quadTo(120, -30, 140, -70);
    // a
    s.addEllipse(QPointF(163, -21.5), 16, 17);
    s.moveTo(149, -43);
    s.quadTo(164, -56, 179, -40);
    s.lineTo(179, -4.5);
    // n
    s.moveTo(197, -47.75);
    s.lineTo(197, -4.5);
    s.moveTo(197, -33);
    s.quadTo(200, -49, 215, -49);
    s.quadTo(232, -49, 232, -33);
    s.lineTo(232, -4.5);
    // e
    s.moveTo(248, -26);
    s.lineTo(289, -26);
    // The arc begins at the right end of the bar and runs 310 degrees counterclockwise, leaving
    // the 50 degree opening of the e below the bar.
    s.arcTo(QRectF(248, -47.75, 41, 43.25), 0, 310);
    return s;
}

QPainterPath entSkeleton()
{
    QPainterPath s;
    s.moveTo(0, -14);
    s.lineTo(22, -14);
    s.arcTo(QRectF(0, -27, 22, 25), 0, 310);
    s.moveTo(30, -27);
    s.lineTo(30, -2);
    s.moveTo(30, -18);
    s.quadTo(32, -27, 40, -27);
    s.quadTo(48, -27, 48, -18);
    s.lineTo(48, -2);
    s.moveTo(57, -34);
    s.lineTo(57, -6);
    s.quadTo(57, -1, 63, -2);
    s.moveTo(53, -24);
    s.lineTo(63, -24);
    return s;
}

QPainterPath keysPath()
{
    QPainterPath keys;
    // Keys are 22.6357 wide at a pitch of 25.0357, which leaves gaps of 2.4.
    for (int i = 0; i < 7; ++i)
        keys.addRoundedRect(QRectF(7.3 + 25.0357 * i, 26, 22.6357, 26), 3, 3);
    return keys;
}

QPainterPath blackKeysPath()
{
    // Each black key is centred over a gap between white keys: 24.13 + 7.01 = 31.14 is the middle
    // of the first gap. The third gap stays empty, giving the usual group of two and group of
    // three.
    QPainterPath keys;
    for (double x : {24.125704, 49.161404, 99.232804, 124.268504, 149.304204})
        keys.addRoundedRect(QRectF(x, 26, 14.019992, 15), 1.5, 1.5);
    return keys;
}

} // namespace

OrvaneMark::OrvaneMark(QQuickItem *parent) : LakeImageItem(parent)
{
    setImplicitSize(widthFor(m_height), m_height);
}

const QPainterPath &OrvaneMark::word()
{
    static const QPainterPath path =
        outline(wordSkeleton(), 9, QRectF(QPointF(6.1, -74.3), QPointF(294.05, 16.75)));
    return path;
}

const QPainterPath &OrvaneMark::ent()
{
    static const QPainterPath path =
        outline(entSkeleton(), 5, QRectF(QPointF(305.33, -30.15), QPointF(369.75, 0.36)));
    return path;
}

void OrvaneMark::setMarkHeight(double height)
{
    // An unchanged value returns early and so causes neither a new image nor a signal; the other
    // setters follow the same rule.
    if (height == m_height)
        return;
    m_height = height;
    setImplicitSize(widthFor(height), height);
    markStale();
    Q_EMIT markHeightChanged();
}

void OrvaneMark::setShowsEnt(bool shows)
{
    if (shows == m_showsEnt)
        return;
    m_showsEnt = shows;
    // The implicit size stays as it is: the design box keeps its full width even without the
    // ending.
    markStale();
    Q_EMIT showsEntChanged();
}

void OrvaneMark::setGlow(double glow)
{
    if (glow == m_glow)
        return;
    m_glow = glow;
    markStale();
    Q_EMIT glowChanged();
}

QImage OrvaneMark::makeImage(double dpr, QRectF &bounds)
{
    return render(size(), dpr, m_showsEnt, m_glow, bounds);
}

QImage OrvaneMark::render(QSizeF size, double dpr, bool showsEnt, double glow, QRectF &bounds)
{
    struct Halo
    {
        QColor color;
        double opacity;
        double radius;
    };
    // Innermost first: each halo is the blur of everything drawn before it, earlier halos
    // included, and lies beneath it.
    const Halo halos[] = {{LakePalette::color(0xB6F3FF), 0.9 * glow, 2 * glow + 2},
                          {LakePalette::color(0x2689FF), 0.95 * glow, 8 * glow + 6},
                          {LakePalette::color(0x2689FF), 0.6 * glow, 14 * glow + 14}};
    // At glow 0 the radii are still 2, 6 and 14 although the opacities are 0, so this flag spares
    // both the blurs and the margin.
    const bool glows = glow > 0;
    // Blurs applied one over another spread like one blur whose variance is their sum.
    double variance = 0;
    for (const Halo &h : halos)
        variance += std::pow(LakeBlur::sigma(h.radius * dpr), 2);
    // Three sigmas of the combined blur plus one pixel. With sigmas of 2, 3 and 6 the variance is
    // 49, so the margin is 3 * 7 + 1 = 22 pixels.
    const int margin = glows ? int(std::ceil(3 * std::sqrt(variance))) + 1 : 0;

    QImage image(int(std::ceil(size.width() * dpr)) + 2 * margin,
                 int(std::ceil(size.height() * dpr)) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    // An empty size without glow, or a failed allocation, ends here; bounds then keeps whatever
    // the caller passed in.
    if (image.isNull())
        return image;
    // A new QImage holds undefined pixels, which would otherwise show through and feed the halos.
    image.fill(Qt::transparent);
    {
        // The block ends this painter before the halo loop opens another, since an image can have
        // one active painter at a time.
        QPainter p(&image);
        p.translate(margin, margin);
        p.scale(dpr, dpr);
        // The smaller ratio keeps the proportions and the rest is split evenly. A size of 426 x
        // 352 gives a unit of 1, with 88 left free above and below.
        const double unit = std::min(size.width() / designWidth, size.height() / designHeight);
        p.translate((size.width() - designWidth * unit) / 2,
                    (size.height() - designHeight * unit) / 2);
        p.scale(unit, unit);
        paintMark(p, showsEnt);
    }
    if (glows) {
        for (const Halo &h : halos) {
            QImage mask = image.convertToFormat(QImage::Format_Alpha8);
            LakeBlur::blurAlpha(mask, h.radius * dpr);
            QPainter p(&image);
            // Drawing beneath the existing pixels keeps the mark sharp on top, while the next pass
            // still finds mark and halos together in the image's alpha.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            p.drawImage(0, 0, LakeBlur::tint(mask, LakePaint::withOpacity(h.color, h.opacity)));
        }
    }
    // Converts the pixel margin back to points: 22 pixels at a dpr of 2 put the image's corner at
    // -11, -11.
    bounds = QRectF(-margin / dpr, -margin / dpr, image.width() / dpr, image.height() / dpr);
    return image;
}

void OrvaneMark::paintMark(QPainter &p, bool showsEnt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here on y = 0 is the baseline, as the letter outlines expect.
    p.translate(2, 122);
    const QPainterPath &letters = word();
    const QPainterPath keys = keysPath();

    p.save();
    // The same letters are filled twice through clips that meet at x = 181.35, which gives the
    // word its two colours. Both clips must share that edge, or a gap or an overlap appears.
    p.setClipRect(QRectF(-10, -130, 191.35, 260));
    p.fillPath(letters, LakePalette::color(0xF7BFB0));
    p.restore();
    p.save();
    p.setClipRect(QRectF(181.35, -130, 600, 260));
    p.fillPath(letters, LakePalette::color(0xD7CDE3));
    p.restore();

    p.fillPath(keys, LakePalette::color(0xF4EEF6));
    p.fillPath(blackKeysPath(), LakePalette::color(0x1D2048));

    if (showsEnt) {
        QLinearGradient fade(QPointF(303.85, 0), QPointF(370, 0));
        const QColor ink = LakePalette::color(0x8E8AB8);
        fade.setColorAt(0, LakePaint::withOpacity(ink, 0.42));
        fade.setColorAt(0.55, LakePaint::withOpacity(ink, 0.18));
        fade.setColorAt(1, LakePaint::withOpacity(ink, 0.03));
        p.fillPath(ent(), fade);

        p.save();
        // Dots and butterfly have their own coordinates, 1.4 times larger: the wing root (46, 24)
        // lands at (383.6, -84.4) from the baseline origin.
        p.translate(319.2, -118);
        p.scale(1.4, 1.4);
        p.setPen(Qt::NoPen);
        const QColor gold = LakePalette::color(0xFFD98E);
        p.setBrush(LakePaint::withOpacity(gold, 0.35));
        p.drawEllipse(QRectF(6.4, 54.4, 3.2, 3.2));
        p.setBrush(LakePaint::withOpacity(gold, 0.5));
        p.drawEllipse(QRectF(16, 45, 4, 4));
        p.setBrush(LakePaint::withOpacity(gold, 0.7));
        p.drawEllipse(QRectF(25.7, 36.7, 4.6, 4.6));

        // Turns the butterfly about 28 degrees counterclockwise around its wing root; the two
        // translations keep that point in place. The dots are drawn earlier and so stay unturned.
        p.translate(46, 24);
        p.rotate(qRadiansToDegrees(-0.4886921905584123));
        p.translate(-46, -24);
        struct Wing
        {
            QPointF start, end1, c11, c12, c21, c22;
            std::uint32_t fill;
            double opacity;
        };
        // Left and right wings mirror each other around x = 46, so a point moved to x in one needs
        // 92 - x in the other. The first curve runs from start to end1 through c11 and c12, the
        // second returns through c21 and c22.
        const Wing wings[] = {
            {{46, 24}, {28, 20}, {36, 4}, {22, 8}, {31, 26}, {40, 27}, 0xF7BFB0, 0.9},
            {{46, 24}, {64, 20}, {56, 4}, {70, 8}, {61, 26}, {52, 27}, 0xF7BFB0, 0.9},
            {{46, 25}, {38, 38}, {40, 28}, {33, 34}, {42, 40}, {46, 32}, 0xF4EEF6, 0.75},
            {{46, 25}, {54, 38}, {52, 28}, {59, 34}, {50, 40}, {46, 32}, 0xF4EEF6, 0.75},
        };
        for (const Wing &w : wings) {
            QPainterPath wing(w.start);
            wing.cubicTo(w.c11, w.c12, w.end1);
            wing.cubicTo(w.c21, w.c22, w.start);
            wing.closeSubpath();
            p.fillPath(wing, LakePaint::withOpacity(LakePalette::color(w.fill), w.opacity));
        }
        p.restore();
    }
    p.restore();
}
