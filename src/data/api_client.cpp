#include "data/api_client.h"

#include "data/build_settings.h"
#include "data/json_text.h"
#include "data/sender_ids.h"
#include "platform/preference_store.h"
#include "platform/safe_url.h"

#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vornix::data {

// ---- ApiException ----

ApiException::ApiException(QString message_, std::optional<int> status_, std::optional<QString> code_,
                           std::optional<qint64> attemptsLeft_, QList<QPair<QString, QString>> fieldErrors_, bool offline_)
    : message(std::move(message_))
    , status(status_)
    , code(std::move(code_))
    , attemptsLeft(attemptsLeft_)
    , fieldErrors(std::move(fieldErrors_))
    , offline(offline_)
{
}

bool ApiException::deviceGone() const
{
    return code && (*code == u"device_unknown" || *code == u"device_locked" || *code == u"account_not_found");
}

QString ApiException::fieldError(const QString& key) const
{
    for (const auto& [k, v] : fieldErrors)
        if (k == key)
            return v;
    return {};
}

const char* ApiException::what() const noexcept
{
    try {
        m_what = message.toStdString();
    } catch (...) {
        return "service error";
    }
    return m_what.c_str();
}

const ApiException& ApiException::offlineError()
{
    static const ApiException e(QStringLiteral("Couldn't reach VORNIX. Check your connection."), std::nullopt, std::nullopt,
                                std::nullopt, {}, true);
    return e;
}

// ---- options ----

ApiClientOptions ApiClientOptions::fromBuild()
{
    ApiClientOptions o;
    o.baseUrl = BuildSettings::apiBaseUrl();
    o.appKey = BuildSettings::appKey();
    return o;
}

namespace {

bool isTransportFailure(QNetworkReply* reply)
{
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return true;
    const int e = reply->error();
    // Connection, proxy and protocol failures: the answer never arrived whole.
    // A write whose connection broke before its answer is refused a resend (OneShotBody below).
    return (e > 0 && e < 200) || e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure
        || e == QNetworkReply::ContentReSendError;
}

Json decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    // Malformed UTF-8 is replaced, not refused; well-formed text is read as it came.
    Json value = QByteArrayView(bytes).isValidUtf8()
        ? parseJson(bytes)
        : parseJson(QString::fromUtf8(bytes).toStdString());
    if (value.is_discarded())
        return nullptr;
    return value;
}

std::optional<QString> textOrNone(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

ApiException serviceError(int status, const Json& answer)
{
    static const Json empty = Json::object();
    const Json& body = answer.is_object() ? answer : empty;

    QList<QPair<QString, QString>> fields;
    if (const auto errors = body.find("errors"); errors != body.end() && errors->is_object()) {
        for (const auto& [key, value] : errors->items()) {
            if (!value.is_array() || value.empty())
                continue;
            const Json& first = value.front();
            const QString text = first.is_string() ? QString::fromStdString(first.get<std::string>())
                                                   : QString::fromStdString(first.dump());
            fields.append({QString::fromStdString(key), text});
        }
    }
    const std::optional<QString> code = textOrNone(body, "code");
    std::optional<qint64> attempts;
    if (const auto a = body.find("attempts_left"); a != body.end() && a->is_number()) {
        if (a->is_number_integer())
            attempts = a->get<qint64>();
        else
            attempts = qint64(std::trunc(std::clamp(a->get<double>(), -9.0e18, 9.0e18)));
    }
    // The first field error that has words; a blank one would leave the failure without a text.
    const auto worded = std::find_if(fields.cbegin(), fields.cend(),
                                     [](const auto& field) { return !field.second.trimmed().isEmpty(); });
    const QString message = worded == fields.cend()
                                ? ApiClient::friendlyMessage(status, textOrNone(body, "message"), code)
                                : worded->second;
    return ApiException(message, status, code, attempts, fields, false);
}

// The body of a request that changes something on the service, readable once. Qt's HTTP layer
// sends a request again by itself when its connection closes before the answer begins (meant
// for a kept-alive connection the server closed while idle), writes included: the service may
// have done the write already, so a second copy sends an SMS or charges an order twice. Before
// such a resend Qt rewinds the body; this one refuses, and Qt ends the request with
// ContentReSendError, a transport failure like any lost connection. A 307 or 308 answer is the
// service asking for the body again (the write was not done): one rewind per such answer.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void follow(QNetworkReply* reply)
    {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_rewindAllowed = status == 307 || status == 308;
        });
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    // Qt rewinds only to send the body again; an empty body too is refused, or a DELETE would go twice.
    bool reset() override
    {
        if (!m_rewindAllowed || !QIODevice::seek(0))
            return false;
        m_rewindAllowed = false;
        m_at = 0;
        return true;
    }
    bool seek(qint64 pos) override
    {
        if (pos != m_at)
            return pos == 0 && reset();
        return QIODevice::seek(pos);
    }
    bool atEnd() const override { return m_at >= m_bytes.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_at);
        if (n <= 0)
            return m_at >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
    bool m_rewindAllowed = false;
};

