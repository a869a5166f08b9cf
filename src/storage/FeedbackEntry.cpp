/*
 * Converts feedback notes to a JSON array and back, one object for each note. Field types are
 * checked by the StoredJson readers passed to required(). An error in a single note leaves
 * decodeAll() as an exception, so a caller gets the whole list or none of it.
 */
#include "storage/FeedbackEntry.h"

#include "storage/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace StoredJson;

namespace {
QUuid uuid(const QJsonValue &value)
{
    const QString text = string(value);
    // Only the plain 36-character form; QUuid would also take braces.
    const QUuid result = text.size() == 36 ? QUuid::fromString(text) : QUuid();
    // QUuid is null both for text it cannot parse and for the all-zero UUID, so the text is
    // compared to let the latter through.
    if (result.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        reject("not a UUID");
    return result;
}
} // namespace

QJsonObject FeedbackEntry::toJson() const
{
    // Without braces the id has the 36 characters that uuid() accepts when reading it back.
    return {{"id", id.toString(QUuid::WithoutBraces).toUpper()},
            {"createdAt", fromDate(createdAt)},
            {"message", message}};
}

FeedbackEntry FeedbackEntry::fromJson(const QJsonObject &object)
{
    return {required(object, "id", uuid), required(object, "createdAt", date),
            required(object, "message", string)};
}

QByteArray FeedbackEntry::encodeAll(const QList<FeedbackEntry> &entries)
{
    QJsonArray items;
    for (const FeedbackEntry &entry : entries)
        items.append(entry.toJson());
    // QJsonObject keeps its keys sorted, so every note lists createdAt, id, message.
    return QJsonDocument(items).toJson(QJsonDocument::Indented);
}

QList<FeedbackEntry> FeedbackEntry::decodeAll(const QByteArray &bytes)
{
    QList<FeedbackEntry> result;
    for (const QJsonValue &item : parseArray(bytes))
        result.append(fromJson(object(item)));
    return result;
}
