/*
 * Draws rain, river water and ripples as animated items that hand each frame to LakeWaterPainter.
 * LakeEffectItem is the common base, and the constructors give it their frame rate and texture
 * detail. Property setters store a changed value, request a repaint unless rendering is paused,
 * and then signal the change.
 */
#include "scene/LakeAtmospheres.h"

#include "scene/LakeWaterPainter.h"

// Streaks 1.4 points wide need no more than a texel per point.
RainAtmosphere::RainAtmosphere(QQuickItem *parent) : LakeEffectItem(24, parent, Detail::Points) {}

void RainAtmosphere::setIntensity(double intensity)
{
    if (intensity == m_intensity)
        return;
    m_intensity = intensity;
    // While paused, the new intensity is only stored; the next painted frame picks it up.
    if (!renderingPaused())
        update();
    Q_EMIT intensityChanged();
}

void RainAtmosphere::paintFrame(QPainter &painter, double time)
{
    LakeWaterPainter::paintRain(painter, size(), time, lightPosition(), m_intensity,
                                reduceMotion());
}

RiverAtmosphere::RiverAtmosphere(QQuickItem *parent)
    : LakeEffectItem(24, parent, Detail::HalfPixels)
{}

void RiverAtmosphere::paintFrame(QPainter &painter, double time)
{
    LakeWaterPainter::paintRiver(painter, size(), time, lightPosition(), reduceMotion());
}

RippleAtmosphere::RippleAtmosphere(QQuickItem *parent)
    : LakeEffectItem(20, parent, Detail::HalfPixels)
{}

// The reference selects which of the three colour fields to change. They share one signal, so
// setting a whole new colour can emit it three times.
void RippleAtmosphere::setComponent(double &component, double value)
{
    if (value == component)
        return;
    component = value;
    // The colour glides during a tone change; a paused view keeps its frame.
    if (!renderingPaused())
        update();
    Q_EMIT colorChanged();
}

void RippleAtmosphere::paintFrame(QPainter &painter, double time)
{
    LakeWaterPainter::paintRipples(painter, size(), time,
                                   QColor::fromRgbF(float(red()), float(green()), float(blue())),
                                   reduceMotion());
}
