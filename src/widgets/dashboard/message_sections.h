#pragma once

#include "data/dashboard.h"
#include "widgets/dashboard/common.h"
#include "widgets/painted_list.h"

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

// The account's sender IDs with their use, each with a bar against the busiest one. One
// painted list whatever the number of sender IDs.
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
    QString senderText(int row) const;
    QString typeText(int row) const;
    QString badgeText(int row) const;
    QColor badgeColor(int row) const;
    QString usageText(int row) const;
    double fraction(int row) const;
    PaintedList* list() const { return m_list; }
    bool showsEmpty() const;

private:
    void paintRow(QPainter& p, const QRect& rect, int row) const;

    bool m_hasData = false;
    QList<data::SenderIdUsage> m_senders;
    QStackedLayout* m_body;
    PaintedList* m_list;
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

// The latest sends as the service lists them, with a refresh button. One painted list whatever
// the number of rows.
class LiveActivity : public DashPanel {
    Q_OBJECT
public:
    explicit LiveActivity(QWidget* parent = nullptr);

    // The relative times are worked out again at every call, also for unchanged rows.
    void setRows(const QList<data::ActivityRow>& rows);

    int rowCount() const;
    QString detailText(int row) const;
    QString timeText(int row) const;
    PaintedList* list() const { return m_list; }
    bool showsEmpty() const;

Q_SIGNALS:
    void refreshClicked();

private:
    void paintRow(QPainter& p, const QRect& rect, int row) const;

    QList<data::ActivityRow> m_rows;
    bool m_hasData = false;
    QStackedLayout* m_body;
    PaintedList* m_list;
};

}
