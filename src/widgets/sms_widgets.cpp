/*
 * Shared building blocks for the SMS pages: overlay helpers (a result message, a copied note, a
 * send confirmation sheet and a pick-one sheet), the page scaffold with its title bar, F5 refresh
 * and floating button, the loading and error state, the kind header, the picker field, the message
 * editor with its page counter, the status pill, the count chip and the upload box. Each overlay
 * helper finds its OverlayHost from the given widget. Without a host it shows nothing, and the
 * sheet helpers then return false or nullopt. The sheets are coroutines that wait for the value
 * their buttons pass to closeOverlay. The scaffold and its detached refresh coroutine share the
 * m_refreshing flag, which gates the refresh button and the spinner. The upload box and the picker
 * field re-render their whole state from stored values whenever any one of those values changes.
 */
#include "widgets/labels.h"
#include "widgets/page_frame.h"
#include "widgets/sms_widgets.h"

#include "widgets/bounded_label.h"

#include "data/session.h"
#include "platform/gui/clipboard.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/wrap_label.h"
#include "widgets/auth_card.h"
#include "widgets/comm_network.h"
#include "widgets/form_page.h"
#include "widgets/formats.h"
#include "widgets/layouts.h"
#include "widgets/pin_pad.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QAbstractTextDocumentLayout>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vornix::ui {
namespace {

// Status colours shared by the result messages, the error and note labels, the PDF thumbnail and
// the upload tile's states.
const QColor kGreen{0x16, 0xA3, 0x4A};
const QColor kRed{0xDC, 0x26, 0x26};
const QColor kDarkRed{0xB9, 0x1C, 0x1C};
const QColor kAmber{0xD9, 0x77, 0x06};

// Doubles every ampersand so a QToolButton shows it as a character and does not take it as a
// mnemonic marker: "Fees & taxes" becomes "Fees && taxes".
QString escapeMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Prefers the overlay host of the widget's Navigator and otherwise asks the host lookup directly.
// The result may be null, and each caller then returns without showing anything.
toolkit::OverlayHost* overlayHostOf(const QWidget* context)
{
    if (auto* nav = toolkit::Navigator::of(context))
        return nav->overlays();
    return toolkit::OverlayHost::of(context);
}

// A flat text-role button with the pointer cursor. Its text goes through escapeMnemonic, so a
// label containing '&' is drawn as written.
QToolButton* textButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(escapeMnemonic(text));
    b->setCursor(Qt::PointingHandCursor);
    setRole(b, "text");
    return b;
}

}

// ---------------------------------------------------------------------------- failureMessage

QString failureMessage(const std::exception_ptr& failure, const QString& fallback)
{
    // The stored exception is rethrown only to learn its type. An ApiException gives its message
    // through messageOr with the fallback. A null pointer and every other exception type,
    // swallowed by the empty catch, give the fallback.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const data::ApiException& e) {
        return messageOr(e.message, fallback);
    } catch (...) {
    }
    return fallback;
}

// ---------------------------------------------------------------------------- showResult

void showResult(const QWidget* context, QString message, bool error)
{
    // With no host there is nowhere to show the message, so it is dropped silently.
    toolkit::OverlayHost* host = overlayHostOf(context);
    if (!host)
        return;
    // Any message already up is dismissed before the new one is built.
    host->hideMessage();
    toolkit::MessageOptions options;
    // Errors show on red for 5 seconds and successes on green for 4 seconds.
    options.background = error ? kRed : kGreen;
    options.durationMs = error ? 5000 : 4000;
    // The message's own label, an alert for screen readers, as the host would make it.
    auto* label = new QLabel;
    toolkit::Accessibility::setRole(label, QAccessible::AlertMessage);  // before any text
    label->setObjectName(QStringLiteral("messageText"));
    // Plain text, so markup characters in a message from the service are shown as typed rather
    // than interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(message);
    QPalette pal = label->palette();
    // The text colour comes from the same options passed to the host, so it matches the message's
    // styling.
    pal.setColor(QPalette::WindowText, options.foreground);
    label->setPalette(pal);
    label->setContentsMargins(0, 8, 0, 8);
    // Runs detached because this function returns at once. The coroutine therefore takes the host,
    // label, text and options as arguments rather than referring to locals.
    platform::fireAndForget(
        [](toolkit::OverlayHost* h, QLabel* l, QString text, toolkit::MessageOptions o) -> QCoro::Task<void> {
            // The QPointer lets the announce step notice if the label was destroyed while
            // showMessage was starting.
            QPointer<QLabel> shown(l);
            auto task = h->showMessage(l, o);  // starts at once: the label is on screen now
            // The announcement is made before the task is awaited, so readers hear the text as it
            // appears rather than after the message closes.
            if (shown)
                toolkit::Accessibility::announce(shown, text);
            // The task is awaited to its end so the coroutine lives for the whole time the message
            // is shown.
            co_await std::move(task);
        }(host, label, std::move(message), options),
        "result message");
}

// The text is copied even when no host exists; only the confirmation note depends on the host.
void copyToClipboard(const QWidget* context, const QString& text, const QString& label, int durationMs)
{
    clipboard().setText(text);
    toolkit::OverlayHost* host = overlayHostOf(context);
    if (!host)
        return;
    host->hideMessage();
    toolkit::MessageOptions options;
    options.durationMs = durationMs;
    // The note reads the label followed by " copied", for example "Sender ID copied", and stays
    // for the caller's durationMs.
    platform::fireAndForget(
        [](toolkit::OverlayHost* h, QString message, toolkit::MessageOptions o) -> QCoro::Task<void> {
            co_await h->showMessage(message, o);
        }(host, label + QStringLiteral(" copied"), options),
        "copied message");
}

// ---------------------------------------------------------------------------- confirmSend

