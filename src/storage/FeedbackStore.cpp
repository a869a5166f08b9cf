/*
 * Keeps the notes as one JSON array in a single file. Adding a note reads the whole array, appends
 * to it and replaces the file; nothing is held in memory between calls, so each read goes to the
 * disk.
 */
#include "storage/FeedbackStore.h"

#include "common/Clock.h"
#include "storage/StoragePaths.h"
#include "storage/StoredFile.h"

#include <QDir>

FeedbackStore::FeedbackStore(std::optional<QString> root)
    : FeedbackStore(std::move(root), Clock::system())
{}

// Only the clock's address is kept, so the clock must outlive the store and its copies.
FeedbackStore::FeedbackStore(std::optional<QString> root, const Clock &clock)
    : m_root(root ? *root : QDir(StoragePaths::defaultRoot()).filePath(QStringLiteral("Feedback"))),
      m_clock(&clock)
{}

QString FeedbackStore::fileURL() const
{
    return QDir(m_root).filePath(QStringLiteral("feedback.json"));
}

FeedbackEntry FeedbackStore::submit(const QString &message) const
{
    const QString text = message.trimmed();
    if (text.isEmpty())
        throw FeedbackError();

    QList<FeedbackEntry> notes = entries();
    const FeedbackEntry entry{QUuid::createUuid(), m_clock->now(), text};
    notes.append(entry);
    // Notes are private words: a first notes file is readable by the listener alone.
    StoredFile::replace(FeedbackEntry::encodeAll(notes), fileURL(), QStringLiteral(".feedback-"),
                        0600);
    // Reached only after the write succeeded, so a returned note is a stored one.
    return entry;
}

QList<FeedbackEntry> FeedbackStore::entries() const
{
    const std::optional<QByteArray> bytes = StoredFile::read(fileURL());
    if (!bytes)
        return {};
    return FeedbackEntry::decodeAll(*bytes);
}

QByteArray FeedbackStore::exportData() const
{
    // Decoding and encoding again, instead of passing the bytes on, makes a file that does not
    // hold notes throw here and not end up in an export.
    return FeedbackEntry::encodeAll(entries());
}
