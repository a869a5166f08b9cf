/*
 * Maps the preferences document and its nested records to JSON and back. encode() and decode()
 * handle the bytes; between them each record converts itself, and Preferences calls the nested
 * records' own toJson() and fromJson(). Keys read through required() must be there, while those
 * tested with isAbsent() may be missing and then get a fallback. A key's name stands in both the
 * writer and the reader, so the two must change together.
 */
#include "storage/Preferences.h"

#include "storage/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace StoredJson;

QJsonObject LakeClockPreference::toJson() const
{
    return {{"minute", minute}};
}

LakeClockPreference LakeClockPreference::fromJson(const QJsonObject &object)
{
    return {required(object, "minute", integer)};
}

QString SavedList::newID()
{
    return newUuidString();
}

QJsonObject SavedList::toJson() const
{
    // The array keeps the order of trackIDs, which is the play order.
    return {{"id", id}, {"name", name}, {"trackIDs", QJsonArray::fromStringList(trackIDs)}};
}

SavedList SavedList::fromJson(const QJsonObject &object)
{
    return {required(object, "id", string), required(object, "name", string),
            required(object, "trackIDs", strings)};
}

QJsonObject EnvironmentPreferences::toJson() const
{
    // All twelve keys are written, including those that may be missing when read. defaultsVersion
    // is written as held: an old record read as generation 1 is saved as 1, not as
    // currentDefaultsVersion.
    return {
        {"defaultsVersion", defaultsVersion},
        {"rainEnabled", rainEnabled},
        {"rainVolume", fromFloat(rainVolume)},
        {"riverEnabled", riverEnabled},
        {"riverVolume", fromFloat(riverVolume)},
        {"birdsEnabled", birdsEnabled},
        {"birdsVolume", fromFloat(birdsVolume)},
        {"cricketsEnabled", cricketsEnabled},
        {"cricketsVolume", fromFloat(cricketsVolume)},
        {"frequencyEnabled", frequencyEnabled},
        {"frequencyID", frequencyID},
        {"frequencyVolume", fromFloat(frequencyVolume)},
    };
}

EnvironmentPreferences EnvironmentPreferences::fromJson(const QJsonObject &object)
{
    // Each field is assigned below, so the struct's initial values do not stand in for missing
    // keys. For defaultsVersion this matters: an old record would otherwise pass for generation 2.
    EnvironmentPreferences result;
    // A record saved before these keys existed is generation 1, with birds and crickets off.
    result.defaultsVersion =
        isAbsent(object, "defaultsVersion") ? 1 : integer(object.value("defaultsVersion"));
    result.rainEnabled = required(object, "rainEnabled", boolean);
    result.rainVolume = required(object, "rainVolume", real32);
    result.riverEnabled = required(object, "riverEnabled", boolean);
    result.riverVolume = required(object, "riverVolume", real32);
    // The absence test comes first and short-circuits, so a missing key means off. A key that is
    // present still goes through boolean() and is not just taken as off when its type is wrong.
    result.birdsEnabled =
        !isAbsent(object, "birdsEnabled") && boolean(object.value("birdsEnabled"));
    // The volume falls back by itself, whether or not birdsEnabled is there. The number is written
    // out here, so changing the struct's default does not change how old records are read.
    result.birdsVolume =
        isAbsent(object, "birdsVolume") ? 0.25f : real32(object.value("birdsVolume"));
    result.cricketsEnabled =
        !isAbsent(object, "cricketsEnabled") && boolean(object.value("cricketsEnabled"));
    result.cricketsVolume =
        isAbsent(object, "cricketsVolume") ? 0.25f : real32(object.value("cricketsVolume"));
    result.frequencyEnabled = required(object, "frequencyEnabled", boolean);
    result.frequencyID = required(object, "frequencyID", string);
    result.frequencyVolume = required(object, "frequencyVolume", real32);
    return result;
}

QJsonObject Preferences::toJson() const
{
    QJsonArray lists;
    for (const SavedList &list : playlists)
        lists.append(list.toJson());
    QJsonObject result{
        {"schemaVersion", schemaVersion},
        {"volume", fromFloat(volume)},
        {"playlists", lists},
    };
    // An unset optional is left out, not written as null; fromJson() turns the missing key back
    // into an unset optional.
    if (clock)
        result.insert("clock", clock->toJson());
    if (environment)
        result.insert("environment", environment->toJson());
    return result;
}

Preferences Preferences::fromJson(const QJsonObject &object)
{
    Preferences result;
    // The parameter `object` hides the StoredJson function of that name, hence the full
    // qualification here and below.
    if (!isAbsent(object, "clock"))
        result.clock = LakeClockPreference::fromJson(StoredJson::object(object.value("clock")));
    result.schemaVersion = required(object, "schemaVersion", integer);
    result.volume = required(object, "volume", real32);
    if (!isAbsent(object, "environment"))
        result.environment =
            EnvironmentPreferences::fromJson(StoredJson::object(object.value("environment")));
    // A new Preferences already holds one default list. Without clearing, it would come before the
    // stored lists, and a stored empty array would read back as one list.
    result.playlists.clear();
    for (const QJsonValue &item : required(object, "playlists", array))
        result.playlists.append(SavedList::fromJson(StoredJson::object(item)));
    return result;
}

QByteArray Preferences::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

Preferences Preferences::decode(const QByteArray &bytes)
{
    return fromJson(parseObject(bytes));
}
