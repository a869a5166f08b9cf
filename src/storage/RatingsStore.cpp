/*
 * Loads ratings strictly and saves them whole: load reads the bytes and passes them to decode,
 * which checks size, format, version and entries in that order, while save leaves the writing to
 * writePreferences.
 */
#include "storage/RatingsStore.h"

#include "storage/StoredFile.h"
#include "storage/StoredJson.h"
#include "storage/WritePreferences.h"

#include <QDir>

QString RatingsStore::url() const
{
    return QDir(root).filePath(QStringLiteral("ratings.json"));
}

RatingPreferences RatingsStore::load() const
{
    const std::optional<QByteArray> bytes = StoredFile::read(url(), maxFileBytes);
    // Only an absent file gives defaults; an empty one has a value here and fails to parse in
    // decode.
    if (!bytes)
        return RatingPreferences();
    return decode(*bytes);
}

void RatingsStore::save(const RatingPreferences &value) const
{
    writePreferences(value, url());
}

RatingPreferences RatingsStore::decode(const QByteArray &bytes)
{
    if (bytes.size() > maxFileBytes)
        StoredJson::reject("ratings file too large");
    RatingPreferences document = RatingPreferences::decode(bytes);
    if (document.schemaVersion != 1)
        StoredJson::reject("unknown schemaVersion");
    // Dates were already checked while decoding: a stored date that is not finite never decodes.
    for (auto it = document.tracks.cbegin(); it != document.tracks.cend(); ++it) {
        if (it.key().isEmpty())
            StoredJson::reject("rating without track id");
        // Zero, the default of LocalRating, is refused too.
        if (it->value != 1 && it->value != -1)
            StoredJson::reject("rating value other than 1 or -1");
    }
    return document;
}
