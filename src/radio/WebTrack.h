#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One track of the catalog, identified by its id. Fields are the document's keys.
struct WebTrack
{
    struct Music
    {
        std::optional<double> durationSeconds;

        bool operator==(const Music &) const = default;
    };

    QString id;
    QString title;
    QString creator;
    QString pageUrl;
    QString description;
    QStringList tags;
    Music music;
    QString previewUrl;
    QString termsUrl;
    std::optional<bool> audiostockPublished;
    // Registration time on the site as text; the only field a refresh changes.
    std::optional<QString> registeredAt;

    // The address of the streamed audio when it is one the system may fetch.
    std::optional<QUrl> audioURL() const;
    double seconds() const { return music.durationSeconds.value_or(0.0); }

    bool operator==(const WebTrack &) const = default;
};

// Every member moves by a plain memory copy, so a growing track list can be reallocated in place.
Q_DECLARE_TYPEINFO(WebTrack, Q_RELOCATABLE_TYPE);

// The catalog document.
struct Catalog
{
    qint64 version = 1;
    QString termsUrl;
    QList<WebTrack> tracks;

    bool operator==(const Catalog &) const = default;
};
