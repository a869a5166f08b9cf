#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// The geometry of the river band: four surface curves, flowing dashes and a rare glint.
namespace RiverVisualState {

struct FlowLayer
{
    int surfaceLayer;
    double yOffset;
    double speed;
    std::array<double, 2> dash;
    double opacity;
    double width;
};

struct Glint
{
    double x;
    double opacity;
};

inline constexpr double glintPeriod = 11;
inline constexpr double glintLife = 3.2;
inline constexpr int sampleCount = 81;

const std::array<FlowLayer, 3> &flowLayers();

bool visible(bool enabled, bool running, const QString &status);
double height(double x, double width, double height, double time, int layer);
QList<QPointF> surface(double width, double height, double time, int layer);
double dashPhase(double time, int layer);
std::optional<Glint> glint(double width, double time);

} // namespace RiverVisualState
