#pragma once

#include "storage/RatingPreferences.h"

#include <QByteArray>
#include <QString>

// Reads and writes "ratings.json" in `root`. Holds nothing but the folder.
struct RatingsStore
{
    // A larger ratings file is refused without being decoded.
    static constexpr qint64 maxFileBytes = 5000000;

    QString root;

    explicit RatingsStore(QString root) : root(std::move(root)) {}

    QString url() const;
    // Defaults when no file exists; throws CatalogError::invalid() for a file that is present but
    // cannot be read or breaks the rules. Nothing is repaired.
    RatingPreferences load() const;
    // See writePreferences.
    void save(const RatingPreferences &value) const;

    // The rules applied to the bytes of a present file, the size limit included.
    static RatingPreferences decode(const QByteArray &bytes);
};
