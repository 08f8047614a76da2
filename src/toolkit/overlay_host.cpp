/*
 * Draws drawers, sheets, dialogs and a single floating message as Overlay widgets laid over one
 * host widget, coordinated by OverlayHost. The open and show calls build a Panel around the
 * content, then open() records focus, orders the layer, starts its opening progress and hands back
 * the layer's Completion. A layer ends once through finish(), which hides it, tells the host
 * through layerClosed, restores focus and resolves the completion. The host keeps modals in
 * opening order, stacks every layer by m_order, and turns host resizes and body layout requests
 * into relayout().
 */
#include "toolkit/overlay_host.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vornix::toolkit {
namespace {
constexpr int kScrimAlpha = 138;  // black at 54 %
// Width left uncovered beside a drawer: a 360-wide host caps the drawer at 304.
constexpr int kDrawerScrimGap = 56;
constexpr int kDialogInsetX = 40;
constexpr int kDialogInsetY = 24;
constexpr int kMessageMarginX = 15;
constexpr int kMessageMarginBottom = 10;

// Bit flags for the Panel's rounded corners; All sets all four bits.
enum Corner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, All = 15 };

// The surface an overlay's content sits on.
class Panel : public QWidget {
public:
    // radius is in pixels and corners a Corner bit mask; the surface is painted by paintEvent, not
    // by the style.
    Panel(QColor background, int radius, int corners, QWidget* parent)
        : QWidget(parent), m_background(background), m_radius(radius), m_corners(corners)
    {
        setObjectName(QStringLiteral("overlayPanel"));
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        const QRectF r = rect();
        // The radius is capped at half the shorter side: a 300 by 40 panel with radius 28 draws
        // with 20.
        const qreal rad = std::min<qreal>(m_radius, std::min(r.width(), r.height()) / 2);
        if (rad <= 0) {
            p.drawRect(r);
            return;
        }
        QPainterPath path;
        path.addRoundedRect(r, rad, rad);
        // Square off the corners that touch the window's edge.
        QPainterPath square;
        if (!(m_corners & TopLeft))
            square.addRect(QRectF(r.left(), r.top(), rad, rad));
        if (!(m_corners & TopRight))
            square.addRect(QRectF(r.right() - rad, r.top(), rad, rad));
        if (!(m_corners & BottomLeft))
            square.addRect(QRectF(r.left(), r.bottom() - rad, rad, rad));
        if (!(m_corners & BottomRight))
            square.addRect(QRectF(r.right() - rad, r.bottom() - rad, rad, rad));
        // Uniting the rounded shape with squares over the unflagged corners fills those corners
        // back in.
        p.drawPath(path.united(square));
    }

private:
    QColor m_background;
    int m_radius;
    int m_corners;
};

// Message, and any value outside the switch, falls through to messageOverlay.
QString layerName(OverlayKind kind)
{
    switch (kind) {
    case OverlayKind::Drawer:
        return QStringLiteral("drawerOverlay");
    case OverlayKind::Sheet:
        return QStringLiteral("sheetOverlay");
    case OverlayKind::Dialog:
        return QStringLiteral("dialogOverlay");
    case OverlayKind::Message:
        break;
    }
    return QStringLiteral("messageOverlay");
}

// Dynamic property set on content once it is accepted; it is never cleared, so the same widget is
// refused even after its overlay has closed.
const char* const kPlacedProperty = "_vornix_overlay_content";

// A content widget can be shown in one overlay only, and only once.
bool acceptsContent(QWidget* content)
{
    if (!content || content->property(kPlacedProperty).toBool()) {
        qWarning("OverlayHost: refused a null content or one already shown");
        return false;
    }
    content->setProperty(kPlacedProperty, true);
    return true;
}

bool takesTabFocus(const QWidget* w)
{
    // A control counts when it takes Tab focus, would be visible were its window shown, and is
    // enabled.
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) && w->isEnabled();
}

}

