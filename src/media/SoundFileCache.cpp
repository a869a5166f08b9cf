/*
 * Fetches sound files over https into a folder and hands out the local path of each finished copy.
 * prepare() decides between a copy on the disk and a fetch. A fetch runs request(), onReadyRead()
 * and onFinished(), once more for each redirect hop, and ends in settle(), which emits settled().
 * What is known of an address sits in one entry of m_entries, filled from a JSON note beside the
 * data, so that a later run can check the copy's size and sum and ask the server only for changes.
 * localCopy() answers only after prepare() or a fetch has made the entry ready.
 */
#include "media/SoundFileCache.h"

#include "common/GuardedFile.h"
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

// The one spelling of an address: map key, input of the file name and the note's url field, so all
// three must use it. Addresses that differ only in their query get separate copies.
QString key(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// 304 is left out on purpose: it confirms the copy on the disk, and onFinished() handles it by
// itself.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An empty base is passed on as empty, since adding the suffix to it would give a path at the file
// system's root. The constructor then takes the temporary folder.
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
    // The temporary folder goes when m_fallbackFolder is destroyed. If even that one cannot be
    // made, m_folder ends up empty and prepare() turns down every address.
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder) || !QFileInfo(m_folder).isWritable()) {
        m_fallbackFolder = std::make_unique<QTemporaryDir>();
        qCDebug(lcMedia) << "sound copies kept for this run only: cannot write" << m_folder;
        m_folder = m_fallbackFolder->isValid() ? m_fallbackFolder->path() : QString();
    }
}

