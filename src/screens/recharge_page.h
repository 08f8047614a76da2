#pragma once

#include "data/billing.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>

class QGridLayout;
class QPushButton;

namespace vornix::ui {

// Hands a checkout to the payment redirect page on the maker's web site, in the browser.
class PaymentLauncher {
public:
    static PaymentLauncher& instance();

    // The site's "/payhere-redirect.html" with the checkout as compact JSON, percent-encoded as a
    // URI component, in the fragment.
    static QUrl redirectUrl(const data::RechargeCheckout& checkout);
    // The checkout address is https with a host (plain http on loopback only while the site is
    // on loopback http too: the sandbox), and the site's address is safe.
    static bool acceptable(const data::RechargeCheckout& checkout);

    // True when the platform opened it; false, without asking the platform, for a checkout that
    // is not acceptable.
    QCoro::Task<bool> open(data::RechargeCheckout checkout);

private:
    PaymentLauncher() = default;
};

// Tops up the balance online: pick an amount, pay on the gateway's page in the browser, and
// learn the outcome by asking the service. Closes with true after a successful recharge.
class RechargePage : public toolkit::Page {
    Q_OBJECT
public:
    enum class Phase { choose, waiting, paid, failed };

    static constexpr int kPollMs = 4000;
    static constexpr qint64 kWaitLimitMs = 20 * 60 * 1000;

    explicit RechargePage(data::Session* session, QWidget* parent = nullptr);
    ~RechargePage() override;

    // Pushes the page over `context`'s page; true only when it closed with the value true.
    static QCoro::Task<bool> open(const QWidget* context, data::Session* session);

    // Whole SMS that `amount` buys at `rate`, rounded down but keeping exact quotients.
    static qint64 smsFor(double amount, double rate);

    Phase phase() const { return m_phase; }
    const std::optional<data::BillingSummary>& summary() const { return m_summary; }
    const QList<qint64>& packages() const { return m_packages; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    std::optional<qint64> selected() const { return m_selected; }
    bool starting() const { return m_starting; }
    const std::optional<QString>& payError() const { return m_payError; }
    const std::optional<data::RechargeCheckout>& checkout() const { return m_checkout; }
    const std::optional<data::RechargeStatus>& status() const { return m_status; }
    const QTimer& pollTimer() const { return m_timer; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    QCoro::Task<void> load();
    void select(qint64 amount);
    void pay();
    // One status check of the held checkout (the "I've paid" button).
    void check();
    // What each poll tick does.
    void tick();
    void restart();
    // The gateway's page did not open.
    void couldNotOpen();

    bool canPop() override;

private:
    void build();
    void render();
    void renderTiles();
    void startPolling();
    void stopPolling();
    void setOutcome();
    // Opens the gateway's page for the checkout that has just started.
    void openCheckout(data::RechargeCheckout checkout);
    void payFailed(const std::exception_ptr& failure);
    void bankTransfer();
    static QCoro::Task<void> runLeave(QPointer<RechargePage> page);
    static QCoro::Task<void> runBank(QPointer<RechargePage> page);

    data::Session* m_session;
    std::optional<data::BillingSummary> m_summary;
    QList<qint64> m_packages;
    std::optional<QString> m_loadError;
    std::optional<qint64> m_selected;
    bool m_starting = false;
    std::optional<QString> m_payError;
    Phase m_phase = Phase::choose;
    std::optional<data::RechargeCheckout> m_checkout;
    qint64 m_checkoutAmount = 0;
    quint64 m_checkoutSeq = 0;  // which checkout a status answer belongs to
    std::optional<data::RechargeStatus> m_status;
    QTimer m_timer;
    std::optional<QDateTime> m_waitingSince;
    toolkit::LoadSequence m_loads;
    bool m_started = false;
    bool m_bankOpen = false;
    QPointer<QWidget> m_leaveDialog;

    PageFrame m_frame;  // its content holds the page's views
    QStackedLayout* m_stack = nullptr;
    // choose
    QLabel* m_balance = nullptr;
    QLabel* m_rateLine = nullptr;
    AlertBox* m_inactive = nullptr;
    QGridLayout* m_tiles = nullptr;
    QList<qint64> m_tilesShown;
    std::optional<double> m_tilesRate;
    QWidget* m_summaryBox = nullptr;
    QLabel* m_sumRecharge = nullptr;
    QLabel* m_sumAbout = nullptr;
    QWidget* m_sumAboutRow = nullptr;
    QLabel* m_sumNew = nullptr;
    AlertBox* m_chooseError = nullptr;
    QPushButton* m_payButton = nullptr;
    QPushButton* m_bankButton = nullptr;
    // waiting
    QLabel* m_waitText = nullptr;
    AlertBox* m_waitError = nullptr;
    QPushButton* m_openAgain = nullptr;
    // outcome
    QLabel* m_doneText = nullptr;
    QLabel* m_failIcon = nullptr;
    QLabel* m_failTitle = nullptr;
    QLabel* m_failText = nullptr;
};

}
