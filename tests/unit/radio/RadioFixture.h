/*
 * Turns short track descriptions into catalog JSON and moves bytes to and from disk. plainTracks()
 * makes descriptions from bare ids, fixtureCatalog() converts each one through fixtureTrackJson()
 * and wraps them in a root object, and writeFile() can then store the bytes. Nothing is checked on
 * the way, so incomplete catalogs can be built too.
 */
#pragma once

#include "OrvaneConfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// Small catalogs written to a real storage folder, read back through the model's own loading.
struct FixtureTrack
{
    QString id;
    QStringList tags;
    // Clearing this leaves durationSeconds out of the JSON instead of writing a null. registeredAt
    // works the same way, but is absent by default.
    std::optional<double> duration = 60.0;
    std::optional<QString> registeredAt;
    QString previewPath; // empty: /audio/<id>.mp3
};

inline QJsonObject fixtureTrackJson(const FixtureTrack &t)
{
    // Inserted even when it stays empty, so a track without a duration still has its music key.
    QJsonObject music;
    if (t.duration)
        music.insert(QStringLiteral("durationSeconds"), *t.duration);
    const QString path =
        t.previewPath.isEmpty() ? QStringLiteral("/audio/%1.mp3").arg(t.id) : t.previewPath;
    QJsonObject o{
        {QStringLiteral("id"), t.id},
        {QStringLiteral("title"), QStringLiteral("曲 ") + t.id},
        {QStringLiteral("creator"), QStringLiteral("作り手")},
        {QStringLiteral("pageUrl"), QStringLiteral("https://" ORVANE_SITE_HOST "/track/") + t.id},
        {QStringLiteral("description"), QStringLiteral("説明")},
        {QStringLiteral("tags"), QJsonArray::fromStringList(t.tags)},
        {QStringLiteral("music"), music},
        {QStringLiteral("previewUrl"), QStringLiteral("https://" ORVANE_SITE_HOST) + path},
        {QStringLiteral("termsUrl"), QStringLiteral("https://" ORVANE_SITE_HOST "/terms")},
    };
    if (t.registeredAt)
        o.insert(QStringLiteral("registeredAt"), *t.registeredAt);
    return o;
}

inline QByteArray fixtureCatalog(const QList<FixtureTrack> &tracks)
{
    QJsonArray array;
    for (const FixtureTrack &t : tracks)
        array.append(fixtureTrackJson(t));
    QJsonObject root{{QStringLiteral("version"), 1},
                     {QStringLiteral("termsUrl"), QStringLiteral("https://" ORVANE_SITE_HOST "/terms")},
                     {QStringLiteral("tracks"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

inline QList<FixtureTrack> plainTracks(const QStringList &ids, const QStringList &tags = {})
{
    QList<FixtureTrack> list;
    for (const QString &id : ids)
        list.append(FixtureTrack{id, tags});
    return list;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, because opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    file.write(bytes);
}

// A missing or unreadable file gives the same empty result as an empty one, so callers cannot tell
// them apart here.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
