#pragma once

#include "radio/WebTrack.h"

#include <QList>
#include <QString>

// The library's free-text search.
namespace Search {

// The tracks, in their given order, whose title, creator, description and tags contain every
// whitespace-separated term of the query, and that carry `tag` when it is not empty; all
// compared in normalised form.
QList<WebTrack> filter(const QList<WebTrack> &tracks, const QString &query,
                       const QString &tag = QString());

} // namespace Search