// Collects root's focusable descendants, orders them by Qt's focus chain starting from the first
// one found, appends any the walk missed, then rotates the ring so the topmost, then leftmost,
// control in window coordinates comes first.
QList<QWidget*> tabChain(const QWidget* root)
{
    QList<QWidget*> chain;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (takesTabFocus(w))
            chain.append(w);
    }
    if (chain.isEmpty())
        return chain;
    QList<QWidget*> ordered;
    QWidget* start = chain.first();
    QWidget* w = start;
    do {
        if (chain.contains(w) && !ordered.contains(w))
            ordered.append(w);
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size());
    for (QWidget* c : chain) {
        if (!ordered.contains(c))
            ordered.append(c);
    }
    // The chain is a ring: it starts at the control that comes first in the content.
    std::rotate(ordered.begin(), std::min_element(ordered.begin(), ordered.end(), [root](QWidget* a, QWidget* b) {
                    const QPoint pa = a->mapTo(root->window(), QPoint()), pb = b->mapTo(root->window(), QPoint());
                    // Example: controls at (20,100) and (200,40): the second comes first, being
                    // higher; equal y goes to the smaller x.
                    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
                }), ordered.end());
    return ordered;
}

namespace {
// A sheet's or dialog's name for readers: its own, or the first text it shows (its title).
QString titleOf(const QWidget* content)
{
    if (!content->accessibleName().isEmpty())
        return content->accessibleName();
    // Only labels not set to rich text count, and ones hidden from readers are skipped; no match
    // gives an empty name.
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        const QString text = label->text().trimmed();
        if (!text.isEmpty() && !Accessibility::hidden(label) && label->textFormat() != Qt::RichText)
            return text;
    }
    return {};
}
}

// ---------------------------------------------------------------------------------------------

Overlay::Overlay(OverlayHost* host, OverlayKind kind, QWidget* content)
    : QWidget(host->host())
    , m_host(host)
    , m_kind(kind)
    , m_content(content)
    , m_completion(Completion::create())
{
    setObjectName(layerName(kind));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    if (content)
        m_contentGone = connect(content, &QObject::destroyed, this, [this] {
            if (!m_closed)
                finish(std::nullopt);
        });
}

Overlay::~Overlay()
{
    // Normally already resolved; this covers the host widget being torn down with us. The
    // content dies with our children, after this body, when this is no Overlay any more: its
    // end must not reach us then.
    m_closed = true;
    disconnect(m_contentGone);
    m_completion->resolve(std::nullopt);
}

Overlay* Overlay::of(const QObject* inside)
{
    for (const QObject* o = inside; o; o = o->parent()) {
        if (auto* layer = qobject_cast<Overlay*>(const_cast<QObject*>(o)))
            return layer;
    }
    return nullptr;
}

void Overlay::closeWith(QVariant value)
{
    finish(Outcome(std::move(value)));
}

void Overlay::dismiss()
{
    finish(std::nullopt);
}

void Overlay::setDismissible(bool scrim, bool escape)
{
    m_scrimDismisses = scrim;
    m_escapeDismisses = escape;
}

// Runs once: later calls stop at the m_closed check. The animation and timer stop, the layer hides
// and leaves the host's lists before focus is given back, so focus never lands in a closing layer;
// the completion resolves last, after deleteLater is queued.
void Overlay::finish(Outcome value)
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_opening)
        m_opening->stop();
    if (m_timer)
        m_timer->stop();
    // Read before hide(), since hiding a widget that holds the focus moves it elsewhere.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    if (m_host)
        m_host->layerClosed(this);
    // Focus goes back to the opener, also when it had been lost meanwhile.
    if ((hadFocus || !QApplication::focusWidget()) && m_previousFocus && m_previousFocus->isVisible()
        && m_previousFocus->isEnabled())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    deleteLater();
    m_completion->resolve(std::move(value));
}

// Height for the given width when the body supports it, else its size hint, never below its
// minimum height or zero; no body gives 0.
int Overlay::contentHeightFor(int width) const
{
    if (!m_body)
        return 0;
    QWidget* c = m_body;
    int h = c->hasHeightForWidth() ? c->heightForWidth(width) : c->sizeHint().height();
    h = std::max(h, c->minimumHeight());
    return std::max(h, 0);
}

