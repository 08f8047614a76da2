#pragma once

#include "data/biometrics.h"
#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;

namespace vornix::ui {

class PinSteps;

// Registers this device for quick sign-in: choose a 4-digit PIN, confirm it, then the offer
// to turn on the platform's biometric check. Opened after a sign-in (it is then the only page
// and leads to the dashboard) or pushed by the settings page (`fromSettings`; it closes back).
class SetupPinPage : public toolkit::Page {
    Q_OBJECT
public:
    enum class Step { Choose, Confirm, Biometric };

    explicit SetupPinPage(data::Session* session, bool fromSettings, QWidget* parent = nullptr);

    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    int failures() const { return m_failures; }

    // The back action leaves only a page pushed by the settings, and never from the offer.
    bool canPop() override;

private:
    void build();
    void render();
    void finish();
    static QCoro::Task<void> onPin(QPointer<SetupPinPage> page, QString pin);
    // Takes the PIN of the step; true once it is confirmed.
    bool enter(const QString& pin);
    void backToChoose(QString message);
    QCoro::Task<bool> registerPin(const QString& pin);
    void enableBiometric();

    data::Session* m_session;
    bool m_fromSettings;
    Step m_step = Step::Choose;
    std::optional<QString> m_firstPin;
    std::optional<QString> m_error;
    int m_failures = 0;
    bool m_busy = false;
    data::BiometricKind m_biometricKind = data::BiometricKind::None;

    QWidget* m_pinView = nullptr;
    QWidget* m_offerView = nullptr;
    PinSteps* m_steps = nullptr;
    QPushButton* m_finish = nullptr;
    QLabel* m_later = nullptr;
    QLabel* m_offerIcon = nullptr;
    QLabel* m_offerTitle = nullptr;
    QLabel* m_offerText = nullptr;
    QPushButton* m_enable = nullptr;
    QPushButton* m_notNow = nullptr;
};

}
