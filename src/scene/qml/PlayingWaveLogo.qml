pragma ComponentBehavior: Bound
import QtQuick
import Orvane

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

    ParallelAnimation {
        id: motion
        loops: Animation.Infinite
        running: root.isPlaying && !root.reduceMotion && root.visible
                 && SystemEvents.windowVisible && !SystemEvents.screensAsleep
        onRunningChanged: if (!running) { rock.angle = 0; lift.y = 0 }

        SequentialAnimation {
            NumberAnimation { target: rock; property: "angle"; from: 0; to: -3; duration: 2000; easing.type: Easing.InOutSine }
            NumberAnimation { target: rock; property: "angle"; to: 0; duration: 2000; easing.type: Easing.InOutSine }
            NumberAnimation { target: rock; property: "angle"; to: 3; duration: 2000; easing.type: Easing.InOutSine }
            NumberAnimation { target: rock; property: "angle"; to: 0; duration: 2000; easing.type: Easing.InOutSine }
        }
        SequentialAnimation {
            NumberAnimation { target: lift; property: "y"; from: 0; to: -2.5; duration: 2000; easing.type: Easing.InOutSine }
            NumberAnimation { target: lift; property: "y"; to: 0; duration: 2000; easing.type: Easing.InOutSine }
            NumberAnimation { target: lift; property: "y"; to: 2.5; duration: 2000; easing.type: Easing.InOutSine }
            NumberAnimation { target: lift; property: "y"; to: 0; duration: 2000; easing.type: Easing.InOutSine }
        }
    }
}
