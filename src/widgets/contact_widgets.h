#pragma once

#include "data/contacts.h"
#include "data/sender_ids.h"
#include "toolkit/completion.h"
#include "widgets/labels.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace vornix::ui {

// Colour pairs of the contact pages' action buttons and tiles.
namespace contactColors {
inline const QList<QColor> indigoBlue{QColor(0x63, 0x66, 0xF1), QColor(0x3B, 0x82, 0xF6)};
inline const QList<QColor> pinkRose{QColor(0xEC, 0x48, 0x99), QColor(0xF4, 0x3F, 0x5E)};
inline const QColor danger{0xEF, 0x44, 0x44};
inline const QColor view{0x3B, 0x82, 0xF6};
inline const QColor slate400{0x94, 0xA3, 0xB8};
}

// Asks before a removal in a modal dialog: "Cancel" and a red button labelled `action`. True only
// for the red button; Cancel, a click outside and Esc give false. With `icon`, that icon in red
// on a light red square heads the dialog.
QCoro::Task<bool> confirmDelete(QWidget* context, QString message, QString title,
                                QString action = QStringLiteral("Delete"), QString icon = {});

// The frame of a form sheet: the title with a close cross, then the form. A busy form keeps its
// sheet open: the cross, the scrim and Esc do nothing until it is idle again.
class FormSheet : public QWidget {
    Q_OBJECT
public:
    FormSheet(const QString& title, QWidget* form, QWidget* parent = nullptr);

    QWidget* form() const { return m_form; }
    QToolButton* closeButton() const { return m_close; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    // The sheet frame holding `inside`, or null.
    static FormSheet* of(const QWidget* inside);

private:
    QWidget* m_form;
    QToolButton* m_close;
    bool m_busy = false;
};

// Opens `form` in a bottom sheet that may take the window's height, under `title`. Gives what the
// form closes its sheet with (closeOverlay(form, value)); the cross and other dismissals give none.
QCoro::Task<toolkit::Outcome> showFormSheet(QWidget* context, QWidget* form, QString title);

// The largest contact file.
inline constexpr qint64 kContactFileMaxBytes = 2 * 1024 * 1024;

// One .csv or .txt file of at most 2 MB from the file chooser. Reports its refusals and the
// chooser's failure itself (red results, while `context` is still shown) and then gives none.
QCoro::Task<std::optional<data::PickedUpload>> pickContactFile(QWidget* context);

// The tile of a form's contact file; a click anywhere runs the pick action, also with a file
// shown, so picking again replaces it.
class FilePickBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilePickBox(const QString& hint, QWidget* parent = nullptr);

    void setPicked(std::optional<data::PickedUpload> picked);
    const std::optional<data::PickedUpload>& picked() const { return m_picked; }
    void setOnPick(std::function<void()> onPick);
    QString firstLine() const;
    QString secondLine() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hint;
    std::optional<data::PickedUpload> m_picked;
    std::function<void()> m_onPick;
};

