#pragma once

#include "screens/shared/page_forward.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QToolButton;

namespace vornix::ui {

class PinSteps;

// Changes the PIN of a registered device: current PIN, new PIN, confirmation. Pushed by the
// settings page; closes itself with the message "PIN changed".
class ChangePinPage : public toolkit::Page {
    Q_OBJECT
public:
    enum class Step { Current, Choose, Confirm };

    explicit ChangePinPage(data::Session* session, QWidget* parent = nullptr);

    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    int failures() const { return m_failures; }

private:
    void build();
    void render();
    static QCoro::Task<void> onPin(QPointer<ChangePinPage> page, QString pin);
    // Takes the PIN of the step; true once the new one is confirmed.
    bool enter(const QString& pin);
    QCoro::Task<bool> send();
    // Shows `message` and goes to `step`.
    void fail(QString message, Step step);

    data::Session* m_session;
    Step m_step = Step::Current;
    QString m_currentPin;
    QString m_newPin;
    std::optional<QString> m_error;
    int m_failures = 0;
    bool m_busy = false;

    QToolButton* m_back = nullptr;
    PinSteps* m_steps = nullptr;
};

}
