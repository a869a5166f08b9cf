#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/SystemEvents.h"
#include "OrvaneConfig.h"

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    SystemEvents::shared();

    QQuickWindow window;
    window.setTitle(QStringLiteral("Orvane"));
    window.setMinimumSize(QSize(740, 650));
    window.resize(740, 830);
    window.show();
    return app.exec();
}
