/*
 * Gives a list view keyboard control over its current row and over one focused button inside that
 * row. A ButtonRect callback places each button. Enter, Space and Delete reach the press callback
 * through press(). A focus ring marks either the row or the focused button. For screen readers, a
 * factory installed once builds RowListAccessible. It hands out one RowAccessible per row, and
 * each row registers its RowButtonAccessible children when they are first asked for. The whole
 * tree is dropped on rowsRenumbered, because every interface holds a fixed row index. tellFocus
 * and tellChecked announce focus moves and tick changes on the current row.
 */
#include "widgets/row_list.h"

#include "toolkit/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

namespace vornix::ui {
namespace {

// The colour of the two-pixel ring that paintEvent draws around the current row or its focused
// button.
const QColor kRing(0x1A, 0x56, 0xDB);

class RowAccessible;

// A button of a row: pressing it runs what a click on it runs.
class RowButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `which` indexes buttonNames(). `rowIndex` is fixed at creation, so the parent row drops this
    // interface when rows are renumbered.
    RowButtonAccessible(RowList* list, QAccessibleInterface* row, int rowIndex, int which)
        : m_list(list), m_row(row), m_rowIndex(rowIndex), m_which(which)
    {
    }

    // This turns false once the list is destroyed (the QPointer clears) or once the row index
    // falls past the row count, for example after rows are removed.
    bool isValid() const override { return m_list && m_rowIndex < m_list->rows(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_row; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_list)
            return {};
        // QStringList::value gives an empty name when `which` is out of range.
        return m_list->buttonNames().value(m_which);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_list->buttonRect(m_rowIndex, m_which);
        // buttonRect is in viewport coordinates, and readers expect screen coordinates. Only the
        // top-left corner is mapped, and the size is kept.
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PushButton; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        // This button is focused only while the list has focus, this row is current and the list's
        // focused button is this one.
        if (m_list && m_list->hasFocus() && m_list->currentRow() == m_rowIndex && m_list->focusedButton() == m_which)
            s.focused = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Only the action interface is exposed; every other interface type gives null.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // RowList::press checks the press callback and the row range again before running
        // anything.
        if (name == pressAction() && isValid())
            m_list->press(m_rowIndex, m_which);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<RowList> m_list;
    QAccessibleInterface* m_row;
    int m_rowIndex;
    int m_which;
};

// One row: named with its text; its buttons are its children.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(RowList* list, QAccessibleInterface* parent, int row) : m_list(list), m_parent(parent), m_row(row) {}
    // Deletes every button interface this row registered, found by the ids kept in m_buttons.
    ~RowAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_buttons))
            QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return m_list && m_row < m_list->rows(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent->window(); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Hit-tests only the buttons, by their screen rects. Null means the point is on the row
        // itself, and RowListAccessible::childAt then returns the row.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface* parent() const override { return m_parent; }
    // The const_cast is needed because child() is const; the buttons are made lazily through the
    // mutable cache.
    QAccessibleInterface* child(int index) const override
    {
        if (!m_list || index < 0 || index >= childCount())
            return nullptr;
        if (const auto it = m_buttons.constFind(index); it != m_buttons.cend())
            return QAccessible::accessibleInterface(*it);
        // The interface is registered with QAccessible and its id is stored, so the next call for
        // this index returns the same interface.
        auto* button = new RowButtonAccessible(m_list, const_cast<RowAccessible*>(this), m_row, index);
        m_buttons.insert(index, QAccessible::registerAccessibleInterface(button));
        return button;
    }
    int childCount() const override { return m_list ? int(m_list->buttonNames().size()) : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only buttons already made can be found; any other interface gives -1.
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return m_list->rowText(m_row);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates; it is mapped to the screen like the button rects.
        const QRect r = m_list->visualRect(m_list->model()->index(m_row, 0));
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        // The row itself is focused only while no button inside it is focused (focusedButton() <
        // 0).
        if (m_list && m_list->hasFocus() && m_list->currentRow() == m_row && m_list->focusedButton() < 0)
            s.focused = true;
        // A row with a tick box (the model's check state) is said as ticked or not.
        if (isValid()) {
            const QVariant check = m_list->model()->index(m_row, 0).data(Qt::CheckStateRole);
            if (check.isValid()) {
                s.checkable = true;
                s.checked = check.toInt() == Qt::Checked;
            }
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The press action is offered only when the list is openable, which matches press(), since
        // that refuses row presses otherwise.
        if (t == QAccessible::ActionInterface && m_list && m_list->openable())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_list->press(m_row, -1);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<RowList> m_list;
    QAccessibleInterface* m_parent;
    int m_row;
    mutable QHash<int, QAccessible::Id> m_buttons;
};

// The list: one child per row, made when a reader asks for it and dropped when the rows change.
class RowListAccessible : public QAccessibleWidget {
public:
    explicit RowListAccessible(RowList* list) : QAccessibleWidget(list, QAccessible::List)
    {
        // Row numbers shift: children are made again when next asked for.
        m_renumbered = QObject::connect(list, &RowList::rowsRenumbered, list, [this] { drop(); });
    }
    ~RowListAccessible() override
    {
        QObject::disconnect(m_renumbered);
        drop();
    }

    RowList* list() const { return static_cast<RowList*>(widget()); }

    int childCount() const override { return list()->rows(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto* self = const_cast<RowListAccessible*>(this);
        // Row interfaces are built only when a reader asks for that index.
        return m_rows.at(index, [self, index] { return new RowAccessible(self->list(), self, index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_rows.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Readers pass screen coordinates. They are mapped into the viewport to find the row, and
        // the row is then asked for a button under the same screen point.
        const QPoint p = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(p);
        if (!index.isValid())
            return nullptr;
        QAccessibleInterface* row = child(index.row());
        if (QAccessibleInterface* button = row->childAt(x, y))
            return button;
        return row;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int row = list()->currentRow();
        // There is no focus child while the list lacks focus or has no current row.
        if (!list()->hasFocus() || row < 0)
            return nullptr;
        QAccessibleInterface* r = child(row);
        const int button = list()->focusedButton();
        // Example: with current row 2 and focused button 1, this returns child(2)->child(1). With
        // no button focused (-1), it returns the row.
        return button >= 0 && r ? r->child(button) : r;
    }

private:
    void drop() { m_rows.drop(); }

    mutable toolkit::AccessibleChildren m_rows;
    QMetaObject::Connection m_renumbered;
};

QAccessibleInterface* rowListFactory(const QString&, QObject* object)
{
    // Any other object gives null, so other factories and the default handling can take it.
    if (auto* list = qobject_cast<RowList*>(object))
        return new RowListAccessible(list);
    return nullptr;
}

}

RowList::RowList(QWidget* parent) : QListView(parent)
{
    // The static local runs this lambda once, so the factory is installed only on the first
    // RowList construction.
    static const bool installed = [] {
        QAccessible::installFactory(rowListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Tab reaches the list; a click does not take the focus, so a mouse user sees no ring.
    setFocusPolicy(Qt::TabFocus);
    // The keys scroll to the current row; nothing else moves the list.
    setAutoScroll(false);
}

RowList::~RowList() = default;

// `names` sets both the button count and each button's accessible name. `where` maps a row's
// visual rect and a button index to that button's rect.
void RowList::setButtons(QStringList names, ButtonRect where)
{
    m_buttons = std::move(names);
    m_where = std::move(where);
}

QRect RowList::buttonRect(int row, int which) const
{
    // Gives an empty rect when there is no model, no placement callback, or the row is out of
    // range.
    if (!model() || !m_where || row < 0 || row >= rows())
        return {};
    return m_where(visualRect(model()->index(row, 0)), which);
}

void RowList::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    if (!model)
        return;
    // After the rows change under it (a row removed, a search), the current row stays at its
    // place: the next row, or the last when it was the last.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_keptRow = currentRow(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // std::exchange clears the saved row so it is used only once. Example: row 5 of 6 is
        // current and the reset leaves 4 rows, so min(5, 3) makes row 3, the last, current.
        const int kept = std::exchange(m_keptRow, -1);
        // Any focused button belonged to the old row, so focus returns to the row itself.
        m_focusedButton = -1;
        if (kept >= 0 && rows() > 0)
            setCurrentRow(std::min(kept, rows() - 1));
    });
    connect(model, &QAbstractItemModel::dataChanged, this, &RowList::tellChecked);
    connect(model, &QAbstractItemModel::modelReset, this, &RowList::rowsRenumbered);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowList::rowsRenumbered);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RowList::rowsRenumbered);
    // The signal is sent once at once, so accessible rows built for a previous model are dropped.
    Q_EMIT rowsRenumbered();
}

QString RowList::rowText(int row) const
{
    if (!model() || row < 0 || row >= rows())
        return {};
    const QModelIndex index = model()->index(row, 0);
    const QString text = index.data(Qt::AccessibleTextRole).toString();
    // The accessible text role wins; the display text is used only when that role is empty.
    return text.isEmpty() ? index.data(Qt::DisplayRole).toString() : text;
}

int RowList::rows() const { return model() ? model()->rowCount() : 0; }

int RowList::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void RowList::setCurrentRow(int row)
{
    if (!model() || row < 0 || row >= rows())
        return;
    setCurrentIndex(model()->index(row, 0));
}

bool RowList::press(int row, int which)
{
    if (!m_press || row < 0 || row >= rows())
        return false;
    // A negative `which` means the row itself. Such a press is refused unless the list is
    // openable; otherwise the callback's result is returned.
    if (which < 0 && !m_openable)
        return false;
    return m_press(row, which);
}

int RowList::pageRows() const
{
    // Row 0's height is taken for every row. max(1, …) keeps the division below away from zero
    // when the hint is 0 or -1.
    const int rowHeight = std::max(1, sizeHintForRow(0));
    // The list may be taller than the screen and scrolled by the page: a page is what shows.
    int shown = visibleRegion().boundingRect().height();
    // When none of the list shows (an empty visible region), the viewport height is used instead.
    if (shown <= 0)
        shown = viewport()->height();
    // One row less than fits, so a row of the old page stays in view. Example: 400 px shown with
    // 48 px rows gives 8 - 1 = 7.
    return std::max(1, shown / rowHeight - 1);
}

void RowList::keyPressEvent(QKeyEvent* event)
{
    const int n = rows();
    const int row = currentRow();
    if (n == 0) {
        // With no rows there is nothing to move to, and moveTo's clamp needs at least one row.
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    // With no current row, Up and Down both land on row 0. Every target is clamped by moveTo, so
    // PageUp from row 3 with 7-row pages gives -4, which becomes 0.
    case Qt::Key_Up: moveTo(row < 0 ? 0 : row - 1); break;
    case Qt::Key_Down: moveTo(row < 0 ? 0 : row + 1); break;
    case Qt::Key_Home: moveTo(0); break;
    case Qt::Key_End: moveTo(n - 1); break;
    case Qt::Key_PageUp: moveTo(std::max(0, row) - pageRows()); break;
    case Qt::Key_PageDown: moveTo(std::max(0, row) + pageRows()); break;
    // Index -1 is the row itself, and focusButton clamps the target. Left from the first button
    // returns to the row; Right at the last button stays there.
    case Qt::Key_Left: focusButton(m_focusedButton - 1); break;
    case Qt::Key_Right: focusButton(m_focusedButton + 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Presses the focused button, or the row itself when no button is focused (-1).
        if (row >= 0)
            press(row, m_focusedButton);
        break;
    case Qt::Key_Delete:
        // Delete acts only when a delete button index (>= 0) has been set.
        if (row >= 0 && m_deleteButton >= 0)
            press(row, m_deleteButton);
        break;
    // Other keys keep QListView's handling, including its own accept or ignore, so this returns
    // before the accept below.
    default: QListView::keyPressEvent(event); return;
    }
    event->accept();
}

void RowList::moveTo(int row)
{
    // Callers guarantee at least one row, so the upper bound rows() - 1 is never below 0.
    row = std::clamp(row, 0, rows() - 1);
    m_focusedButton = -1;
    // An unchanged row emits no currentChanged, so this repaint is what clears a ring that was
    // drawn around a button.
    if (row == currentRow())
        viewport()->update();
    setCurrentRow(row);
    reveal(row);
    tellFocus();
}

void RowList::focusButton(int which)
{
    const int row = currentRow();
    if (row < 0 || m_buttons.isEmpty())
        return;
    which = std::clamp(which, -1, int(m_buttons.size()) - 1);
    // An unchanged button triggers no repaint and no accessibility event.
    if (which == m_focusedButton)
        return;
    m_focusedButton = which;
    // The 4 px margin covers the button ring, which is drawn 2 px outside the button's rect.
    viewport()->update(visualRect(currentIndex()).adjusted(-4, -4, 4, 4));
    tellFocus();
}

void RowList::reveal(int row)
{
    const QModelIndex index = model()->index(row, 0);
    scrollTo(index);
    // A list as tall as its rows is scrolled by the page around it.
    const QRect r = visualRect(index);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) {
            const QPoint centre = viewport()->mapTo(scroll->widget(), r.center());
            // Only the nearest scroll area is moved. ensureVisible takes coordinates in its
            // content widget, and the vertical margin of half the row plus 8 px brings the whole
            // row into view with some room.
            scroll->ensureVisible(centre.x(), centre.y(), 0, r.height() / 2 + 8);
            break;
        }
    }
}

void RowList::tellFocus()
{
    // Announces the row or button that focusChild() reports, and only while the list has focus and
    // a reader is active.
    if (!hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* focus = iface ? iface->focusChild() : nullptr;
    if (!focus)
        return;
    QAccessibleEvent event(focus, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// A tick given or taken on the current row is said at once, as for a check box.
void RowList::tellChecked(const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles)
{
    const int row = currentRow();
    // This gives up unless the current row lies in the changed range and the roles are empty
    // (which means any role) or include the check state.
    if (!QAccessible::isActive() || row < top.row() || row > bottom.row()
        || !(roles.isEmpty() || roles.contains(Qt::CheckStateRole)))
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this);
    QAccessibleInterface* item = iface ? iface->child(row) : nullptr;
    if (!item)
        return;
    QAccessible::State changed;
    // The event only says the checked state changed; readers take the new value from
    // RowAccessible::state.
    changed.checked = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}

void RowList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    m_focusedButton = -1;
    // On gaining focus, focus returns to the row itself, and row 0 becomes current when there is
    // none yet.
    if (!currentIndex().isValid() && rows() > 0)
        setCurrentRow(0);
    tellFocus();
}

void RowList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (previous.isValid())
        viewport()->update(visualRect(previous).adjusted(-4, -4, 4, 4));
}

void RowList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    const int row = currentRow();
    if (!hasFocus() || row < 0)
        return;
    // Inset by 1 px so the 2 px pen stays inside the row's rect. The base class paints first, so
    // the ring lies on top of the rows.
    QRect ring = visualRect(currentIndex()).adjusted(1, 1, -1, -1);
    if (m_focusedButton >= 0 && m_where)
        ring = buttonRect(row, m_focusedButton).adjusted(-2, -2, 2, 2);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRing, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(ring), 10, 10);
}

}
