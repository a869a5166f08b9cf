pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Orvane

// Presents a sheet modally over the window while `shown` is set, in the colours of the displayed
// minute. The sheet is made afresh on every opening, so it starts from its initial view state;
// it closes through its own `dismiss()` signal or Escape, and `dismissed` then tells the owner.
// A dialog, so that a screen reader names it by its `title`.
T.Dialog {
    id: root

    required property RadioHome home
    // The main screen: the window-wide keys work over the sheet too.
    required property Item screen
    property bool shown: false
    // The sheet's QML type in this module, e.g. "SceneSheet"; it takes `home` and signals dismiss().
    property string sheet
    property real sheetWidth: 600
    // 0: as tall as the sheet's content.
    property real sheetHeight: 0
    readonly property Item sheetItem: loader.item
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(root.sheetWidth, parent.width - 24)
    height: Math.min(root.sheetHeight > 0 ? root.sheetHeight : loader.implicitHeight, parent.height - 24)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Rectangle {
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: root.home.palette.border
    }

    Overlay.modal: Rectangle { color: Qt.alpha("black", 0.28) }

    onShownChanged: root.shown ? root.open() : root.close()
    // The item that had the keys before the sheet; they go back to it, ring shown, afterwards.
    property Item opener: null
    onAboutToShow: {
        root.opener = root.screen.keysAt
        loader.setSource(Qt.resolvedUrl(root.sheet + ".qml"), { "home": root.home, "objectName": root.sheet })
    }
    // A sheet that has a first field to type into takes the keys there.
    onOpened: if (loader.item && typeof loader.item.takeFocus === "function") loader.item.takeFocus()
    // Given back while the sheet still closes: once it has closed, Qt Quick hands the keys to
    // the window's content without showing where they are.
    onAboutToHide: {
        const opener = root.opener
        root.opener = null
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        loader.source = ""
        root.dismissed()
    }

    contentItem: Loader {
        id: loader
        clip: true
        Lake.palette: root.home.palette
        Lake.lightPosition: root.home.lightPosition
    }

    WindowShortcuts {
        screen: root.screen
        active: root.opened
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onDismiss() { root.close() }
    }
}
