import QtQuick
import Orvane

// Underlined accent text that acts as a link.
LakeText {
    id: root

    signal activated()

    color: root.Lake.palette.accent
    font.pixelSize: 13
    font.underline: area.containsMouse
    Accessible.role: Accessible.Link
    Accessible.name: root.text
    Accessible.onPressAction: root.activated()
    activeFocusOnTab: true
    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()
    Keys.onSpacePressed: root.activated()

    LakeFocusRing { gap: 1 }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
