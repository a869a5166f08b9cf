#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class StreamingModel;

// What the scene sheet shows of the radio: the whole-catalog scenes, the nine season and mood
// scenes and the favourites entry, each with its check mark, and the choices it makes.
class SceneSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("radio/StreamingModel.h")

    Q_PROPERTY(StreamingModel *radio READ radio WRITE setRadio NOTIFY radioChanged)
    // Entries are maps with "id", "name" and "checked".
    Q_PROPERTY(QVariantList topScenes READ topScenes NOTIFY changed)
    Q_PROPERTY(QVariantList gridScenes READ gridScenes NOTIFY changed)
    // How many lists are named exactly "お気に入り"; only one of them can be chosen here.
    Q_PROPERTY(int favoritesCount READ favoritesCount NOTIFY changed)
    Q_PROPERTY(bool favoritesChecked READ favoritesChecked NOTIFY changed)

public:
    explicit SceneSheetModel(QObject *parent = nullptr);

    StreamingModel *radio() const { return m_radio; }
    void setRadio(StreamingModel *radio);

    QVariantList topScenes() const;
    QVariantList gridScenes() const;
    int favoritesCount() const;
    bool favoritesChecked() const;

    Q_INVOKABLE void selectScene(const QString &id);
    // Selects the one list named "お気に入り"; nothing when there is none or more than one.
    Q_INVOKABLE void selectFavorites();

Q_SIGNALS:
    void radioChanged();
    void changed();

private:
    QVariantList entries(bool top) const;
    QString favoritesID() const;

    QPointer<StreamingModel> m_radio;
};
