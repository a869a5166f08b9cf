#pragma once

#include <QByteArray>
#include <QString>

// The exported notes as handed to and from a save dialog: one regular JSON file.
struct FeedbackDocument
{
    QByteArray data;

    // The contents of the regular file at `path`; throws CatalogError::invalid() when there is
    // no regular file there (a folder, say).
    static FeedbackDocument read(const QString &path);
    // Replaces whatever file is at `path` with `data` in one step; throws std::system_error.
    void write(const QString &path) const;
};
