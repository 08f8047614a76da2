#pragma once

#include "data/dashboard.h"
#include "widgets/paint_cache.h"

#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QWidget>

class QPushButton;
class QStackedLayout;

namespace vornix::ui {

class ElidedText;
class FitCountUp;
class Sparkline;

// A light grey pill with a small icon and one line of text, as wide as its content.
class FootLine : public QWidget {
    Q_OBJECT
public:
    FootLine(QStringView icon, const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedText* m_text;
    PaintCache m_picture;
};

// A translucent box on the balance card: a small caption over a white figure.
class HeroPill : public QWidget {
    Q_OBJECT
public:
    HeroPill(const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedText* m_value;
    PaintCache m_picture;
};

// The balance card: the balance running to its new value, today's spend and sends, and the
// recharge button.
class BalanceHero : public QWidget {
    Q_OBJECT
public:
    explicit BalanceHero(QWidget* parent = nullptr);

    void setFigures(double balance, double spentToday, qint64 sentToday);
    QString balanceText() const;
    QString spentText() const;
    QString sentText() const;
    QPushButton* rechargeButton() const { return m_recharge; }

Q_SIGNALS:
    void rechargeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintCard(QPainter& p);

    FitCountUp* m_balance;
    HeroPill* m_spent;
    HeroPill* m_sent;
    QPushButton* m_recharge;
    PaintCache m_picture;
};

// A white figure tile: coloured stripe, icon, caption, label, value and a footer.
class StatTile : public QWidget {
    Q_OBJECT
public:
    StatTile(const QString& label, QStringView icon, const QColor& color, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setCaption(const QString& caption);
    // Taken over; `fill` stretches it across the tile, else it sits at the left.
    void setFooter(QWidget* footer, bool fill = false);
    QString value() const;
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    ElidedText* m_value;
    ElidedText* m_caption;
    QWidget* m_footerBox;
    PaintCache m_picture;
};

// The first block of the dashboard: balance card, message figures and spending figures.
class OverviewSection : public QWidget {
    Q_OBJECT
public:
    explicit OverviewSection(QWidget* parent = nullptr);

    // Reads the clock once for the month, today's date and the daily average. Unchanged input
    // (on the same day) changes nothing.
    void setData(const data::DashboardOverview& overview, const data::SendChart& chart);

    // "≈ N/day": the month's count over the day of the month, halves away from zero.
    static QString perDayText(qint64 monthCount, int dayOfMonth);

    BalanceHero* hero() const { return m_hero; }
    StatTile* totalSent() const { return m_totalSent; }
    StatTile* thisMonth() const { return m_month; }
    StatTile* today() const { return m_today; }
    StatTile* totalSpent() const { return m_spent; }
    StatTile* averageCost() const { return m_average; }
    Sparkline* sparkline() const { return m_sparkline; }
    bool showsTrend() const;
    QString monthFooter() const;
    QString todayFooter() const;
    QString spentFooter() const;

Q_SIGNALS:
    void rechargeClicked();

private:
    bool m_hasData = false;
    data::DashboardOverview m_overview;
    data::SendChart m_chart;
    QDate m_day;
    BalanceHero* m_hero;
    StatTile* m_totalSent;
    StatTile* m_month;
    StatTile* m_today;
    StatTile* m_spent;
    StatTile* m_average;
    Sparkline* m_sparkline;
    FootLine* m_noTrend;
    QStackedLayout* m_trend;
    FootLine* m_monthFoot;
    FootLine* m_todayFoot;
    FootLine* m_spentFoot;
};

}
