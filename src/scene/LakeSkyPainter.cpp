/*
 * Paints the sky's pictures with QPainter: the backdrop, the dawn mist, the sunrise burst and the
 * iridescent cloud. Shapes are mostly soft ellipses placed by fractions of the given size, and
 * motion comes only from the time or progress passed in, so equal arguments give the same picture.
 * Painter state is changed between save() and restore(), and opacities multiply what the painter
 * already has. The cloud alone is drawn into an image first, which is kept and reused while its
 * pixel size stays the same.
 */
#include "scene/LakeSkyPainter.h"

#include "scene/LakePaint.h"
#include "scene/LakePalette.h"

#include <QImage>
#include <QLinearGradient>
#include <QtMath>

#include <array>
#include <cmath>
#include <numbers>

using LakePaint::softEllipse;
using LakePaint::withOpacity;

namespace {

constexpr double pi = std::numbers::pi;

const std::array<QColor, 5> &curtainTints()
{
    static const std::array<QColor, 5> tints{
        LakePalette::color(0xFFD0E8), LakePalette::color(0xFFFAEB), LakePalette::color(0xBAE6FF),
        LakePalette::color(0xFFF2D0), LakePalette::color(0xC8EEFF)};
    return tints;
}

const QGradientStops &cloudBands()
{
    static const QGradientStops bands = [] {
        const std::array<std::uint32_t, 6> hex{0x6EB4FF, 0x78E8D6, 0xC4F496,
                                               0xFFF08C, 0xFFBC78, 0xFF8096};
        QGradientStops stops;
        // Six colours spread evenly, at 0, 0.2, 0.4, 0.6, 0.8 and 1.
        for (std::size_t i = 0; i < hex.size(); ++i)
            stops.append({double(i) / double(hex.size() - 1), LakePalette::color(hex[i])});
        return stops;
    }();
    return bands;
}

// One layer of four puffs. x and drift are fractions of the width, base and radiusY fractions of
// the strip's height; breath scales the opacity of the puffs and of the haze together.
struct MistPass
{
    std::array<double, 4> x;
    double drift;
    double base;
    double radiusY;
    double peak;
    double breath;
};

void paintMistPass(QPainter &p, double w, double b, const MistPass &pass)
{
    static constexpr std::array<double, 4> radii{0.25, 0.34, 0.27, 0.32};
    static constexpr std::array<double, 4> rise{0, 0.04546487134128409, -0.037840124765396416,
                                                -0.013970774909946294};
    const QColor white(Qt::white);
    for (std::size_t i = 0; i < 4; ++i) {
        // In the first pass at t = 0 the first puff sits at 0.014 w and 0.75 b, with an opacity of
        // 0.52 × 0.78, about 0.41.
        softEllipse(p, QPointF((pass.x[i] + pass.drift) * w, (pass.base + rise[i]) * b),
                    radii[i] * w, pass.radiusY * b, white, pass.peak * pass.breath);
    }
    // Haze along the bottom edge.
    QLinearGradient haze(QPointF(0, 0.45 * b), QPointF(0, b));
    haze.setColorAt(0, withOpacity(white, 0));
    haze.setColorAt(1, withOpacity(white, 0.27 * pass.breath));
    p.fillRect(QRectF(0, 0.45 * b, w, 0.55 * b), haze);
}

// The cloud never moves, so its drawing is made once per size and only faded afterwards.
QImage renderCloud(QSize box)
{
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double cw = box.width();
    const double ch = box.height();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    struct Body
    {
        double x, y, rx, ry, a;
    };
    static constexpr std::array<Body, 4> body{{{0.66, 0.57, 0.27, 0.22, 0.37},
                                               {0.44, 0.44, 0.14, 0.11, 0.24},
                                               {0.22, 0.27, 0.24, 0.09, 0.23},
                                               {0.9, 0.47, 0.09, 0.13, 0.19}}};
    for (const Body &e : body)
        softEllipse(p, QPointF(e.x * cw, e.y * ch), e.rx * cw, e.ry * ch, Qt::white, e.a);

    // Centre, radii and opacity of a coloured spot, as fractions of the box. y0 and y1 bound its
    // colour bands apart from its own height: the first four share 0.49 to 0.76, so their bands
    // line up as one.
    struct Patch
    {
        double x, y, rx, ry, a, y0, y1;
    };
    static constexpr std::array<Patch, 7> patches{{
        {0.65, 0.64, 0.17, 0.21, 0.94, 0.49, 0.76},
        {0.79, 0.57, 0.073, 0.12, 0.68, 0.49, 0.76},
        {0.9, 0.66, 0.043, 0.13, 0.43, 0.49, 0.76},
        {0.49, 0.7, 0.067, 0.095, 0.47, 0.49, 0.76},
        {0.4, 0.33, 0.14, 0.074, 0.46, 0.2819, 0.3781},
        {0.23, 0.25, 0.062, 0.051, 0.33, 0.21685, 0.28315},
        {0.09, 0.22, 0.075, 0.043, 0.22, 0.19205, 0.24795},
    }};
    for (const Patch &e : patches) {
        const QRectF bounds((e.x - e.rx) * cw, (e.y - e.ry) * ch, 2 * e.rx * cw, 2 * e.ry * ch);
        // Grown to whole pixels, so the mask and the tinted image share one grid and nothing at
        // the rim is cut off. On a very small box it can be empty.
        const QRect pixels = bounds.toAlignedRect();
        if (pixels.isEmpty())
            continue;
        QLinearGradient bands(QPointF(e.x * cw, e.y0 * ch), QPointF(e.x * cw, e.y1 * ch));
        bands.setStops(cloudBands());
        QImage mask(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.translate(-pixels.topLeft());
            softEllipse(mp, QPointF(e.x * cw, e.y * ch), e.rx * cw, e.ry * ch, Qt::white, e.a);
        }
        QImage tinted(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            QPainter tp(&tinted);
            tp.translate(-pixels.topLeft());
            tp.fillRect(bounds, bands);
            // The mask already starts at this corner, so the shift must go before it is drawn.
            tp.resetTransform();
            // Keeps the bands only as far as the mask is opaque, which gives them the ellipse's
            // soft edge.
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, mask);
        }
        p.drawImage(pixels.topLeft(), tinted);
    }
    return image;
}

} // namespace

