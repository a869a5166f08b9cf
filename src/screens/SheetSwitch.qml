pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Orvane

// A labelled on/off switch; the capsule fills with the accent colour while on.
T.Switch {
    id: root

    readonly property var lakePalette: root.Lake.palette

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + implicitIndicatorWidth + spacing + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding
    padding: 2
    spacing: 10
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.45
    Accessible.name: root.text

    LakeFocusRing { gap: 1 }

    indicator: Rectangle {
        x: root.leftPadding + root.contentItem.implicitWidth + root.spacing
        y: root.topPadding + (root.availableHeight - height) / 2
        implicitWidth: 38
        implicitHeight: 22
        radius: 11
        color: root.checked ? root.lakePalette.accent : Qt.alpha(root.lakePalette.text, 0.14)
        border.width: 1
        border.color: root.lakePalette.border

        Rectangle {
            x: root.checked ? parent.width - width - 2 : 2
            y: 2
            width: 18
            height: 18
            radius: 9
            color: "white"
            border.width: 1
            border.color: Qt.alpha("black", 0.12)
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: LakeText {
        leftPadding: 0
        text: root.text
        font: root.font
        verticalAlignment: Text.AlignVCenter
    }
}
