#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace StoredFile {

// Reads the whole file at `path`. No value when no file exists there. Anything else that is not
// a readable regular file throws CatalogError::invalid(), as does a file larger than `maxBytes`
// (checked before reading, and again while reading in case the file grows).
std::optional<QByteArray> read(const QString &path, std::optional<qint64> maxBytes = {});

// Replaces the file at `target` in one step: creates the missing parent folders, writes `bytes`
// to a temporary file `tempPrefix` + UUID + ".tmp" beside it, flushes it to the disk and renames
// it over the target, then flushes the folder. The new file keeps the permission bits of the
// file it replaces; a target that did not exist is created with `newFileMode` (less the umask).
// Throws std::system_error with the failing call's POSIX error; the temporary file never stays
// behind after a failure, and the target is then untouched.
void replace(const QByteArray &bytes, const QString &target, const QString &tempPrefix,
             mode_t newFileMode = 0666);

// Tests only: the call that flushes a file to the disk, fsync(2) unless replaced here; nullptr
// puts fsync back. Lets a test make the disk refuse the flush.
using SyncCall = int (*)(int fd);
void setSyncCallForTesting(SyncCall call);

} // namespace StoredFile
