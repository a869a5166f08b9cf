// What one save does on the disk beyond writing the bytes: the order of flushes around the rename
// (seen from outside, in the system calls of a saving child process) and a refused flush. The child
// is this same executable started with --save.
#include "StorageFixtures.h"

#include "storage/PreferencesStore.h"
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

namespace {

Preferences oneList(const QString &name)
{
    Preferences p;
    p.playlists = {SavedList{QStringLiteral("L"), name, {"a"}}};
    return p;
}

// The index of the first line from `from` on that matches, or -1.
qsizetype find(const QStringList &lines, const QRegularExpression &pattern, qsizetype from,
               QRegularExpressionMatch *match = nullptr)
{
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

class TestStoredFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void flushesTheFileBeforeTheRenameAndTheFolderAfter();
    void refusedFlushKeepsTheOldFile();
};

void TestStoredFile::flushesTheFileBeforeTheRenameAndTheFolderAfter()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/setup installs it)");
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("store"));
    const QString target = PreferencesStore(root).url();
    PreferencesStore(root).save(oneList(QStringLiteral("前")));
    const QString log = tmp.filePath(QStringLiteral("calls.log"));

    QProcess child;
    child.start(strace, {"-f", "-qq", "-s", "4096", "-o", log, "-e",
                         "trace=openat,fsync,rename,renameat,renameat2",
                         QCoreApplication::applicationFilePath(), "--save", root});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError();
    if (child.exitCode() != 0 && errors.contains("ptrace"))
        QSKIP(qPrintable("strace cannot trace here: " + QString::fromLocal8Bit(errors)));
    QVERIFY2(child.exitCode() == 0, errors.constData());
    const QStringList lines = QString::fromUtf8(fixture::readFile(log)).split(QLatin1Char('\n'));

    const QString folder = QRegularExpression::escape(root);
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
    const QString tempFd = m.captured(2);
    const qsizetype synced = find(lines, pattern(R"re(fsync\(%1\)\s*= 0)re", tempFd), created);
    const qsizetype renamed = find(lines,
                                   pattern(R"re(rename(at2?)?\(.*"%1", .*"%2".*\)\s*= 0)re", temp,
                                           QRegularExpression::escape(target)),
                                   created);
    const qsizetype opened = find(
        lines, pattern(R"re(openat\(AT_FDCWD, "%1", [^)]*O_DIRECTORY[^)]*\)\s*= (\d+))re", folder),
        renamed, &m);
    const qsizetype folderSynced =
        find(lines, pattern(R"re(fsync\(%1\)\s*= 0)re", m.captured(1)), opened);

    const QString calls = lines.mid(created).join(QLatin1Char('\n'));
    QVERIFY2(synced > created && renamed > synced, qPrintable(calls));
    QVERIFY2(opened > renamed && folderSynced > opened, qPrintable(calls));
}

void TestStoredFile::refusedFlushKeepsTheOldFile()
{
    QTemporaryDir tmp;
    const PreferencesStore store(tmp.path());
    store.save(oneList(QStringLiteral("前")));
    const QByteArray before = fixture::readFile(store.url());

    StoredFile::setSyncCallForTesting([](int) {
        errno = EIO;
        return -1;
    });
    const auto restore = qScopeGuard([] { StoredFile::setSyncCallForTesting(nullptr); });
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

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--save") == 0) {
        PreferencesStore(QString::fromLocal8Bit(argv[2])).save(oneList(QStringLiteral("次")));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestStoredFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stored_file.moc"
