#pragma once

#include "toolkit/completion.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class QScrollArea;
class QTimer;
class QVariantAnimation;

namespace vornix::toolkit {

class OverlayHost;

enum class OverlayKind { Drawer, Sheet, Dialog, Message };

// A side drawer from the left, over a scrim; the scrim and Esc close it.
struct DrawerOptions {
    int width = 300;  // at most the host's width less 56, so some scrim stays to click
    QColor background = QColor(0xFF, 0xFF, 0xFF);
    QWidget* focus = nullptr;  // widget of the content to focus on opening
};

// A modal bottom sheet over a scrim, as tall as its content but at most the given share of the
// host's height; taller content scrolls inside.
struct SheetOptions {
    double maxHeightFactor = 9.0 / 16.0;
    bool dismissible = true;  // the scrim and Esc close it with no value
    int maxWidth = 640;
    QColor background = QColor(0xFF, 0xFF, 0xFF);
    int radius = 16;  // top corners
    QWidget* focus = nullptr;  // else the content's first control
    QString title = {};        // its name for screen readers; else its first text
};

// A centred modal dialog over a scrim.
struct DialogOptions {
    bool scrimDismisses = true;
    bool escapeDismisses = true;
    int minWidth = 280;
    int maxWidth = 560;
    QColor background = QColor(0xFF, 0xFF, 0xFF);
    int radius = 20;
    QWidget* focus = nullptr;  // else the content's first control
    QString title = {};        // its name for screen readers; else its first text
};

// The floating message at the foot of the window. Only one shows at a time; it stays through
// navigation. It lies above the drawers, sheets and dialogs open when it is shown (over a sheet,
// just above the sheet's panel when there is room) and under those opened after it.
struct MessageOptions {
    QColor background = QColor(0x32, 0x32, 0x32);
    QColor foreground = QColor(0xFF, 0xFF, 0xFF);
    int durationMs = 4000;
    bool persist = false;  // no time-out; a close button lets the user dismiss it
    QString actionText = {};  // when set, a button that closes the message with true
    int maxWidth = 0;      // 0: the host's width less the margins
};

// One drawer, sheet, dialog or message on the overlay host. Content code closes its overlay
// with `Overlay::of(this)->closeWith(value)` or `closeOverlay(this, value)`.
class Overlay : public QWidget {
    Q_OBJECT
public:
    // The overlay holding `inside`, or null.
    static Overlay* of(const QObject* inside);

    OverlayKind kind() const { return m_kind; }
    QWidget* content() const { return m_content; }
    QWidget* panel() const { return m_panel; }
    bool isOpen() const { return !m_closed; }

    // Closes with `value` (an invalid value counts as none).
    void closeWith(QVariant value = {});
    // Closes with no value, as the scrim and Esc do.
    void dismiss();

    bool scrimDismisses() const { return m_scrimDismisses; }
    bool escapeDismisses() const { return m_escapeDismisses; }
    // A busy sheet or dialog can refuse dismissal for a while.
    void setDismissible(bool scrim, bool escape);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayHost;
    Overlay(OverlayHost* host, OverlayKind kind, QWidget* content);
    ~Overlay() override;
    void relayout();
    int contentHeightFor(int width) const;
    void startOpening(int durationMs);
    void finish(Outcome value);

    QPointer<OverlayHost> m_host;
    OverlayKind m_kind;
    QPointer<QWidget> m_content;  // the caller's widget
    QMetaObject::Connection m_contentGone;
    QPointer<QWidget> m_body;     // what the panel holds: the content, or a message's row
    QWidget* m_panel = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::shared_ptr<Completion> m_completion;
    QPointer<QWidget> m_previousFocus;
    QPointer<QVariantAnimation> m_opening;
    QTimer* m_timer = nullptr;
    double m_progress = 1.0;  // 0 … 1 while opening
    quint64 m_order = 0;      // when it opened: later layers lie above earlier ones
    bool m_closed = false;
    bool m_scrimDismisses = true;
    bool m_escapeDismisses = true;
    bool m_pressOnScrim = false;

    // Geometry options of the kind.
    int m_width = 0;
    int m_minWidth = 0;
    int m_maxWidth = 0;
    double m_maxHeightFactor = 1.0;
};

// Draws drawers, sheets, dialogs and the floating message over one host widget (the
// navigator, or any other window content). Each opening returns a task that gives the value
// the overlay closes with, or std::nullopt when it is dismissed or closed without one. The
// overlay takes ownership of the content and deletes it when it closes.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* host);
    ~OverlayHost() override;

    // The overlay host that encloses `inside`.
    static OverlayHost* of(const QObject* inside);

    QWidget* host() const { return m_host; }

    QCoro::Task<Outcome> openDrawer(QWidget* content, DrawerOptions options = {});
    QCoro::Task<Outcome> showSheet(QWidget* content, SheetOptions options = {});
    QCoro::Task<Outcome> showDialog(QWidget* content, DialogOptions options = {});
    // Hides the current message at once (its task gives std::nullopt) and shows this one.
    QCoro::Task<Outcome> showMessage(QWidget* content, MessageOptions options = {});
    // A message of plain text.
    QCoro::Task<Outcome> showMessage(QString text, MessageOptions options = {});
    void hideMessage();
    Overlay* message() const { return m_message; }

    // Open drawers, sheets and dialogs, bottom first.
    QList<Overlay*> modals() const;
    Overlay* topModal() const;
    bool hasModal() const { return topModal() != nullptr; }

    // Closes the topmost drawer, sheet or dialog with `value`.
    bool closeTop(QVariant value = {});
    // Esc: dismisses the topmost drawer, sheet or dialog when it allows; returns whether it closed.
    bool dismissTop();
    // Closes every drawer, sheet and dialog with no value; the message stays.
    void closeAll();

    // Keeps the layers above the host's other children, each above those opened before it
    // (the navigator calls it after a push).
    void raiseLayers();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Overlay;
    std::shared_ptr<Completion> open(Overlay* layer, QWidget* focus, int openMs);
    struct Modal;
    // Opens `content` scrolling in a panel, or gives no value at once when it cannot be shown.
    QCoro::Task<Outcome> openModal(QWidget* content, const Modal& modal);
    void layerClosed(Overlay* layer);
    // Where a message of `height` ends: at the foot, or above the panel of a sheet right under
    // it when it fits there.
    int messageBottom(const Overlay* message, int height) const;
    void relayoutMessage();

    QWidget* m_host;
    QList<QPointer<Overlay>> m_modals;
    QPointer<Overlay> m_message;
    quint64 m_opened = 0;
};

// The controls under `root` that Tab stops at (visible, enabled, taking Tab), in focus order
// from the one that comes first on screen.
QList<QWidget*> tabChain(const QWidget* root);

// Closes the overlay holding `inside` with `value`; false when `inside` is in no open overlay.
bool closeOverlay(const QObject* inside, QVariant value = {});

}
