#pragma once

#include "radio/WebTrack.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QUrl>

#include <optional>

// The newest tracks by their registration time on the site, and the date feed that gives them.
namespace NewArrivals {

// An entry of the date feed.
struct Entry
{
    QString id;
    std::optional<QString> createdAt;
};

// https://www.<host>/wp-content/plugins/ebrin-library/assets/catalog.json
QUrl url();

// The registration time a text stands for (UTC), or none for no text or a text that is not a
// valid time.
std::optional<QDateTime> date(const std::optional<QString> &text);

// The tracks registered at or before now, newest first (equal times by id), at most limit of
// them; when fewer were registered, tracks without a valid time fill up to limit in a random
// order. Tracks registered after now are left out altogether.
QList<WebTrack> selected(const QList<WebTrack> &tracks,
                         const QDateTime &now = QDateTime::currentDateTimeUtc(), int limit = 30,
                         QRandomGenerator &random = *QRandomGenerator::global());

// The date feed as a map from track id to its registration text, as written. Entries without a
// valid time are dropped. Throws CatalogError::invalid() for a feed above the size limit or with
// a repeated id, DecodingError when it does not decode.
QHash<QString, QString> decode(const QByteArray &bytes);

} // namespace NewArrivals
