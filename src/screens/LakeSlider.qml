pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Orvane

// A 0–1 slider tinted in the scene's accent colour.
T.Slider {
    id: root

    property color tint: root.Lake.palette.accent
    // Heard as a percentage, "40%": a screen reader speaks a number value bare ("40"), so the
    // slider offers none and gives the text as its description, read with its name. A change is
    // announced when the key or the pointer lets go (the bridge sends a new description without
    // its text, which the reader then cannot speak); a drag is not announced at every step.
    readonly property string valueText: Number(root.value * 100).toLocaleString(Qt.locale(), "f", 0) + "%"
    Accessible.description: root.valueText
    property real valueAtPress
    onPressedChanged: {
        if (root.pressed)
            root.valueAtPress = root.value
        else if (root.value !== root.valueAtPress)
            announcer.say(root.valueText)
    }

    Announcer {
        id: announcer
    }

    from: 0
    to: 1
    implicitWidth: 160
    implicitHeight: 24
    padding: 6

    LakeFocusRing { gap: 0 }

    background: Item {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: root.availableWidth
        height: 4

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Qt.alpha(root.tint, 0.18)
        }
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: root.tint
        }
    }

    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        width: 16
        height: 16
        radius: 8
        color: root.pressed ? Qt.lighter(root.Lake.palette.panel, 1.1) : root.Lake.palette.panel
        border.width: 1
        border.color: Qt.alpha(root.tint, 0.6)
        visible: root.enabled || root.value > 0
    }
}
