// Runs scripts/sandbox from outside: inside, the site host and the throwaway CA are in place;
// outside, /etc/hosts and /etc/ssl/certs stay as they were and nothing it started lives on,
// whether the command ends by itself or the sandbox is stopped.
#include "OrvaneConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {

// Runs the sandbox script as a child process and compares the machine's state before and after.
// snapshot() fingerprints the host's name and certificate files, and two equal Snapshots mean
// nothing in them changed. Each sandbox test has the command print its work directory first; that
// path then serves as the key for finding leftover files and, through processesMentioning(),
// leftover processes. The "before" snapshot must be taken before the script starts.
struct Snapshot
{
    QByteArray hosts;
    QByteArray bundle;
    QStringList certs; // name and link target of every entry

    bool operator==(const Snapshot &) const = default;
};

// An unreadable file yields a fixed word instead of a digest, so it compares equal if it was
// unreadable both times and different if that changed in between.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

Snapshot snapshot()
{
    Snapshot s;
    s.hosts = digest(QStringLiteral("/etc/hosts"));
    s.bundle = digest(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    // QDir::System keeps dangling links in the listing, which would otherwise be left out.
    QDirIterator it(QStringLiteral("/etc/ssl/certs"),
                    QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        s.certs << it.fileName() + QStringLiteral(" -> ") + it.fileInfo().symLinkTarget();
    }
    // Directory order is not guaranteed, so the list is sorted to make two snapshots comparable.
    s.certs.sort();
    return s;
}

// Command lines of running processes that contain `text`.
QStringList processesMentioning(const QString &text)
{
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        // Only numeric names in /proc are processes; entries such as "self" fail the conversion.
        // The test's own process is left out too.
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        // A process may end between the listing and this open; it is then simply skipped.
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates arguments with NUL bytes. Turning them into spaces lets a search
        // text such as "sleep 59.25" span two arguments.
        const QString cmdline = QString::fromLocal8Bit(f.readAll().replace('\0', ' '));
        if (cmdline.contains(text))
            found << pid + QLatin1Char(' ') + cmdline;
    }
    return found;
}

QString sandbox()
{
    return QStringLiteral(ORVANE_SOURCE_DIR "/scripts/sandbox");
}

bool sandboxCaTrusted()
{
    for (const QSslCertificate &c : QSslConfiguration::systemCaCertificates()) {
        if (c.subjectInfo(QSslCertificate::CommonName)
                .contains(QStringLiteral("Orvane sandbox CA")))
            return true;
    }
    return false;
}

} // namespace

class TestSandboxIsolation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class: from inside, the "outside" state could not be
        // observed.
        if (!qEnvironmentVariableIsEmpty("ORVANE_SANDBOX"))
            QSKIP("checks the sandbox from outside; already inside one");
        const QString site = qEnvironmentVariable("ORVANE_SITE_DIR");
        QVERIFY2(QFileInfo::exists(site + QStringLiteral("/routes.json")),
                 qPrintable(QStringLiteral("no generated site in ") + site));
        QVERIFY(QFileInfo(sandbox()).isExecutable());
    }

    void exitStatusComesThrough_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::newRow("success") << "exit 0" << 0;
        QTest::newRow("failure") << "exit 3" << 3;
        // The shell kills itself with SIGTERM, which is 15, so the script must report 143.
        QTest::newRow("killed by a signal") << "kill -TERM $$" << 128 + 15;
    }

    void exitStatusComesThrough()
    {
        QFETCH(QString, script);
        QFETCH(int, status);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(sandbox(), {QStringLiteral("sh"), QStringLiteral("-c"), script});
        QVERIFY(p.waitForFinished(60000));
        // The script itself has to exit normally even when its command died by a signal; the
        // signal shows only in the code.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
    }

    void insideIsSetUpAndOutsideUntouched()
    {
        const Snapshot before = snapshot();
        QVERIFY(!sandboxCaTrusted());
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Prints four lines in order: work directory, count of matching hosts lines, count of
        // certificates in the bundle, verification result. The exit code is that of the last
        // command, openssl.
        p.start(
            sandbox(),
            {QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral(
                 "echo \"$ORVANE_SANDBOX_DIR\";"
                 "grep -c \"^127.0.0.1 $ORVANE_SITE_HOST www.$ORVANE_SITE_HOST\\$\" /etc/hosts;"
                 "grep -c 'BEGIN CERTIFICATE' /etc/ssl/certs/ca-certificates.crt;"
                 "openssl verify -CApath /etc/ssl/certs \"$ORVANE_SANDBOX_DIR/tls/server.pem\"")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines =
            QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY(lines.size() >= 4);
        const QString work = lines[0];
        QVERIFY(work.startsWith(QLatin1Char('/')));
        QCOMPARE(lines[1], QStringLiteral("1"));
        QFile bundle(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        QVERIFY(bundle.open(QIODevice::ReadOnly));
        // The inside bundle must hold exactly one certificate more than the one outside.
        QCOMPARE(lines[2].toInt(), bundle.readAll().count("BEGIN CERTIFICATE") + 1);
        QVERIFY(lines[3].endsWith(QStringLiteral(": OK")));

        QCOMPARE(snapshot(), before);
        QVERIFY(!sandboxCaTrusted());
        QVERIFY(!QFileInfo::exists(work));
        QCOMPARE(processesMentioning(work), QStringList());
    }

    void stoppingTheSandboxEndsEverything()
    {
        const Snapshot before = snapshot();
        // An uncommon duration, so the search is unlikely to hit a foreign sleep. It also outlasts
        // the 30 s wait below, so the sleep cannot just run out in that time.
        const QString marker = QStringLiteral("59.25");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(sandbox(), {QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("echo \"$ORVANE_SANDBOX_DIR\"; exec sleep ") + marker});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine(), 60000);
        const QString work = QString::fromLocal8Bit(p.readLine()).trimmed();
        // Shows the directory is there now, which gives its absence at the end a meaning.
        QVERIFY(QFileInfo::exists(work));
        // The check below can see what the sandbox runs: its servers and the command.
        QTRY_VERIFY(!processesMentioning(QStringLiteral("sleep ") + marker).isEmpty());
        QVERIFY(processesMentioning(work).size() >= 2);

        // Sends SIGTERM to the script alone; it has to take down what it started, remove its
        // directory and exit with 128 + 15 = 143.
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 128 + 15);
        QCOMPARE(processesMentioning(work), QStringList());
        QCOMPARE(processesMentioning(QStringLiteral("sleep ") + marker), QStringList());
        QVERIFY(!QFileInfo::exists(work));
        QCOMPARE(snapshot(), before);
    }
};

QTEST_GUILESS_MAIN(TestSandboxIsolation)
#include "tst_sandbox_isolation.moc"
