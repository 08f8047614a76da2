#pragma once

#include "data/dashboard.h"
#include "data/sender_ids.h"
#include "screens/shared/page_forward.h"
#include "screens/shared/page_work.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <optional>

class QPushButton;

namespace vornix::data {
class ApiClient;
}

namespace vornix::ui {

class DeliveryStatusSection;
class ElidedText;
class LiveActivity;
class MessageStatistics;
class MessageTypeSplit;
class OverviewSection;
class SenderIdUsagePanel;

// The setup-fee card of an account awaiting approval: loads the setup-fee invoice itself and
// takes no space without one (also when the load failed).
class SetupFeeCard : public QWidget {
    Q_OBJECT
public:
    explicit SetupFeeCard(data::Session* session, QWidget* parent = nullptr);

    enum class State { paid, underReview, slipRejected, paymentDue };
    static State stateOf(const data::FeeInvoice& invoice);

    const std::optional<data::FeeInvoice>& invoice() const { return m_invoice; }
    QString badgeText() const;
    QStringList extraLines() const;
    QString buttonText() const;
    QPushButton* button() const { return m_button; }
    // Loads the invoice again (after the payment page closed).
    void reload();

private:
    static QCoro::Task<void> load(QPointer<SetupFeeCard> self);
    static QCoro::Task<void> openPayment(QPointer<SetupFeeCard> self);
    void render();

    data::Session* m_session;
    std::optional<data::FeeInvoice> m_invoice;
    int m_loadSeq = 0;
    bool m_paymentOpen = false;
    QLabel* m_badge;
    QLabel* m_package;
    QLabel* m_number;
    QLabel* m_amount;
    QLabel* m_lines;
    QPushButton* m_button;
};

// The home page: greeting, the account's figures in six sections, live activity every
// `activityIntervalMs` while the page is in front; for an account awaiting approval or
// rejected, the locked panel instead.
class DashboardPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit DashboardPage(data::Session* session, int activityIntervalMs = 20000, QWidget* parent = nullptr);
    ~DashboardPage() override;

    // "Good morning", "Good afternoon" or "Good evening" by the hour of `now`, with the first
    // word of `name` (trimmed) after ", " when there is one.
    static QString greeting(const QDateTime& now, const QString& name);

    // The top bar's refresh: the session and every figure (also run by data changes and F5).
    QCoro::Task<void> refresh();

    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_error; }
    bool locked() const;
    QString titleLine() const;
    int chartDays() const { return m_chartDays; }
    int deliveryDays() const { return m_deliveryDays; }
    bool activityTimerRunning() const { return m_timer.isActive(); }

    OverviewSection* overview() const { return m_overview; }
    DeliveryStatusSection* delivery() const { return m_delivery; }
    MessageStatistics* statistics() const { return m_statistics; }
    SenderIdUsagePanel* senders() const { return m_senders; }
    MessageTypeSplit* typeSplit() const { return m_split; }
    LiveActivity* activity() const { return m_activity; }
    SetupFeeCard* setupFeeCard() const { return m_feeCard; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The session's refresh before the figures: false when they are not to load (the session
    // ended, the answer was unreadable, the page left). A 401 and an unreadable answer go to
    // `failed`, an unreachable service too when `offlineBanner`.
    static QCoro::Task<bool> refreshSession(QPointer<DashboardPage> self, bool offlineBanner);
    static QCoro::Task<void> init(QPointer<DashboardPage> self);
    static QCoro::Task<void> runRefresh(QPointer<DashboardPage> self);
    static QCoro::Task<void> loadAll(QPointer<DashboardPage> self);
    QCoro::Task<void> loadOverview();
    QCoro::Task<void> loadActivity();
    QCoro::Task<void> loadChart(int days);
    QCoro::Task<void> loadDelivery(int days);
    // One loader of figures in `order`: on its answer `what.apply` and the page renders, on a
    // failure `failed`.
    template <typename Answer>
    QCoro::Task<void> loadFigures(LoadsInOrder& order, Load<Answer> what);
    static QCoro::Task<void> openRecharge(QPointer<DashboardPage> self);
    static QCoro::Task<void> openSendSms(QPointer<DashboardPage> self);

    // What a failed load does: 401 signs out (only while mounted), offline sets the banner,
    // other service errors are ignored, anything else shows "Failed to load dashboard.".
    void failed(std::exception_ptr error);
    // A load that started at failure count `since` succeeded: it clears the banner unless a
    // failure came after it started (a sibling of the failed load proves nothing).
    void succeeded(int since);
    void signedOut();
    void finishStart();
    void updateTimer();
    void tick();
    void resumed();
    void chooseChartDays(int days);
    void chooseDeliveryDays(int days);
    void render();
    void openParkedNotice();

    data::Session* m_session;
    data::ApiClient* m_api;
    LiveData* m_live;
    int m_intervalMs;
    QTimer m_timer;
    bool m_timerWanted = false;
    bool m_loading = true;
    bool m_everShown = false;
    bool m_activityRunning = false;
    bool m_rechargeOpen = false;
    std::optional<QString> m_error;
    int m_failures = 0;  // failures that set the banner so far

    data::DashboardOverview m_overviewData;
    QList<data::ActivityRow> m_activityRows;
    data::SendChart m_chart;
    int m_chartDays = 7;
    std::optional<int> m_chartShownDays;
    std::optional<data::DeliveryStatus> m_deliveryData;
    int m_deliveryDays = 30;
    std::optional<int> m_deliveryShownDays;
    // Overlapping loads (refresh, resume, a range switched back) draw in the order they answer,
    // dropping only an answer older than the one applied.
    LoadsInOrder m_overviewOrder, m_chartOrder, m_deliveryOrder;
    toolkit::LoadSequence m_activityLoads;

    SmsScaffold* m_scaffold;
    ElidedText* m_title;
    QStackedWidget* m_stack;
    QWidget* m_banner;
    QLabel* m_bannerText;
    QWidget* m_sections;
    QWidget* m_lockedPanel;
    QLabel* m_lockedIcon;
    QLabel* m_lockedHeading;
    QLabel* m_lockedCompany;
    QLabel* m_lockedMessage;
    SetupFeeCard* m_feeCard = nullptr;
    QPushButton* m_sendButton;
    QPointer<toolkit::Page> m_sendPage;

    OverviewSection* m_overview;
    DeliveryStatusSection* m_delivery;
    MessageStatistics* m_statistics;
    SenderIdUsagePanel* m_senders;
    MessageTypeSplit* m_split;
    LiveActivity* m_activity;
};

}
