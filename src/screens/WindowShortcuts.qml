pragma ComponentBehavior: Bound
import QtQuick

// The keys that work from anywhere in the window. A shortcut is not heard while a modal popup
// other than its own is open, so every sheet holds a set of these as the main screen does; each
// key has a modifier (or is F1) so it never takes a key from a focused button or field.
Item {
    id: root

    // The main screen, which does what the keys ask.
    required property Item screen
    property bool active: true

    Shortcut {
        objectName: "playShortcut"
        enabled: root.active
        sequence: "Ctrl+Space"
        onActivated: root.screen.togglePlay()
    }
    Shortcut {
        enabled: root.active
        sequence: "Ctrl+Right"
        onActivated: root.screen.nextTrack()
    }
    Shortcut {
        enabled: root.active
        sequence: "Ctrl+F"
        onActivated: root.screen.openLibrary()
    }
    Shortcut {
        enabled: root.active
        sequence: "Ctrl+E"
        onActivated: root.screen.toggleEnvironment()
    }
    Shortcut {
        enabled: root.active
        sequence: "F1"
        onActivated: root.screen.openAbout()
    }
}
