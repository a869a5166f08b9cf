/*
 * Moves exported bytes to and from a file through StoredFile without parsing them, so the JSON is
 * not checked here.
 */
#include "storage/FeedbackDocument.h"

#include "common/CatalogError.h"
#include "storage/StoredFile.h"

FeedbackDocument FeedbackDocument::read(const QString &path)
{
    const std::optional<QByteArray> bytes = StoredFile::read(path);
    if (!bytes)
        throw CatalogError::invalid();
    return {*bytes};
}

void FeedbackDocument::write(const QString &path) const
{
    StoredFile::replace(data, path, QStringLiteral(".feedback-"));
}
