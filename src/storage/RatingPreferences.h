#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The listener's rating of one track: 1 plays it more, -1 less. An unrated track has no entry.
struct LocalRating
{
    qint64 value = 0;
    QDateTime updatedAt;

    QJsonObject toJson() const;
    static LocalRating fromJson(const QJsonObject &object);
    friend bool operator==(const LocalRating &, const LocalRating &) = default;
};

// The ratings document ("ratings.json").
struct RatingPreferences
{
    qint64 schemaVersion = 1;
    bool enabled = true;
    QMap<QString, LocalRating> tracks;

    QJsonObject toJson() const;
    static RatingPreferences fromJson(const QJsonObject &object);
    // Compact UTF-8 JSON; throws CatalogError::invalid() for what could not be read back.
    QByteArray encode() const;
    // The document's format only; the store's own rules (size, version, entries) come on top.
    static RatingPreferences decode(const QByteArray &bytes);
    friend bool operator==(const RatingPreferences &, const RatingPreferences &) = default;
};
