#include "common/GuardedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GuardedFile {

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Opens `path` for reading and checks it is a regular file; the outcome is then Read with the
// size, and `opened` holds the file.
Look open(const QString &path, Descriptor &opened)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking so that a FIFO in place of the file cannot hang the caller; it is refused below.
    opened.reset(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (opened.get() < 0) {
        // Only a path that certainly names nothing counts as absent; any other failure means a
        // file may be there.
        if (errno == ENOENT || errno == ENOTDIR)
            return {Outcome::Absent, 0, {}};
        return {Outcome::Refused, 0, errorText(errno)};
    }
    struct stat info;
    if (::fstat(opened.get(), &info) != 0)
        return {Outcome::Refused, 0, errorText(errno)};
    if (!S_ISREG(info.st_mode))
        return {Outcome::Refused, 0, QStringLiteral("not a regular file")};
    return {Outcome::Read, qint64(info.st_size), {}};
}

} // namespace

Look look(const QString &path)
{
    Descriptor fd(-1);
    return open(path, fd);
}

Reading read(const QString &path, std::optional<qint64> maxBytes)
{
    Descriptor fd(-1);
    Look found = open(path, fd);
    if (found.outcome != Outcome::Read)
        return {found.outcome, {}, std::move(found.reason)};
    if (maxBytes && found.size > *maxBytes)
        return {Outcome::Refused, {}, QStringLiteral("too large")};

    QByteArray bytes;
    const qint64 limit = maxBytes ? *maxBytes : std::numeric_limits<qint64>::max();
    bytes.reserve(qsizetype(std::min<qint64>(found.size, limit)) + 1);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {Outcome::Refused, {}, errorText(errno)};
        }
        if (got == 0)
            break;
        if (bytes.size() + got > limit)
            return {Outcome::Refused, {}, QStringLiteral("too large")};
        bytes.append(chunk, got);
    }
    return {Outcome::Read, std::move(bytes), {}};
}

} // namespace GuardedFile
