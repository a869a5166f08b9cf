// Opens the application's window on a throwaway data root, starts playing through the play
// button's action, then photographs the screen at four times of day, with the environment panel
// open, each of the three sheets at noon and at night, with a focus ring showing, and with each
// menu open.
#include "ambient/AmbientModel.h"
#include "ambient/PlaybackMix.h"
#include "radio/StreamingModel.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

bool save(QQuickWindow *window, const QString &folder, const char *name)
{
    const QString path =
        folder + QStringLiteral("/") + QLatin1String(name) + QStringLiteral(".png");
    if (!window->grabWindow().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// An object of the window by name, popups included (they hang off the window, not its items).
QObject *findObject(QQuickWindow *window, const QString &name)
{
    if (QObject *found = window->findChild<QObject *>(name))
        return found;
    return window->contentItem()->findChild<QObject *>(name);
}

// Opens the menu `name` found under `under` (a popup is a child object of the item it opens
// from), photographs it and closes it again.
bool shootMenu(QQuickWindow *window, QObject *under, const char *name, const QString &folder,
               const char *file)
{
    QObject *menu = under ? under->findChild<QObject *>(QLatin1String(name)) : nullptr;
    if (!menu) {
        std::fprintf(stderr, "no menu %s\n", name);
        return false;
    }
    QMetaObject::invokeMethod(menu, "open");
    settle(600);
    const bool ok = save(window, folder, file);
    QMetaObject::invokeMethod(menu, "close");
    settle(300);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(folder);

    RadioHome radioHome(home.filePath(QStringLiteral("data")));
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, &radioHome);
    if (!window) {
        std::fprintf(stderr, "the window did not load\n");
        return 1;
    }
    if (!waitFor([&] { return radioHome.hasTracks(); }, 30000)) {
        std::fprintf(stderr, "no catalog: %s\n", qPrintable(radioHome.radio()->notice()));
        return 1;
    }
    radioHome.mix()->toggle();
    if (!waitFor([&] { return radioHome.radio()->isPlaying(); }, 30000)) {
        std::fprintf(stderr, "nothing plays: %s\n", qPrintable(radioHome.statusLine()));
        return 1;
    }
    // Let the loops and the tone come in and their effects fade up.
    waitFor([&] { return radioHome.rain()->running() && radioHome.river()->running(); }, 20000);
    settle(4000);

    bool ok = true;
    const struct
    {
        const char *name;
        int minute;
    } moments[] = {{"main-night", 60}, {"main-dawn", 330}, {"main-noon", 720}, {"main-dusk", 1110}};
    for (const auto &moment : moments) {
        radioHome.preview(moment.minute);
        radioHome.commitPreview();
        settle(1500);
        ok = save(window, folder, moment.name) && ok;
    }
    // A laptop's screen and a tall one: the column stays in the middle.
    const QSize ideal = window->size();
    for (const auto &[name, size] : {std::pair{"main-1366x768", QSize(1366, 768)},
                                     std::pair{"main-tall", QSize(1200, 1400)}}) {
        window->resize(size);
        settle(1500);
        ok = save(window, folder, name) && ok;
    }
    window->resize(ideal);
    settle(1000);
    QObject *screen = window->findChild<QObject *>(QStringLiteral("mainScreen"));
    if (!screen)
        screen = window->contentItem()->findChild<QObject *>(QStringLiteral("mainScreen"));
    if (screen) {
        radioHome.preview(720);
        radioHome.commitPreview();
        screen->setProperty("showEnvironment", true);
        settle(800);
        ok = save(window, folder, "panel-noon") && ok;
        // The tone menu opens over its button with the current tone marked.
        if (QObject *button = findObject(window, QStringLiteral("toneMenuButton"))) {
            QMetaObject::invokeMethod(button, "clicked");
            settle(600);
            ok = save(window, folder, "menu-tone-noon") && ok;
            if (QObject *menu = button->findChild<QObject *>(QStringLiteral("toneMenu")))
                QMetaObject::invokeMethod(menu, "close");
            settle(300);
        }
        radioHome.preview(60);
        radioHome.commitPreview();
        settle(800);
        ok = save(window, folder, "panel-night") && ok;
        screen->setProperty("showEnvironment", false);
        settle(300);

        // The keyboard's ring on the play button, and the track's list menu, day and night.
        // Keyboard focus shows only in the active window.
        window->requestActivate();
        waitFor([&] { return window->isActive(); }, 3000);
        for (const auto &[minute, time] : {std::pair{720, "noon"}, std::pair{60, "night"}}) {
            radioHome.preview(minute);
            radioHome.commitPreview();
            settle(500);
            auto *play = qobject_cast<QQuickItem *>(findObject(window, QStringLiteral("playButton")));
            if (play) {
                play->forceActiveFocus(Qt::TabFocusReason);
                settle(300);
                ok = save(window, folder, (QByteArray("focus-") + time).constData()) && ok;
                window->contentItem()->forceActiveFocus();
            }
            ok = shootMenu(window, window, "listMenu", folder,
                           (QByteArray("menu-list-") + time).constData()) && ok;
        }

        // The library's tag menu and list picker, at night.
        screen->setProperty("showLibrary", true);
        settle(800);
        QObject *library = findObject(window, QStringLiteral("LibrarySheet"));
        ok = shootMenu(window, library, "tagMenu", folder, "menu-tags-night") && ok;
        ok = shootMenu(window, library, "listMenu", folder, "menu-lists-night") && ok;
        screen->setProperty("showLibrary", false);
        settle(300);

        // Each sheet over the screen at noon and at night.
        const struct
        {
            const char *flag;
            const char *name;
        } sheets[] = {{"showScenes", "scenes"}, {"showLibrary", "library"}, {"showAbout", "about"}};
        for (const auto &sheet : sheets) {
            for (const auto &[minute, time] : {std::pair{720, "noon"}, std::pair{60, "night"}}) {
                radioHome.preview(minute);
                radioHome.commitPreview();
                screen->setProperty(sheet.flag, true);
                settle(800);
                const QByteArray name = QByteArray("sheet-") + sheet.name + "-" + time;
                ok = save(window, folder, name.constData()) && ok;
                screen->setProperty(sheet.flag, false);
                settle(300);
            }
        }
    } else {
        std::fprintf(stderr, "no main screen item\n");
        ok = false;
    }
    radioHome.mix()->toggle();
    settle(800);
    return ok ? 0 : 1;
}
