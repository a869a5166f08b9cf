pragma ComponentBehavior: Bound
import QtQuick
import Orvane

// The on/off button of an ambient layer: tinted with a small pause badge while on.
LakeButton {
    id: root

    required property bool on
    required property string label

    checkable: true
    isOn: root.on
    implicitWidth: 52
    implicitHeight: 38
    symbolSize: 20
    Accessible.name: root.label
    help: root.label

    background: Rectangle {
        radius: 16
        color: root.on ? Qt.alpha(root.lakePalette.accent, 0.16) : "transparent"

        LakeIcon {
            objectName: "pauseBadge"
            visible: root.on
            symbol: "pause.fill"
            size: 8
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 5
            anchors.rightMargin: 5
        }
    }
}
