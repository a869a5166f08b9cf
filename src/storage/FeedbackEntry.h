#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// One feedback note the listener left. Notes never leave the machine except by export.
struct FeedbackEntry
{
    QUuid id;
    QDateTime createdAt;
    QString message;

    QJsonObject toJson() const;
    static FeedbackEntry fromJson(const QJsonObject &object);
    friend bool operator==(const FeedbackEntry &, const FeedbackEntry &) = default;

    // The notes file and the export share one form: a pretty-printed array with sorted keys.
    static QByteArray encodeAll(const QList<FeedbackEntry> &entries);
    // Throws CatalogError::invalid() for anything but an array of notes.
    static QList<FeedbackEntry> decodeAll(const QByteArray &bytes);
};
