/*
 * Builds the parts of the list pages: the see-through scroll area and row list, the number search
 * and when it shows, the choice between rows and the empty note, a base delegate for rows with
 * buttons, and the panel and card list that put these together. ButtonRowDelegate keeps the
 * pointer from mouse moves. For a left release or a tool tip it tries buttonRect for each tip in
 * turn and hands the row and button to clicked. attach gives the RowList the same rectangles and
 * press, so keys reach the buttons. CardList::show resets its LazyColumn and picks which note
 * stands.
 */
#include "widgets/labels.h"
#include "widgets/list_panel.h"

#include "toolkit/icons.h"
#include "widgets/contact_widgets.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <climits>

namespace vornix::ui {

QScrollArea* clearScroll(QWidget* content, const char* name)
{
    auto* scroll = new QScrollArea;
    if (name)
        scroll->setObjectName(QString::fromLatin1(name));
    // The content follows the viewport's width, and with the horizontal bar off nothing scrolls
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    if (content) {
        scroll->setWidget(content);
        content->setAutoFillBackground(false);  // setWidget turns it on; the backdrop must show through
    }
    return scroll;
}

RowList* rowList(const char* name)
{
    auto* list = new RowList;
    list->setObjectName(QString::fromLatin1(name));
    // With uniform sizes the view takes every row's height from one row, which holds when all rows
    // share a height, as ButtonRowDelegate's sizeHint gives.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->viewport()->setAutoFillBackground(false);
    return list;
}

QLineEdit* numberSearch(QAction** clear)
{
    auto* search = new QLineEdit;
    search->setObjectName(QStringLiteral("contactSearch"));
    search->setPlaceholderText(QStringLiteral("Search numbers"));
    search->setAccessibleName(search->placeholderText());
    // Asks on-screen keyboards for digits and dialling characters only.
    search->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    search->addAction(toolkit::Icons::icon(u"search", colors::grey), QLineEdit::LeadingPosition);
    if (clear) {
        *clear = search->addAction(toolkit::Icons::icon(u"close", colors::grey), QLineEdit::TrailingPosition);
        (*clear)->setObjectName(QStringLiteral("clearSearch"));
        (*clear)->setToolTip(QStringLiteral("Clear"));
        // The clear action empties the field it was added to.
        QObject::connect(*clear, &QAction::triggered, search, &QLineEdit::clear);
    }
    return search;
}

void limitSearch(QLineEdit* search, qint64 rows)
{
    // Five rows hide the search, six show it.
    const bool searchable = rows > 5;
    if (!searchable && !search->text().isEmpty()) {
        // Blocking the field's signals keeps the clearing from emitting textChanged, so nothing
        // listening reacts to it.
        const QSignalBlocker block(search);
        search->clear();
    }
    search->setVisible(searchable);
}

void showRowsOrNote(EmptyNote* note, QWidget* list, qint64 rows, qint64 shown, const QString& emptyIcon,
                    const QString& emptyText)
{
    // With rows 10 and shown 0 the note reads "No numbers match." and the list hides; with rows 0
    // it shows the list's own empty icon and text.
    const bool none = shown == 0;
    note->setVisible(none);
    if (rows == 0)
        note->set(emptyIcon, emptyText);
    else if (none)
        note->set(u"search_off"_qs, QStringLiteral("No numbers match."));
    list->setVisible(!none);
}

ButtonRowDelegate::ButtonRowDelegate(int height, QStringList tips, QObject* parent)
    : QStyledItemDelegate(parent), m_height(height), m_tips(std::move(tips))
{
}

void ButtonRowDelegate::attach(RowList* list, int deleteButton, bool openable)
{
    // The list calls back into this delegate for the button rectangles and for presses, the same
    // functions the mouse path uses.
    list->setButtons(m_tips, [this](const QRect& row, int which) { return buttonRect(row, which); });
    list->setDeleteButton(deleteButton);
    list->setOpenable(openable);
    list->setPress([this](int row, int which) { return clicked(row, which); });
}

QSize ButtonRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, m_height}; }

