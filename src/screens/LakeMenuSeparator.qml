import QtQuick
import QtQuick.Templates as T

// A hairline between groups of a LakeMenu, in the palette's border colour.
T.MenuSeparator {
    id: root

    property var lakePalette

    implicitWidth: 180
    implicitHeight: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: Rectangle {
        implicitHeight: 1
        color: root.lakePalette ? root.lakePalette.border : "#40808080"
    }
}
