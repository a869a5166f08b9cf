#pragma once

#include "storage/Preferences.h"

#include <QByteArray>
#include <QString>

// Reads and writes "playlists.json" in `root`. Holds nothing but the folder.
struct PreferencesStore
{
    QString root;

    explicit PreferencesStore(QString root) : root(std::move(root)) {}

    QString url() const;
    // Defaults when no file exists; throws CatalogError::invalid() for a file that is present but
    // cannot be read or breaks the rules (the caller then protects it).
    Preferences load() const;
    // See writePreferences.
    void save(const Preferences &value) const;

    // The rules applied to the bytes of a present file.
    static Preferences decode(const QByteArray &bytes);
};
