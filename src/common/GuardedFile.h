#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a file the listener's folders hold without trusting what lies there: the file is opened
// without blocking (a FIFO in its place cannot hang the caller), only a regular file is read, and
// never more than a bound (a link to /dev/zero or a file that keeps growing cannot fill memory).
namespace GuardedFile {

enum class Outcome
{
    // The bytes were read whole.
    Read,
    // Nothing is there (the path, or a folder on it, does not exist).
    Absent,
    // Something is there that is not to be read: not a regular file, too large, unreadable.
    Refused
};

struct Reading
{
    Outcome outcome = Outcome::Absent;
    QByteArray bytes;
    // Why it was refused, for the logs.
    QString reason;
};

// Reads the whole file at `path`, refusing one larger than `maxBytes` (checked before reading,
// and again while reading in case the file grows).
Reading read(const QString &path, std::optional<qint64> maxBytes = {});

// What read() would find, without reading: the size of the regular file at `path` when the
// outcome is Read, else 0.
struct Look
{
    Outcome outcome = Outcome::Absent;
    qint64 size = 0;
    QString reason;
};
Look look(const QString &path);

} // namespace GuardedFile
