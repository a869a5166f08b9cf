// Staying power: the application's home (radio, rain, river, tone, the mix) playing for a long
// time, by default two hours, with the window on a display or without it. The music is a list of
// the site's four short test tracks (6–10 s) in order, and the radio also skips to the next track
// every so often, so players are made and dropped hundreds of times; the rain and river make a
// new player each pass and the tone jumps back to its start each minute.
//
// Every interval (a minute) it prints resident memory, CPU as a share of one core over the
// interval, open file descriptors, threads, what the allocator holds (in use, free, mapped) and
// the track changes so far; at the end the least-squares slope of each over the samples after
// the settling time, and the CPU of the first and last thirds of that span.
//
//   bench/soak/soak-cost [build-dir] [minutes] [options]
//
// Options: --models (no window), --skip S (seconds between skips, 0 for none; 25),
// --interval S (seconds between samples; 60), --settle M (minutes left out of the slopes; 10,
// at most half the run), --trim (hand free heap back to the system before each sample, to tell
// retained free memory from memory in use), --realtime (the scene follows the clock, as it does
// by default in the application, instead of holding noon).
#include "ProcessFigures.h"

#include "ambient/AmbientModel.h"
#include "ambient/ExclusiveFrequencyModel.h"
#include "ambient/PlaybackMix.h"
#include "app/SceneGraphBackend.h"
#include "radio/CatalogCache.h"
#include "radio/StreamingModel.h"
#include "screens/MainWindow.h"
#include "screens/RadioHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <vector>

