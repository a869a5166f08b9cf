// Generates the stand-in maker's site: catalog, date feed, track audio, ambience loops, tones,
// and a manifest that tells tests what each file contains.
//
//   orvane_standin_generate --out DIR --host HOST [--jobs N] [--lame PATH]

#include "Audio.h"
#include "Tracks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

using namespace standin;

namespace {

// Both the render jobs and the manifest loop over this list, so a new value here yields a file and
// its entry together.
const int toneFrequencies[] = {174, 285, 396, 417, 528, 639, 741, 852, 963};
// tonePath spells out "60s" in the file name, so a different length needs a change there too.
const double toneSeconds = 60.0;
const double toneFadeSeconds = 2.0;
const int toneRate = 22050;
const double rainSeconds = 20.0;
const double riverSeconds = 24.0;
const double shortRainSeconds = 6.0;
// What tests serve from another host or port: a pitch that no other file of the site has, so a
// recording shows whether any of it was heard.
const int elsewhereHz = 1250;
const double elsewhereSeconds = 20.0;
// Paths like this one start with a slash because the manifest gives them as request paths; the
// jobs drop that slash with mid(1) to get a path below the site root.
const char elsewherePath[] = "/test-audio/elsewhere-1250Hz.wav";
// A steady pure tone of whole periods (100 samples each), so that played end to start it runs on
// without a seam: what tests of repeats, cuts and fades listen to.
const int steadyHz = 441;
// Has to be a multiple of steadyHz: 44100 / 441 is exactly 100 samples. Over 4 s that makes 176400
// samples, or 1764 whole periods.
const int steadyRate = 44100;
const double steadySeconds = 4.0;
const char steadyPath[] = "/test-audio/steady-441Hz-4s.wav";

// Sounds told apart in one recording of every layer at once (the busy-machine benchmark): two
// steady tones of whole periods at 48 kHz and two bands of noise, one for each layer.
struct LayerFixture
{
    // Request path with a leading slash. The frequencies in the name are plain text and must be
    // kept in step with the fields below.
    const char *path;
    int hz;          // a steady tone, or 0
    double low, high; // a band of noise otherwise
    double seconds;
};
// At 48 kHz the two tones have periods of 160 and 48 samples, both exact. The position in this
// list also sets the noise seed, so reordering changes the noise.
const LayerFixture layerFixtures[] = {
    {"/test-audio/layer-music-300Hz.wav", 300, 0, 0, 30.0},
    {"/test-audio/layer-tone-1000Hz.wav", 1000, 0, 0, 20.0},
    {"/test-audio/layer-river-2000-3000Hz.wav", 0, 2000, 3000, 24.0},
    {"/test-audio/layer-rain-6000-8000Hz.wav", 0, 6000, 8000, 20.0},
};

// Repeats one period of samples at peak 0.5. The rate must be a multiple of hz, since the period
// is an integer division: 1000 Hz at 44100 would get 44 samples and sound at about 1002 Hz. For a
// seamless repeat, seconds * rate must also be a multiple of the period.
Sound renderSteadyTone(int hz = steadyHz, int rate = steadyRate, double seconds = steadySeconds)
{
    Sound out;
    out.rate = rate;
    out.channels = 1;
    const int period = rate / hz;
    out.samples.resize(std::size_t(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = float(0.5 * std::sin(2.0 * M_PI * double(i % period) / period));
    return out;
}

// Roots of the long tracks' keys, A2 to G3: low enough that the pad and melody sit above them.
const double roots[] = {110.0,  116.54, 123.47, 130.81, 138.59, 146.83,
                        155.56, 164.81, 174.61, 185.0,  196.0};

// An empty out means the option was not given, which main rejects. The other fields have usable
// defaults.
struct Options
{
    QString out;
    QString host = QStringLiteral("orvane.test");
    QString lame = QStringLiteral("lame");
    int jobs = 2;
};

// Mixes in each byte by xor and then multiplies, wrapping modulo 2^64. It is written out because
// std::hash may differ between standard libraries, which would change the music. Reading bytes as
// unsigned char keeps the result independent of the signedness of char.
std::uint64_t seedOf(const std::string &text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// A folder that cannot be created shows up as a failed open. The flush pushes buffered bytes out
// before returning, so that a late write error still counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size() && f.flush();
}

// Works in phases: plan tracks and ambience into a job list, run the jobs on several threads,
// write the documents, then swap the finished tree into place. The track and job lists are filled
// before the threads start and are not changed afterwards, so the workers read them without a
// lock.
class Site
{
public:
    // m_root is built from the member m_opt, not from the moved-from parameter, which relies on
    // m_opt being declared before m_root.
    explicit Site(Options options) : m_opt(std::move(options)), m_root(m_opt.out + ".new") {}

    int run()
    {
        // Clears what an earlier failed run may have left, so that stale files do not end up in
        // the new site.
        QDir(m_root).removeRecursively();
        if (!QDir().mkpath(m_root))
            return fail("cannot create " + m_root);
        planTracks();
        planAmbience();
        runJobs();
        // Reading the flag without the mutex is fine here because runJobs has joined its threads.
        if (m_failed)
            return 1;
        writeDocuments();
        if (m_failed)
            return 1;
        // The old site is removed only after everything has been written, so a failed render
        // leaves it as it was. It has to go before the rename, which needs the target name to be
        // free.
        QDir(m_opt.out).removeRecursively();
        if (!QDir().rename(m_root, m_opt.out))
            return fail("cannot move " + m_root + " into place");
        return 0;
    }

private:
    // A plan together with everything derived from it once, so that the audio job, the catalog and
    // the manifest agree on paths, pitch and date.
    struct Placed
    {
        TrackPlan plan;
        double fundamental = 0.0;
        QString urlPath;  // percent-encoded, as requested
        QString filePath; // relative to the site root
        QString previewUrl;
        QString registered; // date feed text; empty: none
    };

    // Called from worker threads as well as the main thread, hence the lock. It records the
    // failure but does not stop the other jobs, so one run can report several problems; the return
    // value lets run pass it on as exit code.
    int fail(const QString &message)
    {
        std::lock_guard lock(m_mutex);
        std::fprintf(stderr, "standin-site: %s\n", qPrintable(message));
        m_failed = true;
        return 1;
    }

    QString hostFor(HostForm form) const
    {
        switch (form) {
        case HostForm::Bare:
            return m_opt.host;
        case HostForm::Www:
            return "www." + m_opt.host;
        case HostForm::Capitals:
            return m_opt.host.toUpper();
        // 443 is the default port of https, which the preview URL uses, so this names the same
        // server as the bare form.
        case HostForm::ExplicitPort:
            return m_opt.host + ":443";
        }
        return m_opt.host;
    }

    static QString isoTime(const QDateTime &t, bool millis)
    {
        return t.toString(millis ? Qt::ISODateWithMs : Qt::ISODate);
    }

    // Derives a date from the index: 11 days per step plus step % 9 hours, from 09:00 UTC on 1
    // February 2024. Step 7 gives 2024-04-18T16:00:00Z. The hours reach at most 17:00, so the UTC
    // day never spills over.
    QString feedText(const TrackPlan &plan, int index) const
    {
        const QDateTime base(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC);
        // trk-008 and trk-011 share a time, so the order by id is exercised.
        const int step = plan.id == "trk-011" ? 7 : index;
        QDateTime t = base.addDays(step * 11).addSecs(3600 * (step % 9));
        switch (plan.feed) {
        case Feed::Valid:
            return isoTime(t, false);
        case Feed::ValidFraction:
            return isoTime(t.addMSecs(250), true);
        // The same instant written at +09:00: trk-005 at index 4 is 13:00 UTC on 16 March and
        // reads 2024-03-16T22:00:00+09:00.
        case Feed::ValidOffset: {
            QDateTime local = t.toOffsetFromUtc(9 * 3600);
            return local.toString(Qt::ISODate);
        }
        // Has the shape of a timestamp, but month 13 does not exist.
        case Feed::Invalid:
            return QStringLiteral("2025-13-01T09:00:00Z");
        case Feed::Garbage:
            return QStringLiteral("先週の金曜日");
        case Feed::Future:
            return QStringLiteral("2099-04-01T09:00:00Z");
        // All three have no date text. writeDocuments tells them apart by the feed value, not by
        // this empty string.
        case Feed::Missing:
        case Feed::Null:
        case Feed::Absent:
            return {};
        }
        return {};
    }

    void planTracks()
    {
        const std::vector<TrackPlan> plans = siteTracks();
        // Counts music tracks only, so adding test notes does not shift any key.
        int longIndex = 0;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            Placed p;
            p.plan = plans[i];
            const bool isShort = !p.plan.steps.empty();
            // Stepping by 7 through 11 roots visits each one before repeating, as 7 and 11 share
            // no factor. The first three tracks get indices 0, 7 and 3: 110, 164.81 and 130.81 Hz.
            p.fundamental = isShort ? p.plan.steps.front().second
                                    : roots[std::size_t(longIndex++ * 7) % std::size(roots)];
            const QString ext = p.plan.wav ? ".wav" : ".mp3";
            // Spreads tracks over months 01 to 12, so indices 0, 12 and 24 share a folder. File
            // names must therefore differ between such tracks.
            const QString folder =
                QString("wp-content/uploads/2025/%1/").arg(int(i % 12) + 1, 2, 10, QChar('0'));
            const QString name = QString::fromStdString(p.plan.fileName);
            p.filePath = folder + name + ext;
            // Only the name is encoded, because encoding the whole path would turn its slashes
            // into %2F. "Cafe Nocturne" becomes "Cafe%20Nocturne".
            p.urlPath = "/" + folder + QString::fromLatin1(QUrl::toPercentEncoding(name)) + ext;
            p.previewUrl = "https://" + hostFor(p.plan.host) + p.urlPath;
            p.registered = feedText(p.plan, int(i));
            m_tracks.push_back(p);

            const Placed &placed = m_tracks.back();
            // Capturing placed by value copies the whole object. A captured reference would dangle
            // as soon as a later push_back reallocates m_tracks.
            m_jobs.push_back([this, placed, isShort] {
                Sound sound;
                if (isShort) {
                    sound = renderTestTone(placed.plan.steps, placed.plan.seconds, 44100,
                                           placed.plan.wav ? 2 : 1);
                } else {
                    MusicStyle style;
                    style.mood = placed.plan.mood;
                    style.fundamentalHz = placed.fundamental;
                    style.seconds = placed.plan.seconds;
                    // Seeded by id rather than position, so the random choices stay the same when
                    // a track moves in the list, although its key may change.
                    style.seed = seedOf(placed.plan.id);
                    // catalogEntry states 66 bpm for trk-002, whose Japanese mood gets 66 here.
                    // Change both together.
                    style.bpm = placed.plan.mood == MusicStyle::Mood::Bright ? 84 : 66;
                    sound = renderMusic(style);
                }
                store(placed.filePath, sound, !placed.plan.wav);
            });
        }
    }

    void planAmbience()
    {
        // The name is stored raw on disk, while the manifest holds its percent-encoded UTF-8 form
        // as a literal. Renaming the file means changing both.
        m_jobs.push_back(
            [this] { store("player-audio/あめ.wav", renderRain(rainSeconds, 7), false); });
        m_jobs.push_back([this] {
            store("wp-content/uploads/2026/11/RecordedRiver.wav", renderRiver(riverSeconds, 11),
                  false);
        });
        m_jobs.push_back([this] {
            store("test-audio/rain-short.wav", renderRain(shortRainSeconds, 13), false);
        });
        m_jobs.push_back([this] {
            store(QString(elsewherePath).mid(1),
                  renderSolfeggio(elsewhereHz, elsewhereSeconds, 0.05, toneRate), false);
        });
        m_jobs.push_back([this] { store(QString(steadyPath).mid(1), renderSteadyTone(), false); });
        // Each job captures its own copy of the seed, so the four layers hold 17 to 20. The tones
        // ignore theirs, and the noise bands use 19 and 20.
        std::uint64_t seed = 17;
        for (const LayerFixture &layer : layerFixtures) {
            m_jobs.push_back([this, layer, seed] {
                store(QString(layer.path).mid(1),
                      layer.hz > 0 ? renderSteadyTone(layer.hz, 48000, layer.seconds)
                                   : renderNoiseBand(layer.low, layer.high, layer.seconds, 48000,
                                                     seed),
                      false);
            });
            ++seed;
        }
        for (int hz : toneFrequencies) {
            m_jobs.push_back([this, hz] {
                store(tonePath(hz).mid(1),
                      renderSolfeggio(hz, toneSeconds, toneFadeSeconds, toneRate), false);
            });
        }
    }

    // Shared by the render job and the manifest so that both name the same file. 174 gives
    // "/player-audio/solfeggio_0174Hz_60s.wav".
    static QString tonePath(int hz)
    {
        return QString::asprintf("/player-audio/solfeggio_%04dHz_60s.wav", hz);
    }

    // Runs on worker threads without a lock: each job writes its own target, and mkpath also
    // succeeds when another job has already made the folder. Failures go through fail, and the
    // caller just moves on to its next job.
    void store(const QString &relative, const Sound &sound, bool mp3)
    {
        const QString target = m_root + "/" + relative;
        QDir().mkpath(QFileInfo(target).path());
        // The encoder needs a file to read, so MP3 tracks first go to a WAV named after their
        // target, which keeps parallel jobs from sharing one.
        const QString wav = mp3 ? target + ".tmp.wav" : target;
        if (!writeWav(wav.toStdString(), sound)) {
            fail("cannot write " + wav);
            return;
        }
        if (!mp3)
            return;
        // Blocks this worker until the encoder ends. The arguments go as a list without a shell,
        // so names with spaces need no quoting. A program that cannot be started or crashes gives
        // a negative code and is reported like any other failure.
        const int rc = QProcess::execute(
            m_opt.lame, {"--quiet", "--noreplaygain", "-q", "7", "-b", "128", wav, target});
        // Removed before the result is checked, so that a failed encode does not leave the
        // temporary file behind either.
        QFile::remove(wav);
        if (rc != 0)
            fail(QString("lame failed (%1) for %2").arg(rc).arg(relative));
    }

    void runJobs()
    {
        // Each next++ hands out an index exactly once, so no job runs twice. A thread stops when
        // its index is past the end. The counter lives on this stack frame, so all threads must be
        // joined before returning.
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t i = next++; i < m_jobs.size(); i = next++)
                m_jobs[i]();
        };
        std::vector<std::thread> threads;
        // Starts at 1 because the calling thread works too; with one job slot no extra thread is
        // created.
        for (int i = 1; i < m_opt.jobs; ++i)
            threads.emplace_back(worker);
        worker();
        for (std::thread &t : threads)
            t.join();
    }

