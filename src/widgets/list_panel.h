#pragma once

// The parts of the pages that list the account's rows (contacts, groups, sender IDs, users):
// the white panel with its count heading, the number search, the note shown when no row shows,
// and the painted list of rows.

#include "widgets/dashboard/common.h"
#include "widgets/lazy_column.h"
#include "widgets/row_list.h"

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QVBoxLayout;

namespace vornix::ui {

class EmptyNote;
class GradientButton;

// A vertical scroll without a frame or a horizontal bar, see-through so the page's backdrop
// shows; named `name` and holding `content` when they are given.
QScrollArea* clearScroll(QWidget* content = nullptr, const char* name = nullptr);

// A list of painted rows: no frame, no selection, see-through, mouse tracked for the
// delegate's hover; the keyboard and screen readers reach its rows.
RowList* rowList(const char* name);

// "Search numbers": a search field for phone numbers with the search icon in front; with
// `clear`, a trailing "Clear" action too, which empties it.
QLineEdit* numberSearch(QAction** clear = nullptr);

// A list's search shows only for more than five rows; a list that shrank to five hides it, and
// its text goes with it, unannounced.
void limitSearch(QLineEdit* search, qint64 rows);

// The note when none of `rows` shows: `emptyIcon` and `emptyText` for a list without rows, else
// "No numbers match."; the list itself otherwise.
void showRowsOrNote(EmptyNote* note, QWidget* list, qint64 rows, qint64 shown, const QString& emptyIcon,
                    const QString& emptyText);

// A painted row of a list with icon buttons at its end: it keeps where the pointer is for their
// hover, shows their tool tips (`tips`, one a button) and hands a left click on the row to
// `clicked`. Made for a `RowList`, it gives the list its buttons, so the keys and screen readers
// press them as a click does.
class ButtonRowDelegate : public QStyledItemDelegate {
public:
    ButtonRowDelegate(int height, QStringList tips, QObject* parent = nullptr);
    // Hands the buttons to `list`: `deleteButton` is the one the Delete key presses (-1: none),
    // and with `openable` Enter runs `clicked(row, -1)`.
    void attach(RowList* list, int deleteButton, bool openable);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    // Where button `which` sits in `row`.
    virtual QRect buttonRect(const QRect& row, int which) const = 0;
    // A left click on `row`, on button `which` (-1: elsewhere on the row); true when it is taken.
    virtual bool clicked(int row, int which) = 0;
    // Whether the pointer is over `button` of the row that `option` draws.
    bool hovered(const QStyleOptionViewItem& option, const QRect& button) const;

private:
    int m_height;
    QStringList m_tips;
    QPoint m_hover;
};

// A list page's content under the scaffold: its two action buttons side by side over `panel`,
// which takes the height left.
QWidget* listContent(const char* name, GradientButton* left, GradientButton* right, QWidget* panel);

// The panel of a list page: a heading (icon and count line), an optional search field, the note
// shown when no row shows, and the rows.
class ListPanel : public DashPanel {
    Q_OBJECT
public:
    struct Look {
        const char* name;     // the panel's object name
        QString icon;         // the heading's icon, indigo
        const char* heading;  // the count line's object name
        const char* list;     // the list's object name
        QString emptyIcon;    // the note of a list without rows
        QString emptyText;
    };
    explicit ListPanel(const Look& look, QLineEdit* search = nullptr, QWidget* parent = nullptr);

    QLabel* heading() const { return m_heading; }
    EmptyNote* empty() const { return m_empty; }
    RowList* list() const { return m_list; }

    // `count` in the heading; the rows, or the note when none of `rows` shows.
    void show(const QString& count, qint64 rows, qint64 shown);

private:
    QString m_emptyIcon;
    QString m_emptyText;
    QLabel* m_heading;
    EmptyNote* m_empty;
    RowList* m_list;
};

// The cards of a list page, in its scrolling column, built as the page scrolls to them; before
// them, what stands when none shows: `empty` alone, or `empty` for a list without entries and
// `noMatch` for one whose filters leave none.
class CardList : public QObject {
    Q_OBJECT
public:
    CardList(QVBoxLayout* column, QScrollArea* scroll, QWidget* empty, QWidget* noMatch = nullptr,
             QObject* parent = nullptr);

    // Starts over with `shown` cards of a list of `rows` entries.
    void show(qsizetype rows, qsizetype shown, LazyColumn::Builder builder);

private:
    QWidget* m_empty;
    QWidget* m_noMatch;
    LazyColumn* m_lazy;
};

}