QString escapeFormName(QString name)
{
    name.remove(u'\r');
    name.remove(u'\n');
    name.replace(u'\\', u"\\\\"_qs);
    name.replace(u'"', u"\\\""_qs);
    return name;
}

}

// ---- the client ----

ApiClient::ApiClient(platform::PreferenceStore* preferences, ApiClientOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(new QNetworkAccessManager(this))
    , m_cache(preferences)
{
    while (m_options.baseUrl.endsWith(u'/'))
        m_options.baseUrl.chop(1);
    const QUrl base(m_options.baseUrl);
    if (!base.isValid() || base.host().isEmpty())
        throw std::invalid_argument("the service address is not a valid URL");
    if (!platform::isSafeAddress(base))
        throw std::invalid_argument("the service address must use https");
    // Each redirect is checked in dispatch(): Qt re-sends our headers (and a 307's body) to
    // wherever it points.
    m_http->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_clock.start();
}

ApiClient::~ApiClient() = default;

ApiException ApiClient::errorOfAnswer(int status, const QByteArray& body)
{
    return serviceError(status, decode(body));
}

QString ApiClient::friendlyMessage(int status, std::optional<QString> message, std::optional<QString> code)
{
    if (code == u"account_not_found" && message && !message->isEmpty())
        return *message;
    if (status == 404)
        return QStringLiteral("This feature isn\u2019t available right now. Please try again later.");
    if (status == 405 || status == 419)
        return QStringLiteral("Something went wrong. Please try again.");
    if (status == 429)
        return QStringLiteral("Too many attempts. Please wait a minute and try again.");
    if (status >= 500)
        return QStringLiteral("VORNIX is having a problem right now. Please try again shortly.");
    const QString text = message.value_or(QString()).trimmed();
    if (text.isEmpty() || text.contains(u"SQLSTATE") || text.contains(u"could not be found") || text.contains(u"Exception")
        || text == u"Server Error")
        return QStringLiteral("Something went wrong. Please try again.");
    return text;
}

QNetworkRequest ApiClient::request(const QString& path, bool auth, bool jsonBody) const
{
    QNetworkRequest req(QUrl(m_options.baseUrl + path, QUrl::TolerantMode));
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-App-Key", m_options.appKey.toUtf8());
    if (jsonBody)
        req.setRawHeader("Content-Type", "application/json");
    if (auth && token)
        req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return req;
}

QCoro::Task<void> ApiClient::awaitReauth()
{
    if (!token && onReauth) {
        auto hook = onReauth;
        co_await hook();
    }
}

QCoro::Task<Json> ApiClient::send(QByteArray method, QString path, bool auth, std::optional<Json> body)
{
    Json answer = co_await sendRaw(std::move(method), std::move(path), auth, std::move(body));
    if (!answer.is_object())
        co_return Json::object();
    co_return answer;
}

QCoro::Task<Json> ApiClient::sendRaw(QByteArray method, QString path, bool auth, std::optional<Json> body)
{
    if (method == "GET" && auth && userId && OfflineCache::cacheable(path))
        co_return co_await cacheFirst(std::move(path));
    const bool write = method != "GET";
    Json answer = co_await network(std::move(method), std::move(path), auth, std::move(body));
    if (write && auth)
        ++m_writeCount;
    co_return answer;
}

QCoro::Task<Json> ApiClient::network(QByteArray method, QString path, bool auth, std::optional<Json> body)
{
    if (auth) {
        // The sign-in hook may outlive the client (a session ended while it waited).
        const QPointer<ApiClient> self(this);
        co_await awaitReauth();
        if (!self)
            throw ApiException::offlineError();
    }
    auto out = std::make_shared<Outgoing>();
    out->request = request(path, auth, body.has_value());
    out->method = std::move(method);
    if (body)
        out->body = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
    try {
        Json answer = co_await dispatch(out, m_options.timeoutMs);
        setOnline(true);
        co_return answer;
    } catch (const ApiException& e) {
        if (e.offline)
            setOnline(false);
        throw;
    }
}

QCoro::Task<Json> ApiClient::upload(QString path, FormFiles files, FormFields fields)
{
    const QPointer<ApiClient> self(this);
    co_await awaitReauth();
    if (!self)
        throw ApiException::offlineError();
    auto out = std::make_shared<Outgoing>();
    out->request = request(path, true, false);
    out->method = "POST";
    // Written out here rather than through QHttpMultiPart, whose body Qt would rewind and send
    // again (see OneShotBody); the same layout as Qt's.
    QByteArray boundary = "boundary_.oOo._";
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    auto part = [&out, &boundary](const QByteArray& disposition, const QByteArray& type, const QByteArray& bytes) {
        out->body += "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n";
        if (!type.isEmpty())
            out->body += "Content-Type: " + type + "\r\n";
        out->body += "\r\n" + bytes + "\r\n";
    };
    for (const auto& [name, value] : fields)
        part(QString(u"form-data; name=\""_qs + escapeFormName(name) + u"\""_qs).toUtf8(), {}, value.toUtf8());
    for (const auto& [name, file] : files)
        part(QString(u"form-data; name=\""_qs + escapeFormName(name) + u"\"; filename=\""_qs + escapeFormName(file.name)
                     + u"\""_qs)
                 .toUtf8(),
             "application/octet-stream", file.bytes);
    out->body += "--" + boundary + "--\r\n";
    out->request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=\"" + boundary + '"'));
    try {
        Json answer = co_await dispatch(out, m_options.uploadTimeoutMs);
        setOnline(true);
        ++m_writeCount;
        co_return answer.is_object() ? answer : Json::object();
    } catch (const ApiException& e) {
        if (e.offline)
            setOnline(false);
        throw;
    }
}