    void writeDocuments()
    {
        const QString site = "https://www." + m_opt.host;
        QJsonArray tracks, feed, manifestTracks;
        for (const Placed &p : m_tracks)
            tracks.append(catalogEntry(p, site));

        // The date feed lists tracks in an order of its own, with a stranger and an extra key.
        std::vector<const Placed *> order;
        for (const Placed &p : m_tracks)
            order.push_back(&p);
        // The fixed seed makes the shuffled order the same on every run.
        Rng rng(99);
        // Fisher-Yates shuffle: position i - 1 swaps with a random one from 0 to i - 1. Stopping
        // at i = 2 is enough, since a single remaining element has nowhere to go.
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[std::size_t(rng.below(int(i)))]);
        // Absent skips the entry, Null writes an explicit null, and Missing leaves an entry with
        // an id but no createdAt. The rest carry their text, including the unparsable ones.
        for (const Placed *p : order) {
            if (p->plan.feed == Feed::Absent)
                continue;
            QJsonObject entry{{"id", QString::fromStdString(p->plan.id)}};
            if (p->plan.feed == Feed::Null)
                entry["createdAt"] = QJsonValue::Null;
            else if (p->plan.feed != Feed::Missing)
                entry["createdAt"] = p->registered;
            if (p->plan.id == "trk-005")
                entry["title"] = QString::fromStdString(p->plan.title);
            feed.append(entry);
        }
        feed.append(QJsonObject{{"id", "trk-999"}, {"createdAt", "2025-03-03T03:03:03Z"}});

