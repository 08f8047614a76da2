#pragma once

#include "data/biometrics.h"
#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QPainter;
class QPushButton;
class QToolButton;

namespace vornix::ui {

class PinPad;
class UnlockAccountCard;

// Quick sign-in: the 4-digit PIN, or the platform's biometric check when it is on for this
// device. Both lead to the dashboard; "Sign in with password" to the sign-in page. `message`
// stands under the PIN dots, and a page opened with one does not start the biometric check
// by itself.
class UnlockPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit UnlockPage(data::Session* session, std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);

    const std::optional<QString>& message() const { return m_message; }
    bool isBusy() const { return m_busy; }
    int failures() const { return m_failures; }
    const std::optional<QString>& error() const { return m_error; }
    data::BiometricKind biometricKind() const { return m_biometricKind; }
    // A saved account with biometrics on, on a computer that offers a kind.
    bool biometricOn() const;

    // The page's background under its cloud: the dark gradient with an orange glow on top.
    static void paintBackdrop(QPainter& painter, QSize size);

private:
    void build();
    void render();
    static QCoro::Task<void> prepare(QPointer<UnlockPage> page);
    static QCoro::Task<void> unlockWithPin(QPointer<UnlockPage> page, QString pin);
    static QCoro::Task<void> unlockWithBiometric(QPointer<UnlockPage> page);
    // Unlocks with `pin`, or with the biometric check for none; true when it signed in.
    QCoro::Task<bool> unlock(const QString* pin);

    data::Session* m_session;
    std::optional<QString> m_message;
    data::BiometricKind m_biometricKind = data::BiometricKind::None;
    bool m_busy = false;
    std::optional<QString> m_error;
    int m_failures = 0;

    QLabel* m_greeting = nullptr;
    QLabel* m_hint = nullptr;
    UnlockAccountCard* m_account = nullptr;
    PinPad* m_pad = nullptr;
    QToolButton* m_biometricButton = nullptr;
    QPushButton* m_password = nullptr;
};

}
