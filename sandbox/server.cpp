/*
 * Serves the sandbox over plain HTTP on the loopback address. Each incoming request becomes a
 * `Request`, may be held, delayed, dropped or failed by the fault options, and is otherwise passed
 * to the router along with the shared `State`. The answer is then written as a raw HTTP/1.1
 * response that closes the connection. Whether a request is faulted, and the fault count, are
 * settled when it arrives, while the answer is built in a callback that may run later on a timer.
 * After each answer built there, the attached device file, if any, saves devices that changed.
 */
#include "server.h"

#include "state.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace vornix::sandbox {
namespace {

// Beyond this a request body is refused whole, before any route sees it.
constexpr qsizetype maxBodyBytes = 32 * 1024 * 1024;

// Maps the statuses the routes use to reason phrases. Any other code gets "OK" below 400 and
// "Error" from 400 up, so an unlisted 418 goes out as "418 Error".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 419: return "Page Expired";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return status < 400 ? "OK" : "Error";
    }
}

// Methods outside the seven listed come out as "OTHER".
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// Builds the router's view of a request: decoded path segments, a path rebuilt from them, the
// parsed query, lower-cased header names, and a body parsed by its content type. Empty segments
// are dropped, so "//a//b/" gives segments a and b and the path "/a/b", and a bare "/" gives no
// segments and the path "/".
Request toRequest(const QHttpServerRequest& in)
{
    Request r;
    r.method = methodName(in.method());
    const QUrl url = in.url();
    // Split the encoded path first, so that an encoded "/" stays inside its segment.
    const QString encoded = url.path(QUrl::FullyEncoded);
    for (const QString& segment : encoded.split(u'/', Qt::SkipEmptyParts))
        r.segments << QUrl::fromPercentEncoding(segment.toUtf8());
    r.path = u'/' + r.segments.join(u'/');
    r.query = parseForm(url.query(QUrl::FullyEncoded).toUtf8());
    // Header names are lower-cased so that `header("content-type")` finds them however the client
    // wrote them.
    for (const auto& [name, value] : in.headers())
        r.headers.insert(name.toLower(), value);
    r.body = in.body();
    // The type is compared lower-cased, but multipart parsing gets the header as sent, since its
    // boundary parameter has to match the body byte for byte.
    const QByteArray type = r.header("content-type").toLower();
    if (type.startsWith("application/json")) {
        // A blank JSON body leaves `json` as default-constructed and `badJson` false. The parse is
        // told not to throw, so an unparseable body comes back as a discarded value, which sets
        // `badJson` and leaves an empty object behind.
        if (!r.body.trimmed().isEmpty()) {
            r.json = Json::parse(r.body.toStdString(), nullptr, false);
            if (r.json.is_discarded()) {
                r.badJson = true;
                r.json = Json::object();
            }
        }
    } else if (type.startsWith("multipart/form-data")) {
        r.parts = parseMultipart(r.header("content-type"), r.body);
    } else if (type.startsWith("application/x-www-form-urlencoded")) {
        r.form = parseForm(r.body);
    }
    return r;
}

}

