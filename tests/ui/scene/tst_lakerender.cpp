// Renders the lake offscreen and checks real pixels and the effects' timelines.
#include "FakeClock.h"
#include "common/LakeClock.h"
#include "common/SystemEvents.h"
#include "scene/Lake.h"
#include "scene/LakeAtmospheres.h"
#include "scene/LakeLayer.h"
#include "scene/LakePalette.h"
#include "scene/LakeSkyEffects.h"
#include "scene/LakeWaterPalette.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>

namespace {

// One engine and one window for the QML of a single test. The engine owns the window, so the items
// found in it are gone when the Scene goes out of scope. load() must have succeeded before find()
// or grab(), which both go through window.
struct Scene
{
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    // Wraps the body in a Window with the id win. Properties declared at the top of the body
    // belong to that window, so items bind to win.minute and a test drives them with
    // window->setProperty(). QML with errors leaves no root object and gives false.
    bool load(const QByteArray &body, QSize size)
    {
        const QByteArray qml = "import QtQuick\nimport Orvane.Lake\nWindow {\n  width: " +
                               QByteArray::number(size.width()) +
                               "; height: " + QByteArray::number(size.height()) +
                               "; visible: true; color: \"black\"; id: win\n" + body + "\n}\n";
        engine.loadData(qml);
        if (engine.rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        return window && QTest::qWaitForWindowExposed(window);
    }

    template <typename T> T *find(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    // A fixed format without transparency, so that pixels of two grabs can be compared with a
    // plain !=.
    QImage grab() const { return window->grabWindow().convertToFormat(QImage::Format_RGB32); }
};

// The largest difference among the three channels: (10, 20, 30) against (12, 15, 30) gives 5.
int channelDistance(QRgb a, const QColor &b)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()),
                     std::abs(qBlue(a) - b.blue())});
}

// Looks at every fourth pixel in both directions, which suits comparing two images over the same
// area but can miss fine detail.
double lightness(const QImage &image, QRect area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / ((area.width() / 4 + 1) * (area.height() / 4 + 1));
}

// Looks at every second pixel in both directions, so the count is about a quarter of the true one
// and 0 speaks for the sampled pixels only. b is read at the coordinates of a and must be at least
// as large.
int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

} // namespace

// Tests of the sky's effects put in a FakeClock and call tick() by hand, so their moments are
// exact. The two timeline tests wait in real time and count paints instead.
class TestLakeRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void backgroundFollowsPalette_data();
    void backgroundFollowsPalette();
    void mistByTimeOfDay_data();
    void mistByTimeOfDay();
    void rainStreaksUseWaterColour_data();
    void rainStreaksUseWaterColour();
    void effectsDrawAtFullStrengthOnly_data();
    void effectsDrawAtFullStrengthOnly();
    void timelinePausesWhenNobodySees();
    void timelineFrameCap();
    void sunriseBurst();
    void iridescentCloud();
    void stillWindowClearsEffects();
    void footerOverTheRiverKeepsItsContrast_data();
    void footerOverTheRiverKeepsItsContrast();
    void mistHoldsStillWithTheWindow();
    void inheritedValues();
};

// Runs before every test function and every data row. SystemEvents is one object shared by them
// all, so a test that fails while the application is set inactive would otherwise leave the next
// ones without animation.
void TestLakeRender::init()
{
    SystemEvents *events = SystemEvents::shared();
    events->setApplicationActive(true);
    events->setWindowVisible(true);
    events->setScreensAsleep(false);
    events->setReduceMotion(false);
}

void TestLakeRender::backgroundFollowsPalette_data()
{
    QTest::addColumn<int>("minute");
    for (int m : {0, 240, 600, 720, 1056, 1140})
        QTest::addRow("%d", m) << m;
}

