// Inside the sandbox: the stand-in site over HTTPS with Qt, its byte ranges, its misbehaviour
// rules, and the generated documents the application will read.
#include "SiteControl.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {

const char *const caName = "Orvane sandbox CA";

// The result of one request, copied out so that it outlives the reply. A status of 0 means no HTTP
// answer arrived. fetch() overwrites the -1 in contentLength: an absent header comes out as 0.
struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl finalUrl;
    QList<QSslError> sslErrors;
    QByteArray contentRange;
    QByteArray contentType;
    qint64 contentLength = -1;
};

// Blocks by running the event loop until the reply finishes. Each call has its own manager, so no
// connection or setting carries over between requests. An empty range sends no Range header at
// all.
Fetched fetch(const QUrl &url, const QByteArray &verb = "GET", const QByteArray &range = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Follows redirects except from https to http, which end in InsecureRedirectError. Both
    // redirect rows of misbehaviourRules_data() rest on this.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Aborts when no bytes move for 15 s, which a slow but steady body does not trigger. The 20 s
    // wait below limits the whole request.
    request.setTransferTimeout(15000);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // HEAD through head(): as a custom verb Qt would wait for the announced body.
    QNetworkReply *reply =
        verb == "HEAD" ? manager.head(request) : manager.sendCustomRequest(request, verb);
    Fetched out;
    // The errors are only recorded. ignoreSslErrors() is not called, so a bad certificate still
    // fails the request.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&](const QList<QSslError> &errors) { out.sslErrors = errors; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(20000))
        reply->abort();
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply may already be closed, and reading from a closed device only produces a
    // warning.
    if (reply->isOpen())
        out.body = reply->readAll();
    out.finalUrl = reply->url();
    out.contentRange = reply->rawHeader("Content-Range");
    out.contentType = reply->rawHeader("Content-Type");
    out.contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    delete reply;
    return out;
}

QString host()
{
    return qEnvironmentVariable("ORVANE_SITE_HOST");
}

QUrl at(const QString &path, bool www = false)
{
    return QUrl(QStringLiteral("https://%1%2%3").arg(www ? "www." : "", host(), path),
                QUrl::TolerantMode);
}

