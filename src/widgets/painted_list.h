#pragma once

// A list of service rows of one height, drawn by a painter function: one widget however many
// rows the service sends, and only the rows on screen are drawn. It is as tall as its rows so
// the page scrolls it (past a height no widget can have, it scrolls itself).
//
// Rows may carry a bar that grows to its fraction: from 0 when the list first appears, from
// the drawn length when the fractions change (at once with reduced motion).
//
// A clickable list is reached with Tab; Enter opens its current row as a click does.

#include "widgets/row_list.h"

#include <QList>

#include <functional>

class QVariantAnimation;

namespace vornix::ui {

class PaintedListModel;

class PaintedList : public RowList {
    Q_OBJECT
public:
    struct RowState {
        bool hovered = false;
        bool pressed = false;
        bool last = false;
    };
    using Painter = std::function<void(QPainter& painter, const QRect& rect, int row, const RowState& state)>;
    using Text = std::function<QString(int row)>;

    explicit PaintedList(int rowHeight, QWidget* parent = nullptr);
    ~PaintedList() override;

    void setPainter(Painter painter);
    // What a screen reader reads for a row.
    void setText(Text text);
    // Rows react to the pointer (hover, press, rowClicked) and to the keys (Enter).
    void setClickable(bool clickable);

    void setRowCount(int rows);
    int rowCount() const;
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    // Where a row is, in the viewport's coordinates (invalid past the end).
    QRect rowRect(int row) const;
    // Repaints the rows on screen (after their data changed in place).
    void refresh();

    // The bars' fractions, one per row; growth over `durationMs`.
    void setFractions(QList<double> fractions, int durationMs = 1200);
    double fraction(int row) const;
    double shownFraction(int row) const;

    // As tall as its rows (a scroll area's own hint is 256 × 192, whatever it holds).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The tallest a list may be before it scrolls itself.
    static constexpr int kMaxHeight = 4'000'000;

Q_SIGNALS:
    void rowClicked(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class PaintedListDelegate;
    void fitHeight();
    int fullHeight() const;
    void grow();

    int m_rowHeight;
    Painter m_painter;
    PaintedListModel* m_model;
    int m_pressed = -1;
    bool m_clickable = false;

    QList<double> m_from;
    QList<double> m_to;
    double m_t = 1;
    bool m_everShown = false;
    QVariantAnimation* m_growth;
};

}
