pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Orvane

// The application's one window.
ApplicationWindow {
    id: window

    required property RadioHome home

    // What plays, so the task switcher shows it.
    title: window.home.hasCurrent && window.home.currentTitle !== "" ? window.home.currentTitle + " — Orvane" : "Orvane"
    width: 740
    height: 830
    minimumWidth: 740
    minimumHeight: Math.max(650, Math.ceil(mainScreen.contentHeight))
    visible: true
    font.family: "Noto Sans CJK JP"
    color: window.home.palette.bottom

    MainScreen {
        id: mainScreen
        objectName: "mainScreen"
        anchors.fill: parent
        home: window.home
    }
}