QCoro::Task<Json> ApiClient::dispatch(std::shared_ptr<Outgoing> out, int timeoutMs)
{
    QNetworkReply* reply = nullptr;
    if (out->method == "GET") {
        reply = m_http->get(out->request);
    } else {
        // Every write, with or without a body, goes out with a body that can be sent only once.
        auto* body = new OneShotBody(std::move(out->body), nullptr);
        out->request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
        reply = m_http->sendCustomRequest(out->request, out->method, body);
        body->setParent(reply);
        body->follow(reply);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });

    // Credentials stay with the service: a redirect to another scheme, host or port is refused.
    // The reply's own address already names the target when this runs, so every hop is
    // judged against the request's address.
    auto refusedRedirect = std::make_shared<std::optional<int>>();
    const QUrl origin = out->request.url();
    connect(reply, &QNetworkReply::redirected, reply, [reply, origin, refusedRedirect](const QUrl& target) {
        if (platform::isSameOriginRedirect(origin, target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *refusedRedirect = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->abort();
    });

    // `timeoutMs` bounds the wait for the status and headers; after them the body may take as
    // long as it keeps coming, with no pause longer than the head time-out of JSON requests.
    auto* watch = new QTimer(reply);
    watch->setSingleShot(true);
    connect(watch, &QTimer::timeout, reply, &QNetworkReply::abort);
    watch->start(timeoutMs);
    const int idleMs = m_options.timeoutMs;
    const qint64 cap = m_options.maxAnswerBytes;
    auto tooLarge = std::make_shared<bool>(false);
    auto refuse = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, watch, idleMs, cap, refuse] {
        watch->start(idleMs);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            refuse();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [watch, idleMs, cap, refuse](qint64 received, qint64) {
        watch->start(idleMs);
        if (received > cap)
            refuse();
    });

    co_await qCoro(reply).waitForFinished();
    watch->stop();

    if (*refusedRedirect)
        throw serviceError(**refusedRedirect, nullptr);
    if (*tooLarge)
        throw ApiException(QStringLiteral("Something went wrong. Please try again."));
    if (isTransportFailure(reply))
        throw ApiException::offlineError();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Json answer = decode(reply->readAll());
    if (status >= 200 && status <= 299)
        co_return answer;
    throw serviceError(status, answer);
}

