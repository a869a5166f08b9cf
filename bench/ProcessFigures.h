#pragma once

// What a process costs, read from /proc: CPU time and peak resident memory. "self" or a pid.
#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace ProcessFigures {

inline QString procFile(qint64 pid, const char *name)
{
    return pid > 0 ? QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name))
                   : QStringLiteral("/proc/self/%1").arg(QLatin1String(name));
}

// User plus system time of every thread, in seconds.
inline double cpuSeconds(qint64 pid = 0)
{
    QFile stat(procFile(pid, "stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name (in parentheses, may hold spaces) start at "state";
    // utime and stime are the 14th and 15th fields of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

// This process's CPU time to the microsecond, every thread's, also of threads that have ended
// (the figures above are counted in clock ticks of 10 ms).
inline double ownCpuSecondsExact()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Another process's CPU time to the nanosecond, summed over the threads it has now: what threads
// that have ended spent is not counted, so it serves for processes that keep theirs (a player
// with one stream, a sound server).
inline double threadsCpuSecondsExact(qint64 pid)
{
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    double seconds = 0.0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// A line of /proc/<pid>/status in MB, e.g. "VmHWM" (peak resident memory) or "VmRSS".
inline double statusMegabytes(const char *key, qint64 pid = 0)
{
    QFile status(procFile(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
    }
    return -1;
}

inline double peakRssMb(qint64 pid = 0)
{
    return statusMegabytes("VmHWM", pid);
}

// Runs the event loop, idle as the application would be, for `seconds` or until `until` holds
// (checked every 100 ms); false when the condition never held.
inline bool runFor(double seconds, const std::function<bool()> &until = {})
{
    QEventLoop loop;
    bool reached = false;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    QTimer check;
    if (until) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (until()) {
                reached = true;
                loop.quit();
            }
        });
        check.start(100);
    }
    loop.exec();
    return until ? reached : true;
}

} // namespace ProcessFigures
