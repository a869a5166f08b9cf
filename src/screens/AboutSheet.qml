pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// "説明書": the built-in guide, with the settings that have no place on the main screen (the
// effect switches, the rating switch and reset, the manual refresh), the online guide and the
// feedback box.
LakeSheetSurface {
    id: root

    required property RadioHome home
    property bool confirmReset: false
    signal dismiss()

    implicitWidth: 580
    implicitHeight: 620

    // The guide takes the keys when it opens, on its close button: from there the arrow keys
    // and PageUp / PageDown read on, and Tab moves through its controls.
    function takeFocus() { closeButton.forceActiveFocus(Qt.TabFocusReason) }

    // The control that has the keys is always scrolled into view.
    readonly property Item keysAt: Window.activeFocusItem
    onKeysAtChanged: {
        for (let at = root.keysAt; at; at = at.parent) {
            if (at !== scroller.contentItem)
                continue
            const top = root.keysAt.mapToItem(scroller.contentItem, 0, 0).y - 12
            const bottom = top + root.keysAt.height + 24
            if (top < scroller.contentY)
                scroller.contentY = Math.max(0, top)
            else if (bottom > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height)
            return
        }
    }

    onConfirmResetChanged: root.confirmReset ? resetDialog.open() : resetDialog.close()

    AboutSheetModel {
        id: about
        radio: root.home.radio
    }

    component Heading: LakeText {
        Layout.fillWidth: true
        font.pixelSize: 15
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    component BodyText: LakeText {
        Layout.fillWidth: true
        font.pixelSize: 13
        lineHeight: 1.15
        wrapMode: Text.Wrap
    }

    Flickable {
        id: scroller
        objectName: "aboutScroller"
        anchors.fill: parent
        contentHeight: items.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        function scrollBy(delta: real) {
            scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height,
                                                     scroller.contentY + delta))
        }
        // Keys a focused control leaves unused scroll the guide.
        Keys.onUpPressed: scroller.scrollBy(-40)
        Keys.onDownPressed: scroller.scrollBy(40)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp)
                scroller.scrollBy(-(scroller.height - 40))
            else if (event.key === Qt.Key_PageDown)
                scroller.scrollBy(scroller.height - 40)
            else
                return
            event.accepted = true
        }

        ColumnLayout {
            id: items
            x: 28
            y: 28
            width: scroller.width - 56
            spacing: 18

            RowLayout {
                Layout.fillWidth: true
                LakeText {
                    text: "説明書"
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                SheetButton {
                    id: closeButton
                    objectName: "closeAbout"
                    text: "閉じる"
                    onClicked: root.dismiss()
                }
            }
            Heading {
                text: "ソルネの光"
            }
            BodyText {
                text: "リアルタイム：押すと、今の時刻に合わせて針が進みます。鳥と虫の声が自動でオンになり、朝は鳥、夕方から夜は虫と、時間に合わせて音量が自動で変わります（このあいだ鳥と虫のフェーダーは自動で動きます）。もう一度押すと解除され、鳥と虫はオフに戻ります。初めはオフです。"
            }
            BodyText {
                text: "24時間時計の針をドラッグすると、選んだ時刻のソルネの色になります。「リアルタイム」で現在時刻に合わせ、針に触れると手動に戻ります。時刻とモードは次回も引き継ぎます。"
            }
            FeedbackSection {
                objectName: "feedbackSection"
                Layout.fillWidth: true
                radio: root.home.radio
            }
            BodyText {
                text: "シーンを選んで再生を押します。好みの反映がオフ、または評価がないときは、シーン内の全曲を一巡するまで重複しないランダム再生です。シーン同士で同じ曲が含まれることがあります。"
            }
            Heading {
                text: "ソルフェジオ周波数"
            }
            BodyText {
                text: "ソルフェジオ周波数と呼ばれる音を選び、音楽や環境音と重ねて楽しめます。周波数ごとの健康効果は科学的に十分実証されていません。Hz（ヘルツ）は音の高さを表す数値で、数値が大きいほど高い音です。小さい音量から使用し、不快に感じたら停止してください。"
            }
            SheetSwitch {
                objectName: "rippleSwitch"
                text: "周波数の波紋"
                checked: root.home.rippleVisualsEnabled
                onToggled: root.home.rippleVisualsEnabled = checked
            }
            BodyText {
                text: "既存の174・285・396・417・528・639・741・852・963 Hz音源から一種類だけを再生します。切り替えると古い音を先にフェード停止してから新しい音を始めるため、異なる周波数を重ねません。オフまたは停止ボタンで止めます。音楽・雨・川とは一緒に使えます。"
            }
            BodyText {
                text: "周波数音は控えめな音量で始まります。機器や音量設定によって聞こえ方が変わるため、小さい音から調整し、不快に感じたら停止してください。健康・治療効果を保証するものではありません。60秒の既存素材には前後2秒のフェードがあるため、繰り返しの境目で音量が下がります。"
            }
            BodyText {
                text: "選択した音が再生されている間だけ薄い波紋が出ます。動きを減らす設定では静止し、波紋をオフにしても音は変わりません。本人制作の周波数音源をソルネサーバーから読み込みます。ネット接続が必要で、音源はアプリに同梱していません。"
            }
            Heading {
                text: "雨と川の音"
            }
            SheetSwitch {
                objectName: "rainSwitch"
                text: "雨の演出"
                checked: root.home.rainVisualsEnabled
                onToggled: root.home.rainVisualsEnabled = checked
            }
            SheetSwitch {
                objectName: "riverSwitch"
                text: "川の演出"
                checked: root.home.riverVisualsEnabled
                onToggled: root.home.riverVisualsEnabled = checked
            }
            BodyText {
                text: "川の音が再生されると画面の下に穏やかな流れが現れます。雨と川は一緒にも別々にも再生できます。再生中は各ボタンでオフにし、それぞれの音量で調整します。演出は音と独立してオフにできます。"
            }
            BodyText {
                text: "雨・川・周波数の演出は、それぞれの音量に合わせて濃さが変わります。音量0では演出が消え、描画の更新も止まります。3種類を重ねても薄さを保ち、透明度を下げる設定ではさらに控えめになります。"
            }
            BodyText {
                text: "雨音が実際に再生されると、画面に薄い雨がふわっと現れます。停止や読み込みエラー時はふわっと消えます。演出をオフにしても音は変わりません。パソコンの動きを減らす設定では落下させず静かな表現にします。"
            }
            BodyText {
                text: "音量バー左の音符で音楽だけをミュートできます。鳥と虫は手動ではフェーダーの音量で鳴り、リアルタイムでは時間帯に合わせて音量が変わります。環境音パネルでは次に再生する雨・川・鳥・虫・周波数のオン／オフと音量を選べます。大きな再生ボタンで音楽とオンの音を一緒に始め、「すべて停止」で全音源を止めます。再生中は個別のオフでその音だけを止められます。パネルを閉じても再生は続きます。停止中にスライダーや設定を変えても音は始まりません。スリープ後は自動で再開しません。"
            }
            BodyText {
                text: "雨と川の音はそれぞれ2秒の重なりで音量を滑らかにつなぐループです。重ねた時の余裕を持たせるため、環境音の音量はそれぞれ最大値でも元の半分に抑えています。音楽と環境音すべての合計音量を制限する機能ではないため、重ねるときは各音量を低めから調整してください。"
            }
            BodyText {
                text: "この候補は仮の雨・川音源をソルネサーバーから読み込みます。ネット接続が必要で、音源は同梱しません。妹さんとの私的動作確認専用・再配布不可。一般リリース時は本人録音に差替え。現素材のライセンス適用は未確定です。"
            }
            BodyText {
                text: "初回は雨40%、川20%、528Hz20%がオンで、鳥と虫はオフです。変更した環境音の設定はこのパソコンに保存します。保存できない場合も個別オフや音量変更は今の再生へ反映し、警告を表示します。その場合、再起動後は前回保存した設定に戻ります。"
            }
            Heading {
                text: "このパソコンの好み"
            }
            BodyText {
                objectName: "ratingsProtected"
                visible: root.home.radio.ratingsStorageBlocked
                text: "好みの保存データを開けないため、上書きせず保護しています。評価の変更はできません。"
                color: root.Lake.palette.noticeInk
            }
            SheetSwitch {
                objectName: "ratingsSwitch"
                text: "好みを選曲に反映"
                enabled: !root.home.radio.ratingsStorageBlocked
                checked: about.ratingsEnabled
                onToggled: about.ratingsEnabled = checked
            }
            BodyText {
                text: "もっと流す／控えめに、で曲の流れやすさを調整します。同じボタンをもう一度押すと解除できます。1曲につき一つの好みで、連打しても票数は増えません。お気に入りへの保存とは別の機能です。"
            }
            BodyText {
                text: "反映中は、全曲→もっと流すと未評価→もっと流す、の候補枠をくり返します。空の枠は飛ばし、各枠の中では重複しません。控えめな曲も全曲の枠で流れます。変更は次回以降の候補枠から反映し、先読み済みの1曲はそのまま流れます。同じ評価の曲だけなら流れやすさの差はありません。自作リストの曲順や選曲には影響しません。"
            }
            BodyText {
                text: "評価はこのパソコンにだけ保存され、外部へ送信されません。他の店舗の評価やサイト全体の人気は反映していません。"
            }
            SheetButton {
                objectName: "resetRatingsButton"
                text: "好みをリセット"
                enabled: !root.home.radio.ratingsStorageBlocked
                onClicked: root.confirmReset = true
            }
            BodyText {
                text: "曲・マイリストから検索し、＋で保存先のリストに追加します。お気に入り表示は選択中のリストだけを表示します。曲順や名前は変更でき、変更はこのパソコンへ保存されます。リストの選曲への反映は再生開始時です。"
            }
            SheetButton {
                objectName: "refreshButton"
                text: "一覧を更新"
                enabled: !root.home.radio.loadingCatalog
                onClicked: root.home.radio.refresh()
            }
            BodyText {
                text: "アプリに曲は入っていません。ソルネの公開サウンドライブラリから直接読み込みます。パソコンに保存するのはプレイリスト、曲一覧、好みです。一覧は起動時と6時間ごとに更新し、新曲はラジオの次回以降の一巡から反映します。"
            }
            BodyText {
                text: "最新曲は、サイトへの登録が新しい順に30曲を選びます。制作日・発売日ではありません。同じ登録日時なら曲IDで順を決めます。登録日が分かる曲が30曲に足りない場合だけ、日付不明の曲からランダムに補います。未来の日付は除外します。この範囲内で再生し、好みの反映設定も適用されます。"
            }
            BodyText {
                text: "ネット接続が必要です。次の1曲だけ先読みしますが、通信状況によって音が途切れる場合があります。停止・スリープ後は自動で鳴りません。"
            }
            BodyText {
                text: "公開曲の試聴用です。店舗利用や商品サービスとしての利用条件を保証する証明書ではありません。"
            }
            BodyText {
                objectName: "keysText"
                text: "キーボード操作：Ctrl+Space 再生・すべて停止／Ctrl+→ 次の曲（入力欄の中では1語先へ移動）／Ctrl+F 曲・マイリスト（検索欄から）／Ctrl+E 環境音／F1 説明書／Tab でボタン間を移動、Space・Enter で押す、Esc で閉じる／時計は矢印キーで1分、PageUp・PageDownで1時間ずつ。"
            }
            LinkText {
                objectName: "guideLink"
                text: "ソルネ · 利用案内"
                onActivated: Qt.openUrlExternally(about.guideURL)
            }
            LakeText {
                objectName: "catalogDateLine"
                visible: about.catalogDateText !== ""
                text: "一覧更新：" + about.catalogDateText
                font.pixelSize: 11
            }
            LakeText {
                objectName: "versionLine"
                text: root.home.version + " · 公開カタログから選曲"
                font.pixelSize: 11
                Lake.secondaryInk: true
            }
        }
    }

    SheetDialog {
        id: resetDialog
        objectName: "resetDialog"
        lakePalette: root.Lake.palette
        title: "好みをリセットしますか？"
        message: "このパソコンの曲の評価だけを解除します。お気に入りや自作リストは残ります。"
        onClosed: root.confirmReset = false
        defaultButton: resetCancel

        buttons: [
            SheetButton {
                id: resetCancel
                objectName: "resetCancel"
                text: "キャンセル"
                onClicked: resetDialog.close()
            },
            SheetButton {
                objectName: "resetConfirm"
                text: "リセット"
                destructive: true
                onClicked: {
                    about.resetRatings()
                    resetDialog.close()
                }
            }
        ]
    }
}
