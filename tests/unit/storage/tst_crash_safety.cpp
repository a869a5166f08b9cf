// Kills a process that saves in a tight loop and checks what it leaves on disk. The child is this
// same executable started with --save-loop.

#include "storage/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstring>

#include <csignal>
#include <sys/types.h>

namespace {

// Each save in the loop takes the next of these documents, so two saves in a row never write the
// same bytes.
constexpr int generations = 4;

// Documents of different sizes, large enough that a save takes several write calls.
Preferences generation(int n)
{
    // The result depends on n alone, so parent and child build equal documents without sharing
    // data. For n = 0 that is volume 0.1 and 400 lists, for n = 3 volume 0.4 and 1600 lists.
    Preferences p;
    p.volume = 0.1f * float(n + 1);
    p.clock = LakeClockPreference{n};
    // A new Preferences holds a default list with a random id, which would make the two processes'
    // bytes differ.
    p.playlists.clear();
    for (int i = 0; i < 400 * (n + 1); ++i)
        p.playlists.append(SavedList{QStringLiteral("G%1-L%2").arg(n).arg(i),
                                     QStringLiteral("リスト %1").arg(i),
                                     {"track-a", "track-b", "track-c"}});
    return p;
}

// Does not return: the loop runs until the parent's SIGKILL.
int saveLoop(const QString &root)
{
    const PreferencesStore store(root);
    QList<Preferences> documents;
    for (int n = 0; n < generations; ++n)
        documents.append(generation(n));
    // One save must be finished before "ready", or an early kill could find no file at all.
    store.save(documents[0]);
    std::fputs("ready\n", stdout);
    // Stdout is a pipe here and therefore buffered; unflushed, the line would stay in the child
    // and the parent would time out.
    std::fflush(stdout);
    for (quint64 i = 1;; ++i)
        store.save(documents[i % generations]);
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesOldOrNewDocument();
};

void TestCrashSafety::killedSaveLeavesOldOrNewDocument()
{
    QTemporaryDir tmp;
    QList<QByteArray> complete;
    for (int n = 0; n < generations; ++n)
        complete.append(generation(n).encode());

    const PreferencesStore store(tmp.path());
    auto *random = QRandomGenerator::global();
    // The rounds share one folder, so each later child starts on what the killed one left.
    for (int kill = 0; kill < 30; ++kill) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--save-loop", tmp.path()});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        // Waits 200 to 29999 microseconds, so that kills land at varying points of a save.
        QThread::usleep(random->bounded(200, 30000));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        // CrashExit shows that the signal ended the child, not an exit of its own.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QFile file(store.url());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(complete.contains(bytes),
                 qPrintable(QStringLiteral("kill %1 left %2 bytes that match no saved document")
                                .arg(kill)
                                .arg(bytes.size())));
        QCOMPARE(store.load(), generation(int(complete.indexOf(bytes))));
    }
}

int main(int argc, char **argv)
{
    // Checked before QTest sees the arguments, as it would reject the unknown option.
    if (argc == 3 && std::strcmp(argv[1], "--save-loop") == 0)
        return saveLoop(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_safety.moc"
