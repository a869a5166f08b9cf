/*
 * Computes the river's shape from time and size alone, keeping no state but two constant tables
 * built on first use. height() gives the curve at one x and surface() the same curve at 81 points;
 * both take their drift from phase(), so a change to one formula must be made in the other too.
 * dashPhase() and glint() supply the movement of the dashes and of the passing light.
 */
#include "scene/RiverVisualState.h"

#include "scene/RainVisualState.h"

#include <cmath>
#include <numbers>

namespace {

struct BasisSample
{
    double fraction;
    double sin3;
    double cos3;
    double sin6;
    double cos6;
};

// Sines and cosines at the 81 sample fractions, so a frame only needs two sines per layer.
const std::array<BasisSample, RiverVisualState::sampleCount> &basis()
{
    static const auto samples = [] {
        std::array<BasisSample, RiverVisualState::sampleCount> b{};
        for (int j = 0; j < RiverVisualState::sampleCount; ++j) {
            // The divisor is sampleCount - 1, so the fractions run from 0 to 1 inclusive; change
            // both together.
            const double f = j / 80.0;
            const double x = std::numbers::pi * f;
            b[j] = {f, std::sin(3 * x), std::cos(3 * x), std::sin(6 * x), std::cos(6 * x)};
        }
        return b;
    }();
    return samples;
}

double phase(int layer, double time)
{
    return layer - (0.035 * layer + 0.18) * time;
}

} // namespace

const std::array<RiverVisualState::FlowLayer, 3> &RiverVisualState::flowLayers()
{
    static const std::array<FlowLayer, 3> layers{{
        {1, 6, 10, {10, 54}, 0.1, 0.9},
        {2, 7, 18, {14, 48}, 0.13, 1.0},
        {3, 9, 30, {20, 40}, 0.17, 1.2},
    }};
    return layers;
}

bool RiverVisualState::visible(bool enabled, bool running, const QString &status)
{
    return enabled && running && status == QStringLiteral("川の音 再生中");
}

double RiverVisualState::height(double x, double width, double h, double time, int layer)
{
    const double X = std::numbers::pi * x / std::max(width, 1.0);
    return (h - 110) + 15 * layer + 5 * std::sin(3 * X + phase(layer, time)) +
           2 * std::sin(6 * X - 0.11 * time);
}

QList<QPointF> RiverVisualState::surface(double width, double h, double time, int layer)
{
    const double phi = phase(layer, time);
    const double psi = -0.11 * time;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double sinPsi = std::sin(psi), cosPsi = std::cos(psi);
    const double base = (h - 110) + 15 * layer;
    QList<QPointF> points;
    points.reserve(sampleCount);
    for (const BasisSample &b : basis()) {
        // The angle sum sin(a + b) = sin a cos b + cos a sin b rebuilds height()'s two waves
        // without a sine per point.
        const double y = base + 5 * (b.cos3 * sinPhi + b.sin3 * cosPhi) +
                         2 * (b.cos6 * sinPsi + b.sin6 * cosPsi);
        points.append(QPointF(b.fraction * width, y));
    }
    return points;
}

double RiverVisualState::dashPhase(double time, int layer)
{
    // Here `layer` is an index from 0 to 2, not a surfaceLayer; at() throws outside that range. At
    // time 7, index 0 gives 70 mod 64 = 6, so -6.
    const FlowLayer &f = flowLayers().at(std::size_t(layer));
    return -std::fmod(time * f.speed, f.dash[0] + f.dash[1]);
}

std::optional<RiverVisualState::Glint> RiverVisualState::glint(double width, double time)
{
    const double n = std::floor(time / glintPeriod);
    const double age = std::max(time - glintPeriod * n, 0.0);
    if (age >= glintLife)
        return std::nullopt;
    // The hash takes the cycle number, which holds for 11 seconds, so choice and starting point
    // stay put while the glint lives. At time 23.6, n is 2 and age 1.6, so a glint shown then has
    // p = 0.5 and its peak opacity, 0.2.
    const double h = LakeMath::hash(n);
    if (!(h < 0.6))
        return std::nullopt;
    const double p = age / glintLife;
    return Glint{(0.08 + 0.5 * h) * width + 0.3 * p * width, 0.2 * std::sin(std::numbers::pi * p)};
}
