#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "multipart.h"

#include <functional>
#include <vector>

namespace vornix::test {

struct RecordedRequest {
    QByteArray method;
    QString target;        // path with its query, as sent (percent-encoding kept)
    QString path;          // decoded path
    QString query;         // the query as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headerList;  // in arrival order
    QMap<QByteArray, QByteArray> headers;             // lower-case names
    QByteArray body;
    nlohmann::ordered_json json;                      // discarded value when the body is not JSON
    QList<MultipartPart> parts;

    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct FakeResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool hold = false;     // kept until release()
    bool drop = false;     // connection closed without an answer
    bool reset = false;    // with drop: the connection is reset (RST) instead of closed (FIN)
    bool chunked = false;  // no Content-Length: sent in chunks
    int stallAfter = -1;   // >= 0: the head and this many body bytes, then nothing more
    int trickleMs = 0;     // > 0: the answer, head first, goes out one byte every trickleMs

    static FakeResponse json(int status, const nlohmann::ordered_json& body);
    static FakeResponse json(const nlohmann::ordered_json& body) { return json(200, body); }
    static FakeResponse text(int status, const QByteArray& body, const QByteArray& type = "text/plain");
};

// An HTTP server on 127.0.0.1 for tests: a route table, a log of every request and answers
// that can be held back and released in any order.
class FakeService : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest&)>;

    explicit FakeService(QObject* parent = nullptr);

    quint16 port() const { return m_port; }
    QString baseUrl() const;  // http://127.0.0.1:PORT

    // `path` is matched without the query; a trailing "*" matches by prefix. Later routes win.
    void route(const QByteArray& method, const QString& path, Handler handler);
    void route(const QByteArray& method, const QString& path, FakeResponse response);

    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    int count(const QByteArray& method, const QString& path) const;
    void clearLog() { m_requests.clear(); }

    int heldCount() const;
    void release(int index);   // index among the currently held answers, oldest first
    void releaseAll();
    // Closes the connection of a held answer without answering. Qt's HTTP client may send a GET
    // whose connection closed early again, on a connection of its own, as often as it sees fit:
    // that request meets the routes in place, so a test that wants every attempt to fail routes
    // the path to a `drop` answer first, and counts the client's requests, not the log's.
    void drop(int index);

    // A loopback port with nothing listening on it.
    static quint16 closedPort();

Q_SIGNALS:
    void requestArrived();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeResponse response;
    };
    static void respond(QTcpSocket* socket, const FakeResponse& response);
    // The answer as it goes on the wire (a stalled one without its end).
    static QByteArray encode(const FakeResponse& response);
    static void trickle(QTcpSocket* socket, const FakeResponse& response);

    quint16 m_port = 0;
    std::vector<Route> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::vector<Held> m_held;
};

}
