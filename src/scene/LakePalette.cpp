/*
 * Turns a minute of the day into the scene's colours and measures how readable they are. The
 * constructor mixes the two light stops around the minute and pulls most results toward fixed
 * night colours by nightWeight; the derived colours use the same weight to reach night values of
 * their own. The contour methods take the worst contrast of an ink over its possible grounds and
 * turn it into an outline strength.
 */
#include "scene/LakePalette.h"

#include "scene/LakeLightStop.h"

#include <algorithm>

namespace {

constexpr LakeRGB nightTop = LakeRGB::fromHex(0x04080F);
constexpr LakeRGB nightBottom = LakeRGB::fromHex(0x0D1D33);
constexpr LakeRGB nightText = LakeRGB::fromHex(0xECE8DE);
constexpr LakeRGB nightSecondary = LakeRGB::fromHex(0xBCC8C4);
constexpr LakeRGB nightPanel = LakeRGB::fromHex(0x181C1D);

} // namespace

LakePalette::LakePalette() : LakePalette(defaultPalette()) {}

const LakePalette &LakePalette::defaultPalette()
{
    // Must name a minute: the default constructor copies this palette, so using it here would call
    // back into this function.
    static const LakePalette palette(720);
    return palette;
}

LakePalette::LakePalette(std::int64_t minuteOfDay) : minute(minuteOfDay)
{
    const auto &stops = lakeLightStops();
    // Minutes before the first or after the last stop take that stop's colours, while the field
    // `minute` keeps the value as given.
    const std::int64_t m =
        std::clamp<std::int64_t>(minuteOfDay, stops.front().minute, stops.back().minute);
    // k is the later stop of the pair and stays between 1 and the last index, so k - 1 is valid. A
    // minute exactly on an inner stop ends the earlier segment, with t = 1.
    std::size_t k = 1;
    while (k < stops.size() - 1 && stops[k].minute < m)
        ++k;
    const LakeLightStop &a = stops[k - 1];
    const LakeLightStop &b = stops[k];
    const double t = double(m - a.minute) / double(b.minute - a.minute);

    // Ink between a light and a dark stop snaps at the middle instead of passing through grey.
    const double inkAmount = a.ink.isLight() != b.ink.isLight() ? (t < 0.5 ? 0.0 : 1.0) : t;
    // Night fades out over the first segment and in over the last. At the outer stops, and beyond
    // them through the clamp, the weight is 1.
    if (k == 1)
        nightWeight = 1 - t;
    else if (k == stops.size() - 1)
        nightWeight = t;
    else
        nightWeight = 0;

    topRGB = a.sky.mixed(b.sky, t).mixed(nightTop, nightWeight);
    bottomRGB = a.shore.mixed(b.shore, t).mixed(nightBottom, nightWeight);
    lowerRGB = a.lower.mixed(b.lower, t);
    upperRGB = a.upper.mixed(b.upper, t);
    const LakeRGB ink = a.ink.mixed(b.ink, inkAmount);
    textRGB = ink.mixed(nightText, nightWeight);
    secondaryRGB = ink.mixed(nightSecondary, nightWeight);
    // Accent and panel follow inkAmount rather than t, so they switch together with the ink when
    // it snaps between light and dark.
    accentRGB = a.accent.mixed(b.accent, inkAmount);
    panelRGB = a.panel.mixed(b.panel, inkAmount).mixed(nightPanel, nightWeight);
    lightInk = inkAmount < 0.5 ? a.ink.isLight() : b.ink.isLight();
}

QColor LakePalette::noticeInk() const
{
    // The plain text colour by day, full orange at night.
    return textRGB.mixed(LakeRGB::fromHex(0xFF9500), nightWeight).color();
}

QColor LakePalette::destructiveInk() const
{
    // The house red, lightened on a dark panel or darkened on a light one until it reads at
    // 4.5:1 (with a little to spare) on the panel and on a sheet button pressed on it, whose
    // ground is the panel tinted with 16 % of the ink.
    const LakeRGB red = LakeRGB::fromHex(0xC0392B);
    const std::vector<LakeRGB> grounds{panelRGB, panelRGB.mixed(textRGB, 0.16)};
    const LakeRGB white(1, 1, 1);
    const LakeRGB black(0, 0, 0);
    // Moves toward whichever of white and black stands out more from the panel.
    const LakeRGB toward = lakeContrast(white, panelRGB) > lakeContrast(black, panelRGB) ? white : black;
    // Steps of 5 % from the pure red up to 95 %; the first that passes wins, which keeps the ink
    // as red as it can be. If none does, plain white or black is returned.
    for (int step = 0; step < 20; ++step) {
        const LakeRGB ink = red.mixed(toward, step / 20.0);
        if (minimumContrast(ink, grounds) >= 4.6)
            return ink.color();
    }
    return toward.color();
}

QColor LakePalette::border() const
{
    // Night makes the border more solid: opacity 0.22 by day, 0.61 at weight 0.5 and 1 at full
    // night.
    return textRGB.mixed(LakeRGB::fromHex(0x2C3437), nightWeight).color(0.22 + 0.78 * nightWeight);
}

QColor LakePalette::logoSurface() const
{
    // logoContour uses the same opacity formula to work out the plate's colour, so the two must
    // change together.
    return panelRGB.color(0.55 + 0.45 * nightWeight);
}

