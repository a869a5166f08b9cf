#include "screens/MainWindow.h"

#include "screens/RadioHome.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, RadioHome *home)
{
    engine.setInitialProperties({{QStringLiteral("home"), QVariant::fromValue(home)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Orvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
}
