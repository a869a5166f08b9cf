/*
 * Saves notes and exports them in two steps: prepareExport() reads them into m_document, then
 * writeExport() puts that snapshot into the picked file. submit() and prepareExport() get a new
 * store from store() at each call, so a change of radio counts from the next call on. Standard
 * exceptions from saving, reading or writing become a debug log line and a false result.
 */
#include "screens/FeedbackModel.h"

#include "common/Logging.h"
#include "radio/StreamingModel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

FeedbackModel::FeedbackModel(QObject *parent) : QObject(parent) {}

void FeedbackModel::setRadio(StreamingModel *radio)
{
    if (radio == m_radio)
        return;
    m_radio = radio;
    Q_EMIT radioChanged();
}

QUrl FeedbackModel::exportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

FeedbackStore FeedbackModel::store() const
{
    if (!m_radio)
        return FeedbackStore();
    return FeedbackStore(QDir(m_radio->storageRoot()).filePath(QStringLiteral("Feedback")));
}

bool FeedbackModel::submit(const QString &message)
{
    try {
        store().submit(message);
        return true;
    } catch (const std::exception &error) {
        qCDebug(lcUi) << "feedback not saved:" << error.what();
        return false;
    }
}

bool FeedbackModel::prepareExport()
{
    try {
        m_document = FeedbackDocument{store().exportData()};
        return true;
    } catch (const std::exception &error) {
        qCDebug(lcUi) << "feedback not readable:" << error.what();
        // A throw skips the assignment above, so an earlier snapshot would survive and
        // writeExport() could write outdated notes.
        m_document.reset();
        return false;
    }
}

bool FeedbackModel::writeExport(const QUrl &file)
{
    // Qt's own save dialog hands back a typed name as a bare absolute path, without "file:".
    const bool barePath = file.scheme().isEmpty() && QDir::isAbsolutePath(file.path());
    // Needs a successful prepareExport() first; the document is kept after writing, so it can be
    // written again.
    if (!m_document || !(file.isLocalFile() || barePath))
        return false;
    QString path = barePath ? file.path() : file.toLocalFile();
    // "notes" becomes "notes.json", while "notes.txt" keeps its ending.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    try {
        m_document->write(path);
        return true;
    } catch (const std::exception &error) {
        qCDebug(lcUi) << "feedback not exported:" << error.what();
        return false;
    }
}
