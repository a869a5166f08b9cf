#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// Steers the stand-in site server of scripts/sandbox (its /__control endpoint): make paths
// misbehave, forget the rules, and read which requests it saw. Calls block until the server
// answered (at most 10 s) and return false or an empty array on failure; see errorString().
//
//   SiteControl site;
//   QVERIFY(site.setRules({QJsonObject{{"path", "/a.mp3"}, {"status", 404}}}));
class SiteControl
{
public:
    // The endpoint named by ORVANE_SITE_CONTROL unless one is given.
    explicit SiteControl(QUrl base = {});

    static bool available() { return !qEnvironmentVariableIsEmpty("ORVANE_SITE_CONTROL"); }

    bool setRules(const QJsonArray &rules);
    bool reset();
    bool clearLog();
    QJsonArray log();
    // The logged requests whose target (path and query as sent) equals `target` after decoding.
    QJsonArray requestsFor(const QString &target);
    QString errorString() const { return m_error; }

    // An address on the site, e.g. siteUrl("/test-audio/not-audio.mp3").
    static QUrl siteUrl(const QString &path);
    // The id and note of a test track of the site's manifest: a single note of at least
    // `minimumSeconds`, 100 Hz or more away from `awayFromHz`.
    static std::optional<QPair<QString, double>> singleNoteTrack(double awayFromHz,
                                                                 double minimumSeconds = 8.0);

private:
    bool call(const QByteArray &verb, const QString &what, const QByteArray &body,
              QByteArray *reply);

    QUrl m_base;
    QString m_error;
};
