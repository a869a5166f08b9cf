// What a busy machine does to the sound. Music, rain, river and a tone play together for the
// seconds given (120 by default) with one spinning process per core beside them ("idle" as the
// second argument leaves them out), and the sandbox's null sink is recorded all along. Each layer
// plays a sound of its own from the site (two steady tones, two bands of noise), so the recording
// shows every layer apart. Prints, per layer, the holes (runs of 10 ms windows 20 dB or more
// below the layer's usual level) over 20 ms and over 50 ms, the longest and their total; the CPU
// of the program and of the sound server as a share of one core (their run time, not clock
// ticks); and, at the end, how long after a request a volume change, a pause and a layer
// switched off begin to be heard.
// "playbin" as the second or third argument plays the music's file through GStreamer's own
// playbin (gst-launch-1.0, from the same address over HTTPS) instead and prints only the CPU of
// that player and of the sound server: the cost of one bare stream, to hold the program's against.
// "mp3" plays a track of the catalog as the music (both for the program, alone, and for the bare
// playbin), decoded and resampled as the radio's are; only the CPU figures are printed then,
// since holes and changes are read on the steady tone.
//
//   XDG_DATA_DIRS=<build>/share:/usr/share scripts/sandbox <build>/bench/ambient/bench_busy
//   [seconds] [idle] [playbin|music] [mp3]
#include "AudioAnalysis.h"
#include "BusyMachine.h"
#include "ProcessFigures.h"
#include "SinkRecorder.h"
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/SystemEvents.h"
#include "media/NetworkPlayer.h"
#include "radio/WebPolicy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using ProcessFigures::ownCpuSecondsExact;
using ProcessFigures::runFor;
using ProcessFigures::threadsCpuSecondsExact;

constexpr int windowMs = 10;
constexpr double holeBelowDb = 20.0;

struct Layer
{
    const char *name;
    double hz = 0.0; // a steady tone, or a band of noise from low to high
    double low = 0.0;
    double high = 0.0;
};

const Layer music{"music", 300.0};
QString musicFile = QStringLiteral("/test-audio/layer-music-300Hz.wav");
// A 44.1 kHz MP3 of 46 s, as the catalog's tracks are.
const QString catalogTrack = QStringLiteral("/wp-content/uploads/2025/03/furui-yokan.mp3");
const Layer tone{"tone", 1000.0};
const Layer river{"river", 0.0, 2000.0, 3000.0};
const Layer rain{"rain", 0.0, 6000.0, 8000.0};

QVector<double> levels(const AudioAnalysis &heard, const Layer &layer)
{
    return layer.hz > 0.0 ? heard.toneLevelDb(layer.hz, windowMs)
                          : heard.bandLevelDb(layer.low, layer.high, windowMs);
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return AudioAnalysis::silenceDb;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

struct Holes
{
    int over20ms = 0;
    int over50ms = 0;
    double longest = 0.0;
    double total = 0.0;
    double usualDb = 0.0;
    QList<double> at; // where each hole over 20 ms begins, in seconds of the recording
};

Holes holesIn(const QVector<double> &level, qsizetype from, qsizetype to)
{
    Holes holes;
    holes.usualDb = median(level.mid(from, to - from));
    const double floor = holes.usualDb - holeBelowDb;
    qsizetype run = 0;
    qsizetype end = from;
    auto close = [&] {
        const double seconds = run * windowMs / 1000.0;
        if (run >= 2) {
            ++holes.over20ms;
            holes.at.append(double(end - run) * windowMs / 1000.0);
        }
        if (run >= 5)
            ++holes.over50ms;
        if (run >= 2)
            holes.total += seconds;
        holes.longest = std::max(holes.longest, run >= 2 ? seconds : 0.0);
        run = 0;
    };
    for (qsizetype i = from; i < to && i < level.size(); ++i) {
        end = i;
        if (level[i] < floor)
            ++run;
        else if (run)
            close();
    }
    close();
    return holes;
}

// When the layer's level first stays 3 dB or more below what it was in the second before the
// request (for three windows running), in ms after the request; -1 when it never does.
double heardAfter(const QVector<double> &level, double requestAt)
{
    const auto at = qsizetype(requestAt * 1000.0 / windowMs);
    const qsizetype second = 1000 / windowMs;
    if (at < second)
        return -1;
    const double before = median(level.mid(at - second, second));
    for (qsizetype i = at; i + 2 < level.size() && i < at + 3 * second; ++i) {
        if (level[i] < before - 3.0 && level[i + 1] < before - 3.0 && level[i + 2] < before - 3.0)
            return double(i - at) * windowMs;
    }
    return -1;
}

// The sound server this program plays to: the pulseaudio whose command line names the socket's
// folder; 0 when none is found.
qint64 soundServerPid()
{
    QString socket = qEnvironmentVariable("PULSE_SERVER");
    socket.remove(QStringLiteral("unix:"));
    const QString folder = QFileInfo(socket).path();
    if (folder.isEmpty())
        return 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        const QByteArray program = line.left(line.indexOf('\0'));
        if (program.endsWith("pulseaudio") && line.contains(folder.toUtf8()))
            return pid;
    }
    return 0;
}

} // namespace