        for (const Placed &p : m_tracks)
            manifestTracks.append(manifestEntry(p));

        QJsonObject catalog{{"version", 1},
                            {"termsUrl", site + "/terms/"},
                            {"generator", "orvane stand-in site"},
                            {"tracks", tracks}};
        // Maps request targets that carry a query to files relative to the site root. Both files
        // are among the documents written below, and the same targets appear in the manifest, so
        // they must stay in step.
        const QJsonObject routes{{"/?ebrin_catalog=1", "ebrin-catalog.json"},
                                 {"/?ebrin_library=1&view=guide", "library/guide.html"}};

        QJsonArray tones;
        for (int hz : toneFrequencies)
            tones.append(QJsonObject{{"id", QString::number(hz)},
                                     {"hz", hz},
                                     {"path", tonePath(hz)},
                                     {"seconds", toneSeconds},
                                     {"fadeSeconds", toneFadeSeconds},
                                     {"sampleRate", toneRate},
                                     {"channels", 1},
                                     {"peak", 0.5}});
        // These paths repeat literals from planAmbience, so a renamed loop has to be changed in
        // both places.
        QJsonObject loops{
            {"rain", QJsonObject{{"path", "/player-audio/%E3%81%82%E3%82%81.wav"},
                                 {"seconds", rainSeconds},
                                 {"character", "hiss with drops, 500 Hz-5 kHz"}}},
            {"river", QJsonObject{{"path", "/wp-content/uploads/2026/11/RecordedRiver.wav"},
                                  {"seconds", riverSeconds},
                                  {"character", "low rumble and gurgle below 2 kHz"}}},
            {"rainShort",
             QJsonObject{
                 {"path", "/test-audio/rain-short.wav"},
                 {"seconds", shortRainSeconds},
                 {"character", "like rain, for quick seam tests (serve it with a file rule)"}}}};
        QJsonObject manifest{
            {"host", m_opt.host},
            {"catalogPath", "/?ebrin_catalog=1"},
            {"catalogUrl", site + "/?ebrin_catalog=1"},
            {"dateFeedPath", "/wp-content/plugins/ebrin-library/assets/catalog.json"},
            {"guidePath", "/?ebrin_library=1&view=guide"},
            {"notAudioPath", "/test-audio/not-audio.mp3"},
            {"elsewhere", QJsonObject{{"path", elsewherePath},
                                      {"hz", elsewhereHz},
                                      {"seconds", elsewhereSeconds}}},
            {"steady", QJsonObject{{"path", steadyPath},
                                   {"hz", steadyHz},
                                   {"seconds", steadySeconds},
                                   {"sampleRate", steadyRate},
                                   {"peak", 0.5}}},
            {"tracks", manifestTracks},
            {"tones", tones},
            {"loops", loops}};