SoundFileCache::~SoundFileCache()
{
    // abort() emits finished(), so onFinished() may run inside this loop and settle the entry,
    // dropping its part. That is why part is tested only after the abort.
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

// The hash gives a name of 64 hex digits whatever the address holds, so slashes or great length in
// it cannot affect the path.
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

// The note is read only when the entry is first made; later calls see the state in memory.
// References to entries stay valid while others are added, because an unordered_map does not move
// its elements.
SoundFileCache::Entry &SoundFileCache::entry(const QUrl &url)
{
    auto [it, made] = m_entries.try_emplace(key(url));
    if (made)
        readNote(url, it->second);
    return it->second;
}

void SoundFileCache::readNote(const QUrl &url, Entry &entry) const
{
    // Whatever lies in the cache folder is read without trust: a FIFO or a device in place of a
    // note must neither hang the window nor fill memory.
    const GuardedFile::Reading reading = GuardedFile::read(notePath(url), maximumNoteBytes);
    if (reading.outcome != GuardedFile::Outcome::Read) {
        if (reading.outcome == GuardedFile::Outcome::Refused)
            qCDebug(lcMedia) << "sound copy note not read:" << notePath(url) << reading.reason;
        return;
    }
    // Broken JSON yields an empty object, which fails the address test below and leaves the entry
    // at its defaults.
    const QJsonObject note = QJsonDocument::fromJson(reading.bytes).object();
    // A note written for another address (a hash collision, a hand-edited file) is not ours.
    if (note.value(QStringLiteral("url")).toString() != key(url))
        return;
    entry.etag = note.value(QStringLiteral("etag")).toString();
    entry.lastModified = note.value(QStringLiteral("lastModified")).toString();
    // A missing size becomes -1, which hasWholeData() rejects, so such a copy is fetched again.
    entry.size = note.value(QStringLiteral("size")).toInteger(-1);
    entry.sha256 = QByteArray::fromHex(note.value(QStringLiteral("sha256")).toString().toLatin1());
    const qint64 checked = note.value(QStringLiteral("checked")).toInteger(0);
    if (checked > 0)
        entry.checked = QDateTime::fromSecsSinceEpoch(checked, Qt::UTC);
}

// Written to a .part file and renamed over the old note, so a reader finds either the old note or
// the new one, not half of one. ::rename replaces an existing file, which QFile::rename refuses to
// do.
bool SoundFileCache::writeNote(const QUrl &url, const Entry &entry) const
{
    const QJsonObject note{{QStringLiteral("url"), key(url)},
                           {QStringLiteral("etag"), entry.etag},
                           {QStringLiteral("lastModified"), entry.lastModified},
                           {QStringLiteral("size"), entry.size},
                           {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256.toHex())},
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
    // The players get only a regular file of the size the server sent.
    const GuardedFile::Look data = GuardedFile::look(dataPath(url));
    return entry.size > 0 && data.outcome == GuardedFile::Outcome::Read && data.size == entry.size;
}

// Reads and sums the whole file, so a success is remembered for the rest of the run. A note
// without a sum cannot match. Callers test hasWholeData() first, which is far cheaper.
bool SoundFileCache::verify(const QUrl &url, Entry &entry) const
{
    if (entry.verified)
        return true;
    const GuardedFile::Reading reading = GuardedFile::read(dataPath(url), maximumBytes);
    entry.verified = reading.outcome == GuardedFile::Outcome::Read && !entry.sha256.isEmpty() &&
                     reading.bytes.size() == entry.size &&
                     QCryptographicHash::hash(reading.bytes, QCryptographicHash::Sha256) ==
                         entry.sha256;
    if (!entry.verified)
        qCDebug(lcMedia) << "sound copy does not match its note:" << url << reading.reason;
    return entry.verified;
}

// Clears what describes the copy but keeps state and discards: the caller sets the state, and the
// count must outlive the copy for discard() to work.
void SoundFileCache::forget(const QUrl &url, Entry &entry) const
{
    QFile::remove(dataPath(url));
    QFile::remove(notePath(url));
    entry.etag.clear();
    entry.lastModified.clear();
    entry.size = -1;
    entry.sha256.clear();
    entry.checked = {};
    entry.verified = false;
}

void SoundFileCache::discard(const QUrl &url)
{
    Entry &e = entry(url);
    if (e.state == Entry::State::Fetching)
        return;
    qCDebug(lcMedia) << "sound copy discarded, it cannot be played:" << url;
    forget(url, e);
    // Fetched again once; a second copy that cannot be played either leaves the file streamed,
    // and the stream then fails as any file the site cannot give.
    if (++e.discards > 1) {
        e.state = Entry::State::Failed;
        e.failedAt = QDateTime::currentDateTimeUtc();
    } else {
        e.state = Entry::State::Unknown;
    }
}

std::optional<QUrl> SoundFileCache::localCopy(const QUrl &url) const
{
    // Looks up without creating an entry or reading a note, so a copy from an earlier run is not
    // offered until prepare() has checked it.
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
    // One fetch serves all who ask meanwhile. The redirect rule of the call that started it stays
    // in force; the one passed now is not used.
    case Entry::State::Fetching:
        return true;
    case Entry::State::Failed:
        // With 600 seconds to wait, a failure 599 seconds old still refuses, and one 600 seconds
        // old lets a new fetch start.
        if (e.failedAt.isValid() && e.failedAt.secsTo(now) < retryAfterSeconds)
            return false;
        break;
    case Entry::State::Ready:
        // Within a run only the size is looked at again, not the sum. A copy deleted or cut since
        // then falls through to the checks below.
        if (hasWholeData(url, e))
            return true;
        break;
    case Entry::State::Unknown:
        break;
    }
    // A copy the server confirmed within the day (by this clock) is played without asking. One
    // that no longer holds what was fetched (changed on the disk, cut, or kept from before it
    // was summed) is fetched again whole.
    bool whole = hasWholeData(url, e);
    if (whole && !verify(url, e)) {
        forget(url, e);
        whole = false;
    }
    // A time of checking in the future, after the clock was set back, must not count as fresh: two
    // hours ahead gives secsTo() = -7200, which would pass the day's limit alone.
    if (whole && e.checked.isValid() && e.checked <= now &&
        e.checked.secsTo(now) < trustedForSeconds) {
        e.state = Entry::State::Ready;
        return true;
    }
    // Without a whole copy the request must carry no validators, or the server could answer 304
    // and send no body.
    if (!whole) {
        e.etag.clear();
        e.lastModified.clear();
    }
    e.state = Entry::State::Fetching;
    e.redirects = redirects;
    e.hops = 0;
    // The first argument names the entry and stays the same over all hops; only the second
    // changes. The copy is thus filed under the address asked for, not the one that served it.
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
    // Each hop starts from zero, so nothing of an earlier answer gets into the count or the sum.
    e.written = 0;
    e.part.reset();
    e.hash.reset();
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
    // A missing Content-Length reads as 0 and passes the test below, which is why the bytes
    // received are counted against the limit as well.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (!e.part) {
        if (announced > maximumBytes) {
            qCDebug(lcMedia) << "sound copy refused, too big:" << url << announced;
            reply->abort();
            return;
        }
        e.part = std::make_unique<QFile>(dataPath(url) + QStringLiteral(".part"));
        // The folder may have been deleted while the program runs; nothing in it is needed.
        QDir().mkpath(m_folder);
        if (!e.part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCDebug(lcMedia) << "sound copy cannot be written:" << e.part->fileName();
            // abort() emits finished() at once, and settle() then destroys e.part, so nothing may
            // touch it after this call.
            reply->abort();
            return;
        }
    }
    const QByteArray bytes = reply->readAll();
    e.written += bytes.size();
    e.hash.addData(bytes);
    if (e.written > maximumBytes || e.part->write(bytes) != bytes.size()) {
        qCDebug(lcMedia) << "sound copy given up:" << url << e.written << "bytes";
        reply->abort();
    }
}

