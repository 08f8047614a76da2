/*
 * Table-driven Qt tests for three URL checks in platform: same-origin redirects, redirects that
 * keep or raise transport safety, and whether a single address counts as safe. For each check, a
 * _data slot builds rows of input URLs and the expected boolean. A matching slot, which QTest runs
 * once per row, fetches the columns by name and compares the function's result. The rows set the
 * rules: scheme, host (in any case) and effective port must match for same origin; user info is
 * refused in every check; and plain http passes only for loopback hosts.
 */
#include "platform/safe_url.h"

#include <QtTest>

using namespace vornix;

class TestSafeUrl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameOriginRedirect_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        const QString base = QStringLiteral("https://api.example.lk/api/app/v1/me");
        // All rows share an https base on the default port, so each row changes just one part of
        // the target URL against it.
        QTest::newRow("same path tree") << base << "https://api.example.lk/api/app/v1/profile" << true;
        // A path-only target has no scheme or host of its own, and the row expects it to count as
        // the same origin.
        QTest::newRow("relative") << base << "/api/app/v1/other" << true;
        // Spelling out :443, the https default, still matches the base, while the 8443 row below
        // does not.
        QTest::newRow("default port spelled out") << base << "https://api.example.lk:443/x" << true;
        QTest::newRow("host case") << base << "https://API.Example.LK/x" << true;
        QTest::newRow("another host") << base << "https://evil.example/x" << false;
        // A sub-domain of the base host is a different host here, not a match.
        QTest::newRow("sub-domain") << base << "https://a.api.example.lk/x" << false;
        QTest::newRow("another port") << base << "https://api.example.lk:8443/x" << false;
        QTest::newRow("down to http") << base << "http://api.example.lk/x" << false;
        // User info makes the redirect refused even when scheme, host and port all match.
        QTest::newRow("user info") << base << "https://user:pw@api.example.lk/x" << false;
        // Loopback rows use http with an explicit port; changing the port, or even upgrading to
        // https, breaks the same-origin match.
        QTest::newRow("loopback to its port") << "http://127.0.0.1:8787/a" << "http://127.0.0.1:8787/b" << true;
        QTest::newRow("loopback to another port") << "http://127.0.0.1:8787/a" << "http://127.0.0.1:9000/b" << false;
        QTest::newRow("loopback up to https") << "http://127.0.0.1:8787/a" << "https://127.0.0.1:8787/b" << false;
    }
    void sameOriginRedirect()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        // QFETCH names and types must match the addColumn calls in the _data slot, or QTest fails
        // the row.
        QCOMPARE(platform::isSameOriginRedirect(QUrl(from), QUrl(to)), allowed);
    }

    void noLessSafeRedirect_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        // Unlike same origin, the host may change; only the transport matters: https must stay
        // https, while loopback http may go to another loopback address or to any https host,
        // never to remote http.
        QTest::newRow("https to another https host") << "https://site.lk/f" << "https://cdn.example/f" << true;
        QTest::newRow("https down to http") << "https://site.lk/f" << "http://cdn.example/f" << false;
        QTest::newRow("https down to loopback http") << "https://site.lk/f" << "http://127.0.0.1:8787/f" << false;
        QTest::newRow("loopback to loopback") << "http://127.0.0.1:8787/f" << "http://localhost:9000/f" << true;
        QTest::newRow("loopback up to https") << "http://127.0.0.1:8787/f" << "https://cdn.example/f" << true;
        QTest::newRow("loopback to remote http") << "http://127.0.0.1:8787/f" << "http://cdn.example/f" << false;
        QTest::newRow("user info") << "https://site.lk/f" << "https://u:p@cdn.example/f" << false;
    }
    void noLessSafeRedirect()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        QCOMPARE(platform::isNoLessSafeRedirect(QUrl(from), QUrl(to)), allowed);
    }

    void safeAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://example.lk/x" << true;
        QTest::newRow("http remote") << "http://example.lk/x" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:1/x" << true;
        // Any 127.x.x.x address, localhost in any case and [::1] are expected to count as loopback
        // for plain http.
        QTest::newRow("http loopback range") << "http://127.8.9.1/x" << true;
        QTest::newRow("http localhost") << "http://LocalHost/x" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:80/x" << true;
        // This host only starts with a loopback address; it is a domain name, so http to it is not
        // safe.
        QTest::newRow("http look-alike") << "http://127.0.0.1.example.lk/x" << false;
        QTest::newRow("user info") << "https://a@example.lk/x" << false;
        // A URL with no host, or a non-http scheme such as file, is never safe.
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }
    void safeAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, safe);
        QCOMPARE(platform::isSafeAddress(QUrl(url)), safe);
    }
};

QTEST_GUILESS_MAIN(TestSafeUrl)
#include "tst_safe_url.moc"
