#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include "OrvaneConfig.h"
#include "app/SystemEvents.h"
#include "radio/StreamingModel.h"

// Until the main screen arrives, a plain window with the radio's texts and its play control.
static const char *temporaryWindow = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    title: "Orvane"
    visible: true
    width: 740; height: 830
    minimumWidth: 740; minimumHeight: 650
    Component.onCompleted: radio.refresh()
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        Label { text: radio.status; Layout.alignment: Qt.AlignHCenter; font.pixelSize: 18 }
        Label { text: radio.notice; Layout.alignment: Qt.AlignHCenter; visible: text.length > 0 }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Button {
                objectName: "playButton"
                text: radio.running ? "停止" : "再生"
                onClicked: radio.toggle()
            }
            Button { text: "次の曲"; enabled: radio.running; onClicked: radio.next() }
            Button { text: "一覧を更新"; enabled: !radio.loadingCatalog; onClicked: radio.refresh() }
        }
    }
}
)";

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    SystemEvents::shared();

    StreamingModel radio;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("radio"), &radio);
    engine.loadData(temporaryWindow);
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
