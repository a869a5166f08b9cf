// The local copies of the repeated sound files, fetched for real from the stand-in site over
// HTTPS: a file is fetched once and then played from disk, a copy is asked after once a day with
// its validators, every redirect hop is judged by the site's rule, and a copy that cannot be had
// leaves the sound streaming as before. Whatever lies in the cache folder is read without trust: a
// FIFO or a device in place of a note hangs nothing, and a spoilt copy is fetched again.
#include "SiteControl.h"

#include "ambient/AmbientModel.h"
#include "common/SystemEvents.h"
#include "media/SoundFileCache.h"
#include "radio/WebPolicy.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto steadyPath = "/test-audio/steady-441Hz-4s.wav";
constexpr auto shortLoop = "/test-audio/rain-short.wav";

QByteArray siteFile(const QString &path)
{
    QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readAll(const QUrl &localFile)
{
    QFile file(localFile.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Prepares `url` in `cache` and waits for the fetch to settle; whether a copy came of it.
bool fetch(SoundFileCache &cache, const QUrl &url)
{
    QSignalSpy settled(&cache, &SoundFileCache::settled);
    if (!cache.prepare(url, &WebPolicy::isAllowed))
        return false;
    if (cache.localCopy(url))
        return true;
    if (!settled.wait(20000))
        return false;
    return settled.constLast().value(1).toBool();
}

// Ends the whole test with a failure when not dismissed within `seconds`: what it watches may
// hang for good or fill memory, and nothing else would stop it.
class Watchdog
{
public:
    Watchdog(const char *what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_dismissed; })) {
                  std::fprintf(stderr, "FAIL: %s still busy after %d s\n", what, seconds);
                  ::_exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::thread m_thread;
};

qint64 bytesSent(const QJsonArray &requests)
{
    qint64 bytes = 0;
    for (const QJsonValue &entry : requests)
        bytes += entry.toObject().value(QStringLiteral("bytesSent")).toInteger();
    return bytes;
}

} // namespace

class TestLocalCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!SiteControl::available())
            QSKIP("needs the sandbox's site (run through scripts/sandbox)");
        QVERIFY(m_cacheHome.isValid());
        // The application's own cache, used by the players the loops get.
        qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
        QVERIFY(!siteFile(QString::fromLatin1(steadyPath)).isEmpty());
    }

    void init() { QVERIFY(SiteControl().reset()); }

    void cleanupTestCase()
    {
        if (SiteControl::available())
            SiteControl().reset();
    }

    void fetchedOnceThenAskedAfterOnceADay()
    {
        QTemporaryDir folder;
        SiteControl site;
        const QUrl url = SiteControl::siteUrl(QString::fromLatin1(steadyPath));
        {
            SoundFileCache cache(folder.path());
            QVERIFY(fetch(cache, url));
            const std::optional<QUrl> copy = cache.localCopy(url);
            QVERIFY(copy && copy->isLocalFile());
            QCOMPARE(readAll(*copy), siteFile(QString::fromLatin1(steadyPath)));
            // Asked again in the same run: no request.
            QVERIFY(cache.prepare(url, &WebPolicy::isAllowed));
            QVERIFY(cache.localCopy(url));
        }
        {
            // A later run within the day plays the copy without asking.
            SoundFileCache cache(folder.path());
            QVERIFY(cache.prepare(url, &WebPolicy::isAllowed));
            QVERIFY(cache.localCopy(url));
        }
        QCOMPARE(site.requestsFor(url.path()).size(), 1);

        // A day later the server is asked with the copy's validators, and sends nothing new.
        QDir dir(folder.path());
        const QStringList notes = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
        QCOMPARE(notes.size(), 1);
        QFile file(dir.filePath(notes.first()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QVERIFY(!json.value(QStringLiteral("etag")).toString().isEmpty());
        json[QStringLiteral("checked")] =
            QDateTime::currentDateTimeUtc().addDays(-2).toSecsSinceEpoch();
        file.resize(0);
        file.write(QJsonDocument(json).toJson());
        file.close();
        {
            SoundFileCache cache(folder.path());
            QVERIFY(fetch(cache, url));
            QCOMPARE(readAll(*cache.localCopy(url)), siteFile(QString::fromLatin1(steadyPath)));
        }
        const QJsonArray requests = site.requestsFor(url.path());
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last().toObject().value(QStringLiteral("status")).toInt(), 304);
        QCOMPARE(requests.last().toObject().value(QStringLiteral("bytesSent")).toInteger(), 0);
    }

    // A copy fetched before, then its note or the copy itself replaced on the disk; a new run
    // asks for it. It answers at once and ends with the site's file.
    void untrustedFilesInTheCacheFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("requests");
        QTest::newRow("note is a FIFO") << "fifo note" << 2;
        QTest::newRow("note linked to /dev/zero") << "zero note" << 2;
        QTest::newRow("copy spoilt at the same size") << "spoilt copy" << 2;
        QTest::newRow("untouched") << "" << 1;
    }

    void untrustedFilesInTheCacheFolder()
    {
        QFETCH(QString, kind);
        QFETCH(int, requests);
        QTemporaryDir folder;
        SiteControl site;
        const QUrl url = SiteControl::siteUrl(QString::fromLatin1(steadyPath));
        QString copyPath;
        {
            SoundFileCache cache(folder.path());
            QVERIFY(fetch(cache, url));
            copyPath = cache.localCopy(url)->toLocalFile();
        }
        const QByteArray copy = QFile::encodeName(copyPath);
        const QByteArray note = copy + ".json";
        if (kind.endsWith(QLatin1String("note")))
            QCOMPARE(::unlink(note), 0);
        if (kind == QLatin1String("fifo note"))
            QCOMPARE(::mkfifo(note, 0600), 0);
        else if (kind == QLatin1String("zero note"))
            QCOMPARE(::symlink("/dev/zero", note), 0);
        if (kind == QLatin1String("spoilt copy")) {
            QFile file(copyPath);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            file.seek(0);
            file.write(QByteArray(size, '\x5a'));
        }

        SoundFileCache cache(folder.path());
        QElapsedTimer answered;
        answered.start();
        {
            Watchdog watchdog("asking the cache for a copy", 10);
            QVERIFY(cache.prepare(url, &WebPolicy::isAllowed));
        }
        qInfo("%s: prepare() answered in %lld ms", qPrintable(kind), answered.elapsed());
        QSignalSpy settled(&cache, &SoundFileCache::settled);
        if (!cache.localCopy(url))
            QVERIFY(settled.wait(20000));
        QVERIFY(cache.localCopy(url));
        QCOMPARE(readAll(*cache.localCopy(url)), siteFile(QString::fromLatin1(steadyPath)));
        QCOMPARE(site.requestsFor(url.path()).size(), requests);
    }

    // A copy that does not decode (the site sent a page in place of the sound once, or every
    // time) is fetched again once, then the loop streams the file; only a file that cannot be
    // had in any way shows the loop's message.
    void copyThatDoesNotDecode_data()
    {
        QTest::addColumn<QString>("rainPath");
        QTest::addColumn<int>("badTimes");
        QTest::addColumn<bool>("heard");
        // Each row has a file of its own, which the application's one cache has not yet seen.
        QTest::newRow("spoilt once") << "/rain-once.wav" << 1 << true;
        QTest::newRow("spoilt always") << "/rain-always.wav" << -1 << false;
    }

    void copyThatDoesNotDecode()
    {
        QFETCH(QString, rainPath);
        QFETCH(int, badTimes);
        QFETCH(bool, heard);
        SiteControl site;
        QJsonObject bad{{"path", rainPath}, {"file", QStringLiteral("/test-audio/not-audio.mp3")}};
        if (badTimes > 0)
            bad[QStringLiteral("times")] = badTimes;
        QVERIFY2(site.setRules({bad, QJsonObject{{"path", rainPath},
                                                 {"file", QString::fromLatin1(shortLoop)}}}),
                 qPrintable(site.errorString()));

        SystemEvents events;
        AmbientModel rain(SiteControl::siteUrl(rainPath), true, QStringLiteral("雨音"), 0.5f, nullptr,
                          &events, localCopyPlayerFactory(&WebPolicy::isAllowed, QStringLiteral("雨")));
        rain.play();
        if (heard) {
            QTRY_COMPARE_WITH_TIMEOUT(rain.status(), QStringLiteral("雨音 再生中"), 30000);
            QTest::qWait(3000);
            QCOMPARE(rain.status(), QStringLiteral("雨音 再生中"));
            QCOMPARE(site.requestsFor(rainPath).size(), 2);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!rain.running(), 60000);
            QVERIFY2(rain.status().contains(QStringLiteral("音源を読み込めません")),
                     qPrintable(rain.status()));
            // The page fetched twice (then streamed).
            QVERIFY(site.requestsFor(rainPath).size() >= 2);
        }
        qInfo("status: %s, %lld requests", qPrintable(rain.status()),
              qint64(site.requestsFor(rainPath).size()));
    }

    void everyHopIsJudged_data()
    {
        QTest::addColumn<QJsonArray>("rules");
        QTest::addColumn<bool>("copied");
        const QString path = QString::fromLatin1(steadyPath);
        const QString site = qEnvironmentVariable("ORVANE_SITE_URL");
        const QString host = qEnvironmentVariable("ORVANE_SITE_HOST");
        const QString other = qEnvironmentVariable("ORVANE_OTHER_HOST_URL");
        const QString otherPort = qEnvironmentVariable("ORVANE_OTHER_PORT_URL");
        const auto redirect = [](const QString &from, const QString &to) {
            return QJsonObject{{"path", from}, {"redirect", to}};
        };
        QTest::newRow("within the site") << QJsonArray{redirect(
            path, QStringLiteral("https://www.") + host + QStringLiteral("/hop") + path)} << true;
        QTest::newRow("another host") << QJsonArray{redirect(path, other + path)} << false;
        QTest::newRow("another port") << QJsonArray{redirect(path, otherPort + path)} << false;
        QTest::newRow("cleartext") << QJsonArray{redirect(path, QStringLiteral("http://") + host + path)}
                                   << false;
        QTest::newRow("second hop to another host")
            << QJsonArray{redirect(path, site + QStringLiteral("/hop") + path),
                          redirect(QStringLiteral("/hop") + path, other + path)}
            << false;
        QTest::newRow("cut short") << QJsonArray{QJsonObject{{"path", path}, {"truncateAt", 5000}}}
                                   << false;
        QTest::newRow("not found") << QJsonArray{QJsonObject{{"path", path}, {"status", 404}}}
                                   << false;
    }

    void everyHopIsJudged()
    {
        QFETCH(QJsonArray, rules);
        QFETCH(bool, copied);
        SiteControl site;
        // The allowed hop lands on a path the site serves the file at.
        rules.append(QJsonObject{{"path", QStringLiteral("/hop") + QString::fromLatin1(steadyPath)},
                                 {"file", QString::fromLatin1(steadyPath)}});
        QVERIFY2(site.setRules(rules), qPrintable(site.errorString()));
        QTemporaryDir folder;
        SoundFileCache cache(folder.path());
        const QUrl url = SiteControl::siteUrl(QString::fromLatin1(steadyPath));
        QCOMPARE(fetch(cache, url), copied);
        QCOMPARE(cache.localCopy(url).has_value(), copied);
        if (copied)
            QCOMPARE(readAll(*cache.localCopy(url)), siteFile(QString::fromLatin1(steadyPath)));
        else
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
        // A refused hop is never fetched.
        for (const QJsonValue &entry : site.log()) {
            const QString where = entry.toObject().value(QStringLiteral("host")).toString();
            QVERIFY2(!where.contains(QStringLiteral("elsewhere")) &&
                         !where.contains(QStringLiteral(":9443")),
                     qPrintable(where));
        }
        // A failed fetch is not tried again at once: the caller streams meanwhile.
        if (!copied)
            QVERIFY(!cache.prepare(url, &WebPolicy::isAllowed));
    }

    // The rain loop over several passes, as the window makes it: one request for the file.
    void loopPassesPlayFromTheCopy_data()
    {
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<int>("delayMs"); // before every answer of the server
        // Past the fetch's old 15 s limit, within the loop's 20 s to start. First: the shared
        // cache remembers a failed fetch for a while, and the cut-short row leaves one.
        QTest::newRow("server answering after 17 s") << false << 17000;
        QTest::newRow("copy") << false << 0;
        QTest::newRow("cut-short fetch, streamed as before") << true << 0;
    }

    void loopPassesPlayFromTheCopy()
    {
        QFETCH(bool, cutShort);
        QFETCH(int, delayMs);
        SiteControl site;
        const QString rainPath = AmbientModel::rainURL().path(QUrl::FullyEncoded);
        QJsonArray rules;
        if (cutShort)
            rules.append(QJsonObject{{"path", rainPath},
                                     {"file", QString::fromLatin1(shortLoop)},
                                     {"truncateAt", 20000},
                                     {"times", 1}});
        QJsonObject served{{"path", rainPath}, {"file", QString::fromLatin1(shortLoop)}};
        if (delayMs > 0)
            served.insert(QStringLiteral("delayMs"), delayMs);
        rules.append(served);
        QVERIFY2(site.setRules(rules), qPrintable(site.errorString()));
        // Each row starts without a copy.
        QDir(m_cacheHome.path() + QStringLiteral("/orvane")).removeRecursively();

        SystemEvents events;
        AmbientModel rain(AmbientModel::rainURL(), true, QStringLiteral("雨音"), 0.5f, nullptr,
                          &events, localCopyPlayerFactory(&WebPolicy::isAllowed, QStringLiteral("雨")));
        int seams = 0;
        bool seaming = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (seaming && !rain.crossfading())
                ++seams;
            seaming = rain.crossfading();
        });
        watch.start(25);
        rain.play();
        // The 6 s loop passes a seam every 4.5 s or so.
        QTRY_VERIFY_WITH_TIMEOUT(seams >= 3 || !rain.running(), 40000 + delayMs);
        QVERIFY2(rain.running(), qPrintable(rain.status()));
        QCOMPARE(rain.status(), QStringLiteral("雨音 再生中"));

        const QJsonArray requests = site.requestsFor(rainPath);
        const qint64 size = siteFile(QString::fromLatin1(shortLoop)).size();
        qInfo("%d passes: %lld requests, %lld bytes (the file: %lld)", seams + 1,
              qint64(requests.size()), bytesSent(requests), size);
        if (cutShort) {
            // The failed fetch, then the passes streamed.
            QVERIFY(requests.size() >= 3);
        } else {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(bytesSent(requests), size);
        }
    }

private:
    QTemporaryDir m_cacheHome;
};

QTEST_GUILESS_MAIN(TestLocalCopy)
#include "tst_localcopy.moc"
