// CPU and peak memory of the radio streaming music for a while (with track changes), printed
// beside the same figures for a bare `gst-launch-1.0 playbin` of one track, the floor.
#include "ProcessFigures.h"
#include "radio/StreamingModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
using ProcessFigures::cpuSeconds;
using ProcessFigures::peakRssMb;

// Runs the event loop, idle as the application would be, for a while.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    if (qEnvironmentVariableIsEmpty("ORVANE_SITE_HOST")) {
        std::fprintf(stderr, "run inside scripts/sandbox (bench/radio/streaming-cost)\n");
        return 2;
    }
    const QString host = qEnvironmentVariable("ORVANE_SITE_HOST");

    // The radio: the whole site catalog, a list of two short and two long tracks in order, so
    // tracks change with crossfades during the measurement.
    QTemporaryDir root;
    double radioCpu = 0, radioRss = 0;
    int changes = 0;
    {
        StreamingModel radio(root.path(), true);
        radio.refresh();
        QElapsedTimer wait;
        wait.start();
        while (radio.loadingCatalog() && wait.elapsed() < 60000)
            spin(50);
        const QString list = radio.createList(QStringLiteral("bench")).value_or(QString());
        for (const char *id : {"trk-902", "trk-001", "trk-903", "trk-002"})
            radio.toggleTrack(QString::fromLatin1(id), list);
        radio.selectList(list);
        radio.setSequential(true);
        QObject::connect(&radio, &StreamingModel::currentChanged, [&] { ++changes; });
        radio.start();
        spin(3000); // settle: the first track loads
        const double cpuStart = cpuSeconds(getpid());
        QElapsedTimer elapsed;
        elapsed.start();
        spin(seconds * 1000);
        radioCpu = (cpuSeconds(getpid()) - cpuStart) / (elapsed.elapsed() / 1000.0) * 100.0;
        radioRss = peakRssMb(getpid());
        std::printf("radio: %s, %d track changes\n", radio.running() ? "running" : "stopped",
                    changes);
    }

    // The floor: a bare playbin of a long track, measured the same way from outside.
    QProcess floor;
    floor.start(QStringLiteral("gst-launch-1.0"),
                {QStringLiteral("-q"), QStringLiteral("playbin"),
                 QStringLiteral("uri=https://%1/wp-content/uploads/2025/01/haru-no-komichi.mp3").arg(host)});
    if (!floor.waitForStarted())
        return 1;
    spin(3000);
    const double floorStart = cpuSeconds(floor.processId());
    QElapsedTimer floorElapsed;
    floorElapsed.start();
    const int floorSeconds = std::min(seconds, 30); // the track is 40 s long
    spin(floorSeconds * 1000);
    const double floorCpu =
        (cpuSeconds(floor.processId()) - floorStart) / (floorElapsed.elapsed() / 1000.0) * 100.0;
    const double floorRss = peakRssMb(floor.processId());
    floor.kill();
    floor.waitForFinished();

    std::printf("%-40s %10s %12s\n", "", "CPU % core", "peak RSS MB");
    std::printf("%-40s %10.2f %12.1f\n", "radio streaming (StreamingModel)", radioCpu, radioRss);
    std::printf("%-40s %10.2f %12.1f\n", "floor: gst-launch-1.0 playbin", floorCpu, floorRss);
    std::printf("CPU ratio %.2f (target <= 1.5), RSS %s 80 MB\n",
                floorCpu > 0 ? radioCpu / floorCpu : 0.0, radioRss < 80 ? "under" : "OVER");
    return 0;
}
