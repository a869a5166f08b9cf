// What the application's window costs. The parent runs one child process per case (the real
// window, models and sound, like the application) and prints a table:
//   - CPU as a share of one core over the measured seconds: music only with no effect due,
//     stopped with the window shown, and music with rain, river and a tone with every effect;
//   - peak resident memory of each child;
//   - process start to the first frame with a 10 MB cached catalog (median of five), and the
//     main thread's CPU time up to it (steadier than the clock on a busy machine).
// Each with the renderer the application picks by itself, and with OpenGL and the software
// renderer forced.
#include "../catalog/CatalogGenerator.h"
#include "ProcessFigures.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "app/SceneGraphBackend.h"
#include "radio/CatalogCache.h"
#include "radio/StreamingModel.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

using namespace ProcessFigures;

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The child: the window on `root`, set up for `scenario`, measured for `seconds`.
int child(const QString &scenario, const QString &root, double seconds, int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    chooseSceneGraphBackend();
    CatalogCache::setReadInBackground(true); // as the application does
    RadioHome home(root);
    const bool all = scenario == QLatin1String("all");
    if (scenario != QLatin1String("first-frame")) {
        // Noon, and the layers set before the window shows, so that no sky effect is due (a
        // change of the rain setting in the day would bring the cloud).
        home.preview(720);
        home.commitPreview();
        home.mix()->update([all](EnvironmentPreferences &s) {
            s.rainEnabled = s.riverEnabled = s.frequencyEnabled = all;
            s.birdsEnabled = s.cricketsEnabled = false;
            s.frequencyID = QStringLiteral("528");
        });
    }
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, &home);
    if (!window)
        return 2;
    if (scenario == QLatin1String("first-frame")) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [] {
                static bool first = true;
                if (!first)
                    return;
                first = false;
                timespec cpu{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
                std::printf("frame %lld\nmain-thread-cpu %lld\n", monotonicNs(),
                            qint64(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        return app.exec();
    }

    if (!runFor(30, [&] { return home.hasTracks(); })) {
        std::fprintf(stderr, "no catalog: %s\n", qPrintable(home.radio()->notice()));
        return 3;
    }
    if (scenario != QLatin1String("stopped")) {
        home.mix()->toggle();
        const bool sounding = runFor(30, [&] {
            return home.radio()->isPlaying() &&
                   (!all || (home.rain()->running() && home.river()->running() &&
                             home.frequency()->isPlaying()));
        });
        if (!sounding) {
            std::fprintf(stderr, "not playing: %s\n", qPrintable(home.statusLine()));
            return 4;
        }
    }
    // Let fades and effect fade-ins finish before measuring.
    runFor(3);
    const double before = cpuSeconds();
    const qint64 start = monotonicNs();
    runFor(seconds);
    const double cpu = cpuSeconds() - before;
    const double wall = double(monotonicNs() - start) / 1e9;
    std::printf(
        "cpu %.2f rss %.1f backend %s\n", cpu / wall * 100.0, peakRssMb(),
        qPrintable(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                       ? QStringLiteral("software")
                       : QStringLiteral("opengl")));
    return 0;
}

struct Run
{
    bool ok = false;
    QString output;
    qint64 startedNs = 0;
};

Run runChild(const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run run;
    run.startedNs = monotonicNs();
    process.start(QCoreApplication::applicationFilePath(), arguments);
    run.ok = process.waitForFinished(timeoutMs) && process.exitCode() == 0;
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    // Writes the 10 MB cached catalog of the start-up case into a data root, to profile by hand.
    if (argc == 3 && QByteArray(argv[1]) == "catalog") {
        QFile cache(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/catalog.json"));
        const QByteArray bytes = generatedCatalog();
        return cache.open(QIODevice::WriteOnly) && cache.write(bytes) == bytes.size() ? 0 : 1;
    }
    if (argc >= 4 && QByteArray(argv[1]) == "child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     argc > 4 ? QByteArray(argv[4]).toDouble() : 60.0, argc, argv);

    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 60.0;
    QTemporaryDir scratch;
    QTemporaryDir config;

    // A data root with a 10 MB cached catalog, for the start-up figure.
    const QString bigRoot = scratch.filePath(QStringLiteral("big"));
    QDir().mkpath(bigRoot);
    {
        QFile cache(bigRoot + QStringLiteral("/catalog.json"));
        const QByteArray bytes = generatedCatalog();
        if (!cache.open(QIODevice::WriteOnly) || cache.write(bytes) != bytes.size())
            return 1;
        std::printf("cached catalog: %.1f MB\n", bytes.size() / 1e6);
    }

    const struct
    {
        const char *name;
        const char *variable;
        const char *value;
    } renderers[] = {{"own choice", nullptr, nullptr},
                     {"OpenGL forced", "QSG_RHI_BACKEND", "opengl"},
                     {"software forced", "QT_QUICK_BACKEND", "software"}};
    const char *scenarios[] = {"music", "stopped", "all"};
    int failures = 0;
    for (const auto &renderer : renderers) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        if (renderer.variable)
            env.insert(QLatin1String(renderer.variable), QLatin1String(renderer.value));
        std::printf("\n== %s ==\n", renderer.name);
        for (const char *scenario : scenarios) {
            const QString root =
                scratch.filePath(QStringLiteral("%1-%2")
                                     .arg(QLatin1String(scenario))
                                     .arg(renderer.variable ? renderer.value : "own"));
            const Run run = runChild(
                {QStringLiteral("child"), QLatin1String(scenario), root, QString::number(seconds)},
                env, int(seconds * 1000) + 90000);
            std::printf("%-8s %s\n", scenario, run.ok ? qPrintable(run.output) : "failed");
            std::fflush(stdout);
            failures += run.ok ? 0 : 1;
        }
        QList<double> frames;
        QList<double> mainCpu;
        for (int i = 0; i < 5; ++i) {
            const Run run = runChild(
                {QStringLiteral("child"), QStringLiteral("first-frame"), bigRoot}, env, 30000);
            const qsizetype at = run.output.indexOf(QLatin1String("frame "));
            if (!run.ok || at < 0) {
                ++failures;
                continue;
            }
            const qint64 at_ns =
                run.output.mid(at + 6).section(QLatin1Char('\n'), 0, 0).toLongLong();
            frames << double(at_ns - run.startedNs) / 1e6;
            const qsizetype cpuAt = run.output.indexOf(QLatin1String("main-thread-cpu "));
            if (cpuAt >= 0)
                mainCpu << run.output.mid(cpuAt + 16).section(QLatin1Char('\n'), 0, 0).toDouble() /
                               1e6;
        }
        std::sort(frames.begin(), frames.end());
        std::sort(mainCpu.begin(), mainCpu.end());
        if (!frames.isEmpty())
            std::printf("first frame: median %.0f ms (of %lld; min %.0f, max %.0f)",
                        frames[frames.size() / 2], qlonglong(frames.size()), frames.first(),
                        frames.last());
        if (!mainCpu.isEmpty())
            std::printf(", main thread CPU to it: median %.0f ms", mainCpu[mainCpu.size() / 2]);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\ntargets: music < 4 %%, stopped < 1 %%, all < 25 %%, peak RSS < 190 MB, "
                "first frame < 450 ms\n");
    return failures == 0 ? 0 : 1;
}
