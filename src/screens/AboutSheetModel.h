#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class StreamingModel;

// The radio's rating switch and reset, the catalog date as the about sheet prints it and the
// address of the online guide.
class AboutSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("radio/StreamingModel.h")

    Q_PROPERTY(StreamingModel *radio READ radio WRITE setRadio NOTIFY radioChanged)
    Q_PROPERTY(bool ratingsEnabled READ ratingsEnabled WRITE setRatingsEnabled NOTIFY
                   ratingsEnabledChanged)
    // "" before the first catalog is known.
    Q_PROPERTY(QString catalogDateText READ catalogDateText NOTIFY catalogDateTextChanged)
    Q_PROPERTY(QUrl guideURL READ guideURL CONSTANT)

public:
    explicit AboutSheetModel(QObject *parent = nullptr);

    StreamingModel *radio() const { return m_radio; }
    void setRadio(StreamingModel *radio);
    bool ratingsEnabled() const;
    void setRatingsEnabled(bool enabled);
    QString catalogDateText() const;
    static QUrl guideURL();

    Q_INVOKABLE void resetRatings();

Q_SIGNALS:
    void radioChanged();
    void ratingsEnabledChanged();
    void catalogDateTextChanged();

private:
    QPointer<StreamingModel> m_radio;
};