        const QString guide =
            QStringLiteral("<!doctype html><html lang=\"ja\"><head><meta "
                           "charset=\"utf-8\"><title>ライブラリの使い方</title></head>"
                           "<body><h1>ライブラリの使い方</h1><p>これは試験用の代替サイトです。</"
                           "p></body></html>\n");
        const QString home = QStringLiteral("<!doctype html><html lang=\"ja\"><head><meta "
                                            "charset=\"utf-8\"><title>Ebrinworks</title></head>"
                                            "<body><p>試験用の代替サイト</p></body></html>\n");
        const QString terms = QStringLiteral(
            "<!doctype html><html lang=\"ja\"><head><meta "
            "charset=\"utf-8\"><title>利用規約</title></head>"
            "<body><h1>利用規約</h1><p>試験用の代替サイトの規約です。</p></body></html>\n");

        // Names are relative to the site root, and writeFile creates their folders. The last entry
        // puts the HTML of the home page under an .mp3 name, which the manifest announces as
        // notAudioPath.
        const std::pair<QString, QByteArray> documents[] = {
            {"ebrin-catalog.json", QJsonDocument(catalog).toJson(QJsonDocument::Compact)},
            {"wp-content/plugins/ebrin-library/assets/catalog.json",
             QJsonDocument(feed).toJson(QJsonDocument::Compact)},
            {"manifest.json", QJsonDocument(manifest).toJson(QJsonDocument::Indented)},
            {"routes.json", QJsonDocument(routes).toJson(QJsonDocument::Indented)},
            {"library/guide.html", guide.toUtf8()},
            {"index.html", home.toUtf8()},
            {"terms/index.html", terms.toUtf8()},
            {"test-audio/not-audio.mp3", home.toUtf8()},
        };
        for (const auto &[name, bytes] : documents) {
            if (!writeFile(m_root + "/" + name, bytes))
                fail("cannot write " + name);
        }
    }

    QJsonObject catalogEntry(const Placed &p, const QString &site) const
    {
        const TrackPlan &s = p.plan;
        QJsonArray tags;
        for (const std::string &tag : s.tags)
            tags.append(QString::fromStdString(tag));
        // With Stated::Absent this stays an empty object: the music key is present but has no
        // duration in it.
        QJsonObject music;
        if (s.stated == Stated::Exact)
            music["durationSeconds"] = s.seconds;
        else if (s.stated == Stated::Null)
            music["durationSeconds"] = QJsonValue::Null;
        QJsonObject t{{"id", QString::fromStdString(s.id)},
                      {"title", QString::fromStdString(s.title)},
                      {"creator", QString::fromStdString(s.creator)},
                      {"pageUrl", site + "/library/" + QString::fromStdString(s.id) + "/"},
                      {"description", QString::fromStdString(s.description)},
                      {"tags", tags},
                      {"music", music},
                      {"previewUrl", p.previewUrl},
                      {"termsUrl", site + "/terms/"}};
        // Three outcomes: Unset leaves the key out, Yes writes true and No writes false.
        if (s.stock != Stock::Unset)
            t["audiostockPublished"] = s.stock == Stock::Yes;
        // A stale registration time that the date feed must replace, and one explicit null.
        if (s.id == "trk-001" || s.id == "trk-015")
            t["registeredAt"] = "2019-05-05T05:05:05Z";
        if (s.id == "trk-029")
            t["registeredAt"] = QJsonValue::Null;
        if (s.id == "trk-002")
            t["bpm"] = 66;
        return t;
    }

    // Records what was really generated, even where the catalog withholds it: seconds is the
    // planned length, while catalogSeconds is null for both an absent and a null duration.
    // registeredAt repeats the feed text as written, valid or not, so it has to be read together
    // with feed.
    QJsonObject manifestEntry(const Placed &p) const
    {
        const TrackPlan &s = p.plan;
        QJsonArray steps;
        for (const auto &[start, hz] : s.steps)
            steps.append(QJsonObject{{"start", start}, {"hz", hz}});
        QJsonObject m{
            {"id", QString::fromStdString(s.id)},
            {"title", QString::fromStdString(s.title)},
            {"previewUrl", p.previewUrl},
            {"path", p.urlPath},
            {"file", p.filePath},
            {"format", s.wav ? "wav" : "mp3"},
            {"seconds", s.seconds},
            {"catalogSeconds", s.stated == Stated::Exact ? QJsonValue(s.seconds) : QJsonValue()},
            {"fundamentalHz", p.fundamental},
            // Nothing sounds below the fundamental, so this frequency is a safe "absent" probe.
            {"absentHz", std::round(p.fundamental * 0.7 * 100.0) / 100.0},
            {"short", !s.steps.empty()},
            {"mood", s.steps.empty() ? moodName(s.mood) : "test"},
            {"feed", feedName(s.feed)},
            {"registeredAt", p.registered.isEmpty() ? QJsonValue() : QJsonValue(p.registered)}};
        if (!steps.isEmpty())
            m["steps"] = steps;
        return m;
    }

    // Declared before m_root, whose initialiser reads it.
    Options m_opt;
    QString m_root;
    std::vector<Placed> m_tracks;
    std::vector<std::function<void()>> m_jobs;
    // Guards m_failed and the error output while the workers run.
    std::mutex m_mutex;
    bool m_failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    // Reads options as name and value pairs. A last option without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--out")
            options.out = args[i + 1];
        else if (args[i] == "--host")
            options.host = args[i + 1].toLower();
        else if (args[i] == "--lame")
            options.lame = args[i + 1];
        else if (args[i] == "--jobs")
            options.jobs = std::max(1, args[i + 1].toInt());
    }
    // Only the output folder is mandatory. Exit code 2 marks wrong usage, as opposed to 1 for a
    // failed generation.
    if (options.out.isEmpty()) {
        std::fprintf(stderr, "usage: %s --out DIR --host HOST [--jobs N] [--lame PATH]\n", argv[0]);
        return 2;
    }
    return Site(options).run();
}
