import QtQuick
import QtQuick.Templates as T
import Orvane

// A borderless button that is only a symbol; it names itself through Accessible.name.
T.Button {
    id: root

    property string symbol

    implicitWidth: 28
    implicitHeight: 28
    opacity: enabled ? (root.down ? 0.6 : 1) : 0.35

    LakeFocusRing { gap: 0 }

    contentItem: Item {
        LakeIcon {
            anchors.centerIn: parent
            symbol: root.symbol
            size: 19
        }
    }
    background: Rectangle {
        radius: 14
        color: root.hovered ? Qt.alpha(root.Lake.palette.accent, 0.12) : "transparent"
    }
}
