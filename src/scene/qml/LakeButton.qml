pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Orvane.Lake

// The scene's button: plain (accent label on the panel gradient) or primary (dark label on the
// accent gradient); it sinks 1 point with a tight shadow while pressed and fades when disabled.
T.Button {
    id: root

    property bool primary: false
    // A named symbol shown before the label (or alone); `help` is the tooltip and the accessible
    // description.
    property string symbol
    property real symbolSize: root.font.pixelSize + 2
    property string help
    // The key that does the same from anywhere in the window, shown after the help in the tooltip.
    property string shortcut
    // A toggle (`checkable`) is checked while `isOn`, the state its owner keeps: a press asks
    // the owner for the change, which comes back through `isOn`; a screen reader hears it as
    // checked or not.
    property bool isOn: false
    readonly property string tip: root.help !== "" && root.shortcut !== ""
                                  ? root.help + "（" + root.shortcut + "）" : root.help + root.shortcut
    readonly property color ink: root.primary ? root.lakePalette.primaryInk : root.lakePalette.accent
    readonly property var lakePalette: root.Lake.palette

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    opacity: enabled ? 1 : 0.4
    transform: Translate { y: root.down ? 1 : 0 }

    leftPadding: 10
    rightPadding: 10
    Accessible.description: root.help
    checked: root.isOn
    // The press flipped `checked` itself; once the owner has answered, it follows `isOn` again
    // (unchanged when the owner took the change, back when it refused it).
    onToggled: Qt.callLater(() => root.checked = Qt.binding(() => root.isOn))
    ToolTip.visible: root.hovered && root.tip !== ""
    ToolTip.delay: 700
    ToolTip.text: root.tip
    // Enter presses the focused button as Space does.
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    LakeFocusRing {}

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6

            LakeIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.symbol !== ""
                symbol: root.symbol
                size: root.symbolSize
                color: root.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.text !== ""
                text: root.text
                font: root.font
                color: root.ink
                Lake.contourSurface: Lake.NoContour
            }
        }
    }

    background: Item {
        implicitWidth: 44
        implicitHeight: 32

        LakeShadow {
            anchors.fill: parent
            cornerRadius: 16
            color: root.lakePalette.shadow
            opacity: root.down ? 0.07 : 0.23
            blurRadius: root.down ? 1 : 10
            offset: Qt.point(0, root.down ? 1 : 6)
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: (root.primary ? root.lakePalette.primaryGradient : root.lakePalette.buttonGradient)[0]
                }
                GradientStop {
                    position: 1
                    color: (root.primary ? root.lakePalette.primaryGradient : root.lakePalette.buttonGradient)[1]
                }
            }
            border.width: 1
            border.color: root.primary ? root.lakePalette.primaryBorder : root.lakePalette.border
        }
    }
}
