#pragma once

#include "data/dashboard.h"
#include "widgets/dashboard/common.h"

#include <QList>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vornix::ui {

class BarChart;
class StatusPill;

// A pill-shaped bar split in two by weight: indigo for the first, pink for the second; a part of
// weight 0 is left out.
class SplitBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitBar(QWidget* parent = nullptr);
    void setWeights(qint64 first, qint64 second);
    qint64 first() const { return m_t; }
    qint64 second() const { return m_p; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_t = 0;
    qint64 m_p = 0;
};

// Messages sent per day as bars over 7, 30 or 90 days, with the day range in its header.
class MessageStatistics : public DashPanel {
    Q_OBJECT
public:
    explicit MessageStatistics(QWidget* parent = nullptr);

    // `days` is the period of `chart` (or the chosen one until a chart arrived).
    void setChart(const data::SendChart& chart, int days);

    // Bar width, top radius and label step of a period.
    static double barWidth(int days);
    static double topRadius(int days);
    static int labelStep(int days);

    BarChart* chart() const { return m_chart; }
    DaysToggle* toggle() const { return m_toggle; }
    QString subtitle() const;
    bool showsNoData() const;

Q_SIGNALS:
    void daysChosen(int days);

private:
    bool m_hasData = false;
    data::SendChart m_data;
    int m_days = 7;
    PanelHeader* m_header;
    DaysToggle* m_toggle;
    QStackedLayout* m_body;
    BarChart* m_chart;
};

class SenderRow;

// The account's sender IDs with their use, each with a bar against the busiest one.
class SenderIdUsagePanel : public DashPanel {
    Q_OBJECT
public:
    explicit SenderIdUsagePanel(QWidget* parent = nullptr);

    void setSenders(const QList<data::SenderIdUsage>& senders);

    // The pill of a status: colours by the lower-cased status; the label has a capital first
    // letter and the rest as received, or (`lowerRest`) the rest in lower case and "—" for none.
    struct Badge {
        QString label;
        QColor background;
        QColor text;
    };
    static Badge badgeFor(const QString& status, bool lowerRest = false);

    int rowCount() const;
    SenderRow* row(int index) const;
    bool showsEmpty() const;

private:
    bool m_hasData = false;
    QList<data::SenderIdUsage> m_senders;
    QStackedLayout* m_body;
    QWidget* m_list;
    QVBoxLayout* m_rows;
};

// One sender ID of the usage panel.
class SenderRow : public QWidget {
    Q_OBJECT
public:
    explicit SenderRow(QWidget* parent = nullptr);
    void setSender(const data::SenderIdUsage& sender, qint64 reference);

    QString senderText() const;
    QString typeText() const;
    QString badgeText() const;
    QColor badgeColor() const;
    QString usageText() const;
    double fraction() const;

private:
    QLabel* m_sender;
    QLabel* m_type;
    StatusPill* m_badge;
    QLabel* m_usage;
    GrowBar* m_bar;
};

// Transactional against promotional: a split bar and two rows whose percentages add up to 100.
class MessageTypeSplit : public DashPanel {
    Q_OBJECT
public:
    explicit MessageTypeSplit(QWidget* parent = nullptr);

    void setCounts(qint64 transactional, qint64 promotional);
    // The transactional percentage, rounded halves away from zero.
    static int transactionalPercent(qint64 transactional, qint64 promotional);

    QString transactionalText() const;
    QString promotionalText() const;
    bool showsEmpty() const;
    // The split bar's weights as drawn (0 where a part is left out).
    QPair<qint64, qint64> weights() const;

private:
    qint64 m_t = -1;
    qint64 m_p = -1;
    QStackedLayout* m_body;
    SplitBar* m_bar;
    QLabel* m_tText;
    QLabel* m_pText;
};

class ActivityItem;

// The latest sends as the service lists them, with a refresh button.
class LiveActivity : public DashPanel {
    Q_OBJECT
public:
    explicit LiveActivity(QWidget* parent = nullptr);

    // The relative times are worked out again at every call, also for unchanged rows.
    void setRows(const QList<data::ActivityRow>& rows);

    int rowCount() const;
    ActivityItem* row(int index) const;
    bool showsEmpty() const;

Q_SIGNALS:
    void refreshClicked();

private:
    QList<data::ActivityRow> m_rows;
    bool m_hasData = false;
    QStackedLayout* m_body;
    QWidget* m_list;
    QVBoxLayout* m_items;
};

// One recent send.
class ActivityItem : public QWidget {
    Q_OBJECT
public:
    explicit ActivityItem(QWidget* parent = nullptr);
    void setRow(const data::ActivityRow& row);
    void updateTime();

    QString detailText() const;
    QString timeText() const;

private:
    std::optional<QDateTime> m_at;
    ElidedText* m_detail;
    ElidedText* m_time;
};

}
