/*
 * Builds the storage folder's path from the generic data location, which adds no application name.
 */
#include "storage/StoragePaths.h"

#include <QDir>
#include <QStandardPaths>

namespace StoragePaths {

QString defaultRoot()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Ebrinworks/Velorin"));
}

} // namespace StoragePaths
