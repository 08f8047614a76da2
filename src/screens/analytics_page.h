#pragma once

#include "data/analytics.h"
#include "data/dashboard.h"
#include "screens/shared/page_forward.h"
#include "screens/shared/page_work.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace vornix::ui {

class BarChart;
class DaysToggle;
class DeliveryStatusSection;
class LineChart;

// How the account uses the gateway over the last 7, 30 or 90 days: a snapshot, key figures, the
// delivery status, daily volume and cost, growth, senders, message types, send times, the most
// messaged numbers, finance and contacts. Reloads quietly when the service's data changed.
class AnalyticsPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit AnalyticsPage(data::Session* session, QWidget* parent = nullptr);

    // Both reports of the chosen period (Try again, F5).
    QCoro::Task<void> load();
    // The same without the progress bar (data changes).
    QCoro::Task<void> quietReload();
    // A period from either days toggle: one that differs from the chosen period or from what a
    // report shows reloads both reports.
    void setDays(int days);

    // The page's own `_short`: 2,340,000 "2.3M", 12,500 "13k", 1,500 "1.5k", 950 "950".
    static QString shortValue(double value);
    // The runway figure and its caption ("" for none).
    static QString runwayText(const data::Analytics& report);
    static QString runwayCaption(const data::Analytics& report);

    int days() const { return m_days; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<data::Analytics>& report() const { return m_analytics; }
    std::optional<int> reportDays() const { return m_analyticsDays; }
    const std::optional<data::DeliveryStatus>& delivery() const { return m_delivery; }
    bool showCost() const { return m_showCost; }
    bool showSpend() const { return m_showSpend; }

    SmsScaffold* scaffold() const { return m_frame.scaffold; }
    DeliveryStatusSection* deliverySection() const { return m_section; }
    DaysToggle* daysToggle() const { return m_toggle; }
    LoadState* loadState() const { return m_frame.loadState; }
    QWidget* progressBar() const { return m_progress; }
    // A panel's content by name ("volume", "cost", "cumulativeSent", "cumulativeSpend", "hourly",
    // "weekday", "recharge", "contacts"): the chart, or null while it shows its empty text.
    BarChart* bars(const QString& name) const;
    LineChart* line(const QString& name) const;
    // The empty text a chart panel shows, or "" while it shows its chart.
    QString emptyText(const QString& name) const;
    // The rows of a list panel ("senders", "recipients", "recharges"): how many, and what a
    // row shows as a screen reader reads it.
    int listRowCount(const QString& name) const;
    QString listRowText(const QString& name, int row) const;

private:
    void build();
    QWidget* senderList();
    QWidget* recipientList();
    QWidget* rechargeList();
    void render();
    QCoro::Task<void> runLoad(bool quiet);
    QCoro::Task<void> loadAnalytics(bool quiet);
    QCoro::Task<void> loadDelivery();
    // The usage report of the chosen period failed: the choice goes back to the period of the
    // figures on screen, so both toggles show it and choosing the other one again asks for it.
    void backToShownPeriod();

    data::Session* m_session;
    int m_days = 30;
    std::optional<data::Analytics> m_analytics;
    std::optional<int> m_analyticsDays;
    std::optional<data::DeliveryStatus> m_delivery;
    std::optional<int> m_deliveryDays;
    std::optional<int> m_deliveryFailedFor;  // the chosen period whose delivery report failed
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_showCost = false;
    bool m_showSpend = false;
    bool m_reportChanged = false;
    // Answers older than the one applied are dropped (an older load that answers first still
    // draws, so a newer start alone does not drop it).
    LoadsInOrder m_analyticsOrder;
    toolkit::LoadSequence m_visibleLoads;  // only the newest clears the bar
    LoadsInOrder m_deliveryOrder;

    PageFrame m_frame;
    QWidget* m_progress = nullptr;
    QWidget* m_sections = nullptr;
    DaysToggle* m_toggle = nullptr;
    QLabel* m_periodText = nullptr;
    DeliveryStatusSection* m_section = nullptr;
    Segmented* m_costControl = nullptr;
    Segmented* m_spendControl = nullptr;
};

}
