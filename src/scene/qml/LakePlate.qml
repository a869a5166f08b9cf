import QtQuick
import Orvane.Lake

// A translucent rounded plate behind a group; text on it gets no outline.
Item {
    id: root

    default property alias content: holder.data
    property real radius: 12
    property real horizontal: 12
    property real vertical: 6

    implicitWidth: holder.childrenRect.width + 2 * horizontal
    implicitHeight: holder.childrenRect.height + 2 * vertical

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Qt.alpha(root.Lake.palette.panel, 0.36)
        border.width: 1
        border.color: Qt.alpha(root.Lake.palette.text, 0.09)
    }

    Item {
        id: holder
        x: root.horizontal
        y: root.vertical
        width: root.width - 2 * root.horizontal
        height: root.height - 2 * root.vertical
        Lake.contourSurface: Lake.NoContour
    }
}
