pragma ComponentBehavior: Bound
import QtQuick
import Orvane.Lake

// The wave symbol that sways and floats while music plays. The motion is a transform on an
// unchanged drawing (no repaint per frame) and stops, snapping upright, whenever nobody can see it.
Item {
    id: root

    property bool isPlaying: false
    property bool reduceMotion: SystemEvents.reduceMotion
    readonly property bool moving: motion.running
    readonly property var lakePalette: root.Lake.palette

    implicitWidth: 96
    implicitHeight: 96
    enabled: false
    Accessible.ignored: true

    Item {
        id: container
        anchors.fill: parent
        transform: [
            Rotation { id: rock; origin.x: container.width / 2; origin.y: container.height / 2 },
            Translate { id: lift }
        ]

        LakeGlyph {
            objectName: "waveArtwork"
            anchors.centerIn: parent
            width: 52
            height: 52
            shape: LakeGlyph.Waves
            color: Qt.alpha(root.lakePalette.accent, 0.88)
            contour: root.lakePalette.logoContour
            edge: root.lakePalette.edge
        }
    }

    // An eight-second sway (tilt left and up, back, right and down, back), stepped 5 times a
    // second on the window's frame beat: the motion is small and slow (a step turns it by half a
    // degree and lifts it by less than half a pixel at most, too little to see as a step), and
    // each step redraws the window's changed part.
    LakeBeat {
        id: motion
        property real started: 0
        framesPerSecond: 5
        running: root.isPlaying && !root.reduceMotion && root.visible
                 && SystemEvents.windowVisible && !SystemEvents.screensAsleep
        onRunningChanged: {
            if (running) {
                started = Date.now()
            } else {
                rock.angle = 0
                lift.y = 0
            }
        }
        onBeat: {
            const wave = Math.sin(2 * Math.PI * ((Date.now() - started) % 8000) / 8000)
            rock.angle = -3 * wave
            lift.y = -2.5 * wave
        }
    }
}
