#pragma once

#include "device_file.h"
#include "options.h"
#include "router.h"

#include <QAbstractHttpServer>
#include <QPointer>

namespace vornix::sandbox {

class State;

// The HTTP side: turns each request into a `Request`, applies the faults chosen at start,
// routes it and writes the answer. Every answer closes its connection.
class SandboxServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    SandboxServer(State& state, Options options, QObject* parent = nullptr);

    // Listens on 127.0.0.1; gives the port, 0 when listening failed.
    quint16 start();
    // Keeps the devices in `file` from now on: each answer that changed them saves them.
    void keepDevicesIn(DeviceFile* file) { m_deviceFile = file; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    static void write(QTcpSocket* socket, const Response& response, bool head);
    // Status 0 logs a dropped connection, a negative one a held request.
    void log(const QByteArray& method, const QString& path, int status, qint64 ms) const;

    State& m_state;
    Options m_options;
    Router m_router;
    int m_faulted = 0;
    DeviceFile* m_deviceFile = nullptr;
};

}
