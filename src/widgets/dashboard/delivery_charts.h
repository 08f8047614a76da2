#pragma once

// The lower half of the delivery-status section: the daily chart with its status chips, the
// status donut, the per-sender bars and the top references with their details sheet.

#include "data/dashboard.h"
#include "widgets/dashboard/common.h"
#include "widgets/paint_cache.h"
#include "widgets/painted_list.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStackedLayout>

class QLabel;
class QVariantAnimation;

namespace vornix::ui {

class DonutChart;
class LineChart;

// One status chip of the daily chart: a sample of its line, the status and its count; dimmed to
// 40 % while the status is hidden.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    explicit Chip(const QString& status, QWidget* parent = nullptr);

    void setCount(qint64 count);
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }
    const QString& status() const { return m_status; }
    QString countText() const;
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Checked means shown; only setDimmed changes it, after the chart took the tap.
    void nextCheckState() override {}

private:
    void name();

    QString m_status;
    qint64 m_count = 0;
    bool m_dimmed = false;
    double m_opacity = 1;
    QVariantAnimation* m_fade;
    PaintCache m_picture;
};

// Messages per day, one line per status; chips and "All" / "Problems only" hide lines. The hidden
// set lives as long as the chart and survives every new report.
class DailyDeliveryChart : public DashPanel {
    Q_OBJECT
public:
    explicit DailyDeliveryChart(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);

    // The bottom label step for `rows` day rows: max(1, ceil(rows / 5)).
    static int labelStep(int rows);

    const QSet<QString>& hidden() const { return m_hidden; }
    bool showAll() const { return m_hidden.isEmpty(); }
    bool problemsOnly() const;
    // A chip's tap: hides the status, or shows it again.
    void toggle(const QString& status);

    Chip* chip(const QString& status) const;
    Segmented* filter() const { return m_filter; }
    LineChart* chart() const { return m_chart; }
    bool showsEmpty() const;

private:
    void setHidden(QSet<QString> hidden);
    void render();

    data::DeliveryStatus m_status;
    bool m_hasData = false;
    QSet<QString> m_hidden;
    QList<Chip*> m_chips;
    Segmented* m_filter;
    QStackedLayout* m_body;
    LineChart* m_chart;
};

// The period's status shares as a donut over a legend of all six statuses.
class Distribution : public DashPanel {
    Q_OBJECT
public:
    explicit Distribution(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);

    DonutChart* donut() const { return m_donut; }
    bool showsEmpty() const;
    QString legendCount(const QString& status) const;
    QString legendShare(const QString& status) const;

private:
    data::DeliveryStatus m_status;
    bool m_hasData = false;
    QStackedLayout* m_body;
    DonutChart* m_donut;
    QList<QLabel*> m_counts;
    QList<QLabel*> m_shares;
};

// One sender's bar split by status: the statuses with a count above 0 in the fixed order, in
// proportion over `trackWidth`, each followed by a 1 px gap; never a negative width.
struct StackedPart {
    QString status;
    double x;
    double width;
};
QList<StackedPart> stackedParts(const data::StatusTotals& counts, double trackWidth);

// Each sender ID's volume, split by status, against the busiest one. One painted list
// whatever the number of senders; the filled parts grow to their fraction over 900 ms.
class BySender : public DashPanel {
    Q_OBJECT
public:
    explicit BySender(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);

    bool showsEmpty() const;
    int rowCount() const;
    QString rowLabel(int index) const;
    QString rowTotal(int index) const;
    double rowFraction(int index) const;
    QList<StackedPart> rowParts(int index, double trackWidth) const;
    PaintedList* list() const { return m_list; }

private:
    void paintRow(QPainter& p, const QRect& rect, int row) const;

    QList<data::StatusCounts> m_rows;
    bool m_hasData = false;
    QStackedLayout* m_body;
    PaintedList* m_list;
};

// A reference's rank: a 22 px rounded square in the "Failed" colour at 10 %.
class RankBadge : public QWidget {
    Q_OBJECT
public:
    explicit RankBadge(int rank, QWidget* parent = nullptr);
    void setRank(int rank);
    int rank() const { return m_rank; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rank;
};

// The most common reasons the network reported, ranked; a row opens a sheet to read and copy one.
class TopReferences : public DashPanel {
    Q_OBJECT
public:
    explicit TopReferences(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);

    // share × 100 with one decimal and "%", "<0.1%" above 0 and below 0.1.
    static QString shareText(double share);

    bool showsEmpty() const;
    int rowCount() const;
    // A row as drawn: rank 1, 2, 3 …, the whole reference, its total and share.
    int rank(int index) const { return index + 1; }
    QString reference(int index) const;
    qint64 total(int index) const;
    double share(int index) const;
    double barFraction(int index) const;
    QString figuresText(int index) const;
    // The reference's lines as drawn at the list's width (two at most, the second cut).
    QStringList shownReference(int index) const;
    PaintedList* list() const { return m_list; }
    // Opens the details sheet of a row (a click does the same); nothing while one is open.
    void openDetails(int index);
    bool detailsOpen() const { return m_detailsOpen; }

private:
    static QCoro::Task<void> details(QPointer<TopReferences> self, int rank, QString reference, qint64 total,
                                     double share);
    void paintRow(QPainter& p, const QRect& rect, int row, const PaintedList::RowState& state) const;
    QRect textRect(const QRect& row) const;

    QList<data::TopReference> m_refs;
    qint64 m_sum = 0;
    bool m_hasData = false;
    bool m_detailsOpen = false;
    QStackedLayout* m_body;
    PaintedList* m_list;
};

}