void ApiClient::setOnline(bool value)
{
    if (m_online == value)
        return;
    m_online = value;
    Q_EMIT onlineChanged(value);
    if (value) {
        if (m_retryTimer) {
            m_retryTimer->stop();
            m_retryTimer->deleteLater();
            m_retryTimer = nullptr;
        }
        // The synchronisation under way asks for everything already. Where some paths answer and
        // others are unreachable, its own answers would otherwise flip the state back and forth,
        // each return starting a synchronisation anew without end.
        if (std::any_of(m_syncRuns.cbegin(), m_syncRuns.cend(), [](const Refresh& r) { return !r.done(); }))
            return;
        syncNow();
    } else if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        connect(m_retryTimer, &QTimer::timeout, this, &ApiClient::syncNow);
        m_retryTimer->start(m_options.retryIntervalMs);
    }
}

void ApiClient::syncNow()
{
    startSync();
}

QCoro::Task<void> ApiClient::syncNowAndWait()
{
    return awaitAll(startSync());
}

std::vector<ApiClient::Refresh> ApiClient::startSync()
{
    std::vector<Refresh> runs;
    if (!userId)
        return runs;
    QStringList paths = touchedPaths();
    if (!paths.contains(u"/me"))
        paths << QStringLiteral("/me");
    for (const QString& path : paths) {
        revalidate(path, true);
        if (const auto running = m_inFlight.value(flightKey(*userId, path)); running.valid())
            runs.push_back(running);
    }
    m_syncRuns = runs;
    return runs;
}

QCoro::Task<void> ApiClient::awaitAll(std::vector<Refresh> runs)
{
    for (const auto& run : runs) {
        try {
            co_await run.wait();
        } catch (...) {
            // A revalidation's failure leaves the stored answer; nothing to pass on.
        }
    }
}

QCoro::Task<void> ApiClient::revalidateNow(QString path)
{
    return revalidateNowRun(QPointer<ApiClient>(this), std::move(path));
}

QCoro::Task<void> ApiClient::revalidateNowRun(QPointer<ApiClient> self, QString path)
{
    if (!self->userId || !OfflineCache::cacheable(path))
        co_return;
    self->touch(path);
    // A fetch already running may have been sent before the caller's write: it is waited
    // for, then the path is fetched once more.
    // Named before the co_await (the g++ 12 note in platform/async.h).
    std::vector<Refresh> earlier;
    if (const auto running = self->m_inFlight.value(flightKey(*self->userId, path)); running.valid())
        earlier.push_back(running);
    co_await awaitAll(std::move(earlier));
    if (!self || !self->userId)
        co_return;
    self->revalidate(path, true);
    std::vector<Refresh> fresh;
    if (const auto running = self->m_inFlight.value(flightKey(*self->userId, path)); running.valid())
        fresh.push_back(running);
    co_await awaitAll(std::move(fresh));
}

// ---- offline cache road ----

std::optional<Json> ApiClient::cached(const QString& path) const
{
    if (!userId)
        return std::nullopt;
    return m_cache.read(*userId, path);
}

void ApiClient::resetFreshness()
{
    m_fetchedAt.clear();
}