namespace {

using namespace ProcessFigures;

struct Options
{
    double minutes = 120;
    bool window = true;
    double skipSeconds = 25;
    double intervalSeconds = 60;
    double settleMinutes = 10;
    bool trim = false;
    bool realtime = false;
};

std::optional<Options> parse(int argc, char **argv)
{
    Options o;
    bool minutesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        const auto value = [&](double &into) {
            if (i + 1 >= argc)
                return false;
            bool ok = false;
            into = QByteArray(argv[++i]).toDouble(&ok);
            return ok && into >= 0;
        };
        if (a == "--models")
            o.window = false;
        else if (a == "--trim")
            o.trim = true;
        else if (a == "--realtime")
            o.realtime = true;
        else if (a == "--skip") {
            if (!value(o.skipSeconds))
                return std::nullopt;
        } else if (a == "--interval") {
            if (!value(o.intervalSeconds) || o.intervalSeconds < 1)
                return std::nullopt;
        } else if (a == "--settle") {
            if (!value(o.settleMinutes))
                return std::nullopt;
        } else if (!minutesGiven && !a.startsWith('-')) {
            bool ok = false;
            o.minutes = a.toDouble(&ok);
            if (!ok || o.minutes <= 0)
                return std::nullopt;
            minutesGiven = true;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

int threads()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// GStreamer's leaks tracer, when GST_TRACERS=leaks was set: it sees every GstObject and
// mini-object made and destroyed.
GstTracer *leaksTracer()
{
    static GstTracer *found = [] {
        GstTracer *tracer = nullptr;
        GList *active = gst_tracing_get_active_tracers();
        for (GList *t = active; t; t = t->next) {
            if (!tracer && g_str_equal(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer"))
                tracer = GST_TRACER(gst_object_ref(t->data));
        }
        g_list_free_full(active, gst_object_unref);
        if (tracer)
            g_signal_emit_by_name(tracer, "activity-start-tracking");
        return tracer;
    }();
    return found;
}

// GStreamer objects made less those destroyed since the first call, by type name; empty without
// the tracer. (Its list of live objects cannot serve: it takes over a reference of each, as it
// is meant for objects already leaked at the end.)
const std::map<QByteArray, int> &gstObjectsGained()
{
    static std::map<QByteArray, int> byType;
    GstTracer *tracer = leaksTracer();
    if (!tracer)
        return byType;
    GstStructure *checkpoint = nullptr;
    g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
    const auto count = [&](const char *field, int sign) {
        const GValue *list = checkpoint ? gst_structure_get_value(checkpoint, field) : nullptr;
        for (guint i = 0, n = list ? gst_value_list_get_size(list) : 0; i < n; ++i) {
            const GstStructure *object =
                gst_value_get_structure(gst_value_list_get_value(list, i));
            const gchar *type = object ? gst_structure_get_string(object, "type-name") : nullptr;
            byType[QByteArray(type ? type : "?")] += sign;
        }
    };
    count("objects-created-list", 1);
    count("objects-removed-list", -1);
    if (checkpoint)
        gst_structure_free(checkpoint);
    return byType;
}

int total(const std::map<QByteArray, int> &byType)
{
    int n = 0;
    for (const auto &[type, count] : byType)
        n += count;
    return n;
}

struct Sample
{
    double minutes = 0;
    double rss = 0;     // MB
    double cpu = 0;     // % of one core over the interval before it
    double inUse = 0;   // MB the allocator has handed out
    double free = 0;    // MB the allocator holds free in its arenas
    double mapped = 0;  // MB in blocks of their own (mmap)
    double fds = 0;
    double threads = 0;
    double gstObjects = 0; // alive, when the leaks tracer runs
};

// Least-squares slope of y over the samples from `from` minutes on, per hour.
double slopePerHour(const std::vector<Sample> &samples, double from, double Sample::*y)
{
    double n = 0, st = 0, sy = 0;
    for (const Sample &s : samples) {
        if (s.minutes < from)
            continue;
        n += 1;
        st += s.minutes;
        sy += s.*y;
    }
    if (n < 2)
        return 0;
    const double mt = st / n, my = sy / n;
    double num = 0, den = 0;
    for (const Sample &s : samples) {
        if (s.minutes < from)
            continue;
        num += (s.minutes - mt) * (s.*y - my);
        den += (s.minutes - mt) * (s.minutes - mt);
    }
    return den > 0 ? num / den * 60.0 : 0;
}

double meanOver(const std::vector<Sample> &samples, double from, double to, double Sample::*y)
{
    double n = 0, sum = 0;
    for (const Sample &s : samples) {
        if (s.minutes >= from && s.minutes <= to) {
            n += 1;
            sum += s.*y;
        }
    }
    return n > 0 ? sum / n : 0;
}

// Which of music, rain, river and tone run ("MRVT" when all do). `heard` asks for the tone
// audibly playing rather than running (it is briefly not playing while it jumps back).
QString sounding(RadioHome &home, bool heard = false)
{
    QString s;
    s += home.radio()->running() ? QLatin1Char('M') : QLatin1Char('-');
    s += home.rain()->running() ? QLatin1Char('R') : QLatin1Char('-');
    s += home.river()->running() ? QLatin1Char('V') : QLatin1Char('-');
    const bool tone = heard ? home.frequency()->isPlaying() : home.frequency()->running();
    s += tone ? QLatin1Char('T') : QLatin1Char('-');
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> parsed = parse(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: bench_soak [minutes] [--models] [--skip S] [--interval S] "
                             "[--settle M] [--trim] [--realtime]\n");
        return 2;
    }
    const Options options = *parsed;
    if (qEnvironmentVariableIsEmpty("ORVANE_SANDBOX")) {
        std::fprintf(stderr, "run inside scripts/sandbox (bench/soak/soak-cost)\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (!options.window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    chooseSceneGraphBackend();
    CatalogCache::setReadInBackground(true); // as the application does
    QTemporaryDir root;
    RadioHome home(root.path());
    // Noon held, so the scene stays the same through the run and no sky effect comes due; the
    // layers are set before the window shows.
    if (!options.realtime) {
        home.preview(720);
        home.commitPreview();
    } else if (!home.realtime()) {
        home.toggleRealtime();
    }
    home.mix()->update([](EnvironmentPreferences &s) {
        s.rainEnabled = s.riverEnabled = s.frequencyEnabled = true;
        s.birdsEnabled = s.cricketsEnabled = false;
        s.frequencyID = QStringLiteral("528");
    });

    QQmlApplicationEngine engine;
    if (options.window) {
        if (!openMainWindow(engine, &home)) {
            std::fprintf(stderr, "the window did not load\n");
            return 3;
        }
    } else {
        home.shown();
    }
    StreamingModel &radio = *home.radio();
    if (!runFor(60, [&] { return home.hasTracks(); })) {
        std::fprintf(stderr, "no catalog: %s\n", qPrintable(radio.notice()));
        return 3;
    }
    const std::optional<QString> list = radio.createList(QStringLiteral("soak"));
    if (!list)
        return 3;
    for (const char *id : {"trk-901", "trk-902", "trk-903", "trk-904"})
        radio.toggleTrack(QString::fromLatin1(id), *list);
    radio.selectList(*list);
    radio.setSequential(true);

    int changes = 0;
    QObject::connect(&radio, &StreamingModel::currentChanged, [&] { ++changes; });
    home.mix()->toggle();
    if (!runFor(60, [&] { return sounding(home, true) == QLatin1String("MRVT"); })) {
        std::fprintf(stderr, "not everything started (%s): %s\n", qPrintable(sounding(home)),
                     qPrintable(home.statusLine()));
        return 4;
    }

    int skips = 0;
    QTimer skip;
    if (options.skipSeconds > 0) {
        skip.setInterval(int(options.skipSeconds * 1000));
        QObject::connect(&skip, &QTimer::timeout, [&] {
            if (radio.running()) {
                radio.next();
                ++skips;
            }
        });
        skip.start();
    }

    std::printf("soak: %s, %g min, a sample every %g s, skip every %g s%s%s\n",
                options.window ? "window" : "models only", options.minutes,
                options.intervalSeconds, options.skipSeconds,
                options.trim ? ", free heap trimmed before each sample" : "",
                options.realtime ? ", the scene follows the clock" : ", noon held");
    if (leaksTracer())
        std::printf("gst: GStreamer objects made less destroyed since the sound started (leaks "
                    "tracer)\n");
    std::printf("%7s %8s %6s %8s %8s %8s %5s %5s %6s %8s %6s %s\n", "min", "RSS MB", "CPU %",
                "heap MB", "free MB", "mmap MB", "fds", "thr", "gst", "changes", "skips",
                "sound");
    std::fflush(stdout);

    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    double lastCpu = cpuSeconds();
    double lastWall = 0;
    // Sounds that were found stopped at a sample, and restarted.
    int stoppedAtSample = 0;
    const auto sample = [&] {
        if (options.trim)
            malloc_trim(0);
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds();
        const struct mallinfo2 heap = mallinfo2();
        Sample s;
        s.minutes = wall / 60.0;
        s.rss = statusMegabytes("VmRSS");
        s.cpu = wall > lastWall ? (cpu - lastCpu) / (wall - lastWall) * 100.0 : 0;
        s.inUse = double(heap.uordblks) / 1048576.0;
        s.free = double(heap.fordblks) / 1048576.0;
        s.mapped = double(heap.hblkhd) / 1048576.0;
        s.fds = openFiles();
        s.threads = threads();
        s.gstObjects = total(gstObjectsGained());
        lastCpu = cpu;
        lastWall = wall;
        samples.push_back(s);
        const QString sound = sounding(home);
        std::printf("%7.1f %8.1f %6.1f %8.1f %8.1f %8.1f %5.0f %5.0f %6.0f %8d %6d %s\n",
                    s.minutes, s.rss, s.cpu, s.inUse, s.free, s.mapped, s.fds, s.threads,
                    s.gstObjects, changes, skips, qPrintable(sound));
        std::fflush(stdout);
        if (sound != QLatin1String("MRVT")) {
            // Something stopped (a stall under load, say): say why and start it all again, so
            // the rest of the run still measures all four.
            ++stoppedAtSample;
            std::printf("        stopped: %s\n", qPrintable(home.statusLine()));
            for (const QString &line : home.problemLines())
                std::printf("        %s\n", qPrintable(line));
            std::fflush(stdout);
            if (home.mix()->active())
                home.mix()->toggle();
            home.mix()->toggle();
        }
    };
    sample();
    QTimer every;
    every.setInterval(int(options.intervalSeconds * 1000));
    QObject::connect(&every, &QTimer::timeout, sample);
    every.start();
    runFor(options.minutes * 60.0);
    every.stop();
    skip.stop();
    if (samples.back().minutes < options.minutes - 0.1)
        sample();

    const double last = samples.back().minutes;
    const double from = std::min(options.settleMinutes, last / 2.0);
    const double third = (last - from) / 3.0;
    std::printf("\nover %.1f min, slopes from minute %.1f on (%lld samples), per hour:\n", last,
                from,
                qlonglong(std::count_if(samples.begin(), samples.end(),
                                        [&](const Sample &s) { return s.minutes >= from; })));
    std::printf("  RSS %+.2f MB/h, heap in use %+.2f MB/h, heap free %+.2f MB/h, "
                "mmap %+.2f MB/h, fds %+.1f /h, threads %+.1f /h\n",
                slopePerHour(samples, from, &Sample::rss),
                slopePerHour(samples, from, &Sample::inUse),
                slopePerHour(samples, from, &Sample::free),
                slopePerHour(samples, from, &Sample::mapped),
                slopePerHour(samples, from, &Sample::fds),
                slopePerHour(samples, from, &Sample::threads));
    if (leaksTracer())
        std::printf("  GStreamer objects alive %+.1f /h\n",
                    slopePerHour(samples, from, &Sample::gstObjects));
    // The first sample has no interval before it.
    std::printf("  CPU: first third %.2f %%, last third %.2f %%; RSS %.1f -> %.1f MB\n",
                meanOver(samples, std::max(from, 0.01), from + third, &Sample::cpu),
                meanOver(samples, last - third, last, &Sample::cpu), samples.front().rss,
                samples.back().rss);
    std::printf("  %d track changes (%d skips), %d samples found something stopped\n", changes,
                skips, stoppedAtSample);
    if (leaksTracer()) {
        std::printf("  GStreamer objects gained since the sound started:");
        int more = 0;
        for (const auto &[type, count] : gstObjectsGained()) {
            if (count > 0) {
                std::printf(" %s +%d", type.constData(), count);
                more += count;
            }
        }
        std::printf(more ? "\n" : " none\n");
    }
    // How much of the resident memory is free heap the allocator keeps: its arenas, and the
    // resident memory once it has handed back what it can.
    {
        char *xml = nullptr;
        size_t size = 0;
        if (FILE *out = open_memstream(&xml, &size)) {
            malloc_info(0, out);
            std::fclose(out);
            const QByteArray info(xml, qsizetype(size));
            std::printf("  allocator: %lld arenas; ", qlonglong(info.count("<heap nr=")));
            std::free(xml);
        }
        const double before = statusMegabytes("VmRSS");
        malloc_trim(0);
        std::printf("RSS %.1f MB, %.1f MB after malloc_trim\n", before, statusMegabytes("VmRSS"));
    }
    std::printf("target: RSS slope under 2 MB/h, CPU flat\n");
    return 0;
}
