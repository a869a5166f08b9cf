#pragma once

#include "media/NetworkPlayer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <unordered_map>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;

// Local copies of the fixed sound files the loops and tones repeat (rain, river, tones), so that
// a pass after the first plays from disk instead of fetching the file again. A file is fetched
// once per run over verified HTTPS, every redirect hop judged by the same rule as the players'
// own; a copy kept from an earlier run is used as it is for a day after the server last
// confirmed it, and then asked after once with its ETag / Last-Modified. A fetch that fails or
// ends short leaves no copy: the caller streams the file as before, and a new fetch is tried only
// after a while.
//
// Copies live in $XDG_CACHE_HOME/orvane, or for this run only in a temporary folder when that
// cannot be written. Main thread only.
class SoundFileCache : public QObject
{
    Q_OBJECT

public:
    // Bigger bodies are not kept (the site's files are a few megabytes).
    static constexpr qint64 maximumBytes = 64 * 1024 * 1024;
    static constexpr int maximumRedirects = 5;
    static constexpr qint64 trustedForSeconds = 24 * 60 * 60;
    static constexpr qint64 retryAfterSeconds = 10 * 60;
    // A fetch that moves no byte for this long has failed. Longer than the 20 s a loop or a tone
    // waits for its sound: whoever waits for the copy decides about a slow server (at 15 s a
    // server answering after 17 s failed the fetch, and the stream asked after it came too late).
    static constexpr int transferTimeoutMs = 60000;
    // A note is a line of JSON.
    static constexpr qint64 maximumNoteBytes = 64 * 1024;

    // `folder` empty: the user's cache folder.
    explicit SoundFileCache(const QString &folder = {}, QObject *parent = nullptr);
    ~SoundFileCache() override;

    // The one cache of the application.
    static SoundFileCache &shared();

    // The whole local copy of `url`, when there is one that may be played now.
    std::optional<QUrl> localCopy(const QUrl &url) const;
    // Makes sure a copy of `url` is there or on its way: true when it is ready, or when
    // settled(url) will follow; false when the file should be streamed (not an https address,
    // or a fetch failed lately). `redirects` judges every hop (https only in any case); without
    // one a redirect must stay on the address's own host and port.
    bool prepare(const QUrl &url, const AddressRule &redirects);
    // The copy of `url` cannot be played (it does not decode): it is removed, and the next
    // prepare() fetches it again, once in a run; after that the file is streamed.
    void discard(const QUrl &url);

    QString folder() const { return m_folder; }

Q_SIGNALS:
    // The fetch of `url` ended: with a playable copy, or without (stream it then).
    void settled(const QUrl &url, bool ready);

private:
    struct Entry
    {
        enum class State
        {
            Unknown,
            Fetching,
            Ready,
            Failed
        };
        State state = State::Unknown;
        QString etag;
        QString lastModified;
        qint64 size = -1;
        // Of the whole copy as it was fetched.
        QByteArray sha256;
        // The copy on the disk was found to match sha256 in this run.
        bool verified = false;
        int discards = 0;
        QDateTime checked;
        QDateTime failedAt;
        AddressRule redirects;
        QPointer<QNetworkReply> reply;
        std::unique_ptr<QFile> part;
        qint64 written = 0;
        QCryptographicHash hash{QCryptographicHash::Sha256};
        int hops = 0;
    };

    QString dataPath(const QUrl &url) const;
    QString notePath(const QUrl &url) const;
    Entry &entry(const QUrl &url);
    void readNote(const QUrl &url, Entry &entry) const;
    bool writeNote(const QUrl &url, const Entry &entry) const;
    bool hasWholeData(const QUrl &url, const Entry &entry) const;
    bool verify(const QUrl &url, Entry &entry) const;
    void forget(const QUrl &url, Entry &entry) const;
    bool allowsHop(const QUrl &from, const QUrl &target, const Entry &entry) const;
    void request(const QUrl &url, const QUrl &address);
    void onReadyRead(const QUrl &url);
    void onFinished(const QUrl &url);
    void settle(const QUrl &url, bool ready);

    QString m_folder;
    std::unique_ptr<QTemporaryDir> m_fallbackFolder;
    QNetworkAccessManager *m_network = nullptr;
    // By the address as sent.
    std::unordered_map<QString, Entry> m_entries;
};
