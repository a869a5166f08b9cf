/*
 * Loads and saves the preferences file and adds rules to the bare format: the schema version must
 * be 1, list ids must be unique, and a track repeated within a list is dropped. load() sends the
 * file's bytes through decode(), so those rules hold for what it returns.
 */
#include "storage/PreferencesStore.h"

#include "storage/StoredFile.h"
#include "storage/StoredJson.h"
#include "storage/WritePreferences.h"

#include <QDir>
#include <QSet>

QString PreferencesStore::url() const
{
    return QDir(root).filePath(QStringLiteral("playlists.json"));
}

Preferences PreferencesStore::load() const
{
    const std::optional<QByteArray> bytes = StoredFile::read(url());
    // Nothing is written here, so until a save each load makes a default list with a new id.
    if (!bytes)
        return Preferences();
    return decode(*bytes);
}

void PreferencesStore::save(const Preferences &value) const
{
    writePreferences(value, url());
}

Preferences PreferencesStore::decode(const QByteArray &bytes)
{
    Preferences document = Preferences::decode(bytes);
    if (document.schemaVersion != 1)
        StoredJson::reject("unknown schemaVersion");

    QSet<QString> listIDs;
    for (SavedList &list : document.playlists) {
        if (listIDs.contains(list.id))
            StoredJson::reject("repeated list id");
        listIDs.insert(list.id);

        // The first occurrence keeps its place: a, b, a, c becomes a, b, c. The set is made anew
        // for each list, so two lists may share a track.
        QSet<QString> seen;
        QStringList unique;
        for (const QString &trackID : std::as_const(list.trackIDs)) {
            if (!seen.contains(trackID)) {
                seen.insert(trackID);
                unique.append(trackID);
            }
        }
        list.trackIDs = unique;
    }
    return document;
}