const QStringList& ApiClient::warmPaths()
{
    static const QStringList paths = [] {
        QStringList p{u"/me"_qs, u"/menus"_qs, u"/profile"_qs, u"/dashboard/overview"_qs, u"/dashboard/activity"_qs};
        for (int days : {7, 30, 90}) {
            const QString n = QString::number(days);
            p << u"/dashboard/chart?days="_qs + n << u"/dashboard/delivery-status?days="_qs + n
              << u"/analytics/overview?days="_qs + n;
        }
        p << u"/sms/senders"_qs << u"/sms/schedule/meta"_qs << u"/sms/schedule"_qs
          << u"/sms/history?"_qs + query({{u"page"_qs, u"1"_qs}, {u"range"_qs, u"all"_qs}});
        p << u"/sender-ids"_qs << u"/sender-id-fees/info"_qs << u"/billing"_qs << u"/billing/recharge/packages"_qs
          << u"/system-users"_qs << u"/contacts"_qs << u"/contact-groups"_qs << u"/notifications"_qs;
        return p;
    }();
    return paths;
}

QCoro::Task<Json> ApiClient::fetch(QString path)
{
    const QPointer<ApiClient> self(this);
    // The answer shows the writes made before it was asked for: one that succeeds while the
    // request is under way leaves the path due for a forced refresh.
    const qint64 writes = m_writeCount;
    Json answer = co_await network("GET", path, true);
    if (!self)
        co_return answer;
    m_fetchedAt.insert(path, m_clock.elapsed());
    m_fetchedWrites.insert(path, writes);
    co_return answer;
}

QCoro::Task<Json> ApiClient::cacheFirst(QString path)
{
    const QPointer<ApiClient> self(this);
    touch(path);
    const qint64 uid = *userId;
    // A stored answer is served at once, also while a refresh of the path is under way: that
    // refresh may stall for the whole time-out, and when it brings something new the data
    // version moves and the readers load again. A page that must see its own write awaits
    // revalidateNow() first.
    if (auto stored = m_cache.read(uid, path)) {
        revalidate(path, m_fetchedWrites.value(path, 0) < m_writeCount);
        co_return std::move(*stored);
    }
    bool unreachable = false;
    if (const auto running = m_inFlight.value(flightKey(uid, path)); running.valid())
        unreachable = co_await running.wait();
    if (!self)
        throw ApiException::offlineError();
    if (auto stored = m_cache.read(uid, path))
        co_return std::move(*stored);
    // The refresh this read waited for found the service unreachable just now: asking again would
    // start the wait over (up to the whole time-out), and a page whose reloads come faster than
    // that would never hear back.
    if (unreachable)
        throw ApiException::offlineError();
    const quint64 generation = m_cache.generation();
    const quint64 ticket = ++m_fetchTicket;
    Json answer;
    bool unanswered = false;
    try {
        answer = co_await fetch(path);
    } catch (const ApiException& e) {
        if (!e.offline)
            throw;
        unanswered = true;
    }
    if (unanswered) {
        // A refresh sent while this request went unanswered may have brought the answer.
        if (self && userId == uid)
            if (auto stored = m_cache.read(uid, path))
                co_return std::move(*stored);
        throw ApiException::offlineError();
    }
    if (self && userId == uid && m_cache.generation() == generation)
        storeNewest(uid, path, answer, ticket);
    co_return answer;
}

bool ApiClient::storeNewest(qint64 uid, const QString& path, const Json& answer, quint64 ticket)
{
    // Fetches of one path overlap (reads, revalidations, prefetch) and may answer out of
    // order: an answer from a fetch started before the stored one's would bring back old data.
    // A "/me" that names no user would become the session's user on the next read.
    if (path == u"/me" && !SessionInfo::namesUser(answer))
        return false;
    quint64& stored = m_storedTicket[path];
    if (ticket < stored)
        return false;
    // Also when the text was already stored: it is now as new as this answer.
    stored = ticket;
    return m_cache.write(uid, path, answer);
}

void ApiClient::revalidate(const QString& path, bool force)
{
    if (!userId)
        return;
    if (!force) {
        const auto at = m_fetchedAt.constFind(path);
        if (at != m_fetchedAt.cend() && m_clock.elapsed() - *at < m_options.freshnessMs)
            return;
    }
    const QString key = flightKey(*userId, path);
    if (m_inFlight.contains(key))
        return;
    // A revalidation that ended without suspending has already tried to remove itself: only
    // a running one is kept, or the path would never be fetched again.
    auto run = Refresh::start(revalidation(QPointer<ApiClient>(this), path, *userId));
    if (!run.done())
        m_inFlight.insert(key, run);
}

