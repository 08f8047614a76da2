/*
 * Checks a release feed for a newer Windows build, downloads its installer to a fresh temporary
 * folder, checks the SHA-256 digest and starts the installer before asking the program to end.
 * check() reads the running build through currentBuild(), fetches the feed with a timeout, a size
 * cap and redirect checks, and stores the accepted release in m_available. download() streams the
 * installer to disk through shared Transfer state, and any failure removes the folder.
 * cancelDownload() works only while a download is running, because m_cancel is set just for that
 * span. install() hands the verified path to the system and then calls the configured exit.
 */
#include "data/windows_updater.h"

#include "data/build_settings.h"
#include "data/json_read.h"
#include "data/json_text.h"
#include "platform/safe_url.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdlib>

namespace vornix::data {

namespace {

// Supplies the version and build that were compiled into the program. It is the default
// PackageInfo when the options give none.
class BuildPackageInfo final : public PackageInfo {
public:
    QString version() const override { return BuildSettings::version(); }
    QString buildNumber() const override { return QString::number(BuildSettings::buildNumber()); }
};

// Plain http is accepted here only when the host is a loopback host.
bool isLoopbackHttp(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") && platform::isLoopbackHost(url.host());
}

// Installers do not leave the machine's own loopback when the feed is served there, so
// the sandbox can offer one; a real feed must point at https.
bool isAcceptedInstallerUrl(const QString& url, const QUrl& feedUrl)
{
    if (url.startsWith(QLatin1String("https://")))
        return true;
    return isLoopbackHttp(feedUrl) && url.startsWith(QLatin1String("http://"))
        && isLoopbackHttp(QUrl(url));
}

// `onRefused` runs before the reply is aborted; without it the caller sees the 3xx status.
// The reply's own address already names the target when `redirected` arrives, so the hop
// before is kept here.
void guardRedirects(QNetworkReply* reply, std::function<void()> onRefused = {})
{
    // Shared with the lambda so that each allowed hop updates the base. A relative target is then
    // resolved against the previous hop rather than the first address.
    auto last = std::make_shared<QUrl>(reply->url());
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, last, onRefused](const QUrl& target) {
        // Under UserVerifiedRedirectPolicy Qt follows a redirect only after redirectAllowed is
        // emitted. Any redirect this check refuses therefore stops the request.
        if (platform::isNoLessSafeRedirect(*last, target)) {
            *last = last->resolved(target);
            Q_EMIT reply->redirectAllowed();
            return;
        }
        if (onRefused)
            onRefused();
        reply->abort();
    });
}

// Every request made here goes through guardRedirects. Without this policy, Qt would follow
// redirects on its own rules.
QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

int statusOf(QNetworkReply* reply)
{
    // This is 0 when no HTTP head arrived, for example after a timeout abort or a refused
    // redirect. Callers treat that as no answer.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// UTF-8 for JSON without a charset, else the charset named, else Latin-1.
QByteArray feedBodyAsUtf8(QNetworkReply* reply, const QByteArray& body)
{
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    QByteArray mime;
    QByteArray charset;
    const QList<QByteArray> parts = type.split(';');
    if (!parts.isEmpty())
        mime = parts.first().trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        // Only the last charset parameter counts. For example, `text/plain; charset="ISO-8859-2"`
        // gives ISO-8859-2 once the quotes are stripped.
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset.isEmpty() && mime == "application/json")
        return body;
    if (!charset.isEmpty()) {
        // An unknown charset name makes the decoder invalid, and the body then falls back to
        // Latin-1.
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            const QString text = decoder(body);
            return text.toUtf8();
        }
    }
    return QString::fromLatin1(body).toUtf8();
}

QString fileNameComponent(const QString& text)
{
    QString out = text;
    // This runs before the character pass, so "1..2" becomes "1_2". A run of three dots, "...",
    // becomes "_.".
    out.replace(QLatin1String(".."), QLatin1String("_"));
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringView(u"<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    return out;
}

void defaultExit(int code)
{
    // Without an application object there is no event loop to stop, so the process ends directly.
    if (!QCoreApplication::instance()) {
        std::exit(code);
    } else if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(code);
    } else {
        // No Qt event loop runs when a host runs its own message loop (the Windows program):
        // exit() would do nothing there, so the application is asked to quit with the event
        // that host's engine acts on.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    }
}

}