// A 38 × 38 outlined icon button (red to delete, blue to view).
class DangerIconButton : public QAbstractButton {
    Q_OBJECT
public:
    DangerIconButton(const QString& tooltip, const QString& icon, const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    QSize sizeHint() const override { return {38, 38}; }

    // The painting, shared with list delegates that draw the button in their rows.
    static void paint(QPainter& p, const QRectF& rect, const QString& icon, const QColor& color, bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_color;
};

// The full-width action button of the contact pages: a gradient while it can be pressed, flat
// grey without an action or while busy (a spinner takes the icon's place). Labels are literal.
class GradientButton : public QAbstractButton {
    Q_OBJECT
public:
    GradientButton(const QString& label, const QString& icon, QList<QColor> colors, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // Empty disables the button.
    void setOnPressed(std::function<void()> onPressed);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Has an action and is not busy.
    bool isActive() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QString m_label;
    QString m_icon;
    QList<QColor> m_colors;
    std::function<void()> m_onPressed;
    bool m_busy = false;
    qreal m_spin = 0;
    QVariantAnimation* m_spinner = nullptr;
};

// A square of `size` with corners of 0.3 × size, a top-left to bottom-right gradient and a white
// icon at 0.42 × size.
class GradientTile : public QWidget {
    Q_OBJECT
public:
    GradientTile(const QString& icon, QList<QColor> colors, int size = 42, QWidget* parent = nullptr);

    static void paint(QPainter& p, const QRectF& rect, const QString& icon, const QList<QColor>& colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QList<QColor> m_colors;
};

// The note where a list or a panel has nothing to show, all centred: an icon, a bold title and
// a text, the first two optional. The contact lists' look (a grey icon over grey text, 44 px of
// space above and below) unless another is given.
class EmptyNote : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int iconPx = 40;
        QColor iconColour = contactColors::slate400;
        double titlePx = 0;  // 0: no title
        bool titleSpans = false;  // the title spans the column, its text centred; else it takes its own width
        double textPx = 14;
        QColor textColour = contactColors::slate400;
        Qt::Alignment textAlign = Qt::AlignCenter;
        QMargins margins{12, 44, 12, 44};
        int spacing = 10;
        int panelPadding = 0;  // more than 0: the note stands on a white panel with this padding
        LabelKind kind = LabelKind::fixed;
    };
    // A panel's one grey line, `margin` px above and below.
    static Look line(int margin = 28);
    // A white panel (`padding` inside) holding an icon in `iconColour` over a bold title and a
    // grey line.
    static Look panel(const QColor& iconColour, double titlePx, int spacing, int iconPx = 44, int padding = 24);

    EmptyNote(const QString& icon, const QString& text, QWidget* parent = nullptr);
    EmptyNote(const QString& icon, const QString& title, const QString& text, const Look& look,
              QWidget* parent = nullptr);

    void set(const QString& icon, const QString& text);
    void setTitle(const QString& title);
    void setText(const QString& text);
    QString title() const;
    QString text() const;
    QString icon() const { return m_iconName; }
    QLabel* titleLine() const { return m_title; }
    QLabel* textLine() const { return m_text; }
    // Where a page adds what stands under the note (a button): the panel's column, or the note's.
    QVBoxLayout* column() const { return m_column; }

private:
    Look m_look;
    QVBoxLayout* m_column;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text;
    QString m_iconName;
};

// Red (error) or green result at the foot of the window; replaces the one showing.
void contactResult(const QWidget* context, const QString& message, bool error = false);

// The rows of `contacts` whose number holds `search` trimmed (exact, case-sensitive); all of them
// for an empty text.
QList<int> filterContacts(const QList<data::Contact>& contacts, const QString& search);

// Contact ids ticked in the order of ticking, with a set for the look-ups of painting.
class ContactSelection {
public:
    const QList<qint64>& ids() const { return m_order; }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    bool contains(qint64 id) const { return m_set.contains(id); }
    void add(qint64 id);
    // Room for `count` ids in all, before many adds (Select All): growing the set step by step
    // rehashes it again and again, which grew faster than the list.
    void reserve(qsizetype count);
    void remove(qint64 id);
    void clear();
    // Drops the ids that `contacts` no longer holds, keeping the order of the others.
    void keepOnly(const QList<data::Contact>& contacts);

private:
    QList<qint64> m_order;
    QSet<qint64> m_set;
};

// The shown contacts of a list page: the loaded list in the service's order, filtered. With a
// selection the rows are checkable and show its ticks.
class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ContactListModel(QObject* parent = nullptr);

    // Resets the rows only when the list or the filter changed.
    void set(const QList<data::Contact>& contacts, const QString& search);
    void setSelection(const ContactSelection* selection) { m_selection = selection; }
    // The selection changed: repaint the ticks.
    void selectionChanged();

    const data::Contact& contactAt(int row) const { return m_all[m_shown[row]]; }
    const QList<int>& shownRows() const { return m_shown; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<data::Contact> m_all;
    QList<int> m_shown;
    QString m_search;
    const ContactSelection* m_selection = nullptr;
};

// `input` over its red error line, under the caption `label`. The line is named `errorName` and
// handed back in `error`; it is empty until the form puts a message in it.
QWidget* fieldWithError(const QString& label, QWidget* input, const char* errorName, QLabel*& error);

// A failed save as a form shows it. With field errors from the service, the messages of the keys
// the form knows (`known`) go by key, under their inputs, and every other message once, in the
// answer's order, in the form's box. Without any, the message (of the service, else `fallback`)
// goes under `placeKey`, or in the box when that is empty.
struct FormErrors {
    QHash<QString, QString> byKey;
    QStringList others;
};
FormErrors formErrors(const std::exception_ptr& error, const QStringList& known, const QString& placeKey,
                      const QString& fallback);

}
