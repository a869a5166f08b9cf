#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "OrvaneConfig.h"
#include "app/SystemEvents.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ebrinworks.Orvane"));

    SystemEvents *events = SystemEvents::shared();
    events->followApplication();

    RadioHome home;
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, &home);
    if (!window)
        return 1;
    events->followWindow(window);
    return app.exec();
}
