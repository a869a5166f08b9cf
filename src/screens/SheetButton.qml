pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Orvane

// The plain push button of the sheets: a quiet bordered label, apart from the lake buttons.
// `destructive` tints the label for actions that remove something.
T.Button {
    id: root

    property bool destructive: false
    readonly property var lakePalette: root.Lake.palette

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: 13
    opacity: enabled ? 1 : 0.4
    Accessible.name: root.text
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    LakeFocusRing { gap: 1 }

    contentItem: Text {
        text: root.text
        font: root.font
        color: root.destructive ? root.lakePalette.destructiveInk : root.lakePalette.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 56
        implicitHeight: 28
        radius: 7
        color: Qt.alpha(root.lakePalette.text, root.down ? 0.16 : root.hovered ? 0.1 : 0.06)
        border.width: 1
        border.color: root.visualFocus ? root.lakePalette.accent : root.lakePalette.border
    }
}
