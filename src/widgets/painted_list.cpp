/*
 * Builds a list view whose rows carry no data of their own. A small model only reports a row count
 * and, for screen readers, one text per row, and a delegate hands each visible row's rectangle and
 * its hover, press and last-row state to the owner's painter function. The widget fixes its own
 * height to row count times row height, capped at kMaxHeight, so the enclosing page does the
 * scrolling; only past that cap does its own scroll bar appear. Optional bars move from their
 * shown length to new fractions through one shared progress value, m_t, which a QVariantAnimation
 * drives from 0 to 1.
 */
#include "widgets/painted_list.h"

#include "toolkit/motion.h"

#include <QAbstractListModel>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vornix::ui {

// Rows without data of their own: the painter reads the owner's records by row.
class PaintedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The list is flat: only the invisible root has children, so any valid parent reports zero
    // rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the display role is answered, and only when a text function is set and the row is
        // in range; every other case yields an empty QVariant.
        if (role == Qt::DisplayRole && m_text && index.isValid() && index.row() < m_rows)
            return m_text(index.row());
        return {};
    }
    void setRows(int rows)
    {
        // A full reset rather than row inserts, since rows hold no state; attached views drop
        // their indexes and lay the rows out again.
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    // Public so PaintedList can read and set these directly; m_rows is what PaintedList::rowCount
    // returns.
    int m_rows = 0;
    PaintedList::Text m_text;
};

class PaintedListDelegate : public QStyledItemDelegate {
public:
    explicit PaintedListDelegate(PaintedList* list) : QStyledItemDelegate(list), m_list(list) {}

    // Every row asks for the list's current row height, which setRowHeight can change; with
    // uniform sizes the view takes this from the first row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, m_list->m_rowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // With no painter set, rows stay blank and the transparent viewport shows through.
        if (!m_list->m_painter)
            return;
        PaintedList::RowState state;
        // Hover and press appear only on a clickable list; hover comes from the style option,
        // which needs the WA_Hover attribute that setClickable turns on.
        state.hovered = m_list->m_clickable && (option.state & QStyle::State_MouseOver);
        state.pressed = m_list->m_clickable && index.row() == m_list->m_pressed;
        // Flags the final row so the painter can draw it differently.
        state.last = index.row() == m_list->rowCount() - 1;
        // Whatever the painter changes (pen, brush, clip, transform) is undone before the next row
        // is drawn.
        p->save();
        m_list->m_painter(*p, option.rect, index.row(), state);
        p->restore();
    }

private:
    PaintedList* m_list;
};

// Row height is kept at least 1, so the height arithmetic never works with zero or negative rows.
PaintedList::PaintedList(int rowHeight, QWidget* parent) : RowList(parent), m_rowHeight(std::max(1, rowHeight))
{
    m_model = new PaintedListModel(this);
    setModel(m_model);
    setItemDelegate(new PaintedListDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only rows that open are a stop of Tab.
    setFocusPolicy(Qt::NoFocus);
    // Whatever RowList routes to this press callback becomes rowClicked, and the callback reports
    // it handled by returning true.
    setPress([this](int row, int) {
        Q_EMIT rowClicked(row);
        return true;
    });
    // Both bars start off; fitHeight turns the vertical one on only when the rows outgrow
    // kMaxHeight.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per-pixel scrolling, so the list moves smoothly rather than by whole rows when it scrolls
    // itself.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The height is fixed by fitHeight, not negotiated with the parent layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The transparent viewport and style sheet let whatever lies behind the list show between the
    // painted rows.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // Mouse clicks reach rowClicked only on clickable lists; a click below the last row has an
    // invalid index and is ignored.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_clickable && index.isValid())
            Q_EMIT rowClicked(index.row());
    });

    // One animation serves every bar: it moves m_t from 0 to 1, and shownFraction interpolates
    // each row from m_from to m_to with it.
    m_growth = new QVariantAnimation(this);
    m_growth->setStartValue(0.0);
    m_growth->setEndValue(1.0);
    m_growth->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_growth, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        viewport()->update();
    });
    // The list starts with zero rows, so it begins zero pixels tall.
    fitHeight();
}

PaintedList::~PaintedList() = default;

void PaintedList::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    viewport()->update();
}

void PaintedList::setText(Text text) { m_model->m_text = std::move(text); }

