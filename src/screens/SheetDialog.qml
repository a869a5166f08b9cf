pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Orvane

// A small modal question over a sheet: a title, an optional message and extra content, and the
// buttons given in `buttons`. Any of its buttons closes it. A dialog, so that a screen reader
// names it by its `title` (the question) and reads its message with it.
T.Dialog {
    id: root

    required property var lakePalette
    property string message
    default property alias content: extra.data
    property alias buttons: buttonRow.data
    // The button Enter presses and that has the focus when nothing else takes it; Escape cancels.
    property Item defaultButton

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, parent ? parent.width - 40 : 380)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    Overlay.modal: Rectangle { color: Qt.alpha("black", 0.18) }

    onOpened: if (root.defaultButton && !root.contentItem.activeFocus) root.defaultButton.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        radius: 12
        color: root.lakePalette.panel
        border.width: 1
        border.color: root.lakePalette.border
    }

    contentItem: ColumnLayout {
        spacing: 12
        Keys.onReturnPressed: if (root.defaultButton && root.defaultButton.enabled) root.defaultButton.clicked()
        Keys.onEnterPressed: if (root.defaultButton && root.defaultButton.enabled) root.defaultButton.clicked()
        Lake.palette: root.lakePalette
        Lake.contourSurface: Lake.Panel

        LakeText {
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        LakeText {
            Layout.fillWidth: true
            visible: root.message !== ""
            text: root.message
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            id: extra
            Layout.fillWidth: true
            visible: children.length > 0
        }
        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignRight
            spacing: 10
        }
    }
}
