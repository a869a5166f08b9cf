// The dial, the logos and the button, offscreen.
#include "app/SystemEvents.h"
#include "scene/LakeDialFace.h"
#include "scene/LakeGlyph.h"
#include "scene/OrvaneMark.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Scene
{
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    bool load(const QByteArray &body)
    {
        engine.loadData("import QtQuick\nimport Orvane\nWindow { id: win; width: 300; height: 300; "
                        "visible: true\n" +
                        body + "\n}\n");
        if (engine.rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        return window && QTest::qWaitForWindowExposed(window);
    }
    QQuickItem *item(const char *name) const
    {
        return window->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
};

} // namespace

class TestLakeControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void pointToMinute_data();
    void pointToMinute();
    void dialKeysWrapAndCommit();
    void dialDragCommitsOnce();
    void dialAccessibility();
    void dialRingColours();
    void logoWidthAndLetterforms();
    void waveLogoMovesWithoutRepainting();
    void buttonLooks();
};

void TestLakeControls::init()
{
    SystemEvents::shared()->setReduceMotion(false);
    SystemEvents::shared()->setApplicationActive(true);
    SystemEvents::shared()->setWindowVisible(true);
    SystemEvents::shared()->setScreensAsleep(false);
}

void TestLakeControls::pointToMinute_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("expected");
    QTest::newRow("top") << QPointF(29, 5) << 720;
    QTest::newRow("right") << QPointF(50, 29) << 1080;
    QTest::newRow("bottom") << QPointF(29, 50) << 0;
    QTest::newRow("left") << QPointF(5, 29) << 360;
    QTest::newRow("centre") << QPointF(29, 29) << 77;
    QTest::newRow("within 3") << QPointF(31, 31) << 77;
    QTest::newRow("just outside") << QPointF(32.5, 29) << 1080;
    QTest::newRow("one degree past top")
        << QPointF(29 + std::sin(M_PI / 180) * 20, 29 - std::cos(M_PI / 180) * 20) << 724;
    QTest::newRow("a bit left of bottom") << QPointF(28, 50) << 1429;
}

void TestLakeControls::pointToMinute()
{
    QFETCH(QPointF, point);
    QFETCH(int, expected);
    QCOMPARE(LakeDialFace::minute(point, LakeDialFace::center, 77), expected);
}

void TestLakeControls::dialKeysWrapAndCommit()
{
    Scene scene;
    QVERIFY(scene.load("LakeLightDial { objectName: \"dial\"; minute: 0; focus: true }"));
    QQuickItem *dial = scene.item("dial");
    dial->forceActiveFocus();
    QSignalSpy commits(dial, SIGNAL(commit()));
    QTest::keyClick(scene.window, Qt::Key_Down);
    QCOMPARE(dial->property("minute").toInt(), 1439);
    QCOMPARE(commits.count(), 1);
    QTest::keyClick(scene.window, Qt::Key_Up);
    QCOMPARE(dial->property("minute").toInt(), 0);
    QTest::keyClick(scene.window, Qt::Key_Left);
    QTest::keyClick(scene.window, Qt::Key_Left);
    QTest::keyClick(scene.window, Qt::Key_Right);
    QCOMPARE(dial->property("minute").toInt(), 1439);
    QCOMPARE(commits.count(), 5);
    QTest::keyClick(scene.window, Qt::Key_PageUp);
    QCOMPARE(commits.count(), 5);
}