void LakeSkyPainter::paintBackdrop(QPainter &p, QSizeF size, const LakePalette &palette)
{
    const double w = size.width();
    const double h = size.height();
    const QRectF rect(QPointF(0, 0), size);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, h));
    sky.setColorAt(0, palette.topRGB.color());
    sky.setColorAt(1, palette.bottomRGB.color());
    p.fillRect(rect, sky);

    // Mixes a radius that follows the window with a fixed one. At n = 0.5 and a width of 1000, the
    // lower veil's horizontal radius is about 459.6 + 310 = 769.6.
    const double n = palette.nightWeight;
    p.save();
    p.setClipRect(rect);
    p.setRenderHint(QPainter::Antialiasing);
    // At night the veils keep a fixed size whatever the window.
    softEllipse(p, QPointF(0, h), w * 0.9192388155425119 * (1 - n) + 620 * n,
                h * 0.9192388155425119 * (1 - n) + 620 * n, palette.lowerRGB.color(),
                palette.lowerOpacity());
    softEllipse(p, QPointF(w, 0), w * 0.848528137423857 * (1 - n) + 560 * n,
                h * 0.848528137423857 * (1 - n) + 560 * n, palette.upperRGB.color(),
                palette.upperOpacity());
    p.restore();
}

void LakeSkyPainter::paintDawnMist(QPainter &p, QSizeF size, double t, double opacity)
{
    // Written this way round so that NaN is turned away as well.
    if (!(opacity > 0))
        return;
    const double w = size.width();
    const double b = size.height() / 3;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * std::min(opacity, 1.0));
    // The mist fills the bottom third; from here on y runs from 0 to b within that strip.
    p.translate(0, size.height() - b);
    p.setClipRect(QRectF(0, 0, w, b), Qt::IntersectClip);
    // The drift repeats every 92 in t and the breath every 26, swinging between 0.56 and 1, so the
    // two rarely line up.
    paintMistPass(p, w, b,
                  {{0.014, 0.392, 0.743, 1.067},
                   0.1 * std::sin(pi * t / 46),
                   0.75,
                   0.57,
                   0.52,
                   0.78 + 0.22 * std::sin(pi * t / 13)});
    // The mirror image of the first pass, each x being 1 minus its counterpart, with a drift of
    // opposite sign and other periods so the layers slide across each other.
    paintMistPass(p, w, b,
                  {{0.986, 0.608, 0.257, -0.067},
                   -0.12 * std::sin(pi * t / 31),
                   0.88,
                   0.4,
                   0.44,
                   0.78 + 0.22 * std::sin(pi * (t + 4) / 9)});
    p.restore();
}

double LakeSkyPainter::curtainFade(double progress)
{
    const double q = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // Rises over the first 12 %, holds at 1 until 0.62 and falls over the last 38 %: progress 0.06
    // and 0.81 both give 0.5.
    return std::max(0.0, std::min({1.0, q / 0.12, (1 - q) / 0.38}));
}

