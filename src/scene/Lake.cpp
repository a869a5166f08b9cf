/*
 * Passes scene values down the tree of visual items and derives the outline strength of text from
 * them. Each attached object holds optional overrides and a link to the attached object of its
 * item's visual parent, so a getter climbs until it meets an override or the default. Changes
 * travel downwards: an object signals, and the slots of its children repeat the signal unless they
 * have an override of their own. Values are stored before signals go out, because receivers read
 * them back through the getters.
 */
#include "scene/Lake.h"

#include "scene/LakeWaterPalette.h"

#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>

LakeAttached *Lake::qmlAttachedProperties(QObject *object)
{
    return new LakeAttached(object);
}

double lakeTextContour(const LakePalette &palette, Lake::ContourSurface surface, bool secondary,
                       double lightPosition)
{
    switch (surface) {
    case Lake::NoContour:
        return 0;
    case Lake::Panel:
        return secondary ? palette.panelSecondaryContour() : palette.panelContour();
    case Lake::Water: {
        // The river's four bands stack their fills up to about two thirds of the near colour
        // at the bottom; its lightest lines are the near colour itself.
        const LakeWaterPalette water(lightPosition);
        const std::vector<LakeRGB> sky = palette.backgroundSamples();
        std::vector<LakeRGB> samples = sky;
        // Each sky colour adds eight samples, two river colours at four covers. The plain sky
        // samples stay in the list, so the text is also measured where no water covers the sky.
        for (const LakeRGB &under : sky) {
            for (const LakeRGB &river : {water.riverNearRGB(), water.riverFarRGB()}) {
                for (double cover : {0.24, 0.5, 0.67, 1.0})
                    samples.push_back(under.mixed(river, cover));
            }
        }
        // The sample with the least contrast decides the strength for the whole text.
        return LakePalette::contourStrength(
            LakePalette::minimumContrast(secondary ? palette.secondaryRGB : palette.textRGB,
                                         samples),
            4.5);
    }
    case Lake::Sky:
        // Leaves the switch for the return below, which also serves any value outside the
        // enumerators.
        break;
    }
    return secondary ? palette.secondaryContour() : palette.textContour();
}

// An owner that is not a QQuickItem leaves m_item null. It then has no parent link and reads its
// own values or the defaults.
LakeAttached::LakeAttached(QObject *owner)
    : QObject(owner), m_item(qobject_cast<QQuickItem *>(owner))
{
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, &LakeAttached::reparent);
    // The item may already have a parent by now, and parentChanged would not report that one.
    reparent();
}

LakeAttached *LakeAttached::of(QObject *object, bool create)
{
    return qobject_cast<LakeAttached *>(qmlAttachedPropertiesObject<Lake>(object, create));
}

void LakeAttached::reparent()
{
    LakeAttached *parent = nullptr;
    if (m_item) {
        // of() creates the parent's attached object if it is missing, and its constructor does the
        // same one level up. The chain thus has no gaps, and a change also passes through items
        // that set nothing themselves.
        if (QQuickItem *up = m_item->parentItem())
            parent = of(up);
    }
    // Continuing with an unchanged parent would connect the same signals a second time.
    if (parent == m_parent)
        return;
    if (m_parent)
        disconnect(m_parent, nullptr, this, nullptr);
    // The old values must be read before m_parent changes, since the getters climb through it.
    const LakePalette oldPalette = palette();
    const double oldLight = lightPosition();
    const bool oldSecondary = secondaryInk();
    const Lake::ContourSurface oldSurface = contourSurface();
    const double oldContour = textContour();
    m_parent = parent;
    if (parent) {
        // The parent's textContourChanged is not connected: surface and ink may differ here, so
        // each object works out its own strength.
        connect(parent, &LakeAttached::paletteChanged, this, &LakeAttached::onParentPalette);
        connect(parent, &LakeAttached::lightPositionChanged, this,
                &LakeAttached::onParentLightPosition);
        connect(parent, &LakeAttached::secondaryInkChanged, this,
                &LakeAttached::onParentSecondaryInk);
        connect(parent, &LakeAttached::contourSurfaceChanged, this,
                &LakeAttached::onParentContourSurface);
    }
    if (!(palette() == oldPalette))
        Q_EMIT paletteChanged();
    if (lightPosition() != oldLight)
        Q_EMIT lightPositionChanged();
    if (secondaryInk() != oldSecondary)
        Q_EMIT secondaryInkChanged();
    if (contourSurface() != oldSurface)
        Q_EMIT contourSurfaceChanged();
    if (textContour() != oldContour)
        Q_EMIT textContourChanged();
}