void TestLakeRender::backgroundFollowsPalette()
{
    QFETCH(int, minute);
    // Large enough that the corners lie outside both veils, even at night's fixed veil sizes.
    Scene scene;
    QVERIFY(
        scene.load("LakeBackground { anchors.fill: parent; minute: " + QByteArray::number(minute) +
                       "; rainEnabled: true; Lake.palette: LakeStyle.paletteAt(minute) }",
                   QSize(1300, 1300)));
    const QImage image = scene.grab();
    // The palette is built for the same minute as the QML, so the drawing is held against the
    // model and the test needs no colours of its own.
    const LakePalette palette(minute);
    const QRgb top = image.pixel(2, 0);
    // Taken on the right, because the lower veil tints the left corner, which is checked
    // separately below.
    const QRgb bottom = image.pixel(image.width() - 3, image.height() - 1);
    QVERIFY2(channelDistance(top, palette.top()) <= 3,
             qPrintable(QColor(top).name() + " vs " + palette.top().name()));
    QVERIFY2(channelDistance(bottom, palette.bottom()) <= 3,
             qPrintable(QColor(bottom).name() + " vs " + palette.bottom().name()));
    // The lower veil tints the bottom-left corner toward its colour.
    const QRgb corner = image.pixel(1, image.height() - 2);
    const QColor expected =
        palette.bottomRGB.mixed(palette.lowerRGB, palette.lowerOpacity()).color();
    QVERIFY2(channelDistance(corner, expected) <= 6,
             qPrintable(QColor(corner).name() + " vs " + expected.name()));
}

void TestLakeRender::mistByTimeOfDay_data()
{
    QTest::addColumn<int>("minute");
    QTest::addColumn<bool>("mist");
    QTest::newRow("05:00") << 300 << true;
    QTest::newRow("05:18") << 318 << true;
    QTest::newRow("08:20") << 500 << false;
    QTest::newRow("02:00") << 120 << false;
}

void TestLakeRender::mistByTimeOfDay()
{
    QFETCH(int, minute);
    QFETCH(bool, mist);
    Scene scene;
    QVERIFY(
        scene.load("LakeBackground { anchors.fill: parent; minute: " + QByteArray::number(minute) +
                       "; rainEnabled: true; Lake.palette: LakeStyle.paletteAt(minute) }",
                   QSize(600, 600)));
    auto *sky = scene.find<LakeSkyEffects>("skyEffects");
    QVERIFY(sky);
    QCOMPARE(sky->animating(), mist);
    const QImage withEffects = scene.grab();
    // Hiding the effects leaves the bare backdrop of the same minute, so the difference between
    // the two grabs is the mist alone.
    sky->setVisible(false);
    const QImage backdrop = scene.grab();
    const QRect bottomThird(0, 400, 600, 199);
    const QRect topThird(0, 0, 600, 199);
    // Mist must lighten the bottom third by more than 20 of 255 grey levels; without it the two
    // images must agree exactly. The top third may not change in either case.
    const double gain = lightness(withEffects, bottomThird) - lightness(backdrop, bottomThird);
    if (mist)
        QVERIFY2(gain > 20, qPrintable(QString::number(gain)));
    else
        QCOMPARE(gain, 0.0);
    QCOMPARE(lightness(withEffects, topThird), lightness(backdrop, topThird));
}

void TestLakeRender::rainStreaksUseWaterColour_data()
{
    QTest::addColumn<double>("position");
    QTest::newRow("night") << 0.0;
    QTest::newRow("dawn") << 0.5;
    QTest::newRow("day") << 1.0;
}

void TestLakeRender::rainStreaksUseWaterColour()
{
    QFETCH(double, position);
    Scene scene;
    QVERIFY(scene.load("RainAtmosphere { objectName: \"rain\"; anchors.fill: parent; "
                       "reduceMotion: true; intensity: 0.0001; lightPosition: " +
                           QByteArray::number(position) + " }",
                       QSize(400, 400)));
    // Only the window's black lies under the rain item, so what the image shows is the item's own
    // drawing.
    const QImage image = scene.grab();
    // The most covered streak pixel lies between the tinted black ground and the rain colour.
    const QColor ground = QColor::fromRgbF(0.2f * 0.06f, 0.4f * 0.06f, 0.58f * 0.06f);
    const QColor rain = LakeWaterPalette(position).rain();
    QRgb best = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > qGray(best))
                best = image.pixel(x, y);
    // The share of rain colour in the brightest pixel, worked out from grey values. If the ground
    // were 20, the rain 220 and the pixel 120, k would be (120 - 20) / (220 - 20) = 0.5.
    const double k =
        double(qGray(best) - qGray(ground.rgb())) / double(qGray(rain.rgb()) - qGray(ground.rgb()));
    QVERIFY2(k > 0.3 && k <= 0.62, qPrintable(QString::number(k)));
    // The same share must explain red, green and blue one by one. Grey alone would also accept a
    // streak of the wrong hue with the right lightness.
    const QColor expected =
        QColor::fromRgbF(float(ground.redF() + k * (rain.redF() - ground.redF())),
                         float(ground.greenF() + k * (rain.greenF() - ground.greenF())),
                         float(ground.blueF() + k * (rain.blueF() - ground.blueF())));
    QVERIFY2(channelDistance(best, expected) <= 6,
             qPrintable(QColor(best).name() + " vs " + expected.name()));
}