// Places the layer and its panel from the host size and m_progress, the opening animation's 0 to 1
// value: drawers slide in from the left, sheets rise from the bottom, dialogs sit centred at full
// size, messages sit centred above messageBottom.
void Overlay::relayout()
{
    QWidget* hostWidget = parentWidget();
    if (!hostWidget || !m_panel)
        return;
    const int hostW = hostWidget->width();
    const int hostH = hostWidget->height();
    const double t = std::clamp(m_progress, 0.0, 1.0);

    switch (m_kind) {
    case OverlayKind::Drawer: {
        setGeometry(0, 0, hostW, hostH);
        const int w = std::max(0, std::min(m_width, hostW - kDrawerScrimGap));
        // Example: a 300-wide drawer at t 0.25 sits at x -225; at t 1 it is at 0.
        const int x = int(std::lround(-w * (1.0 - t)));
        m_panel->setGeometry(x, 0, w, hostH);
        break;
    }
    case OverlayKind::Sheet: {
        setGeometry(0, 0, hostW, hostH);
        const int w = m_maxWidth > 0 ? std::min(hostW, m_maxWidth) : hostW;
        // Example: a 700-high host with factor 0.6 caps the sheet at 420 pixels.
        const int cap = int(std::floor(hostH * std::clamp(m_maxHeightFactor, 0.0, 1.0)));
        const int h = std::min(contentHeightFor(w), cap);
        // Rises with progress: at t 0.5 a 200-high sheet shows its top 100 pixels above the host's
        // foot.
        const int y = hostH - int(std::lround(h * t));
        m_panel->setGeometry((hostW - w) / 2, y, w, h);
        // A message above this sheet keeps clear of its panel.
        if (m_host)
            m_host->relayoutMessage();
        break;
    }
    case OverlayKind::Dialog: {
        setGeometry(0, 0, hostW, hostH);
        const int room = std::max(0, hostW - 2 * kDialogInsetX);
        const int hint = m_body ? m_body->sizeHint().width() : 0;
        // The hint is clamped between the minimum and maximum width (the maximum never below the
        // minimum), then cut to the room inside the insets; hint 500 with range 280 to 400 and
        // room 640 gives 400.
        const int w = std::min(std::clamp(hint, m_minWidth, std::max(m_minWidth, m_maxWidth)), room);
        const int needed = contentHeightFor(w);
        const int h = std::min(needed, std::max(0, hostH - 2 * kDialogInsetY));
        // A bar shown while the panel was still small narrows the text, which then wraps once
        // more and keeps the bar: only content taller than the room may scroll.
        if (m_scroll)
            m_scroll->setVerticalScrollBarPolicy(needed > h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_panel->setGeometry((hostW - w) / 2, (hostH - h) / 2, w, h);
        break;
    }
    case OverlayKind::Message: {
        int w = std::max(0, hostW - 2 * kMessageMarginX);
        if (m_maxWidth > 0)
            w = std::min(w, m_maxWidth);
        const int h = std::min(contentHeightFor(w), hostH);
        // Without a host the message falls back to the margin above the foot.
        const int bottom = m_host ? m_host->messageBottom(this, h) : hostH - kMessageMarginBottom;
        // Unlike the other kinds, the message layer covers only its own rectangle, so no scrim
        // blocks the page around it.
        setGeometry((hostW - w) / 2, bottom - h, w, h);
        m_panel->setGeometry(0, 0, w, h);
        break;
    }
    }
    update();
}

void Overlay::startOpening(int durationMs)
{
    // A zero or negative duration, or reduced motion, jumps straight to the open state; otherwise
    // relayout runs on every animation step.
    if (durationMs <= 0 || Motion::reduced()) {
        m_progress = 1.0;
        relayout();
        return;
    }
    m_progress = 0.0;
    relayout();
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(durationMs);
    anim->setEasingCurve(Motion::easeOut());
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        relayout();
    });
    connect(anim, &QAbstractAnimation::finished, this, [this] {
        // Pins progress at exactly 1.0 when the animation ends.
        m_progress = 1.0;
        relayout();
    });
    // Kept so finish() can stop it; the animation deletes itself once stopped.
    m_opening = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Overlay::paintEvent(QPaintEvent*)
{
    if (m_kind == OverlayKind::Message)
        return;
    QPainter p(this);
    // The scrim darkens with progress: at t 0.5 its alpha is 69 of 255.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(kScrimAlpha * std::clamp(m_progress, 0.0, 1.0)))));
}