void PaintedList::setClickable(bool clickable)
{
    m_clickable = clickable;
    setOpenable(clickable);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setMouseTracking(clickable);
    // Without WA_Hover the viewport gets no hover events, and State_MouseOver never reaches the
    // delegate.
    viewport()->setAttribute(Qt::WA_Hover, clickable);
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PaintedList::setRowCount(int rows)
{
    rows = std::max(0, rows);
    // A press in progress may point at a row that no longer exists, so it is dropped.
    m_pressed = -1;
    // With the same count the model is left alone and the rows are only repainted, since their
    // data may have changed in place.
    if (rows != m_model->m_rows)
        m_model->setRows(rows);
    else
        viewport()->update();
    fitHeight();
}

int PaintedList::rowCount() const { return m_model->m_rows; }

void PaintedList::setRowHeight(int height)
{
    height = std::max(1, height);
    if (height == m_rowHeight)
        return;
    m_rowHeight = height;
    // Uniform rows take their height from the first row's hint: lay them out again.
    scheduleDelayedItemsLayout();
    fitHeight();
}

// Multiplies in 64 bits so large counts can't overflow int: 1,000,000 rows × 48 px gives
// 48,000,000, which is capped to 4,000,000.
int PaintedList::fullHeight() const { return int(std::min<qint64>(qint64(rowCount()) * m_rowHeight, kMaxHeight)); }

void PaintedList::fitHeight()
{
    // Past the cap the list can't show all its rows at its own height, so it scrolls them itself.
    const bool scrolls = qint64(rowCount()) * m_rowHeight > kMaxHeight;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(fullHeight());
    updateGeometry();
}

// The width of 200 is only a hint; the horizontal size policy is Expanding.
QSize PaintedList::sizeHint() const { return QSize(200, fullHeight()); }
QSize PaintedList::minimumSizeHint() const { return QSize(0, fullHeight()); }

QRect PaintedList::rowRect(int row) const
{
    // Out-of-range rows give a null QRect instead of a model index that doesn't exist.
    if (row < 0 || row >= rowCount())
        return {};
    return visualRect(m_model->index(row));
}

void PaintedList::refresh() { viewport()->update(); }

void PaintedList::setFractions(QList<double> fractions, int durationMs)
{
    // NaN and infinities become 0 and the rest are clamped into [0, 1], so 1.4 becomes 1 and -0.2
    // becomes 0.
    for (double& f : fractions)
        f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    // Every bar goes on from the length it shows now.
    QList<double> from(fractions.size(), 0.0);
    for (qsizetype i = 0; i < fractions.size(); ++i)
        from[i] = m_everShown ? shownFraction(int(i)) : 0.0;
    m_from = std::move(from);
    m_to = std::move(fractions);
    // The duration is kept at least 1 ms.
    m_growth->setDuration(std::max(1, durationMs));
    if (m_everShown)
        grow();
    viewport()->update();
}

void PaintedList::grow()
{
    // Stopping first lets the run start over from m_t = 0 with the new start and target lists.
    m_growth->stop();
    // When the list is hidden or motion is reduced, the bars jump straight to their targets.
    if (!isVisible() || toolkit::Motion::reduced()) {
        m_t = 1;
        viewport()->update();
        return;
    }
    m_t = 0;
    m_growth->start();
}

// The target, not what is drawn now; rows past the list give 0.
double PaintedList::fraction(int row) const { return row >= 0 && row < m_to.size() ? m_to[row] : 0.0; }

double PaintedList::shownFraction(int row) const
{
    if (row < 0 || row >= m_to.size())
        return 0.0;
    // A row with no recorded start grows from 0. From 0.2 to 0.8 at m_t = 0.5, the result is 0.2 +
    // 0.6 × 0.5 = 0.5.
    const double from = row < m_from.size() ? m_from[row] : 0.0;
    return from + (m_to[row] - from) * m_t;
}

void PaintedList::showEvent(QShowEvent* event)
{
    RowList::showEvent(event);
    // Only the first show animates; later shows keep the bars as they stand.
    if (!m_everShown) {
        m_everShown = true;
        grow();  // the bars grow in from 0 the first time the list appears
    }
}

void PaintedList::mousePressEvent(QMouseEvent* event)
{
    if (m_clickable) {
        // The pressed row is recorded before RowList handles the press, so the delegate draws it
        // pressed; a press outside any row stores -1.
        const QModelIndex index = indexAt(event->position().toPoint());
        m_pressed = index.isValid() ? index.row() : -1;
        viewport()->update();
    }
    RowList::mousePressEvent(event);
}

void PaintedList::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the click and any rowClicked it leads to happen while the
    // row still counts as pressed.
    RowList::mouseReleaseEvent(event);
    if (m_pressed >= 0) {
        m_pressed = -1;
        viewport()->update();
    }
}

void PaintedList::leaveEvent(QEvent* event)
{
    RowList::leaveEvent(event);
    // Repaints so the hover highlight of the row last under the pointer is cleared.
    viewport()->update();
}

}