void LakeSkyPainter::paintSunriseCurtain(QPainter &p, QSizeF size, double progress, int parts,
                                         bool withFade)
{
    const double q = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    const double w = size.width();
    const double h = size.height();
    const double L = std::max(w, h);
    const double fade = withFade ? curtainFade(q) : 1.0;
    if (!(fade > 0))
        return;
    const auto &tints = curtainTints();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(p.opacity() * fade);
    p.translate(0.09 * w, 0.1 * h);
    // This inner save lets the streaks have their own turn of -38°, undone before the flash is
    // drawn around the same origin.
    p.save();
    p.rotate(qRadiansToDegrees(-0.6632251157578453));
    static constexpr std::array<double, 5> curtainX{-0.36, -0.11, 0.07, 0.3, 0.54};
    // parts is a bit mask, so one call can paint the soft veils, the sharp glints or both.
    for (int j = 0; j < 2 && (parts & CurtainSoft); ++j) {
        const double passOpacity =
            (j == 0 ? 0.3 : 0.2) * (0.78 + 0.22 * std::sin(2 * j + 4 * pi * q));
        // Over the whole run the first set moves from -0.09 L to 0.09 L, and the second the
        // opposite way.
        const double shift = (j == 0 ? 0.18 : -0.18) * (q - 0.5);
        for (int i = 0; i < 5; ++i) {
            softEllipse(p, QPointF((curtainX[i] + shift + 0.08 * j) * L, 0.28 * L),
                        (i == 2 ? 0.055 : 0.105) * L, 1.12 * L, tints[(i + j) % 5], passOpacity);
        }
    }
    for (int i = 0; i < 22 && (parts & CurtainSharp); ++i) {
        // Four pulses over the run, each glint 2.4 radians after the one before. Squaring the
        // swell below keeps glints faint for longer and makes their peaks brief.
        const double swell = 0.5 + 0.5 * std::sin(2.4 * i + 8 * pi * q);
        softEllipse(
            p,
            QPointF((((67 * i) % 101) / 100.0 - 0.4) * L, (((43 * i) % 97) / 95.0 + 0.15 * q) * L),
            std::max(0.0016 * L, 0.9), (0.007 + 0.003 * (i % 3)) * L, tints[i % 5],
            0.8 * swell * swell);
    }
    p.restore();

    // Two flashes: full strength at 0.08, then 0.84 at 0.24. At 0.16 the first is gone and the
    // second gives about 0.31; after about 0.37 nothing is left.
    const double g =
        std::max({0.0, 1 - std::abs(q - 0.08) / 0.08, 0.84 - std::abs(q - 0.24) / 0.15});
    if (g > 0 && (parts & CurtainSharp)) {
        p.rotate(qRadiansToDegrees(-0.20943951023931956));
        // The arms grow with the flash and stop at 100 units on large windows.
        const double r = std::min(0.12 * L, 100.0) * g;
        softEllipse(p, QPointF(0, 0), 0.42 * r, 0.42 * r, LakePalette::color(0xFFF2D0), 0.72 * g);
        softEllipse(p, QPointF(0, 0), r, 1.5, Qt::white, g);
        softEllipse(p, QPointF(0, 0), 1.5, 0.7 * r, Qt::white, g);
        softEllipse(p, QPointF(0, 0), 4, 4, Qt::white, g);
    }
    p.restore();
}

void LakeSkyPainter::paintIridescentCloud(QPainter &p, QSizeF size, double opacity)
{
    if (!(opacity > 0))
        return;
    const double w = size.width();
    const double h = size.height();
    const double cw = 0.62 * w;
    const double ch = 0.34 * std::min(w, h);
    const QSize box = QSizeF(cw, ch).toSize();
    if (box.isEmpty())
        return;
    // Rendered at device resolution so a 2x window stays sharp.
    const double scale = std::max(1.0, std::abs(p.transform().m11()));
    const QSize pixels = (QSizeF(box) * scale).toSize();
    // One image per thread, so painting on different threads shares nothing. It is drawn again
    // whenever the pixel size differs from the last call's.
    thread_local QImage cache;
    if (cache.size() != pixels)
        cache = renderCloud(pixels);

    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(p.opacity() * std::min(opacity, 1.0));
    // Moves to the cloud's centre, turns by 7° and moves back, so the box rotates about its middle
    // and not its corner.
    p.translate(0.4 * w + 0.5 * cw, 0.07 * h + 0.5 * ch);
    p.rotate(7.0);
    p.translate(-0.5 * cw, -0.5 * ch);
    // The image was made for a size rounded to whole units; drawing it into the exact one lets
    // smooth scaling take up the difference.
    p.drawImage(QRectF(0, 0, cw, ch), cache);
    p.restore();
}
