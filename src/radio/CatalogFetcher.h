#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

// One HTTPS client for one catalog refresh. The refresh asks it for documents one after the
// other and cancels it at the end; tests hand the refresh a fetcher of their own.
class CatalogFetcher : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        // False on a network error, a timeout, a refused certificate or an oversized body.
        bool completed = false;
        int statusCode = 0;
        QUrl finalURL;
        QByteArray body;
    };
    using Completion = std::function<void(const Response &)>;

    using QObject::QObject;
    // The completion runs once, later, on the main thread (never after cancel()).
    virtual void get(const QUrl &url, Completion completion) = 0;
    // Ends every connection; no completion follows.
    virtual void cancel() = 0;
};

// The real client: QNetworkAccessManager with no cache, certificates always verified, redirects
// followed but never from https to http, 20 s without progress or 30 s in all ends a request, and
// a body is read no further than the document limit.
class NetworkCatalogFetcher final : public CatalogFetcher
{
    Q_OBJECT

public:
    explicit NetworkCatalogFetcher(QObject *parent = nullptr);
    ~NetworkCatalogFetcher() override;
    void get(const QUrl &url, Completion completion) override;
    void cancel() override;

    static constexpr int requestTimeoutMs = 20000;
    static constexpr int resourceTimeoutMs = 30000;
    static constexpr qint64 readAheadBytes = 256 * 1024;

private:
    class QNetworkAccessManager *m_manager;
    class QNetworkReply *m_reply = nullptr;
    class QTimer *m_resourceTimer;
    class QTimer *m_idleTimer;
};
