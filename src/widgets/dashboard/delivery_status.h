#pragma once

#include "data/dashboard.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace vornix::ui {

// How one delivery status looks and reads, wherever a status is shown (ring, tiles, charts,
// the history's chips and details).
struct StatusMeta {
    QStringView status; // one of data::kDeliveryStatuses
    QColor color;       // the status colour
    QColor tint;        // a light background of the same hue
    QStringView icon;   // icon registry name
    QStringView meaning;
};

// The six statuses in their fixed order (the order of data::kDeliveryStatuses).
const std::array<StatusMeta, 6>& statusMetas();

// The entry of an exact, case-sensitive status text, or null for any other text.
const StatusMeta* findStatusMeta(QStringView status);

// The entry of `status`, or that of "Sent" for a text that is not one of the six (the history
// meets whatever the service sends).
const StatusMeta& statusMetaOrSent(QStringView status);

// The colour of one of the six statuses ("Sent"'s colour for any other text).
QColor statusColor(QStringView status);


class BySender;
class DailyDeliveryChart;
class DaysToggle;
class Distribution;
class ElidedText;
class TopReferences;
class FitCountUp;
class GrowBar;

// The arcs of the ring, painted: one per status with a count, in the fixed order, from twelve
// o'clock clockwise, separated by small gaps; the selected status is thicker and the others fade.
class RingCanvas : public QWidget {
    Q_OBJECT
public:
    explicit RingCanvas(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);
    void setSelected(const std::optional<QString>& status);
    double progress() const { return m_progress; }

    struct Arc {
        QString status;
        double startRad; // clockwise from twelve o'clock
        double sweepRad; // as drawn at full progress
        double width;
        double opacity;
    };
    // The arcs as drawn at full progress.
    QList<Arc> arcs() const;

    QSize sizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    data::StatusTotals m_totals{};
    qint64 m_total = 0;
    std::optional<QString> m_selected;
    double m_progress = 0;
    bool m_grown = false;
    QVariantAnimation* m_grow = nullptr;
};

class LegendEntry;

// The dark status card: the ring with the delivered share (or the picked status) in its
// centre, the delivered line, a legend that picks a status, and the service's rate.
class StatusRing : public QWidget {
    Q_OBJECT
public:
    explicit StatusRing(QWidget* parent = nullptr);

    void setStatus(const data::DeliveryStatus& status);
    const std::optional<QString>& selected() const { return m_selected; }
    // A click on a legend entry: picks its status, or clears the pick when it is picked.
    void toggle(const QString& status);

    RingCanvas* canvas() const { return m_canvas; }
    QString centreText() const;   // the big figure
    QString centreCaption() const;
    QString deliveredLine() const;
    QString footer() const;
    QString legendShare(const QString& status) const;
    QString legendLabel(const QString& status) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void placeCentre();

    data::DeliveryStatus m_status;
    std::optional<QString> m_selected;
    RingCanvas* m_canvas;
    FitCountUp* m_share;
    ElidedText* m_shareCaption;
    ElidedText* m_pickedShare;
    ElidedText* m_pickedCaption;
    QLabel* m_delivered;
    QLabel* m_footer;
    QList<LegendEntry*> m_legend;
};

// One status tile: icon, name and meaning, the count and its share, and a bar of the share.
class StatusTile : public QWidget {
    Q_OBJECT
public:
    StatusTile(const QString& status, QWidget* parent = nullptr);

    void setCounts(qint64 count, qint64 total);
    QString countText() const;
    QString shareText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FitCountUp* m_count;
    ElidedText* m_share;
    GrowBar* m_bar;
};

// How the messages of the last N days fared: header with the day range, a banner while reports
// are awaited, the ring card, the six tiles and the four charts and lists under them. Stateless apart from the ring's pick: the owner
// passes the report and the days of that report and reloads when a range is chosen.
class DeliveryStatusSection : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryStatusSection(QWidget* parent = nullptr);

    // No report shows as an empty one. Unchanged input changes nothing.
    void setStatus(const std::optional<data::DeliveryStatus>& status, int days);

    // The banner text for a report, or empty when none is shown.
    static QString awaitingText(const data::DeliveryStatus& status);

    QString caption() const;
    QString bannerText() const;  // empty while hidden
    int days() const { return m_days; }
    StatusRing* ring() const { return m_ring; }
    StatusTile* tile(const QString& status) const;
    DaysToggle* toggle() const { return m_toggle; }
    DailyDeliveryChart* dailyChart() const { return m_daily; }
    Distribution* distribution() const { return m_distribution; }
    BySender* bySender() const { return m_bySender; }
    TopReferences* topReferences() const { return m_references; }

Q_SIGNALS:
    void daysChosen(int days);

private:
    std::optional<data::DeliveryStatus> m_status;
    bool m_hasInput = false;
    int m_days = 30;
    ElidedText* m_caption;
    DaysToggle* m_toggle;
    QWidget* m_banner;
    QLabel* m_bannerText;
    StatusRing* m_ring;
    QList<StatusTile*> m_tiles;
    DailyDeliveryChart* m_daily;
    Distribution* m_distribution;
    BySender* m_bySender;
    TopReferences* m_references;
};

}