void TestLakeRender::effectsDrawAtFullStrengthOnly_data()
{
    QTest::addColumn<QByteArray>("item");
    // The item's text is left open on purpose: the test appends the shared properties and the
    // closing brace.
    QTest::newRow("rain") << QByteArray("RainAtmosphere { intensity: strength");
    QTest::newRow("river") << QByteArray("RiverAtmosphere { lightPosition: 1");
    QTest::newRow("ripple") << QByteArray("RippleAtmosphere { red: 0.56; green: 0.77; blue: 0.66");
}

void TestLakeRender::effectsDrawAtFullStrengthOnly()
{
    QFETCH(QByteArray, item);
    Scene scene;
    // Fixed time via reduced motion: the ripple's first ring is invisible at rest, the others not.
    QVERIFY(scene.load("property real strength: 1\nRectangle { id: ground; anchors.fill: parent; "
                       "color: \"#203040\" }\n" +
                           item +
                           "; objectName: \"effect\"; anchors.fill: parent; reduceMotion: true; "
                           "opacity: strength; renderingPaused: strength == 0 }",
                       QSize(500, 500)));
    auto *effect = scene.find<LakeEffectItem>("effect");
    QVERIFY(effect);
    const QImage full = scene.grab();
    effect->setVisible(false);
    const QImage ground = scene.grab();
    // Shown again before the strength drops, or the last comparison would hold merely because the
    // item is hidden.
    effect->setVisible(true);
    QVERIFY2(differingPixels(full, ground) > 200,
             qPrintable(QString::number(differingPixels(full, ground))));
    // strength is a property of the window, and this one change drives both the opacity and
    // renderingPaused through the bindings in the QML.
    scene.window->setProperty("strength", 0.0);
    QVERIFY(effect->renderingPaused());
    QCOMPARE(differingPixels(scene.grab(), ground), 0);
}

void TestLakeRender::timelinePausesWhenNobodySees()
{
    Scene scene;
    QVERIFY(scene.load("RiverAtmosphere { objectName: \"river\"; anchors.fill: parent }",
                       QSize(300, 300)));
    auto *river = scene.find<RiverAtmosphere>("river");
    QVERIFY(river);
    QVERIFY(river->running());
    QCOMPARE(river->frameInterval(), 50);

    SystemEvents *events = SystemEvents::shared();
    // Each entry switches one reason to pause on or off. They are tried one at a time, so each has
    // to be enough by itself, and each is undone so that the next starts from a running river.
    const std::vector<std::pair<const char *, std::function<void(bool)>>> pauses{
        {"rendering paused", [&](bool on) { river->setRenderingPaused(on); }},
        {"reduce motion", [&](bool on) { river->setReduceMotion(on); }},
        {"inactive", [&](bool on) { events->setApplicationActive(!on); }},
        {"window hidden", [&](bool on) { events->setWindowVisible(!on); }},
        {"screens asleep", [&](bool on) { events->setScreensAsleep(on); }},
        {"item hidden", [&](bool on) { river->setVisible(!on); }},
    };
    for (const auto &[name, pause] : pauses) {
        pause(true);
        QVERIFY2(!river->running(), name);
        // A frame may still be on its way when the pause begins. 60 ms is longer than one interval
        // of 50 ms, so the count is read after that frame.
        QTest::qWait(60);
        const int painted = river->paintCount();
        // A timeline that still ran would have time for about five frames here.
        QTest::qWait(250);
        QVERIFY2(river->paintCount() == painted, name);
        pause(false);
        QVERIFY2(river->running(), name);
        // running() only reports a state; a growing count shows that frames are really painted
        // again.
        QTRY_VERIFY2(river->paintCount() > painted, name);
    }
}

