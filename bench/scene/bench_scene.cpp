// Time to paint one frame of each scene layer at the window's size at 2x scale (1480 x 1660
// pixels), with QPainter into an image, as the painted items do. Prints the median and the worst
// of many frames per layer.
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
void measure(const char *name, int frames, const std::function<void(QPainter &, int)> &paint,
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
}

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

    std::printf("\nAs the items paint them (soft layers into quarter-size textures):\n");
    measure(
        "backdrop (half texture)", frames,
        [&](QPainter &p, int) { LakeSkyPainter::paintBackdrop(p, logical, dawn); }, 0.5);
    measure(
        "dawn mist (quarter)", frames,
        [&](QPainter &p, int i) { LakeSkyPainter::paintDawnMist(p, logical, 8e8 + i / 12.0); },
        0.25);
    measure(
        "curtain soft (quarter)", frames,
        [&](QPainter &p, int i) {
            LakeSkyPainter::paintSunriseCurtain(p, logical, (std::max(i, 0) % 50) / 50.0,
                                                LakeSkyPainter::CurtainSoft, false);
        },
        0.25);
    measure("curtain sharp (full)", frames, [&](QPainter &p, int i) {
        LakeSkyPainter::paintSunriseCurtain(p, logical, (std::max(i, 0) % 50) / 50.0,
                                            LakeSkyPainter::CurtainSharp, false);
    });
    std::printf("iridescent cloud: painted once per size, then only its layer opacity changes\n");
    return 0;
}
