pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The playing track's progress: a thin capsule with elapsed and total time under it.
Column {
    id: root

    required property RadioHome home
    readonly property PlaybackPosition position: root.home.playbackPosition
    // What the bar and the clocks show. While the track moves they are taken on the window's
    // frame beat, five times a second like the position itself, so that they change in the
    // frames the swaying wave already draws; otherwise at once.
    property real progress: 0
    property real elapsed: 0
    property real length: 0

    function sample() {
        progress = position.progress
        elapsed = position.elapsed
        length = position.length
    }

    Component.onCompleted: sample()

    LakeBeat {
        id: beat
        framesPerSecond: 5
        running: root.home.radio.isPlaying && root.visible
        onBeat: root.sample()
        onRunningChanged: root.sample()
    }

    // A new track (another length, or the time running back to its start) shows at once, so
    // the old track's time is never seen against the new one.
    Connections {
        target: root.position
        function onProgressChanged() { if (!beat.running) root.sample() }
        function onElapsedChanged() {
            if (!beat.running || root.position.elapsed < root.elapsed)
                root.sample()
        }
        function onLengthChanged() { root.sample() }
    }

    spacing: 6

    Item {
        width: root.width
        height: 5

        Rectangle {
            anchors.fill: parent
            radius: 2.5
            color: Qt.alpha(root.Lake.palette.accent, 0.15)
        }
        Rectangle {
            objectName: "timelineFill"
            width: parent.width * Math.max(0, Math.min(1, root.progress))
            height: parent.height
            radius: 2.5
            color: root.Lake.palette.accent
        }
    }

    Item {
        width: root.width
        height: elapsedPlate.implicitHeight

        LakePlate {
            id: elapsedPlate
            radius: 8
            horizontal: 8
            vertical: 2
            LakeText {
                objectName: "elapsedText"
                text: root.home.clockText(root.elapsed)
                font.pixelSize: 12
                font.family: "monospace"
                Lake.secondaryInk: true
            }
        }
        LakePlate {
            anchors.right: parent.right
            radius: 8
            horizontal: 8
            vertical: 2
            LakeText {
                objectName: "lengthText"
                text: root.home.clockText(root.length)
                font.pixelSize: 12
                font.family: "monospace"
                Lake.secondaryInk: true
            }
        }
    }
}