QColor LakePalette::logoBorder() const
{
    return accentRGB.mixed(LakeRGB::fromHex(0x8FC4A8), nightWeight).color(0.3);
}

QColor LakePalette::ratingSurface() const
{
    return panelRGB.mixed(LakeRGB::fromHex(0x20262A), nightWeight).color();
}

LakeRGB LakePalette::primaryInkRGB() const
{
    return panelRGB.mixed(LakeRGB::fromHex(0x0E1012), nightWeight);
}

std::array<LakeRGB, 2> LakePalette::primaryRGBs() const
{
    return {accentRGB.mixed(LakeRGB::fromHex(0xA0D0B6), nightWeight),
            accentRGB.mixed(LakeRGB::fromHex(0x8FC4A8), nightWeight)};
}

std::array<LakeRGB, 2> LakePalette::buttonRGBs() const
{
    // By day both entries equal the panel colour, so the gradient is flat; the two shades part
    // only as night comes in.
    return {panelRGB.mixed(LakeRGB::fromHex(0x252D30), nightWeight),
            panelRGB.mixed(LakeRGB::fromHex(0x20262A), nightWeight)};
}

QList<QColor> LakePalette::primaryGradient() const
{
    const auto rgbs = primaryRGBs();
    return {rgbs[0].color(), rgbs[1].color()};
}

QList<QColor> LakePalette::buttonGradient() const
{
    const auto rgbs = buttonRGBs();
    return {rgbs[0].color(), rgbs[1].color()};
}

QColor LakePalette::shadow() const
{
    return accentRGB.mixed(LakeRGB(0, 0, 0), nightWeight).color();
}

LakeRGB LakePalette::edgeRGB() const
{
    // The outline takes the opposite of the ink: black around light ink, white around dark.
    return lightInk ? LakeRGB(0, 0, 0) : LakeRGB(1, 1, 1);
}

std::vector<LakeRGB> LakePalette::backgroundSamples() const
{
    const double lo = lowerOpacity();
    const double up = upperOpacity();
    std::vector<LakeRGB> samples;
    samples.reserve(9);
    // Four grounds for each end of the sky: bare, under the upper colour, under the lower, and
    // under both. These eight and the white one below fill the nine reserved places.
    for (const LakeRGB &base : {topRGB, bottomRGB}) {
        samples.push_back(base);
        samples.push_back(base.mixed(upperRGB, up));
        samples.push_back(base.mixed(lowerRGB, lo));
        samples.push_back(base.mixed(lowerRGB, lo).mixed(upperRGB, up));
    }
    // Bright sky effects (mist, sunrise, cloud) can pass behind text in these hours.
    if (minute >= 259 && minute <= 990)
        samples.emplace_back(1, 1, 1);
    return samples;
}

// Takes the smallest and largest value of each channel, so the two extremes may be colours that
// are not in the list. They enclose every listed colour, which makes the result a cautious lower
// bound.
double LakePalette::minimumContrast(const LakeRGB &ink, const std::vector<LakeRGB> &over)
{
    if (over.empty())
        return 1.0;
    LakeRGB dark = over.front();
    LakeRGB light = over.front();
    for (const LakeRGB &c : over) {
        dark = {std::min(dark.r, c.r), std::min(dark.g, c.g), std::min(dark.b, c.b)};
        light = {std::max(light.r, c.r), std::max(light.g, c.g), std::max(light.b, c.b)};
    }
    const double l = ink.luminance();
    // An ink between the extremes could meet a ground as bright as itself, so it counts as having
    // no contrast.
    if (dark.luminance() <= l && l <= light.luminance())
        return 1.0;
    return std::min(lakeContrast(ink, dark), lakeContrast(ink, light));
}

double LakePalette::contourStrength(double contrast, double minimumRatio)
{
    // Fades over 0.2 instead of switching. For a minimum of 4.5, a contrast of 4.5 gives 1, 4.6
    // gives 0.5 and 4.7 gives 0.
    return std::clamp((minimumRatio + 0.2 - contrast) / 0.2, 0.0, 1.0);
}

double LakePalette::textContour() const
{
    // 4.5:1 is the WCAG AA minimum for normal text.
    return contourStrength(minimumContrast(textRGB, backgroundSamples()), 4.5);
}

double LakePalette::secondaryContour() const
{
    return contourStrength(minimumContrast(secondaryRGB, backgroundSamples()), 4.5);
}

double LakePalette::panelContour() const
{
    return contourStrength(minimumContrast(textRGB, {panelRGB}), 4.5);
}

double LakePalette::panelSecondaryContour() const
{
    return contourStrength(minimumContrast(secondaryRGB, {panelRGB}), 4.5);
}

double LakePalette::logoContour() const
{
    // The logo's plate is partly see-through by day, so the panel colour is laid over each
    // background sample before the accent is measured on it.
    std::vector<LakeRGB> plate = backgroundSamples();
    const double amount = 0.55 + 0.45 * nightWeight;
    for (LakeRGB &c : plate)
        c = c.mixed(panelRGB, amount);
    // The logo is a graphic, for which WCAG asks 3:1 rather than 4.5:1.
    return contourStrength(minimumContrast(accentRGB, plate), 3.0);
}
