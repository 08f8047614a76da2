#pragma once

#include "platform/preference_store.h"

#include <QList>
#include <QProcess>
#include <QString>

#include <functional>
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

// The main of a bench: an offscreen (unless QT_QPA_PLATFORM says otherwise) themed application
// in test mode runs the registered benchmarks, then `shutdown` while it still exists.
int runBenchmarks(int argc, char** argv, const std::function<void()>& shutdown);

// The one `World` of a bench, made and started on first use; a failed start leaves its `error`.
template <typename World>
World* startedOnce()
{
    static World* w = [] {
        auto* made = new World;
        made->start();
        return made;
    }();
    return w;
}

// Runs the event loop for `ms`.
void runFor(int ms);
// The middle value (the upper one of an even count); 0 for none.
double median(QList<double> values);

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
