import QtQuick
import Orvane.Lake

// The opaque surface of a sheet: text on it measures its contrast against the panel colour only.
// Controls inside take `accent` as their tint.
Item {
    id: root

    default property alias content: holder.data
    readonly property color ink: root.Lake.palette.text
    readonly property color accent: root.Lake.palette.accent

    Rectangle {
        // Reaches under the window's edges.
        anchors.fill: parent
        anchors.margins: -2
        color: root.Lake.palette.panel
    }

    Item {
        id: holder
        anchors.fill: parent
        Lake.contourSurface: Lake.Panel
    }
}