void Overlay::mousePressEvent(QMouseEvent* event)
{
    // Every press on the scrim is taken, so nothing underneath reacts.
    m_pressOnScrim = m_kind != OverlayKind::Message && m_panel
        && !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void Overlay::mouseReleaseEvent(QMouseEvent* event)
{
    const bool onScrim = m_kind != OverlayKind::Message && m_panel
        && !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
    // Dismisses only when both press and release land on the scrim, so a drag that starts inside
    // the panel does not close it.
    if (m_pressOnScrim && onScrim && m_scrimDismisses)
        dismiss();
    m_pressOnScrim = false;
}

void Overlay::keyPressEvent(QKeyEvent* event)
{
    if (m_kind != OverlayKind::Message
        && ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
            || event->key() == Qt::Key_Back)) {
        // The key stops here even when the overlay stays: the page underneath must not pop.
        event->accept();
        // Whether anything closes is the host's call: dismissTop acts on the topmost modal and
        // respects its escapeDismisses.
        if (m_host)
            m_host->dismissTop();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Overlay::focusNextPrevChild(bool next)
{
    if (m_kind == OverlayKind::Message)
        return QWidget::focusNextPrevChild(next);
    // Tab cycles inside the overlay; the page underneath is out of reach while it is open.
    const QList<QWidget*> ordered = tabChain(this);
    // Returns true even with nothing to focus, so Tab never moves focus out of the overlay.
    if (ordered.isEmpty())
        return true;
    QWidget* current = QApplication::focusWidget();
    const qsizetype at = ordered.indexOf(current);
    qsizetype nextAt = 0;
    if (at < 0)
        nextAt = next ? 0 : ordered.size() - 1;
    else
        nextAt = (at + (next ? 1 : ordered.size() - 1)) % ordered.size();
    ordered.at(nextAt)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Overlay::eventFilter(QObject* watched, QEvent* event)
{
    // A layout request from the body is answered on a later event loop turn, and m_closed is
    // checked again then, since the overlay may have finished in between.
    if (watched == m_body && event->type() == QEvent::LayoutRequest && !m_closed)
        QTimer::singleShot(0, this, [this] {
            if (!m_closed)
                relayout();
        });
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

OverlayHost::OverlayHost(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    setObjectName(QStringLiteral("overlayHost"));
    // Host resizes reach eventFilter below, which lays out every layer again.
    host->installEventFilter(this);
}

OverlayHost::~OverlayHost()
{
    // The layers are children of the host widget and go with it; their openers get no value.
    for (const QPointer<Overlay>& layer : m_modals) {
        if (layer)
            layer->m_completion->resolve(std::nullopt);
    }
    if (m_message)
        m_message->m_completion->resolve(std::nullopt);
}

// From inside an overlay this gives its host; otherwise the first ancestor with an OverlayHost as
// a direct child, such as a Navigator.
OverlayHost* OverlayHost::of(const QObject* inside)
{
    for (const QObject* o = inside; o; o = o->parent()) {
        if (auto* layer = qobject_cast<Overlay*>(const_cast<QObject*>(o)); layer && layer->m_host)
            return layer->m_host;
        if (auto* host = o->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
    }
    return nullptr;
}

// Each open takes the next m_order, so later layers stack higher in raiseLayers. A message
// replaces m_message and never takes the focus; a modal records the current focus for finish() and
// moves it to the requested widget if that lies inside the layer, else to its first control, else
// to the layer itself.
std::shared_ptr<Completion> OverlayHost::open(Overlay* layer, QWidget* focus, int openMs)
{
    std::shared_ptr<Completion> done = layer->m_completion;
    layer->m_order = ++m_opened;
    if (layer->m_kind == OverlayKind::Message) {
        layer->m_previousFocus = nullptr;
        m_message = layer;
    } else {
        QWidget* current = QApplication::focusWidget();
        layer->m_previousFocus = current;
        m_modals.append(layer);
    }
    layer->show();
    layer->startOpening(openMs);
    raiseLayers();
    if (layer->m_kind != OverlayKind::Message) {
        const QList<QWidget*> chain = tabChain(layer);
        if (focus && layer->isAncestorOf(focus))
            focus->setFocus(Qt::OtherFocusReason);
        else if (!chain.isEmpty())
            chain.first()->setFocus(Qt::OtherFocusReason);
        else
            layer->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT changed();
    return done;
}

namespace {
// The content sits in a scroll area so that content taller than the overlay scrolls.
QScrollArea* wrapInScroll(QWidget* content, QWidget* panel)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("overlayScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the content's own controls
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the panel paints the surface
    layout->addWidget(scroll);
    return scroll;
}
}

// A drawer, sheet or dialog: the kinds differ only in these values.
struct OverlayHost::Modal {
    OverlayKind kind;
    QColor background;
    int radius = 0;
    int corners = All;
    int width = 0;
    int minWidth = 0;
    int maxWidth = 0;
    double maxHeightFactor = 1.0;
    bool scrimDismisses = true;
    bool escapeDismisses = true;
    // Widget to focus on open, used only if it lies inside the layer.
    QWidget* focus = nullptr;
    // Opening animation length in ms; 0 opens at once.
    int openMs = 0;
    QString title;
};

// Refused content gives a task already resolved with std::nullopt. Otherwise the Panel is built,
// sheets and dialogs get the dialog role and a name, and the content is wrapped in a scroll area
// and filtered so its layout requests lead to relayout.
QCoro::Task<Outcome> OverlayHost::openModal(QWidget* content, const Modal& modal)
{
    if (!acceptsContent(content)) {
        auto refused = Completion::create();
        refused->resolve(std::nullopt);
        return Completion::wait(std::move(refused));
    }
    auto* layer = new Overlay(this, modal.kind, content);
    layer->m_width = modal.width;
    layer->m_minWidth = modal.minWidth;
    layer->m_maxWidth = modal.maxWidth;
    layer->m_maxHeightFactor = modal.maxHeightFactor;
    layer->setDismissible(modal.scrimDismisses, modal.escapeDismisses);
    layer->m_panel = new Panel(modal.background, modal.radius, modal.corners, layer);
    if (modal.kind != OverlayKind::Drawer) {
        Accessibility::setRole(layer->m_panel, QAccessible::Dialog);
        layer->m_panel->setAccessibleName(modal.title.isEmpty() ? titleOf(content) : modal.title);
    }
    layer->m_scroll = wrapInScroll(content, layer->m_panel);
    layer->m_body = content;
    content->installEventFilter(layer);
    return Completion::wait(open(layer, modal.focus, modal.openMs));
}

QCoro::Task<Outcome> OverlayHost::openDrawer(QWidget* content, DrawerOptions options)
{
    // Drawers keep the default scrim and Escape dismissal and have square corners, since the
    // radius stays 0.
    return openModal(content, {.kind = OverlayKind::Drawer, .background = options.background, .width = options.width,
                               .focus = options.focus, .openMs = 250});
}

QCoro::Task<Outcome> OverlayHost::showSheet(QWidget* content, SheetOptions options)
{
    // Only the top corners are rounded; dismissible governs both the scrim and Escape.
    return openModal(content, {.kind = OverlayKind::Sheet, .background = options.background, .radius = options.radius,
                               .corners = TopLeft | TopRight, .maxWidth = options.maxWidth,
                               .maxHeightFactor = options.maxHeightFactor, .scrimDismisses = options.dismissible,
                               .escapeDismisses = options.dismissible, .focus = options.focus, .openMs = 250,
                               .title = options.title});
}

QCoro::Task<Outcome> OverlayHost::showDialog(QWidget* content, DialogOptions options)
{
    return openModal(content, {.kind = OverlayKind::Dialog, .background = options.background, .radius = options.radius,
                               .minWidth = options.minWidth, .maxWidth = options.maxWidth,
                               .scrimDismisses = options.scrimDismisses, .escapeDismisses = options.escapeDismisses,
                               .focus = options.focus, .openMs = 150, .title = options.title});
}

QCoro::Task<Outcome> OverlayHost::showMessage(QWidget* content, MessageOptions options)
{
    // Refused content is not shown, and any current message stays.
    if (!acceptsContent(content))
        co_return std::nullopt;
    // Only one message shows at a time: the previous one is dismissed and its opener gets
    // std::nullopt.
    hideMessage();
    // The message row: the caller's content, then the action and the close button.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("messageRow"));
    auto* layout = new QHBoxLayout(row);
    // The right margin shrinks to 8 when a button ends the row.
    layout->setContentsMargins(16, 6, options.actionText.isEmpty() && !options.persist ? 16 : 8, 6);
    layout->setSpacing(8);
    layout->addWidget(content, 1);
    // The layer watches the content, not the row, so deleting the caller's content ends the
    // message.
    auto* layer = new Overlay(this, OverlayKind::Message, content);
    layer->m_body = row;
    QPalette pal = row->palette();
    pal.setColor(QPalette::WindowText, options.foreground);
    pal.setColor(QPalette::ButtonText, options.foreground);
    row->setPalette(pal);
    if (!options.actionText.isEmpty()) {
        auto* action = new QToolButton(row);
        action->setObjectName(QStringLiteral("messageAction"));
        action->setAutoRaise(true);
        QString label = options.actionText;
        // Ampersands are doubled so Qt shows them literally instead of as mnemonic markers: 'Save
        // & close' keeps its '&'.
        action->setText(label.replace(QLatin1Char('&'), QLatin1String("&&")));
        QFont f = action->font();
        f.setWeight(QFont::DemiBold);
        action->setFont(f);
        action->setCursor(Qt::PointingHandCursor);
        layout->addWidget(action, 0, Qt::AlignVCenter);
        // The action resolves the message with true.
        connect(action, &QToolButton::clicked, layer, [layer] { layer->closeWith(true); });
    }
    if (options.persist) {
        auto* close = new QToolButton(row);
        close->setObjectName(QStringLiteral("messageClose"));
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Dismiss"));
        close->setIcon(Icons::icon(u"close", options.foreground));
        close->setCursor(Qt::PointingHandCursor);
        layout->addWidget(close, 0, Qt::AlignVCenter);
        connect(close, &QToolButton::clicked, layer, [layer] { layer->dismiss(); });
    }
    // The row is at least as tall as a one-line message.
    row->setMinimumHeight(48);
    layer->m_maxWidth = options.maxWidth;
    layer->m_panel = new Panel(options.background, 4, All, layer);
    auto* panelLayout = new QVBoxLayout(layer->m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(row);
    row->installEventFilter(layer);
    // A persistent message has no timer and stays until closed; a duration of 0 or less does the
    // same.
    if (!options.persist && options.durationMs > 0) {
        layer->m_timer = new QTimer(layer);
        layer->m_timer->setSingleShot(true);
        connect(layer->m_timer, &QTimer::timeout, layer, [layer] { layer->dismiss(); });
        layer->m_timer->start(options.durationMs);
    }
    // Screen readers speak the message as it shows, wherever the focus is.
    QStringList said;
    for (const QLabel* label : content->findChildren<QLabel*>(QString(), Qt::FindChildrenRecursively))
        if (!label->text().isEmpty() && !Accessibility::hidden(label))
            said << label->text();
    // findChildren skips the content itself, so a content that is a single QLabel is read through
    // its own text.
    if (auto* label = qobject_cast<QLabel*>(content); label && said.isEmpty())
        said << label->text();
    // An accessible name set on the content wins over the collected label texts.
    Accessibility::announce(content, content->accessibleName().isEmpty() ? said.join(u'\n') : content->accessibleName());
    // No focus widget and no opening animation for messages.
    const std::shared_ptr<Completion> done = open(layer, nullptr, 0);
    co_return co_await *done;
}

QCoro::Task<Outcome> OverlayHost::showMessage(QString text, MessageOptions options)
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("messageText"));
    // PlainText keeps markup in the text from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, options.foreground);
    label->setPalette(pal);
    label->setContentsMargins(0, 8, 0, 8);
    return showMessage(label, std::move(options));
}

void OverlayHost::hideMessage()
{
    if (m_message)
        m_message->dismiss();
}

QList<Overlay*> OverlayHost::modals() const
{
    QList<Overlay*> out;
    // Skips layers already deleted or closed.
    for (const QPointer<Overlay>& layer : m_modals) {
        if (layer && layer->isOpen())
            out.append(layer.data());
    }
    return out;
}

Overlay* OverlayHost::topModal() const
{
    // Newest first, so the most recently opened modal that is still open wins.
    for (auto it = m_modals.crbegin(); it != m_modals.crend(); ++it) {
        if (*it && (*it)->isOpen())
            return it->data();
    }
    return nullptr;
}

bool OverlayHost::closeTop(QVariant value)
{
    Overlay* layer = topModal();
    if (!layer)
        return false;
    layer->closeWith(std::move(value));
    return true;
}

bool OverlayHost::dismissTop()
{
    Overlay* layer = topModal();
    if (!layer || !layer->escapeDismisses())
        return false;
    layer->dismiss();
    return true;
}

void OverlayHost::closeAll()
{
    // Each dismiss takes the layer out through layerClosed, so the loop ends once none is open.
    while (Overlay* layer = topModal())
        layer->dismiss();
}

void OverlayHost::raiseLayers()
{
    // The message shown while a sheet or dialog is open lies above it, so its feedback is seen;
    // a layer opened after the message covers it, so the message never hides its controls.
    QList<Overlay*> layers;
    for (const QPointer<Overlay>& layer : m_modals) {
        if (layer)
            layers.append(layer.data());
    }
    if (m_message)
        layers.append(m_message.data());
    // Raising in ascending m_order leaves the newest layer on top.
    std::sort(layers.begin(), layers.end(), [](const Overlay* a, const Overlay* b) { return a->m_order < b->m_order; });
    for (Overlay* layer : layers)
        layer->raise();
}

int OverlayHost::messageBottom(const Overlay* message, int height) const
{
    const int foot = m_host->height() - kMessageMarginBottom;
    const Overlay* under = nullptr;
    // Finds the newest open modal opened before the message; only when it is a sheet does the
    // message move.
    for (const QPointer<Overlay>& layer : m_modals) {
        if (layer && layer->isOpen() && layer->m_order < message->m_order
            && (!under || layer->m_order > under->m_order))
            under = layer.data();
    }
    if (!under || under->m_kind != OverlayKind::Sheet || !under->m_panel)
        return foot;
    // Just above the sheet's panel, when the message fits there; else over the panel's foot.
    const int above = under->m_panel->geometry().top() - kMessageMarginBottom;
    // Example: host 800 high, sheet top at 500, message 48 high: above is 490, and 490 - 48 = 442
    // is at least 10, so the message's bottom sits at 490 instead of the foot at 790.
    return above - height >= kMessageMarginBottom ? std::min(above, foot) : foot;
}

void OverlayHost::relayoutMessage()
{
    if (m_message && m_message->isOpen())
        m_message->relayout();
}

void OverlayHost::layerClosed(Overlay* layer)
{
    m_modals.removeAll(QPointer<Overlay>(layer));
    // Also prunes guards of layers already deleted.
    m_modals.removeAll(QPointer<Overlay>());
    if (m_message == layer)
        m_message = nullptr;
    else
        relayoutMessage();  // back to the foot when the sheet it kept clear of has gone
    Q_EMIT changed();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        for (const QPointer<Overlay>& layer : m_modals) {
            if (layer)
                layer->relayout();
        }
        if (m_message)
            m_message->relayout();
    }
    return QObject::eventFilter(watched, event);
}

// Closes the overlay enclosing inside with value; false when there is none or it has already
// closed.
bool closeOverlay(const QObject* inside, QVariant value)
{
    Overlay* layer = Overlay::of(inside);
    if (!layer || !layer->isOpen())
        return false;
    layer->closeWith(std::move(value));
    return true;
}

}
