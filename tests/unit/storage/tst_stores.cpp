/*
 * Checks the preferences and ratings stores against real files in temporary folders: what loading
 * accepts, what it refuses, and what remains on the disk afterwards. Data-driven tests write a
 * broken document or put an unreadable object at the store's path, expect CatalogError from load,
 * and then look at the path again. The save tests compare the stored bytes before and after a save
 * that succeeds or is made to fail, and look for leftover temporary files. Each test builds its
 * own folder and stores, so the tests share no state on the disk and can run in any order.
 */
#include "StorageFixtures.h"

#include "common/CatalogError.h"
#include "storage/PreferencesStore.h"
#include "storage/RatingsStore.h"
#include "storage/StoragePaths.h"
#include "storage/WritePreferences.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <system_error>

#include <sys/stat.h>

namespace {

// A small document that the ratings store accepts. The size test pads it, so its length is the
// starting point of that calculation.
const QByteArray goodRatings =
    R"({"schemaVersion":1,"enabled":false,"tracks":{"a":{"value":1,"updatedAt":10}}})";

// Lets one test body run against both stores; fileOf and load turn the value into calls on the
// matching class.
enum class StoreKind
{
    Preferences,
    Ratings
};

QString fileOf(StoreKind kind, const QString &root)
{
    return kind == StoreKind::Preferences ? PreferencesStore(root).url() : RatingsStore(root).url();
}

// Discards the loaded value, since the callers only want to know whether loading throws.
void load(StoreKind kind, const QString &root)
{
    if (kind == StoreKind::Preferences)
        PreferencesStore(root).load();
    else
        RatingsStore(root).load();
}

// Builds a document whose length grows with `lists` and whose content depends only on it. Two
// calls with the same count therefore compare equal, and a test can rebuild its expectation
// instead of keeping a copy.
Preferences sample(int lists)
{
    Preferences p;
    p.volume = 0.6f;
    p.clock = LakeClockPreference{lists};
    p.playlists.clear();
    for (int i = 0; i < lists; ++i)
        p.playlists.append(
            SavedList{QStringLiteral("L%1").arg(i), QStringLiteral("リスト"), {"a", "b"}});
    return p;
}

} // namespace

Q_DECLARE_METATYPE(StoreKind)

class TestStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard locations to separate test folders, so a default path never
    // points at the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void defaultRoot();
    void firstStartCreatesNothingUntilSaved();
    void loadDropsRepeatedTrackIDs();
    void badPreferencesFileIsRefusedAndKept_data();
    void badPreferencesFileIsRefusedAndKept();
    void badRatingsFileIsRefusedAndKept_data();
    void badRatingsFileIsRefusedAndKept();
    void notARegularFile_data();
    void notARegularFile();
    void ratingsSizeLimit();
    void saveReplacesWholeFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
};

void TestStores::defaultRoot()
{
    const QString root = StoragePaths::defaultRoot();
    QCOMPARE(root, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/Ebrinworks/Velorin"));
}

// Starts with a root whose parents do not exist either. Loading must return defaults without
// creating even the topmost folder; the first save then has to create the whole chain.
void TestStores::firstStartCreatesNothingUntilSaved()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("data/Ebrinworks/Velorin"));
    const PreferencesStore store(root);
    const RatingsStore ratings(root);

    const Preferences loaded = store.load();
    QCOMPARE(loaded.playlists.size(), 1);
    QCOMPARE(loaded.playlists[0].name, QStringLiteral("お気に入り"));
    QCOMPARE(ratings.load(), RatingPreferences());
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("data"))));

    store.save(loaded);
    QCOMPARE(store.load(), loaded);
    RatingPreferences r;
    // One millisecond after the epoch: a format that rounded to seconds would return a different
    // date. The value -1 covers the negative rating, while goodRatings has the positive one.
    r.tracks.insert(QStringLiteral("t"), {-1, QDateTime::fromMSecsSinceEpoch(1, Qt::UTC)});
    ratings.save(r);
    QCOMPARE(ratings.load(), r);
    // Hidden entries are listed too, because a temporary file with a leading dot would otherwise
    // go unnoticed. The default order is by name, which fixes the order of the expected list.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"playlists.json", "ratings.json"}));
}