QCoro::Task<bool> confirmSend(const QWidget* context, QString confirmLabel, QString message,
                              QList<QPair<QString, QString>> rows, QString title)
{
    // Without a host the send counts as not confirmed.
    toolkit::OverlayHost* host = overlayHostOf(context);
    if (!host)
        co_return false;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("confirmSheet"));
    auto* column = layoutOn<QVBoxLayout>(sheet, {20, 20, 20, 16}, 10);
    column->addWidget(textLabel(title, pxFont(18, QFont::Bold), colors::nearBlack,
                                {.name = "confirmTitle", .parent = sheet, .kind = LabelKind::fixed}));
    // Each pair becomes a row with a fixed 90 px caption on the left and the value stretched
    // beside it.
    for (const auto& [label, value] : rows) {
        auto* row = nestedLayout<QHBoxLayout>(8);
        auto* l = textLabel(label, pxFont(13), colors::grey,
                            {.name = "confirmRowLabel", .parent = sheet, .kind = LabelKind::fixed});
        l->setFixedWidth(90);
        // The value label is given the sheet as its parent when it is created.
        auto* v = new toolkit::WrapLabel(value, sheet);  // a long name wraps inside itself
        v->setObjectName(QStringLiteral("confirmRowValue"));
        v->setFont(pxFont(13, QFont::DemiBold));
        setTextColor(v, colors::nearBlack);
        // The caption is aligned to the top so it stays level with the value's first line when the
        // value wraps.
        row->addWidget(l, 0, Qt::AlignTop);
        row->addWidget(v, 1);
        column->addLayout(row);
    }
    // The message in a light box that scrolls inside once it passes 160 px.
    auto* box = new QScrollArea(sheet);
    box->setObjectName(QStringLiteral("confirmMessageBox"));
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setStyleSheet(QStringLiteral("QScrollArea#confirmMessageBox { background: #F1F5F9; border-radius: 10px; }"));
    auto* text = new toolkit::WrapLabel(message);  // a long link or word wraps inside the box
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setFont(pxFont(13));
    text->setContentsMargins(12, 10, 12, 10);
    text->setStyleSheet(QStringLiteral("color: #0F172A; background: #F1F5F9;"));
    box->setWidget(text);
    box->setMaximumHeight(160);
    // The minimum height is the message's height at 400 px wide, capped at 160. If heightForWidth
    // reports nothing (zero or less), 44 is used. A message needing 230 px gets a 160 px box that
    // scrolls; one needing 60 px gets a 60 px box.
    box->setMinimumHeight(std::min(160, text->heightForWidth(400) > 0 ? text->heightForWidth(400) : 44));
    column->addWidget(box);
    column->addSpacing(6);
    auto* confirm = new PrimaryButton(confirmLabel, confirmLabel, sheet);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    column->addWidget(confirm);
    auto* cancel = textButton(sheet, "cancelButton", QStringLiteral("Cancel"));
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(cancel);
    // Both buttons close the sheet with a bool, true to confirm and false to cancel. Each lambda
    // passes its own button so closeOverlay can locate the enclosing overlay.
    confirm->setOnPressed([confirm] { toolkit::closeOverlay(confirm, true); });
    QObject::connect(cancel, &QToolButton::clicked, cancel, [cancel] { toolkit::closeOverlay(cancel, false); });

    toolkit::SheetOptions options;
    options.maxHeightFactor = 0.9;
    // The sheet may take up to 90% of the available height.
    const toolkit::Outcome outcome = co_await host->showSheet(sheet, options);
    // Confirmed only when an outcome exists, holds a bool and that bool is true. An empty outcome
    // or a value of another type counts as a refusal.
    co_return outcome && outcome->typeId() == QMetaType::Bool && outcome->toBool();
}

// ---------------------------------------------------------------------------- SmsScaffold

SmsScaffold::SmsScaffold(data::Session* session, DrawerPlace place, std::optional<QString> currentPath, QString title,
                         QString subtitle, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_place(place)
    , m_currentPath(std::move(currentPath))
{
    setObjectName(QStringLiteral("smsScaffold"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("titleBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground);
    setRole(m_bar, "appBar");
    auto* barRow = layoutOn<QHBoxLayout>(m_bar, {6, 0, 10, 0}, 6);
    m_lead = new QToolButton(m_bar);
    m_lead->setAutoRaise(true);
    m_lead->setIconSize(QSize(24, 24));
    m_lead->setFixedSize(44, 44);
    m_lead->setCursor(Qt::PointingHandCursor);
    // With a session the leading button opens the app drawer. Without one it becomes a Back
    // button.
    if (m_session) {
        m_lead->setObjectName(QStringLiteral("menuButton"));
        m_lead->setIcon(toolkit::Icons::icon(u"menu", colors::navy));
        toolkit::Accessibility::nameIcon(m_lead, QStringLiteral("Menu"));
        connect(m_lead, &QToolButton::clicked, this, &SmsScaffold::openDrawer);
    } else {
        m_lead->setObjectName(QStringLiteral("backButton"));
        m_lead->setIcon(toolkit::Icons::icon(u"arrow_back", colors::navy));
        toolkit::Accessibility::nameIcon(m_lead, QStringLiteral("Back"));
        connect(m_lead, &QToolButton::clicked, this, [this] {
            // Back pops through the navigator found from this scaffold; with no navigator the
            // click does nothing.
            if (auto* nav = toolkit::Navigator::of(this))
                nav->maybePop();
        });
    }
    barRow->addWidget(m_lead);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(4, 0, 0, 0);
    titles->setSpacing(1);
    m_title = textLabel({}, pxFont(18, QFont::Bold), colors::navy,
                        {.name = "titleText", .parent = m_bar, .kind = LabelKind::fixed});
    m_subtitle = textLabel({}, pxFont(11.5), colors::grey,
                           {.name = "subtitleText", .parent = m_bar, .kind = LabelKind::fixed});
    // The Ignored width policy and a minimum width of 1 let the bar shrink below the subtitle's
    // text width; updateBarHeight elides the text to fit.
    m_subtitle->setMinimumWidth(1);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The stretches above and below the two labels centre them vertically in the bar.
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    barRow->addLayout(titles, 1);
    m_refreshButton = new QToolButton(m_bar);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setIcon(toolkit::Icons::icon(u"refresh", colors::navy));
    m_refreshButton->setIconSize(QSize(22, 22));
    m_refreshButton->setFixedSize(40, 40);
    toolkit::Accessibility::nameIcon(m_refreshButton, QStringLiteral("Refresh (F5)"));
    m_refreshButton->setCursor(Qt::PointingHandCursor);
    connect(m_refreshButton, &QToolButton::clicked, this, &SmsScaffold::refresh);
    // The spinner takes the refresh button's place while a refresh runs. It is hidden from
    // readers, who still have the titled bar.
    m_refreshSpinner = new BusySpinner(20, 2.4, colors::primary, m_bar);
    m_refreshSpinner->setObjectName(QStringLiteral("refreshSpinner"));
    toolkit::Accessibility::hide(m_refreshSpinner);
    barRow->addWidget(m_refreshButton);
    barRow->addWidget(m_refreshSpinner);
    m_layout->addWidget(m_bar);

    // A 1 px rule under the bar. setBottom hides it while a bottom widget sits in that place.
    m_barLine = new QWidget(this);
    m_barLine->setObjectName(QStringLiteral("titleBarLine"));
    m_barLine->setFixedHeight(1);
    m_barLine->setAttribute(Qt::WA_StyledBackground);
    m_barLine->setStyleSheet(QStringLiteral("background-color: #E2E8F0;"));
    m_layout->addWidget(m_barLine);

    // The page body is put into this background through setBody and takes all remaining height.
    m_background = new NetworkBackground(this);
    m_background->setObjectName(QStringLiteral("scaffoldBackground"));
    m_layout->addWidget(m_background, 1);

    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // WindowShortcut fires whatever has focus in the window, so the check in the lambda must
    // decide whether this scaffold's page should act.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        // Only the page in front, with nothing over it.
        const toolkit::OverlayHost* host = overlayHostOf(this);
        if (isVisible() && !(host && host->hasModal()))
            refresh();
    });

    // The subtitle is set after the bar and its labels exist, because setSubtitle calls
    // updateBarHeight, which reads both.
    setTitle(title);
    setSubtitle(subtitle);
    renderRefresh();
}

void SmsScaffold::setTitle(const QString& title) { m_title->setText(title); }

void SmsScaffold::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // The tooltip keeps the full subtitle. updateBarHeight always elides from the tooltip, so
    // words cut at a narrow width come back when the bar widens.
    m_subtitle->setToolTip(subtitle);
    // An empty subtitle hides its label, and updateBarHeight then uses the shorter bar height.
    m_subtitle->setVisible(!subtitle.isEmpty());
    updateBarHeight();
}

void SmsScaffold::updateBarHeight()
{
    // The bar's height depends only on whether the subtitle has text.
    m_bar->setFixedHeight(m_subtitle->text().isEmpty() ? kBarHeight : kBarHeightWithSubtitle);
    // One line, cut with an ellipsis.
    const int room = std::max(40, m_bar->width() - 120);
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(m_subtitle->toolTip(), Qt::ElideRight, room));
}

