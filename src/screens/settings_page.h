#pragma once

#include "data/biometrics.h"
#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QPushButton;

namespace vornix::data {
class WindowsUpdater;
}
namespace vornix::toolkit {
class Navigator;
}

namespace vornix::ui {

class SettingsGroup;
class SettingsRow;

// The account shortcuts, this device's quick sign-in, push status, version and update check,
// sign-out and account deletion. Loads nothing from the service when it opens; its rows are
// built once and redrawn in place from the session after each of its own actions, so the list
// keeps its scroll position and focus.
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
    void build();
    void render();
    QString label() const;
    bool quickSignIn() const;
    // Runs `work` with the rows inert; nothing while another runs.
    void runBusy(const char* what, std::function<QCoro::Task<void>(QPointer<SettingsPage>)> work);
    void pushPage(toolkit::Page* page);

    static QCoro::Task<void> runStart(QPointer<SettingsPage> self);
    QCoro::Task<bool> runToggle(bool on);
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

    SmsScaffold* m_scaffold;
    QList<SettingsGroup*> m_groups;
    SettingsRow* m_myProfileRow = nullptr;
    SettingsRow* m_biometricRow = nullptr;
    BusySpinner* m_biometricSpinner = nullptr;
    QCheckBox* m_biometricSwitch = nullptr;
    SettingsRow* m_changePinRow = nullptr;
    SettingsRow* m_setupPinRow = nullptr;
    SettingsRow* m_removePhoneRow = nullptr;
    SettingsRow* m_pushRow = nullptr;
    QLabel* m_pushRegistered = nullptr;
    QPushButton* m_pushRetry = nullptr;
    QLabel* m_versionText = nullptr;
    SettingsRow* m_updateRow = nullptr;
    BusySpinner* m_updateSpinner = nullptr;
};

}
