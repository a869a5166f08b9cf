pragma ComponentBehavior: Bound
import QtQuick
import Orvane.Lake

// Text over the lake with the thin opposite-tone outline it needs where contrast runs low.
// The outline strength comes from the inherited palette, surface and secondary flag.
Text {
    id: root

    readonly property real contourAmount: root.Lake.textContour

    color: root.Lake.secondaryInk ? root.Lake.palette.secondary : root.Lake.palette.text
    // Read out as it stands (a plain Text made before assistive technology attached is not).
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Item {
        z: -1
        width: root.width
        height: root.height
        opacity: root.contourAmount
        visible: opacity > 0
        // Drawn as one layer so overlapping copies make one outline of the given opacity.
        layer.enabled: visible
        Accessible.ignored: true

        Repeater {
            model: [Qt.point(0.6, 0), Qt.point(-0.6, 0), Qt.point(0, 0.6), Qt.point(0, -0.6)]
            Text {
                required property point modelData
                x: modelData.x
                y: modelData.y
                width: root.width
                height: root.height
                text: root.text
                font: root.font
                textFormat: root.textFormat
                wrapMode: root.wrapMode
                elide: root.elide
                horizontalAlignment: root.horizontalAlignment
                verticalAlignment: root.verticalAlignment
                lineHeight: root.lineHeight
                color: root.Lake.palette.edge
            }
        }
    }
}