void SmsScaffold::setBody(QWidget* body)
{
    // The previous body is deleted later unless the same widget is being set again. A null body
    // leaves the background's content unchanged.
    if (m_body && m_body != body)
        m_body->deleteLater();
    m_body = body;
    if (body) {
        // The filter lets placeFloating run whenever the body asks for a new layout.
        body->installEventFilter(this);
        m_background->setContent(body);
    }
}

void SmsScaffold::setFloatingButton(QWidget* button)
{
    if (m_floating && m_floating != button)
        m_floating->deleteLater();
    m_floating = button;
    if (button) {
        // The floating button is a direct child of the scaffold outside the layout, so
        // placeFloating positions it by hand in the bottom-right corner.
        button->setParent(this);
        button->show();
        placeFloating();
    }
}

void SmsScaffold::setBottom(QWidget* bottom)
{
    if (m_bottom && m_bottom != bottom)
        m_bottom->deleteLater();
    m_bottom = bottom;
    // The bottom widget is inserted just after the bar line, between the bar and the background.
    if (bottom)
        m_layout->insertWidget(m_layout->indexOf(m_barLine) + 1, bottom);
    // The bar line shows only while there is no bottom widget.
    m_barLine->setVisible(!bottom);
}

void SmsScaffold::setRefreshAction(std::function<QCoro::Task<void>()> refresh)
{
    m_refresh = std::move(refresh);
    renderRefresh();
}

void SmsScaffold::refresh()
{
    // Only one refresh runs at a time, and nothing happens until a refresh action has been set.
    if (m_refreshing || !m_refresh)
        return;
    m_refreshing = true;
    renderRefresh();
    // The scaffold is passed as a QPointer because it may be destroyed while the action runs. The
    // action is passed as a copy, so replacing m_refresh mid-run leaves the running refresh
    // untouched.
    platform::fireAndForget(runRefresh(QPointer<SmsScaffold>(this), m_refresh), "refresh");
}

QCoro::Task<void> SmsScaffold::runRefresh(QPointer<SmsScaffold> self, std::function<QCoro::Task<void>()> action)
{
    try {
        co_await action();
    } catch (...) {
        // The page reports its own failures; the spinner must stop in every case.
        qWarning("refresh: the page's refresh action failed");
    }
    // If the scaffold was destroyed during the action, there is no state left to reset.
    if (!self)
        co_return;
    self->m_refreshing = false;
    self->renderRefresh();
}

void SmsScaffold::renderRefresh()
{
    // With no action both the button and the spinner are hidden. Otherwise exactly one of them
    // shows, depending on m_refreshing.
    m_refreshButton->setVisible(bool(m_refresh) && !m_refreshing);
    m_refreshSpinner->setVisible(bool(m_refresh) && m_refreshing);
}

void SmsScaffold::openDrawer()
{
    if (!m_session)
        return;
    // The drawer opens detached and receives where the page sits and its path for the drawer's own
    // use.
    platform::fireAndForget(AppDrawer::open(this, m_session, m_place, m_currentPath), "drawer");
}

void SmsScaffold::placeFloating()
{
    if (!m_floating)
        return;
    // The size hint is grown to the minimum size and placed 16 px from the right and bottom edges.
    // In a 400×800 scaffold, a 56×56 button lands at (328, 728).
    const QSize s = m_floating->sizeHint().expandedTo(m_floating->minimumSize());
    m_floating->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
    // Raised so it stays above the body, which is laid out in the same parent.
    m_floating->raise();
}

void SmsScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes the subtitle's elision room, and the floating button must follow the
    // bottom-right corner.
    updateBarHeight();
    placeFloating();
}

