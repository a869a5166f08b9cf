pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvane.Lake

// The 24-hour clock dial with which the listener picks the minute that colours the scene.
// `minute` follows every drag position; `commit()` fires once per finished change.
Item {
    id: root

    property int minute: 720
    signal commit()

    function step(delta) {
        root.minute = (root.minute + delta + 1440) % 1440
        root.commit()
    }

    implicitWidth: 58
    implicitHeight: 58
    activeFocusOnTab: true

    LakeFocusRing { gap: 0 }

    // The minute as a time, "01:05". Assistive technology carries a value only as a number (the
    // minute of the day, "61"), so the dial states `valueText` instead: it is heard as the
    // description, read with the dial's name. A changed description reaches a screen reader
    // without its text, so the screen that holds the dial announces the time it is set to.
    readonly property string timeText: String(Math.floor(root.minute / 60)).padStart(2, "0") + ":"
                                       + String(root.minute % 60).padStart(2, "0")
    readonly property string valueText: root.timeText

    Accessible.role: Accessible.Dial
    Accessible.name: "ソルネの24時間時計"
    Accessible.description: root.timeText
    Accessible.onIncreaseAction: root.step(1)
    Accessible.onDecreaseAction: root.step(-1)

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Right) {
            root.step(1)
            event.accepted = true
        } else if (event.key === Qt.Key_Down || event.key === Qt.Key_Left) {
            root.step(-1)
            event.accepted = true
        } else if (event.key === Qt.Key_PageUp) {
            root.step(60)
            event.accepted = true
        } else if (event.key === Qt.Key_PageDown) {
            root.step(-60)
            event.accepted = true
        }
    }

    LakeDialFace {
        id: face
        anchors.fill: parent
        minute: root.minute
        palette: root.Lake.palette
        Accessible.ignored: true
    }

    MouseArea {
        id: drag
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        // Only the inscribed circle responds.
        containmentMask: face
        onPressed: mouse => { root.forceActiveFocus(); root.minute = face.minuteAt(mouse.x, mouse.y, root.minute) }
        onPositionChanged: mouse => {
            if (pressed)
                root.minute = face.minuteAt(mouse.x, mouse.y, root.minute)
        }
        onReleased: mouse => {
            root.minute = face.minuteAt(mouse.x, mouse.y, root.minute)
            root.commit()
        }
    }

    ToolTip.visible: drag.containsMouse && !drag.pressed
    ToolTip.delay: 800
    ToolTip.text: "針をドラッグして時刻を選びます。矢印キーで1分ずつ、PageUp・PageDownで1時間ずつ調整できます。"
}