// One bare playbin playing the music's file; its CPU and the sound server's.
int bareStream(double seconds, bool busy)
{
    // The file the program plays, from the same address over HTTPS.
    const QUrl url = SiteControl::siteUrl(musicFile);
    // Recorded as the program is, so that the sound server does the same work for the recording.
    SinkRecorder recorder;
    if (!recorder.start()) {
        std::fprintf(stderr, "no recording: %s\n", qPrintable(recorder.errorString()));
        return 2;
    }
    QProcess player;
    player.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("playbin"),
                  QStringLiteral("uri=") + url.toString(QUrl::FullyEncoded)});
    if (!player.waitForStarted(5000)) {
        std::fprintf(stderr, "gst-launch-1.0 did not start\n");
        return 2;
    }
    BusyMachine others;
    if (busy && !others.start()) {
        std::fprintf(stderr, "the busy loops did not start\n");
        return 2;
    }
    runFor(2.0);
    const qint64 server = soundServerPid();
    const qint64 pid = player.processId();
    QElapsedTimer wall;
    wall.start();
    const double playerBefore = threadsCpuSecondsExact(pid);
    const double serverBefore = server > 0 ? threadsCpuSecondsExact(server) : 0.0;
    // Either file lasts 30 s or more.
    runFor(std::min(seconds, 25.0));
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double playerCpu = threadsCpuSecondsExact(pid) - playerBefore;
    const double serverCpu = server > 0 ? threadsCpuSecondsExact(server) - serverBefore : -1.0;
    const bool stillPlaying = player.state() == QProcess::Running;
    player.kill();
    player.waitForFinished(5000);
    others.stop();
    recorder.stop();
    std::printf("a bare playbin for %.1f s, %s%s\n", elapsed,
                busy ? "with one busy loop per core beside it" : "on an idle machine",
                stillPlaying ? "" : " (it ended early)");
    std::printf("playbin CPU: %.2f %% of one core\n", 100.0 * playerCpu / elapsed);
    std::printf("sound server CPU: %.2f %% of one core\n", 100.0 * serverCpu / elapsed);
    return stillPlaying ? 0 : 1;
}

