#pragma once

// The shared kit of the service pages: the page frame, the load/error view, result messages,
// the send confirmation, the kind header, list pickers, the message box with its counter,
// status pills, count chips and the file-upload tile. Pages pass everything in and hear back
// through callbacks; none of these hold service data of their own.

#include "data/sender_ids.h"
#include "data/sms.h"
#include "platform/async.h"
#include "widgets/app_drawer.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QVariantAnimation;

namespace vornix::data {
class Session;
}

namespace vornix::ui {

class BusySpinner;
class NetworkBackground;

// Reports the outcome of an action in the floating message of the navigator enclosing
// `context`: green for 4 s, or red for 5 s when `error`. Hides the message showing first.
void showResult(const QWidget* context, QString message, bool error = false);

// A button's text that shows "&" as it is, not as a shortcut mark.
inline QString buttonText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// A blank service message counts as none.
inline QString messageOr(const QString& message, const QString& fallback)
{
    return message.trimmed().isEmpty() ? fallback : message;
}

// The text to show for a failed call: the service's message, or `fallback` for a blank one and
// for any failure that is not the service's.
QString failureMessage(const std::exception_ptr& failure, const QString& fallback);

// Puts `text` on the clipboard of the UI services and tells `label` + " copied" in a plain
// floating message for `durationMs`, in place of the one showing.
void copyToClipboard(const QWidget* context, const QString& text, const QString& label, int durationMs);

// Asks before a send or a schedule in a bottom sheet: title, the (label, value) rows, the
// message in a box of at most 160 px, the confirm button and "Cancel". True only on confirm;
// "Cancel" and every dismissal give false.
QCoro::Task<bool> confirmSend(const QWidget* context, QString confirmLabel, QString message,
                              QList<QPair<QString, QString>> rows, QString title);

// The page frame: a title bar (menu button with a session, else a back button), the body over
// the light network background, an optional floating button and bar part, and an optional
// refresh action (bar button and F5).
class SmsScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;
    static constexpr int kBarHeightWithSubtitle = 62;

    // With a session the page has the side drawer for `place` and `currentPath`; without one it
    // has a back button that goes through the navigator's back action (the page's canPop()).
    SmsScaffold(data::Session* session, DrawerPlace place, std::optional<QString> currentPath, QString title,
                QString subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);  // empty: no subtitle, 56 px bar
    // The page content, in front of the background (replaces and deletes an earlier one).
    void setBody(QWidget* body);
    // The floating action button at the bottom right (replaces and deletes an earlier one).
    void setFloatingButton(QWidget* button);
    // A part under the title bar (a tab bar, a selector) in place of the bar's bottom line.
    void setBottom(QWidget* bottom);
    // The refresh action; while it runs a spinner stands in for its button and presses do
    // nothing. An empty function removes the button.
    void setRefreshAction(std::function<QCoro::Task<void>()> refresh);
    // Runs the refresh action as the button and F5 do; nothing while one runs.
    void refresh();
    bool refreshing() const { return m_refreshing; }
    // Opens the drawer (the menu button); nothing without a session.
    void openDrawer();

    QWidget* titleBar() const { return m_bar; }
    QWidget* body() const { return m_body; }
    NetworkBackground* background() const { return m_background; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<void> runRefresh(QPointer<SmsScaffold> self, std::function<QCoro::Task<void>()> action);
    void renderRefresh();
    void placeFloating();
    void updateBarHeight();

    data::Session* m_session;
    DrawerPlace m_place;
    std::optional<QString> m_currentPath;
    QWidget* m_bar;
    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_lead;  // menu or back
    QToolButton* m_refreshButton;
    BusySpinner* m_refreshSpinner;
    QWidget* m_barLine;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_bottom;
    NetworkBackground* m_background;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_floating;
    std::function<QCoro::Task<void>()> m_refresh;
    bool m_refreshing = false;
};

// A page's first load: a centred spinner while `error` is none; else a cloud-off icon, the
// error and "Try again", which runs the retry action.
class LoadState : public QWidget {
    Q_OBJECT
public:
    explicit LoadState(std::optional<QString> error = std::nullopt, std::function<void()> onRetry = {},
                       QWidget* parent = nullptr);

