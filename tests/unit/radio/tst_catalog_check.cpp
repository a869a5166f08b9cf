/*
 * Runs the catalog checker as a separate process on fixture files and judges it by its exit code
 * and printed report. check() starts the program and collects its output, and section() cuts one
 * block out of the report for comparison. The exit codes carry the main split: 0 for an accepted
 * catalog, 1 for a refused document, 2 for arguments it cannot work with. The tests share no
 * state, but they depend on the exact wording of the report.
 */
#include "radio/WebPolicy.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    // -1 when the process did not end normally, so a crash matches none of the codes 0, 1 and 2.
    int exitCode;
    QStringList lines;
    QString errors;
};

Run check(const QStringList &args)
{
    QProcess process;
    // The arguments go to the program as a list, without a shell. An empty search text or one with
    // spaces at its ends arrives unchanged.
    process.start(QStringLiteral(CATALOG_CHECK), args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).split(u'\n'),
            QString::fromUtf8(process.readAllStandardError())};
}

QString fixture(const char *name)
{
    return QStringLiteral(FIXTURE_DIR "/") + QLatin1String(name);
}

// The lines of the report between a heading and the next blank line.
QStringList section(const QStringList &lines, const QString &headingStart)
{
    // A heading that is not found leaves i at the end, so the second loop never runs and the
    // result is empty.
    QStringList result;
    qsizetype i = 0;
    while (i < lines.size() && !lines[i].startsWith(headingStart))
        ++i;
    // The first ++i steps over the heading line itself.
    for (++i; i < lines.size() && !lines[i].isEmpty(); ++i)
        result.append(lines[i]);
    return result;
}

} // namespace

class TestCatalogCheck : public QObject
{
    Q_OBJECT

private slots:
    void refusedDocuments_data();
    void refusedDocuments();
    void reportOfAValidCatalog();
    void dateFeedReplacesCatalogDates();
    void search();
    void oversizedFile();
    void usageErrors_data();
    void usageErrors();
};

void TestCatalogCheck::refusedDocuments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("detailContains");

    QTest::newRow("bad track") << QStringList{fixture("bad-track.json")} << "bad track"
                               << "track 2 (id \"c\"): previewUrl \"http://";
    QTest::newRow("repeated id") << QStringList{fixture("repeated-id.json")} << "repeated id"
                                 << "id \"a\"";
    QTest::newRow("version") << QStringList{fixture("version2.json")} << "version"
                             << "version 2";
    QTest::newRow("empty") << QStringList{fixture("empty.json")} << "empty"
                           << "no tracks";
    QTest::newRow("missing key") << QStringList{fixture("missing-music.json")} << "decoding"
                                 << "tracks[0]: missing key \"music\"";
    QTest::newRow("malformed") << QStringList{fixture("malformed.json")} << "decoding"
                               << "unexpected end of text";
    // The catalog in this row is the valid one, so the refusal has to come from the second file.
    QTest::newRow("repeated id in the date feed")
        << QStringList{fixture("valid.json"), fixture("feed-repeated.json")} << "repeated id"
        << "same id";
}

void TestCatalogCheck::refusedDocuments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, rule);
    QFETCH(QString, detailContains);

    const Run run = check(args);
    QCOMPARE(run.exitCode, 1);
    // Either document may be the refused one: one row breaks the date feed, the others the
    // catalog.
    QVERIFY(run.lines.contains("catalog: invalid") || run.lines.contains("date feed: invalid"));
    QVERIFY2(run.lines.contains("rule: " + rule), qPrintable(run.lines.join(u'\n')));
    // The expression has to match a whole line, so this finds a line that begins with "detail: ".
    const qsizetype detail = run.lines.indexOf(QRegularExpression("detail: .*"));
    QVERIFY(detail >= 0);
    QVERIFY2(run.lines[detail].contains(detailContains), qPrintable(run.lines[detail]));
}

