/*
 * Thin bridge from QML to the scene's plain rule functions. The methods pass their arguments on
 * and keep no state, apart from the icon font's family name, which is looked up once and then
 * reused.
 */
#include "scene/LakeStyle.h"

#include "common/LakeClock.h"
#include "common/SystemEvents.h"
#include "scene/EffectIntensity.h"
#include "scene/LakeWaterPalette.h"
#include "scene/RainVisualState.h"
#include "scene/RippleVisualState.h"
#include "scene/RiverVisualState.h"

#include <QFile>
#include <QFontDatabase>
#include <QJSEngine>
#include <QQmlEngine>

double LakeStyle::lightAt(int minute) const
{
    return LakeClock::light(minute);
}

QColor LakeStyle::waterRain(double position) const
{
    return LakeWaterPalette(position).rain();
}

QColor LakeStyle::waterRainRipple(double position) const
{
    return LakeWaterPalette(position).rainRipple();
}

QList<double> LakeStyle::rippleTint(const QVariant &identifier, double position) const
{
    // Undefined or null from QML becomes an empty optional, which ends in the default tint. A
    // number such as 528 becomes the text "528" and can match the tone table.
    std::optional<QString> id;
    if (identifier.isValid() && !identifier.isNull())
        id = identifier.toString();
    const RippleRGB c = FrequencyTint::components(id, position);
    return {c.r, c.g, c.b};
}

double LakeStyle::effectValue(double volume, bool enabled, bool playing) const
{
    return EffectIntensity::value(volume, enabled, playing);
}

QList<double> LakeStyle::effectCombined(const QList<double> &values, bool reduceTransparency) const
{
    return EffectIntensity::combined(values, reduceTransparency);
}

bool LakeStyle::rainVisible(bool enabled, bool running, const QString &status) const
{
    return RainVisualState::visible(enabled, running, status);
}

bool LakeStyle::riverVisible(bool enabled, bool running, const QString &status) const
{
    return RiverVisualState::visible(enabled, running, status);
}

SystemEvents *SystemEventsForeign::create(QQmlEngine *, QJSEngine *)
{
    SystemEvents *events = SystemEvents::shared();
    // The engine takes ownership of what a singleton factory returns unless told otherwise, and
    // would then delete the shared instance along with itself.
    QJSEngine::setObjectOwnership(events, QJSEngine::CppOwnership);
    return events;
}

QString LakeStyle::iconFamily() const
{
    // The lambda runs on the first call and its result is kept, an empty one included, so a font
    // installed later is picked up after a restart.
    static const QString family = [] {
        const QString path = QStringLiteral(
            "/usr/share/fonts-materialdesignicons-webfont/fonts/materialdesignicons-webfont.ttf");
        if (!QFile::exists(path))
            return QString();
        const int id = QFontDatabase::addApplicationFont(path);
        // A failed load gives the id -1, which has no families, so it too ends in an empty name.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}
