#pragma once

// The lower half of the delivery-status section: the daily chart with its status chips, the
// status donut, the per-sender bars and the top references with their details sheet.

#include "data/dashboard.h"
#include "widgets/dashboard/common.h"
#include "widgets/paint_cache.h"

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

private:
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

// One sender's volume as a bar split by status. The filled part grows to `fraction` of the track
// over 900 ms (at once with reduced motion), from its current length when the fraction changes.
class StackedBar : public QWidget {
    Q_OBJECT
public:
    explicit StackedBar(QWidget* parent = nullptr);

    void setRow(const data::StatusCounts& row, double fraction);
    double fraction() const { return m_fraction; }
    double shownFraction() const { return m_shown; }

    struct Part {
        QString status;
        double x;
        double width;
    };
    // The coloured parts at a track width, once grown: the statuses with a count above 0 in the
    // fixed order, in proportion, each followed by a 1 px gap; never a negative width.
    QList<Part> parts(double trackWidth) const;

    QSize sizeHint() const override { return {200, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void grow();

    data::StatusTotals m_counts{};
    double m_fraction = 0;
    double m_shown = 0;
    bool m_everShown = false;
    QVariantAnimation* m_anim;
};

// Each sender ID's volume, split by status, against the busiest one.
class BySender : public DashPanel {
    Q_OBJECT
public:
    explicit BySender(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);

    bool showsEmpty() const;
    int rowCount() const;
    QString rowLabel(int index) const;
    QString rowTotal(int index) const;
    StackedBar* rowBar(int index) const;

private:
    QList<data::StatusCounts> m_rows;
    bool m_hasData = false;
    QStackedLayout* m_body;
    QWidget* m_list;
    QVBoxLayout* m_column;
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

// One reference of the top list; a click opens its details sheet.
class RefRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit RefRow(QWidget* parent = nullptr);

    void set(int rank, const QString& reference, qint64 total, double barFraction, double share, bool last);

    int rank() const { return m_rank; }
    const QString& reference() const { return m_reference; }
    qint64 total() const { return m_total; }
    double share() const { return m_share; }
    double barFraction() const;
    QString figuresText() const;
    QString shownReference() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    int m_rank = 1;
    QString m_reference;
    qint64 m_total = 0;
    double m_share = 0;
    bool m_last = false;
    RankBadge* m_badge;
    QLabel* m_text;
    GrowBar* m_bar;
    QLabel* m_figures;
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
    RefRow* row(int index) const;
    // Opens the details sheet of a row (a click does the same); nothing while one is open.
    void openDetails(int index);
    bool detailsOpen() const { return m_detailsOpen; }

private:
    static QCoro::Task<void> details(QPointer<TopReferences> self, int rank, QString reference, qint64 total,
                                     double share);

    QList<data::TopReference> m_refs;
    bool m_hasData = false;
    bool m_detailsOpen = false;
    QStackedLayout* m_body;
    QWidget* m_list;
    QVBoxLayout* m_column;
};

}
