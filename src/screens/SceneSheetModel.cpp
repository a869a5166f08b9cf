/*
 * Turns the radio's scenes, selection and saved lists into values for QML and hands choices back
 * to the radio. Nothing is cached: each getter reads the radio afresh, and four of the radio's
 * signals are funnelled into the one signal `changed`, on which bindings read again. The radio is
 * held by a QPointer that turns null when the radio is destroyed, so reading without a radio gives
 * empty results and choosing does nothing.
 */
#include "screens/SceneSheetModel.h"

#include "radio/StreamingModel.h"

namespace {

const QString favoritesName = QStringLiteral("お気に入り");

} // namespace

SceneSheetModel::SceneSheetModel(QObject *parent) : QObject(parent) {}

void SceneSheetModel::setRadio(StreamingModel *radio)
{
    if (radio == m_radio)
        return;
    // The old radio is let go first, or its signals would go on raising `changed` here after
    // another radio took its place.
    if (m_radio)
        disconnect(m_radio, nullptr, this, nullptr);
    m_radio = radio;
    if (m_radio) {
        // The scene list is rebuilt with the catalog.
        for (auto signal :
             {&StreamingModel::tracksChanged, &StreamingModel::preferencesChanged,
              &StreamingModel::selectedSceneIDChanged, &StreamingModel::selectedListIDChanged})
            connect(m_radio, signal, this, &SceneSheetModel::changed);
    }
    Q_EMIT radioChanged();
    Q_EMIT changed();
}

QVariantList SceneSheetModel::entries(bool top) const
{
    QVariantList result;
    if (!m_radio)
        return result;
    // A selected list outranks the scene: while there is one, no scene is checked, even if
    // selectedSceneID still matches an entry.
    const bool listSelected = m_radio->selectedListID().has_value();
    for (const SceneChoice &scene : m_radio->scenes()) {
        // The top row is picked by id and the grid by group, so a scene that fits neither test
        // appears in neither list.
        const bool wanted =
            top ? scene.id == QLatin1String("all") || scene.id == QLatin1String("latest")
                : scene.group == QStringLiteral("シーン");
        if (!wanted)
            continue;
        result.append(QVariantMap{
            {QStringLiteral("id"), scene.id},
            {QStringLiteral("name"), scene.name},
            {QStringLiteral("checked"), !listSelected && m_radio->selectedSceneID() == scene.id},
        });
    }
    return result;
}

QVariantList SceneSheetModel::topScenes() const
{
    return entries(true);
}

QVariantList SceneSheetModel::gridScenes() const
{
    return entries(false);
}

int SceneSheetModel::favoritesCount() const
{
    if (!m_radio)
        return 0;
    const auto &lists = m_radio->preferences().playlists;
    return int(std::count_if(lists.begin(), lists.end(),
                             [](const SavedList &list) { return list.name == favoritesName; }));
}

QString SceneSheetModel::favoritesID() const
{
    // With two lists of this name there is no telling which is meant, so the count must be exactly
    // one. Without a radio the count is 0, so a non-empty result also tells callers that m_radio
    // can be used.
    if (favoritesCount() != 1)
        return QString();
    for (const SavedList &list : m_radio->preferences().playlists) {
        if (list.name == favoritesName)
            return list.id;
    }
    return QString();
}

bool SceneSheetModel::favoritesChecked() const
{
    const QString id = favoritesID();
    return !id.isEmpty() && m_radio->selectedListID() == id;
}

void SceneSheetModel::selectScene(const QString &id)
{
    if (!m_radio)
        return;
    // The radio takes a whole SceneChoice, so the id is looked up among the current scenes; an
    // unknown id changes nothing.
    for (const SceneChoice &scene : m_radio->scenes()) {
        if (scene.id == id) {
            m_radio->selectScene(scene);
            return;
        }
    }
}

void SceneSheetModel::selectFavorites()
{
    const QString id = favoritesID();
    if (!id.isEmpty())
        m_radio->selectList(id);
}
