#pragma once

#include "platform/preference_store.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace vornix::data {
class ApiClient;
class Session;
}

namespace vornix::toolkit {
class Navigator;
class Page;
}

namespace vornix::bench {

// Runs the event loop for `ms`.
void runFor(int ms);

// The sandbox on a free loopback port, the demo account signed in on it with every answer of
// its warm-up cached, and a 480 x 860 window with a navigator for the page under test.
struct SandboxSession {
    QProcess sandbox;
    platform::MemoryPreferenceStore prefs;
    std::unique_ptr<data::ApiClient> api;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<QWidget> window;
    toolkit::Navigator* nav = nullptr;
    QString error;

    SandboxSession();
    ~SandboxSession();

    // Starts the sandbox (VORNIX_SANDBOX, or the one built beside the bench), signs in and lets
    // the warm-up run; false with `error` set when any of it failed.
    bool signIn();
    // Shows the window with `first` on the navigator's stack.
    void show(toolkit::Page* first);
};

}