// The state is held by reference, so it must outlive the server.
SandboxServer::SandboxServer(State& state, Options options, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_state(state)
    , m_options(std::move(options))
{
    addAuthRoutes(m_router);
    addAccountRoutes(m_router);
    addStatsRoutes(m_router);
    addSmsRoutes(m_router);
    addContactRoutes(m_router);
    addSenderIdRoutes(m_router);
    addBillingRoutes(m_router);
    addSiteRoutes(m_router);
}

// With `port` 0 the system picks a free port, and the returned value is the port actually bound.
quint16 SandboxServer::start()
{
    return listen(QHostAddress::LocalHost, m_options.port);
}

// Returns true for every request, so each one is claimed here. A request is faulted when some
// fault option is set, the faults apply to its path, and the fault budget is not used up. A
// `faultCount` of 0 means no limit; with a `faultCount` of 2, only the first two matching requests
// are faulted.
bool SandboxServer::handleRequest(const QHttpServerRequest& in, QTcpSocket* socket)
{
    QElapsedTimer clock;
    clock.start();
    auto request = std::make_shared<Request>(toRequest(in));

    bool faulted = false;
    if ((m_options.delayMs > 0 || m_options.failStatus != 0 || m_options.drop || m_options.hold)
        && m_options.faultApplies(request->path)
        && (m_options.faultCount == 0 || m_faulted < m_options.faultCount)) {
        faulted = true;
        ++m_faulted;
    }

    // A held request gets no callback and nothing is ever written to it, so its socket stays open
    // with no answer.
    if (faulted && m_options.hold) {
        // Logged on arrival, so a test can tell the request is under way and will stay so.
        log(request->method, request->path, -1, clock.elapsed());
        return true;
    }

    // The socket may close before a delayed answer runs, so the callback checks this guard and
    // does nothing once the socket is gone. The request is captured by shared pointer so its data
    // outlives this call.
    QPointer<QTcpSocket> guard(socket);
    auto finish = [this, guard, request, clock, faulted] {
        if (!guard)
            return;
        // Dropping aborts the connection without sending any response bytes and is logged as
        // status 0.
        if (faulted && m_options.drop) {
            log(request->method, request->path, 0, clock.elapsed());
            guard->abort();
            return;
        }
        Response response;
        // A forced failure status comes first, ahead even of the size limit. Only after it are
        // oversized bodies refused with 413, and only after both does the router run.
        if (faulted && m_options.failStatus != 0) {
            response = Response::error(m_options.failStatus,
                                       QStringLiteral("Simulated failure (status %1).").arg(m_options.failStatus),
                                       "simulated");
        } else if (request->body.size() > maxBodyBytes) {
            response = Response::error(413, QStringLiteral("The request is too large."), "too_large");
        } else {
            response = m_router.dispatch(*request, m_state);
        }
        // A save error is printed but never changes the response already built.
        if (m_deviceFile) {
            if (const QString error = m_deviceFile->saveIfChanged(m_state); !error.isEmpty())
                std::fprintf(stderr, "vornix-sandbox: %s\n", qPrintable(error));
        }
        log(request->method, request->path, response.status, clock.elapsed());
        // HEAD answers carry the same headers, Content-Length included, but no body.
        write(guard, response, request->method == "HEAD");
    };

    // The delay applies only to faulted requests. The socket is the timer's context object, so the
    // callback is cancelled if the socket is destroyed first.
    const int delay = faulted ? m_options.delayMs : 0;
    if (delay > 0)
        QTimer::singleShot(delay, socket, finish);
    else
        finish();
    return true;
}

void SandboxServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    // Written with `head` false, so a HEAD request that ends up here still gets the body.
    write(socket, Response::error(404, QStringLiteral("Not found."), "not_found"), false);
}

// Writes the status line and headers by hand. A route's own Cache-Control, matched in any letter
// case, replaces the default no-store. "Connection: close" together with the disconnect after
// writing means each connection carries one exchange.
void SandboxServer::write(QTcpSocket* socket, const Response& response, bool head)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    bool cacheSet = false;
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        cacheSet = cacheSet || name.compare("Cache-Control", Qt::CaseInsensitive) == 0;
    }
    if (!cacheSet)
        out += "Cache-Control: no-store\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    socket->write(out);
    if (!head)
        socket->write(response.body);
    socket->disconnectFromHost();
}

// Times are milliseconds since the request arrived, so the log line of a delayed answer includes
// the delay. Quiet mode turns all of it off.
void SandboxServer::log(const QByteArray& method, const QString& path, int status, qint64 ms) const
{
    if (m_options.quiet)
        return;
    // Method, path and status only: bodies, queries and headers stay out of the log.
    const QByteArray shown = status == 0 ? QByteArray("dropped") : status < 0 ? QByteArray("held") : QByteArray::number(status);
    std::fprintf(stderr, "%s %s %s %lldms\n", method.constData(), qPrintable(path), shown.constData(),
                 static_cast<long long>(ms));
}

}
