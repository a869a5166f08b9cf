// The clock dial's geometry and keys, the logo's proportions and the button's disabled look,
// on real QML items rendered offscreen.
#include "scene/LakeDialFace.h"
#include "scene/OrvaneMark.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <numbers>

// One engine and one window serve all the tests, so the items keep what an earlier test did to
// them. The tests that read the dial's minute therefore set it first.
class TestLakeControls : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;

    // Finds an item by the objectName given in the QML of initTestCase(); a name that isn't there
    // gives null.
    QQuickItem *item(const char *name) const
    {
        return m_window->findChild<QQuickItem *>(QLatin1String(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_engine.loadData(R"(
import QtQuick
import Orvane.Lake
Window {
    width: 300; height: 200; visible: true
    LakeLightDial { objectName: "dial"; x: 20; y: 20; minute: 0 }
    OrvaneLogo { objectName: "logo"; x: 100; y: 20; markHeight: 50 }
    LakeButton { objectName: "button"; x: 100; y: 100; text: "再生"; enabled: false }
}
)");
        QVERIFY(!m_engine.rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void pointToMinute_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("minute");
        // The centre of the face in its own coordinates. at() measures degrees clockwise from the
        // top: 90 lies to the right, 180 at the bottom.
        const QPointF c(29, 29);
        const auto at = [&](double degrees, double radius) {
            const double t = degrees * std::numbers::pi / 180;
            return QPointF(c.x() + radius * std::sin(t), c.y() - radius * std::cos(t));
        };
        // The face shows 24 hours with 00:00 at the bottom, so one degree is 1440 / 360 = 4
        // minutes and the top is 720.
        QTest::newRow("top") << at(0, 20) << 720;
        QTest::newRow("right") << QPointF(50, 29) << 1080;
        QTest::newRow("below") << QPointF(29, 50) << 0;
        QTest::newRow("left") << QPointF(8, 29) << 360;
        QTest::newRow("one degree past the top") << at(1, 20) << 724;
        // Clockwise from the bottom (00:00) the day begins; just before it, it ends.
        QTest::newRow("a bit left of the bottom") << at(182, 20) << 8;
        // 178 degrees is 2 short of the bottom: 2 * 4 = 8 minutes before the day ends, and 1440 -
        // 8 = 1432.
        QTest::newRow("a bit right of the bottom") << at(178, 20) << 1432;
        // (31, 31) lies about 2.83 from the centre, too near to give a direction.
        QTest::newRow("within 3 of the centre keeps the minute") << QPointF(31, 31) << -7;
        QTest::newRow("just outside the centre") << at(90, 3.2) << 1080;
    }

    void pointToMinute()
    {
        QFETCH(QPointF, point);
        QFETCH(int, minute);
        auto *face = item("dial")->findChild<LakeDialFace *>();
        QVERIFY(face);
        // -7 is passed as the minute to keep. No point on the face stands for it, so it can't be
        // mistaken for a computed result.
        QCOMPARE(face->minuteAt(point.x(), point.y(), -7), minute);
    }

    void arrowKeysWrapAndCommitOnce_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("down at midnight") << 0 << int(Qt::Key_Down) << 1439;
        QTest::newRow("up at the day's end") << 1439 << int(Qt::Key_Up) << 0;
        QTest::newRow("right") << 65 << int(Qt::Key_Right) << 66;
        QTest::newRow("left") << 65 << int(Qt::Key_Left) << 64;
        QTest::newRow("page up an hour") << 65 << int(Qt::Key_PageUp) << 125;
        // 30 - 60 = -30, which wraps to 1440 - 30 = 1410.
        QTest::newRow("page down past midnight") << 30 << int(Qt::Key_PageDown) << 1410;
    }

    void arrowKeysWrapAndCommitOnce()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, result);
        QQuickItem *dial = item("dial");
        dial->setProperty("minute", start);
        // The window sends key events to its focused item, so without this the dial would not see
        // the key.
        dial->forceActiveFocus();
        // Created after the minute is set, so that only the key press is counted.
        QSignalSpy commits(dial, SIGNAL(commit()));
        QTest::keyClick(m_window, Qt::Key(key));
        QCOMPARE(dial->property("minute").toInt(), result);
        QCOMPARE(commits.count(), 1);
    }

    void dialReadsItsTime()
    {
        QQuickItem *dial = item("dial");
        dial->setProperty("minute", 65);
        QCOMPARE(dial->property("timeText").toString(), QStringLiteral("01:05"));
        // What a screen reader is given: the time, as the text of its value and its description.
        QCOMPARE(dial->property("valueText").toString(), QStringLiteral("01:05"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dial);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("01:05"));
    }

    void logoProportions()
    {
        QQuickItem *logo = item("logo");
        // The width keeps the ratio that widthFor(176) shows below: 426 / 176 * 50 is about
        // 121.02.
        QVERIFY(std::abs(logo->implicitWidth() - 121.02) < 0.01);
        QCOMPARE(logo->implicitHeight(), 50.0);
        QVERIFY(std::abs(OrvaneMark::widthFor(176) - 426) < 1e-9);
    }

    void disabledButtonFades()
    {
        QQuickItem *button = item("button");
        // Relies on enabled: false from the loaded QML, since the test turns the button on and
        // leaves it so.
        QCOMPARE(button->opacity(), 0.4);
        button->setEnabled(true);
        QCOMPARE(button->opacity(), 1.0);
    }
};

QTEST_MAIN(TestLakeControls)
#include "tst_lakecontrols.moc"
