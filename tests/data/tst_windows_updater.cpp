/*
 * Exercises WindowsUpdater's three steps against a test::FakeService that answers routed paths:
 * check reads the feed at /windows/latest.json, download saves an installer into a new
 * vornix-update-* folder under the temp path, and install starts the installer and then calls the
 * exit callback. init builds a fresh service and an updater aimed at its base URL, and cleanup
 * drops the updater before the service. Both wipe update folders, so each test starts and ends
 * with none. initTestCase points TMPDIR at a private temporary folder, so the folder listings see
 * only this run's folders. Results are taken through test::await, and failures arrive as
 * UpdateError or UpdateDamagedError exceptions.
 */
#include "data/windows_updater.h"

#include "support/fake_service.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QtAlgorithms>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace vornix;
using data::UpdateDamagedError;
using data::UpdateError;
using data::WindowsRelease;
using data::WindowsUpdater;
using Json = nlohmann::ordered_json;

namespace {

// Package info whose build number counts each read, letting packageInfoRead tell whether the
// updater keeps the build or asks again. reads is mutable because buildNumber is const.
class CountingPackage final : public data::PackageInfo {
public:
    explicit CountingPackage(QString build) : m_build(std::move(build)) {}
    QString version() const override { return QStringLiteral("1.0.1"); }
    QString buildNumber() const override
    {
        ++reads;
        return m_build;
    }
    mutable int reads = 0;

private:
    QString m_build;
};

// Lowercase hex SHA-256 of 64 characters, the form a feed carries.
const QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Headers default to none; the status, body and headers go to the fake service as given.
test::FakeResponse answer(int status, const QByteArray& body,
                          QList<QPair<QByteArray, QByteArray>> headers = {})
{
    test::FakeResponse response;
    response.status = status;
    response.body = body;
    response.headers = std::move(headers);
    return response;
}

// Fixed bytes, so a written file can be compared and digests stay stable: byte i is (i*131+7) mod
// 256, giving 7, 138 and 13 for i = 0, 1 and 2.
QByteArray installerBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    return bytes;
}

}