void TestCatalogCheck::reportOfAValidCatalog()
{
    const Run run = check({fixture("valid.json")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.mid(0, 2), (QStringList{"catalog: valid", "tracks: 5"}));

    // Without a date feed the catalog's own dates count for nothing, as in the application:
    // every track is an undated filler, the future-dated one too, and the report says why.
    QVERIFY2(run.lines.contains("date feed: none given; registration dates come only from the "
                                "date feed, so every track counts as undated (4 catalog "
                                "registeredAt ignored)"),
             qPrintable(run.lines.join(u'\n')));
    const QStringList newest = section(run.lines, "newest arrivals");
    QStringList ids;
    for (const QString &line : newest) {
        QVERIFY2(line.contains("(no valid date: random filler)"), qPrintable(line));
        // A line starts like " 1. c", which puts the id at index 4. This needs ids of one letter
        // and places below ten.
        ids.append(line.mid(4, 1));
    }
    // Undated tracks are put in random order, so only the set of ids can be compared, not their
    // sequence.
    ids.sort();
    QCOMPARE(ids, (QStringList{"a", "b", "c", "d", "e"}));

    // Here the order is fixed and part of the check. Scenes without any track are listed too, with
    // a count of 0.
    QCOMPARE(section(run.lines, "scenes:"),
             (QStringList{"all  すべての曲  5", "latest  最新曲  5", "tag:春  春  0",
                          "tag:夏  夏  0", "tag:秋  秋  1", "tag:冬  冬  1",
                          "tag:ホラー  ホラー  1", "tag:明るい  明るい  1", "tag:暗い  暗い  0",
                          "tag:クリスマス  クリスマス  0", "tag:和風  和風  1"}));
}

void TestCatalogCheck::dateFeedReplacesCatalogDates()
{
    const Run run = check({fixture("valid.json"), fixture("feed.json")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.lines.contains("date feed: valid, 2 entries with a valid time"));
    // Only c has a time now; what the catalog itself said is gone, so the rest are fillers,
    // the once future-dated d among them.
    const QStringList newest = section(run.lines, "newest arrivals");
    // The feed changes the order, not the number: all five tracks are still listed, with the dated
    // one first.
    QCOMPARE(newest.size(), 5);
    QCOMPARE(newest[0], QStringLiteral(" 1. c  2024-06-01T00:00:00Z  冬の朝"));
    for (const QString &line : newest.mid(1))
        QVERIFY2(line.contains("random filler"), qPrintable(line));
}

void TestCatalogCheck::search()
{
    // A wide space in front, a plain one behind and capital letters: the query must still find b.
    Run run = check({fixture("valid.json"), "--search", "\u3000RAIN "});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(section(run.lines, "search:"), QStringList{"b"});
    QVERIFY(run.lines.contains("search: 1 kept"));

    // An empty search text does not restrict anything, so the tag alone picks b.
    run = check({fixture("valid.json"), "--search", "", "--tag", "ホラー"});
    QCOMPARE(section(run.lines, "search:"), QStringList{"b"});
    run = check({fixture("valid.json"), "--search", "夜"});
    // The report shows the title of c as 冬の朝, without the searched character, so its match comes
    // from another field.
    QCOMPARE(section(run.lines, "search:"), (QStringList{"a", "c"}));
}

void TestCatalogCheck::oversizedFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("big.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QFile valid(fixture("valid.json"));
    QVERIFY(valid.open(QIODevice::ReadOnly));
    const QByteArray core = valid.readAll();
    // Spaces after the document are valid JSON whitespace. They bring the file to exactly the
    // limit of 10000000 bytes, which is still accepted.
    file.write(core + QByteArray(WebPolicy::maxDocumentBytes - core.size(), ' '));
    // The checker reads the file while it is still open here, so the buffered bytes must be
    // written out first.
    file.flush();
    QCOMPARE(check({file.fileName()}).exitCode, 0);

    // One more space makes 10000001 bytes. The content is as valid as before, so only the size can
    // be the reason for the refusal.
    file.write(" ");
    file.close();
    const Run run = check({file.fileName()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.lines.contains("rule: size"));
    QVERIFY(run.lines.contains("detail: 10000001 bytes, more than 10000000"));
}

void TestCatalogCheck::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("three files") << QStringList{fixture("valid.json"), fixture("feed.json"),
                                                fixture("feed.json")};
    QTest::newRow("unknown option") << QStringList{fixture("valid.json"), "--verbose"};
    QTest::newRow("search without a value") << QStringList{fixture("valid.json"), "--search"};
    QTest::newRow("tag without search") << QStringList{fixture("valid.json"), "--tag", "雨"};
    // A file that is not there counts as a usage error with code 2, not as a refused document with
    // code 1.
    QTest::newRow("missing file") << QStringList{fixture("no-such-file.json")};
}

void TestCatalogCheck::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = check(args);
    QCOMPARE(run.exitCode, 2);
    // The usage text is expected on the error stream, apart from the report on standard output.
    QVERIFY(run.errors.contains("usage: catalog-check"));
}

QTEST_GUILESS_MAIN(TestCatalogCheck)
#include "tst_catalog_check.moc"
