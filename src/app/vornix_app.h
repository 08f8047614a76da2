#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vornix::data {
class Session;
class PushNotifications;
struct AppNotice;
}
namespace vornix::toolkit {
class Lifecycle;
class Navigator;
class Page;
}

namespace vornix::ui {

class PeriodicUpdateCheck;

struct VornixAppOptions {
    qint64 lockAfterMs = 300'000;                 // away this long locks a quick sign-in user
    bool checkForUpdates = true;
    toolkit::Lifecycle* lifecycle = nullptr;      // null: the process-wide one
    std::function<toolkit::Page*(data::Session*)> firstPage;  // empty: the splash screen
};

// The root of the window: the navigator with its overlays, and the app-wide reactions —
// locking after time away, re-synchronising on resume, returning to sign-in when the service
// ends the session, and the periodic update check.
class VornixApp : public QWidget {
    Q_OBJECT
public:
    VornixApp(data::Session* session, data::PushNotifications* push, VornixAppOptions options = {},
              QWidget* parent = nullptr);
    ~VornixApp() override;

    toolkit::Navigator* navigator() const { return m_navigator; }
    const std::optional<QDateTime>& pausedAt() const { return m_pausedAt; }

private:
    void paused();
    void resumed();
    void sessionEnded();
    void pushArrived(const data::AppNotice& notice);
    void pushOpened(const data::AppNotice& notice);

    data::Session* m_session;
    data::PushNotifications* m_push;
    VornixAppOptions m_options;
    toolkit::Navigator* m_navigator;
    PeriodicUpdateCheck* m_updates = nullptr;
    std::optional<QDateTime> m_pausedAt;
};

}
