// What the ambient sound costs while it plays: rain, river, one tone and both time voices, for
// 60 s (or the seconds given), headless. Prints the CPU time used as a share of one core and the
// peak resident memory, both read from /proc, and the bytes the site sent for it (from the
// stand-in server's request log). Needs the stand-in site and a sound server:
//
//   scripts/sandbox <build>/bench/ambient/bench_ambient [seconds]
#include "ProcessFigures.h"
#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "common/LakeClock.h"
#include "ambient/TimeVoice.h"
#include "common/SystemEvents.h"
#include "radio/WebPolicy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

using ProcessFigures::cpuSeconds;
using ProcessFigures::runFor;
using ProcessFigures::statusMegabytes;

void printState(const AmbientModel &rain, const AmbientModel &river,
                const ExclusiveFrequencyModel &tone, const TimeVoice &birds,
                const TimeVoice &crickets)
{
    std::fprintf(stderr, "rain \"%s\", river \"%s\", tone \"%s\", birds %s, crickets %s\n",
                 qPrintable(rain.status()), qPrintable(river.status()), qPrintable(tone.status()),
                 birds.audible() ? "audible" : "silent", crickets.audible() ? "audible" : "silent");
}

// One call to the stand-in server's control endpoint; the reply body, or nothing.
QByteArray siteControl(const QByteArray &verb, const QString &what)
{
    const QString base = qEnvironmentVariable("ORVANE_SITE_CONTROL");
    if (base.isEmpty())
        return {};
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(base + QLatin1Char('/') + what));
    request.setTransferTimeout(10000);
    QNetworkReply *reply = manager.sendCustomRequest(request, verb);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : "";
    reply->deleteLater();
    return body;
}

// Body bytes the site has sent since its log was last cleared, and in how many requests.
std::pair<qint64, int> bytesFetched()
{
    const QJsonArray log = QJsonDocument::fromJson(siteControl("GET", "log")).array();
    qint64 bytes = 0;
    for (const QJsonValue &entry : log)
        bytes += entry.toObject().value(QStringLiteral("bytesSent")).toInteger();
    return {bytes, int(log.size())};
}

qint64 siteFileSize(const QString &path)
{
    return QFileInfo(qEnvironmentVariable("ORVANE_SITE_DIR") + path).size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (qEnvironmentVariableIsEmpty("ORVANE_SANDBOX"))
        std::fprintf(stderr,
                     "note: not in scripts/sandbox; the site and sound server must exist\n");

    // An empty cache, as on the first run of a day: the figure includes fetching each file.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());

    SystemEvents events;
    // The players the window gives the loops and the tone.
    const auto players = [](const QString &streamName) {
        return localCopyPlayerFactory(&WebPolicy::isAllowed, streamName);
    };
    AmbientModel rain(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, nullptr,
                      &events, players(QStringLiteral("雨")));
    AmbientModel river(AmbientModel::riverURL(), true, QStringLiteral("川の音"), 0.25f, nullptr,
                       &events, players(QStringLiteral("川")));
    ExclusiveFrequencyModel tone(nullptr, &events, players(QStringLiteral("トーン")));
    TimeVoice birds(QStringLiteral("birds"), 2.5);
    TimeVoice crickets(QStringLiteral("crickets"), 1.5);

    // The default levels of the mix, voices by hand at their default volume.
    rain.setVolume(0.4f);
    river.setVolume(0.2f);
    tone.setVolume(0.2f);
    siteControl("POST", "clear-log");
    QElapsedTimer sinceStart;
    sinceStart.start();
    rain.play();
    river.play();
    tone.select(QStringLiteral("528"), ExclusiveFrequencyModel::toneURL(528));
    birds.setLevel(1.0, 1.08f * float(LakeClock::birdsMax * 0.25), true);
    crickets.setLevel(1.0, 0.19f * float(LakeClock::cricketsMax * 0.25), true);

    const auto allSounding = [&] {
        return rain.status().endsWith(QStringLiteral("再生中")) &&
               river.status().endsWith(QStringLiteral("再生中")) && tone.isPlaying() &&
               birds.audible() && crickets.audible();
    };
    if (!runFor(30.0, allSounding)) {
        std::fprintf(stderr,
                     "not everything started: rain \"%s\", river \"%s\", tone \"%s\", "
                     "birds %d, crickets %d\n",
                     qPrintable(rain.status()), qPrintable(river.status()),
                     qPrintable(tone.status()), birds.audible(), crickets.audible());
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = cpuSeconds();
    runFor(seconds);
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const bool stillSounding = allSounding();
    if (!stillSounding)
        printState(rain, river, tone, birds, crickets);

    std::printf("ambient playback (rain, river, 528 Hz tone, birds, crickets) for %.1f s%s\n",
                elapsed, stillSounding ? "" : " (NOT all sounding at the end)");
    std::printf("CPU: %.2f %% of one core (target < 5 %%)\n", 100.0 * cpu / elapsed);
    std::printf("peak RSS: %.1f MB (target < 100 MB); RSS now %.1f MB\n", statusMegabytes("VmHWM"),
                statusMegabytes("VmRSS"));
    const auto [bytes, requests] = bytesFetched();
    const qint64 once = siteFileSize(QStringLiteral("/player-audio/あめ.wav")) +
                        siteFileSize(QStringLiteral("/wp-content/uploads/2026/11/RecordedRiver.wav")) +
                        siteFileSize(QStringLiteral("/player-audio/solfeggio_0528Hz_60s.wav"));
    std::printf("fetched from the site: %.2f MB in %d requests over %.1f s (the three files once: "
                "%.2f MB)\n",
                double(bytes) / 1e6, requests, double(sinceStart.nsecsElapsed()) / 1e9,
                double(once) / 1e6);
    return stillSounding ? 0 : 1;
}