// install() passes these unchanged as separate arguments to the installer.
const QStringList WindowsUpdater::installerArguments = {
    QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
    QStringLiteral("/CLOSEAPPLICATIONS")};

WindowsRelease WindowsRelease::fromJson(const nlohmann::ordered_json& object)
{
    WindowsRelease release;
    release.version = jr::text(object, "version");
    release.build = jr::strictId(object, "build");
    release.url = jr::text(object, "url");
    // The digest is lower-cased on read, so a feed in upper-case hex still matches the hash in
    // download().
    release.sha256 = jr::text(object, "sha256").toLower();
    release.size = jr::strictId(object, "size");
    release.notes = jr::text(object, "notes").trimmed();
    return release;
}

UpdateDamagedError::UpdateDamagedError()
    : std::runtime_error("The downloaded update is damaged. Please try again.")
{
}

std::shared_ptr<PackageInfo> buildPackageInfo()
{
    return std::make_shared<BuildPackageInfo>();
}

// Every caller of instance() shares this object. Tests construct their own instead.
WindowsUpdater& WindowsUpdater::instance()
{
    // Never destroyed: it would outlive the application object otherwise.
    static WindowsUpdater* updater = new WindowsUpdater();
    return *updater;
}

WindowsUpdater::WindowsUpdater(WindowsUpdaterOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // Each empty option is filled in here, so the rest of the class never checks for a missing
    // package, site or exit.
    if (!m_options.package)
        m_options.package = buildPackageInfo();
    if (m_options.siteUrl.isEmpty())
        m_options.siteUrl = BuildSettings::siteUrl();
    if (!m_options.exit)
        m_options.exit = defaultExit;
    m_network = new QNetworkAccessManager(this);
}

WindowsUpdater::~WindowsUpdater() = default;

QUrl WindowsUpdater::downloadPageUrl() const
{
    // The path is joined as plain text, so a siteUrl ending in "/" gives a doubled slash.
    return QUrl(m_options.siteUrl + QStringLiteral("/download"));
}

QString WindowsUpdater::installerFileName(const QString& version, qint64 build)
{
    // Version "2.1" with build 57 gives "Vornix-Setup-2.1-57.exe". A version "2/x" gives
    // "Vornix-Setup-2_x-57.exe".
    return QStringLiteral("Vornix-Setup-") + fileNameComponent(version) + QLatin1Char('-')
        + QString::number(build) + QStringLiteral(".exe");
}

QCoro::Task<qint64> WindowsUpdater::currentBuild()
{
    // Zero means unknown. A build number that does not parse stays 0, so it is read again on the
    // next call and the label stays empty.
    if (m_currentBuild == 0) {
        const QString buildText = m_options.package->buildNumber();
        bool ok = false;
        const qint64 build = buildText.trimmed().toLongLong(&ok);
        m_currentBuild = ok ? build : 0;
        if (m_currentBuild != 0)
            m_currentLabel = m_options.package->version() + QStringLiteral(" (")
                + QString::number(m_currentBuild) + QLatin1Char(')');
    }
    co_return m_currentBuild;
}

