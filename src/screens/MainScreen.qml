pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The window's one screen: the lake behind everything and one centred column of controls.
Item {
    id: root

    required property RadioHome home

    property bool showScenes: false
    property bool showLibrary: false
    property bool showAbout: false
    property bool showEnvironment: false

    readonly property bool reduceMotion: SystemEvents.reduceMotion
    readonly property bool rainShown: LakeStyle.rainVisible(true, root.home.rain.running, root.home.rain.status)
    readonly property bool riverShown: LakeStyle.riverVisible(true, root.home.river.running, root.home.river.status)
    // Rain, river and ripple, together never stronger than two full effects.
    readonly property var intensities: LakeStyle.effectCombined([
        LakeStyle.effectValue(root.home.rain.volume, root.home.rainVisualsEnabled, root.rainShown),
        LakeStyle.effectValue(root.home.river.volume, root.home.riverVisualsEnabled, root.riverShown),
        LakeStyle.effectValue(root.home.frequency.volume, root.home.rippleVisualsEnabled, root.home.frequency.isPlaying)
    ], SystemEvents.reduceTransparency)
    // The least height the column fits in, the logo at its smallest, with the margins.
    readonly property real contentHeight: column.steadyHeight - logo.shrink + 60

    Lake.palette: root.home.palette
    Lake.lightPosition: root.home.lightPosition

    // What the window-wide keys do.
    function togglePlay() {
        if (!playButton.enabled || root.starting)
            return
        if (root.home.mix.active) {
            root.home.mix.toggle()
            return
        }
        // Starting makes the players, which can hold the window up for a moment the first
        // time: the button shows that it starts, and the start waits until that is drawn.
        root.starting = true
        startAnyway.restart()
    }
    property bool starting: false
    function startNow() {
        if (!root.starting)
            return
        root.starting = false
        startAnyway.stop()
        root.home.mix.toggle()
    }
    // The frame with the button starting is handed to the renderer just after this; the start
    // comes after that and the frame is drawn while the players are made.
    Connections {
        target: root.Window.window
        enabled: root.starting
        function onAfterAnimating() { Qt.callLater(root.startNow) }
    }
    // A window that draws nothing (hidden, minimised) starts without waiting for a frame.
    Timer {
        id: startAnyway
        interval: 300
        onTriggered: root.startNow()
    }
    function nextTrack() {
        if (nextButton.enabled)
            root.home.radio.next()
    }
    // Ctrl+F: the library with its search field taking the keys, also when it is open already.
    function openLibrary() {
        root.showScenes = false
        root.showAbout = false
        root.showEnvironment = false
        if (root.showLibrary && libraryPresenter.sheetItem)
            libraryPresenter.sheetItem.takeFocus()
        root.showLibrary = true
    }
    function openAbout() {
        root.showScenes = false
        root.showLibrary = false
        root.showEnvironment = false
        root.showAbout = true
    }
    function toggleEnvironment() {
        const open = !root.showEnvironment
        root.showScenes = false
        root.showLibrary = false
        root.showAbout = false
        root.showEnvironment = open
    }

    WindowShortcuts {
        screen: root
    }

    // What changes without the listener's doing is announced: the status ("再生中"), the title of
    // each new track, the notices; each by an announcer of its own, as they come close together.
    Announcer {
        id: statusAnnouncer
        objectName: "statusAnnouncer"
    }
    Announcer {
        id: trackAnnouncer
        objectName: "trackAnnouncer"
    }
    Announcer {
        id: noticeAnnouncer
        objectName: "noticeAnnouncer"
    }
    Connections {
        target: root.home
        function onStatusLineChanged() { statusAnnouncer.say(root.home.statusLine) }
        function onCurrentChanged() {
            if (root.home.hasCurrent && root.home.currentID !== root.announcedTrack) {
                root.announcedTrack = root.home.currentID
                trackAnnouncer.say(root.home.currentTitle)
            }
        }
    }
    property string announcedTrack
    // The item that has the keys, for the sheets to give them back to.
    readonly property Item keysAt: Window.activeFocusItem
    Connections {
        target: root.home.radio
        function onNoticeChanged() { noticeAnnouncer.say(root.home.radio.notice) }
    }
    Connections {
        target: root.home.mix
        function onPersistenceNoticeChanged() { noticeAnnouncer.say(root.home.mix.persistenceNotice) }
    }

    // --- the lake ------------------------------------------------------------------------

    LakeBackground {
        objectName: "background"
        anchors.fill: parent
        minute: root.home.minute
        rainEnabled: root.home.environment.rainEnabled
    }

    EffectLayer {
        id: rippleLayer
        objectName: "rippleLayer"
        anchors.fill: parent
        present: root.home.rippleVisualsEnabled && root.home.frequency.isPlaying
        strength: root.intensities[2]
        effect: "RippleEffect"
        screen: root
    }

    EffectLayer {
        id: riverLayer
        objectName: "riverLayer"
        anchors.fill: parent
        present: root.home.riverVisualsEnabled && root.riverShown
        strength: root.intensities[1]
        effect: "RiverEffect"
        screen: root
    }

    EffectLayer {
        id: rainLayer
        objectName: "rainLayer"
        anchors.fill: parent
        present: root.home.rainVisualsEnabled && root.rainShown
        strength: root.intensities[0]
        effect: "RainEffect"
        screen: root
    }

    // --- the column ----------------------------------------------------------------------

    // Centred in the window with at least 30 points around it. Its height leaves out how many
    // notices and problem lines show (their room is kept, as the rating row's is), so a notice,
    // a layer loading, the rating row or the reload button appearing never moves the controls;
    // only more lines than their room push the footer down, into the margin under it. The
    // window's minimum height follows this steady height, so it does not grow with them either.
    ColumnLayout {
        id: column
        readonly property real steadyHeight: column.implicitHeight - noticeArea.implicitHeight + noticeArea.room
        x: 30
        y: 30 + Math.max(0, Math.floor((root.height - 60 - column.steadyHeight) / 2))
        width: root.width - 60
        // As tall as it likes, less what the window lacks for its steady height (the logo gives
        // that up); lines beyond their room still push the footer into the margin.
        height: column.implicitHeight - Math.max(0, column.steadyHeight + 60 - root.height)
        spacing: 6

        // Header: logo, the two sheet buttons and, on the right, the clock dial.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 59
            spacing: 10

            Column {
                Layout.alignment: Qt.AlignTop
                spacing: 0
                OrvaneLogo { markHeight: 50 }
                LakeText {
                    text: "by ソルネ · β"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            LakeButton {
                objectName: "libraryButton"
                Layout.alignment: Qt.AlignTop
                implicitHeight: 32
                symbol: "music.note.list"
                text: "曲・マイリスト"
                shortcut: "Ctrl+F"
                font.pixelSize: 13
                onClicked: root.showLibrary = true
            }
            LakeButton {
                objectName: "aboutButton"
                Layout.alignment: Qt.AlignTop
                implicitHeight: 32
                symbol: "book.closed"
                text: "説明書"
                font.pixelSize: 13
                help: "使い方と利用上の注意"
                shortcut: "F1"
                onClicked: root.showAbout = true
            }
            Item { Layout.fillWidth: true }
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: Math.max(dial.width, realtimeSwitch.width)
                implicitHeight: 59

                LakeLightDial {
                    id: dial
                    objectName: "dial"
                    anchors.horizontalCenter: parent.horizontalCenter
                    onMinuteChanged: if (dial.minute !== root.home.minute) root.home.preview(dial.minute)
                    // The time chosen is announced: a screen reader cannot speak the dial's own
                    // change of description.
                    onCommit: {
                        root.home.commitPreview()
                        dialAnnouncer.say(dial.timeText)
                    }

                    Announcer {
                        id: dialAnnouncer
                        objectName: "dialAnnouncer"
                    }
                    Binding on minute { value: root.home.minute }
                }
                Button {
                    id: realtimeSwitch
                    objectName: "realtimeSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: dial.y + 73
                    flat: true
                    padding: 2
                    Accessible.name: "リアルタイム"
                    Accessible.description: root.home.realtime ? "オン" : "オフ"
                    checkable: true
                    checked: root.home.realtime
                    onClicked: root.home.toggleRealtime()
                    onToggled: Qt.callLater(() => realtimeSwitch.checked = Qt.binding(() => root.home.realtime))
                    LakeFocusRing { gap: 0 }
                    background: Rectangle {
                        radius: height / 2
                        color: Qt.alpha(root.Lake.palette.panel, 0.7)
                        border.width: 1
                        border.color: root.Lake.palette.border
                    }
                    contentItem: RealtimeLabel { isOn: root.home.realtime }
                }
            }
        }

        // The wave logo. On a screen too short for the whole column it gives up height first,
        // down to half its size.
        Item {
            id: logo
            readonly property real shrink: 56
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            Layout.minimumHeight: 112 - logo.shrink
            Layout.maximumHeight: 112
            implicitWidth: height
            implicitHeight: 112
            Accessible.ignored: true

            LakeShadow {
                anchors.fill: parent
                cornerRadius: width / 2
                color: root.Lake.palette.accent
                opacity: 0.055
                blurRadius: 16
                offset: Qt.point(0, 7)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: root.Lake.palette.logoSurface
                border.width: 1
                border.color: root.Lake.palette.logoBorder
            }
            PlayingWaveLogo {
                objectName: "waveLogo"
                anchors.centerIn: parent
                width: parent.height * 96 / 112
                height: width
                isPlaying: root.home.radio.isPlaying
                reduceMotion: root.reduceMotion
            }
        }

        // What plays: the scene or the list.
        LakePlate {
            Layout.alignment: Qt.AlignHCenter
            radius: 16
            horizontal: 24
            vertical: 5
            LakeText {
                objectName: "selectionName"
                text: root.home.selectionName
                font.pixelSize: 32
                font.weight: Font.Light
            }
        }

        // The current track and its list menu.
        LakePlate {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 42
            Layout.maximumWidth: root.width - 60
            radius: 13
            horizontal: 16
            vertical: 7

            Row {
                spacing: 8
                LakeText {
                    objectName: "currentTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.home.hasCurrent ? root.home.currentTitle : "今日も、心地よい音と。"
                    font.pixelSize: 20
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, root.width - 160)
                }
                LakeButton {
                    id: listMenuButton
                    objectName: "listMenuButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.home.hasCurrent
                    implicitWidth: 30
                    implicitHeight: 28
                    symbol: "text.badge.plus"
                    help: "この曲をプレイリストに追加"
                    Accessible.name: "この曲をプレイリストに追加"
                    background: Item {}
                    onClicked: listMenu.open()

                    LakeMenu {
                        id: listMenu
                        objectName: "listMenu"
                        y: listMenuButton.height

                        LakeMenuSeparator { lakePalette: listMenu.lakePalette }
                        LakeMenuItem {
                            objectName: "editLists"
                            text: "リストを作る・編集"
                            onTriggered: root.showLibrary = true
                        }
                    }
                    // The saved lists, always before the separator and in their stored order.
                    // The entries are made anew only when the number of lists changes: a list
                    // renamed, or the track put in or taken out, changes its entry in place, so
                    // the entry chosen stays while its menu closes and the keys find every entry
                    // laid out when the menu opens again.
                    Instantiator {
                        model: root.home.playlists.length
                        delegate: LakeMenuItem {
                            required property int index
                            readonly property var list: root.home.playlists[index] ?? ({})
                            objectName: "listItem"
                            text: list.name ?? ""
                            marked: list.checked ?? false
                            onTriggered: root.home.toggleCurrentIn(list.id)
                        }
                        onObjectAdded: (index, object) => listMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => listMenu.takeEntry(object)
                    }
                }
            }
        }

        // Ratings of the current track. Their place is kept while no track is current, so
        // nothing under them moves when the first track starts.
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: ratingRow.implicitWidth
            implicitHeight: moreButton.implicitHeight

        Row {
            id: ratingRow
            objectName: "ratingRow"
            visible: root.home.hasCurrent
            spacing: 10

            RatingButton {
                id: moreButton
                objectName: "moreButton"
                label: "もっと流す"
                symbol: "water.waves"
                selected: root.home.currentRating === 1
                enabled: !root.home.radio.ratingsStorageBlocked
                onClicked: root.home.rateCurrent(1)
            }
            RatingButton {
                objectName: "lessButton"
                label: "控えめに"
                symbol: "minus"
                selected: root.home.currentRating === -1
                enabled: !root.home.radio.ratingsStorageBlocked
                onClicked: root.home.rateCurrent(-1)
            }
        }
        }

        PlaybackTimeline {
            objectName: "timeline"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(450, root.width - 60)
            home: root.home
        }

        // Transport.
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 14

            LakeButton {
                id: playButton
                objectName: "playButton"
                primary: true
                implicitWidth: 174
                implicitHeight: 68
                font.pixelSize: 18
                font.weight: Font.DemiBold
                symbol: root.home.mix.active ? "stop.fill" : "play.fill"
                text: root.starting ? "開始中…" : root.home.mix.active ? "すべて停止" : "再生"
                enabled: root.home.hasTracks || root.home.mix.active
                shortcut: "Ctrl+Space"
                onClicked: root.togglePlay()
            }
            LakeButton {
                id: nextButton
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 105
                implicitHeight: 62
                font.pixelSize: 15
                symbol: "forward.end.fill"
                text: "次の曲"
                enabled: root.home.radio.running
                shortcut: "Ctrl+→"
                onClicked: root.home.radio.next()
            }
            LakeButton {
                objectName: "sceneButton"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 200
                implicitHeight: 62
                help: root.home.selectionName
                Accessible.name: "シーンを変更：" + root.home.selectionName
                onClicked: root.showScenes = true
                contentItem: RowLayout {
                    spacing: 6
                    Column {
                        Layout.fillWidth: true
                        Text {
                            text: root.home.listSelected ? "マイリスト" : "シーン"
                            font.pixelSize: 11
                            color: root.Lake.palette.secondary
                        }
                        Text {
                            width: parent.width
                            text: root.home.selectionName
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            color: root.Lake.palette.accent
                        }
                    }
                    LakeIcon {
                        symbol: "chevron.down"
                        size: 16
                    }
                }
            }
        }

        // Music volume.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: false
            Layout.preferredWidth: Math.min(450, root.width - 60)
            spacing: 10

            LakeButton {
                objectName: "muteButton"
                implicitWidth: 52
                implicitHeight: 38
                help: "音楽だけミュート"
                checkable: true
                isOn: !root.home.radio.musicEnabled
                Accessible.name: "音楽ミュート"
                Accessible.description: root.home.radio.musicEnabled ? "オフ" : "オン"
                onClicked: root.home.radio.toggleMusic()
                contentItem: Item {
                    LakeIcon {
                        anchors.centerIn: parent
                        symbol: "music.note"
                        size: 20
                        opacity: root.home.radio.musicEnabled ? 1 : 0.65
                    }
                    Rectangle {
                        objectName: "muteBar"
                        visible: !root.home.radio.musicEnabled
                        anchors.centerIn: parent
                        width: 21
                        height: 1.6
                        radius: 0.8
                        rotation: 45
                        color: root.Lake.palette.accent
                    }
                }
            }
            LakeSlider {
                objectName: "volumeSlider"
                Layout.fillWidth: true
                value: root.home.volume
                Accessible.name: "音楽の音量"
                onMoved: root.home.setVolume(value)
            }
            LakeIcon {
                symbol: "speaker.wave.3.fill"
                size: 18
            }
        }

        EnvironmentSummary {
            id: environmentSummary
            objectName: "environmentSummary"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: false
            Layout.preferredWidth: Math.min(450, root.width - 60)
            home: root.home
            rainShown: root.rainShown
            riverShown: root.riverShown
            onTogglePanel: root.showEnvironment = !root.showEnvironment
        }

        LakeText {
            objectName: "statusLine"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 42
            verticalAlignment: Text.AlignVCenter
            text: root.home.statusLine
            font.pixelSize: 15
            Lake.secondaryInk: true
        }

        // Notices, then a line for every sound source in trouble (a layer loading or failing):
        // room for two lines is always kept free for them.
        Item {
            id: noticeArea
            readonly property real room: 2 * Math.ceil(noticeMetrics.height) + notices.spacing
            Layout.fillWidth: true
            implicitHeight: Math.max(noticeArea.room, notices.implicitHeight)

            FontMetrics {
                id: noticeMetrics
                font.pixelSize: 12
            }
            Column {
                id: notices
                width: parent.width
                spacing: 2

                // Stays first for the whole run, whatever else is noticed.
                LakeText {
                    objectName: "protectionNotice"
                    width: parent.width
                    visible: text !== ""
                    text: root.home.protectionNotice
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: root.Lake.palette.noticeInk
                }
                LakeText {
                    objectName: "mixNotice"
                    width: parent.width
                    visible: text !== ""
                    text: root.home.mix.persistenceNotice
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: root.Lake.palette.noticeInk
                }
                LakeText {
                    objectName: "radioNotice"
                    width: parent.width
                    visible: text !== ""
                    text: root.home.radioNotice
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: root.Lake.palette.noticeInk
                }
                Repeater {
                    model: root.home.problemLines
                    LakeText {
                        required property string modelData
                        objectName: "problemLine"
                        width: notices.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font.pixelSize: 12
                        Lake.secondaryInk: true
                    }
                }
            }
        }

        // Footer, as tall with the reload button as without it.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 28
            spacing: 10

            BusyIndicator {
                objectName: "catalogBusy"
                visible: root.home.radio.loadingCatalog
                running: visible
                implicitWidth: 18
                implicitHeight: 18
            }
            LakeButton {
                objectName: "reloadButton"
                visible: root.home.radio.notice.includes("更新できません")
                         || root.home.radio.notice.includes("取得できません")
                enabled: !root.home.radio.loadingCatalog
                implicitHeight: 28
                text: "再読み込み"
                font.pixelSize: 12
                onClicked: root.home.radio.refresh()
            }
            LakeText {
                objectName: "versionText"
                text: root.home.version
                font.pixelSize: 11
                Lake.secondaryInk: true
                // The footer lies on the river band while the river is drawn.
                Lake.contourSurface: riverLayer.present ? Lake.Water : Lake.Sky
            }
        }
    }

    // --- the environment panel -----------------------------------------------------------

    MouseArea {
        objectName: "environmentScrim"
        anchors.fill: parent
        visible: root.showEnvironment
        onClicked: root.showEnvironment = false
    }

    Shortcut {
        sequence: "Escape"
        enabled: root.showEnvironment
        onActivated: root.showEnvironment = false
    }
    // While the panel is open Tab and Shift+Tab go round its own controls, never to those under it.
    TabFence {
        scope: environmentPanel
        active: root.showEnvironment
    }

    // The item that had the keys when the panel opened; they go back to it when it closes.
    property Item panelOpener: null

    function insidePanel(item: Item): bool {
        for (let at = item; at; at = at.parent)
            if (at === environmentPanel)
                return true
        return false
    }

    // The panel is made when it first opens and kept from then on: building it before the first
    // frame would hold up the window for something many listeners never open.
    onShowEnvironmentChanged: {
        if (root.showEnvironment) {
            if (environmentPanel.status === Loader.Null)
                environmentPanel.setSource(Qt.resolvedUrl("EnvironmentPanel.qml"),
                                           { "home": root.home, "objectName": "environmentPanel" })
            root.panelOpener = root.keysAt
            environmentPanel.item.takeFocus()
        } else {
            // The keys leave the hidden panel for the control that opened it.
            const opener = root.panelOpener
            root.panelOpener = null
            const back = opener && opener.visible && opener.enabled && !root.insidePanel(opener)
                         && opener !== root.Window.contentItem ? opener : environmentSummary.panelButton
            back.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    Loader {
        id: environmentPanel
        visible: root.showEnvironment
        anchors.centerIn: parent
        width: Math.min(520, root.width - 40)
        height: item ? item.implicitHeight : 0
    }

    Connections {
        target: environmentPanel.item
        ignoreUnknownSignals: true
        function onClose() { root.showEnvironment = false }
    }

    // --- the sheets ----------------------------------------------------------------------

    SheetPresenter {
        objectName: "sceneSheetPresenter"
        home: root.home
        screen: root
        title: "シーンを選ぶ"
        shown: root.showScenes
        sheetWidth: 660
        sheet: "SceneSheet"
        onDismissed: root.showScenes = false
    }

    SheetPresenter {
        id: libraryPresenter
        objectName: "librarySheetPresenter"
        home: root.home
        screen: root
        title: "曲を探す・マイリスト"
        shown: root.showLibrary
        sheetWidth: 800
        sheetHeight: 620
        sheet: "LibrarySheet"
        onDismissed: root.showLibrary = false
    }

    SheetPresenter {
        objectName: "aboutSheetPresenter"
        home: root.home
        screen: root
        title: "説明書"
        shown: root.showAbout
        sheetWidth: 580
        sheetHeight: 620
        sheet: "AboutSheet"
        onDismissed: root.showAbout = false
    }
}
