// Renders the whole scene (background with its sky effects, rain, river and ripples, the dial
// and both logos) at fixed moments and saves one PNG per moment.
#include "common/LakeClock.h"
#include "common/Clock.h"
#include "common/SystemEvents.h"
#include "scene/LakeAtmospheres.h"
#include "scene/LakeSkyEffects.h"
#include "scene/RippleVisualState.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {

// A clock that stands still, so each picture shows one chosen moment.
class StillClock final : public Clock
{
public:
    // Wall time and monotonic seconds are separate values that main advances by hand, so nothing
    // read from this clock depends on how long a grab takes.
    QDateTime instant = QDateTime(QDate(2026, 6, 1), QTime(3, 0), Qt::UTC);
    double seconds = 5000;
    QDateTime now() const override { return instant; }
    double monotonic() const override { return seconds; }
};

// One row per picture. The loop in main first shows minute `before`, then switches to `minute`;
// both count from midnight, so 345 is 05:45.
struct Moment
{
    const char *name;
    int minute;
    bool rain;
    bool river;
    const char *tone; // empty: no ripples
    int before;       // minute shown first, so the change can start a burst or cloud
    bool rainOffToCloud;
    // Seconds put on the still clock between the change and the picture: the 0545 row is taken 1.6
    // s after the move from minute 340 to 345.
    double sinceChange;
};

// main drives this scene by string: it sets the window's properties and finds the atmospheres by
// objectName. A name changed on one side only still compiles, because setProperty just adds a
// dynamic property for a name it does not know, and the picture then ignores the value.
const char *sceneQml = R"(
import QtQuick
import Orvane.Lake
Window {
    id: win
    width: 740; height: 830; visible: true; color: "black"
    property int minute: 720
    property bool rainOn: true
    property bool showRain: false
    property bool showRiver: false
    property var tint: [0.16, 0.36, 0.43]
    property bool showRipple: false
    Item {
        anchors.fill: parent
        Lake.palette: LakeStyle.paletteAt(win.minute)
        Lake.lightPosition: LakeStyle.lightAt(win.minute)
        LakeBackground { anchors.fill: parent; minute: win.minute; rainEnabled: win.rainOn }
        RiverAtmosphere { objectName: "river"; anchors.fill: parent; visible: win.showRiver
                          lightPosition: parent.Lake.lightPosition }
        RippleAtmosphere { objectName: "ripple"; anchors.fill: parent; visible: win.showRipple
                           red: win.tint[0]; green: win.tint[1]; blue: win.tint[2] }
        RainAtmosphere { objectName: "rain"; anchors.fill: parent; visible: win.showRain
                         lightPosition: parent.Lake.lightPosition }
        Column {
            x: 24; y: 20; spacing: 14
            Row {
                spacing: 18
                OrvaneLogo { markHeight: 50 }
                LakeLightDial { minute: win.minute }
            }
            LakePlate {
                LakeText { text: "いまの時刻 " + Math.floor(win.minute / 60) + ":" + String(win.minute % 60).padStart(2, "0"); font.pixelSize: 15 }
            }
            LakeText { text: "湖のほとりで静かに"; font.pixelSize: 22 }
            Row {
                spacing: 12
                LakeButton { text: "  すべて再生  "; primary: true; height: 34 }
                LakeButton { text: "  環境音  "; height: 34 }
            }
        }
        Rectangle {
            x: win.width / 2 - 56; y: 300; width: 112; height: 112; radius: 56
            color: parent.Lake.palette.logoSurface
            border.color: parent.Lake.palette.logoBorder
            PlayingWaveLogo { anchors.centerIn: parent; isPlaying: false }
        }
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so this has to come
    // first. Offscreen rendering needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("scene-gallery");
    QDir().mkpath(out);

    const Moment moments[] = {
        {"0000", 0, false, true, "", 0, false, 0},
        {"0500", 300, false, false, "528", 300, false, 0},
        {"0545", 345, false, false, "", 340, false, 1.6},
        {"0615", 375, true, false, "", 375, false, 0},
        {"1200", 720, false, false, "", 720, true, 7},
        {"1736", 1056, true, true, "639", 1056, false, 0},
        {"1900", 1140, false, false, "852", 1140, false, 0},
    };

    // Declared before the engine so that it is destroyed after it; the scene's items are given its
    // address below.
    StillClock clock;
    QQmlApplicationEngine engine;
    engine.loadData(sceneQml);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    // No item in sceneQml carries this name, so it has to come from inside one of the components
    // used there.
    auto *sky = window->findChild<LakeSkyEffects *>(QStringLiteral("skyEffects"));
    sky->setClock(&clock);
    for (const char *name : {"rain", "river", "ripple"})
        window->findChild<LakeEffectItem *>(QString::fromLatin1(name))->setClock(&clock);
    // A still picture: no timelines.
    SystemEvents::shared()->setApplicationActive(true);

    int failures = 0;
    for (const Moment &m : moments) {
        // Start from the state before the change. The 100 s step puts the previous row's change
        // well into the past, and the first tick shows the sky effects the old minute before the
        // second tick shows them the new one.
        window->setProperty("rainOn", true);
        window->setProperty("minute", m.before);
        clock.seconds += 100;
        sky->tick();
        window->setProperty("showRain", m.rain);
        window->setProperty("showRiver", m.river);
        window->setProperty("showRipple", QByteArray(m.tone).size() > 0);
        // The tint uses the light of the final minute, not of `before`, since that is the light
        // the picture is taken in.
        const RippleRGB tint =
            FrequencyTint::components(QString::fromLatin1(m.tone), LakeClock::light(m.minute));
        window->setProperty("tint", QVariantList{tint.r, tint.g, tint.b});
        window->setProperty("minute", m.minute);
        if (m.rainOffToCloud)
            window->setProperty("rainOn", false);
        else
            window->setProperty("rainOn", m.rain);
        clock.seconds += m.sinceChange;
        // Moves wall time on by 12 min 57 s per row, so no two pictures share an instant: the
        // first is taken at 03:12:57 UTC, the second at 03:25:54.
        clock.instant = clock.instant.addSecs(777);
        sky->tick();
        for (const char *name : {"rain", "river", "ripple"})
            window->findChild<LakeEffectItem *>(QString::fromLatin1(name))->advanceFrame();
        // Runs the event loop for 150 ms so that work queued by the property changes is handled
        // before the grab.
        QEventLoop wait;
        QTimer::singleShot(150, &wait, &QEventLoop::quit);
        wait.exec();
        const QString file = out + QStringLiteral("/lake-%1.png").arg(QLatin1String(m.name));
        if (!window->grabWindow().save(file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(file));
        }
    }
    return failures == 0 ? 0 : 1;
}
