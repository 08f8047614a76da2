#pragma once

#include "data/billing.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"
#include "widgets/row_list.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QGridLayout;
class QAction;

namespace vornix::ui {

class BillingHistoryModel;
class CountUp;
class EmptyNote;
class RowList;
class StatusPill;

// The account's balance, its recharge figures and its searchable recharge history, with the way
// to the online recharge.
class BillingPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit BillingPage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<data::BillingSummary>& summary() const { return m_summary; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }
    RowList* historyView() const { return m_list; }
    // The titles of the rows the history shows, in order.
    QStringList shownTitles() const;
    // Opens the details sheet of shown row `row`, as a tap on it does.
    void openDetails(int row);

    // A service word as a heading: "post_paid" gives "Post Paid", none or empty gives "—".
    static QString heading(const std::optional<QString>& word);

    QCoro::Task<void> load();
    void recharge();

private:
    void build();
    void render();
    void renderHistory();
    static QCoro::Task<void> runRecharge(QPointer<BillingPage> page);

    data::Session* m_session;
    std::optional<data::BillingSummary> m_summary;
    std::optional<QString> m_loadError;
    toolkit::LoadSequence m_loads;
    bool m_rechargeOpen = false;

    PageFrame m_frame;
    StatusPill* m_statusPill = nullptr;
    CountUp* m_balance = nullptr;
    QList<QLabel*> m_tileValues;
    QList<QLabel*> m_tileCaptions;
    QLineEdit* m_search = nullptr;
    QAction* m_clearSearch = nullptr;
    EmptyNote* m_empty = nullptr;
    QWidget* m_listPanel = nullptr;
    RowList* m_list = nullptr;
    BillingHistoryModel* m_model = nullptr;
};

}