    void setError(std::optional<QString> error);
    const std::optional<QString>& error() const { return m_error; }
    void setOnRetry(std::function<void()> onRetry);
    // Stands in for `content` until it is loaded, with `error` once a load failed; gives `loaded`.
    bool showFor(QWidget* content, bool loaded, const std::optional<QString>& error);

private:
    std::optional<QString> m_error;
    std::function<void()> m_onRetry;
    BusySpinner* m_spinner;
    QWidget* m_errorBox;
    QLabel* m_errorText;
};

// The body of a page that loads what it shows. The page holds only `scaffold`; the body starts
// with the load state ("loadState"), whose "Try again" runs `load` as work named `what`. The page
// adds its content to `layout` and then hands `widget` to the scaffold.
struct LoadingBody {
    QWidget* widget;
    QVBoxLayout* layout;
};
LoadingBody loadingBody(QWidget* page, SmsScaffold* scaffold, LoadState*& state,
                        std::function<QCoro::Task<void>()> load, const char* what);

// The same for a page whose content is one column in a glass scroll, which the scaffold's
// refresh runs `load` for too. The page fills `column` (in a widget named `name`) and shows
// `scroll` (named `scrollName`) once it has loaded.
struct ScrollingBody {
    QVBoxLayout* column;
    QWidget* scroll;
};
ScrollingBody scrollingBody(QWidget* page, SmsScaffold* scaffold, LoadState*& state,
                            std::function<QCoro::Task<void>()> load, const char* what, const char* name,
                            const char* scrollName);

// The send page's kind header: a 52 px tile in the kind's colours, title and subtitle. Empty
// texts take the kind's defaults.
class KindHeader : public QWidget {
    Q_OBJECT
public:
    explicit KindHeader(bool promotional, QString title = {}, QString subtitle = {}, QWidget* parent = nullptr);

    void setPromotional(bool promotional);
    bool promotional() const { return m_promotional; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* subtitleLabel() const { return m_subtitleLabel; }

private:
    void render();

    bool m_promotional;
    QString m_title;
    QString m_subtitle;
    QWidget* m_tile;
    QLabel* m_icon;
    QLabel* m_titleLabel;
    QLabel* m_subtitleLabel;
};

namespace detail {
// The picker sheet over the navigator enclosing `context`: the labels (a search box from 7 on,
// "No matches" when none passes), a tick on `current` only. The index in `labels` of the item
// tapped, or none when dismissed.
QCoro::Task<std::optional<int>> pickIndex(const QWidget* context, QString title, QStringList labels, int current);
}

// The look and behaviour of a list picker, on item labels: a field under a caption showing the
// chosen label or the hint, a clear button once chosen, the amber note of an empty list.
class PickerFieldBase : public QWidget {
    Q_OBJECT
public:
    PickerFieldBase(const QString& label, QWidget* parent = nullptr);

    void setHint(const QString& hint);
    void setIcon(const QString& iconName);  // empty: none
    void setErrorText(std::optional<QString> error);
    void setEmptyNote(std::optional<QString> note);

    QString label() const { return m_label; }
    // What the field shows: the chosen item's label, or the hint.
    QString shownText() const;
    bool hasValue() const { return m_hasValue; }
    // Opens the sheet (a tap does the same); nothing with an empty list.
    void openSheet();
    // The focusable box that stands for the field (Space or Enter opens, Delete clears).
    QWidget* box() const { return m_box; }

protected:
    // Implemented by PickerField<T>: labels of the items, the index of the value.
    virtual int itemCount() const = 0;
    virtual QStringList itemLabels() const = 0;
    virtual int currentIndex() const = 0;
    // Runs the sheet on a copy of the items and hands the chosen one on.
    virtual void runSheet() = 0;
    virtual void clearValue() = 0;
    void renderField(std::optional<QString> valueLabel);
    // The clear button and Delete or Backspace on the box: clears and tells screen readers.
    void clearByUser();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_label;
    QString m_hint;
    bool m_hasValue = false;
    QWidget* m_box;
    QLabel* m_icon;
    QLabel* m_text;
    QLabel* m_dropMark;
    QToolButton* m_clear;
    QLabel* m_error;
    QLabel* m_emptyNote;
    QLabel* m_announcer;
};

// A list picker over items of type T. The sheet works on a copy of the items taken when it
// opens and hands back that item, never an index into a list reloaded meanwhile.
template <typename T>
class PickerField : public PickerFieldBase {
public:
    using Label = std::function<QString(const T&)>;
    using Same = std::function<bool(const T&, const T&)>;

