#pragma once

#include "radio/WebTrack.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The copy of the last fetched catalog that the next start shows before its own refresh.
struct CachedCatalog
{
    std::optional<Catalog> catalog; // none when missing, oversized or invalid
    QDateTime date;                 // when it was saved
};

namespace CatalogCache {

CachedCatalog read(const QString &root);

// The application reads the cached copy on a worker thread, starting with the first refresh (once
// the window is on show), so that the window appears without waiting for a large list; the radio
// fills in when the reading is done. Off unless switched on.
void setReadInBackground(bool background);
bool readInBackground();

} // namespace CatalogCache
