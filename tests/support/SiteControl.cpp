/*
 * Talks to the test server's control endpoint over HTTP and reads the site's manifest from disk.
 * The requests all pass through call(), which turns an asynchronous reply into a blocking one and
 * sets m_error. The methods above it choose the verb, the path and the body, and requestsFor()
 * filters what log() returns. siteUrl() and singleNoteTrack() are static and work from environment
 * variables.
 */
#include "SiteControl.h"

#include <QBuffer>
#include <QFile>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

SiteControl::SiteControl(QUrl base)
    : m_base(base.isEmpty() ? QUrl(qEnvironmentVariable("ORVANE_SITE_CONTROL")) : std::move(base))
{}

QUrl SiteControl::siteUrl(const QString &path)
{
    return QUrl(qEnvironmentVariable("ORVANE_SITE_URL") + path, QUrl::TolerantMode);
}

bool SiteControl::call(const QByteArray &verb, const QString &what, const QByteArray &body,
                       QByteArray *reply)
{
    if (m_base.isEmpty()) {
        m_error = QStringLiteral("no control endpoint: ORVANE_SITE_CONTROL is not set");
        return false;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_base.toString() + QLatin1Char('/') + what));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(10000);
    // The request reads its body from this buffer while the loop below runs, so the buffer must
    // live until then.
    QBuffer data;
    data.setData(body);
    QNetworkReply *r = manager.sendCustomRequest(request, verb, &data);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A second limit above the 10 s transfer timeout: that one ends the reply with an error, and
    // this one keeps the loop from waiting without end.
    QTimer::singleShot(12000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!r->isFinished()) {
        r->abort();
        m_error = QStringLiteral("control request timed out");
        r->deleteLater();
        return false;
    }
    const bool ok = r->error() == QNetworkReply::NoError;
    // The body is read here only on failure, so on success the readAll() below still finds all of
    // it.
    m_error =
        ok ? QString() : r->errorString() + QLatin1Char(' ') + QString::fromUtf8(r->readAll());
    if (ok && reply)
        *reply = r->readAll();
    r->deleteLater();
    return ok;
}

bool SiteControl::setRules(const QJsonArray &rules)
{
    return call("POST", QStringLiteral("rules"),
                QJsonDocument(rules).toJson(QJsonDocument::Compact), nullptr);
}

bool SiteControl::reset()
{
    return call("POST", QStringLiteral("reset"), {}, nullptr);
}

bool SiteControl::clearLog()
{
    return call("POST", QStringLiteral("clear-log"), {}, nullptr);
}

QJsonArray SiteControl::log()
{
    QByteArray bytes;
    if (!call("GET", QStringLiteral("log"), {}, &bytes))
        return {};
    // Bytes that are no JSON array give an empty array, just like a failed call.
    return QJsonDocument::fromJson(bytes).array();
}

QJsonArray SiteControl::requestsFor(const QString &target)
{
    // Both sides are decoded, so "/a%20b" matches a logged "/a b" and the other way round.
    const QString wanted = QUrl::fromPercentEncoding(target.toUtf8());
    QJsonArray out;
    for (const QJsonValue &entry : log()) {
        const QString path = entry.toObject().value(QStringLiteral("path")).toString();
        if (QUrl::fromPercentEncoding(path.toUtf8()) == wanted)
            out.append(entry);
    }
    return out;
}

std::optional<QPair<QString, double>> SiteControl::singleNoteTrack(double awayFromHz,
                                                                   double minimumSeconds)
{
    QFile file(qEnvironmentVariable("ORVANE_SITE_DIR") + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonArray tracks = QJsonDocument::fromJson(file.readAll())["tracks"].toArray();
    for (const QJsonValue &value : tracks) {
        const QJsonObject track = value.toObject();
        const double hz = track["fundamentalHz"].toDouble();
        // The first match in the manifest's order wins. With awayFromHz 440 a track of 520 Hz is
        // passed over and one of 540 Hz is taken.
        if (track["steps"].toArray().size() == 1 && track["seconds"].toDouble() >= minimumSeconds &&
            std::abs(hz - awayFromHz) >= 100.0)
            return qMakePair(track["id"].toString(), hz);
    }
    return std::nullopt;
}