LakePalette LakeAttached::palette() const
{
    if (m_palette)
        return *m_palette;
    return m_parent ? m_parent->palette() : LakePalette::defaultPalette();
}

double LakeAttached::lightPosition() const
{
    if (m_lightPosition)
        return *m_lightPosition;
    return m_parent ? m_parent->lightPosition() : 1.0;
}

bool LakeAttached::secondaryInk() const
{
    if (m_secondaryInk)
        return *m_secondaryInk;
    return m_parent ? m_parent->secondaryInk() : false;
}

Lake::ContourSurface LakeAttached::contourSurface() const
{
    if (m_contourSurface)
        return *m_contourSurface;
    return m_parent ? m_parent->contourSurface() : Lake::Sky;
}

double LakeAttached::textContour() const
{
    return lakeTextContour(palette(), contourSurface(), secondaryInk(), lightPosition());
}

void LakeAttached::setPalette(const LakePalette &value)
{
    const LakePalette old = palette();
    const double oldContour = textContour();
    // Stored even when equal to the inherited value. From then on, changes in the parent no longer
    // reach this object.
    m_palette = value;
    if (!(old == value)) {
        Q_EMIT paletteChanged();
        if (textContour() != oldContour)
            Q_EMIT textContourChanged();
    }
}

void LakeAttached::setLightPosition(double value)
{
    // Out-of-range positions are clamped, anything not finite means full day.
    value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0;
    const double old = lightPosition();
    m_lightPosition = value;
    if (old != value) {
        Q_EMIT lightPositionChanged();
        // Only the Water surface uses the light position, so the outline strength cannot change on
        // the others.
        if (contourSurface() == Lake::Water)
            Q_EMIT textContourChanged();
    }
}

void LakeAttached::setSecondaryInk(bool value)
{
    const bool old = secondaryInk();
    const double oldContour = textContour();
    m_secondaryInk = value;
    if (old != value) {
        Q_EMIT secondaryInkChanged();
        if (textContour() != oldContour)
            Q_EMIT textContourChanged();
    }
}

void LakeAttached::setContourSurface(Lake::ContourSurface value)
{
    const Lake::ContourSurface old = contourSurface();
    const double oldContour = textContour();
    m_contourSurface = value;
    if (old != value) {
        Q_EMIT contourSurfaceChanged();
        if (textContour() != oldContour)
            Q_EMIT textContourChanged();
    }
}

void LakeAttached::resetPalette()
{
    if (!m_palette)
        return;
    const LakePalette old = palette();
    m_palette.reset();
    // With the override gone, palette() gives the inherited value. If that equals the old
    // override, nothing is signalled.
    if (!(old == palette())) {
        Q_EMIT paletteChanged();
        Q_EMIT textContourChanged();
    }
}

void LakeAttached::resetLightPosition()
{
    const double old = lightPosition();
    // Without an override this changes nothing, and the comparison below then finds equal values.
    m_lightPosition.reset();
    if (old != lightPosition()) {
        Q_EMIT lightPositionChanged();
        if (contourSurface() == Lake::Water)
            Q_EMIT textContourChanged();
    }
}

void LakeAttached::resetSecondaryInk()
{
    const bool old = secondaryInk();
    m_secondaryInk.reset();
    if (old != secondaryInk()) {
        Q_EMIT secondaryInkChanged();
        Q_EMIT textContourChanged();
    }
}

void LakeAttached::resetContourSurface()
{
    const Lake::ContourSurface old = contourSurface();
    m_contourSurface.reset();
    if (old != contourSurface()) {
        Q_EMIT contourSurfaceChanged();
        Q_EMIT textContourChanged();
    }
}

void LakeAttached::onParentPalette()
{
    // An override also shields everything below: if the parent's palette changes, this object
    // stays silent and its descendants hear nothing.
    if (m_palette)
        return;
    Q_EMIT paletteChanged();
    Q_EMIT textContourChanged();
}

void LakeAttached::onParentLightPosition()
{
    if (m_lightPosition)
        return;
    // This signal drives the same slot in the attached objects one level down.
    Q_EMIT lightPositionChanged();
    if (contourSurface() == Lake::Water)
        Q_EMIT textContourChanged();
}

void LakeAttached::onParentSecondaryInk()
{
    if (m_secondaryInk)
        return;
    Q_EMIT secondaryInkChanged();
    Q_EMIT textContourChanged();
}

void LakeAttached::onParentContourSurface()
{
    if (m_contourSurface)
        return;
    Q_EMIT contourSurfaceChanged();
    Q_EMIT textContourChanged();
}
