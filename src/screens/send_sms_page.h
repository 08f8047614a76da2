#pragma once

#include "data/sms.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::ui {

class KindHeader;
class MessageField;
class SenderPicker;
class PrimaryButton;

// Sends one SMS, transactional or promotional, from one of the account's sender IDs to one
// Sri Lankan mobile number, after a confirmation.
class SendSmsPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit SendSmsPage(data::Session* session, QWidget* parent = nullptr);

    SmsScaffold* scaffold() const { return m_scaffold; }
    const std::optional<data::SenderOptions>& senders() const { return m_senders; }
    const std::optional<data::Sender>& sender() const { return m_sender; }
    bool promotional() const { return m_promotional; }
    bool attempted() const { return m_attempted; }
    bool sending() const { return m_sending; }

    // Loads the sender IDs; only the latest load's outcome is applied.
    void load();
    // The send button: checks, confirms, sends. Nothing while a send runs (sheet included).
    void send();
    void setPromotional(bool promotional);

private:
    QCoro::Task<bool> runSend();
    void filterNumber();
    QList<data::Sender> kindSenders() const;
    void render();

    data::Session* m_session;
    std::optional<data::SenderOptions> m_senders;
    std::optional<QString> m_loadError;
    bool m_promotional = false;
    std::optional<data::Sender> m_sender;
    bool m_attempted = false;
    bool m_sending = false;
    bool m_busy = false;  // from the press until the answer, sheet included
    toolkit::LoadSequence m_loads;

    SmsScaffold* m_scaffold;
    LiveData* m_live;
    QStackedWidget* m_stack;
    LoadState* m_loadState;
    Segmented* m_kind;
    KindHeader* m_header;
    QLineEdit* m_number;
    QLabel* m_numberError;
    SenderPicker* m_picker;
    MessageField* m_message;
    PrimaryButton* m_sendButton;
};

}
