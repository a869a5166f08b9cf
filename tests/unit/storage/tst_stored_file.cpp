// What one save does on the disk beyond writing the bytes: the order of flushes around the rename
// (seen from outside, in the system calls of a saving child process), a refused flush, and the
// permission bits of the saved file. The child is this same executable started with --save.
#include "StorageFixtures.h"

#include "storage/FeedbackStore.h"
#include "storage/PreferencesStore.h"
#include "storage/RatingsStore.h"
#include "storage/StoredFile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace {

// Picks the store that a test row saves through. The three stores write different files, and a row
// must be able to name one without sharing a base class with it.
enum class StoreKind
{
    Preferences,
    Ratings,
    Feedback
};

// Builds preferences around one list called `name`. Each save in this file passes its own name, so
// the bytes of an old and a new document differ and a replaced file can be told from a kept one.
Preferences oneList(const QString &name)
{
    Preferences p;
    p.playlists = {SavedList{QStringLiteral("L"), name, {"a"}}};
    return p;
}

// Saves one document of `kind` into `root`; returns the file it went to.
QString saveOnce(StoreKind kind, const QString &root)
{
    switch (kind) {
    case StoreKind::Preferences:
        // A new store object for each call is enough, because the path follows from `root`: a
        // second call with the same root finds the file of the first and replaces it.
        PreferencesStore(root).save(oneList(QStringLiteral("夜")));
        return PreferencesStore(root).url();
    case StoreKind::Ratings:
        RatingsStore(root).save(RatingPreferences());
        return RatingsStore(root).url();
    case StoreKind::Feedback:
        FeedbackStore(root).submit(QStringLiteral("メモ"));
        return FeedbackStore(root).fileURL();
    }
    return {};
}

// Returns the mode bits, or -1 when the file cannot be examined. No valid mode is negative, so a
// missing file cannot pass for an expected one.
int permissions(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type and keeps the permission, set-id and sticky bits: a regular file's
    // 0100644 becomes 0644.
    return int(info.st_mode & 07777);
}

// The index of the first line from `from` on that matches, or -1.
qsizetype find(const QStringList &lines, const QRegularExpression &pattern, qsizetype from,
               QRegularExpressionMatch *match = nullptr)
{
    // Callers pass the result of an earlier search as `from`. When that search failed with -1,
    // this one starts at 0 instead of indexing below the list, and the caller's order checks
    // report the failure.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < lines.size(); ++i) {
        const QRegularExpressionMatch m = pattern.match(lines[i]);
        if (m.hasMatch()) {
            if (match)
                *match = m;
            return i;
        }
    }
    return -1;
}

} // namespace

// Test columns hold their values in QVariant, so the enum must be a known metatype before a row
// can carry it.
Q_DECLARE_METATYPE(StoreKind)

class TestStoredFile : public QObject
{
    Q_OBJECT

    mode_t m_umask = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A fixed mask keeps the expected modes of newly created files independent of the shell
        // that starts the tests; a mask of 077 would turn 0644 into 0600. The previous mask is put
        // back in cleanupTestCase.
        m_umask = ::umask(022);
    }
    void cleanupTestCase() { ::umask(m_umask); }
    void flushesTheFileBeforeTheRenameAndTheFolderAfter();
    void refusedFlushKeepsTheOldFile();
    void savedFileKeepsItsPermissions_data();
    void savedFileKeepsItsPermissions();
};

