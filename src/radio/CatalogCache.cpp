#include "radio/CatalogCache.h"

#include "common/Logging.h"
#include "radio/WebPolicy.h"
#include "storage/StoredFile.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<bool> background = false;

} // namespace

CachedCatalog CatalogCache::read(const QString &root)
{
    const QString path = QDir(root).filePath(QStringLiteral("catalog.json"));
    try {
        // Read as the stores read theirs: a FIFO or a device in its place must neither hang the
        // start nor fill the memory, and the cached copy obeys the limit of a fetched one.
        const std::optional<QByteArray> bytes = StoredFile::read(path, WebPolicy::maxDocumentBytes);
        if (!bytes)
            return {};
        CachedCatalog cached;
        cached.catalog = WebPolicy::validated(*bytes);
        cached.date = QFileInfo(path).lastModified().toUTC();
        return cached;
    } catch (const std::exception &) {
        qCDebug(lcRadio) << "cached catalog ignored";
        return {};
    }
}

void CatalogCache::setReadInBackground(bool on)
{
    background = on;
}

bool CatalogCache::readInBackground()
{
    return background;
}
