/*
 * Turns the ratings document into JSON bytes and back: encode and decode wrap toJson and fromJson,
 * which leave each track's entry to LocalRating. A missing key or a wrong type throws, so no
 * half-filled document is returned.
 */
#include "storage/RatingPreferences.h"

#include "storage/StoredJson.h"

#include <QJsonDocument>

using namespace StoredJson;

QJsonObject LocalRating::toJson() const
{
    // fromDate throws on an invalid date, so an entry whose updatedAt was never set cannot be
    // encoded.
    return {{"value", value}, {"updatedAt", fromDate(updatedAt)}};
}

LocalRating LocalRating::fromJson(const QJsonObject &object)
{
    return {required(object, "value", integer), required(object, "updatedAt", date)};
}

QJsonObject RatingPreferences::toJson() const
{
    QJsonObject entries;
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it)
        entries.insert(it.key(), it->toJson());
    return {{"schemaVersion", schemaVersion}, {"enabled", enabled}, {"tracks", entries}};
}

RatingPreferences RatingPreferences::fromJson(const QJsonObject &object)
{
    RatingPreferences result;
    result.schemaVersion = required(object, "schemaVersion", integer);
    result.enabled = required(object, "enabled", boolean);
    // Qualified because the parameter `object` hides the reader of that name.
    const QJsonObject entries = required(object, "tracks", StoredJson::object);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        result.tracks.insert(it.key(), LocalRating::fromJson(StoredJson::object(*it)));
    return result;
}

QByteArray RatingPreferences::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

RatingPreferences RatingPreferences::decode(const QByteArray &bytes)
{
    return fromJson(parseObject(bytes));
}
