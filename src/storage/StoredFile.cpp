#include "storage/StoredFile.h"

#include "common/Logging.h"
#include "common/CatalogError.h"
#include "storage/StoredJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredFile {

namespace {

SyncCall syncCall = &::fsync;

[[noreturn]] void refuse(const QString &path, const char *why)
{
    qCDebug(lcStorage) << "cannot read" << path << why;
    throw CatalogError::invalid();
}

[[noreturn]] void throwErrno(int error, const char *what)
{
    // A failing call that left no error number still has to fail as something.
    throw std::system_error(error > 0 ? error : EIO, std::generic_category(), what);
}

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
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

std::optional<QByteArray> read(const QString &path, std::optional<qint64> maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking so that a FIFO in place of the file cannot hang the start; it is refused below.
    Descriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        // Only a path that certainly names nothing counts as absent; any other failure means a
        // file may be there, and it must not be mistaken for a first start and overwritten.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        refuse(path, strerror(errno));
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0)
        refuse(path, strerror(errno));
    if (!S_ISREG(info.st_mode))
        refuse(path, "not a regular file");
    if (maxBytes && info.st_size > *maxBytes)
        refuse(path, "too large");

    QByteArray bytes;
    const qint64 limit = maxBytes ? *maxBytes : std::numeric_limits<qint64>::max();
    bytes.reserve(qsizetype(std::min<qint64>(info.st_size, limit)) + 1);
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            refuse(path, strerror(errno));
        }
        if (got == 0)
            break;
        if (bytes.size() + got > limit)
            refuse(path, "too large");
        bytes.append(chunk, got);
    }
    return bytes;
}

void replace(const QByteArray &bytes, const QString &target, const QString &tempPrefix,
             mode_t newFileMode)
{
    const QString folder = QFileInfo(target).absolutePath();
    std::error_code created;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), created);
    if (created)
        throw std::system_error(created, "create folder");

    const QByteArray temp =
        QFile::encodeName(QDir(folder).filePath(tempPrefix + StoredJson::newUuidString() + ".tmp"));
    const QByteArray native = QFile::encodeName(target);

    // A listener who narrowed a file's permissions (chmod 600) keeps them across saves.
    std::optional<mode_t> keptMode;
    struct stat old;
    if (::lstat(native.constData(), &old) == 0 && S_ISREG(old.st_mode))
        keptMode = old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);

    int failure = 0;
    const char *failedCall = nullptr;
    Descriptor fd(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode));
    if (fd.get() < 0) {
        failure = errno;
        failedCall = "create temporary file";
    } else if (!writeAll(fd.get(), bytes)) {
        failure = errno;
        failedCall = "write temporary file";
    } else if (keptMode && ::fchmod(fd.get(), *keptMode) != 0) {
        failure = errno;
        failedCall = "set permissions of temporary file";
    } else if (syncCall(fd.get()) != 0) {
        // Without this a crash soon after the rename can leave an empty file under the old name.
        failure = errno;
        failedCall = "sync temporary file";
    } else if (::close(fd.release()) != 0) {
        failure = errno;
        failedCall = "write temporary file";
    } else if (::rename(temp.constData(), native.constData()) != 0) {
        failure = errno;
        failedCall = "rename";
    }
    // After a successful rename there is nothing left under the temporary name.
    ::unlink(temp.constData());
    if (failedCall)
        throwErrno(failure, failedCall);

    // Makes the rename itself durable. The new content is already in place, so a folder that
    // cannot be flushed (some file systems refuse it) does not turn the save into a failure.
    Descriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || syncCall(dir.get()) != 0)
        qCDebug(lcStorage) << "cannot flush folder" << folder << strerror(errno);
}

void setSyncCallForTesting(SyncCall call)
{
    syncCall = call ? call : &::fsync;
}

} // namespace StoredFile
