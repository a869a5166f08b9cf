pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Orvane

// An entry of a LakeMenu: the palette's text on the menu's surface, the accent behind the entry
// under the pointer or the keyboard, a check mark before the entry that is `marked` (the current
// choice).
T.MenuItem {
    id: root

    property bool marked: false

    readonly property var lakePalette: root.menu && root.menu.lakePalette ? root.menu.lakePalette : undefined

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: 13
    Accessible.name: root.text
    // The marked entry is heard as checked.
    checkable: root.marked
    checked: root.marked
    onToggled: Qt.callLater(() => root.checked = Qt.binding(() => root.marked))

    contentItem: Text {
        text: (root.marked ? "✓ " : "") + root.text
        font: root.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: !root.lakePalette ? "black"
               : root.highlighted ? root.lakePalette.primaryInk : root.lakePalette.text
        opacity: root.enabled ? 1 : 0.45
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 30
        radius: 6
        color: root.lakePalette ? root.lakePalette.accent : "lightsteelblue"
        opacity: root.highlighted ? (root.down ? 1 : 0.85) : 0
    }
}
