// The warning of a protected store on the real window, against the stand-in site: it stays the
// first line while other notices come and go (a failed catalog, a failed date feed, a list that
// could not be kept, a skipped track), on the screen and as read out by assistive technology.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "radio/StreamingModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

const QString protection = QStringLiteral("保存データを開けません。上書きせず保護しています。");

// Gives an empty object when the file cannot be opened or holds no JSON object. initTestCase
// refuses that case, so the paths read from it later are not silently undefined.
QJsonObject manifest()
{
    QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + QStringLiteral("/manifest.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

} // namespace

class TestNotices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    SiteControl m_site;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(SiteControl::available());
        // Set before the application names and the first window, so settings are looked up in the
        // temporary folder and not in the user's own.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
        QVERIFY(!manifest().isEmpty());
    }

    void cleanupTestCase() { m_site.reset(); }

    // The first column picks what is broken before the window opens, the second is the exact
    // notice that must come of it.
    void protectionStaysFirst_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("notice");
        QTest::newRow("catalog 503")
            << "catalog"
            << "曲一覧を更新できません。ネット接続を確認して「一覧を更新」を押してください。";
        QTest::newRow("date feed 500") << "dates"
                                       << "新着の登録日を更新できません。確認済みの日付を優先し、不"
                                          "足分は日付不明の曲で補います。";
        QTest::newRow("catalog not saved")
            << "save"
            << "一覧は取得できましたが、前回一覧の保存はできませんでした。";
        QTest::newRow("skipped track") << "skip"
                                       << "読み込めない曲をスキップしました。";
    }

    void protectionStaysFirst()
    {
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        const QJsonObject site = manifest();
        // Stays empty for "save": there the catalog has to arrive, since only a list that was
        // fetched can fail to be kept.
        QJsonArray rules;
        if (failure == QLatin1String("catalog"))
            rules.append(QJsonObject{{"path", site.value("catalogPath")}, {"status", 503}});
        if (failure == QLatin1String("dates"))
            rules.append(QJsonObject{{"path", site.value("dateFeedPath")}, {"status", 500}});
        if (failure == QLatin1String("skip")) {
            // Every track is refused, so the notice comes whichever one the player starts with.
            for (const QJsonValue &track : site.value("tracks").toArray())
                rules.append(
                    QJsonObject{{"path", track.toObject().value("path")}, {"status", 404}});
        }
        // The site is shared by all rows, so each row starts from a reset before it sets its own
        // rules.
        QVERIFY(m_site.reset());
        QVERIFY2(m_site.setRules(rules), qPrintable(m_site.errorString()));

        // Made first but opened later: the data folder must exist to be prepared, and the broken
        // files must be in it before open().
        ScreenHarness screen;
        // The listener's lists cannot be read: the store is protected for the run.
        QFile lists(QDir(screen.data.path()).filePath(QStringLiteral("playlists.json")));
        QVERIFY(lists.open(QIODevice::WriteOnly));
        lists.write("{ not json");
        lists.close();
        // A folder already holds the name catalog.json, so no file can be written there although
        // the download succeeds.
        if (failure == QLatin1String("save"))
            QVERIFY(QDir(screen.data.path()).mkdir(QStringLiteral("catalog.json")));
        QVERIFY(screen.open());
        StreamingModel *radio = screen.home->radio();
        // Without the block there would be no protection line, and the order checked below would
        // mean nothing.
        QVERIFY(radio->storageBlocked());

        // Not loading is also true before the first attempt starts, so the valid attempt time is
        // needed to show that one was really made.
        QTRY_VERIFY_WITH_TIMEOUT(!radio->loadingCatalog() && radio->lastCatalogAttempt().isValid(),
                                 30000);
        // A track is only skipped once playback asks for it, so this row has to press play, and
        // the button must be enabled first.
        if (failure == QLatin1String("skip")) {
            QTRY_VERIFY_WITH_TIMEOUT(screen.item(QStringLiteral("playButton"))->isEnabled(), 10000);
            QVERIFY(screen.click(QStringLiteral("playButton")));
        }
        // The model's notice is the later one alone; the protection text is not mixed into it and
        // has its own item.
        QTRY_COMPARE_WITH_TIMEOUT(radio->notice(), notice, 30000);

        QQuickItem *first = screen.item(QStringLiteral("protectionNotice"));
        QQuickItem *other = screen.item(QStringLiteral("radioNotice"));
        QVERIFY(first && other);
        QTRY_VERIFY(first->isVisible() && other->isVisible());
        QCOMPARE(first->property("text").toString(), protection);
        QCOMPARE(other->property("text").toString(), notice);
        // Laid out at the next polish after the notice came.
        QTRY_VERIFY(first->mapToScene({0, 0}).y() + first->height() <=
                    other->mapToScene({0, 0}).y());
        // Checked apart from the text property, because what is drawn and what is read out can
        // differ.
        QCOMPARE(ScreenHarness::accessibleName(first), protection);
        QCOMPARE(ScreenHarness::accessibleName(other), notice);
        qInfo("after the %s: \"%s\" / \"%s\"", qPrintable(failure),
              qPrintable(first->property("text").toString()),
              qPrintable(other->property("text").toString()));
        screen.close();
    }
};

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
