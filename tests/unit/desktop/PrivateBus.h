/*
 * Writes a bus configuration to a temporary folder, forks a dbus-daemon that uses it, and reads
 * the address the daemon prints through a pipe. If the file cannot be opened, or the pipe, fork or
 * exec fails, the address stays empty and started() is false; nothing is thrown. The main macro
 * creates bus, application and test object in that order, so they go in reverse and the daemon is
 * stopped last.
 */
#pragma once

// A session bus of the test's own: a dbus-daemon started before the application object exists,
// with DBUS_SESSION_BUS_ADDRESS pointing at it, so QDBusConnection::sessionBus() is this bus. The
// configuration lists no service folders, so nothing installed on the machine is started on it.
// The daemon ends with the test process (also when the test crashes).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateBus
{
public:
    // Blocks until the daemon has printed its address or has ended.
    PrivateBus()
    {
        if (!m_dir.isValid())
            return;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            QStringLiteral(
                R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(m_dir.path())
                .toUtf8());
        // Closing flushes the text to disk; the daemon opens the file by name and would otherwise
        // find it empty.
        file.close();

        int out[2];
        if (pipe(out) != 0)
            return;
        const std::string configArg = "--config-file=" + QFile::encodeName(config).toStdString();
        m_pid = fork();
        if (m_pid == 0) {
            // This setting survives the exec, so the daemon gets SIGTERM even if the test dies
            // without running the destructor.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The daemon prints its address to descriptor 1, which is now the pipe. It has to be
            // read back because unix:dir lets the daemon pick the socket's name.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--print-address=1", "--nofork",
                   "--nopidfile", static_cast<char *>(nullptr));
            // Reached only if the exec fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent, which then sees the pipe end with no address.
            _exit(127);
        }
        // The parent must drop its own write end first, or the read below would never see the end
        // of the pipe when the child fails.
        close(out[1]);
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.empty())
            return;
        m_address = QString::fromStdString(line);
        // Replaces the address of the real session. This has to come before the first use of
        // sessionBus(), which connects once and keeps that connection.
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
    }

    ~PrivateBus()
    {
        // The check matters: with the initial or failed value -1, kill() would signal every
        // process it is allowed to reach. Waiting reaps the child, and the folder is removed only
        // afterwards, with the members.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // A copy would stop and wait for the same process a second time.
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool started() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    QString m_address;
};

// main() for a QtTest class that needs the private bus: the bus comes up before the application.
#define ORVANE_PRIVATE_BUS_TEST_MAIN(App, TestObject)                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        PrivateBus bus;                                                                            \
        if (!bus.started()) {                                                                      \
            std::fprintf(stderr, "could not start a private dbus-daemon\n");                       \
            return 1;                                                                              \
        }                                                                                          \
        App app(argc, argv);                                                                       \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
