// The sunrise curtain screens onto the sky: real frames from the scene graph against a QPainter
// reference. Runs on the software renderer by default; ORVANE_TEST_GRAPHICS=opengl runs the same
// checks on the GPU renderer (OpenGL, e.g. Mesa on a virtual X display).
#include "FakeClock.h"
#include "scene/LakeLayer.h"
#include "scene/LakeSkyEffects.h"
#include "scene/LakeSkyPainter.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTest>

namespace {

// The layer sits in a clipping frame, shifted out of its corner, so the node's transform and clip
// both matter: window 320 x 240, frame (20, 10, 260, 200), layer at (-10, -10) in the frame.
constexpr QSize windowSize(320, 240);
constexpr QRect frameRect(20, 10, 260, 200);
constexpr QPoint layerOrigin(10, 0);
constexpr QSize layerSize(300, 220);
constexpr QRect underlayRect(60, 50, 80, 60); // a patch beneath the layer, in the frame

QSGRendererInterface::GraphicsApi requestedApi()
{
    return qgetenv("ORVANE_TEST_GRAPHICS") == "opengl" ? QSGRendererInterface::OpenGL
                                                       : QSGRendererInterface::Software;
}

// The curtain as the layer paints it, at `resolution` of the layer's pixels.
QImage curtainImage(double progress, double resolution)
{
    QImage image((QSizeF(layerSize) * resolution).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(resolution, resolution);
    LakeSkyPainter::paintSunriseCurtain(p, QSizeF(layerSize), progress, LakeSkyPainter::CurtainAll,
                                        false);
    return image;
}

// What the window should show: the background, the optional patch, the curtain on top.
QImage reference(const QColor &background, const QColor &patch, double progress, double opacity,
                 double resolution = 1,
                 QPainter::CompositionMode mode = QPainter::CompositionMode_Screen)
{
    QImage image(windowSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    p.setClipRect(frameRect);
    if (patch.isValid())
        p.fillRect(underlayRect.translated(frameRect.topLeft()), patch);
    p.setCompositionMode(mode);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(layerOrigin, layerSize), curtainImage(progress, resolution));
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

struct Mismatch
{
    int worst = 0;
    QPoint at;
    QRgb actual = 0;
    QRgb expected = 0;
    QString text() const
    {
        return QStringLiteral("worst %1 levels at (%2, %3): %4 vs %5")
            .arg(worst)
            .arg(at.x())
            .arg(at.y())
            .arg(QColor(actual).name(), QColor(expected).name());
    }
};

Mismatch compare(const QImage &actual, const QImage &expected)
{
    Mismatch m;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const int d = channelDistance(actual.pixel(x, y), expected.pixel(x, y));
            if (d > m.worst)
                m = {d, QPoint(x, y), actual.pixel(x, y), expected.pixel(x, y)};
        }
    return m;
}

int pixelsLitAbove(const QImage &image, const QColor &background, int levels)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (channelDistance(image.pixel(x, y), background.rgb()) > levels)
                ++count;
    return count;
}

// A window with the background, the patch in the clipping frame and the screened layer in it.
struct LayerScene
{
    QQuickWindow window;
    QQuickItem *frame = nullptr;
    LakeLayer *patch = nullptr;
    LakeLayer *layer = nullptr;
    double progress = 0;
    QColor patchColour;

    LayerScene(const QColor &background, double initialProgress, double resolution = 1)
        : progress(initialProgress)
    {
        window.resize(windowSize);
        window.setColor(background);
        frame = new QQuickItem(window.contentItem());
        frame->setPosition(frameRect.topLeft());
        frame->setSize(frameRect.size());
        frame->setClip(true);
        layer = new LakeLayer(
            frame, resolution,
            [this](QPainter &p, QSizeF size) {
                LakeSkyPainter::paintSunriseCurtain(p, size, progress, LakeSkyPainter::CurtainAll,
                                                    false);
            },
            LakeLayer::Blend::Screen);
        layer->setPosition(layerOrigin - frameRect.topLeft());
        layer->setSize(layerSize);
    }

