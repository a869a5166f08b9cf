import QtQuick
import QtQuick.Templates as T
import Orvane

// A rounded-border text field in the sheet's colours.
T.TextField {
    id: root

    LakeFocusRing { gap: 1 }

    readonly property var lakePalette: root.Lake.palette

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    leftPadding: 9
    rightPadding: 9
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: 13
    color: root.lakePalette.text
    selectionColor: Qt.alpha(root.lakePalette.accent, 0.35)
    selectedTextColor: root.lakePalette.text
    verticalAlignment: TextInput.AlignVCenter
    Accessible.name: root.placeholderText

    Text {
        id: placeholder
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height - root.topPadding - root.bottomPadding
        text: root.placeholderText
        font: root.font
        color: root.lakePalette.secondary
        opacity: 0.8
        verticalAlignment: root.verticalAlignment
        elide: Text.ElideRight
        visible: !root.length && !root.preeditText
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 28
        radius: 6
        color: Qt.alpha(root.lakePalette.text, 0.05)
        border.width: root.activeFocus ? 1.5 : 1
        border.color: root.activeFocus ? root.lakePalette.accent : root.lakePalette.border
    }
}