QCoro::Task<std::optional<WindowsRelease>> WindowsUpdater::check()
{
    const qint64 current = co_await currentBuild();

    // The feed's own address is checked here. isAcceptedInstallerUrl later uses it to decide
    // whether an http installer address may pass.
    QUrl url(m_options.siteUrl + QStringLiteral("/windows/latest.json"));
    if (!platform::isSafeAddress(url))
        throw UpdateError("Update check failed (the feed address is not https)");
    QUrlQuery query;
    // The millisecond time makes each request's address differ.
    query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(query);

    QPointer<QNetworkReply> reply = m_network->get(plainRequest(url));
    guardRedirects(reply);
    // The reply is the timer's context, and the QPointer check covers a reply that was already
    // deleted. After 20 s the reply is aborted and ends with status 0.
    QTimer::singleShot(feedTimeoutMs, reply, [reply] {
        if (reply)
            reply->abort();
    });
    // The feed is read whole into memory: an answer past the cap is stopped as it arrives.
    const qint64 cap = m_options.maxFeedBytes;
    // This flag tells a refused oversize answer apart from other aborts. All of those leave status
    // 0, and the error message must differ.
    auto tooLarge = std::make_shared<bool>(false);
    const auto refuse = [reply, tooLarge] {
        *tooLarge = true;
        if (reply)
            reply->abort();
    };
    // Checking the announced length stops a large body before it is read. The progress check
    // catches answers that announce nothing or announce too little.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            refuse();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [cap, refuse](qint64 received, qint64) {
        if (received > cap)
            refuse();
    });
    co_await reply.get();
    // deleteLater keeps the reply readable for the rest of this coroutine.
    reply->deleteLater();

    if (*tooLarge)
        throw UpdateError("Update check failed (the feed is too large)");
    const int status = statusOf(reply);
    if (status == 0)
        throw UpdateError("Update check failed (no answer)");
    if (status != 200)
        throw UpdateError("Update check failed (" + std::to_string(status) + ")");

    const QByteArray body = feedBodyAsUtf8(reply, reply->readAll());
    const Json json = parseJson(body);
    if (!json.is_object())
        throw UpdateError("Update check failed (the feed is not an object)");

    WindowsRelease release;
    try {
        release = WindowsRelease::fromJson(json);
    } catch (const RecordError&) {
        throw UpdateError("Update check failed (unreadable feed)");
    }

    std::optional<WindowsRelease> result;
    // With an unknown running build (0), any positive build counts as newer. A release that fails
    // these checks is dropped rather than reported as an error.
    if (release.build > current && isAcceptedInstallerUrl(release.url, url)
        && release.sha256.size() == 64)
        result = release;
    // A check that finds nothing also clears an earlier result and emits the signal.
    m_available = result;
    Q_EMIT availableChanged();
    co_return result;
}

