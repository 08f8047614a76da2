/*
 * Starts the sandbox server from the command line. The options are parsed first, then copied into
 * a `State` seeded with the current time. The installer bytes and the device file are loaded next,
 * and any failure prints to stderr and exits with 1. The server is then started, and the site base
 * is taken from the port it actually bound. Three status lines are printed, and the Qt event loop
 * runs until the process is stopped.
 */
#include "device_file.h"
#include "options.h"
#include "server.h"
#include "state.h"

#include "data/build_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <optional>

using namespace vornix::sandbox;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornix-sandbox"));

    int exitCode = 0;
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments(), exitCode);
    if (!options)
        return exitCode;

    State state(QDateTime::currentDateTime());
    state.autoPay = options->autoPay;
    state.newerRelease = options->newerRelease;
    state.reviewDelayMs = options->reviewDelayMs;
    if (!options->installerFile.isEmpty()) {
        QFile file(options->installerFile);
        // A file that cannot be opened and a file that reads as empty are both rejected, so an
        // empty installer is never served.
        if (!file.open(QIODevice::ReadOnly) || (state.installer = file.readAll()).isEmpty()) {
            std::fprintf(stderr, "vornix-sandbox: cannot read the installer %s\n", qPrintable(options->installerFile));
            return 1;
        }
    }

    std::optional<DeviceFile> devices;
    if (!options->devicesFile.isEmpty()) {
        devices.emplace(options->devicesFile);
        // The device file is loaded into `state` before the server starts, so remembered devices
        // are there for the first request; a non-empty error text means the load failed.
        if (const QString error = devices->load(state); !error.isEmpty()) {
            std::fprintf(stderr, "vornix-sandbox: %s\n", qPrintable(error));
            return 1;
        }
    }

    SandboxServer server(state, *options);
    // The server keeps a pointer into `devices`, which lives in main's frame until `app.exec()`
    // returns, so the pointer stays valid while requests are served.
    if (devices)
        server.keepDevicesIn(&*devices);
    // `start` gives the bound port, or 0 when listening failed; with `--port 0` this differs from
    // `options->port`.
    const quint16 port = server.start();
    if (port == 0) {
        std::fprintf(stderr, "vornix-sandbox: cannot listen on 127.0.0.1:%u\n", unsigned(options->port));
        return 1;
    }
    // This is built from the bound port and not the requested one, so links are right when a free
    // port was picked.
    state.siteBase = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // Scripts and tests read these three lines; keep their form.
    std::printf("listening on %s\n", qPrintable(state.siteBase));
    std::printf("app key: %s\n", qPrintable(vornix::data::BuildSettings::appKey()));
    std::printf("demo login: %s %s\n", DemoLogin::username, DemoLogin::password);
    std::fflush(stdout);

    return app.exec();
}
