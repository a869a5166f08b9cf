/*
 * Builds catalog JSON in memory: track() makes one entry, catalog() wraps entries with the version
 * and terms address, and bytes() turns the result into compact text.
 */
#pragma once

#include "OrvaneConfig.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Catalog documents built with Qt's own JSON writer, independent of the code under test.
namespace fixtures {

inline QString site(const QString &path = QString())
{
    return QStringLiteral("https://www." ORVANE_SITE_HOST) + path;
}

// The id also goes into the title and the page and preview addresses, so different ids give
// entries that differ in all of these.
inline QJsonObject track(const QString &id, const QJsonArray &tags = {})
{
    return QJsonObject{
        {"id", id},
        {"title", "曲 " + id},
        {"creator", "作者"},
        {"pageUrl", site("/track/" + id)},
        {"description", "説明"},
        {"tags", tags},
        {"music", QJsonObject{{"durationSeconds", 120.5}}},
        {"previewUrl", site("/audio/" + id + ".mp3")},
        {"termsUrl", site("/terms")},
    };
}

inline QJsonObject catalog(const QJsonArray &tracks)
{
    return QJsonObject{{"version", 1}, {"termsUrl", site("/terms")}, {"tracks", tracks}};
}

inline QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QByteArray oneTrack(const QJsonObject &track)
{
    return bytes(catalog(QJsonArray{track}));
}

} // namespace fixtures
