// Feeds arbitrary bytes to the rules the store loaders and the feedback notes apply to a file's
// contents. Refusing is fine; crashing, a sanitizer report, or accepting a document that does not
// survive being saved and loaded again is not.

#include "common/CatalogError.h"
#include "storage/FeedbackEntry.h"
#include "storage/PreferencesStore.h"
#include "storage/RatingsStore.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const Preferences loaded = PreferencesStore::decode(bytes);
        if (!(PreferencesStore::decode(loaded.encode()) == loaded))
            std::abort();
    } catch (const CatalogError &) {
    }
    try {
        const RatingPreferences loaded = RatingsStore::decode(bytes);
        if (!(RatingsStore::decode(loaded.encode()) == loaded))
            std::abort();
    } catch (const CatalogError &) {
    }
    try {
        const QList<FeedbackEntry> loaded = FeedbackEntry::decodeAll(bytes);
        if (!(FeedbackEntry::decodeAll(FeedbackEntry::encodeAll(loaded)) == loaded))
            std::abort();
    } catch (const CatalogError &) {
    }
    return 0;
}