void SmsScaffold::mousePressEvent(QMouseEvent* event)
{
    // A tap that no control took drops the keyboard focus (closes the on-screen keyboard).
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

bool SmsScaffold::eventFilter(QObject* watched, QEvent* event)
{
    // A relayout of the body re-places the floating button and raises it again.
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        placeFloating();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------- LoadState

LoadingBody loadingBody(QWidget* page, SmsScaffold* scaffold, LoadState*& state,
                        std::function<QCoro::Task<void>()> load, const char* what)
{
    // The page's own layout holds only the scaffold. The returned body is a column that starts
    // with the LoadState, and the caller appends the content below it.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The state starts with no error, so it shows the spinner. Its retry runs the load detached,
    // tagged with `what`.
    state = new LoadState(std::nullopt, [load = std::move(load), what] { platform::fireAndForget(load(), what); });
    bodyLayout->addWidget(state);
    return {body, bodyLayout};
}

// The refresh button, F5 and the retry button all run the same load. The page's column sits inside
// a glass scroll under the LoadState with stretch 1, and the scaffold takes the finished body.
ScrollingBody scrollingBody(QWidget* page, SmsScaffold* scaffold, LoadState*& state,
                            std::function<QCoro::Task<void>()> load, const char* what, const char* name,
                            const char* scrollName)
{
    // The load is copied into the scaffold before it is moved into loadingBody; the reverse order
    // would hand the scaffold a moved-from function.
    scaffold->setRefreshAction(load);
    const LoadingBody body = loadingBody(page, scaffold, state, std::move(load), what);
    auto* inner = new QWidget;
    inner->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(inner);
    QWidget* scroll = glassScroll(inner);
    scroll->setObjectName(QString::fromLatin1(scrollName));
    body.layout->addWidget(scroll, 1);
    scaffold->setBody(body.widget);
    return {column, scroll};
}

LoadState::LoadState(std::optional<QString> error, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
{
    setObjectName(QStringLiteral("loadState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // The stretches above and below centre whichever of the spinner and the error box is showing.
    column->addStretch(1);
    m_spinner = new BusySpinner(32, 3, colors::primary, this);
    m_spinner->setObjectName(QStringLiteral("loadSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("loadError"));
    auto* errorColumn = layoutOn<QVBoxLayout>(m_errorBox, {}, 10);
    auto* icon = new QLabel(m_errorBox);
    icon->setObjectName(QStringLiteral("loadErrorIcon"));
    toolkit::Accessibility::hide(icon);
    toolkit::Icons::apply(icon, u"cloud_off", 40, colors::grey);
    errorColumn->addWidget(icon, 0, Qt::AlignHCenter);
    m_errorText = textLabel({}, pxFont(14), colors::grey,
                            {.name = "loadErrorText",
                             .wrap = true,
                             .align = Qt::AlignCenter,
                             .parent = m_errorBox,
                             .kind = LabelKind::fixed,
                             .alert = true});
    errorColumn->addWidget(m_errorText);
    auto* retry = textButton(m_errorBox, "retryButton", QStringLiteral("Try again"));
    connect(retry, &QToolButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBox);
    column->addStretch(1);
    // Setting the error last builds the visibility from the initial state. An error given at
    // construction is new, so it is also announced.
    setError(std::move(error));
}

void LoadState::setError(std::optional<QString> error)
{
    // Said once as it appears, not again at every render.
    const bool fresh = error && error != m_error;
    m_error = std::move(error);
    // The spinner shows exactly when there is no error, and the error box exactly when there is
    // one.
    m_spinner->setVisible(!m_error);
    m_errorBox->setVisible(bool(m_error));
    m_errorText->setText(m_error.value_or(QString()));
    if (fresh)
        toolkit::Accessibility::announce(m_errorText, *m_error);
}

void LoadState::setOnRetry(std::function<void()> onRetry) { m_onRetry = std::move(onRetry); }

bool LoadState::showFor(QWidget* content, bool loaded, const std::optional<QString>& error)
{
    // Once loaded, the content shows and this state hides. Before that, the state shows the
    // spinner or the error and the content is hidden. The result is loaded, so callers can branch
    // on it.
    setVisible(!loaded);
    setError(error);
    content->setVisible(loaded);
    return loaded;
}

bool PageFrame::showContent(bool loaded, const std::optional<QString>& error) const
{
    return loadState->showFor(content, loaded, error);
}

// ---------------------------------------------------------------------------- KindHeader

namespace {
// The kind's tile: a rounded square with a diagonal gradient.
class KindTile : public QWidget {
public:
    // A fixed 52 px square; the icon label is laid out over it.
    explicit KindTile(QWidget* parent) : QWidget(parent) { setFixedSize(52, 52); }
    void setColors(QColor from, QColor to)
    {
        m_from = from;
        m_to = to;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs from the top-left corner to the bottom-right corner.
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, m_from);
        g.setColorAt(1, m_to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 14, 14);
    }

private:
    QColor m_from, m_to;
};
}

KindHeader::KindHeader(bool promotional, QString title, QString subtitle, QWidget* parent)
    : QWidget(parent)
    , m_promotional(promotional)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
{
    setObjectName(QStringLiteral("kindHeader"));
    auto* row = layoutOn<QHBoxLayout>(this, {}, 14);
    auto* tile = new KindTile(this);
    tile->setObjectName(QStringLiteral("kindTile"));
    m_tile = tile;
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel(tile);
    m_icon->setObjectName(QStringLiteral("kindIcon"));
    toolkit::Accessibility::hide(m_icon);
    toolkit::Accessibility::hide(tile);
    m_icon->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(m_icon);
    row->addWidget(tile);
    auto* texts = nestedLayout<QVBoxLayout>(2);
    m_titleLabel = textLabel({}, pxFont(17, QFont::Bold), colors::nearBlack,
                             {.name = "kindTitle", .parent = this, .kind = LabelKind::fixed});
    m_subtitleLabel = textLabel({}, pxFont(12.5), colors::grey,
                                {.name = "kindSubtitle", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    texts->addStretch(1);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    render();
}

void KindHeader::setPromotional(bool promotional)
{
    m_promotional = promotional;
    render();
}

void KindHeader::render()
{
    // m_tile is the KindTile created in the constructor, which makes this downcast hold.
    auto* tile = static_cast<KindTile*>(m_tile);
    // Promotional and transactional headers use different gradient pairs.
    if (m_promotional)
        tile->setColors(QColor(0xEC, 0x48, 0x99), QColor(0xF4, 0x3F, 0x5E));
    else
        tile->setColors(QColor(0x63, 0x66, 0xF1), QColor(0x3B, 0x82, 0xF6));
    // The icon is drawn white so it shows on either gradient.
    toolkit::Icons::apply(m_icon, m_promotional ? u"campaign" : u"receipt_long", 26, Qt::white);
    const QString defTitle = m_promotional ? QStringLiteral("Promotional SMS") : QStringLiteral("Transactional SMS");
    const QString defSub = m_promotional ? QStringLiteral("For marketing, offers, campaigns etc.")
                                         : QStringLiteral("For alerts, OTPs, notifications etc.");
    // An empty title or subtitle falls back to the default text for the current kind, so
    // setPromotional also switches those defaults.
    m_titleLabel->setText(m_title.isEmpty() ? defTitle : m_title);
    m_subtitleLabel->setText(m_subtitle.isEmpty() ? defSub : m_subtitle);
}

// ---------------------------------------------------------------------------- picker

namespace {

// One choice of the picker sheet: its label and, for the current value, a blue tick.
class PickerRow : public QAbstractButton {
public:
    PickerRow(const QString& label, bool current, QWidget* parent)
        : QAbstractButton(parent), m_label(label), m_current(current)
    {
        setObjectName(QStringLiteral("pickerRow"));
        setAccessibleName(label);
        // The "current" property is available to style sheets, and the current row is also drawn
        // demi-bold.
        setProperty("current", current);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(pxFont(14.5, current ? QFont::DemiBold : QFont::Normal));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString label() const { return m_label; }
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override { return QSize(200, 48); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The row's background is highlighted while it is pressed, hovered or focused.
        if (isDown() || underMouse() || hasFocus())
            p.fillRect(rect(), QColor(0xF1, 0xF5, 0xF9));
        // The text is inset 20 px on each side, or 48 px on the right when the tick is drawn. A
        // 200 px current row leaves 132 px of text, elided beyond that.
        const QRect text = rect().adjusted(20, 0, m_current ? -48 : -20, 0);
        p.setPen(colors::nearBlack);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(m_label, Qt::ElideRight, text.width()));
        if (m_current)
            p.drawPixmap(width() - 42, (height() - 22) / 2, toolkit::Icons::pixmap(u"check", 22, colors::primary,
                                                                                 devicePixelRatioF()));
    }
    // The paint depends on underMouse, so entering and leaving the row trigger a repaint.
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    QString m_label;
    bool m_current;
};

}

namespace detail {

// Shows a sheet of choices and returns the index picked, or nullopt.
QCoro::Task<std::optional<int>> pickIndex(const QWidget* context, QString title, QStringList labels, int current)
{
    toolkit::OverlayHost* host = overlayHostOf(context);
    // With no host, or with nothing to choose, no sheet is shown and the result is nullopt.
    if (!host || labels.isEmpty())
        co_return std::nullopt;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("pickerSheet"));
    auto* column = layoutOn<QVBoxLayout>(sheet, {0, 18, 0, 12}, 8);
    auto* heading = textLabel(title, pxFont(17, QFont::Bold), colors::nearBlack,
                              {.name = "pickerTitle", .parent = sheet, .kind = LabelKind::fixed});
    heading->setContentsMargins(20, 0, 20, 0);
    column->addWidget(heading);

    QLineEdit* search = nullptr;
    // A search field appears only when there are more than six choices.
    if (labels.size() > 6) {
        search = new QLineEdit(sheet);
        search->setObjectName(QStringLiteral("pickerSearch"));
        search->setPlaceholderText(QStringLiteral("Search…"));
        search->addAction(toolkit::Icons::icon(u"search", colors::grey), QLineEdit::LeadingPosition);
        auto* searchRow = new QHBoxLayout;
        searchRow->setContentsMargins(20, 0, 20, 4);
        searchRow->addWidget(search);
        column->addLayout(searchRow);
    }

    QList<PickerRow*> rows;
    for (int i = 0; i < labels.size(); ++i) {
        // The row whose index equals `current` gets the tick. An out-of-range `current` simply
        // marks no row.
        auto* row = new PickerRow(labels[i], i == current, sheet);
        // Each row closes the sheet with its own index as an int.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, i] { toolkit::closeOverlay(row, i); });
        rows << row;
        column->addWidget(row);
    }
    auto* none = textLabel(
        QStringLiteral("No matches"), pxFont(14), colors::grey,
        {.name = "pickerNoMatches", .align = Qt::AlignCenter, .parent = sheet, .kind = LabelKind::fixed});
    none->setContentsMargins(0, 24, 0, 24);
    // The "No matches" label stays hidden until a search leaves no rows visible.
    none->hide();
    column->addWidget(none);
    column->addStretch(1);

    if (search) {
        // The filter is a case-insensitive substring match, and an empty query shows every row.
        // Using the sheet as the connection context ends the connection when the sheet goes away.
        QObject::connect(search, &QLineEdit::textChanged, sheet, [rows, none](const QString& query) {
            const QString q = query.toLower();
            int shown = 0;
            for (PickerRow* row : rows) {
                const bool match = q.isEmpty() || row->label().toLower().contains(q);
                row->setVisible(match);
                shown += match ? 1 : 0;
            }
            none->setVisible(shown == 0);
        });
    }

    toolkit::SheetOptions options;
    options.maxHeightFactor = 0.7;
    // The search field, when there is one, is handed to the sheet as the widget to focus.
    options.focus = search;
    const toolkit::Outcome outcome = co_await host->showSheet(sheet, options);
    // Only an outcome whose type is exactly int counts. Dismissal, or a value of another type such
    // as a string that could convert, gives nullopt.
    if (!outcome || !outcome->canConvert<int>() || outcome->typeId() != QMetaType::Int)
        co_return std::nullopt;
    co_return outcome->toInt();
}

}

PickerFieldBase::PickerFieldBase(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
{
    setObjectName(QStringLiteral("pickerField"));
    auto* column = layoutOn<QVBoxLayout>(this, {}, 4);

    m_box = new QWidget;
    m_box->setObjectName(QStringLiteral("pickerBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setCursor(Qt::PointingHandCursor);
    // The box takes focus and behaves as a button through the event filter below.
    m_box->setFocusPolicy(Qt::StrongFocus);
    m_box->setMinimumHeight(44);
    m_box->installEventFilter(this);
    auto* row = layoutOn<QHBoxLayout>(m_box, {12, 0, 6, 0}, 8);
    toolkit::Accessibility::setRole(m_box, QAccessible::Button);
    m_icon = new QLabel(m_box);
    m_icon->setObjectName(QStringLiteral("pickerIcon"));
    toolkit::Accessibility::hide(m_icon);
    // The icon stays hidden until setIcon is given a name.
    m_icon->hide();
    row->addWidget(m_icon);
    m_text = textLabel({}, pxFont(14), colors::nearBlack,
                       {.name = "pickerText", .parent = m_box, .kind = LabelKind::fixed});
    // The Ignored width policy keeps a long choice from widening the field.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text, 1);
    m_dropMark = new QLabel(m_box);
    m_dropMark->setObjectName(QStringLiteral("pickerDropMark"));
    toolkit::Accessibility::hide(m_dropMark);
    toolkit::Icons::apply(m_dropMark, u"arrow_drop_down", 24, colors::grey);
    row->addWidget(m_dropMark);
    m_clear = new QToolButton(m_box);
    m_clear->setObjectName(QStringLiteral("pickerClear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(toolkit::Icons::icon(u"close", colors::grey));
    m_clear->setIconSize(QSize(18, 18));
    toolkit::Accessibility::nameIcon(m_clear, QStringLiteral("Clear"));
    m_clear->setCursor(Qt::PointingHandCursor);
    // Off the Tab path: between two fields a stray Space would clear the choice unseen. The
    // keyboard clears with Delete or Backspace on the box.
    m_clear->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] { clearByUser(); });
    // Speaks what a clear did; it takes no room and draws nothing.
    m_announcer = new QLabel;
    // The role is set while the label has no parent. It is then placed in the box at 1×1 px and
    // made transparent to the mouse, so it never catches a click.
    toolkit::Accessibility::setRole(m_announcer, QAccessible::AlertMessage);
    m_announcer->setParent(m_box);
    m_announcer->setObjectName(QStringLiteral("pickerAnnouncer"));
    m_announcer->setTextFormat(Qt::PlainText);
    m_announcer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_announcer->setGeometry(0, 0, 1, 1);

    column->addWidget(new LabeledField(label, m_box, this));
    m_error = textLabel({}, pxFont(12), kDarkRed,
                        {.name = "pickerError", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    m_error->hide();
    column->addWidget(m_error);
    m_emptyNote = textLabel({}, pxFont(12), kAmber,
                            {.name = "pickerEmptyNote", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    m_emptyNote->hide();
    column->addWidget(m_emptyNote);
    // This applies the style sheet without the error border at construction.
    setErrorText(std::nullopt);
}

void PickerFieldBase::setHint(const QString& hint)
{
    m_hint = hint;
    // The hint replaces the shown text only while no value is chosen; renderField also falls back
    // to m_hint.
    if (!m_hasValue)
        m_text->setText(hint);
}

void PickerFieldBase::setIcon(const QString& iconName)
{
    // An empty name hides the leading icon.
    if (iconName.isEmpty()) {
        m_icon->hide();
        return;
    }
    toolkit::Icons::apply(m_icon, iconName, 18, colors::grey);
    m_icon->show();
}

void PickerFieldBase::setErrorText(std::optional<QString> error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // With no error, readers get an empty error description.
    toolkit::Accessibility::describeError(m_box, error.value_or(QString()));
    // The error style has no :focus rule, so the error border stays while the box has focus.
    m_box->setStyleSheet(error ? QStringLiteral("QWidget#pickerBox { background: #F8FAFD; border: 1px solid #DC2626; "
                                                "border-radius: 10px; }")
                               : QStringLiteral("QWidget#pickerBox { background: #F8FAFD; border: 1px solid #DDE3EE; "
                                                "border-radius: 10px; } QWidget#pickerBox:focus { border: 1.5px solid "
                                                "#1A56DB; }"));
}

void PickerFieldBase::setEmptyNote(std::optional<QString> note)
{
    m_emptyNote->setText(note.value_or(QString()));
    // The note's presence is kept as a property so that renderField can decide later whether to
    // show it.
    m_emptyNote->setProperty("note", note.has_value());
    // Re-renders using the shown text as the value when one is chosen, so the value label survives
    // this call.
    renderField(m_hasValue ? std::optional<QString>(m_text->text()) : std::nullopt);
}

QString PickerFieldBase::shownText() const { return m_text->text(); }

void PickerFieldBase::openSheet()
{
    // With no items, clicks and keys on the box do nothing.
    if (itemCount() == 0)
        return;
    runSheet();
}

void PickerFieldBase::renderField(std::optional<QString> valueLabel)
{
    // Whether a value is present follows only from whether a label was passed.
    m_hasValue = valueLabel.has_value();
    m_text->setText(valueLabel.value_or(m_hint));
    setTextColor(m_text, m_hasValue ? colors::nearBlack : colors::hint);
    // The drop mark and the clear button take turns: the drop mark shows while the field is empty,
    // the clear button once a value is chosen.
    m_dropMark->setVisible(!m_hasValue);
    m_clear->setVisible(m_hasValue);
    const bool empty = itemCount() == 0;
    // The note appears only while there is nothing to pick and a note was set.
    m_emptyNote->setVisible(empty && m_emptyNote->property("note").toBool());
    // An arrow cursor signals that a click will not open anything.
    m_box->setCursor(empty ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Readers hear the field's caption and what it shows.
    m_box->setAccessibleName(m_label + QStringLiteral(", ") + m_text->text());
}

void PickerFieldBase::clearByUser()
{
    // Clearing an empty field neither changes anything nor announces.
    if (!m_hasValue)
        return;
    clearValue();
    // For example "Sender ID cleared", spoken through the hidden alert label.
    toolkit::Accessibility::announce(m_announcer, m_label + QStringLiteral(" cleared"));
}

bool PickerFieldBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The release must fall inside the box, so pressing and then dragging out does not
            // open the sheet.
            if (me->button() == Qt::LeftButton && m_box->rect().contains(me->position().toPoint())) {
                openSheet();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Space, Return and Enter are consumed even when openSheet returns early because there
            // are no items.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                openSheet();
                return true;
            }
            // Delete and Backspace are consumed only when a value is present; otherwise they pass
            // on.
            if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && m_hasValue) {
                clearByUser();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Choices are labelled by their sender ID. Two senders are equal only when both id and senderId
// match.
SenderPicker::SenderPicker(QWidget* parent)
    : PickerField<data::Sender>(
          QStringLiteral("Sender ID"), [](const data::Sender& s) { return s.senderId; },
          [](const data::Sender& a, const data::Sender& b) { return a.id == b.id && a.senderId == b.senderId; }, parent)
{
    setObjectName(QStringLiteral("senderPicker"));
    setHint(QStringLiteral("Select sender ID"));
    setIcon(QStringLiteral("badge"));
}

// ---------------------------------------------------------------------------- MessageField

MessageField::MessageField(QString hint, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("messageField"));
    auto* column = layoutOn<QVBoxLayout>(this, {}, 4);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("messageEditor"));
    m_editor->setPlaceholderText(hint);
    // Tab moves focus out of the editor instead of inserting a tab character.
    m_editor->setTabChangesFocus(true);
    m_editor->setFont(pxFont(14));
    // The filter catches the editor's resizes, because a new width changes how many lines the text
    // wraps to.
    m_editor->installEventFilter(this);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &MessageField::fitHeight);
    column->addWidget(new LabeledField(QStringLiteral("Message"), m_editor, this));
    m_error = textLabel({}, pxFont(12), kDarkRed,
                        {.name = "messageError", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    column->addWidget(m_error);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 2, 0);
    auto* max = textLabel(QStringLiteral("Max 5 pages"), pxFont(12), colors::grey,
                          {.name = "messageMax", .parent = this, .kind = LabelKind::fixed});
    row->addWidget(max);
    row->addStretch(1);
    m_counter = textLabel({}, pxFont(12), colors::grey,
                          {.name = "messageCounter", .parent = this, .kind = LabelKind::fixed});
    row->addWidget(m_counter);
    column->addLayout(row);
    // The height is fitted before the counter is rendered from the default count.
    fitHeight();
    render();
}

QString MessageField::text() const { return m_editor->toPlainText(); }

void MessageField::setCount(const data::SmsCount& count)
{
    m_count = count;
    render();
}

void MessageField::setErrorText(std::optional<QString> error)
{
    m_errorText = std::move(error);
    render();
}

void MessageField::setHint(const QString& hint) { m_editor->setPlaceholderText(hint); }

// Too long only with at least one character and more parts than kMaxParts.
bool MessageField::overLimit() const { return m_count.length >= 1 && m_count.parts > kMaxParts; }

QString MessageField::counterText(const data::SmsCount& count)
{
    // Length 170, 153 per part and 2 parts, not Unicode, give "170/153 · 2 pages"; one part gives
    // "page".
    QString out = QStringLiteral("%1/%2 · %3 page").arg(count.length).arg(count.perPart).arg(count.parts);
    if (count.parts >= 2)
        out += u's';
    if (count.unicode)
        out += QStringLiteral(" (Unicode)");
    return out;
}

void MessageField::render()
{
    const bool over = overLimit();
    QString error;
    // An error set from outside takes priority over the built-in too-long message.
    if (m_errorText)
        error = *m_errorText;
    else if (over)
        error = QStringLiteral("Too long — maximum 5 pages.");
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    // Readers get the same error text, and an empty string clears their error.
    toolkit::Accessibility::describeError(m_editor, error);
    m_counter->setText(counterText(m_count));
    // Over the limit, the counter turns bold and dark red.
    m_counter->setFont(pxFont(12, over ? QFont::Bold : QFont::Normal));
    setTextColor(m_counter, over ? kDarkRed : colors::grey);
}

void MessageField::fitHeight()
{
    // Five lines at least, growing with the text up to nine, then it scrolls. The plain-text
    // layout leaves blocks it has not drawn yet without lines (a pasted or set text): their
    // bounding rectangles lay them out at the editor's width, so the count is of wrapped lines.
    const QFontMetrics fm(m_editor->font());
    QAbstractTextDocumentLayout* layout = m_editor->document()->documentLayout();
    int lines = 0;
    for (QTextBlock b = m_editor->document()->begin(); b.isValid(); b = b.next()) {
        layout->blockBoundingRect(b);
        // A block with no laid-out lines counts as one line, so empty paragraphs still add height.
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    }
    // The count is clamped to 5–9 lines.
    lines = std::clamp(lines, 5, 9);
    // The frame, the document's margins and the style's padding around the viewport.
    const int chrome = m_editor->height() - m_editor->viewport()->height();
    // At least twice the frame width, plus the document margin on both sides.
    const int frame = std::max(chrome, 2 * m_editor->frameWidth()) + int(m_editor->document()->documentMargin() * 2);
    // Seven lines at 20 px line spacing with 12 px of frame give 152 px.
    const int h = lines * fm.lineSpacing() + frame;
    // Setting the height triggers a Resize that queues another fit. Skipping when the height is
    // unchanged ends that loop.
    if (m_editor->height() != h)
        m_editor->setFixedHeight(h);
}

bool MessageField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &MessageField::fitHeight, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------- StatusPill

StatusPill::StatusPill(const QString& label, const QColor& colour, const QString& iconName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statusPill"));
    setFont(pxFont(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set(label, colour, iconName);
}

void StatusPill::set(const QString& label, const QColor& colour, const QString& iconName)
{
    // Lists refill their pills on every reload: an unchanged one must not relayout its row.
    if (label == m_label && colour == m_colour && iconName == m_icon)
        return;
    // Only a change of label or icon alters the width; a colour change needs only a repaint.
    const bool resized = label != m_label || iconName != m_icon;
    m_label = label;
    m_colour = colour;
    m_icon = iconName;
    setAccessibleName(label);
    // updateGeometry asks the layout to fetch the new size hint.
    if (resized)
        updateGeometry();
    update();
}

void StatusPill::setBackground(const QColor& background)
{
    if (background == m_background)
        return;
    m_background = background;
    update();
}

void StatusPill::setRadius(double radius)
{
    m_radius = radius;
    update();
}

// Without an explicit background, the pill uses its colour at 12% opacity.
QColor StatusPill::background() const { return m_background.isValid() ? m_background : withOpacity(m_colour, 0.12); }

QSize StatusPill::sizeHint() const
{
    // A status from the service may be any length: the pill takes at most kMaxTextWidth for it.
    const int icon = m_icon.isEmpty() ? 0 : 12 + 4;
    // Measures at most BoundedLabel::kMeasuredChars characters and caps the width at
    // kMaxTextWidth, with 8 px padding on each side. A 60 px label with an icon gives 8 + 16 + 60
    // + 8 = 92 px by 22 px.
    const int text = std::min(fontMetrics().horizontalAdvance(m_label.left(BoundedLabel::kMeasuredChars)), kMaxTextWidth);
    return QSize(8 + icon + text + 8, 22);
}

QSize StatusPill::minimumSizeHint() const
{
    const int icon = m_icon.isEmpty() ? 0 : 12 + 4;
    // The text may shrink to three average characters or to its full width, whichever is smaller.
    // With 60 px of text and a 7 px average character the minimum is 8 + 16 + 21 + 8 = 53 px.
    return QSize(8 + icon + std::min(sizeHint().width() - 16 - icon, fontMetrics().averageCharWidth() * 3) + 8, 22);
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    // A negative radius gives fully round ends at half the height, 11 px for a 22 px pill. Any
    // other radius is capped at that value.
    const double r = m_radius < 0 ? height() / 2.0 : std::min(m_radius, height() / 2.0);
    p.drawRoundedRect(QRectF(rect()), r, r);
    int x = 8;
    if (!m_icon.isEmpty()) {
        p.drawPixmap(x, (height() - 12) / 2, toolkit::Icons::pixmap(m_icon, 12, m_colour, devicePixelRatioF()));
        x += 16;
    }
    p.setPen(m_colour);
    // The text gets everything right of the icon except 6 px and is elided to that room.
    const int room = width() - x - 6;
    p.drawText(QRect(x, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               elideToWidth(fontMetrics(), m_label, room + 2));
}

// ---------------------------------------------------------------------------- CountChip

CountChip::CountChip(const QString& label, qint64 count, bool selected, const QColor& colour, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_count(count)
    , m_selected(selected)
    , m_colour(colour)
    , m_fill(selected ? 1.0 : 0.0)
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("countChip"));
    setCursor(Qt::PointingHandCursor);
    setFont(pxFont(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The accessible name is the same label and count that are painted.
    setAccessibleName(shownText());
    // A toggle for readers: they say the chosen chip as checked.
    setCheckable(true);
    // The checked state mirrors the selection, so readers report the chosen chip.
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    // A focus radius of 17 follows the chip's rounded ends at its 34 px height.
    setProperty(kFocusRadiusProperty, 17);
    m_anim->setDuration(150);
    // The animation moves m_fill between 0 and 1, and paintEvent blends its colours by that value.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fill = v.toDouble();
        update();
    });
}

QString CountChip::shownText() const { return m_label + QStringLiteral("  ") + fmtCount(m_count); }

void CountChip::setCount(qint64 count)
{
    m_count = count;
    setAccessibleName(shownText());
    // The width depends on the count's text, so the layout must fetch a new size.
    updateGeometry();
    update();
}

void CountChip::setSelected(bool selected)
{
    // Checked is set before the equality test because a click on a checkable button toggles it on
    // its own. This call brings the check back in step even when the selection is unchanged.
    setChecked(selected);
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_anim->stop();
    // With reduced motion, or while hidden, the fill jumps straight to its end value.
    if (toolkit::Motion::reduced() || !isVisible()) {
        m_fill = selected ? 1.0 : 0.0;
        update();
        return;
    }
    // Starting from the current fill lets a reversal mid-animation continue from where it is.
    m_anim->setStartValue(m_fill);
    m_anim->setEndValue(selected ? 1.0 : 0.0);
    m_anim->start();
}

// The text width plus 28 px of padding, 34 px tall.
QSize CountChip::sizeHint() const { return QSize(fontMetrics().horizontalAdvance(shownText()) + 28, 34); }

void CountChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px pen on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A straight RGB blend: t = 0 gives a, t = 1 gives b. The result is always opaque.
    const auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    // At fill 0 the chip has the border colour, a white inside and near-black text. At 1 it is
    // filled with its colour and has white text; at 0.5 each colour is halfway.
    p.setPen(QPen(mix(colors::border, m_colour, m_fill), 1));
    p.setBrush(mix(Qt::white, m_colour, m_fill));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(mix(colors::nearBlack, Qt::white, m_fill));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
    if (hasFocus()) {
        // The app style draws it only for focus that came from the keyboard.
        QStyleOptionFocusRect ring;
        ring.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
    }
}

void CountChip::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter without modifiers click the chip; everything else, Space included, goes to
    // the base button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------------------- UploadBox

namespace {
// Declared sizes above this are refused without decoding: the decoder would allocate the
// whole bitmap before scaling (a 5 MB file can declare 30,000 × 30,000 px).
constexpr qint64 kMaxDecodePixels = 40'000'000;

class UploadTile : public QWidget {
public:
    // The tile keeps its box so it can paint in the box's current colour.
    explicit UploadTile(UploadBox* box) : QWidget(box), m_box(box) { setObjectName(QStringLiteral("uploadTile")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_box->colour();
        p.setPen(QPen(withOpacity(c, 0.45), 1.4));
        p.setBrush(withOpacity(c, 0.05));
        // Inset by half of the 1.4 px pen so the border is not clipped at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 14, 14);
        if (hasFocus()) {
            QStyleOptionFocusRect ring;
            ring.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
        }
    }

private:
    UploadBox* m_box;
};
}

UploadBox::UploadBox(QString title, QString hint, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_hint(std::move(hint))
{
    setObjectName(QStringLiteral("uploadBox"));
    setCursor(Qt::PointingHandCursor);
    auto* column = layoutOn<QVBoxLayout>(this, {}, 4);
    m_tile = new UploadTile(this);
    // The tile is a button for the keyboard too: Space or Enter picks, as a tap does.
    m_tile->setFocusPolicy(Qt::StrongFocus);
    // A focus radius of 14 matches the tile's corner radius.
    m_tile->setProperty(kFocusRadiusProperty, 14);
    // The box filters the tile's key presses to pick and its focus changes to repaint the ring.
    m_tile->installEventFilter(this);
    toolkit::Accessibility::setRole(m_tile, QAccessible::Button);
    auto* tileLayout = new QVBoxLayout(m_tile);
    tileLayout->setContentsMargins(14, 14, 8, 14);

    // The empty and filled views both sit in the tile; render shows exactly one of them.
    m_empty = new QWidget(m_tile);
    m_empty->setObjectName(QStringLiteral("uploadEmpty"));
    auto* emptyColumn = layoutOn<QVBoxLayout>(m_empty, {0, 6, 6, 6}, 4);
    auto* uploadIcon = new QLabel(m_empty);
    uploadIcon->setObjectName(QStringLiteral("uploadIcon"));
    toolkit::Accessibility::hide(uploadIcon);
    uploadIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(uploadIcon);
    auto* titleLabel = textLabel(
        m_title, pxFont(14, QFont::Bold), colors::nearBlack,
        {.name = "uploadTitle", .wrap = true, .align = Qt::AlignCenter, .parent = m_empty, .kind = LabelKind::fixed});
    emptyColumn->addWidget(titleLabel);
    auto* hintLabel = textLabel(
        m_hint, pxFont(12), colors::grey,
        {.name = "uploadHint", .wrap = true, .align = Qt::AlignCenter, .parent = m_empty, .kind = LabelKind::fixed});
    emptyColumn->addWidget(hintLabel);
    tileLayout->addWidget(m_empty);

    m_filled = new QWidget(m_tile);
    m_filled->setObjectName(QStringLiteral("uploadFilled"));
    auto* row = layoutOn<QHBoxLayout>(m_filled, {}, 12);
    m_thumbLabel = new QLabel(m_filled);
    m_thumbLabel->setObjectName(QStringLiteral("uploadThumb"));
    toolkit::Accessibility::hide(m_thumbLabel);
    m_thumbLabel->setFixedSize(kThumb, kThumb);
    m_thumbLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_thumbLabel);
    auto* texts = nestedLayout<QVBoxLayout>(2);
    m_name = textLabel({}, pxFont(14, QFont::DemiBold), colors::nearBlack,
                       {.name = "uploadName", .parent = m_filled, .kind = LabelKind::fixed});
    // The Ignored width policy keeps a long file name from widening the box.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_size = textLabel({}, pxFont(12), colors::grey,
                       {.name = "uploadSize", .parent = m_filled, .kind = LabelKind::fixed});
    texts->addStretch(1);
    texts->addWidget(m_name);
    texts->addWidget(m_size);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_remove = new QToolButton(m_filled);
    m_remove->setObjectName(QStringLiteral("uploadRemove"));
    m_remove->setAutoRaise(true);
    m_remove->setIcon(toolkit::Icons::icon(u"close", colors::grey));
    m_remove->setIconSize(QSize(20, 20));
    toolkit::Accessibility::nameIcon(m_remove, QStringLiteral("Remove"));
    // Remove runs whatever callback is current; without one the button is hidden by render.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_onRemove)
            m_onRemove();
    });
    row->addWidget(m_remove);
    tileLayout->addWidget(m_filled);
    column->addWidget(m_tile);

    m_error = textLabel({}, pxFont(12), kDarkRed,
                        {.name = "uploadError", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    column->addWidget(m_error);
    // Sets the initial state: empty view, no error, and the remove button hidden.
    render();
}

void UploadBox::setPicked(std::optional<data::PickedUpload> picked)
{
    m_picked = std::move(picked);
    // The thumbnail kind is reset on every call, then chosen as PDF icon, decoded image or generic
    // image icon.
    m_thumb = Thumb::none;
    if (m_picked) {
        if (m_picked->isPdf()) {
            m_thumb = Thumb::pdf;
            m_thumbLabel->setStyleSheet(QStringLiteral("background: #FEE2E2; border-radius: 10px;"));
            m_thumbLabel->setPixmap(toolkit::Icons::pixmap(u"picture_as_pdf", 28, kRed, devicePixelRatioF()));
        } else {
            const qreal dpr = devicePixelRatioF();
            // Decoded at device pixels: the side is kThumb times the pixel ratio, rounded up.
            QImage image = thumbnail(m_picked->bytes, int(std::ceil(kThumb * dpr)));
            // A null image means the bytes could not be decoded or were refused by the size
            // checks, so the generic image icon is shown.
            if (image.isNull()) {
                m_thumb = Thumb::imageIcon;
                m_thumbLabel->setStyleSheet(QStringLiteral("background: #E2E8F0; border-radius: 10px;"));
                m_thumbLabel->setPixmap(toolkit::Icons::pixmap(u"image", 28, colors::grey, dpr));
            } else {
                m_thumb = Thumb::image;
                // Cover the square, centred, with rounded corners.
                const int side = int(std::ceil(kThumb * dpr));
                // Expanding fills the whole square. A 200×100 image in a 100 px side stays 200×100
                // and is drawn at x = −50, so the centre shows and the clip trims the rest.
                QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                QPixmap out(side, side);
                out.fill(Qt::transparent);
                QPainter p(&out);
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath clip;
                clip.addRoundedRect(QRectF(0, 0, side, side), 10 * dpr, 10 * dpr);
                p.setClipPath(clip);
                p.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
                p.end();
                // With the pixel ratio set, the label shows the pixmap at kThumb logical pixels.
                out.setDevicePixelRatio(dpr);
                // Clears the tinted background that the icon cases set.
                m_thumbLabel->setStyleSheet(QString());
                m_thumbLabel->setPixmap(out);
            }
        }
    }
    render();
}

QImage UploadBox::thumbnail(const QByteArray& bytes, int size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // size() reads only the header, so huge declared dimensions are refused before any pixels are
    // decoded.
    const QSize declared = reader.size();
    // Invalid, empty or oversized declarations give a null image. The product is computed in 64
    // bits, so 30,000 × 30,000 cannot overflow.
    if (!declared.isValid() || declared.isEmpty() || qint64(declared.width()) * declared.height() > kMaxDecodePixels)
        return {};
    // Decode only as much as the thumbnail needs where the format can.
    QSize target = declared;
    // Scaling applies only when a side exceeds twice the thumbnail. It keeps the ratio while
    // covering 2×size: a 4000×3000 image with size 96 becomes 256×192.
    if (target.width() > size * 2 || target.height() > size * 2)
        target = declared.scaled(size * 2, size * 2, Qt::KeepAspectRatioByExpanding);
    reader.setScaledSize(target);
    QImage image = reader.read();
    return image;
}

void UploadBox::setOnPick(std::function<void()> onPick) { m_onPick = std::move(onPick); }

void UploadBox::setOnRemove(std::function<void()> onRemove)
{
    m_onRemove = std::move(onRemove);
    render();
}

void UploadBox::showFile(std::optional<data::PickedUpload> file, bool editable, std::function<void()> remove)
{
    // removable is computed before `file` is moved into setPicked.
    const bool removable = file && editable;
    setPicked(std::move(file));
    // A disabled box receives no mouse events, and the tile's key handler also checks isEnabled,
    // so a non-editable box cannot pick.
    setEnabled(editable);
    if (removable)
        setOnRemove([this, remove = std::move(remove)] { QTimer::singleShot(0, this, remove); });
    else
        setOnRemove({});
}

void UploadBox::setErrorText(std::optional<QString> error)
{
    m_errorText = std::move(error);
    render();
}

QColor UploadBox::colour() const
{
    // An error outranks a picked file, and a picked file outranks the plain state.
    if (m_errorText)
        return kDarkRed;
    if (m_picked)
        return kGreen;
    return colors::primary;
}

void UploadBox::render()
{
    m_empty->setVisible(!m_picked);
    m_filled->setVisible(m_picked.has_value());
    // The upload icon is found by its object name because it is not kept as a member.
    auto* icon = m_empty->findChild<QLabel*>(QStringLiteral("uploadIcon"));
    toolkit::Icons::apply(icon, u"cloud_upload", 30, colour());
    if (m_picked) {
        m_name->setText(m_picked->name);
        m_name->setToolTip(m_picked->name);
        // The hint says "tap to change" because tapping a filled tile still runs the pick
        // callback.
        m_size->setText(m_picked->sizeLabel() + QStringLiteral(" · tap to change"));
    }
    // The remove button shows only while a remove callback is set.
    m_remove->setVisible(bool(m_onRemove));
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    // Readers hear the file name and size line, or the title and hint while empty.
    m_tile->setAccessibleName(m_picked ? m_picked->name + QStringLiteral(", ") + m_size->text()
                                       : m_title + QStringLiteral(", ") + m_hint);
    toolkit::Accessibility::describeError(m_tile, m_errorText.value_or(QString()));
    // The tile repaints because its colour follows the error and picked state.
    m_tile->update();
}

bool UploadBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tile && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Keys pick only when a pick callback is set and the box is enabled; otherwise they pass
        // on.
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && m_onPick && isEnabled()) {
            m_onPick();
            return true;
        }
    }
    // Focus changes repaint the tile so its focus ring appears or disappears.
    if (watched == m_tile && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_tile->update();
    return QWidget::eventFilter(watched, event);
}

void UploadBox::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void UploadBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The tile's geometry is in the box's coordinates, so the release position compares directly.
    // Only a left-button release inside the tile picks.
    if (event->button() == Qt::LeftButton && m_tile->geometry().contains(event->position().toPoint()) && m_onPick)
        m_onPick();
    QWidget::mouseReleaseEvent(event);
}

}
