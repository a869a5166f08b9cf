/*
 * Draws the clock dial and turns pointer positions into minutes by one angle rule used both ways:
 * zero at the top for 12:00, growing clockwise, one full turn for 24 hours. The setters store a
 * value and request a repaint, and paint then hands the stored state to the static paintDial,
 * which needs no item and works in fixed 58 x 58 coordinates. Outlines go down before the label or
 * hand they surround.
 */
#include "scene/LakeDialFace.h"

#include "scene/LakePaint.h"

#include <QConicalGradient>
#include <QFont>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Hour 18 gives theta = pi / 2 and lands right of the centre; hour 0 gives -pi and lands at the
// bottom. The cosine is subtracted because y grows downwards.
QPointF pointAt(double hour, double radius)
{
    const double theta = (hour - 12) * pi / 12;
    return {LakeDialFace::center.x() + radius * std::sin(theta),
            LakeDialFace::center.y() - radius * std::cos(theta)};
}

const QGradientStops &ringStops()
{
    // Hour -> colour around the clock; QConicalGradient runs counter-clockwise from its start
    // angle, so the stops are laid out from 24 back to 0 starting at the bottom.
    static const QGradientStops stops = [] {
        const std::pair<double, std::uint32_t> hours[] = {
            {0, 0x344869},    {3.5, 0x344869},  {5, 0xADABCA},    {6, 0xF1CDD5},
            {8, 0xC6E3EC},    {10, 0x8DBFC7},   {15, 0x8DBFC7},   {16.5, 0xEBA574},
            {17.5, 0xDE783E}, {18.5, 0xB44E50}, {20.5, 0x344869}, {24, 0x344869}};
        QGradientStops result;
        // Walking the hours backwards yields ascending positions, as gradient stops need: 24
        // becomes 0, 18 would be 0.25 and 0 becomes 1. Both ends share a colour, so the ring
        // closes without a seam.
        for (auto it = std::rbegin(hours); it != std::rend(hours); ++it)
            result.append({1 - it->first / 24, LakePalette::color(it->second)});
        return result;
    }();
    return stops;
}

} // namespace

LakeDialFace::LakeDialFace(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(58, 58);
}

void LakeDialFace::setMinute(int minute)
{
    if (minute == m_minute)
        return;
    m_minute = minute;
    update();
    Q_EMIT minuteChanged();
}

void LakeDialFace::setPalette(const LakePalette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    update();
    Q_EMIT paletteChanged();
}

int LakeDialFace::minute(QPointF at, QPointF centre, int fallback)
{
    const double dx = at.x() - centre.x();
    const double dy = at.y() - centre.y();
    if (std::hypot(dx, dy) <= 3)
        return fallback;
    const double phi = std::atan2(dx, -dy);
    const auto m = static_cast<long long>(std::round(phi * 720 / pi));
    // m runs from -720 to 720; the shift and the modulo bring it into 0..1439. A point straight to
    // the right gives 360 and so 1080 (18:00); one straight below gives 720, then 1440, which
    // wraps to 0.
    return int(((m + 720) % 1440 + 1440) % 1440);
}

int LakeDialFace::minuteAt(double x, double y, int fallback) const
{
    return minute(QPointF(x, y), center, fallback);
}

bool LakeDialFace::contains(const QPointF &point) const
{
    const double r = std::min(width(), height()) / 2;
    return std::hypot(point.x() - width() / 2, point.y() - height() / 2) <= r;
}

void LakeDialFace::paint(QPainter *painter)
{
    paintDial(*painter, m_minute, m_palette);
}

void LakeDialFace::paintDial(QPainter &p, int minute, const LakePalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QConicalGradient ring(center, 270);
    ring.setStops(ringStops());
    p.setPen(QPen(QBrush(ring), 4));
    p.setBrush(Qt::NoBrush);
    // The pen straddles a radius of 26, so the band covers 24 to 28 and stays inside the area.
    p.drawEllipse(QRectF(3, 3, 52, 52));

    const QColor edge = palette.edge();
    const auto samples = palette.backgroundSamples();
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    const double labelOutline =
        LakePalette::contourStrength(LakePalette::minimumContrast(palette.textRGB, samples), 4.5);
    for (int hour : {0, 6, 12, 18}) {
        const QPointF at = pointAt(hour, 18);
        const QString label = QString::number(hour);
        const auto drawAt = [&](QPointF c) {
            p.drawText(QRectF(c.x() - 10, c.y() - 6, 20, 12), Qt::AlignCenter, label);
        };
        if (labelOutline > 0) {
            p.setPen(LakePaint::withOpacity(edge, labelOutline));
            for (QPointF shift :
                 {QPointF(-0.6, 0), QPointF(0.6, 0), QPointF(0, -0.6), QPointF(0, 0.6)})
                drawAt(at + shift);
        }
        p.setPen(palette.text());
        drawAt(at);
    }

    // Dividing by 60.0 keeps the minutes: 750 gives hour 12.5, which is 7.5 degrees past the top.
    const QPointF tip = pointAt(minute / 60.0, 23);
    const double handOutline =
        LakePalette::contourStrength(LakePalette::minimumContrast(palette.accentRGB, samples), 3.0);
    if (handOutline > 0) {
        // This line is 1.2 wider than the hand drawn over it, leaving a rim of 0.6 on each side,
        // the same distance as the label shifts.
        p.setPen(QPen(LakePaint::withOpacity(edge, handOutline), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(center, tip);
    }
    p.setPen(QPen(palette.accent(), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(center, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.accent());
    p.drawEllipse(QRectF(26.5, 26.5, 5, 5));
    p.restore();
}