void TestStores::loadDropsRepeatedTrackIDs()
{
    QTemporaryDir tmp;
    const QByteArray stored =
        R"({"schemaVersion":1,"volume":0.5,"playlists":[{"id":"x","name":"n","trackIDs":["a","b","a","c","b"]},)"
        R"({"id":"y","name":"m","trackIDs":["b","a"]}]})";
    fixture::writeFile(PreferencesStore(tmp.path()).url(), stored);
    const Preferences p = PreferencesStore(tmp.path()).load();
    // The first occurrence stays and later ones go: a, b, a, c, b becomes a, b, c. The other list
    // repeats the same ids in the order b, a and keeps both, so repeats count within one list only
    // and nothing is sorted.
    QCOMPARE(p.playlists[0].trackIDs, (QStringList{"a", "b", "c"}));
    QCOMPARE(p.playlists[1].trackIDs, (QStringList{"b", "a"}));
    // Loading repairs memory only.
    QCOMPARE(fixture::readFile(PreferencesStore(tmp.path()).url()), stored);
}

// Each row breaks one rule, and the bytes double as the expected file content after the refusal.
// An empty file is refused here, whereas a missing file gives defaults.
void TestStores::badPreferencesFileIsRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("invalid JSON") << QByteArray("{\"schemaVersion\":1,\"volume\":");
    QTest::newRow("schemaVersion 2")
        << QByteArray(R"({"schemaVersion":2,"volume":0.5,"playlists":[]})");
    // With the row for 2, this brackets the accepted version 1 from both sides, so a plain "not
    // newer than" comparison would not pass.
    QTest::newRow("schemaVersion 0")
        << QByteArray(R"({"schemaVersion":0,"volume":0.5,"playlists":[]})");
    QTest::newRow("duplicate list ids") << QByteArray(
        R"({"schemaVersion":1,"volume":0.5,"playlists":[{"id":"x","name":"a","trackIDs":[]},{"id":"x","name":"b","trackIDs":[]}]})");
    QTest::newRow("wrong type") << QByteArray(R"({"schemaVersion":1,"volume":0.5,"playlists":{}})");
    // The byte 0xff cannot occur in UTF-8. Replacing it with a substitute character would silently
    // change the list's id, so the document has to be refused.
    QTest::newRow("not UTF-8") << QByteArray("{\"schemaVersion\":1,\"volume\":0.5,\"playlists\":[{"
                                             "\"id\":\"\xff\",\"name\":\"a\",\"trackIDs\":[]}]}");
}

void TestStores::badPreferencesFileIsRefusedAndKept()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    const PreferencesStore store(tmp.path());
    fixture::writeFile(store.url(), bytes);
    // Fails when nothing is thrown and also when the exception has another type.
    QVERIFY_THROWS_EXCEPTION(CatalogError, store.load());
    QCOMPARE(fixture::readFile(store.url()), bytes);
}

void TestStores::badRatingsFileIsRefusedAndKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Puts the tested entry next to a valid one named "ok", so a store that merely skipped the bad
    // entry would load without an exception and fail the row. The arguments are pasted in as raw
    // JSON, which allows numbers that no C++ type could hold.
    auto entry = [](const char *key, const char *value, const char *date) {
        return QByteArray(
                   R"({"schemaVersion":1,"enabled":true,"tracks":{"ok":{"value":1,"updatedAt":1},")") +
               key + R"(":{"value":)" + value + R"(,"updatedAt":)" + date + "}}}";
    };
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("invalid JSON") << QByteArray("{\"schemaVersion\":1,");
    QTest::newRow("schemaVersion 2")
        << QByteArray(R"({"schemaVersion":2,"enabled":true,"tracks":{}})");
    QTest::newRow("value 0") << entry("t", "0", "1");
    // Together with 0 and -2 this surrounds the two ratings that are accepted, 1 and -1.
    QTest::newRow("value 2") << entry("t", "2", "1");
    QTest::newRow("value -2") << entry("t", "-2", "1");
    QTest::newRow("empty key") << entry("", "1", "1");
    // The largest double is about 1.8e308, so 1e400 has no finite value.
    QTest::newRow("date overflows a double") << entry("t", "1", "1e400");
    // This one does fit a double, but is far outside the 64-bit millisecond count of a QDateTime.
    // It must be refused before a conversion to an integer, which would be undefined for it.
    QTest::newRow("date beyond any calendar") << entry("t", "1", "-1.5e300");
    QTest::newRow("null date") << entry("t", "1", "null");
}

