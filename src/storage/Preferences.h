#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The lake clock's last minute of the day, as the listener left it.
struct LakeClockPreference
{
    qint64 minute = 0;

    QJsonObject toJson() const;
    static LakeClockPreference fromJson(const QJsonObject &object);
    friend bool operator==(const LakeClockPreference &, const LakeClockPreference &) = default;
};

// One of the listener's lists: catalog track ids in play order.
struct SavedList
{
    QString id = newID();
    QString name;
    QStringList trackIDs;

    // A fresh upper-case UUID string.
    static QString newID();

    QJsonObject toJson() const;
    static SavedList fromJson(const QJsonObject &object);
    friend bool operator==(const SavedList &, const SavedList &) = default;
};

// Ambient-sound settings. A default-constructed record holds the current defaults.
struct EnvironmentPreferences
{
    static constexpr qint64 currentDefaultsVersion = 2;

    qint64 defaultsVersion = currentDefaultsVersion;
    bool rainEnabled = true;
    float rainVolume = 0.4f;
    bool riverEnabled = true;
    float riverVolume = 0.2f;
    bool birdsEnabled = false;
    float birdsVolume = 0.25f;
    bool cricketsEnabled = false;
    float cricketsVolume = 0.25f;
    bool frequencyEnabled = true;
    QString frequencyID = QStringLiteral("528");
    float frequencyVolume = 0.2f;

    QJsonObject toJson() const;
    static EnvironmentPreferences fromJson(const QJsonObject &object);
    friend bool operator==(const EnvironmentPreferences &,
                           const EnvironmentPreferences &) = default;
};

// The preferences document ("playlists.json"). A default-constructed record is what a first start
// uses: one empty list "お気に入り" with a fresh id.
struct Preferences
{
    std::optional<LakeClockPreference> clock;
    qint64 schemaVersion = 1;
    float volume = 0.25f;
    std::optional<EnvironmentPreferences> environment;
    QList<SavedList> playlists = {SavedList{.name = QStringLiteral("お気に入り"), .trackIDs = {}}};

    QJsonObject toJson() const;
    static Preferences fromJson(const QJsonObject &object);
    // Compact UTF-8 JSON; throws CatalogError::invalid() for what could not be read back.
    QByteArray encode() const;
    // The document's format only; the store's own rules (version, unique ids) come on top.
    static Preferences decode(const QByteArray &bytes);
    friend bool operator==(const Preferences &, const Preferences &) = default;
};