QString ApiClient::flightKey(qint64 uid, const QString& path)
{
    return QString::number(uid) + u':' + path;
}

QStringList ApiClient::touchedPaths() const
{
    return userId ? m_touched.value(*userId) : QStringList();
}

void ApiClient::touch(const QString& path)
{
    if (!userId)
        return;
    // Each user's own: another user's paths would be asked with this user's token.
    QStringList& touched = m_touched[*userId];
    touched.removeOne(path);
    touched << path;
    // Every search is a path of its own: a path keeps only its last few query variants.
    const qsizetype mark = path.indexOf(u'?');
    if (mark < 0)
        return;
    const QStringView base = QStringView(path).left(mark + 1);
    qsizetype variants = 0;
    for (qsizetype i = touched.size() - 1; i >= 0; --i) {
        if (!touched[i].startsWith(base))
            continue;
        if (++variants > maxQueryVariants)
            touched.removeAt(i);
    }
}

QCoro::Task<bool> ApiClient::revalidation(QPointer<ApiClient> self, QString path, qint64 uid)
{
    bool unreachable = false;
    try {
        const quint64 generation = self->m_cache.generation();
        const quint64 ticket = ++self->m_fetchTicket;
        Json answer = co_await self->fetch(path);
        // A 2xx page that is no answer of this path's kind never replaces a good stored one.
        const std::optional<Json> stored = self ? self->m_cache.read(uid, path) : std::nullopt;
        const bool sameKind = !stored || (stored->is_object() ? answer.is_object()
                                                               : !stored->is_array() || answer.is_array());
        if (self && sameKind && self->userId == uid && self->m_cache.generation() == generation
            && self->storeNewest(uid, path, answer, ticket)) {
            ++self->m_dataVersion;
            Q_EMIT self->dataVersionChanged(self->m_dataVersion);
        }
    } catch (const ApiException& e) {
        unreachable = e.offline;
        if (self && e.status == 401 && self->onSessionEnded)
            self->onSessionEnded();
    } catch (...) {
        // A background refresh never fails its readers; the stored answer stays.
    }
    if (self)
        self->m_inFlight.remove(flightKey(uid, path));
    co_return unreachable;
}

QCoro::Task<void> ApiClient::prefetch(QStringList paths)
{
    return prefetchRun(QPointer<ApiClient>(this), std::move(paths));
}

QCoro::Task<void> ApiClient::prefetchRun(QPointer<ApiClient> self, QStringList paths)
{
    QStringList wanted;
    for (const QString& p : paths)
        if (OfflineCache::cacheable(p))
            wanted << p;
    const int width = std::max(1, self->m_options.prefetchWidth);
    for (qsizetype at = 0; at < wanted.size(); at += width) {
        if (!self)
            co_return;
        std::vector<Refresh> chunk;
        for (const QString& p : wanted.mid(at, width)) {
            if (!self->userId)
                co_return;
            if (!self->touchedPaths().contains(p))
                self->touch(p);
            self->revalidate(p);
            if (const auto running = self->m_inFlight.value(flightKey(*self->userId, p)); running.valid())
                chunk.push_back(running);
        }
        for (const auto& running : chunk)
            co_await running.wait();
    }
}

// ---- encoding ----

namespace {
QString percentEncode(const QString& value, bool blankAsPlus)
{
    const QByteArray bytes = value.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.'
            || u == '~') {
            out += QChar(u);
        } else if (u == ' ' && blankAsPlus) {
            out += u'+';
        } else {
            out += u'%';
            out += QChar(hex[u >> 4]);
            out += QChar(hex[u & 0xF]);
        }
    }
    return out;
}
}

QString ApiClient::encodeQueryValue(const QString& value)
{
    return percentEncode(value, true);
}

QString ApiClient::query(const QList<QPair<QString, QString>>& pairs)
{
    QStringList parts;
    for (const auto& [k, v] : pairs)
        parts << encodeQueryValue(k) + u'=' + encodeQueryValue(v);
    return parts.join(u'&');
}

std::optional<QString> ApiClient::encodePathSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == u"." || segment == u"..")
        return std::nullopt;
    return percentEncode(segment, false);
}

}
