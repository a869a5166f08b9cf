/*
 * Holds the colours mixed for one minute of the day and offers them to C++ and QML. The
 * constructor fills the base colours, the night weight and the ink flag; the derived colours and
 * contours are worked out from these on each call, with nothing cached. C++ can use the LakeRGB
 * forms for contrast sums, while QML reads the QColor ones. For another minute, construct a new
 * palette.
 */
#pragma once

#include "scene/LakeRGB.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

// The colours of the scene for one minute of the day, and everything derived from them.
// A plain value; QML sees it as the value type `lakePalette`.
class LakePalette
{
    // A gadget has properties but no signals, so they are declared CONSTANT; QML sees a change
    // when the whole value is replaced.
    Q_GADGET
    QML_VALUE_TYPE(lakePalette)

    Q_PROPERTY(int minute READ minuteInt CONSTANT)
    Q_PROPERTY(double nightWeight MEMBER nightWeight CONSTANT)
    Q_PROPERTY(bool lightInk MEMBER lightInk CONSTANT)
    Q_PROPERTY(QColor top READ top CONSTANT)
    Q_PROPERTY(QColor bottom READ bottom CONSTANT)
    Q_PROPERTY(QColor lower READ lower CONSTANT)
    Q_PROPERTY(QColor upper READ upper CONSTANT)
    Q_PROPERTY(double lowerOpacity READ lowerOpacity CONSTANT)
    Q_PROPERTY(double upperOpacity READ upperOpacity CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor noticeInk READ noticeInk CONSTANT)
    Q_PROPERTY(QColor destructiveInk READ destructiveInk CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor logoSurface READ logoSurface CONSTANT)
    Q_PROPERTY(QColor logoBorder READ logoBorder CONSTANT)
    Q_PROPERTY(QColor primaryBorder READ primaryBorder CONSTANT)
    Q_PROPERTY(QColor ratingSurface READ ratingSurface CONSTANT)
    Q_PROPERTY(QColor primaryInk READ primaryInk CONSTANT)
    Q_PROPERTY(QList<QColor> primaryGradient READ primaryGradient CONSTANT)
    Q_PROPERTY(QList<QColor> buttonGradient READ buttonGradient CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor edge READ edge CONSTANT)
    Q_PROPERTY(double textContour READ textContour CONSTANT)
    Q_PROPERTY(double secondaryContour READ secondaryContour CONSTANT)
    Q_PROPERTY(double panelContour READ panelContour CONSTANT)
    Q_PROPERTY(double panelSecondaryContour READ panelSecondaryContour CONSTANT)
    Q_PROPERTY(double logoContour READ logoContour CONSTANT)

public:
    // The palette of minute 720, computed once.
    LakePalette();
    // Accepts any minute and clamps it to the range of the light stops for the colours. Being
    // explicit, it keeps a bare number from turning into a palette unnoticed.
    explicit LakePalette(std::int64_t minute);

    static QColor color(std::uint32_t hex) { return LakeRGB::fromHex(hex).color(); }
    static const LakePalette &defaultPalette();

    // The sky's two ends, with the pull toward night already mixed in.
    LakeRGB topRGB;
    LakeRGB bottomRGB;
    // Taken from the stops alone, without a night colour. backgroundSamples lays them over the sky
    // at lowerOpacity() and upperOpacity().
    LakeRGB lowerRGB;
    LakeRGB upperRGB;
    // Text and secondary start from the same stop ink, so they are equal while nightWeight is 0
    // and part only toward night.
    LakeRGB textRGB;
    LakeRGB secondaryRGB;
    // Holds no night colour; methods such as primaryRGBs() and shadow() mix in their own.
    LakeRGB accentRGB;
    LakeRGB panelRGB;
    // From 0 to 1: 1 at the outermost stops and beyond, 0 from the second stop to the last but
    // one.
    double nightWeight = 0;
    // Whether the stop ink in use is light, judged before the night mix; edgeRGB() picks black or
    // white by it.
    bool lightInk = false;
    // As passed in, not clamped: 1200 stays 1200 although the colours are those of the last stop
    // at 1140.
    std::int64_t minute = 720;

    QColor top() const { return topRGB.color(); }
    QColor bottom() const { return bottomRGB.color(); }
    QColor lower() const { return lowerRGB.color(); }
    QColor upper() const { return upperRGB.color(); }
    QColor text() const { return textRGB.color(); }
    QColor secondary() const { return secondaryRGB.color(); }
    QColor accent() const { return accentRGB.color(); }
    QColor panel() const { return panelRGB.color(); }
    QColor noticeInk() const;
    // The red label of an action that removes something, readable on the panel.
    QColor destructiveInk() const;
    QColor border() const;
    QColor logoSurface() const;
    QColor logoBorder() const;
    QColor primaryBorder() const { return logoBorder(); }
    QColor ratingSurface() const;
    LakeRGB primaryInkRGB() const;
    QColor primaryInk() const { return primaryInkRGB().color(); }
    std::array<LakeRGB, 2> primaryRGBs() const;
    std::array<LakeRGB, 2> buttonRGBs() const;
    QList<QColor> primaryGradient() const;
    QList<QColor> buttonGradient() const;
    QColor shadow() const;
    LakeRGB edgeRGB() const;
    QColor edge() const { return edgeRGB().color(); }
    // 0.4 by day, 0.36 at full night.
    double lowerOpacity() const { return 0.4 - 0.04 * nightWeight; }
    double upperOpacity() const { return 0.45 - 0.01 * nightWeight; }

    // Colours that may lie behind text: eight mixes of sky, lower and upper, plus white from
    // minute 259 to 990.
    std::vector<LakeRGB> backgroundSamples() const;
    // Worst contrast of `ink` over the colours; 1 when the ink lies inside their range.
    static double minimumContrast(const LakeRGB &ink, const std::vector<LakeRGB> &over);
    // Outline strength for a measured contrast against a minimum ratio: 1 at or below it,
    // 0 from 0.2 above it.
    static double contourStrength(double contrast, double minimumRatio);

    // Outline strengths from 0 (none) to 1 (full). The first two measure ink against
    // backgroundSamples(), the panel pair against the panel colour alone, and the logo against its
    // own plate.
    double textContour() const;
    double secondaryContour() const;
    double panelContour() const;
    double panelSecondaryContour() const;
    double logoContour() const;

    int minuteInt() const { return int(minute); }

    // Compares every field, the minute included, so two palettes with identical night colours
    // still differ if their minutes do.
    friend bool operator==(const LakePalette &, const LakePalette &) = default;
};
