// Time to paint one frame of each scene layer for the window at 2x scale (1480 x 1660 pixels),
// with QPainter into an image as the painted items do: first every layer at full pixel density,
// then each as its item really paints it (soft layers into coarser textures the scene graph
// stretches). Prints the median, the 90th percentile and the worst of many frames per layer.
#include "scene/LakePalette.h"
#include "scene/LakeSkyPainter.h"
#include "scene/LakeWaterPainter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr QSizeF logical(740, 830);
constexpr double scale = 2;

// `resolution` below 1 paints into the coarser texture the item uses for soft layers; the scene
// graph stretches that texture to the window.
double measure(const char *name, int frames, const std::function<void(QPainter &, int)> &paint,
               double resolution = 1)
{
    QImage image((logical * scale * resolution).toSize(), QImage::Format_ARGB32_Premultiplied);

    std::vector<double> ms;
    ms.reserve(frames);
    for (int i = -3; i < frames; ++i) {
        image.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        {
            QPainter p(&image);
            p.scale(scale * resolution, scale * resolution);
            paint(p, i);
        }
        if (i >= 0)
            ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %6.2f ms   p90 %6.2f ms   worst %6.2f ms   (%d frames, %dx%d px)\n",
                name, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), frames, image.width(),
                image.height());
    return ms[ms.size() / 2];
}

// Texture resolutions of the items at a pixel ratio of 2, as fractions of the device pixels.
constexpr double quarter = 0.25; // mist and the soft curtains
constexpr double half = 0.5;     // river and ripples (half pixels), rain (one texel per point)

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int frames = 60;
    const LakePalette dawn(300);
    measure("backdrop", frames,
            [&](QPainter &p, int) { LakeSkyPainter::paintBackdrop(p, logical, dawn); });
    measure("dawn mist", frames, [&](QPainter &p, int i) {
        LakeSkyPainter::paintDawnMist(p, logical, 8e8 + i / 12.0, 0.7);
    });
    measure("sunrise curtain", frames, [&](QPainter &p, int i) {
        LakeSkyPainter::paintSunriseCurtain(p, logical, (std::max(i, 0) % 50) / 50.0);
    });
    measure("iridescent cloud", frames,
            [&](QPainter &p, int) { LakeSkyPainter::paintIridescentCloud(p, logical, 0.8); });
    measure("rain", frames, [&](QPainter &p, int i) {
        LakeWaterPainter::paintRain(p, logical, 8e8 + i / 24.0, 0.0, 1.0, false);
    });
    measure("river", frames, [&](QPainter &p, int i) {
        LakeWaterPainter::paintRiver(p, logical, 8e8 + i / 24.0, 1.0, false);
    });
    measure("ripple", frames, [&](QPainter &p, int i) {
        LakeWaterPainter::paintRipples(p, logical, 8e8 + i / 20.0, QColor(143, 196, 168), false);
    });

    std::printf("\nAs the items paint them for that window:\n");
    measure(
        "backdrop (once per minute)", frames,
        [&](QPainter &p, int) { LakeSkyPainter::paintBackdrop(p, logical, dawn); }, half);
    measure(
        "dawn mist", frames,
        [&](QPainter &p, int i) { LakeSkyPainter::paintDawnMist(p, logical, 8e8 + i / 12.0); },
        quarter);
    const double soft = measure(
        "curtain, soft part", frames,
        [&](QPainter &p, int i) {
            LakeSkyPainter::paintSunriseCurtain(p, logical, (std::max(i, 0) % 50) / 50.0,
                                                LakeSkyPainter::CurtainSoft, false);
        },
        quarter);
    const double sharp = measure("curtain, streaks and flare", frames, [&](QPainter &p, int i) {
        LakeSkyPainter::paintSunriseCurtain(p, logical, (std::max(i, 0) % 50) / 50.0,
                                            LakeSkyPainter::CurtainSharp, false);
    });
    std::printf("%-28s median %6.2f ms   (both parts of one frame)\n", "curtain", soft + sharp);
    std::printf("%-28s painted once per size, then only its layer opacity changes\n",
                "iridescent cloud");
    measure(
        "rain", frames,
        [&](QPainter &p, int i) {
            LakeWaterPainter::paintRain(p, logical, 8e8 + i / 20.0, 0.0, 1.0, false);
        },
        half);
    measure(
        "river", frames,
        [&](QPainter &p, int i) {
            LakeWaterPainter::paintRiver(p, logical, 8e8 + i / 20.0, 1.0, false);
        },
        half);
    measure(
        "ripple", frames,
        [&](QPainter &p, int i) {
            LakeWaterPainter::paintRipples(p, logical, 8e8 + i / 20.0, QColor(143, 196, 168),
                                           false);
        },
        half);
    return 0;
}