QCoro::Task<QString> WindowsUpdater::download(WindowsRelease release,
                                              std::function<void(double)> onProgress)
{
    const QUrl url(release.url);
    if (!platform::isSafeAddress(url))
        throw UpdateError("Download failed (the address is not https)");

    struct Transfer {
        bool started = false;
        std::optional<UpdateError> error;
        qint64 announced = 0;  // Content-Length, 0 when not sent
        qint64 total = 0;      // for progress: the announced size, else the feed's
        qint64 received = 0;
        QString folder;
        QFile file;

        // Every failure leaves nothing behind.
        void discard()
        {
            if (file.isOpen())
                file.close();
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        }
    };
    auto transfer = std::make_shared<Transfer>();
    // The feed's size may be wrong (the digest judges the file), but an endless body must not
    // fill the disk.
    const qint64 cap = std::max(4 * std::max<qint64>(release.size, 0), m_options.minSizeCap);

    // A client of its own, closed when the download ends, whatever the outcome.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> network(
        new QNetworkAccessManager(), [](QNetworkAccessManager* n) { n->deleteLater(); });

    QNetworkRequest request = plainRequest(url);
    // Decoded bytes would not match the announced size or the digest's subject.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = network->get(request);
    // Keep at most this much unread, so the body never piles up in memory.
    reply->setReadBufferSize(1 << 20);

    // Only the first failure is kept. Later aborts, such as the abort caused by this one, do not
    // replace its message.
    auto fail = [transfer, reply](std::string message) {
        if (!transfer->error)
            transfer->error.emplace(message);
        reply->abort();
    };
    // Creates the folder and the file once the answer's head is known to be a 200.
    auto start = [transfer, reply, release, fail, cap]() -> bool {
        // Runs its body once. Later calls, from readyRead or after completion, only report whether
        // an error has been recorded since.
        if (transfer->started)
            return !transfer->error;
        transfer->started = true;
        const int status = statusOf(reply);
        if (status != 200) {
            fail("Download failed (" + std::to_string(status) + ")");
            return false;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        transfer->announced = length.isValid() && length.toLongLong() > 0 ? length.toLongLong() : 0;
        if (transfer->announced > cap) {
            fail("Download failed (too large)");
            return false;
        }
        // When the server sends no length, progress uses the feed's size, which may be wrong.
        // onProgress clamps the result to 1.
        transfer->total = transfer->announced > 0 ? transfer->announced : release.size;

        QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("vornix-update-XXXXXX")));
        if (!folder.isValid()) {
            fail("Download failed (no temporary folder)");
            return false;
        }
        // The folder must outlive this local object. Transfer::discard removes it on failure; on
        // success it stays for the installer.
        folder.setAutoRemove(false);
        transfer->folder = QDir(folder.path()).absolutePath();
        transfer->file.setFileName(QDir(transfer->folder).filePath(
            WindowsUpdater::installerFileName(release.version, release.build)));
        // NewOnly refuses an existing file. In a freshly created folder, any such file would not
        // be ours.
        if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            fail("Download failed (the file cannot be written)");
            return false;
        }
        return true;
    };
    guardRedirects(reply, [fail] { fail("Download failed (unsafe redirect)"); });

    // A server that stops sending would otherwise keep the download open for ever.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, reply, [fail] { fail("Download failed (connection lost)"); });
    idle->start(m_options.idleTimeoutMs);
    const int idleMs = m_options.idleTimeoutMs;
    // Receiving the head or any data restarts the idle timer. A stall lasting idleTimeoutMs (30 s
    // by default) then fails the download.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, [idle, idleMs] { idle->start(idleMs); });

    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [transfer, reply, start, fail, onProgress, cap, idle, idleMs] {
        idle->start(idleMs);
        if (!start())
            return;
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        const qint64 after = transfer->received + piece.size();
        // With 1000 bytes announced and 900 received, a piece of 200 gives 1100 and fails before
        // anything is written.
        if (transfer->announced > 0 && after > transfer->announced) {
            fail("Download failed (larger than announced)");
            return;
        }
        if (after > cap) {
            fail("Download failed (too large)");
            return;
        }
        if (transfer->file.write(piece) != piece.size()) {
            fail("Download failed (the file cannot be written)");
            return;
        }
        transfer->received = after;
        if (transfer->total > 0 && onProgress)
            onProgress(std::min(1.0, double(transfer->received) / double(transfer->total)));
    });

    // The callback is valid only while the reply runs. It is cleared after completion, through a
    // QPointer because the updater may be gone by then.
    m_cancel = [fail] { fail("Download cancelled"); };
    QPointer<WindowsUpdater> self(this);
    co_await reply;
    // No further data is written once the coroutine has taken over the file.
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    idle->stop();
    if (self)
        self->m_cancel = nullptr;

    // A failure recorded by fail wins. Otherwise a network error without a status, a non-200
    // status or a broken transfer becomes the error. An empty 200 body still creates the file
    // here.
    if (!transfer->error) {
        if (reply->error() != QNetworkReply::NoError && statusOf(reply) == 0)
            transfer->error.emplace("Download failed (connection lost)");
        else if (start() && reply->error() != QNetworkReply::NoError)
            transfer->error.emplace("Download failed (connection lost)");
    }
    if (transfer->file.isOpen())
        transfer->file.close();
    if (transfer->error) {
        transfer->discard();
        throw *transfer->error;
    }

    const QString path = transfer->file.fileName();
    // The file is hashed as it lies on disk after closing, so the digest covers exactly what the
    // installer will run.
    QFile written(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!written.open(QIODevice::ReadOnly) || !hash.addData(&written)) {
        transfer->discard();
        throw UpdateError("Download failed (the file cannot be read)");
    }
    written.close();
    // The feed was lower-cased in fromJson and is lower-cased again here. A digest with the wrong
    // length, which check() rules out, can never match.
    if (QString::fromLatin1(hash.result().toHex()) != release.sha256.toLower()) {
        transfer->discard();
        throw UpdateDamagedError();
    }
    co_return QFileInfo(path).absoluteFilePath();
}

void WindowsUpdater::cancelDownload()
{
    if (m_cancel)
        m_cancel();
}

QCoro::Task<void> WindowsUpdater::install(QString file)
{
    // The system gets the absolute path, so the current directory does not matter.
    const QString program = QFileInfo(file).absoluteFilePath();
#ifndef Q_OS_WIN
    // The owner execute bits are added only on non-Windows systems, such as a test run on Linux.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner
                                       | QFileDevice::ExeUser);
#endif
    // An argument list, never a shell: the path is passed to the system as it is.
    if (!QProcess::startDetached(program, installerArguments))
        throw UpdateError("The installer could not be started");
    // This runs only after the installer has started. A failed start throws first, and the program
    // keeps running.
    m_options.exit(0);
    co_return;
}

}
