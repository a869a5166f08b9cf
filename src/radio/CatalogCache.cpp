#include "radio/CatalogCache.h"

#include "app/Logging.h"
#include "radio/WebPolicy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<bool> background = false;

} // namespace

CachedCatalog CatalogCache::read(const QString &root)
{
    const QString path = QDir(root).filePath(QStringLiteral("catalog.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The cached copy obeys the same limit as a fetched one; anything larger is ignored unread.
    if (file.size() > WebPolicy::maxDocumentBytes)
        return {};
    const QByteArray bytes = file.readAll();
    try {
        CachedCatalog cached;
        cached.catalog = WebPolicy::validated(bytes);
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
