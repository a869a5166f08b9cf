#include "screens/FeedbackModel.h"

#include "app/Logging.h"
#include "radio/StreamingModel.h"

#include <QDir>
#include <QFileInfo>

FeedbackModel::FeedbackModel(QObject *parent) : QObject(parent) {}

void FeedbackModel::setRadio(StreamingModel *radio)
{
    if (radio == m_radio)
        return;
    m_radio = radio;
    Q_EMIT radioChanged();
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
        m_document.reset();
        return false;
    }
}

bool FeedbackModel::writeExport(const QUrl &file)
{
    if (!m_document || !file.isLocalFile())
        return false;
    QString path = file.toLocalFile();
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
