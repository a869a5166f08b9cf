#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class StreamingModel;
class TrackResults;
struct SavedList;

// The library sheet's view state (search text, tag, chosen list, what is shown) and what follows
// from it; every change to the lists goes through the radio. Made afresh each time the sheet
// opens.
class LibrarySheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("radio/StreamingModel.h")
    Q_MOC_INCLUDE("screens/TrackResults.h")

    Q_PROPERTY(StreamingModel *radio READ radio WRITE setRadio NOTIFY radioChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString tag READ tag WRITE setTag NOTIFY tagChanged)
    // "" when no list is chosen.
    Q_PROPERTY(QString listID READ listID WRITE setListID NOTIFY listIDChanged)
    Q_PROPERTY(bool onlyList READ onlyList WRITE setOnlyList NOTIFY onlyListChanged)

    // The saved lists as maps with "id" and "name", in stored order.
    Q_PROPERTY(QVariantList lists READ lists NOTIFY listsChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY catalogChanged)
    Q_PROPERTY(bool hasChosen READ hasChosen NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenName READ chosenName NOTIFY chosenChanged)
    Q_PROPERTY(bool chosenEmpty READ chosenEmpty NOTIFY chosenChanged)
    Q_PROPERTY(TrackResults *results READ results CONSTANT)
    Q_PROPERTY(int missingCount READ missingCount NOTIFY resultsChanged)

public:
    explicit LibrarySheetModel(QObject *parent = nullptr);

    StreamingModel *radio() const { return m_radio; }
    void setRadio(StreamingModel *radio);
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QString &tag() const { return m_tag; }
    void setTag(const QString &tag);
    const QString &listID() const { return m_listID; }
    void setListID(const QString &id);
    bool onlyList() const { return m_onlyList; }
    void setOnlyList(bool only);

    QVariantList lists() const;
    QStringList tags() const;
    bool hasChosen() const { return chosen() != nullptr; }
    QString chosenName() const;
    bool chosenEmpty() const;
    TrackResults *results() const { return m_results; }
    int missingCount() const { return m_missingCount; }

    // The list the sheet starts with: the selected one, else the first, else none.
    Q_INVOKABLE QString openingListID() const;
    // The new list's id ("" when the radio refused the name); a made list becomes the chosen one.
    Q_INVOKABLE QString createList(const QString &name);
    Q_INVOKABLE void renameList(const QString &name);
    // Deletes the chosen list; the first remaining list is chosen next.
    Q_INVOKABLE void deleteList();
    Q_INVOKABLE void toggleTrack(const QString &trackID);
    Q_INVOKABLE void moveTrack(const QString &trackID, int delta);
    Q_INVOKABLE void setSequential(bool sequential);
    // Selects the chosen list and starts it from the top of its order.
    Q_INVOKABLE void playList();
    // Starts `trackID`; while only the chosen list is shown, that list becomes the selection.
    Q_INVOKABLE void playTrack(const QString &trackID);

Q_SIGNALS:
    void radioChanged();
    void queryChanged();
    void tagChanged();
    void listIDChanged();
    void onlyListChanged();
    void listsChanged();
    void catalogChanged();
    void chosenChanged();
    void resultsChanged();

private:
    const SavedList *chosen() const;
    void update();

    QPointer<StreamingModel> m_radio;
    QString m_query;
    QString m_tag;
    QString m_listID;
    bool m_onlyList = false;
    TrackResults *m_results;
    int m_missingCount = 0;
};