bool ButtonRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // The pointer is kept from every move, before the release check, so hovered compares against
    // the latest point.
    if (event->type() == QEvent::MouseMove)
        m_hover = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    int which = -1;
    // The first button whose rectangle holds the point wins; with none, which stays -1 and the
    // click goes to clicked as one on the row.
    for (int i = 0; i < m_tips.size() && which < 0; ++i)
        if (buttonRect(option.rect, i).contains(me->position().toPoint()))
            which = i;
    return clicked(index.row(), which);
}

bool ButtonRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        for (int i = 0; i < m_tips.size(); ++i) {
            // The first button under the point shows its tip and takes the event; anywhere else
            // the base class handles it.
            if (buttonRect(option.rect, i).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), m_tips[i], view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool ButtonRowDelegate::hovered(const QStyleOptionViewItem& option, const QRect& button) const
{
    // Both the style's mouse-over state for this row and the kept point are needed, since one
    // point serves every row.
    return (option.state & QStyle::State_MouseOver) && button.contains(m_hover);
}

QWidget* listContent(const char* name, GradientButton* left, GradientButton* right, QWidget* panel)
{
    auto* widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(name));
    // 16 px margins all round and 16 between the button row and the panel; stretch 1 gives the
    // panel the height left.
    auto* content = layoutOn<QVBoxLayout>(widget, {16, 16, 16, 16}, 16);
    auto* buttons = nestedLayout<QHBoxLayout>(12);
    buttons->addWidget(left);
    buttons->addWidget(right);
    content->addLayout(buttons);
    content->addWidget(panel, 1);
    return widget;
}

ListPanel::ListPanel(const Look& look, QLineEdit* search, QWidget* parent)
    : DashPanel(16, std::nullopt, parent), m_emptyIcon(look.emptyIcon), m_emptyText(look.emptyText)
{
    setObjectName(QString::fromLatin1(look.name));
    auto* column = contentLayout();
    column->setSpacing(12);
    auto* headingRow = nestedLayout<QHBoxLayout>(8);
    auto* icon = new QLabel;
    toolkit::Icons::apply(icon, look.icon, 20, QColor(0x4F, 0x46, 0xE5));
    m_heading = new QLabel;
    m_heading->setObjectName(QString::fromLatin1(look.heading));
    // Plain text, so a count's text is never read as markup.
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(pxFont(16, QFont::Bold));
    setTextColor(m_heading, colors::nearBlack);
    headingRow->addWidget(icon);
    headingRow->addWidget(m_heading, 1);
    column->addLayout(headingRow);
    if (search)
        column->addWidget(search);
    // Made with the look's empty icon and text; show changes its message when rows exist but none
    // shows.
    m_empty = new EmptyNote(m_emptyIcon, m_emptyText);
    column->addWidget(m_empty);
    m_list = rowList(look.list);
    column->addWidget(m_list, 1);
}

void ListPanel::show(const QString& count, qint64 rows, qint64 shown)
{
    m_heading->setText(count);
    showRowsOrNote(m_empty, m_list, rows, shown, m_emptyIcon, m_emptyText);
}

CardList::CardList(QVBoxLayout* column, QScrollArea* scroll, QWidget* empty, QWidget* noMatch, QObject* parent)
    : QObject(parent), m_empty(empty), m_noMatch(noMatch)
{
    // The notes sit above the cards, and the stretch after them keeps few cards at the top.
    column->addWidget(empty);
    if (noMatch)
        column->addWidget(noMatch);
    auto* cards = nestedLayout<QVBoxLayout>(12);
    column->addLayout(cards);
    column->addStretch(1);
    m_lazy = new LazyColumn(cards, scroll, this);
}

void CardList::show(qsizetype rows, qsizetype shown, LazyColumn::Builder builder)
{
    // shown is capped at INT_MAX since LazyColumn counts in int.
    m_lazy->reset(int(std::min<qsizetype>(shown, INT_MAX)), std::move(builder));
    // With a noMatch note: rows 0 shows empty, rows 8 with shown 0 shows noMatch; without one,
    // empty shows whenever shown is 0.
    m_empty->setVisible(m_noMatch ? rows == 0 : shown == 0);
    if (m_noMatch)
        m_noMatch->setVisible(rows > 0 && shown == 0);
}

}
