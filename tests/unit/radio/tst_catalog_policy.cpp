/*
 * Checks the rule that decides which web addresses may be used, and that the catalog address and
 * the preview addresses of tracks obey it. A table pairs addresses with the verdict each must get,
 * and every row goes through the full parse, the quicker check and allowedURL, which yields a URL
 * only for an allowed address. The host comes from the build configuration, so the rows are put
 * together around it.
 */
#include "OrvaneConfig.h"
#include "radio/WebPolicy.h"
#include "radio/WebTrack.h"

#include <QTest>

using WebPolicy::AddressVerdict;

class TestCatalogPolicy : public QObject
{
    Q_OBJECT

private slots:
    void allowedURL_data();
    void allowedURL();
    void catalogAddressIsAllowed();
    void audioURLFollowsTheRule();
};

void TestCatalogPolicy::allowedURL_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<AddressVerdict>("verdict");

    const QString host = QStringLiteral(ORVANE_SITE_HOST);
    const auto row = [](const char *name, const QString &text, AddressVerdict verdict) {
        QTest::newRow(name) << text << verdict;
    };
    row("bare host", "https://" + host + "/a.mp3", AddressVerdict::Allowed);
    row("www host", "https://www." + host + "/a.mp3", AddressVerdict::Allowed);
    row("port 443 written out", "https://www." + host + ":443/a.mp3", AddressVerdict::Allowed);
    // Case is ignored in the host but not in the scheme: the rows with HTTPS and Https below are
    // refused. QUrl lower-cases a scheme as it parses, so that verdict has to come from the text
    // as written.
    row("host in capitals", "https://WWW." + host.toUpper() + "/a.mp3", AddressVerdict::Allowed);
    row("no path", "https://" + host, AddressVerdict::Allowed);
    row("query and fragment", "https://" + host + "/?p=1&q=%E3%81%82#top", AddressVerdict::Allowed);
    row("percent-encoded path", "https://" + host + "/player-audio/%E3%81%82%E3%82%81.wav",
        AddressVerdict::Allowed);
    row("non-ASCII path", "https://" + host + "/音/雨.wav", AddressVerdict::Allowed);
    row("http", "http://" + host + "/a.mp3", AddressVerdict::Scheme);
    row("scheme in capitals", "HTTPS://" + host + "/a.mp3", AddressVerdict::Scheme);
    row("scheme partly in capitals", "Https://" + host + "/a.mp3", AddressVerdict::Scheme);
    row("other scheme", "ftp://" + host + "/a.mp3", AddressVerdict::Scheme);
    row("no scheme", "//" + host + "/a.mp3", AddressVerdict::Scheme);
    row("other host", "https://example.org/a.mp3", AddressVerdict::Host);
    // The host must match as a whole. Comparing only its end would let this row through, and
    // comparing only its start the next one.
    row("host as suffix", "https://evil" + host + "/a.mp3", AddressVerdict::Host);
    row("host as prefix", "https://" + host + ".evil.org/a.mp3", AddressVerdict::Host);
    row("other subdomain", "https://cdn." + host + "/a.mp3", AddressVerdict::Host);
    row("trailing dot", "https://" + host + "./a.mp3", AddressVerdict::Host);
    row("no host", "https:///a.mp3", AddressVerdict::Host);
    // Without the two slashes there is no authority, so the host name is merely part of the path.
    row("no authority", "https:" + host + "/a.mp3", AddressVerdict::Host);
    row("user", "https://user@" + host + "/a.mp3", AddressVerdict::UserInfo);
    row("user and password", "https://user:secret@" + host + "/a.mp3", AddressVerdict::UserInfo);
    // The bare @ is enough for a refusal, so testing for a non-empty user name would miss this
    // row.
    row("empty user information", "https://@" + host + "/a.mp3", AddressVerdict::UserInfo);
    row("port 8443", "https://" + host + ":8443/a.mp3", AddressVerdict::Port);
    // Only 443 may be written out; the usual port of plain http is refused like any other.
    row("port 80", "https://www." + host + ":80/", AddressVerdict::Port);
    row("empty", "", AddressVerdict::Unparsable);
    row("space in host", "https://www. " + host + "/", AddressVerdict::Unparsable);
    row("port not a number", "https://" + host + ":44x/", AddressVerdict::Unparsable);
}

// The shortcut for common addresses and the full parse must agree on every row; the rows
// include addresses the shortcut accepts and ones it hands over.
void TestCatalogPolicy::allowedURL()
{
    QFETCH(QString, text);
    QFETCH(AddressVerdict, verdict);

    QCOMPARE(WebPolicy::checkAddressByParsing(text), verdict);
    QCOMPARE(WebPolicy::checkAddress(text), verdict);
    const std::optional<QUrl> url = WebPolicy::allowedURL(text);
    QCOMPARE(url.has_value(), verdict == AddressVerdict::Allowed);
    // The returned URL must lead to the host that was asked for. Both sides are lower-cased
    // because one row writes the host in capitals.
    if (url)
        QCOMPARE(url->host().toLower(), QUrl(text).host().toLower());
}

void TestCatalogPolicy::catalogAddressIsAllowed()
{
    const QUrl url = WebPolicy::catalogURL();
    QCOMPARE(url.toString(), QStringLiteral("https://www." ORVANE_SITE_HOST "/?ebrin_catalog=1"));
    // The program's own address goes through the same rule, as text, with no exception made for
    // it.
    QVERIFY(WebPolicy::allowedURL(url.toString()));
}

void TestCatalogPolicy::audioURLFollowsTheRule()
{
    WebTrack track;
    track.previewUrl = QStringLiteral("https://" ORVANE_SITE_HOST "/a.mp3");
    QCOMPARE(track.audioURL(), std::optional<QUrl>(QUrl(track.previewUrl)));
    // audioURL follows the current previewUrl, so changing the text is enough to lose the address.
    track.previewUrl = QStringLiteral("http://" ORVANE_SITE_HOST "/a.mp3");
    QCOMPARE(track.audioURL(), std::nullopt);

    // No duration has been set yet, and seconds gives 0 for that instead of failing.
    QCOMPARE(track.seconds(), 0.0);
    track.music.durationSeconds = 61.25;
    QCOMPARE(track.seconds(), 61.25);
}

QTEST_GUILESS_MAIN(TestCatalogPolicy)
#include "tst_catalog_policy.moc"