void TestLakeRender::timelineFrameCap()
{
    Scene scene;
    QVERIFY(scene.load("RippleAtmosphere { objectName: \"ripple\"; anchors.fill: parent }\n"
                       "RainAtmosphere { objectName: \"rain\"; anchors.fill: parent }",
                       QSize(200, 200)));
    auto *ripple = scene.find<RippleAtmosphere>("ripple");
    auto *rain = scene.find<RainAtmosphere>("rain");
    // Rain is capped at 24 a second and the rings at 20: on the shared 60 Hz beat both get every
    // third tick, so they change in the same window frames.
    QCOMPARE(ripple->frameInterval(), 50);
    QCOMPARE(rain->frameInterval(), 50);
    // Both items may have painted while the window was being shown, so the test works with
    // differences from here on.
    const int ripples = ripple->paintCount();
    const int rains = rain->paintCount();
    // afterRendering can be emitted on the render thread, and a direct connection runs the lambda
    // there, while this thread reads the count.
    std::atomic<int> frames = 0;
    connect(
        scene.window, &QQuickWindow::afterRendering, this, [&] { ++frames; }, Qt::DirectConnection);
    QTest::qWait(1000);
    const int rippleFrames = ripple->paintCount() - ripples;
    const int rainFrames = rain->paintCount() - rains;
    // At most 20 frames in a second each (plus the frame in flight).
    QVERIFY2(rippleFrames <= 21, qPrintable(QString::number(rippleFrames)));
    QVERIFY2(rainFrames <= 21, qPrintable(QString::number(rainFrames)));
    // Without a lower bound a timeline that never ran would pass. It is kept far below 20 so that
    // a slow machine passes too.
    QVERIFY(rippleFrames >= 3);
    // Had the two timelines run apart, the window would draw for each of them.
    QVERIFY(frames >= 3);
    // In step, two layers with 20 changes each need about 20 window frames; with their changes
    // apart they could need 40.
    QVERIFY2(frames <= 22, qPrintable(QStringLiteral("%1 window frames for %2 + %3 layer frames")
                                          .arg(frames.load())
                                          .arg(rippleFrames)
                                          .arg(rainFrames)));
}

void TestLakeRender::sunriseBurst()
{
    Scene scene;
    QVERIFY(scene.load("property int minute: 340\nLakeBackground { anchors.fill: parent; "
                       "minute: win.minute; rainEnabled: true }",
                       QSize(400, 400)));
    auto *sky = scene.find<LakeSkyEffects>("skyEffects");
    FakeClock clock;
    // Set before the minute moves, so the burst takes its start time from this clock and goes on
    // only through advance() and tick().
    sky->setClock(&clock);
    auto *soft = sky->findChild<LakeLayer *>(QStringLiteral("curtainSoft"));
    auto *sharp = sky->findChild<LakeLayer *>(QStringLiteral("curtainSharp"));
    QVERIFY(!sky->sunriseRunning());

    scene.window->setProperty("minute", 350);
    QVERIFY(sky->sunriseRunning());
    QVERIFY(soft->isVisible() && sharp->isVisible());
    clock.advance(0.5);
    sky->tick();
    QVERIFY(soft->opacity() > 0.9);
    // Mid-burst the curtain shows on screen.
    const QImage burst = scene.grab();
    // Hiding the effects gives the backdrop of the same minute to compare with. They are shown
    // again for the steps that follow.
    sky->setVisible(false);
    const QImage plain = scene.grab();
    sky->setVisible(true);
    QVERIFY(lightness(burst, QRect(0, 0, 400, 130)) > lightness(plain, QRect(0, 0, 400, 130)) + 10);

    // A second crossing restarts the timing.
    scene.window->setProperty("minute", 300);
    clock.advance(3.0);
    scene.window->setProperty("minute", 345);
    // Now 3.0 s after the second crossing but 6.5 s after the first, so a burst that still runs
    // must count from the second. At 3.0 + 1.25 = 4.25 s it is over.
    clock.advance(3.0);
    sky->tick();
    QVERIFY(sky->sunriseRunning());
    clock.advance(1.25);
    sky->tick();
    QVERIFY(!sky->sunriseRunning());
    QVERIFY(!soft->isVisible());

    // Jumps of more than 90 minutes and backward moves do not start one.
    for (auto [from, to] : {std::pair{180, 360}, std::pair{350, 340}, std::pair{345, 400}}) {
        // Setting the starting minute can begin a burst by itself, as the step from 340 to 345
        // does. The 5 s that follow let it run out, so the check after the real step sees only
        // that step.
        scene.window->setProperty("minute", from);
        clock.advance(5);
        sky->tick();
        QVERIFY(!sky->sunriseRunning());
        // 345 to 400 is a short step forward, but it begins where the sunrise minute has already
        // been reached, so nothing is crossed.
        scene.window->setProperty("minute", to);
        QVERIFY2(!sky->sunriseRunning(), qPrintable(QStringLiteral("%1 -> %2").arg(from).arg(to)));
    }
}

