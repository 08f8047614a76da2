#pragma once

#include "data/sender_ids.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::ui {

class SlipUploadPanel;

// Pays one fee invoice by bank transfer: the invoice, where to transfer, and the slip upload.
// In set-up fee mode it shows the account's one-time set-up fee (the invoice id is unused);
// otherwise the sender-ID registration invoice `invoiceId`. `fromRequest`: opened right after a
// sender-ID request.
class SenderIdPaymentPage : public toolkit::Page {
    Q_OBJECT
public:
    SenderIdPaymentPage(bool setupFee, data::Session* session, qint64 invoiceId = 0, bool fromRequest = false,
                        QWidget* parent = nullptr);
    // The set-up fee page: set-up fee mode, no invoice id, not after a request.
    static SenderIdPaymentPage* forSetupFee(data::Session* session);
    // Pushes the set-up fee page over the page of `context`; resumes once it has closed.
    static QCoro::Task<void> openSetupFee(const QWidget* context, data::Session* session);

    const std::optional<data::FeeInvoice>& invoice() const { return m_invoice; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<data::PickedUpload>& slip() const;
    const std::optional<QString>& slipError() const;
    bool busy() const;
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    QCoro::Task<void> load(bool afterWrite = false);
    void upload();

private:
    void build();
    void render();
    void renderBody();

    bool m_setupFee;
    data::Session* m_session;
    qint64 m_invoiceId;
    bool m_fromRequest;
    std::optional<data::FeeInvoice> m_invoice;
    std::optional<QString> m_loadError;
    toolkit::LoadSequence m_loads;

    PageFrame m_frame;
    QVBoxLayout* m_top = nullptr;     // notice, invoice card and state: rebuilt on each render
    SlipUploadPanel* m_upload = nullptr; // kept, so the note keeps its text and focus
};

}
