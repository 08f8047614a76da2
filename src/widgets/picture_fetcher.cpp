/*
 * Fetches notice pictures over HTTPS as coroutines. fetch hands off to the static run, which
 * reaches the fetcher only through a QPointer, so a fetch can outlive it. run sends one GET
 * through a manager made on first use and records the reply in m_running. It aborts the reply on a
 * disallowed redirect, an announced or received size over the limit, or the timeout. Once the
 * reply finishes, run checks for errors, the byte size, the format and the pixel dimensions before
 * decoding. The destructor aborts any replies still listed in m_running.
 */
#include "widgets/picture_fetcher.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace vornix::ui {
namespace {

Q_LOGGING_CATEGORY(lcPictures, "vornix.pictures")

// Formats with a cheap size header; anything else is not shown.
bool knownFormat(const QByteArray& format)
{
    // Compared in lower case against the format name that QImageReader reports.
    static const QList<QByteArray> formats{"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    return formats.contains(format.toLower());
}

}

PictureFetcher::PictureFetcher(QObject* parent) : PictureFetcher(Limits{}, parent) {}

PictureFetcher::PictureFetcher(Limits limits, QObject* parent) : QObject(parent), m_limits(limits) {}

PictureFetcher::~PictureFetcher()
{
    // A waiting fetch resumes from the event loop once its reply has finished, so each reply
    // outlives the manager until then; the fetch then finds its fetcher gone and gives nothing.
    const QList<QPointer<QNetworkReply>> running = std::exchange(m_running, {});
    for (const QPointer<QNetworkReply>& reply : running) {
        if (!reply)
            continue;
        // Unparented so that deleting the fetcher and its manager doesn't delete a reply a
        // coroutine still awaits; the zero-delay deleteLater frees it after the wait has returned.
        reply->setParent(nullptr);
        reply->abort();
        QTimer::singleShot(0, reply, &QObject::deleteLater);
    }
}

bool PictureFetcher::allowed(const QUrl& address) const
{
    // Only https with a non-empty host and no user info passes; a plain http address, or one
    // carrying a user name, is refused.
    return address.isValid() && address.scheme() == u"https" && !address.host().isEmpty()
        && address.userInfo().isEmpty();
}

QNetworkAccessManager* PictureFetcher::manager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        // Replies are deleted by run rather than by the manager, since run still reads them after
        // the wait.
        m_manager->setAutoDeleteReplies(false);
    }
    return m_manager;
}

QCoro::Task<std::optional<QImage>> PictureFetcher::fetch(QUrl address)
{
    // run gets a QPointer rather than this, so a fetch that resumes after the fetcher is destroyed
    // sees null.
    return run(QPointer<PictureFetcher>(this), std::move(address));
}

QCoro::Task<std::optional<QImage>> PictureFetcher::run(QPointer<PictureFetcher> self, QUrl address)
{
    // Checked before any request, so a refused address never reaches the network.
    if (!self || !self->allowed(address))
        co_return std::nullopt;
    // The limits are copied now, so later checks don't read the fetcher.
    const Limits limits = self->m_limits;

    QNetworkRequest request(address);
    // Nothing of the user's travels to a picture host, and nothing it sets is kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Each redirect waits for redirectAllowed, which the handler below emits only for allowed
    // targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);

    QNetworkReply* reply = self->manager()->get(request);
    QPointer<QNetworkReply> guard(reply);
    // Registered so the destructor can abort it.
    self->m_running << guard;

    // A shared flag lets run tell its own aborts apart from network failures after the wait; each
    // lambda holds its own copy of the pointer.
    auto refused = std::make_shared<bool>(false);
    auto refuse = [reply, refused] {
        *refused = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::redirected, reply, [self, reply, refuse](const QUrl& target) {
        if (self && self->allowed(target))
            Q_EMIT reply->redirectAllowed();
        else
            refuse();
    });
    // Refuses as soon as the announced length exceeds maxBytes, before any of the body arrives.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse, max = limits.maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > max)
            refuse();
    });
    // Catches bodies with no length header, or a wrong one, once the received count passes the
    // limit.
    connect(reply, &QNetworkReply::downloadProgress, reply, [refuse, max = limits.maxBytes](qint64 received, qint64) {
        if (received > max)
            refuse();
    });
    // Parented to the reply so it goes away with it; its single shot covers the whole fetch,
    // redirects included.
    auto* watch = new QTimer(reply);
    watch->setSingleShot(true);
    connect(watch, &QTimer::timeout, reply, refuse);
    watch->start(limits.timeoutMs);

    co_await qCoro(reply).waitForFinished();

    // If the destructor took the reply away, or the fetcher is gone, there is nothing left to
    // return to.
    if (!guard || !self)
        co_return std::nullopt;
    self->m_running.removeAll(guard);
    // From here on the reply is freed with deleteLater on every return path.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    watch->stop();
    if (*refused || reply->error() != QNetworkReply::NoError) {
        // The address is the service's; only the outcome is logged.
        qCInfo(lcPictures) << "notice picture not shown:" << (*refused ? "refused" : "failed");
        co_return std::nullopt;
    }
    QByteArray bytes = reply->readAll();
    // A second size check, on the bytes actually read.
    if (bytes.size() > limits.maxBytes)
        co_return std::nullopt;

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // size() reads only the header, so dimensions are checked before a full decode: with maxSide
    // 4096, a 5000 × 10 picture is refused.
    const QSize size = reader.size();
    if (!knownFormat(reader.format()) || !size.isValid() || size.isEmpty() || size.width() > limits.maxSide
        || size.height() > limits.maxSide) {
        qCInfo(lcPictures) << "notice picture not shown: not a picture of an allowed size";
        co_return std::nullopt;
    }
    // The full decode can still fail on a damaged body.
    QImage image = reader.read();
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

}
