#pragma once

#include "data/billing.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "data/sender_ids.h"
#include "widgets/page_frame.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::ui {

class SlipUploadPanel;

// Recharges by bank deposit or transfer: the service's account, the amount transferred and a
// photo or PDF of the slip for the service's staff to confirm, and the recent slips with their
// review state. `amount` prefills the amount field.
class BankRechargePage : public toolkit::Page {
    Q_OBJECT
public:
    BankRechargePage(data::Session* session, std::optional<qint64> amount = std::nullopt, QWidget* parent = nullptr);

    const std::optional<data::RechargeBankInfo>& info() const { return m_info; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<data::PickedUpload>& slip() const;
    const std::optional<QString>& slipError() const;
    const std::optional<QString>& amountError() const { return m_amountError; }
    const std::optional<QString>& formError() const { return m_formError; }
    bool busy() const;
    QLineEdit* amountField() const { return m_amount; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    // The typed amount in rupees, rounded to cents; none when it is no number.
    static std::optional<double> parseAmount(const QString& text);

    QCoro::Task<void> load(bool afterWrite = false);
    void upload();

private:
    void build();
    void render();
    void renderInfo();
    void amountEdited(const QString& text);

    data::Session* m_session;
    std::optional<data::RechargeBankInfo> m_info;
    std::optional<QString> m_loadError;
    std::optional<QString> m_amountError;
    std::optional<QString> m_formError;
    toolkit::LoadSequence m_loads;

    PageFrame m_frame;
    QVBoxLayout* m_top = nullptr;     // pending card, steps and bank details
    QVBoxLayout* m_recent = nullptr;  // recent slips
    SlipUploadPanel* m_upload = nullptr; // kept, so the fields keep their text and focus
    AlertBox* m_formBox = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_amountLine = nullptr;
    QString m_shownKey;  // what m_top and m_recent show, to rebuild them only when that changes
};

}
