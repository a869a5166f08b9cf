#pragma once

#include "storage/FeedbackDocument.h"
#include "storage/FeedbackStore.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The feedback section's link to the notes store: saving a note and exporting every note to a
// file the listener picks. The notes live in the "Feedback" folder beside the radio's files.
class StreamingModel;

class FeedbackModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("radio/StreamingModel.h")
    // Whose storage folder holds the notes; the per-user default without one.
    Q_PROPERTY(StreamingModel *radio READ radio WRITE setRadio NOTIFY radioChanged)
    Q_PROPERTY(QString proposedName READ proposedName CONSTANT)
    // Where the save dialog starts: the documents folder, or the home folder when there is none.
    Q_PROPERTY(QUrl exportFolder READ exportFolder CONSTANT)

public:
    explicit FeedbackModel(QObject *parent = nullptr);

    StreamingModel *radio() const { return m_radio; }
    void setRadio(StreamingModel *radio);
    static QString proposedName() { return QStringLiteral("ソルネ_ご意見"); }
    static QUrl exportFolder();

    // Saves the message as a new note; false when it is blank or could not be saved.
    Q_INVOKABLE bool submit(const QString &message);
    // Reads every note into the document to export; false when the notes cannot be read.
    Q_INVOKABLE bool prepareExport();
    // Writes the prepared document to `file`, adding ".json" when the name has no extension.
    Q_INVOKABLE bool writeExport(const QUrl &file);

Q_SIGNALS:
    void radioChanged();

private:
    FeedbackStore store() const;

    QPointer<StreamingModel> m_radio;
    std::optional<FeedbackDocument> m_document;
};
