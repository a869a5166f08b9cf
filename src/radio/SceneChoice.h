#pragma once

#include "radio/WebTrack.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <optional>

// A listening scene: a named filter over the catalog. Tags are compared in normalised form.
struct SceneChoice
{
    QString id;
    QString name;
    // "すべて" for the two whole-catalog scenes, "シーン" for the others.
    QString group;
    // A track matches when it carries any of them; empty means every track.
    QStringList tags;
    // A track carrying any of them never matches, even when it carries one of the tags.
    QStringList excludedTags;
    QString detail;
    // The explicit members of the scene "latest"; ignored by every other scene.
    std::optional<QStringList> trackIDs;

    // The title shown for the selected scene.
    QString heading() const;
    bool matches(const WebTrack &track) const;

    bool operator==(const SceneChoice &) const = default;

    // The eleven scenes for a catalog, "all" and "latest" first. "latest" takes its members
    // from the newest arrivals at `now`, and says so in its detail when undated tracks filled up.
    static QList<SceneChoice> choices(const QList<WebTrack> &tracks,
                                      const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                      QRandomGenerator &random = *QRandomGenerator::global());

    static const SceneChoice &all();
    // Without members: matches nothing until choices() fills a copy.
    static const SceneChoice &latest();
    // The nine season and mood scenes, in list order.
    static const QList<SceneChoice> &focusedScenes();
};