// The requests for the music's file that came in the 5 s before each hole, in seconds of the
// measured span.
void printMusicRequestsNear(SiteControl &site, const QList<double> &holes, double from,
                            double fromWall)
{
    const QJsonArray requests = site.requestsFor(musicFile);
    for (double hole : holes) {
        std::printf("       music requests in the 5 s before the hole at %.2f s:", hole - from);
        for (const QJsonValue &request : requests) {
            const double at =
                request.toObject().value(QStringLiteral("time")).toDouble() - fromWall;
            if (at <= hole - from && at > hole - from - 5.0)
                std::printf(" %.2f", at);
        }
        std::printf(" s\n");
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    bool busy = true;
    bool bare = false;
    bool musicOnly = false;
    for (int i = 2; i < argc; ++i) {
        musicOnly = musicOnly || qstrcmp(argv[i], "music") == 0;
        busy = busy && qstrcmp(argv[i], "idle") != 0;
        bare = bare || qstrcmp(argv[i], "playbin") == 0;
        if (qstrcmp(argv[i], "mp3") == 0) {
            musicFile = catalogTrack;
            musicOnly = true;
        }
    }
    const bool steadyTone = musicFile != catalogTrack;
    if (!SinkRecorder::available() || !SiteControl::available()) {
        std::fprintf(stderr, "run inside scripts/sandbox: it needs the site and a sound server\n");
        return 2;
    }
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    if (bare)
        return bareStream(seconds, busy);

    SiteControl site;
    const auto path = [](const QUrl &url) { return url.path(QUrl::FullyEncoded); };
    if (!site.setRules({QJsonObject{{"path", path(AmbientModel::rainURL())},
                                    {"file", "/test-audio/layer-rain-6000-8000Hz.wav"}},
                        QJsonObject{{"path", path(AmbientModel::riverURL())},
                                    {"file", "/test-audio/layer-river-2000-3000Hz.wav"}},
                        QJsonObject{{"path", path(ExclusiveFrequencyModel::toneURL(528))},
                                    {"file", "/test-audio/layer-tone-1000Hz.wav"}}})) {
        std::fprintf(stderr, "site rules refused: %s\n", qPrintable(site.errorString()));
        return 2;
    }

    SystemEvents events;
    const auto players = [](const QString &streamName) {
        return localCopyPlayerFactory(&WebPolicy::isAllowed, streamName);
    };
    AmbientModel rainModel(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, nullptr,
                           &events, players(QStringLiteral("雨")));
    AmbientModel riverModel(AmbientModel::riverURL(), true, QStringLiteral("川の音"), 0.25f,
                            nullptr, &events, players(QStringLiteral("川")));
    ExclusiveFrequencyModel toneModel(nullptr, &events, players(QStringLiteral("トーン")));
    // The music: one track repeated without end through the players the radio uses.
    std::unique_ptr<NetworkPlayer> track =
        networkPlayerFactory(&WebPolicy::isAllowed)(SiteControl::siteUrl(musicFile), 8.0);
    track->setRepeating(true);
    track->setVolume(0.5f);

    rainModel.setVolume(0.4f);
    riverModel.setVolume(0.4f);
    toneModel.setVolume(0.3f);

    SinkRecorder recorder;
    if (!recorder.start()) {
        std::fprintf(stderr, "no recording: %s\n", qPrintable(recorder.errorString()));
        return 2;
    }
    track->play();
    if (!musicOnly) {
        rainModel.play();
        riverModel.play();
        toneModel.select(QStringLiteral("528"), ExclusiveFrequencyModel::toneURL(528));
    }
    const auto allSounding = [&] {
        if (musicOnly)
            return track->timeControlStatus() == NetworkPlayer::TimeControlStatus::Playing;
        return rainModel.status().endsWith(QStringLiteral("再生中")) &&
               riverModel.status().endsWith(QStringLiteral("再生中")) && toneModel.isPlaying() &&
               track->timeControlStatus() == NetworkPlayer::TimeControlStatus::Playing;
    };
    if (!runFor(30.0, allSounding)) {
        std::fprintf(stderr, "not everything started: rain \"%s\", river \"%s\", tone \"%s\"\n",
                     qPrintable(rainModel.status()), qPrintable(riverModel.status()),
                     qPrintable(toneModel.status()));
        return 1;
    }
    // Every first fade-in is over by now.
    runFor(4.0);

    BusyMachine others;
    if (busy && !others.start()) {
        std::fprintf(stderr, "the busy loops did not start\n");
        return 2;
    }
    const qint64 server = soundServerPid();
    const double from = recorder.secondsSoFar();
    // The site logs each request's arrival on the wall clock: a hole in the music is put beside
    // the request for its next pass, which must be answered before what is held ahead runs out.
    const double fromWall = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = ownCpuSecondsExact();
    const double serverBefore = server > 0 ? threadsCpuSecondsExact(server) : 0.0;
    runFor(seconds);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = ownCpuSecondsExact() - cpuBefore;
    const double serverCpu = server > 0 ? threadsCpuSecondsExact(server) - serverBefore : -1.0;
    const double to = recorder.secondsSoFar();
    const bool stillSounding = allSounding();

    // Requests, two seconds apart, each heard on its own layer.
    struct Request
    {
        const char *what;
        const Layer *layer;
        std::function<void()> make;
        double at = 0.0;
    };
    std::vector<Request> requests{
        {"music volume 0.5 -> 0.125", &music, [&] { track->setVolume(0.125f); }},
        {"rain volume 0.4 -> 0.1", &rain, [&] { rainModel.setVolume(0.1f); }},
        {"music paused", &music, [&] { track->pause(); }},
        {"tone switched off", &tone, [&] { toneModel.stop(); }},
        {"river switched off", &river, [&] { riverModel.stop(); }},
    };
    if (musicOnly)
        std::erase_if(requests, [](const Request &request) { return request.layer != &music; });
    if (!steadyTone)
        requests.clear();
    for (Request &request : requests) {
        runFor(2.0);
        request.at = recorder.secondsSoFar();
        request.make();
    }
    runFor(2.0);
    const double wallToEnd = double(wall.nsecsElapsed()) / 1e9;
    const double recordedToEnd = recorder.secondsSoFar() - from;
    others.stop();
    const AudioAnalysis heard(recorder.stop());

    std::printf("%s for %.1f s, %s\n", musicOnly ? "music alone" : "music, rain, river and tone",
                elapsed, busy ? "with one busy loop per core beside them" : "on an idle machine");
    if (!stillSounding)
        std::printf("NOT every layer was still sounding at the end\n");
    std::printf("recorded %.2f s in %.2f s\n", recordedToEnd, wallToEnd);
    const auto first = qsizetype(from * 1000.0 / windowMs);
    const auto last = qsizetype(to * 1000.0 / windowMs);
    for (const Layer *layer : {&music, &rain, &river, &tone}) {
        if ((musicOnly && layer != &music) || !steadyTone)
            continue;
        const Holes holes = holesIn(levels(heard, *layer), first, last);
        std::printf("%-6s holes over 20 ms: %d, over 50 ms: %d, longest %.2f s, in all %.2f s "
                    "(usual level %.1f dB)\n",
                    layer->name, holes.over20ms, holes.over50ms, holes.longest, holes.total,
                    holes.usualDb);
        if (!holes.at.isEmpty() && holes.at.size() <= 10) {
            std::printf("       at");
            for (double t : holes.at)
                std::printf(" %.2f", t - from);
            std::printf(" s\n");
            if (layer == &music)
                printMusicRequestsNear(site, holes.at, from, fromWall);
        }
    }
    std::printf("program CPU: %.2f %% of one core\n", 100.0 * cpu / elapsed);
    if (serverCpu >= 0)
        std::printf("sound server CPU: %.2f %% of one core\n", 100.0 * serverCpu / elapsed);
    else
        std::printf("sound server CPU: not found\n");
    for (const Request &request : requests) {
        const double after = heardAfter(levels(heard, *request.layer), request.at);
        if (after < 0)
            std::printf("%-28s not heard within 3 s\n", request.what);
        else
            std::printf("%-28s begins to be heard %.0f ms after the request\n", request.what,
                        after);
    }
    return stillSounding ? 0 : 1;
}
