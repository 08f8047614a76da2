/*
 * Runs a loopback HTTP server for tests. Each request is parsed into a RecordedRequest and matched
 * against the routes, newest first. It is then logged and answered according to its FakeResponse
 * flags: dropped, held, trickled, delayed or sent at once. Held answers wait in m_held behind a
 * QPointer until release or drop picks them by position. encode builds the whole wire form, which
 * respond writes in one go and trickle feeds out byte by byte. Every answer says Connection:
 * close, so each connection carries one request.
 */
#include "fake_service.h"
#include "multipart.h"

#include <QHttpServerRequest>
#include <QTcpServer>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

namespace vornix::test {
namespace {

// Status codes not listed still get a phrase, so the status line always has its three parts.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}

FakeResponse FakeResponse::json(int status, const nlohmann::ordered_json& body)
{
    FakeResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump());
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

FakeResponse FakeResponse::text(int status, const QByteArray& body, const QByteArray& type)
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", type}};
    return r;
}

FakeService::FakeService(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // Port 0 lets the system pick a free port; m_port keeps the chosen one for baseUrl.
    m_port = listen(QHostAddress::LocalHost, 0);
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeService::route(const QByteArray& method, const QString& path, Handler handler)
{
    m_routes.push_back({method, path, std::move(handler)});
}

void FakeService::route(const QByteArray& method, const QString& path, FakeResponse response)
{
    // The response is copied into the handler, so every matching request gets the same answer,
    // hold and delay flags included.
    route(method, path, [response](const RecordedRequest&) { return response; });
}

int FakeService::count(const QByteArray& method, const QString& path) const
{
    int n = 0;
    // A path matches the decoded path or the raw target. "/a" counts every query on /a, while
    // "/a?b=1" counts only that exact query.
    for (const auto& r : m_requests)
        if (r.method == method && (r.path == path || r.target == path))
            ++n;
    return n;
}

int FakeService::heldCount() const
{
    return int(m_held.size());
}

void FakeService::release(int index)
{
    if (index < 0 || index >= int(m_held.size()))
        return;
    // The entry is copied before erase, which would otherwise destroy it. If the client closed the
    // socket meanwhile, the QPointer is null and the answer is discarded.
    Held held = m_held[size_t(index)];
    m_held.erase(m_held.begin() + index);
    held.response.hold = false;
    held.response.delayMs = 0;
    if (held.socket)
        respond(held.socket, held.response);
}

void FakeService::releaseAll()
{
    // Releasing index 0 each time sends answers in the order they were held.
    while (!m_held.empty())
        release(0);
}

void FakeService::drop(int index)
{
    if (index < 0 || index >= int(m_held.size()))
        return;
    const Held held = m_held[size_t(index)];
    m_held.erase(m_held.begin() + index);
    // Nothing of the answer goes out: a connection that ends after part of it is read by Qt one
    // way or another depending on how much it has read when the end arrives (an error, a resend,
    // or a short body taken as whole).
    if (held.socket)
        held.socket->abort();
}

quint16 FakeService::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool FakeService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest rec;
    const QUrl url = request.url();
    const QByteArray methods[] = {"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH"};
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: rec.method = methods[0]; break;
    case QHttpServerRequest::Method::Put: rec.method = methods[1]; break;
    case QHttpServerRequest::Method::Delete: rec.method = methods[2]; break;
    case QHttpServerRequest::Method::Post: rec.method = methods[3]; break;
    case QHttpServerRequest::Method::Head: rec.method = methods[4]; break;
    case QHttpServerRequest::Method::Options: rec.method = methods[5]; break;
    case QHttpServerRequest::Method::Patch: rec.method = methods[6]; break;
    default: rec.method = "OTHER"; break;
    }
    rec.path = url.path();
    rec.query = url.query(QUrl::FullyEncoded);
    // A request for "/a%20b?x=1" gets path "/a b" and target "/a%20b?x=1".
    rec.target = url.path(QUrl::FullyEncoded) + (url.hasQuery() ? u"?"_qs + rec.query : QString());
    rec.headerList = request.headers();
    for (const auto& [name, value] : rec.headerList)
        rec.headers.insert(name.toLower(), value);
    rec.body = request.body();
    // Parsing without exceptions turns a non-JSON or empty body into a discarded value instead of
    // throwing.
    rec.json = nlohmann::ordered_json::parse(rec.body.toStdString(), nullptr, false);
    const QByteArray type = rec.header("content-type");
    if (type.startsWith("multipart/"))
        rec.parts = parseMultipart(type, rec.body);

