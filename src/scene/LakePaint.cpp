/*
 * Gives painters a soft ellipse with fading colour, an opacity helper and a time base in seconds.
 */
#include "scene/LakePaint.h"

#include <QDateTime>
#include <QRadialGradient>

#include <algorithm>

QColor LakePaint::withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 becomes 0.25.
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return color;
}

void LakePaint::softEllipse(QPainter &p, QPointF centre, double rx, double ry, const QColor &color,
                            double opacity)
{
    // Written as negated comparisons so that NaN is turned away too.
    if (!(rx > 0) || !(ry > 0) || !(opacity > 0))
        return;
    p.save();
    // The gradient has faded to nothing at the rim, so smoothing the rim buys nothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(centre);
    // A circle of radius rx is squashed into the ellipse, gradient included: rx 40 and ry 10 scale
    // the height by 0.25.
    p.scale(1, ry / rx);
    QRadialGradient gradient(QPointF(0, 0), rx);
    gradient.setColorAt(0, withOpacity(color, opacity));
    gradient.setColorAt(1, withOpacity(color, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(0, 0), rx, rx);
    p.restore();
}

double LakePaint::referenceSeconds(const QDateTime &instant)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.msecsTo(instant) / 1000.0;
}
