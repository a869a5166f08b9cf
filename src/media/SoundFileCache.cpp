#include "media/SoundFileCache.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString key(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/orvane");
}

} // namespace

SoundFileCache::SoundFileCache(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : folder),
      m_network(new QNetworkAccessManager(this))
{
    // Redirects are followed here, hop by hop, each judged by the rule.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder) || !QFileInfo(m_folder).isWritable()) {
        m_fallbackFolder = std::make_unique<QTemporaryDir>();
        qCDebug(lcMedia) << "sound copies kept for this run only: cannot write" << m_folder;
        m_folder = m_fallbackFolder->isValid() ? m_fallbackFolder->path() : QString();
    }
}

SoundFileCache::~SoundFileCache()
{
    for (auto &[address, entry] : m_entries) {
        if (entry.reply)
            entry.reply->abort();
        if (entry.part)
            entry.part->remove();
    }
}

SoundFileCache &SoundFileCache::shared()
{
    static QPointer<SoundFileCache> cache;
    if (!cache) {
        cache = new SoundFileCache();
        // Gone with the application, before its network parts.
        qAddPostRoutine([] { delete cache.data(); });
    }
    return *cache;
}

QString SoundFileCache::dataPath(const QUrl &url) const
{
    return m_folder + QLatin1Char('/') +
           QString::fromLatin1(
               QCryptographicHash::hash(key(url).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SoundFileCache::notePath(const QUrl &url) const
{
    return dataPath(url) + QStringLiteral(".json");
}

SoundFileCache::Entry &SoundFileCache::entry(const QUrl &url)
{
    auto [it, made] = m_entries.try_emplace(key(url));
    if (made)
        readNote(url, it->second);
    return it->second;
}

void SoundFileCache::readNote(const QUrl &url, Entry &entry) const
{
    QFile file(notePath(url));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return;
    const QJsonObject note = QJsonDocument::fromJson(file.readAll()).object();
    // A note written for another address (a hash collision, a hand-edited file) is not ours.
    if (note.value(QStringLiteral("url")).toString() != key(url))
        return;
    entry.etag = note.value(QStringLiteral("etag")).toString();
    entry.lastModified = note.value(QStringLiteral("lastModified")).toString();
    entry.size = note.value(QStringLiteral("size")).toInteger(-1);
    const qint64 checked = note.value(QStringLiteral("checked")).toInteger(0);
    if (checked > 0)
        entry.checked = QDateTime::fromSecsSinceEpoch(checked, Qt::UTC);
}

bool SoundFileCache::writeNote(const QUrl &url, const Entry &entry) const
{
    const QJsonObject note{{QStringLiteral("url"), key(url)},
                           {QStringLiteral("etag"), entry.etag},
                           {QStringLiteral("lastModified"), entry.lastModified},
                           {QStringLiteral("size"), entry.size},
                           {QStringLiteral("checked"), entry.checked.toSecsSinceEpoch()}};
    const QString path = notePath(url);
    QFile part(path + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        part.write(QJsonDocument(note).toJson(QJsonDocument::Compact)) < 0 || !part.flush()) {
        part.remove();
        return false;
    }
    part.close();
    if (::rename(QFile::encodeName(part.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0) {
        part.remove();
        return false;
    }
    return true;
}

bool SoundFileCache::hasWholeData(const QUrl &url, const Entry &entry) const
{
    const QFileInfo data(dataPath(url));
    return entry.size > 0 && data.isFile() && data.size() == entry.size;
}

std::optional<QUrl> SoundFileCache::localCopy(const QUrl &url) const
{
    const auto it = m_entries.find(key(url));
    if (it == m_entries.end() || it->second.state != Entry::State::Ready ||
        !hasWholeData(url, it->second))
        return std::nullopt;
    return QUrl::fromLocalFile(dataPath(url));
}

bool SoundFileCache::prepare(const QUrl &url, const AddressRule &redirects)
{
    if (m_folder.isEmpty() || !url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return false;
    Entry &e = entry(url);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    switch (e.state) {
    case Entry::State::Fetching:
        return true;
    case Entry::State::Failed:
        if (e.failedAt.isValid() && e.failedAt.secsTo(now) < retryAfterSeconds)
            return false;
        break;
    case Entry::State::Ready:
        if (hasWholeData(url, e))
            return true;
        break;
    case Entry::State::Unknown:
        break;
    }
    // A copy the server confirmed within the day (by this clock) is played without asking.
    const bool whole = hasWholeData(url, e);
    if (whole && e.checked.isValid() && e.checked <= now &&
        e.checked.secsTo(now) < trustedForSeconds) {
        e.state = Entry::State::Ready;
        return true;
    }
    if (!whole) {
        e.etag.clear();
        e.lastModified.clear();
    }
    e.state = Entry::State::Fetching;
    e.redirects = redirects;
    e.hops = 0;
    request(url, url);
    return true;
}

bool SoundFileCache::allowsHop(const QUrl &from, const QUrl &target, const Entry &entry) const
{
    if (!target.isValid() || target.scheme().toLower() != QLatin1String("https"))
        return false;
    if (entry.redirects)
        return entry.redirects(target);
    return target.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           target.port(443) == from.port(443);
}

void SoundFileCache::request(const QUrl &url, const QUrl &address)
{
    Entry &e = m_entries.at(key(url));
    QNetworkRequest request(address);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (!e.etag.isEmpty())
        request.setRawHeader("If-None-Match", e.etag.toUtf8());
    if (!e.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", e.lastModified.toUtf8());
    e.written = 0;
    e.part.reset();
    QNetworkReply *reply = m_network->get(request);
    e.reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, url] { onReadyRead(url); });
    connect(reply, &QNetworkReply::finished, this, [this, url] { onFinished(url); });
}

void SoundFileCache::onReadyRead(const QUrl &url)
{
    Entry &e = m_entries.at(key(url));
    QNetworkReply *reply = e.reply;
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        // A redirect's or refusal's body is of no use; onFinished decides.
        reply->readAll();
        return;
    }
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (!e.part) {
        if (announced > maximumBytes) {
            qCDebug(lcMedia) << "sound copy refused, too big:" << url << announced;
            reply->abort();
            return;
        }
        e.part = std::make_unique<QFile>(dataPath(url) + QStringLiteral(".part"));
        if (!e.part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCDebug(lcMedia) << "sound copy cannot be written:" << e.part->fileName();
            reply->abort();
            return;
        }
    }
    const QByteArray bytes = reply->readAll();
    e.written += bytes.size();
    if (e.written > maximumBytes || e.part->write(bytes) != bytes.size()) {
        qCDebug(lcMedia) << "sound copy given up:" << url << e.written << "bytes";
        reply->abort();
    }
}

void SoundFileCache::onFinished(const QUrl &url)
{
    Entry &e = m_entries.at(key(url));
    QNetworkReply *reply = e.reply;
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Drain what arrived with the end.
    if (status == 200 && reply->error() == QNetworkReply::NoError)
        onReadyRead(url);
    reply->deleteLater();
    e.reply = nullptr;
    const QUrl address = reply->url();

    if (isRedirect(status) && reply->error() == QNetworkReply::NoError) {
        const QUrl target =
            address.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        if (++e.hops > maximumRedirects || !allowsHop(address, target, e)) {
            qCDebug(lcMedia) << "sound copy: redirect refused from" << address << "to" << target;
            settle(url, false);
            return;
        }
        request(url, target);
        return;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (status == 304 && hasWholeData(url, e)) {
        e.checked = now;
        writeNote(url, e);
        settle(url, true);
        return;
    }
    if (status == 200 && reply->error() == QNetworkReply::NoError) {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool whole = e.part && e.part->flush() && e.written > 0 &&
                           (!announced.isValid() || announced.toLongLong() == e.written);
        if (whole) {
            e.part->close();
            const QString data = dataPath(url);
            // Replaced by rename: a player still reading the old copy keeps reading it whole.
            if (::rename(QFile::encodeName(e.part->fileName()).constData(),
                         QFile::encodeName(data).constData()) == 0) {
                e.part.reset();
                e.size = e.written;
                e.etag = QString::fromUtf8(reply->rawHeader("ETag"));
                e.lastModified = QString::fromUtf8(reply->rawHeader("Last-Modified"));
                e.checked = now;
                if (!writeNote(url, e))
                    qCDebug(lcMedia) << "sound copy kept without its note:" << data;
                settle(url, true);
                return;
            }
        }
        qCDebug(lcMedia) << "sound copy incomplete:" << url << e.written << "of" << announced;
        settle(url, false);
        return;
    }
    qCDebug(lcMedia) << "sound copy not fetched:" << url << status << reply->errorString();
    // The copy the server confirmed before still serves until it can be asked again.
    settle(url, hasWholeData(url, e));
}

void SoundFileCache::settle(const QUrl &url, bool ready)
{
    Entry &e = m_entries.at(key(url));
    if (e.part) {
        e.part->remove();
        e.part.reset();
    }
    e.written = 0;
    if (ready) {
        e.state = Entry::State::Ready;
        e.failedAt = {};
    } else {
        e.state = Entry::State::Failed;
        e.failedAt = QDateTime::currentDateTimeUtc();
    }
    Q_EMIT settled(url, ready);
}