    FakeResponse response = FakeResponse::json(404, {{"message", "No route"}});
    // Walking backwards makes a later route for the same path override an earlier one.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        const bool prefix = it->path.endsWith(u'*');
        const bool match = prefix ? rec.path.startsWith(it->path.chopped(1)) : rec.path == it->path;
        if (it->method == rec.method && match) {
            response = it->handler(rec);
            break;
        }
    }
    // The request is logged before the signal, so a slot connected to requestArrived already finds
    // it in requests().
    m_requests.push_back(std::move(rec));
    Q_EMIT requestArrived();

    QPointer<QTcpSocket> guard(socket);
    // The flags are checked in this order: drop, then hold, then trickle, then delay. A dropped
    // answer waits delayMs before closing; a held one ignores the delay until release zeroes it.
    if (response.drop) {
        const bool reset = response.reset;
        QTimer::singleShot(response.delayMs, socket, [guard, reset] {
            if (!guard)
                return;
            if (reset) {
                // A linger of zero makes the close a reset.
                const linger now{1, 0};
                ::setsockopt(int(guard->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            }
            guard->abort();
        });
    } else if (response.hold) {
        m_held.push_back({guard, response});
    } else if (response.trickleMs > 0) {
        trickle(socket, response);
    } else if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, socket, [guard, response] {
            if (guard)
                respond(guard, response);
        });
    } else {
        respond(socket, response);
    }
    // Every request counts as handled, including unmatched ones, which get the 404 set above.
    return true;
}

void FakeService::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    respond(socket, FakeResponse::json(404, {{"message", "No route"}}));
}

void FakeService::respond(QTcpSocket* socket, const FakeResponse& response)
{
    socket->write(encode(response));
    // A stalled answer leaves the connection open, so the client waits for bytes that never come.
    if (response.stallAfter < 0)
        socket->disconnectFromHost();
}

QByteArray FakeService::encode(const FakeResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (response.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // The head still announces the full body. For a 100-byte body with stallAfter 10, that means
    // Content-Length: 100 followed by only 10 bytes.
    if (response.stallAfter >= 0)
        return out + response.body.left(response.stallAfter);
    if (!response.chunked)
        return out + response.body;
    constexpr qsizetype chunk = 16 * 1024;
    // Chunk sizes are in hex. A 40000-byte body goes out as chunks of 4000, 4000 and 1C40 (16384,
    // 16384 and 7232 bytes).
    for (qsizetype at = 0; at < response.body.size(); at += chunk) {
        const QByteArray piece = response.body.mid(at, chunk);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

void FakeService::trickle(QTcpSocket* socket, const FakeResponse& response)
{
    // The timer is a child of the socket, so it goes when the socket goes. The shared buffer and
    // position persist across ticks.
    auto* timer = new QTimer(socket);
    auto bytes = std::make_shared<QByteArray>(encode(response));
    auto sent = std::make_shared<qsizetype>(0);
    const bool close = response.stallAfter < 0;
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent, close] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();  // the client gave up
            return;
        }
        if (*sent >= bytes->size()) {
            timer->stop();
            if (close)
                socket->disconnectFromHost();
            return;
        }
        // One byte per tick: a 200-byte answer at trickleMs 5 takes about a second.
        socket->write(bytes->mid((*sent)++, 1));
    });
    timer->start(response.trickleMs);
}

}