void TestLakeRender::iridescentCloud()
{
    Scene scene;
    // At noon with the rain on neither mist nor cloud is due, so animating() starts out false and
    // whatever comes later is the cloud.
    QVERIFY(scene.load("property int minute: 720\nproperty bool rain: true\nLakeBackground { "
                       "anchors.fill: parent; minute: win.minute; rainEnabled: win.rain }",
                       QSize(400, 400)));
    auto *sky = scene.find<LakeSkyEffects>("skyEffects");
    FakeClock clock;
    sky->setClock(&clock);
    auto *cloud = sky->findChild<LakeLayer *>(QStringLiteral("cloud"));
    QVERIFY(!sky->animating());

    scene.window->setProperty("rain", false);
    QVERIFY(sky->cloudRunning());
    QVERIFY(sky->animating());
    clock.advance(7);
    sky->tick();
    QVERIFY(cloud->isVisible());
    QCOMPARE(cloud->opacity(), 0.8);
    const QImage shown = scene.grab();
    sky->setVisible(false);
    QVERIFY(differingPixels(shown, scene.grab()) > 100);
    sky->setVisible(true);

    // 7 + 62.1 = 69.1 s after the rain stopped, which is past the cloud's end.
    clock.advance(62.1);
    sky->tick();
    QVERIFY(!sky->cloudRunning());
    QVERIFY(!cloud->isVisible());
    QVERIFY(!sky->animating());

    // Switching the rain on removes a running cloud at once.
    scene.window->setProperty("rain", true);
    scene.window->setProperty("rain", false);
    QVERIFY(sky->cloudRunning());
    scene.window->setProperty("rain", true);
    QVERIFY(!sky->cloudRunning());

    // Outside 07:30-16:30 no cloud; leaving those hours clears a running one.
    scene.window->setProperty("minute", 1020);
    // 1020 is 17:00, after the last cloud hour, so the end of the rain brings none. The 1000
    // further down is 16:40 and clears the cloud that was started at noon.
    scene.window->setProperty("rain", false);
    QVERIFY(!sky->cloudRunning());
    // The rain goes back on before the minute moves to noon, so the next cloud comes from
    // switching it off within the hours.
    scene.window->setProperty("rain", true);
    scene.window->setProperty("minute", 720);
    scene.window->setProperty("rain", false);
    QVERIFY(sky->cloudRunning());
    scene.window->setProperty("minute", 1000);
    QVERIFY(!sky->cloudRunning());
}

void TestLakeRender::footerOverTheRiverKeepsItsContrast_data()
{
    QTest::addColumn<int>("minute");
    // Evening to early morning, from 18:30 to 5:00. Each row is named by its time with the minutes
    // padded to two digits: 60 becomes "1:00" and 1110 becomes "18:30".
    for (int minute : {1110, 1170, 1230, 1320, 1410, 60, 180, 300})
        QTest::newRow(qPrintable(QStringLiteral("%1:%2").arg(minute / 60).arg(minute % 60, 2, 10,
                                                                                 QLatin1Char('0'))))
            << minute;
}