void TestLakeControls::dialDragCommitsOnce()
{
    Scene scene;
    QVERIFY(scene.load("LakeLightDial { objectName: \"dial\"; x: 0; y: 0; minute: 100 }"));
    QQuickItem *dial = scene.item("dial");
    QSignalSpy commits(dial, SIGNAL(commit()));
    // Pressing at the centre keeps the minute until the pointer leaves it.
    QTest::mousePress(scene.window, Qt::LeftButton, {}, QPoint(29, 29));
    QCOMPARE(dial->property("minute").toInt(), 100);
    QTest::mouseMove(scene.window, QPoint(50, 29));
    QCOMPARE(dial->property("minute").toInt(), 1080);
    QTest::mouseMove(scene.window, QPoint(29, 6));
    QCOMPARE(dial->property("minute").toInt(), 720);
    QCOMPARE(commits.count(), 0);
    QTest::mouseRelease(scene.window, Qt::LeftButton, {}, QPoint(8, 29));
    QCOMPARE(dial->property("minute").toInt(), 360);
    QCOMPARE(commits.count(), 1);
    // The corners of the square lie outside the dial.
    QTest::mouseClick(scene.window, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(dial->property("minute").toInt(), 360);
    QCOMPARE(commits.count(), 1);
}

void TestLakeControls::dialAccessibility()
{
    Scene scene;
    QVERIFY(scene.load("LakeLightDial { objectName: \"dial\"; minute: 65 }"));
    QQuickItem *dial = scene.item("dial");
    QCOMPARE(dial->property("value").toString(), QStringLiteral("01:05"));
    QObject *accessible = nullptr;
    for (QObject *child : dial->children())
        if (QByteArray(child->metaObject()->className()).contains("Accessible"))
            accessible = child;
    QVERIFY(accessible);
    QCOMPARE(accessible->property("name").toString(), QStringLiteral("ソルネの24時間時計"));
    QSignalSpy commits(dial, SIGNAL(commit()));
    QVERIFY(QMetaObject::invokeMethod(accessible, "increaseAction"));
    QCOMPARE(dial->property("minute").toInt(), 66);
    QVERIFY(QMetaObject::invokeMethod(accessible, "decreaseAction"));
    QVERIFY(QMetaObject::invokeMethod(accessible, "decreaseAction"));
    QCOMPARE(dial->property("value").toString(), QStringLiteral("01:04"));
    QCOMPARE(commits.count(), 3);
}

void TestLakeControls::dialRingColours()
{
    QImage image(58, 58, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        LakeDialFace::paintDial(p, 0, LakePalette(720));
    }
    auto near = [](QRgb pixel, QColor expected) {
        return std::abs(qRed(pixel) - expected.red()) <= 12 &&
               std::abs(qGreen(pixel) - expected.green()) <= 12 &&
               std::abs(qBlue(pixel) - expected.blue()) <= 12;
    };
    // Ring radius 26 around (29, 29): 12:00 at the top, 06:00 left, 00:00 bottom, 18:00 right.
    QVERIFY(near(image.pixel(29, 3), QColor(0x8D, 0xBF, 0xC7)));
    QVERIFY(near(image.pixel(3, 29), QColor(0xF1, 0xCD, 0xD5)));
    QVERIFY(near(image.pixel(55, 29), QColor(0xB4 + (0xDE - 0xB4) / 2, 0x4E + (0x78 - 0x4E) / 2,
                                             0x50 + (0x3E - 0x50) / 2)));
    // Hand at 00:00 points down, in the accent colour.
    QVERIFY(near(image.pixel(29, 45), LakePalette(720).accent()));
    QCOMPARE(qAlpha(image.pixel(29, 13)), 0);
}

void TestLakeControls::logoWidthAndLetterforms()
{
    QVERIFY(qAbs(OrvaneMark::widthFor(50) - 121.02) < 0.005);
    Scene scene;
    QVERIFY(scene.load("OrvaneLogo { objectName: \"logo\"; markHeight: 50 }"));
    QVERIFY(qAbs(scene.item("logo")->implicitWidth() - 121.02) < 0.005);
    const QRectF word = OrvaneMark::word().boundingRect();
    QVERIFY(qAbs(word.left() - 6.1) < 0.01 && qAbs(word.right() - 294.05) < 0.01);
    QVERIFY(qAbs(word.top() + 74.3) < 0.01 && qAbs(word.bottom() - 16.75) < 0.01);
    const QRectF ent = OrvaneMark::ent().boundingRect();
    QVERIFY(qAbs(ent.left() - 305.33) < 0.01 && qAbs(ent.right() - 369.75) < 0.01);
    QVERIFY(qAbs(ent.top() + 30.15) < 0.01 && qAbs(ent.bottom() - 0.36) < 0.01);
    // Six letters: the word is not one blob but several separate outlines.
    QVERIFY(OrvaneMark::word().toFillPolygons().size() >= 6);

    // Reduced motion: never a glow.
    SystemEvents::shared()->setReduceMotion(true);
    QTest::qWait(900);
    QCOMPARE(scene.item("logo")->property("glow").toDouble(), 0.0);
    SystemEvents::shared()->setReduceMotion(false);
    QTRY_VERIFY_WITH_TIMEOUT(scene.item("logo")->property("glow").toDouble() > 0, 3000);
    SystemEvents::shared()->setApplicationActive(false);
    QCOMPARE(scene.item("logo")->property("glow").toDouble(), 0.0);
    QCOMPARE(scene.item("logo")->property("spark").toDouble(), 0.0);
}

void TestLakeControls::waveLogoMovesWithoutRepainting()
{
    Scene scene;
    QVERIFY(scene.load("PlayingWaveLogo { objectName: \"wave\"; isPlaying: false }"));
    QQuickItem *wave = scene.item("wave");
    auto *art = wave->findChild<LakeGlyph *>(QStringLiteral("waveArtwork"));
    QVERIFY(art);
    QVERIFY(!wave->property("moving").toBool());
    wave->setProperty("isPlaying", true);
    QVERIFY(wave->property("moving").toBool());
    QTest::qWait(150);
    const int painted = art->paintCount();
    const QImage before = scene.window->grabWindow();
    QTest::qWait(600);
    QVERIFY(scene.window->grabWindow() != before);
    QCOMPARE(art->paintCount(), painted);

    for (auto stop : {+[] { SystemEvents::shared()->setScreensAsleep(true); },
                      +[] { SystemEvents::shared()->setWindowVisible(false); },
                      +[] { SystemEvents::shared()->setReduceMotion(true); }}) {
        stop();
        QVERIFY(!wave->property("moving").toBool());
        init();
        QVERIFY(wave->property("moving").toBool());
    }
    wave->setProperty("isPlaying", false);
    QVERIFY(!wave->property("moving").toBool());
    // At rest the symbol is upright and in place again.
    const QImage rest = scene.window->grabWindow();
    Scene fresh;
    QVERIFY(fresh.load("PlayingWaveLogo { isPlaying: false }"));
    QCOMPARE(rest, fresh.window->grabWindow());
}

void TestLakeControls::buttonLooks()
{
    Scene scene;
    QVERIFY(scene.load(
        "LakeButton { objectName: \"plain\"; text: \"再生\"; x: 20; y: 20; width: 80; height: 32 "
        "}\n"
        "LakeButton { objectName: \"off\"; text: \"停止\"; enabled: false; x: 20; y: 80 }"));
    QCOMPARE(scene.item("plain")->opacity(), 1.0);
    QCOMPARE(scene.item("off")->opacity(), 0.4);
    const QImage up = scene.window->grabWindow();
    QTest::mousePress(scene.window, Qt::LeftButton, {}, QPoint(60, 36));
    const QImage down = scene.window->grabWindow();
    QTest::mouseRelease(scene.window, Qt::LeftButton, {}, QPoint(60, 36));
    // Pressed, the button sits one point lower: its top edge row moves down.
    QVERIFY(up != down);
    QCOMPARE(down.pixel(60, 21), up.pixel(60, 20));
}

QTEST_MAIN(TestLakeControls)
#include "tst_lakecontrols.moc"
