#pragma once

#include "storage/FeedbackEntry.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

class Clock;

// Appends the listener's feedback notes to "feedback.json" in its folder and reads them back.
class FeedbackStore
{
public:
    struct FeedbackError : std::exception
    {
        enum class Kind
        {
            Empty
        };
        Kind kind = Kind::Empty;
        const char *what() const noexcept override { return "empty feedback"; }
    };

    // Without a root the notes live in the subfolder "Feedback" of the stores' default folder.
    explicit FeedbackStore(std::optional<QString> root = std::nullopt);
    FeedbackStore(std::optional<QString> root, const Clock &clock);

    QString root() const { return m_root; }
    QString fileURL() const;

    // Trims the message and appends it as a new note. Throws FeedbackError for a message that is
    // empty after trimming (before touching the disk), CatalogError::invalid() when the existing
    // file cannot be read as notes (it is left as it is), std::system_error when writing fails.
    FeedbackEntry submit(const QString &message) const;
    // The stored notes, oldest first; empty when there is no file. Throws like submit.
    QList<FeedbackEntry> entries() const;
    // The notes encoded as the file holds them; "[]" form when there is no file. Never writes.
    QByteArray exportData() const;

private:
    QString m_root;
    const Clock *m_clock;
};