// A file that cannot be opened gives empty bytes, the same as an empty file. Callers that need
// content must check for it, as initTestCase() does for the manifest.
QByteArray siteFile(const QString &relative)
{
    QFile f(QDir(qEnvironmentVariable("ORVANE_SITE_DIR")).filePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Read and parsed anew on each call; missing or malformed JSON gives an empty object.
QJsonObject manifest()
{
    return QJsonDocument::fromJson(siteFile(QStringLiteral("manifest.json"))).object();
}

// The short 440 Hz WAV: small enough to compare byte for byte.
QString samplePath()
{
    for (const QJsonValue &v : manifest().value(QStringLiteral("tracks")).toArray()) {
        if (v.toObject().value(QStringLiteral("id")).toString() == QStringLiteral("trk-901"))
            return v.toObject().value(QStringLiteral("path")).toString();
    }
    // Empty when the manifest lacks the track; initTestCase() stops the run in that case.
    return {};
}

QByteArray sampleBytes()
{
    // The manifest path is a URL path. Its leading slash goes first, because QDir::filePath()
    // would return an absolute path unchanged, and then the percent escapes are decoded to get the
    // name on disk.
    return siteFile(QUrl::fromPercentEncoding(samplePath().mid(1).toUtf8()));
}

// Compatibility normalization merges width variants: "ﾎﾗｰ" and " ホラー " both become "ホラー", and
// "ＢＧＭ" becomes "bgm" after case folding.
QString folded(const QString &tag)
{
    return tag.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded();
}

} // namespace

class TestSandboxSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SiteControl::available())
            QSKIP("needs the stand-in site (run through scripts/sandbox)");
        QVERIFY(!manifest().isEmpty());
        QVERIFY(!samplePath().isEmpty());
    }

    // Qt Test calls this before each data row as well, not just once per test function.
    void init() { QVERIFY(SiteControl().reset()); }

    void catalogOverTrustedHttps()
    {
        const Fetched f = fetch(at(QStringLiteral("/?ebrin_catalog=1"), true));
        QCOMPARE(f.error, QNetworkReply::NoError);
        QVERIFY(f.sslErrors.isEmpty());
        QCOMPARE(f.status, 200);
        // Compared byte for byte with the file on disk, so the server may not reformat the JSON.
        QCOMPARE(f.body, siteFile(QStringLiteral("ebrin-catalog.json")));
        QVERIFY(f.contentType.startsWith("application/json"));

        // The same path without the query is the home page, not the catalog.
        const Fetched home = fetch(at(QStringLiteral("/"), true));
        QCOMPARE(home.status, 200);
        QVERIFY(home.contentType.startsWith("text/html"));
    }

    void sandboxCaIsTrustedHereAndNothingElseIs()
    {
        bool found = false;
        for (const QSslCertificate &c : QSslConfiguration::systemCaCertificates())
            found =
                found ||
                c.subjectInfo(QSslCertificate::CommonName).contains(QString::fromLatin1(caName));
        QVERIFY(found);

        // Same names, but a certificate nobody vouches for: validation is real.
        const Fetched f = fetch(QUrl(qEnvironmentVariable("ORVANE_SITE_UNTRUSTED_URL") +
                                     QStringLiteral("/index.html")));
        QCOMPARE(f.error, QNetworkReply::SslHandshakeFailedError);
        // The recorded errors show that the certificate check caused the failure, not a connection
        // that merely broke.
        QVERIFY(!f.sslErrors.isEmpty());
    }

    void everyFileOfTheManifestIsServed()
    {
        const QJsonObject m = manifest();
        QStringList paths{m.value(QStringLiteral("dateFeedPath")).toString(),
                          m.value(QStringLiteral("guidePath")).toString()};
        for (const QJsonValue &v : m.value(QStringLiteral("tracks")).toArray())
            paths << v.toObject().value(QStringLiteral("path")).toString();
        for (const QJsonValue &v : m.value(QStringLiteral("tones")).toArray())
            paths << v.toObject().value(QStringLiteral("path")).toString();
        // "loops" is an object, not an array; iterating over it gives the values without their
        // keys.
        for (const QJsonValue &v : m.value(QStringLiteral("loops")).toObject())
            paths << v.toObject().value(QStringLiteral("path")).toString();
        for (const QString &path : paths) {
            const Fetched f = fetch(at(path), "HEAD");
            QVERIFY2(f.status == 200, qPrintable(path));
            // A HEAD answer has to announce the length and send no body. A missing Content-Length
            // counts as 0 and fails here.
            QVERIFY2(f.contentLength > 0 && f.body.isEmpty(), qPrintable(path));
        }
        // Every track's own address, with its host spelled as the catalog spells it.
        for (const QJsonValue &v : m.value(QStringLiteral("tracks")).toArray()) {
            // Fetched exactly as written, without at(), so the address in the data is tested too.
            const QString url = v.toObject().value(QStringLiteral("previewUrl")).toString();
            const Fetched f = fetch(QUrl(url), "HEAD");
            QVERIFY2(f.status == 200 && f.contentType.startsWith("audio/"), qPrintable(url));
        }
    }

    // A negative "first" counts from the end of the file. The 416 row returns before "first" and
    // "count" are used.
    void byteRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("count"); // -1: to the end
        QTest::newRow("head of file")
            << QByteArray("bytes=0-99") << 206 << qint64(0) << qint64(100);
        QTest::newRow("open end") << QByteArray("bytes=1000-") << 206 << qint64(1000) << qint64(-1);
        QTest::newRow("suffix") << QByteArray("bytes=-500") << 206 << qint64(-500) << qint64(500);
        QTest::newRow("past the end")
            << QByteArray("bytes=99999999-") << 416 << qint64(0) << qint64(0);
        QTest::newRow("no range") << QByteArray() << 200 << qint64(0) << qint64(-1);
    }

    void byteRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, count);
        const QByteArray whole = sampleBytes();
        // Keeps the rows meaningful: the first 100 bytes, the part from 1000 on and the last 500
        // are then all true parts of the file.
        QVERIFY(whole.size() > 100000);
        const Fetched f = fetch(at(samplePath()), "GET", range);
        QCOMPARE(f.status, status);
        if (status == 416) {
            QCOMPARE(f.contentRange, "bytes */" + QByteArray::number(whole.size()));
            return;
        }
        // For a file of 200000 bytes the suffix row gives 200000 - 500 = 199500, and the expected
        // header is "bytes 199500-199999/200000".
        const qint64 start = first < 0 ? whole.size() + first : first;
        QCOMPARE(f.body, whole.mid(start, count));
        if (status == 206) {
            // The last position is inclusive, hence the - 1: 100 bytes from 0 are "0-99".
            QCOMPARE(f.contentRange,
                     QByteArray("bytes %1-%2/%3")
                         .replace("%1", QByteArray::number(start))
                         .replace("%2", QByteArray::number(start + f.body.size() - 1))
                         .replace("%3", QByteArray::number(whole.size())));
        }
    }

    // In bodySize, -2 means the size is not checked, and zero or more is the exact number of
    // bytes. An empty finalPath skips the check of the final address.
    void misbehaviourRules_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QString>("finalPath");
        QTest::addColumn<qint64>("bodySize"); // -1: the whole file
        QTest::newRow("not found")
            << QJsonObject{{"status", 404}} << 404 << QNetworkReply::ContentNotFoundError
            << QString() << qint64(-2);
        QTest::newRow("other success code") << QJsonObject{{"status", 203}} << 203
                                            << QNetworkReply::NoError << QString() << qint64(-1);
        QTest::newRow("redirect within the site")
            << QJsonObject{{"redirect", at(QStringLiteral("/terms/"), true).toString()}} << 200
            << QNetworkReply::NoError << QStringLiteral("/terms/") << qint64(-2);
        // The refused redirect is not followed, so the status stays that of the redirect answer,
        // 302.
        QTest::newRow("redirect to http is refused")
            << QJsonObject{{"redirect", QStringLiteral("http://%1/index.html").arg(host())}} << 302
            << QNetworkReply::InsecureRedirectError << QString() << qint64(-2);
        // The status line arrives intact, so the code is 200 even though the transfer fails; the
        // 1000 bytes received must still be readable.
        QTest::newRow("truncated body")
            << QJsonObject{{"truncateAt", 1000}} << 200 << QNetworkReply::RemoteHostClosedError
            << QString() << qint64(1000);
        QTest::newRow("padded body") << QJsonObject{{"padTo", 2000000}} << 200
                                     << QNetworkReply::NoError << QString() << qint64(2000000);
        QTest::newRow("replaced body")
            << QJsonObject{{"body", "not audio"}, {"contentType", "text/html"}} << 200
            << QNetworkReply::NoError << QString() << qint64(9);
        // Serves another file in place of the sample, at 400 bytes a second. With the 20 s limit
        // in fetch(), index.html has to stay below about 8000 bytes for this row to finish.
        QTest::newRow("slow trickle")
            << QJsonObject{{"file", "/index.html"}, {"trickleBytesPerSec", 400}} << 200
            << QNetworkReply::NoError << QString()
            << qint64(siteFile(QStringLiteral("index.html")).size());
    }

    void misbehaviourRules()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, status);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QString, finalPath);
        QFETCH(qint64, bodySize);
        SiteControl site;
        // The rows state only the behaviour; the path it applies to is added here, the same for
        // all of them.
        rule.insert(QStringLiteral("path"), samplePath());
        QVERIFY2(site.setRules({rule}), qPrintable(site.errorString()));

        const Fetched f = fetch(at(samplePath()));
        QCOMPARE(f.error, error);
        QCOMPARE(f.status, status);
        if (!finalPath.isEmpty())
            QCOMPARE(f.finalUrl.path(), finalPath);
        if (bodySize == -1)
            QCOMPARE(f.body, sampleBytes());
        else if (bodySize >= 0)
            QCOMPARE(f.body.size(), bodySize);

        // The rule stays until reset; then the path behaves again.
        QCOMPARE(fetch(at(samplePath())).status, status);
        QVERIFY(site.reset());
        const Fetched again = fetch(at(samplePath()));
        QCOMPARE(again.status, 200);
        QCOMPARE(again.body, sampleBytes());
    }

    void ruleWithACountExpires()
    {
        SiteControl site;
        // The HEAD request uses up the single count, so the next one gets the normal answer.
        QVERIFY(
            site.setRules({QJsonObject{{"path", samplePath()}, {"status", 500}, {"times", 1}}}));
        QCOMPARE(fetch(at(samplePath()), "HEAD").status, 500);
        QCOMPARE(fetch(at(samplePath()), "HEAD").status, 200);
    }

    // The key differs only in case from "stallAfter", which is accepted. Refusing it by name keeps
    // a misspelt rule from silently doing nothing.
    void unknownRuleKeysAreRefused()
    {
        SiteControl site;
        QVERIFY(!site.setRules({QJsonObject{{"path", samplePath()}, {"stallafter", 10}}}));
        QVERIFY(site.errorString().contains(QStringLiteral("stallafter")));
    }

    // A stalled response holds the connection; the log shows when the client gives up.
    void logSeesTheClientCloseAStalledResponse()
    {
        SiteControl site;
        QVERIFY(site.setRules({QJsonObject{{"path", samplePath()}, {"stallAfter", 5000}}}));
        // fetch() would wait for the end of a response that does not end, so the reply is handled
        // directly here.
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(at(samplePath())));
        QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() >= 5000, 15000);
        // Waits a little longer after the 5000th byte to show that no further bytes follow.
        QTest::qWait(300);
        QCOMPARE(reply->bytesAvailable(), qint64(5000));
        QJsonArray seen = site.requestsFor(samplePath());
        // Other tests request this path too, so a count of one relies on the log starting empty
        // for this test.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].toObject().value(QStringLiteral("closedEarly")).toBool(), false);
        QCOMPARE(seen[0].toObject().value(QStringLiteral("finished")).toBool(), false);

        reply->abort();
        delete reply;
        // The server notices the closed connection a moment later, so the log is polled.
        QTRY_VERIFY_WITH_TIMEOUT(site.requestsFor(samplePath())[0]
                                     .toObject()
                                     .value(QStringLiteral("closedEarly"))
                                     .toBool(),
                                 10000);
        seen = site.requestsFor(samplePath());
        QCOMPARE(seen[0].toObject().value(QStringLiteral("bytesSent")).toInt(), 5000);
        // "finished" means the server is done with the request, not that it was served in full:
        // here it is true together with "closedEarly".
        QCOMPARE(seen[0].toObject().value(QStringLiteral("finished")).toBool(), true);
    }

    void endlessBodyRunsUntilTheClientStops()
    {
        SiteControl site;
        QVERIFY(site.setRules({QJsonObject{{"path", samplePath()}, {"endless", true}}}));
        // Three times the file's size, so sending the file once cannot satisfy the test.
        const qint64 wanted = 3 * sampleBytes().size();
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(at(samplePath())));
        qint64 received = 0;
        // Reads and drops the data as it comes, so the reply's buffer does not grow. abort() makes
        // the reply emit finished, which ends the wait below.
        connect(reply, &QNetworkReply::readyRead, reply, [&] {
            received += reply->readAll().size();
            if (received >= wanted)
                reply->abort();
        });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        // Separates the client's own stop from a server that ended the body too soon.
        QVERIFY(received >= wanted);
        delete reply;
        QTRY_VERIFY_WITH_TIMEOUT(site.requestsFor(samplePath())[0]
                                     .toObject()
                                     .value(QStringLiteral("closedEarly"))
                                     .toBool(),
                                 10000);
    }

    void dateFeedCarriesEveryKindOfTime()
    {
        const Fetched f =
            fetch(at(manifest().value(QStringLiteral("dateFeedPath")).toString(), true));
        QCOMPARE(f.status, 200);
        const QJsonArray feed = QJsonDocument::fromJson(f.body).array();
        QHash<QString, QJsonObject> byId;
        for (const QJsonValue &v : feed)
            byId.insert(v.toObject().value(QStringLiteral("id")).toString(), v.toObject());

        QSet<QString> kinds;
        for (const QJsonValue &v : manifest().value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject t = v.toObject();
            const QString id = t.value(QStringLiteral("id")).toString();
            const QString kind = t.value(QStringLiteral("feed")).toString();
            kinds.insert(kind);
            // Tracks marked "absent" must not be in the feed, and those of other kinds must be.
            QCOMPARE(byId.contains(id), kind != QStringLiteral("absent"));
            // For an id not in the feed this is undefined. Qt's JSON keeps an explicit null apart
            // from a key that is not there, and the branches below rely on that.
            const QJsonValue created = byId.value(id).value(QStringLiteral("createdAt"));
            if (kind == QStringLiteral("valid") || kind == QStringLiteral("future")) {
                const QDateTime when = QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
                QVERIFY2(when.isValid(), qPrintable(id));
                // Both kinds must parse; only "future" may lie after the current time, so the
                // outcome depends on the clock at the time of the run.
                QCOMPARE(when > QDateTime::currentDateTimeUtc(), kind == QStringLiteral("future"));
            } else if (kind == QStringLiteral("invalid")) {
                QVERIFY2(!QDateTime::fromString(created.toString(), Qt::ISODateWithMs).isValid(),
                         qPrintable(id));
            } else if (kind == QStringLiteral("null")) {
                QVERIFY(created.isNull());
            } else if (kind == QStringLiteral("missing")) {
                QVERIFY(created.isUndefined());
            }
        }
        // Requires exactly these six kinds, so no branch above can go unused because the data
        // lacks it, and a new kind fails until it is added here.
        QCOMPARE(kinds, (QSet<QString>{"valid", "missing", "null", "invalid", "future", "absent"}));
    }

    // Each built-in scene has tracks to play, tags come in the spellings the folding must
    // handle, and stated durations are both present and absent.
    void catalogCoversTheScenes()
    {
        // Read from disk, since catalogOverTrustedHttps() already compares the served copy with
        // this file.
        const QJsonObject catalog =
            QJsonDocument::fromJson(siteFile(QStringLiteral("ebrin-catalog.json"))).object();
        QCOMPARE(catalog.value(QStringLiteral("version")).toInt(), 1);
        const QJsonArray tracks = catalog.value(QStringLiteral("tracks")).toArray();
        QVERIFY(tracks.size() >= 30);

        // "tags" holds the folded forms for the scene check, "raw" the exact spellings for the
        // variant check.
        QSet<QString> tags, raw;
        int withDuration = 0;
        for (const QJsonValue &v : tracks) {
            const QJsonObject t = v.toObject();
            for (const QJsonValue &tag : t.value(QStringLiteral("tags")).toArray()) {
                raw.insert(tag.toString());
                tags.insert(folded(tag.toString()));
            }
            // Counts only numeric durations. A track without "music" gives an empty object and is
            // not counted.
            if (t.value(QStringLiteral("music"))
                    .toObject()
                    .value(QStringLiteral("durationSeconds"))
                    .isDouble())
                ++withDuration;
        }
        // Scene names are folded like the tags, so both sides of the comparison have the same
        // form.
        for (const char *scene :
             {"春", "夏", "秋", "冬", "ホラー", "明るい", "暗い", "クリスマス", "和風"})
            QVERIFY2(tags.contains(folded(QString::fromUtf8(scene))), scene);
        // Looked up unfolded: the catalog itself must contain these half-width, full-width and
        // padded spellings.
        for (const char *variant : {"ﾎﾗｰ", " ホラー ", "ｸﾘｽﾏｽ", "ＢＧＭ"})
            QVERIFY2(raw.contains(QString::fromUtf8(variant)), variant);
        QVERIFY(withDuration > 0 && withDuration < tracks.size());
    }
};

QTEST_GUILESS_MAIN(TestSandboxSite)
#include "tst_sandbox_site.moc"
