#include "storage/StoredFile.h"

#include "common/Logging.h"
#include "common/CatalogError.h"
#include "common/GuardedFile.h"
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
    GuardedFile::Reading reading = GuardedFile::read(path, maxBytes);
    switch (reading.outcome) {
    case GuardedFile::Outcome::Read:
        return std::move(reading.bytes);
    case GuardedFile::Outcome::Absent:
        // A file that may be there must not be mistaken for a first start and overwritten, so
        // only a path that certainly names nothing is absent.
        return std::nullopt;
    case GuardedFile::Outcome::Refused:
        break;
    }
    qCDebug(lcStorage) << "cannot read" << path << reading.reason;
    throw CatalogError::invalid();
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