    void addPatch(const QColor &colour)
    {
        // The rectangle item is not public C++; a painted layer makes the patch.
        patchColour = colour;
        patch = new LakeLayer(frame, 1, [this](QPainter &p, QSizeF size) {
            p.fillRect(QRectF(QPointF(), size), patchColour);
        });
        patch->setPosition(underlayRect.topLeft());
        patch->setSize(underlayRect.size());
        patch->stackBefore(layer);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    QImage grab() { return window.grabWindow().convertToFormat(QImage::Format_RGB32); }
    // What the platform was last handed: with partial repaints, the frames' sum.
    QImage presented()
    {
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

class TestScreenBlend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void layerScreensOntoBackground_data();
    void layerScreensOntoBackground();
    void screenKeepsWhatOverWouldDarken();
    void partialRepaintsScreenOnce();
    void paintsOnlyNewPictures();
    void sunriseBurstScreensOntoSky();

private:
    void verifyRenderer(QQuickWindow &window);
};

void TestScreenBlend::initTestCase()
{
    if (requestedApi() == QSGRendererInterface::OpenGL) {
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            QSKIP("no OpenGL context on this platform: the GPU renderer needs a display with GL "
                  "(run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        context.doneCurrent();
    }
    QQuickWindow::setGraphicsApi(requestedApi());
}

void TestScreenBlend::verifyRenderer(QQuickWindow &window)
{
    // The checks mean nothing if the scene graph chose another renderer than the one asked for.
    QCOMPARE(window.rendererInterface()->graphicsApi(), requestedApi());
}

void TestScreenBlend::layerScreensOntoBackground_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("resolution");
    QTest::newRow("deep blue, flare") << QColor(0x00, 0x10, 0xff) << 0.08 << 1.0 << 1.0;
    QTest::newRow("night sky, mid burst") << QColor(0x10, 0x1c, 0x3a) << 0.5 << 1.0 << 1.0;
    QTest::newRow("grey, fading") << QColor(0x80, 0x80, 0x80) << 0.5 << 0.45 << 1.0;
    QTest::newRow("dark red, second flare") << QColor(0x60, 0x08, 0x10) << 0.24 << 0.8 << 1.0;
    QTest::newRow("quarter size, scaled up") << QColor(0x00, 0x10, 0xff) << 0.5 << 1.0 << 0.25;
}

void TestScreenBlend::layerScreensOntoBackground()
{
    QFETCH(QColor, background);
    QFETCH(double, progress);
    QFETCH(double, opacity);
    QFETCH(double, resolution);
    LayerScene scene(background, progress, resolution);
    scene.layer->setOpacity(opacity);
    QVERIFY(scene.show());
    verifyRenderer(scene.window);

    const QImage expected = reference(background, QColor(), progress, opacity, resolution);
    // The curtain must be there to be compared at all.
    QVERIFY(pixelsLitAbove(expected, background, 12) > 2000);
    const Mismatch m = compare(scene.grab(), expected);
    QVERIFY2(m.worst <= 3, qPrintable(m.text()));
}

void TestScreenBlend::screenKeepsWhatOverWouldDarken()
{
    // Full blue stays full under screen; laid over it, the pink and cream tints pull it down.
    const QColor blue(0x00, 0x10, 0xff);
    LayerScene scene(blue, 0.08);
    QVERIFY(scene.show());
    verifyRenderer(scene.window);
    const QImage shown = scene.grab();
    const QImage over =
        reference(blue, QColor(), 0.08, 1.0, 1.0, QPainter::CompositionMode_SourceOver);

    int darkenedByOver = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            QVERIFY2(qBlue(pixel) >= 254 && qRed(pixel) >= blue.red() - 1 &&
                         qGreen(pixel) >= blue.green() - 1,
                     qPrintable(QStringLiteral("(%1, %2) darkened to %3")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QColor(pixel).name())));
            if (qBlue(over.pixel(x, y)) < 245)
                ++darkenedByOver;
        }
    QVERIFY2(darkenedByOver > 2000, qPrintable(QString::number(darkenedByOver)));
}

void TestScreenBlend::partialRepaintsScreenOnce()
{
    if (requestedApi() != QSGRendererInterface::Software)
        QSKIP("only the software renderer repaints part of a window; the GPU one draws it whole");
    const QColor background(0x10, 0x1c, 0x3a);
    LayerScene scene(background, 0.5);
    scene.addPatch(QColor(0x30, 0x50, 0x20));
    QVERIFY(scene.show());
    verifyRenderer(scene.window);

    // Each step dirties a different part: the patch beneath, the layer's opacity, its picture.
    // Pixels screened twice, or left out of a repaint, show in what the platform holds.
    auto presentedMatches = [&](const QColor &patch, double opacity) {
        const QImage expected = reference(background, patch, scene.progress, opacity);
        Mismatch m;
        const bool ok = QTest::qWaitFor([&] {
            m = compare(scene.presented(), expected);
            return m.worst <= 3;
        });
        if (!ok)
            qWarning("%s", qPrintable(m.text()));
        return ok;
    };
    QVERIFY(presentedMatches(QColor(0x30, 0x50, 0x20), 1.0));

    scene.patchColour = QColor(0x70, 0x20, 0x60);
    scene.patch->update();
    QVERIFY(presentedMatches(QColor(0x70, 0x20, 0x60), 1.0));

    scene.layer->setOpacity(0.5);
    QVERIFY(presentedMatches(QColor(0x70, 0x20, 0x60), 0.5));

    scene.progress = 0.24;
    scene.layer->update();
    QVERIFY(presentedMatches(QColor(0x70, 0x20, 0x60), 0.5));
}

void TestScreenBlend::paintsOnlyNewPictures()
{
    // Fading, moving and changes beneath reuse the picture; only a new frame paints.
    LayerScene scene(QColor(0x10, 0x1c, 0x3a), 0.5);
    scene.addPatch(QColor(0x30, 0x50, 0x20));
    QVERIFY(scene.show());
    verifyRenderer(scene.window);
    scene.grab();
    const int paints = scene.layer->paintCount();
    QVERIFY(paints >= 1);

    scene.layer->setOpacity(0.4);
    scene.layer->setX(scene.layer->x() + 7);
    scene.patchColour = QColor(0x70, 0x20, 0x60);
    scene.patch->update();
    scene.grab();
    QCOMPARE(scene.layer->paintCount(), paints);

    scene.progress = 0.6;
    scene.layer->update();
    scene.grab();
    QCOMPARE(scene.layer->paintCount(), paints + 1);
}

void TestScreenBlend::sunriseBurstScreensOntoSky()
{
    // The whole sky item mid-burst, with its quarter-size soft curtain and the mist beneath.
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport Orvane.Lake\nWindow { width: 400; height: 300; "
                    "visible: true; color: \"#0010ff\"; id: win\n"
                    "  property int minute: 340\n"
                    "  LakeSkyEffects { objectName: \"sky\"; anchors.fill: parent; "
                    "minute: win.minute; rainEnabled: true }\n}\n");
    QVERIFY(!engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    verifyRenderer(*window);
    auto *sky = window->findChild<LakeSkyEffects *>(QStringLiteral("sky"));
    FakeClock clock;
    sky->setClock(&clock);
    const QImage before = window->grabWindow().convertToFormat(QImage::Format_RGB32);

    window->setProperty("minute", 350);
    QVERIFY(sky->sunriseRunning());
    clock.advance(0.6);
    sky->tick();
    const QImage burst = window->grabWindow().convertToFormat(QImage::Format_RGB32);

    // The sky above the mist brightens where the curtains fall and the blue never drops.
    const QRect upperSky(0, 0, 400, 180);
    int brightened = 0;
    for (int y = 0; y < burst.height(); ++y)
        for (int x = 0; x < burst.width(); ++x) {
            const QRgb pixel = burst.pixel(x, y);
            QVERIFY2(qBlue(pixel) >= 254,
                     qPrintable(
                         QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(QColor(pixel).name())));
            if (upperSky.contains(x, y) && qRed(pixel) > qRed(before.pixel(x, y)) + 20)
                ++brightened;
        }
    QVERIFY2(brightened > 3000, qPrintable(QString::number(brightened)));
}

QTEST_MAIN(TestScreenBlend)
#include "tst_screenblend.moc"