void TestStores::badRatingsFileIsRefusedAndKept()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    const RatingsStore store(tmp.path());
    fixture::writeFile(store.url(), bytes);
    QVERIFY_THROWS_EXCEPTION(CatalogError, store.load());
    QCOMPARE(fixture::readFile(store.url()), bytes);
}

// Crosses both stores with four kinds of obstacle, which gives eight rows. The text in `what`
// selects the setup in the test body.
void TestStores::notARegularFile_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<QString>("what");
    for (StoreKind kind : {StoreKind::Preferences, StoreKind::Ratings}) {
        const char *name = kind == StoreKind::Preferences ? "preferences" : "ratings";
        for (const char *what : {"folder", "fifo", "read error", "no permission"})
            QTest::addRow("%s: %s", name, what) << kind << QString::fromLatin1(what);
    }
}

void TestStores::notARegularFile()
{
    QFETCH(StoreKind, kind);
    QFETCH(QString, what);
    QTemporaryDir tmp;
    const QString path = fileOf(kind, tmp.path());
    if (what == QLatin1String("folder")) {
        // Creating a child also creates the folder at the store's own path, and leaves it
        // non-empty.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else if (what == QLatin1String("fifo")) {
        // Opening a FIFO without a writer would block a careless reader forever.
        QCOMPARE(::mkfifo(QFile::encodeName(path), 0600), 0);
    } else if (what == QLatin1String("read error")) {
        // A regular file whose first byte cannot be read: EIO.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    } else {
        if (::geteuid() == 0)
            QSKIP("permission bits do not stop root");
        fixture::writeFile(path, goodRatings);
        // An empty set of flags is mode 0000, so even the owner cannot open the file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    }
    // The same exception type is expected for each obstacle: callers of load need not tell an
    // unreadable file from a malformed one.
    QVERIFY_THROWS_EXCEPTION(CatalogError, load(kind, tmp.path()));
    // Loading must not clear the obstacle away. The second half accepts a link whatever its target
    // reports.
    QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
}

void TestStores::ratingsSizeLimit()
{
    QTemporaryDir tmp;
    const RatingsStore store(tmp.path());
    QByteArray bytes = goodRatings;
    // Spaces after the closing brace are valid JSON, so only the size changes: the document is
    // filled up to exactly 5000000 bytes, the largest size still accepted.
    bytes.append(QByteArray(RatingsStore::maxFileBytes - bytes.size(), ' '));
    QCOMPARE(bytes.size(), 5000000);
    fixture::writeFile(store.url(), bytes);
    QCOMPARE(store.load().tracks.value(QStringLiteral("a")).value, 1);

    // One byte more crosses the limit, although the JSON is as valid as before.
    bytes.append(' ');
    fixture::writeFile(store.url(), bytes);
    QVERIFY_THROWS_EXCEPTION(CatalogError, store.load());
    // The limit also holds for bytes that never came from a file.
    QVERIFY_THROWS_EXCEPTION(CatalogError, RatingsStore::decode(bytes));
    QCOMPARE(fixture::readFile(store.url()).size(), 5000001);

    // The preferences file has no such limit.
    QByteArray prefs(R"({"schemaVersion":1,"volume":0.5,"playlists":[]})");
    prefs.append(QByteArray(6000000, ' '));
    fixture::writeFile(PreferencesStore(tmp.path()).url(), prefs);
    QCOMPARE(PreferencesStore(tmp.path()).load().volume, 0.5f);
}

void TestStores::saveReplacesWholeFile()
{
    QTemporaryDir tmp;
    const PreferencesStore store(tmp.path());
    // The long document comes first. If the second save wrote over it without shortening the file,
    // the tail of the 300 lists would remain and the byte comparison would fail.
    store.save(sample(300));
    store.save(sample(2));
    QCOMPARE(fixture::readFile(store.url()), sample(2).encode());
    QCOMPARE(store.load(), sample(2));
    QVERIFY(fixture::leftovers(tmp.path()).isEmpty());
}

// Each row stops the save at a different stage: making the folder, creating the temporary file,
// writing it, renaming it, or encoding the document. An expected errno of 0 means that no system
// error is thrown, as for the document that cannot be encoded.
void TestStores::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expectedErrno");
    QTest::newRow("parent is a file") << "parent is a file" << int(ENOTDIR);
    QTest::newRow("folder refuses new files") << "immutable folder" << int(EPERM);
    // A file size limit stands in for the full disk, since it makes the write itself fail without
    // filling a real one; the error is then EFBIG and not ENOSPC.
    QTest::newRow("disk full during write") << "file size limit" << int(EFBIG);
    QTest::newRow("rename onto a folder") << "target is a folder" << int(EISDIR);
    QTest::newRow("unencodable document") << "nan volume" << 0;
}