    // `same` tells whether two items are the same choice; empty: operator==.
    PickerField(const QString& label, Label itemLabel, Same same = {}, QWidget* parent = nullptr)
        : PickerFieldBase(label, parent), m_itemLabel(std::move(itemLabel)), m_same(std::move(same))
    {
        if (!m_same) {
            if constexpr (requires(const T& a, const T& b) { a == b; })
                m_same = [](const T& a, const T& b) { return a == b; };
            else
                m_same = [](const T&, const T&) { return false; };
        }
        renderField(std::nullopt);
    }

    void setItems(QList<T> items)
    {
        m_items = std::move(items);
        renderField(valueLabel());
    }
    const QList<T>& items() const { return m_items; }
    void setValue(std::optional<T> value)
    {
        m_value = std::move(value);
        m_valueIndex = -1;
        renderField(valueLabel());
    }
    const std::optional<T>& value() const { return m_value; }
    // Called with the chosen item, or none when cleared.
    void setOnChanged(std::function<void(std::optional<T>)> onChanged) { m_onChanged = std::move(onChanged); }

protected:
    int itemCount() const override { return int(m_items.size()); }
    QStringList itemLabels() const override
    {
        QStringList out;
        for (const T& item : m_items)
            out << m_itemLabel(item);
        return out;
    }
    int currentIndex() const override
    {
        if (!m_value)
            return -1;
        if (m_valueIndex >= 0 && m_valueIndex < m_items.size() && m_same(m_items[m_valueIndex], *m_value))
            return m_valueIndex;
        for (int i = 0; i < m_items.size(); ++i)
            if (m_same(m_items[i], *m_value))
                return i;
        return -1;
    }
    void runSheet() override;
    void clearValue() override
    {
        setValue(std::nullopt);
        if (m_onChanged)
            m_onChanged(std::nullopt);
    }

private:
    std::optional<QString> valueLabel() const
    {
        return m_value ? std::optional<QString>(m_itemLabel(*m_value)) : std::nullopt;
    }
    static QCoro::Task<void> sheet(QPointer<PickerFieldBase> field, QList<T> items, QString title, QStringList labels,
                                   int current);

    QList<T> m_items;
    std::optional<T> m_value;
    int m_valueIndex = -1;  // where the value was picked, to tell equal items apart
    Label m_itemLabel;
    Same m_same;
    std::function<void(std::optional<T>)> m_onChanged;
};

template <typename T>
void PickerField<T>::runSheet()
{
    if (m_items.isEmpty())
        return;
    platform::fireAndForget(sheet(QPointer<PickerFieldBase>(this), m_items, label(), itemLabels(), currentIndex()),
                            "picker sheet");
}

template <typename T>
QCoro::Task<void> PickerField<T>::sheet(QPointer<PickerFieldBase> field, QList<T> items, QString title,
                                        QStringList labels, int current)
{
    const std::optional<int> chosen = co_await detail::pickIndex(field, title, labels, current);
    auto* self = static_cast<PickerField<T>*>(field.data());
    if (!self || !chosen || *chosen < 0 || *chosen >= items.size())
        co_return;
    self->m_value = items[*chosen];
    self->m_valueIndex = *chosen;
    self->renderField(self->valueLabel());
    if (self->m_onChanged)
        self->m_onChanged(items[*chosen]);
}

// A choice after its list loaded again: the new list's entry with the chosen one's id, or none
// when it is gone.
template <class T>
std::optional<T> rebound(const std::optional<T>& chosen, const QList<T>& items)
{
    std::optional<T> out;
    if (chosen)
        for (const T& item : items)
            if (item.id == chosen->id)
                out = item;
    return out;
}

// The sender-ID picker: "Sender ID", the sender's id text, "Select sender ID", a badge icon.
class SenderPicker : public PickerField<data::Sender> {
public:
    explicit SenderPicker(QWidget* parent = nullptr);
};

// The message input under "Message" with its page counter. It neither counts nor limits: the
// page passes the current count with setCount() on every change.
class MessageField : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxParts = 5;

