#pragma once

#include "scene/LakePalette.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class LakeAttached;

// Carrier of the scene's inherited values (`Lake.palette`, `Lake.lightPosition`,
// `Lake.secondaryInk`, `Lake.contourSurface`) and of the contour surfaces.
class Lake : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lake only carries attached values")
    QML_ATTACHED(LakeAttached)

public:
    // What text is drawn over. NoContour means no surface at all (X11 headers define None);
    // Water is the sky with the river band's layers over it (colours by light position).
    enum ContourSurface
    {
        Sky,
        Panel,
        NoContour,
        Water
    };
    Q_ENUM(ContourSurface)

    static LakeAttached *qmlAttachedProperties(QObject *object);
};

// Values an item publishes to everything inside it. An item that sets a value overrides what its
// ancestors publish for its own contents; reading an unset value gives the nearest ancestor's, or
// the default.
class LakeAttached : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        LakePalette palette READ palette WRITE setPalette RESET resetPalette NOTIFY paletteChanged)
    Q_PROPERTY(double lightPosition READ lightPosition WRITE setLightPosition RESET
                   resetLightPosition NOTIFY lightPositionChanged)
    Q_PROPERTY(bool secondaryInk READ secondaryInk WRITE setSecondaryInk RESET resetSecondaryInk
                   NOTIFY secondaryInkChanged)
    Q_PROPERTY(Lake::ContourSurface contourSurface READ contourSurface WRITE setContourSurface RESET
                   resetContourSurface NOTIFY contourSurfaceChanged)
    // Outline strength for text here: from the palette, the surface and the secondary flag.
    Q_PROPERTY(double textContour READ textContour NOTIFY textContourChanged)

public:
    explicit LakeAttached(QObject *owner);

    LakePalette palette() const;
    double lightPosition() const;
    bool secondaryInk() const;
    Lake::ContourSurface contourSurface() const;
    double textContour() const;

    void setPalette(const LakePalette &palette);
    void setLightPosition(double position);
    void setSecondaryInk(bool secondary);
    void setContourSurface(Lake::ContourSurface surface);
    void resetPalette();
    void resetLightPosition();
    void resetSecondaryInk();
    void resetContourSurface();

    static LakeAttached *of(QObject *object, bool create = true);

Q_SIGNALS:
    void paletteChanged();
    void lightPositionChanged();
    void secondaryInkChanged();
    void contourSurfaceChanged();
    void textContourChanged();

private:
    void reparent();
    void onParentPalette();
    void onParentLightPosition();
    void onParentSecondaryInk();
    void onParentContourSurface();

    QPointer<QQuickItem> m_item;
    QPointer<LakeAttached> m_parent;
    std::optional<LakePalette> m_palette;
    std::optional<double> m_lightPosition;
    std::optional<bool> m_secondaryInk;
    std::optional<Lake::ContourSurface> m_contourSurface;
};

// The outline strength for text drawn over `surface`.
double lakeTextContour(const LakePalette &palette, Lake::ContourSurface surface, bool secondary,
                       double lightPosition = 1.0);