void TestStores::failedWriteKeepsOldFile()
{
    QFETCH(QString, how);
    QFETCH(int, expectedErrno);
    QTemporaryDir tmp;
    QString root = tmp.filePath(QStringLiteral("store"));
    // Far longer than the single list saved beforehand, so a partly written target could not equal
    // the old bytes.
    Preferences next = sample(50);

    if (how == QLatin1String("parent is a file")) {
        fixture::writeFile(tmp.filePath(QStringLiteral("blocker")), "old");
        root = tmp.filePath(QStringLiteral("blocker/Ebrinworks/Velorin"));
    } else if (how == QLatin1String("target is a folder")) {
        QVERIFY(QDir().mkpath(PreferencesStore(root).url() + QStringLiteral("/child")));
    } else {
        PreferencesStore(root).save(sample(1));
    }
    // The file that must survive: the blocker when it stands in the way of the root, otherwise the
    // store's own path.
    const QString old = how == QLatin1String("parent is a file") ? tmp.filePath("blocker")
                                                                 : PreferencesStore(root).url();
    const QByteArray oldBytes = fixture::readFile(old);

    // Declared after `tmp` and so destroyed before it: even on an early return the folder is
    // released before the temporary directory is removed.
    std::optional<fixture::ImmutableFolder> immutable;
    std::optional<fixture::FileSizeLimit> sizeLimit;
    if (how == QLatin1String("immutable folder")) {
        immutable.emplace(root);
        if (!immutable->ok())
            QSKIP("this file system or container cannot make a folder immutable");
    } else if (how == QLatin1String("file size limit")) {
        // 64 bytes are less than the 50 lists need, so creating the file succeeds and writing it
        // fails. The limit is set after the first save, which has to succeed.
        sizeLimit.emplace(64);
    } else if (how == QLatin1String("nan volume")) {
        // JSON has no notation for NaN, so this fails while encoding and leads to CatalogError.
        next.volume = std::nanf("");
    }

    int thrownErrno = 0;
    bool threw = false;
    try {
        PreferencesStore(root).save(next);
    } catch (const std::system_error &e) {
        threw = true;
        // Only system errors fill this in. The CatalogError branch leaves it at 0, and `threw`
        // tells that case from a save that reported success.
        thrownErrno = e.code().value();
    } catch (const CatalogError &) {
        threw = true;
    }
    // Both conditions end before the checks, which then read the disk under normal rules.
    // Resetting an empty optional does nothing.
    immutable.reset();
    sizeLimit.reset();

    QVERIFY(threw);
    QCOMPARE(thrownErrno, expectedErrno);
    QCOMPARE(fixture::readFile(old), oldBytes);
    QVERIFY(fixture::leftovers(QFileInfo(old).absolutePath()).isEmpty());
    // With the blocker in the way the root never becomes a folder, so there is nothing to search.
    if (QFileInfo(root).isDir())
        QVERIFY(fixture::leftovers(root).isEmpty());
    // A rename onto a folder must not have emptied it first; the child shows that its content is
    // intact.
    if (how == QLatin1String("target is a folder"))
        QVERIFY(QFileInfo(PreferencesStore(root).url() + QStringLiteral("/child")).isDir());
}

QTEST_GUILESS_MAIN(TestStores)
#include "tst_stores.moc"
