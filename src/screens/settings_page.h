#pragma once

#include "data/biometrics.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QVBoxLayout;

namespace vornix::data {
class ApiException;
class Session;
class WindowsUpdater;
}
namespace vornix::toolkit {
class Navigator;
}

namespace vornix::ui {

class SmsScaffold;

// The account shortcuts, this device's quick sign-in, push status, version and update check,
// sign-out and account deletion. Loads nothing from the service when it opens; rebuilds from
// the session after each of its own actions.
class SettingsPage : public toolkit::Page {
    Q_OBJECT
public:
    // `updater` null: WindowsUpdater::instance().
    explicit SettingsPage(data::Session* session, data::WindowsUpdater* updater = nullptr, QWidget* parent = nullptr);

    data::BiometricKind kind() const { return m_kind; }
    bool biometricBusy() const { return m_biometricBusy; }
    bool checking() const { return m_checking; }
    // A pushed page, a dialog, a load or a request of this page runs: rows are inert.
    bool busy() const { return m_busy; }
    const QString& versionLabel() const { return m_versionLabel; }
    SmsScaffold* scaffold() const { return m_scaffold; }

    // Row actions, as a tap runs them.
    void toggleBiometric(bool on);
    void setupPin();
    void removePhone();
    void signOut();
    void editProfile();
    void checkForUpdate();

private:
    void start();
    void rebuild();
    QString label() const;
    bool quickSignIn() const;
    // Runs `work` with the rows inert; nothing while another runs.
    void runBusy(const char* what, std::function<QCoro::Task<void>(QPointer<SettingsPage>)> work);
    void pushPage(toolkit::Page* page);

    static QCoro::Task<void> runStart(QPointer<SettingsPage> self);
    static QCoro::Task<void> runToggle(QPointer<SettingsPage> self, bool on);
    static QCoro::Task<void> runUpdateCheck(QPointer<SettingsPage> self);
    static QCoro::Task<bool> confirm(QPointer<toolkit::Navigator> nav, QString title, QString text, QString action);
    void deviceGone(const data::ApiException& error);

    data::Session* m_session;
    data::WindowsUpdater* m_updater;
    data::BiometricKind m_kind = data::BiometricKind::None;
    bool m_biometricBusy = false;
    QString m_versionLabel;
    bool m_checking = false;
    bool m_busy = false;
    bool m_rebuildQueued = false;

    SmsScaffold* m_scaffold;
    QPointer<QWidget> m_content;
};

}