class TestWindowsUpdater : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::FakeService> m_service;
    std::shared_ptr<CountingPackage> m_package;
    std::unique_ptr<WindowsUpdater> m_updater;
    // Codes the updater passed to its exit callback, recorded here instead of ending the test
    // process.
    QList<int> m_exitCodes;
    QTemporaryDir m_temp;

    // Replaces the package too, so reads restart at zero. It must run after m_service exists
    // because siteUrl comes from its baseUrl. The default minSizeCap, 512 << 20, is 536,870,912
    // bytes.
    void makeUpdater(const QString& build = QStringLiteral("57"), int idleTimeoutMs = 30'000,
                     qint64 minSizeCap = qint64(512) << 20)
    {
        m_package = std::make_shared<CountingPackage>(build);
        data::WindowsUpdaterOptions options;
        options.idleTimeoutMs = idleTimeoutMs;
        options.minSizeCap = minSizeCap;
        options.package = m_package;
        options.siteUrl = m_service->baseUrl();
        options.exit = [this](int code) { m_exitCodes.append(code); };
        m_updater = std::make_unique<WindowsUpdater>(options);
    }

    // A release one build past the default current build 57, served from the fake service, with a
    // digest matching body. size stays at its default unless a test sets it.
    WindowsRelease releaseFor(const QByteArray& body, const QString& path = QStringLiteral("/files/setup.exe"))
    {
        WindowsRelease release;
        release.version = QStringLiteral("1.0.2");
        release.build = 58;
        release.url = m_service->baseUrl() + path;
        release.sha256 = digestOf(body);
        return release;
    }

    // Every folder a download made, so each test leaves the temporary folder clean.
    static void removeUpdateFolders()
    {
        const QDir temp(QDir::tempPath());
        for (const QString& name : temp.entryList({QStringLiteral("vornix-update-*")}, QDir::Dirs))
            QDir(temp.filePath(name)).removeRecursively();
    }

    static QStringList updateFolders()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("vornix-update-*")}, QDir::Dirs);
    }

    // True only for an absolute path whose folder name starts with vornix-update- and whose parent
    // is the temp path. Canonical paths are compared, so a temp location reached through a symlink
    // still matches.
    static bool liesInNewUpdateFolder(const QString& file)
    {
        const QFileInfo info(file);
        const QDir folder = info.absoluteDir();
        QDir parent = folder;
        parent.cdUp();
        return info.isAbsolute() && folder.dirName().startsWith(QLatin1String("vornix-update-"))
            && parent.canonicalPath() == QDir(QDir::tempPath()).canonicalPath();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A temporary folder of this run's own: other programs' update folders stay out of sight.
        QVERIFY(m_temp.isValid());
        // Set before any updater is built, so every download folder lands inside m_temp.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }

    // The service must come first because makeUpdater reads its base URL. Old folders are removed
    // before a test looks for new ones.
    void init()
    {
        m_service = std::make_unique<test::FakeService>();
        m_exitCodes.clear();
        removeUpdateFolders();
        makeUpdater();
    }

    // The updater goes first, while the service its URLs point at still exists.
    void cleanup()
    {
        m_updater.reset();
        m_service.reset();
        removeUpdateFolders();
    }

    void check_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("error");

        // A lowercase 64-character digest. The feed lambda fills every field, with notes padded by
        // blanks and a newline that check expects trimmed.
        const QString digest = QStringLiteral("ab").repeated(32);
        auto feed = [&](Json build, QString url, QString sha) {
            Json j = {{"version", "1.0.2"}, {"build", build}, {"url", url.toStdString()},
                      {"sha256", sha.toStdString()}, {"size", 1024}, {"notes", "  Faster sending.\n"}};
            return QByteArray::fromStdString(j.dump());
        };
        const QString https = QStringLiteral("https://downloads.example/setup.exe");

        // Build 57 equals the current build, so nothing is offered and no error is raised.
        QTest::newRow("same build") << 200 << feed(57, https, digest) << QByteArray("application/json") << false << QString();
        // A newer build offered over plain http to a remote host is not offered, yet raises
        // nothing.
        QTest::newRow("newer build over http") << 200 << feed(58, QStringLiteral("http://downloads.example/setup.exe"), digest)
                                               << QByteArray("application/json") << false << QString();
        // An upper-case digest is still offered, and check compares it to the lowercase form, so
        // it is stored lowercased.
        QTest::newRow("upper-case digest") << 200 << feed(58, https, digest.toUpper()) << QByteArray("application/json") << true << QString();
        // A digest one character short is dropped silently rather than reported.
        QTest::newRow("63-character digest") << 200 << feed(58, https, digest.left(63)) << QByteArray("application/json") << false << QString();
        // The body is read as JSON whatever the Content-Type names.
        QTest::newRow("charset named") << 200 << feed(58, https, digest) << QByteArray("text/plain; charset=utf-8") << true << QString();
        // Unlike a bad URL or digest, a build given as a string fails the whole check.
        QTest::newRow("build as text") << 200 << feed("58", https, digest) << QByteArray("application/json") << false
                                       << QStringLiteral("Update check failed (unreadable feed)");
        QTest::newRow("feed not an object") << 200 << QByteArray("[1,2]") << QByteArray("application/json") << false
                                            << QStringLiteral("Update check failed (the feed is not an object)");
        QTest::newRow("404") << 404 << QByteArray("<html>gone</html>") << QByteArray("text/html") << false
                             << QStringLiteral("Update check failed (404)");
    }

    void check()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, offered);
        QFETCH(QString, error);

        m_service->route("GET", "/windows/latest.json",
                         answer(status, body, {{"Content-Type", contentType}}));

        // Stays empty when check throws, so the offered column also covers the error rows.
        std::optional<WindowsRelease> result;
        try {
            result = test::await(m_updater->check());
            QVERIFY2(error.isEmpty(), "the check should have failed");
        } catch (const UpdateError& e) {
            QCOMPARE(e.message(), error);
        }

        QCOMPARE(result.has_value(), offered);
        if (offered) {
            QCOMPARE(result->build, 58);
            QCOMPARE(result->sha256, QStringLiteral("ab").repeated(32));
            QCOMPARE(result->notes, QStringLiteral("Faster sending."));
            QCOMPARE(result->size, 1024);
        }
        // available() is compared only after a successful check; error rows leave it unchecked
        // here.
        if (error.isEmpty())
            QCOMPARE(m_updater->available(), result);

        // Each check makes exactly one request. Its query starts with t= followed by a positive
        // number, and no credential headers are sent.
        QCOMPARE(m_service->requests().size(), size_t(1));
        const auto& request = m_service->requests().front();
        QVERIFY(request.query.startsWith(QLatin1String("t=")));
        QVERIFY(request.query.mid(2).toLongLong() > 0);
        QVERIFY(!request.hasHeader("X-App-Key"));
        QVERIFY(!request.hasHeader("Authorization"));
    }

    // A valid feed that is far too long: read whole, it would cost its size in memory.
    void oversizedFeedFails_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("notesBytes");
        QTest::addColumn<bool>("refused");
        // 2 << 20 is 2 MiB of notes, refused whether announced by Content-Length or streamed
        // chunked; 64 << 10 is 64 KiB, which passes.
        QTest::newRow("announced length past the cap") << false << (2 << 20) << true;
        QTest::newRow("chunked past the cap") << true << (2 << 20) << true;
        QTest::newRow("long notes under the cap") << true << (64 << 10) << false;
    }
    void oversizedFeedFails()
    {
        QFETCH(bool, chunked);
        QFETCH(int, notesBytes);
        QFETCH(bool, refused);
        const Json feed = {{"version", "1.0.2"}, {"build", 58}, {"url", "https://downloads.example/setup.exe"},
                           {"sha256", std::string(64, 'a')}, {"notes", std::string(size_t(notesBytes), 'x')}};
        // chunked decides whether the size is announced up front or found only while reading.
        test::FakeResponse response = test::FakeResponse::json(feed);
        response.chunked = chunked;
        m_service->route("GET", "/windows/latest.json", response);
        try {
            const auto result = test::await(m_updater->check());
            QVERIFY2(!refused, "the check should have failed");
            QVERIFY(result.has_value());
        } catch (const UpdateError& e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QCOMPARE(e.message(), QStringLiteral("Update check failed (the feed is too large)"));
            // A refused feed leaves nothing offered.
            QVERIFY(!m_updater->available().has_value());
        }
    }

    // The sandbox serves the feed and the installer on loopback http.
    void checkAcceptsLoopbackInstallerFromLoopbackFeed()
    {
        // Both the feed and the installer URL are plain http on the fake service, and the release
        // is still offered.
        const Json feed = {{"version", "1.0.2"}, {"build", 58},
                           {"url", (m_service->baseUrl() + "/files/setup.exe").toStdString()},
                           {"sha256", std::string(64, 'a')}};
        m_service->route("GET", "/windows/latest.json", test::FakeResponse::json(feed));
        const auto result = test::await(m_updater->check());
        QVERIFY(result.has_value());
    }

    void packageInfoRead_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("label");
        // A readable build is read once across two checks and labels the current version as
        // version (build). An unreadable one is read on each check and leaves the label empty.
        QTest::newRow("read once") << QStringLiteral("57") << 1 << QStringLiteral("1.0.1 (57)");
        QTest::newRow("unreadable build asked again") << QStringLiteral("x") << 2 << QString();
    }

    void packageInfoRead()
    {
        QFETCH(QString, build);
        QFETCH(int, reads);
        QFETCH(QString, label);
        makeUpdater(build);
        // An empty object as the feed must not throw, since both checks below are awaited outside
        // any try.
        m_service->route("GET", "/windows/latest.json", test::FakeResponse::json(Json::object()));
        test::await(m_updater->check());
        test::await(m_updater->check());
        QCOMPARE(m_package->reads, reads);
        QCOMPARE(m_updater->currentLabel(), label);
    }

    void progress_data()
    {
        QTest::addColumn<bool>("chunked");
        // A bool column: whether the release carries the body size, as a feed would.
        QTest::addColumn<bool>("feedSize");
        QTest::addColumn<bool>("reported");
        // Progress is reported only when a total is known, either from Content-Length (not
        // chunked) or from the feed's size. Chunked with no feed size reports nothing.
        QTest::newRow("content length") << false << false << true;
        QTest::newRow("feed size") << true << true << true;
        QTest::newRow("neither") << true << false << false;
    }

    void progress()
    {
        QFETCH(bool, chunked);
        QFETCH(bool, feedSize);
        QFETCH(bool, reported);

        // 300 KiB, that is 307,200 bytes.
        const QByteArray body = installerBytes(300 * 1024);
        test::FakeResponse response = answer(200, body, {{"Content-Type", "application/octet-stream"}});
        response.chunked = chunked;
        m_service->route("GET", "/files/setup.exe", response);
        WindowsRelease release = releaseFor(body);
        if (feedSize)
            release.size = body.size();

        QList<double> fractions;
        const QString file = test::await(
            m_updater->download(release, [&fractions](double f) { fractions.append(f); }));

        QVERIFY(liesInNewUpdateFolder(file));
        // The name is built from version and build: 1.0.2 and 58 give Vornix-Setup-1.0.2-58.exe.
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("Vornix-Setup-1.0.2-58.exe"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), body);

        QCOMPARE(!fractions.isEmpty(), reported);
        if (reported) {
            // Fractions never go down, start above zero and end at exactly 1.0.
            QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
            QVERIFY(fractions.first() > 0.0);
            QCOMPARE(fractions.last(), 1.0);
        }
    }

    void digestMismatchDeletesFile_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("other bytes") << true;
        // Digests compare without regard to case, so the upper-case form of the right digest still
        // passes.
        QTest::newRow("digest differs only in case") << false;
    }

    void digestMismatchDeletesFile()
    {
        QFETCH(bool, damaged);
        const QByteArray body = installerBytes(4096);
        m_service->route("GET", "/files/setup.exe", answer(200, body));
        WindowsRelease release = releaseFor(body);
        release.sha256 = damaged ? digestOf("something else") : release.sha256.toUpper();

        try {
            const QString file = test::await(m_updater->download(release, {}));
            QVERIFY(!damaged);
            QVERIFY(QFileInfo::exists(file));
        } catch (const UpdateDamagedError& e) {
            QVERIFY(damaged);
            QCOMPARE(e.message(), QStringLiteral("The downloaded update is damaged. Please try again."));
            // A damaged download leaves no update folder behind.
            QCOMPARE(updateFolders(), QStringList());
        }
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << QStringLiteral("/missing.exe") << QStringLiteral("Download failed (404)");
        QTest::newRow("connection dropped") << QStringLiteral("/drop.exe") << QStringLiteral("Download failed (connection lost)");
        QTest::newRow("redirect to remote http") << QStringLiteral("/redirect.exe")
                                                 << QStringLiteral("Download failed (unsafe redirect)");
        QTest::newRow("stalls after part of the file") << QStringLiteral("/stall.exe")
                                                       << QStringLiteral("Download failed (connection lost)");
        QTest::newRow("Content-Length above the cap") << QStringLiteral("/huge.exe")
                                                      << QStringLiteral("Download failed (too large)");
        QTest::newRow("endless body stopped at the cap") << QStringLiteral("/endless.exe")
                                                         << QStringLiteral("Download failed (too large)");
    }

    void downloadFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);

        // Nothing past 32 KB (four times the feed's 1000 bytes is less). Only the stalled answer
        // meets a short idle time-out: on a loaded machine a head or a piece of any other answer
        // may come later than that, and its failure would read as a lost connection.
        const bool stalls = path == u"/stall.exe";
        makeUpdater(QStringLiteral("57"), stalls ? 300 : data::WindowsUpdaterOptions{}.idleTimeoutMs, 32 * 1024);
        // A 64 KiB body is twice the 32 KiB cap. /huge.exe is refused from its Content-Length, and
        // /endless.exe, being chunked, is refused once reading passes the cap.
        const QByteArray body = installerBytes(64 * 1024);
        m_service->route("GET", "/huge.exe", answer(200, body));
        test::FakeResponse endless = answer(200, body);
        endless.chunked = true;
        m_service->route("GET", "/endless.exe", endless);
        // Only 8 KiB are served and the answer stalls after its first 1000 bytes, so only the 300
        // ms idle time-out ends it, reported as a lost connection.
        test::FakeResponse stall = answer(200, body.left(8 * 1024));
        stall.stallAfter = 1000;
        m_service->route("GET", "/stall.exe", stall);
        test::FakeResponse drop;
        drop.drop = true;
        m_service->route("GET", "/drop.exe", drop);
        // A redirect to a remote plain-http address is refused as unsafe.
        m_service->route("GET", "/redirect.exe",
                         answer(302, {}, {{"Location", "http://downloads.example/setup.exe"}}));

        WindowsRelease release = releaseFor(body, path);
        release.size = 1000;
        try {
            test::await(m_updater->download(release, {}));
            QFAIL("the download should have failed");
        } catch (const UpdateError& e) {
            QCOMPARE(e.message(), message);
        }
        // Every failure removes the folder its download made.
        QCOMPARE(updateFolders(), QStringList());
    }

    // The feed's size can be wrong: without a Content-Length a longer file is fetched whole
    // and judged by its digest, the progress never passing the end.
    void pastTheFeedsSize_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("right digest") << false;
        QTest::newRow("wrong digest") << true;
    }
    void pastTheFeedsSize()
    {
        QFETCH(bool, damaged);
        // 65,536 chunked bytes arrive against a feed size of 1000, so a fraction taken from the
        // feed size alone would reach 65.5. The default 512 MiB cap lets the whole body through,
        // and in both rows the largest fraction must be exactly 1.0.
        const QByteArray body = installerBytes(64 * 1024);
        test::FakeResponse response = answer(200, body);
        response.chunked = true;
        m_service->route("GET", "/files/setup.exe", response);
        WindowsRelease release = releaseFor(body);
        release.size = 1000;
        if (damaged)
            release.sha256 = digestOf("other bytes");
        QList<double> fractions;
        try {
            const QString file = test::await(m_updater->download(release, [&](double f) { fractions << f; }));
            QVERIFY(!damaged);
            QCOMPARE(QFileInfo(file).size(), qint64(body.size()));
        } catch (const UpdateDamagedError&) {
            QVERIFY(damaged);
            QCOMPARE(updateFolders(), QStringList());
        }
        QVERIFY(!fractions.isEmpty());
        QCOMPARE(*std::max_element(fractions.begin(), fractions.end()), 1.0);
    }

    void cancelStopsAndCleansUp()
    {
        // The answer stalls after 4096 bytes, keeping the download open until it is cancelled.
        test::FakeResponse stall = answer(200, installerBytes(64 * 1024));
        stall.stallAfter = 4096;
        m_service->route("GET", "/files/setup.exe", stall);
        WindowsRelease release = releaseFor(installerBytes(64 * 1024));
        std::optional<QString> error;
        bool done = false;
        // The coroutine writes its outcome through pointers to these locals; task holds it while
        // the waits below run.
        auto run = [](WindowsUpdater* updater, WindowsRelease r, std::optional<QString>* error,
                      bool* done) -> QCoro::Task<void> {
            try {
                co_await updater->download(r, {});
            } catch (const UpdateError& e) {
                *error = e.message();
            }
            *done = true;
        };
        auto task = run(m_updater.get(), release, &error, &done);
        // One update folder shows the download has begun before cancelDownload is called.
        QVERIFY(test::waitUntil([&] { return updateFolders().size() == 1; }));
        m_updater->cancelDownload();
        // Within 2000 ms the cancelled download must end with the message Download cancelled and
        // leave no folder.
        QVERIFY(test::waitUntil([&] { return done; }, 2000));
        QCOMPARE(error, std::optional<QString>(QStringLiteral("Download cancelled")));
        QCOMPARE(updateFolders(), QStringList());
    }

    // Versions holding .., a backslash or a colon must not carry the file out of its new folder.
    void fileNameStaysInFolder_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("parent") << QStringLiteral("../x");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("colon") << QStringLiteral("1:2");
        QTest::newRow("dots only") << QStringLiteral("..");
    }

    void fileNameStaysInFolder()
    {
        QFETCH(QString, version);
        const QByteArray body = installerBytes(1024);
        m_service->route("GET", "/files/setup.exe", answer(200, body));
        WindowsRelease release = releaseFor(body);
        release.version = version;

        // The download still succeeds with such a version; only the file name is checked.
        const QString file = test::await(m_updater->download(release, {}));
        QVERIFY2(liesInNewUpdateFolder(file), qPrintable(file));
        const QString name = QFileInfo(file).fileName();
        QVERIFY(name.startsWith(QLatin1String("Vornix-Setup-")));
        QVERIFY(!name.contains(QLatin1String("..")));
        QVERIFY(!name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')));
    }

    void install_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("installer present") << true;
        QTest::newRow("installer missing") << false;
    }

    void install()
    {
        QFETCH(bool, present);
        // A folder for this test alone, removed when it goes out of scope.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A blank in the name: a shell would split it, an argument list does not.
        const QString installer = folder.filePath(QStringLiteral("Vornix Setup.exe"));
        const QString recorded = folder.filePath(QStringLiteral("args.txt"));
        if (present) {
            // The record_args helper, found beside the test binary, stands in as the installer.
            // The test then reads what it writes to the file named by RECORD_ARGS_OUT.
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/record_args"), installer));
            QVERIFY(QFile::setPermissions(installer, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // Set only around the install call, so the started installer can see it.
        qputenv("RECORD_ARGS_OUT", QFile::encodeName(recorded));

        try {
            test::await(m_updater->install(installer));
            QVERIFY(present);
        } catch (const UpdateError&) {
            // A missing installer raises UpdateError and never calls exit.
            QVERIFY(!present);
        }
        qunsetenv("RECORD_ARGS_OUT");

        if (!present) {
            QVERIFY(m_exitCodes.isEmpty());
            return;
        }
        // Exit is called exactly once, with code 0. The installer runs apart from the test, so its
        // record may appear later, and the wait allows up to 10000 ms.
        QCOMPARE(m_exitCodes, QList<int>{0});
        QVERIFY(test::waitUntil([&] { return QFileInfo::exists(recorded); }, 10000));
        QFile file(recorded);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The four switches arrive one per line, in this order.
        QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"}));
    }
};

QTEST_GUILESS_MAIN(TestWindowsUpdater)
#include "tst_windows_updater.moc"