// Ends one hop. The last bytes are drained while e.reply is still set, because onReadyRead()
// returns without it; then it is cleared, before request() can store the next hop's reply.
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
        // Counted before the comparison: with a limit of 5, five hops are followed and the sixth
        // is refused.
        if (++e.hops > maximumRedirects || !allowsHop(address, target, e)) {
            qCDebug(lcMedia) << "sound copy: redirect refused from" << address << "to" << target;
            settle(url, false);
            return;
        }
        request(url, target);
        return;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The server says the copy is unchanged, but it is served on that word only if the file still
    // matches its sum. The new time of checking is saved, so later runs trust it for another day.
    if (status == 304 && hasWholeData(url, e) && verify(url, e)) {
        e.checked = now;
        writeNote(url, e);
        settle(url, true);
        return;
    }
    if (status == 200 && reply->error() == QNetworkReply::NoError) {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // An empty body never counts as whole. When a length was announced it must match exactly:
        // 900 bytes of 1000 is a failure.
        const bool whole = e.part && e.part->flush() && e.written > 0 &&
                           (!announced.isValid() || announced.toLongLong() == e.written);
        if (whole) {
            e.part->close();
            const QString data = dataPath(url);
            // Replaced by rename: a player still reading the old copy keeps reading it whole.
            if (::rename(QFile::encodeName(e.part->fileName()).constData(),
                         QFile::encodeName(data).constData()) == 0) {
                e.part.reset();
                // Taken over before settle(), which sets written back to 0. The sum was built from
                // the bytes as they arrived, so the copy counts as verified without being read
                // again.
                e.size = e.written;
                e.sha256 = e.hash.result();
                e.verified = true;
                e.etag = QString::fromUtf8(reply->rawHeader("ETag"));
                e.lastModified = QString::fromUtf8(reply->rawHeader("Last-Modified"));
                e.checked = now;
                // A failed note does not spoil the copy for this run, as the entry in memory holds
                // the same facts.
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
    // Reached by network errors and by other answers such as 404 or 500. The time of checking is
    // not renewed here.
    qCDebug(lcMedia) << "sound copy not fetched:" << url << status << reply->errorString();
    // The copy the server confirmed before still serves until it can be asked again.
    settle(url, hasWholeData(url, e));
}

// The single end of every fetch. A part file still held here belongs to a fetch that did not
// finish, and is deleted.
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
    // Emitted last, so that a listener calling localCopy() or prepare() from its slot already sees
    // the final state.
    Q_EMIT settled(url, ready);
}
