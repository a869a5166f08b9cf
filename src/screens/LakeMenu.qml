pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Orvane

// A menu in the colours of the shown minute. It stays inside the window: a list taller than the
// window scrolls with the wheel, by dragging its bar, and follows the highlighted entry when
// moved through with the arrow keys. Entries made from a model go through `entries` so they keep
// their place among the fixed ones whatever the model does.
T.Menu {
    id: root

    // The palette of the place the menu opens from (the popup itself lives outside the screen).
    readonly property var lakePalette: root.parent ? root.parent.Lake.palette : undefined

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 8
    padding: 4
    focus: true
    delegate: LakeMenuItem {}

    // The keys go back to the button the menu opened from, with its ring showing (given while
    // the menu still closes: once it has closed, Qt Quick gives them back without the ring).
    onAboutToHide: if (root.parent && root.parent.visible && root.parent.activeFocusOnTab)
                  root.parent.forceActiveFocus(Qt.TabFocusReason)

    // Takes an entry made by an Instantiator out again without destroying it (its maker does).
    function takeEntry(entry: QtObject) {
        for (let i = 0; i < root.count; ++i) {
            if (root.itemAt(i) === entry) {
                root.takeItem(i)
                return
            }
        }
    }

    contentItem: ListView {
        objectName: "menuList"
        implicitHeight: contentHeight
        model: root.contentModel
        interactive: Window.window ? contentHeight + root.topPadding + root.bottomPadding > root.height : false
        clip: true
        currentIndex: root.currentIndex
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "menuScrollBar"
            policy: parent.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 36
        radius: 9
        color: root.lakePalette ? root.lakePalette.bottom : "white"
        border.width: 1
        border.color: root.lakePalette ? root.lakePalette.border : "gray"

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.lakePalette ? Qt.alpha(root.lakePalette.panel, 0.85) : "transparent"
        }
    }
}
