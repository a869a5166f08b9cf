pragma ComponentBehavior: Bound
import QtQuick

// Tells a screen reader of a change the listener did not ask for (a new track, a notice, a
// saved note, how many tracks a search found). Qt Quick has no way to announce; a screen reader
// speaks an object heard as a notification when it appears, so `say()` makes this one appear
// anew with the message. It draws nothing.
Item {
    id: root

    property string message

    function say(text: string) {
        if (text === "")
            return
        root.visible = false
        root.message = text
        root.visible = true
    }

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: root.message
}
