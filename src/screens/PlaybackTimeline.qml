pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The playing track's progress: a thin capsule with elapsed and total time under it.
Column {
    id: root

    required property RadioHome home
    readonly property real progress: root.home.playbackPosition.progress
    readonly property real elapsed: root.home.playbackPosition.elapsed
    readonly property real length: root.home.playbackPosition.length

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
