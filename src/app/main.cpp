#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "OrvaneConfig.h"
#include "app/CommandLine.h"
#include "app/QuitOnSignal.h"
#include "app/SceneGraphBackend.h"
#include "app/SingleInstance.h"
#include "common/SystemEvents.h"
#include "desktop/DesktopIntegration.h"
#include "radio/CatalogCache.h"
#include "screens/DesktopFileChooser.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"
#include "screens/WindowPlacement.h"
#include "storage/StoragePaths.h"

#include <QDBusConnection>

#include <cstdio>

namespace {

// Whether the platform the GUI would load has somewhere to show a window. Without one, Qt ends
// the process with an abort while making the application object; the listener gets a line instead.
bool haveDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = CommandLine::parse(arguments);
    switch (command.action) {
    case CommandLine::Action::Run:
        break;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(qUtf8Printable(command.text), stdout);
        return CommandLine::success;
    case CommandLine::Action::Mistake:
        std::fprintf(stderr, "%s\n", qUtf8Printable(command.text));
        return CommandLine::usageError;
    }

    // Named before the GUI is made: the X11 window class is taken from these.
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ebrinworks.Orvane"));

    // Before the GUI and before anything reads or writes the listener's data: a second launch
    // hands over and ends, also from a terminal that has no display.
    SingleInstance instance(QDBusConnection::sessionBus(), StoragePaths::defaultRoot());
    if (const std::optional<int> status = instance.endThisLaunch())
        return *status;
    if (!haveDisplay()) {
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(QStringLiteral(
                         "Orvane のウィンドウを開けません: ディスプレイがありません（DISPLAY も "
                         "WAYLAND_DISPLAY も設定されていません）。")));
        return CommandLine::cannotStart;
    }

    preferDesktopFileChooser();
    QGuiApplication app(argc, argv);
    QuitOnSignal quitOnSignal;

    chooseSceneGraphBackend();
    SystemEvents *events = SystemEvents::shared();
    events->followApplication();
    // The network's state matters only after a wake; asking the system for it costs start-up time.
    QObject::connect(events, &SystemEvents::willSleep, events, &SystemEvents::followNetwork);

    // The window appears at once; a large cached list fills in a moment later.
    CatalogCache::setReadInBackground(true);
    RadioHome home;
    // After the home, so the sleep lock hears willSleep after the models have stopped.
    DesktopIntegration desktop(home.radio(), home.mix(), events);
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, &home);
    if (!window)
        return CommandLine::cannotStart;
    followWindowPlacement(window);
    events->followWindow(window);
    desktop.setWindow(window);
    instance.setWindow(window);
    return app.exec();
}
