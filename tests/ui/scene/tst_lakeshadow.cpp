// Shadows and the logo's glow as they are drawn: a soft edge of the right width where the offset
// puts it, a button's tighter shadow while pressed, a glow all round the mark and beneath it, the
// sparkle's halo round its outline, and no new blur for what only moves, turns or fades a shadow,
// the glow or the sparkle.
#include "common/SystemEvents.h"
#include "scene/LakeBlur.h"
#include "scene/LakeGlyph.h"
#include "scene/LakeGlyphShadow.h"
#include "scene/OrvaneMark.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

class TestLakeShadow : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const char *name) const
    {
        return m_window->findChild<QQuickItem *>(QLatin1String(name));
    }

    QImage grab() const { return m_window->grabWindow().convertToFormat(QImage::Format_RGB32); }

private Q_SLOTS:
    void initTestCase()
    {
        // No shimmer of its own: the logo's glow and sparkle are only what a test sets.
        SystemEvents::shared()->setReduceMotion(true);
        m_engine.loadData(R"(
import QtQuick
import Orvane.Lake
Window {
    width: 560; height: 340; visible: true; color: "white"
    LakeShadow {
        objectName: "shadow"
        x: 60; y: 60; width: 160; height: 80
        cornerRadius: 16
        color: "black"
    }
    LakeButton { objectName: "button"; x: 60; y: 220; width: 174; height: 68; text: "再生" }
    Rectangle { x: 370; y: 90; width: 190; height: 120; color: Qt.rgba(0.06, 0.07, 0.1, 1) }
    OrvaneLogo { objectName: "logo"; x: 400; y: 140; markHeight: 50 }
}
)");
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void softEdgeWhereTheOffsetPutsIt_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("offset");
        QTest::newRow("resting button") << 10.0 << 6;
        QTest::newRow("pressed button") << 1.0 << 1;
        QTest::newRow("wave plate") << 16.0 << 7;
        QTest::newRow("sharp, lifted") << 0.0 << -4;
    }

    // Black at full strength over white: across each horizontal edge of the offset shape the
    // grey rises monotonically, point-symmetric about the edge (half covered on it), reaching 84 %
    // white one sigma out and pure white where the blur ends.
    void softEdgeWhereTheOffsetPutsIt()
    {
        QFETCH(double, radius);
        QFETCH(int, offset);
        QQuickItem *shadow = item("shadow");
        shadow->setProperty("blurRadius", radius);
        shadow->setProperty("offset", QPointF(0, offset));
        const QImage image = grab();
        const int x = 140;
        const auto grey = [&](int y) { return qGray(image.pixel(x, y)); };
        const int top = 60 + offset;
        const int bottom = 140 + offset;
        const double sigma = radius / 2;
        const int reach = LakeBlur::reach(radius);

        for (int k = 0; k <= reach + 2; ++k) {
            const QByteArray at = "k = " + QByteArray::number(k);
            // Inside the bottom edge going up, outside going down; likewise for the top.
            QVERIFY2(std::abs(grey(bottom - 1 - k) + grey(bottom + k) - 255) <= 6, at);
            QVERIFY2(std::abs(grey(top + k) + grey(top - 1 - k) - 255) <= 6, at);
            QVERIFY2(grey(bottom + k + 1) >= grey(bottom + k), at);
            QVERIFY2(grey(top - 2 - k) >= grey(top - 1 - k), at);
        }
        int k = 0;
        while (grey(bottom + k) < 214)
            ++k;
        QVERIFY2(std::abs(k + 0.5 - sigma) <= 1, qPrintable(QString::number(k)));
        QCOMPARE(grey(bottom + reach + 2), 255);
        QCOMPARE(grey(top - reach - 3), 255);
        QVERIFY(grey(100 + offset) <= 2);
    }

    // Moving or fading the shadow, or setting what it already has, draws nothing new; a new
    // blur, colour or size draws it once.
    void blursOnlyForANewShape()
    {
        QQuickItem *shadow = item("shadow");
        shadow->setProperty("blurRadius", 10.0);
        grab();
        const int before = shadow->property("paintCount").toInt();
        QVERIFY(before >= 1);

        shadow->setProperty("offset", QPointF(3, 9));
        shadow->setOpacity(0.5);
        shadow->setX(70);
        shadow->setProperty("blurRadius", 10.0);
        shadow->setProperty("color", QColor(Qt::black));
        grab();
        QCOMPARE(shadow->property("paintCount").toInt(), before);

        shadow->setProperty("blurRadius", 12.0);
        grab();
        QCOMPARE(shadow->property("paintCount").toInt(), before + 1);
        shadow->setProperty("color", QColor(Qt::darkBlue));
        grab();
        QCOMPARE(shadow->property("paintCount").toInt(), before + 2);
        shadow->setWidth(150);
        grab();
        QCOMPARE(shadow->property("paintCount").toInt(), before + 3);

        shadow->setProperty("color", QColor(Qt::black));
        shadow->setWidth(160);
        shadow->setX(60);
        shadow->setOpacity(1);
    }

    // The resting shadow falls softly below the button and is gone some 20 points down; pressed,
    // the button sinks a point and its shadow hugs it.
    void buttonShadowTightensWhenPressed()
    {
        QQuickItem *button = item("button");
        const int x = int(button->mapToScene(QPointF(button->width() / 2, 0)).x());
        const auto bottomOf = [&] {
            return int(std::lround(button->mapToScene(QPointF(0, button->height())).y()));
        };

        const int resting = bottomOf();
        QImage image = grab();
        const auto grey = [&](int y) { return qGray(image.pixel(x, y)); };
        QVERIFY2(grey(resting + 1) < 235, qPrintable(QString::number(grey(resting + 1))));
        for (int k = 1; k < 24; ++k)
            QVERIFY2(grey(resting + k + 1) >= grey(resting + k), qPrintable(QString::number(k)));
        QVERIFY(grey(resting + 22) >= 253);
        const int restingAt3 = grey(resting + 3);

        button->setProperty("down", true);
        const int pressed = bottomOf();
        QCOMPARE(pressed, resting + 1);
        image = grab();
        QVERIFY2(grey(pressed) < 253, qPrintable(QString::number(grey(pressed))));
        QVERIFY(grey(pressed + 3) >= 253);
        QVERIFY2(restingAt3 < 240, qPrintable(QString::number(restingAt3)));
        button->setProperty("down", false);
    }

    // A shimmer fades and swells the glow drawn once, and turns, swells and fades the sparkle
    // with its halo blurred once; it never draws the mark, the sparkle or the halo again.
    void shimmerDrawsNothing()
    {
        QQuickItem *logo = item("logo");
        const QList<OrvaneMark *> marks = logo->findChildren<OrvaneMark *>();
        QCOMPARE(marks.size(), 2);
        auto *halo = logo->findChild<LakeGlyphShadow *>();
        auto *sparkle = logo->findChild<LakeGlyph *>();
        QVERIFY(halo && sparkle);
        logo->setProperty("spark", 1.0);
        grab();
        QList<int> before;
        for (LakeImageItem *image :
             {static_cast<LakeImageItem *>(marks[0]), static_cast<LakeImageItem *>(marks[1]),
              static_cast<LakeImageItem *>(halo)}) {
            QVERIFY(image->paintCount() >= 1);
            before << image->paintCount();
        }
        const int sparklePainted = sparkle->paintCount();
        QVERIFY(sparklePainted >= 1);

        const std::pair<double, double> frames[] = {{0.2, 0.1}, {0.6, 0.55}, {1.0, 1.0},
                                                    {0.4, 0.0}, {0.3, 0.25}, {0.0, 0.0}};
        for (auto [glow, spark] : frames) {
            logo->setProperty("glow", glow);
            logo->setProperty("spark", spark);
            grab();
        }
        for (int i = 0; i < marks.size(); ++i)
            QCOMPARE(marks[i]->paintCount(), before[i]);
        QCOMPARE(halo->paintCount(), before[2]);
        QCOMPARE(sparkle->paintCount(), sparklePainted);
    }

    // Shown, the sparkle stands white in a blue-cyan halo that starts at its outline and fades
    // into the dark ground; hidden, none of it is left there; fading, it fades as one piece. The
    // rays run up and to the right, clear of the butterfly beneath.
    void sparkleHaloSurroundsTheGlyph()
    {
        QQuickItem *logo = item("logo");
        QQuickItem *overlay = item("sparkle");
        logo->setProperty("spark", 0.0);
        const QImage hidden = grab();
        logo->setProperty("spark", 0.5);
        const QImage halfway = grab();
        logo->setProperty("spark", 1.0);
        const QImage shown = grab();
        logo->setProperty("spark", 0.0);

        const QPoint centre = overlay->mapToScene(overlay->boundingRect().center()).toPoint();
        const QRgb ground = hidden.pixel(centre + QPoint(30, -30));
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 1;
        };
        QCOMPARE(shown.pixel(centre), qRgb(255, 255, 255));
        // Half faded, the glyph is half white over what lies beneath (a wing of the butterfly),
        // not tinted by its own halo.
        const QRgb half = halfway.pixel(centre);
        const QRgb beneath = hidden.pixel(centre);
        const int got[] = {qRed(half), qGreen(half), qBlue(half)};
        const int under[] = {qRed(beneath), qGreen(beneath), qBlue(beneath)};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(got[i] - (255 + under[i]) / 2.0) <= 2,
                     qPrintable(QColor(half).name()));
        for (QPoint step : {QPoint(0, -1), QPoint(1, 0), QPoint(1, -1), QPoint(-1, -1)}) {
            const auto at = [&](const QImage &image, int k) {
                return image.pixelColor(centre + k * step);
            };
            const QByteArray ray =
                QByteArray::number(step.x()) + "," + QByteArray::number(step.y());
            // The glyph and its anti-aliased edge.
            int edge = 0;
            while (at(shown, edge).red() > 200 && edge < 20)
                ++edge;
            QVERIFY2(edge >= 3 && edge < 12, ray + " edge " + QByteArray::number(edge));
            for (int k = edge + 1; k <= edge + 3; ++k) {
                const QColor c = at(shown, k);
                const QByteArray where =
                    ray + " k " + QByteArray::number(k) + " " + c.name().toLatin1();
                QVERIFY2(near(at(hidden, k).rgb(), ground), where);
                QVERIFY2(c.blue() > c.red() + 40 && c.green() > c.red() + 15, where);
                QVERIFY2(c.blue() > qBlue(ground) + 40, where);
            }
            const auto lightness = [&](int k) {
                const QColor c = at(shown, k);
                return c.red() + c.green() + c.blue();
            };
            for (int k = edge; k < edge + 16; ++k)
                QVERIFY2(lightness(k + 1) <= lightness(k) + 2, ray + " k " + QByteArray::number(k));
            QVERIFY2(near(at(shown, edge + 16).rgb(), ground), ray);
        }
    }

    // The glow spreads all round the mark, blue and fading outward, lies wholly inside its image
    // (nothing cut off at an edge) and beneath the mark, which it leaves as it was.
    void logoGlowSurroundsTheMark()
    {
        const QSizeF box(OrvaneMark::widthFor(50), 50);
        QRectF bareBounds;
        const QImage bare = OrvaneMark::render(box, 1, true, 0, bareBounds);
        QCOMPARE(bareBounds.topLeft(), QPointF(0, 0));
        QCOMPARE(bare.size(), QSize(122, 50));

        QRectF bounds;
        const QImage glowing = OrvaneMark::render(box, 1, true, 1, bounds);
        const QPoint origin = (-bounds.topLeft()).toPoint();
        const auto at = [&](double x, double y) {
            return glowing.pixelColor(origin + QPointF(x, y).toPoint());
        };
        // About 8 points left of the word, right of the butterfly, above the "o" and below the
        // keys.
        const QPointF around[] = {{-6, 30}, {box.width() + 6, 10}, {8, 12}, {40, 57}};
        for (QPointF p : around) {
            const QColor c = at(p.x(), p.y());
            QVERIFY2(c.alpha() > 8 && c.blue() > c.red(),
                     qPrintable(QStringLiteral("%1,%2: %3")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(c.name(QColor::HexArgb))));
        }

        for (int y = 50; y + origin.y() + 1 < glowing.height(); ++y)
            QVERIFY2(at(40, y + 1).alpha() <= at(40, y).alpha(), qPrintable(QString::number(y)));
        for (int x = 0; x < glowing.width(); ++x) {
            QVERIFY(qAlpha(glowing.pixel(x, 0)) <= 1);
            QVERIFY(qAlpha(glowing.pixel(x, glowing.height() - 1)) <= 1);
        }

        int opaque = 0;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x)
                if (qAlpha(bare.pixel(x, y)) == 255) {
                    ++opaque;
                    QCOMPARE(glowing.pixel(origin + QPoint(x, y)), bare.pixel(x, y));
                }
        QVERIFY(opaque > 500);
    }

    // With motion allowed the logo flashes 0.6 s after it may: glow and sparkle swell together
    // to full and fall back to nothing, the glow steadily both ways, at no more than 30 frames a
    // second, and nothing is left lit between flashes.
    void shimmerFlashesOnTheBeatAndSettles()
    {
        QQuickItem *logo = item("logo");
        logo->setProperty("glow", 0.0);
        logo->setProperty("spark", 0.0);
        QSignalSpy changes(logo, SIGNAL(glowChanged()));
        QList<double> glow;
        double spark = 0;
        QElapsedTimer since;
        since.start();
        SystemEvents::shared()->setApplicationActive(true);
        SystemEvents::shared()->setReduceMotion(false);
        const auto sample = [&] {
            const double g = logo->property("glow").toDouble();
            if (glow.isEmpty() || glow.last() != g)
                glow << g;
            spark = std::max(spark, logo->property("spark").toDouble());
        };
        while (since.elapsed() < 8000 && (glow.size() < 3 || glow.last() > 0)) {
            QTest::qWait(4);
            sample();
        }
        const qint64 flashMs = since.elapsed();
        SystemEvents::shared()->setReduceMotion(true);

        QVERIFY2(glow.size() >= 10, qPrintable(QString::number(glow.size())));
        QCOMPARE(glow.last(), 0.0);
        QCOMPARE(logo->property("spark").toDouble(), 0.0);
        QVERIFY(spark >= 0.9);
        const auto peak = std::max_element(glow.begin(), glow.end());
        QVERIFY(*peak >= 0.9);
        QVERIFY(std::is_sorted(glow.begin(), peak + 1));
        QVERIFY(std::is_sorted(peak, glow.end(), std::greater<double>()));
        // 0.6 s wait and a 2.72 s flash: at most 30 steps a second with a few to spare.
        QVERIFY2(changes.count() <= 30 * flashMs / 1000 + 4,
                 qPrintable(QStringLiteral("%1 steps in %2 ms").arg(changes.count()).arg(flashMs)));
    }
};

QTEST_MAIN(TestLakeShadow)
#include "tst_lakeshadow.moc"