// Saves once here so that the target exists, then lets a traced child replace it. Each search in
// the log starts at an earlier step, and the returned line indexes give the order of the calls.
void TestStoredFile::flushesTheFileBeforeTheRenameAndTheFolderAfter()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/setup installs it)");
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("store"));
    const QString target = saveOnce(StoreKind::Preferences, root);
    // 0600 differs from the 0644 that a first save gives, so an fchmod to 0600 in the log shows
    // that the mode was taken from the old file.
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    const QString log = tmp.filePath(QStringLiteral("calls.log"));

    QProcess child;
    // The option -f follows threads and child processes, -s 4096 keeps long paths from being cut,
    // and -o keeps the trace apart from the standard error read below.
    child.start(strace, {"-f", "-qq", "-s", "4096", "-o", log, "-e",
                         "trace=openat,fchmod,fsync,rename,renameat,renameat2",
                         QCoreApplication::applicationFilePath(), "--save", root});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError();
    // A container may forbid tracing, which says nothing about the save, so that case is skipped.
    // Another nonzero exit still fails on the next check.
    if (child.exitCode() != 0 && errors.contains("ptrace"))
        QSKIP(qPrintable("strace cannot trace here: " + QString::fromLocal8Bit(errors)));
    QVERIFY2(child.exitCode() == 0, errors.constData());
    const QStringList lines = QString::fromUtf8(fixture::readFile(log)).split(QLatin1Char('\n'));

    const QString folder = QRegularExpression::escape(root);
    // Fills %1 with `a` and, when `b` is given, %2 with `b`. Paths must arrive already escaped,
    // since a dot in one would otherwise match every character.
    auto pattern = [](const char *text, const QString &a, const QString &b = {}) {
        QString p = QString::fromUtf8(text).arg(a);
        return QRegularExpression(b.isEmpty() ? p : p.arg(b));
    };
    QRegularExpressionMatch m;
    const qsizetype created = find(
        lines,
        pattern(
            R"re(openat\(AT_FDCWD, "(%1/\.preferences-[^"]+\.tmp)", [^)]*O_CREAT[^)]*\)\s*= (\d+))re",
            folder),
        0, &m);
    QVERIFY2(created >= 0, qPrintable(lines.join('\n')));
    const QString temp = QRegularExpression::escape(m.captured(1));
    // The descriptor ties the later fchmod and fsync to this temporary file: if the open ended in
    // "= 5", only calls on 5 count.
    const QString tempFd = m.captured(2);
    const qsizetype kept = find(lines, pattern(R"re(fchmod\(%1, 0600\)\s*= 0)re", tempFd), created);
    const qsizetype synced = find(lines, pattern(R"re(fsync\(%1\)\s*= 0)re", tempFd), created);
    const qsizetype renamed = find(lines,
                                   pattern(R"re(rename(at2?)?\(.*"%1", .*"%2".*\)\s*= 0)re", temp,
                                           QRegularExpression::escape(target)),
                                   created);
    // Searching from the rename ignores earlier opens of the folder. The match replaces `m`, so
    // its first capture is now the folder's descriptor, which may reuse the number of the closed
    // temporary file.
    const qsizetype opened = find(
        lines, pattern(R"re(openat\(AT_FDCWD, "%1", [^)]*O_DIRECTORY[^)]*\)\s*= (\d+))re", folder),
        renamed, &m);
    const qsizetype folderSynced =
        find(lines, pattern(R"re(fsync\(%1\)\s*= 0)re", m.captured(1)), opened);

    const QString calls = lines.mid(created).join(QLatin1Char('\n'));
    // Mode and flush may come in either order, but both must precede the rename; otherwise a crash
    // could leave the new name on unflushed data. A failed search gives -1 and fails here too.
    QVERIFY2(kept > created && synced > created && renamed > std::max(kept, synced),
             qPrintable(calls));
    QVERIFY2(opened > renamed && folderSynced > opened, qPrintable(calls));
}

void TestStoredFile::refusedFlushKeepsTheOldFile()
{
    QTemporaryDir tmp;
    const PreferencesStore store(tmp.path());
    store.save(oneList(QStringLiteral("前")));
    const QByteArray before = fixture::readFile(store.url());

    // Imitates a failing fsync: -1 as the result and the reason in errno, which the save must
    // carry into its exception.
    StoredFile::setSyncCallForTesting([](int) {
        errno = EIO;
        return -1;
    });
    // A failed QCOMPARE returns from the function at once. The guard still removes the replacement
    // then, so later tests do not inherit the failing flush.
    const auto restore = qScopeGuard([] { StoredFile::setSyncCallForTesting(nullptr); });
    // Stays 0 if the save reports success, so comparing it with EIO also catches a swallowed
    // error.
    int thrown = 0;
    try {
        store.save(oneList(QStringLiteral("後")));
    } catch (const std::system_error &error) {
        thrown = error.code().value();
    }
    QCOMPARE(thrown, EIO);
    QCOMPARE(fixture::readFile(store.url()), before);
    QVERIFY(fixture::leftovers(tmp.path()).isEmpty());
}

void TestStoredFile::savedFileKeepsItsPermissions_data()
{
    QTest::addColumn<StoreKind>("kind");
    QTest::addColumn<int>("setByListener"); // -1: the save creates the file
    QTest::addColumn<int>("expected");
    QTest::newRow("playlists.json narrowed") << StoreKind::Preferences << 0600 << 0600;
    QTest::newRow("ratings.json shared with the group") << StoreKind::Ratings << 0640 << 0640;
    QTest::newRow("feedback.json opened to all") << StoreKind::Feedback << 0644 << 0644;
    QTest::newRow("first playlists.json") << StoreKind::Preferences << -1 << 0644;
    // The mask of 022 would allow 0644, so 0600 has to come from the store itself. The row above
    // it for an existing feedback file shows that a wider mode, once set, is kept.
    QTest::newRow("first feedback.json") << StoreKind::Feedback << -1 << 0600;
}

void TestStoredFile::savedFileKeepsItsPermissions()
{
    QFETCH(StoreKind, kind);
    QFETCH(int, setByListener);
    QFETCH(int, expected);
    QTemporaryDir tmp;
    QString file = saveOnce(kind, tmp.path());
    if (setByListener >= 0) {
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(setByListener)), 0);
        // This second save is the one under test; the first only made a file whose mode could be
        // changed.
        file = saveOnce(kind, tmp.path());
    }
    // Compared as octal text so that a failure prints 644 and not 420.
    QCOMPARE(QString::number(permissions(file), 8), QString::number(expected, 8));
}

int main(int argc, char **argv)
{
    // Handled before the test framework sees the arguments, because it would reject --save as an
    // unknown option.
    if (argc == 3 && std::strcmp(argv[1], "--save") == 0) {
        PreferencesStore(QString::fromLocal8Bit(argv[2])).save(oneList(QStringLiteral("次")));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestStoredFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stored_file.moc"
