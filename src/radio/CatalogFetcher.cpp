/*
 * Fetches one document at a time over HTTP and hands the outcome to a completion. get() drops any
 * request still running, then lets four events compete to end the new one: the reply finishing,
 * too large a body, and two timers. Whichever comes first runs the shared finish step, and
 * m_reply, which names the current request, shuts out the rest. cancel() clears the same state
 * without calling the completion.
 */
#include "radio/CatalogFetcher.h"

#include "common/Logging.h"
#include "radio/WebPolicy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

NetworkCatalogFetcher::NetworkCatalogFetcher(QObject *parent)
    : CatalogFetcher(parent), m_manager(new QNetworkAccessManager(this)),
      m_resourceTimer(new QTimer(this)), m_idleTimer(new QTimer(this))
{
    m_manager->setCache(nullptr);
    m_manager->setCookieJar(nullptr);
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_resourceTimer->setSingleShot(true);
    m_idleTimer->setSingleShot(true);
}

NetworkCatalogFetcher::~NetworkCatalogFetcher()
{
    // The reply and the timers are still alive here, as the QObject base deletes its children
    // later.
    cancel();
}

void NetworkCatalogFetcher::get(const QUrl &url, Completion completion)
{
    cancel();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    QNetworkReply *reply = m_manager->get(request);
    // Keeps the network thread from reading far ahead of us, so an endless body stops soon
    // after the limit.
    reply->setReadBufferSize(readAheadBytes);
    m_reply = reply;

    auto body = std::make_shared<QByteArray>();
    auto finish = [this, reply, body, completion](bool completed) {
        // Lets only the first ending through; a later one finds m_reply cleared or naming a newer
        // request.
        if (m_reply != reply)
            return;
        m_reply = nullptr;
        m_resourceTimer->stop();
        m_idleTimer->stop();
        m_resourceTimer->disconnect(this);
        m_idleTimer->disconnect(this);
        Response response;
        // An HTTP status such as 404 is an error to QNetworkReply too, so completed is then false
        // although statusCode is set.
        response.completed = completed && reply->error() == QNetworkReply::NoError;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.finalURL = reply->url();
        if (response.completed)
            response.body = *body;
        else
            qCDebug(lcRadio) << "catalog request failed:" << reply->errorString();
        // Disconnected before the abort, which would otherwise emit finished back into this
        // request.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        // Comes last, when the state is clear again, so the completion may start the next get()
        // itself.
        completion(response);
    };

    // Read as the data comes, so an oversized or endless body is dropped near the limit instead
    // of being held whole.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, body, finish] {
        // Each piece of data restarts the idle limit, while the overall limit keeps running from
        // the start of the request.
        m_idleTimer->start(requestTimeoutMs);
        body->append(reply->readAll());
        if (body->size() > WebPolicy::maxDocumentBytes)
            finish(false);
    });
    connect(reply, &QNetworkReply::finished, this, [reply, body, finish] {
        // Takes what no readyRead delivered, which is why the size is checked once more.
        body->append(reply->readAll());
        finish(body->size() <= WebPolicy::maxDocumentBytes);
    });
    connect(m_resourceTimer, &QTimer::timeout, this, [finish] { finish(false); });
    connect(m_idleTimer, &QTimer::timeout, this, [finish] { finish(false); });
    m_resourceTimer->start(resourceTimeoutMs);
    m_idleTimer->start(requestTimeoutMs);
}

void NetworkCatalogFetcher::cancel()
{
    m_resourceTimer->stop();
    m_idleTimer->stop();
    m_resourceTimer->disconnect(this);
    m_idleTimer->disconnect(this);
    if (QNetworkReply *reply = m_reply) {
        // Cleared and disconnected before the abort, so that the signals it emits cannot reach the
        // completion.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}
