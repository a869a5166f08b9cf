#include "screens/MainWindow.h"

#include "screens/AccessibleStates.h"
#include "screens/InterfaceLanguage.h"
#include "screens/PopupWheel.h"
#include "screens/RadioHome.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, RadioHome *home)
{
    installInterfaceLanguage();
    installAccessibleStates();
    engine.setInitialProperties({{QStringLiteral("home"), QVariant::fromValue(home)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Orvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
    // The screen counts as shown once its first frame is out: the first refresh and the cached
    // list then do not hold the window back.
    if (window) {
        deliverWheelInPopups(window);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, home, &RadioHome::shown,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return window;
}