// The small secondary text of the footer (the version) lies on the river band while the river
// is drawn. Where the ink falls under 3.5:1 against what is actually drawn under it, the text
// gets its outline.
void TestLakeRender::footerOverTheRiverKeepsItsContrast()
{
    QFETCH(int, minute);
    Scene scene;
    QVERIFY(scene.load(
        "property int minute: " + QByteArray::number(minute) +
            "\nItem { anchors.fill: parent; Lake.palette: LakeStyle.paletteAt(win.minute); "
            "Lake.lightPosition: LakeStyle.lightAt(win.minute)\n"
            "LakeBackground { anchors.fill: parent; minute: win.minute; rainEnabled: false }\n"
            "RiverAtmosphere { objectName: \"river\"; anchors.fill: parent; reduceMotion: true; "
            "lightPosition: LakeStyle.lightAt(win.minute) }\n"
            "LakeText { objectName: \"label\"; x: 340; y: 780; text: \"0.16.0\"; "
            "font.pixelSize: 11; Lake.secondaryInk: true; Lake.contourSurface: Lake.Water } }",
        QSize(740, 830)));
    auto *label = scene.find<QQuickItem>("label");
    QVERIFY(label);
    // Hidden so that the grab shows what lies under the letters. The label keeps its place and
    // size, which the box below is taken from.
    label->setVisible(false);
    const QImage under = scene.grab();
    const QColor ink = LakePalette(minute).secondary();
    // Relative luminance as WCAG defines it: each channel is made linear first and then weighted,
    // green the most. Ratios taken from the stored channel values would come out wrong.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    // The highest ratio there is, white on black: (1 + 0.05) / (0 + 0.05) = 21. Each pixel can
    // only lower it, and the worst one decides.
    double worst = 21;
    // Scene coordinates are used directly as image pixels, which holds at a device pixel ratio of
    // 1.
    const QRect box = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()))
                          .toAlignedRect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const double a = luminance(ink), b = luminance(QColor(under.pixel(x, y)));
            worst = std::min(worst, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
    }
    const double outline = label->property("contourAmount").toDouble();
    // Either the ink is readable by itself or the outline has to be on. An outline where the
    // contrast is already enough is no failure.
    QVERIFY2(worst >= 3.5 || outline > 0.5,
             qPrintable(QStringLiteral("contrast %1, outline %2").arg(worst).arg(outline)));
}

// A window that goes inactive keeps its mist where it was drawn, and the drift resumes from
// there: no bank jumps when the listener switches windows.
void TestLakeRender::mistHoldsStillWithTheWindow()
{
    Scene scene;
    QVERIFY(scene.load("LakeBackground { anchors.fill: parent; minute: 310; rainEnabled: true; "
                       "Lake.palette: LakeStyle.paletteAt(310) }",
                       QSize(400, 400)));
    auto *sky = scene.find<LakeSkyEffects>("skyEffects");
    QVERIFY(sky);
    FakeClock clock;
    sky->setClock(&clock);
    // Well into the drift, so that a mist set back to time 0 would not look like this image.
    clock.advance(137);
    sky->tick();
    QVERIFY(sky->animating());
    const QImage moving = scene.grab();

    SystemEvents::shared()->setApplicationActive(false);
    QVERIFY(!sky->animating());
    QCOMPARE(differingPixels(scene.grab(), moving), 0);

    // 45 s pass while the window is inactive. If the drift counted them, the image after the
    // return would differ from the one before.
    clock.advance(45);
    SystemEvents::shared()->setApplicationActive(true);
    QVERIFY(sky->animating());
    // Compared before the clock moves again, because from the next advance on the mist may differ.
    QCOMPARE(differingPixels(scene.grab(), moving), 0);
    // And it drifts on from there.
    clock.advance(3);
    sky->tick();
    QVERIFY(differingPixels(scene.grab(), moving) > 0);
}

// Covers two ways of stilling a window: inactivity ends a running burst, and reduced motion keeps
// the mist on screen but without movement. In both, minute 350 lies within the misty hours.
void TestLakeRender::stillWindowClearsEffects()
{
    Scene scene;
    QVERIFY(scene.load("property int minute: 340\nproperty bool rain: true\nLakeBackground { "
                       "anchors.fill: parent; minute: win.minute; rainEnabled: win.rain }",
                       QSize(300, 300)));
    auto *sky = scene.find<LakeSkyEffects>("skyEffects");
    FakeClock clock;
    sky->setClock(&clock);
    auto *mist = sky->findChild<LakeLayer *>(QStringLiteral("mist"));

    scene.window->setProperty("minute", 350);
    QVERIFY(sky->sunriseRunning());
    SystemEvents::shared()->setApplicationActive(false);
    QVERIFY(!sky->sunriseRunning());
    QVERIFY(!sky->animating());
    SystemEvents::shared()->setApplicationActive(true);
    // Coming back does not resume the burst; it takes a new crossing of the sunrise minute.
    QVERIFY(!sky->sunriseRunning());

    // Reduced motion: the mist stays, motionless and without a timeline; nothing new starts.
    SystemEvents::shared()->setReduceMotion(true);
    QVERIFY(!sky->animating());
    QVERIFY(mist->isVisible());
    // The strength of the mist still follows the time of day; only its movement is gone.
    QCOMPARE(mist->opacity(), LakeClock::mistOpacity(350));
    QTest::qWait(100); // the one repaint that stops the mist at time 0
    const int painted = mist->paintCount();
    // For a moving mist this step would mean a repaint, so an unchanged count shows that tick()
    // leaves it alone.
    clock.advance(10);
    sky->tick();
    QTest::qWait(200);
    QCOMPARE(mist->paintCount(), painted);
    // The same step from 340 to 350 started a burst above, so reduced motion is what holds it back
    // here.
    scene.window->setProperty("minute", 340);
    scene.window->setProperty("minute", 350);
    QVERIFY(!sky->sunriseRunning());
    // Noon and the end of the rain, which start a cloud in iridescentCloud(), must likewise do
    // nothing.
    scene.window->setProperty("minute", 720);
    scene.window->setProperty("rain", false);
    QVERIFY(!sky->cloudRunning());
}

