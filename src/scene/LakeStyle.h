#pragma once

#include "scene/LakePalette.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "common/SystemEvents.h"

// The scene's pure rules for QML: palettes by minute, light position, water colours, tone tints
// and effect strengths.
class LakeStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE LakePalette paletteAt(int minute) const { return LakePalette(minute); }
    Q_INVOKABLE double lightAt(int minute) const;
    Q_INVOKABLE QColor waterRain(double position) const;
    Q_INVOKABLE QColor waterRainRipple(double position) const;
    // [r, g, b] of a tone's ripple colour at a light position.
    Q_INVOKABLE QList<double> rippleTint(const QVariant &identifier, double position) const;
    Q_INVOKABLE double effectValue(double volume, bool enabled, bool playing) const;
    Q_INVOKABLE QList<double> effectCombined(const QList<double> &values,
                                             bool reduceTransparency) const;
    Q_INVOKABLE bool rainVisible(bool enabled, bool running, const QString &status) const;
    Q_INVOKABLE bool riverVisible(bool enabled, bool running, const QString &status) const;
    // The font family of the symbol set (Material Design Icons), loaded on first use; empty
    // when the font is not installed.
    Q_INVOKABLE QString iconFamily() const;
};

// SystemEvents as a QML singleton: the one shared instance.
struct SystemEventsForeign
{
    Q_GADGET
    QML_FOREIGN(SystemEvents)
    QML_NAMED_ELEMENT(SystemEvents)
    QML_SINGLETON

public:
    static SystemEvents *create(QQmlEngine *, QJSEngine *);
};