    explicit MessageField(QString hint = {}, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QString text() const;
    void setCount(const data::SmsCount& count);
    const data::SmsCount& count() const { return m_count; }
    // The page's own error wins over "Too long — maximum 5 pages.".
    void setErrorText(std::optional<QString> error);
    void setHint(const QString& hint);
    // Over the limit: some text and more than five parts.
    bool overLimit() const;
    QLabel* counterLabel() const { return m_counter; }
    QLabel* errorLabel() const { return m_error; }

    // "<length>/<perPart> · <parts> page[s][ (Unicode)]".
    static QString counterText(const data::SmsCount& count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void fitHeight();

    QPlainTextEdit* m_editor;
    QLabel* m_counter;
    QLabel* m_error;
    data::SmsCount m_count;
    std::optional<QString> m_errorText;
};

// A small pill: icon and label in a colour, on that colour at 12 %.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString& label, const QColor& colour, const QString& iconName, QWidget* parent = nullptr);

    void set(const QString& label, const QColor& colour, const QString& iconName);
    // A background of its own instead of the colour at 12 %.
    void setBackground(const QColor& background);
    void setRadius(double radius);  // negative: fully round ends
    QString label() const { return m_label; }
    QColor colour() const { return m_colour; }
    QColor background() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kMaxTextWidth = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_colour;
    QString m_icon;
    QColor m_background;
    double m_radius = -1;
};

// A pill-shaped filter chip: "<label>  <count>"; filled with its colour when selected.
class CountChip : public QAbstractButton {
    Q_OBJECT
public:
    CountChip(const QString& label, qint64 count, bool selected, const QColor& colour, QWidget* parent = nullptr);

    void setCount(qint64 count);
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // The text shown: label, two blanks and the formatted count.
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The page decides what a tap selects: a tap never flips the checked state by itself.
    void nextCheckState() override {}

private:
    QString m_label;
    qint64 m_count;
    bool m_selected;
    QColor m_colour;
    double m_fill;  // 0 … 1, animated over 150 ms
    QVariantAnimation* m_anim;
};

// A tile that picks one file: empty, it shows an upload icon, title and hint; with a file, a
// thumbnail (PDF icon, decoded image or image icon), name, size and " · tap to change", and a
// "Remove" button when the page allows it. A tap anywhere runs the pick action.
class UploadBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumb = 52;

    UploadBox(QString title, QString hint, QWidget* parent = nullptr);

    void setPicked(std::optional<data::PickedUpload> picked);
    const std::optional<data::PickedUpload>& picked() const { return m_picked; }
    void setOnPick(std::function<void()> onPick);
    void setOnRemove(std::function<void()> onRemove);  // empty: no Remove button
    void setErrorText(std::optional<QString> error);
    // An upload field's file: enabled while `editable`, and then with a Remove button for a
    // file. `remove` runs after the tap, as it usually rebuilds what runs the tap.
    void showFile(std::optional<data::PickedUpload> file, bool editable, std::function<void()> remove);
    // What the thumbnail shows.
    enum class Thumb { none, pdf, image, imageIcon };
    Thumb thumb() const { return m_thumb; }
    QColor colour() const;

    // The image of `bytes` scaled into size × size px without decoding more than that; null
    // when the bytes are no image or declare a size too large to decode.
    static QImage thumbnail(const QByteArray& bytes, int size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();

    QString m_title;
    QString m_hint;
    std::optional<data::PickedUpload> m_picked;
    std::optional<QString> m_errorText;
    std::function<void()> m_onPick;
    std::function<void()> m_onRemove;
    Thumb m_thumb = Thumb::none;
    QWidget* m_tile;
    QWidget* m_empty;
    QWidget* m_filled;
    QLabel* m_thumbLabel;
    QLabel* m_name;
    QLabel* m_size;
    QToolButton* m_remove;
    QLabel* m_error;
};

}