// Four items show how attached values pass down: outer sets a palette, middle a contour surface,
// inner nothing, and alone stands outside them and shows the defaults.
void TestLakeRender::inheritedValues()
{
    Scene scene;
    QVERIFY(scene.load("Item { objectName: \"outer\"; anchors.fill: parent; "
                       "Lake.palette: LakeStyle.paletteAt(0)\n"
                       "  Item { objectName: \"middle\"; Lake.contourSurface: Lake.Panel\n"
                       "    Item { objectName: \"inner\" }\n"
                       "  }\n"
                       "}\nItem { objectName: \"alone\" }",
                       QSize(100, 100)));
    auto attached = [&](const char *name) {
        return LakeAttached::of(scene.find<QQuickItem>(name));
    };
    LakeAttached *outer = attached("outer");
    LakeAttached *middle = attached("middle");
    LakeAttached *inner = attached("inner");
    LakeAttached *alone = attached("alone");
    QCOMPARE(inner->palette().minute, 0);
    QCOMPARE(alone->palette(), LakePalette(720));
    QCOMPARE(alone->contourSurface(), Lake::Sky);
    QCOMPARE(inner->contourSurface(), Lake::Panel);
    QCOMPARE(outer->contourSurface(), Lake::Sky);

    // A change above reaches everything below that does not override it.
    QSignalSpy paletteSpy(inner, &LakeAttached::paletteChanged);
    // Set two levels above the spy: inner must hear of it exactly once, through middle, which has
    // no palette of its own.
    outer->setPalette(LakePalette(720));
    QCOMPARE(paletteSpy.count(), 1);
    QCOMPARE(inner->palette().minute, 720);
    // Noon on the lake: dark ink against the white sample needs the full outline; on a sheet none;
    // on plates and control labels never.
    QCOMPARE(outer->textContour(), 1.0);
    QCOMPARE(inner->textContour(), 0.0);
    // A value of its own wins over the Panel that inner had from middle.
    inner->setContourSurface(Lake::NoContour);
    QCOMPARE(inner->textContour(), 0.0);
    // Without its own value middle takes Sky from outer again, so its text needs the outline once
    // more.
    middle->resetContourSurface();
    QCOMPARE(middle->textContour(), 1.0);

    QCOMPARE(inner->lightPosition(), 1.0);
    // Values are held to the range 0 to 1, so 1.4 reads as 1.0 below and -0.2 as 0.0. NaN reads as
    // 1.0, the same as when nothing was set.
    middle->setLightPosition(1.4);
    QCOMPARE(inner->lightPosition(), 1.0);
    middle->setLightPosition(-0.2);
    QCOMPARE(inner->lightPosition(), 0.0);
    middle->setLightPosition(qQNaN());
    QCOMPARE(inner->lightPosition(), 1.0);
    middle->setLightPosition(0.3);
    QCOMPARE(inner->lightPosition(), 0.3);

    // Moving an item under another parent makes it inherit from there.
    scene.find<QQuickItem>("inner")->setParentItem(scene.find<QQuickItem>("alone"));
    // inner has left middle and its 0.3, so the 1.0 is what alone has by default.
    QCOMPARE(inner->lightPosition(), 1.0);
    QCOMPARE(inner->palette().minute, 720);
}

QTEST_MAIN(TestLakeRender)
#include "tst_lakerender.moc"
