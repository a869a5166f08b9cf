#pragma once

#include "radio/WebTrack.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The rows of the library sheet. Replacing the rows with a list that differs by one added,
// removed or swapped track reports just that change, so the list keeps its place while the
// listener edits a long list.
class TrackResults : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library sheet model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        TrackIDRole = Qt::UserRole + 1,
        TitleRole,
        TagLineRole,
        LengthRole,
        InListRole,
    };

    explicit TrackResults(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_tracks.size()); }

    // `listed` holds the ids of the chosen list, for the rows' add / remove marks.
    void replace(const QList<WebTrack> &tracks, const QStringList &listed);

    // The first six tags joined as a row shows them.
    static QString tagLine(const WebTrack &track);

Q_SIGNALS:
    void countChanged();

private:
    QList<WebTrack> m_tracks;
    QStringList m_listed;
};
