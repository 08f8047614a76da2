/*
 * Builds the settings screen from reusable row and group widgets, then redraws those widgets in
 * place from session, push-notification and updater state. The constructor builds every row once,
 * connects session and push signals to render(), and starts an asynchronous biometric check. Row
 * actions that push a page, show a dialog or call the service go through runBusy(): it sets
 * m_busy, so other such actions return early until the coroutine ends, then clears the flag and
 * redraws. The biometric switch and the update check keep their own flags, m_biometricBusy and
 * m_checking. Detached coroutines hold a QPointer to the page and re-check it after awaits.
 */
#include "screens/settings_page.h"

#include "data/api_client.h"
#include "data/push.h"
#include "data/session.h"
#include "data/windows_updater.h"
#include "platform/async.h"
#include "toolkit/accessibility.h"
#include "platform/gui/url_launcher.h"
#include "screens/change_password_page.h"
#include "screens/change_pin_page.h"
#include "screens/delete_account.h"
#include "screens/edit_profile_page.h"
#include "screens/login_page.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "screens/profile_page.h"
#include "screens/setup_pin_page.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/pin_pad.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"
#include "widgets/update_dialog.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace vornix::ui {

// One row: icon square, title, optional subtitle, trailing element; a tap runs the action.
// Built once; the page changes its texts, action and trailing element in place.
class SettingsRow : public QWidget {
public:
    // `name` becomes the object name. A given trailing widget is laid out after the chevron, and
    // sync() decides which of the two shows.
    SettingsRow(const char* name, const QString& icon, const QString& title, bool isDanger,
                QWidget* trailing = nullptr)
        : m_trailing(trailing)
    {
        setObjectName(QString::fromLatin1(name));
        toolkit::Accessibility::setRole(this, QAccessible::Button);
        setMinimumHeight(58);
        auto* row = layoutOn<QHBoxLayout>(this, {14, 10, 14, 10}, 12);
        // One tint colours both the icon and its square, whose background is the same tint at 10%
        // opacity.
        const QColor tint = isDanger ? colors::danger : colors::navy;
        auto* square = new QLabel(this);
        square->setFixedSize(36, 36);
        square->setAlignment(Qt::AlignCenter);
        // Drawn at the widget's device pixel ratio so the icon stays sharp on high-DPI screens.
        square->setPixmap(toolkit::Icons::pixmap(icon, 20, tint, devicePixelRatioF()));
        square->setStyleSheet(StyleSheet().background(withOpacity(tint, 0.10)).radius(10));
        toolkit::Accessibility::hide(square);  // decoration: the row's name says it
        row->addWidget(square);
        auto* texts = nestedLayout<QVBoxLayout>(2);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("rowTitle"));
        // Plain text, so any markup in a title shows literally instead of being rendered.
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(pxFont(15, QFont::DemiBold));
        setTextColor(m_title, isDanger ? colors::danger : colors::nearBlack);
        texts->addWidget(m_title);
        // The subtitle can carry the user's name from the session; plain text keeps it from being
        // read as markup.
        m_subtitle = new QLabel(this);
        m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        m_subtitle->setFont(pxFont(12.5));
        setTextColor(m_subtitle, colors::grey);
        // Hidden until setSubtitle() gives it non-empty text.
        m_subtitle->hide();
        texts->addWidget(m_subtitle);
        // Stretch 1 lets the texts take the free width, which pushes the chevron and trailing
        // element to the right edge.
        row->addLayout(texts, 1);
        m_chevron = new QLabel(this);
        m_chevron->setObjectName(QStringLiteral("chevron"));
        toolkit::Accessibility::hide(m_chevron);
        m_chevron->setPixmap(toolkit::Icons::pixmap(u"chevron_right", 22, colors::hint, devicePixelRatioF()));
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        if (m_trailing)
            row->addWidget(m_trailing, 0, Qt::AlignVCenter);
        // setTitle() also sets the accessible name. sync() sets the initial state: with no action
        // yet, the row is dimmed unless it has a trailing element.
        setTitle(title);
        sync();
    }

    void setTitle(const QString& title)
    {
        m_title->setText(title);
        // The row's accessible name follows its title, so assistive tools announce it like the
        // button its role says it is.
        setAccessibleName(title);
    }
    void setSubtitle(const QString& subtitle)
    {
        m_subtitle->setText(subtitle);
        // An empty subtitle hides the label, so the row keeps no blank second line.
        m_subtitle->setVisible(!subtitle.isEmpty());
    }
    void setAction(std::function<void()> action)
    {
        // An empty function makes the row inert: no chevron, no focus, an arrow cursor, and dimmed
        // unless its trailing element shows.
        m_action = std::move(action);
        sync();
    }
    // Whether the trailing element given at construction shows; else a chevron stands there
    // when the row has an action.
    void setTrailingShown(bool shown)
    {
        m_trailingShown = shown;
        sync();
    }
    bool hasAction() const { return bool(m_action); }

    // Whether the page shows the row at all; kept apart from visibility, which also follows
    // the page's own.
    void setShown(bool shown)
    {
        // m_shown keeps the page's choice; SettingsGroup::sync() reads it to place dividers and to
        // hide a group whose rows are all unshown.
        m_shown = shown;
        setVisible(shown);
    }
    bool shown() const { return m_shown; }

protected:
    // Paints nothing but the focus ring. It is inset 3 px with a 10 px radius so it sits inside
    // the panel's rounded corners.
    void paintEvent(QPaintEvent*) override
    {
        // The theme's ring, for focus from the keyboard only, inside the panel's rounded edge.
        if (!hasKeyboardFocus(this))
            return;
        QPainter p(this);
        drawFocusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), 10, colors::primary);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Runs only when the left button is released inside the row, so pressing and dragging off
        // the row cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            run();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return, Enter and Space activate the row, as for a button. Other keys go to QWidget so
        // the usual handling still applies.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            run();
        else
            QWidget::keyPressEvent(event);
    }

private:
    // Example: a row whose trailing element is shown hides its chevron. A row with no trailing
    // element but an action shows the chevron. A row with neither drops to 0.45 opacity and takes
    // no focus.
    void sync()
    {
        const bool trailing = m_trailing && m_trailingShown;
        if (m_trailing)
            m_trailing->setVisible(trailing);
        m_chevron->setVisible(!trailing && m_action);
        // A row with neither an action nor a trailing element is dimmed.
        const bool dim = !trailing && !m_action;
        // The effect is created only when none is installed, so repeated syncs do not stack
        // effects; passing null removes the installed effect and Qt deletes it.
        if (dim && !graphicsEffect()) {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0.45);
            setGraphicsEffect(effect);
        } else if (!dim && graphicsEffect()) {
            setGraphicsEffect(nullptr);
        }
        setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Inert rows take no focus, so Tab skips over them.
        setFocusPolicy(m_action ? Qt::StrongFocus : Qt::NoFocus);
    }
    void run()
    {
        // A copy: the action may change this row's own.
        if (const std::function<void()> action = m_action)
            action();
    }

    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    // Placed into this row's layout at construction, which makes the row its parent.
    QWidget* m_trailing;
    bool m_trailingShown = true;
    bool m_shown = true;
    // Empty means the row has no action.
    std::function<void()> m_action;
};

// A group: optional title, then its rows in one panel with thin dividers between the rows
// shown; the group hides while it shows none.
class SettingsGroup : public QWidget {
public:
    // Each row gets its own divider placed just above it, so m_dividers[i] belongs to m_rows[i]
    // and the two lists stay the same length.
    SettingsGroup(const QString& title, const QList<SettingsRow*>& rows)
        : m_rows(rows)
    {
        auto* column = layoutOn<QVBoxLayout>(this, {}, 8);
        if (!title.isEmpty())
            column->addWidget(new GroupTitle(title));
        auto* panel = new DashPanel(0);
        QVBoxLayout* inside = panel->contentLayout();
        inside->setSpacing(0);
        for (SettingsRow* row : rows) {
            // Every row gets a divider, the first included; sync() hides whichever divider would
            // sit above the first row shown.
            auto* line = new QWidget;
            line->setFixedHeight(1);
            line->setStyleSheet(StyleSheet().background(colors::groupRule));
            inside->addWidget(line);
            m_dividers.append(line);
            inside->addWidget(row);
        }
        column->addWidget(panel);
        sync();
    }

    void sync()
    {
        bool any = false;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            // Example: rows A hidden, B shown, C shown. A's divider hides because nothing is shown
            // yet, B's hides because `any` is still false, and C's shows. The group is visible.
            m_dividers[i]->setVisible(any && m_rows[i]->shown());
            any = any || m_rows[i]->shown();
        }
        // Shown without a parent, a widget becomes a window of its own: until it has one it only
        // hides, and shows with its parent.
        if (parentWidget() || !any)
            setVisible(any);
    }

private:
    QList<SettingsRow*> m_rows;
    QList<QWidget*> m_dividers;
};

namespace {

// The host is checked before use because the page may be gone by the time a snack is shown. The
// text is taken by value so it lives in the coroutine frame. Each message stays 4000 ms.
QCoro::Task<void> snack(QPointer<toolkit::OverlayHost> host, QString text)
{
    if (host)
        co_await host->showMessage(text, {.durationMs = 4000});
}

}

SettingsPage::SettingsPage(data::Session* session, data::WindowsUpdater* updater, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_updater(updater ? updater : &data::WindowsUpdater::instance())
{
    setObjectName(QStringLiteral("SettingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new SmsScaffold(session, DrawerPlace::settings, std::nullopt, QStringLiteral("Settings"), {}, this);
    layout->addWidget(m_scaffold);
    // build() must run before the connections and render(), since render() writes into the rows it
    // creates.
    build();
    connect(session, &data::Session::changed, this, [this] { render(); });
    // Push connections are made only if a push service exists at construction; with none, render()
    // hides the push row.
    if (auto* push = data::PushNotifications::current()) {
        connect(push, &data::PushNotifications::statusChanged, this, [this] { render(); });
        connect(push, &data::PushNotifications::registeredChanged, this, [this] { render(); });
    }
    // start() fills m_versionLabel synchronously, so the first render() already shows the version;
    // the biometric kind comes later through runStart().
    start();
    render();
}

void SettingsPage::start()
{
    // Not a service call: the package information is compiled in; a failure leaves the label empty.
    try {
        const auto info = data::buildPackageInfo();
        if (info)
            m_versionLabel = QStringLiteral("%1 (%2)").arg(info->version(), info->buildNumber());
    } catch (...) {
        m_versionLabel.clear();
    }
    // Detached; the QPointer lets the task notice that the page was destroyed while it waited.
    platform::fireAndForget(runStart(QPointer<SettingsPage>(this)), "settings start");
}

QCoro::Task<void> SettingsPage::runStart(QPointer<SettingsPage> self)
{
    // Read before the first await, while start() is still on the stack; after the await a
    // destroyed page ends the task.
    data::Session* session = self->m_session;
    const data::BiometricKind kind = co_await session->biometrics().available();
    if (!self)
        co_return;
    // Storing the kind and redrawing is what first shows the biometric row and gives it its title.
    self->m_kind = kind;
    self->render();
}

QString SettingsPage::label() const { return data::biometricLabel(m_kind); }

// A saved account on this device is what enables the PIN and biometric sign-in rows.
bool SettingsPage::quickSignIn() const { return m_session->savedAccount().has_value(); }

void SettingsPage::build()
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("settingsList"));
    auto* column = layoutOn<QVBoxLayout>(list, {16, 16, 16, 28}, 18);

    // Rows that render() updates are kept in members. Rows that never change after build live only
    // in their groups.
    m_myProfileRow = new SettingsRow("myProfileRow", QStringLiteral("person_outline"), QStringLiteral("My Profile"), false);
    m_myProfileRow->setAction([this] { pushPage(new ProfilePage(m_session)); });
    auto* editProfileRow = new SettingsRow("editProfileRow", QStringLiteral("edit"), QStringLiteral("Edit profile"), false);
    editProfileRow->setAction([this] { editProfile(); });
    auto* passwordRow =
        new SettingsRow("changePasswordRow", QStringLiteral("lock_outline"), QStringLiteral("Change password"), false);
    passwordRow->setAction([this] { pushPage(new ChangePasswordPage(m_session)); });
    // Groups are kept in m_groups so render() can re-sync their dividers and visibility after
    // changing rows.
    m_groups << new SettingsGroup(QStringLiteral("Account"), {m_myProfileRow, editProfileRow, passwordRow});

    // The biometric switch, or a spinner in its place while a change runs.
    auto* biometricTrailing = new QWidget;
    auto* biometricLayout = new QHBoxLayout(biometricTrailing);
    biometricLayout->setContentsMargins(0, 0, 0, 0);
    m_biometricSpinner = new BusySpinner(20, 2.2, colors::primary);
    m_biometricSpinner->setObjectName(QStringLiteral("biometricSpinner"));
    m_biometricSwitch = new QCheckBox;
    m_biometricSwitch->setObjectName(QStringLiteral("biometricSwitch"));
    m_biometricSwitch->setProperty(kRoleProperty, "switch");
    m_biometricSwitch->setCursor(Qt::PointingHandCursor);
    // The box flips on its own; the state shown comes from the session once the change has run.
    connect(m_biometricSwitch, &QCheckBox::clicked, this, [this](bool on) { toggleBiometric(on); });
    biometricLayout->addWidget(m_biometricSpinner);
    biometricLayout->addWidget(m_biometricSwitch);
    // The biometric row has an empty title and no action; render() sets its title from label().
    // Its trailing switch keeps it from being dimmed.
    m_biometricRow = new SettingsRow("biometricRow", QStringLiteral("fingerprint"), QString(), false, biometricTrailing);
    m_changePinRow = new SettingsRow("changePinRow", QStringLiteral("pin"), QStringLiteral("Change PIN"), false);
    m_changePinRow->setSubtitle(QStringLiteral("4-digit sign-in PIN"));
    m_changePinRow->setAction([this] { pushPage(new ChangePinPage(m_session)); });
    m_setupPinRow = new SettingsRow("setupPinRow", QStringLiteral("pin"), QStringLiteral("Set up PIN"), false);
    m_setupPinRow->setAction([this] { setupPin(); });
    // No action here: render() gives the row one only while quick sign-in exists, so it is
    // otherwise dimmed and inert.
    m_removePhoneRow =
        new SettingsRow("removePhoneRow", QStringLiteral("phonelink_erase"), QStringLiteral("Remove this phone"), true);
    m_removePhoneRow->setSubtitle(QStringLiteral("Turn off PIN sign-in here"));
    m_groups << new SettingsGroup(QStringLiteral("Sign-in & security"),
                                  {m_biometricRow, m_changePinRow, m_setupPinRow, m_removePhoneRow});

    // The push status: a check mark once registered, else "Retry".
    auto* pushTrailing = new QWidget;
    auto* pushLayout = new QHBoxLayout(pushTrailing);
    pushLayout->setContentsMargins(0, 0, 0, 0);
    m_pushRegistered = new QLabel;
    m_pushRegistered->setObjectName(QStringLiteral("pushRegistered"));
    m_pushRegistered->setPixmap(
        toolkit::Icons::pixmap(u"check_circle", 22, colors::success, devicePixelRatioF()));
    m_pushRetry = new QPushButton(QStringLiteral("Retry"));
    m_pushRetry->setObjectName(QStringLiteral("pushRetry"));
    setRole(m_pushRetry, "text");
    // The push service is looked up when clicked, not when built.
    connect(m_pushRetry, &QPushButton::clicked, this, [] {
        if (auto* push = data::PushNotifications::current())
            platform::fireAndForget(push->retry(), "push retry");
    });
    pushLayout->addWidget(m_pushRegistered);
    pushLayout->addWidget(m_pushRetry);
    // The push row never has an action; its always-shown trailing status keeps it undimmed.
    m_pushRow = new SettingsRow("pushRow", QStringLiteral("notifications_none"), QStringLiteral("Push notifications"),
                                false, pushTrailing);
    m_groups << new SettingsGroup(QStringLiteral("Notifications"), {m_pushRow});

    auto* portalRow =
        new SettingsRow("portalRow", QStringLiteral("open_in_browser"), QStringLiteral("Open web portal"), false);
    QString portal = portalBaseUrl();
    if (portal.startsWith(QLatin1String("https://")))
        portal = portal.mid(8);
    portalRow->setSubtitle(portal);
    // When portalUrl() yields nothing, the tap does nothing.
    portalRow->setAction([] {
        if (const auto url = portalUrl(QStringLiteral("/")))
            platform::fireAndForget(
                [](QUrl u) -> QCoro::Task<void> {
                    co_await urlLauncher().open(u, platform::UrlLauncher::Mode::ExternalBrowser);
                }(*url),
                "open portal");
    });
    m_versionText = textLabel(QString(), pxFont(13), colors::grey, {.name = "versionLabel", .kind = LabelKind::fixed});
    // No action: the version text stays shown as trailing, so the row is neither dimmed nor
    // focusable and has no chevron.
    auto* versionRow = new SettingsRow("versionRow", QStringLiteral("info_outline"), QStringLiteral("App version"),
                                       false, m_versionText);
    m_updateSpinner = new BusySpinner(20, 2.2, colors::primary);
    m_updateSpinner->setObjectName(QStringLiteral("updateSpinner"));
    // The spinner is the trailing element; render() shows it only while a check runs and otherwise
    // gives the row its action and chevron.
    m_updateRow = new SettingsRow("updateRow", QStringLiteral("system_update"), QStringLiteral("Check for updates"),
                                  false, m_updateSpinner);
    m_groups << new SettingsGroup(QStringLiteral("About"), {portalRow, versionRow, m_updateRow});

    auto* signOutRow = new SettingsRow("signOutRow", QStringLiteral("logout"), QStringLiteral("Sign out"), true);
    signOutRow->setAction([this] { signOut(); });
    // Sign-out and deletion each get an untitled group, so each sits in its own panel.
    m_groups << new SettingsGroup({}, {signOutRow});
    auto* deleteRow =
        new SettingsRow("deleteAccountRow", QStringLiteral("delete_outline"), QStringLiteral("Delete account"), true);
    deleteRow->setSubtitle(QStringLiteral("Close your VORNIX account"));
    deleteRow->setAction([this] {
        // The deletion flow receives the page pointer and session and runs with the rows inert.
        runBusy("account deletion",
                [](QPointer<SettingsPage> self) { return deleteAccountFlow(self, self->m_session); });
    });
    m_groups << new SettingsGroup({}, {deleteRow});

    for (SettingsGroup* g : std::as_const(m_groups))
        column->addWidget(g);
    // The stretch keeps the groups at the top when the list is shorter than the view.
    column->addStretch(1);
    m_scaffold->setBody(glassScroll(list));
}

// Reads state only and sets each row in full, so calling it again at any time gives the same
// widgets without rebuilding them.
void SettingsPage::render()
{
    const bool quick = quickSignIn();
    const auto& info = m_session->info();

    // Without session info the subtitle is empty and so hidden.
    m_myProfileRow->setSubtitle(info ? info->user.name : QString());

    m_biometricRow->setShown(m_kind != data::BiometricKind::None);
    m_biometricRow->setTitle(label());
    m_biometricRow->setSubtitle(quick ? QStringLiteral("Sign in without your PIN") : QStringLiteral("Set up a PIN first"));
    // While a biometric change runs, the spinner replaces the switch.
    m_biometricSpinner->setVisible(m_biometricBusy);
    m_biometricSwitch->setVisible(!m_biometricBusy);
    m_biometricSwitch->setAccessibleName(label());
    // Checked state comes from the session, not from the click, so a failed or refused change
    // shows the old state again.
    m_biometricSwitch->setChecked(info && info->biometricEnabled);
    // Without quick sign-in the switch is disabled, and the subtitle asks for a PIN first.
    m_biometricSwitch->setEnabled(quick);
    // Exactly one of "Change PIN" and "Set up PIN" shows, depending on quickSignIn().
    m_changePinRow->setShown(quick);
    m_setupPinRow->setShown(!quick);
    m_setupPinRow->setSubtitle(m_kind == data::BiometricKind::None
                                   ? QStringLiteral("Sign in quickly with a 4-digit PIN")
                                   : QStringLiteral("Sign in quickly with a PIN or ") + label());
    m_removePhoneRow->setAction(quick ? std::function<void()>([this] { removePhone(); }) : std::function<void()>());

    data::PushNotifications* push = data::PushNotifications::current();
    m_pushRow->setShown(push != nullptr);
    if (push) {
        m_pushRow->setSubtitle(push->status());
        m_pushRegistered->setVisible(push->registered());
        m_pushRetry->setVisible(!push->registered());
    }

    m_versionText->setText(m_versionLabel);
    // While checking, the spinner shows and the action is removed, so the row cannot start a
    // second check. Otherwise the spinner hides and the chevron shows.
    m_updateRow->setTrailingShown(m_checking);
    m_updateRow->setAction(m_checking ? std::function<void()>() : std::function<void()>([this] { checkForUpdate(); }));

    // Last, because the rows' shown flags set above decide the dividers and group visibility.
    for (SettingsGroup* g : std::as_const(m_groups))
        g->sync();
}

void SettingsPage::runBusy(const char* what, std::function<QCoro::Task<void>(QPointer<SettingsPage>)> work)
{
    // A second action while one runs is dropped, not queued.
    if (m_busy)
        return;
    m_busy = true;
    platform::fireAndForget(
        [](QPointer<SettingsPage> self, std::function<QCoro::Task<void>(QPointer<SettingsPage>)> w) -> QCoro::Task<void> {
            // Hand-written: any work, not a service call; its failure goes on to fireAndForget's log.
            try {
                co_await w(self);
            } catch (...) {
                // On failure the flag is cleared and the exception rethrown, so fireAndForget logs
                // it under `what`.
                if (self)
                    self->m_busy = false;
                throw;
            }
            if (self) {
                self->m_busy = false;
                self->render();
            }
        }(QPointer<SettingsPage>(this), std::move(work)),
        what);
}

// Takes ownership of `page`: it is deleted whenever it is not pushed.
void SettingsPage::pushPage(toolkit::Page* page)
{
    if (m_busy || !navigator()) {
        delete page;
        return;
    }
    runBusy("settings page", [page](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        // The navigator is read again inside the task; with none, the page is deleted.
        if (auto* nav = self->navigator())
            co_await nav->push(page);
        else
            delete page;
    });
}

void SettingsPage::toggleBiometric(bool on)
{
    // The checkbox has already flipped itself; render() puts back the session's state while
    // another action runs.
    if (m_biometricBusy || m_busy) {
        render();
        return;
    }
    platform::fireAndForget(runToggle(on), "biometric switch");
}

QCoro::Task<bool> SettingsPage::runToggle(bool on)
{
    data::Session* session = m_session;
    // The label is captured now, for the message shown after the call returns.
    const QString label = this->label();
    return act<bool>(this, m_session, {
        .call = [session, on] { return session->setBiometric(on); },
        .busy = [this](bool busy) {
            m_biometricBusy = busy;
            render();
        },
        .done = [this, on, label](bool now) {
            if (on && !now)
                platform::fireAndForget(snack(overlays(), label + QStringLiteral(" was not turned on.")), "snack");
        },
        .failed = [this](std::exception_ptr failure) {
            // Failures split three ways: those from outside the service call are only logged, a
            // device-gone error returns to sign-in, and any other service error shows its message.
            const std::optional<data::ApiException> e = work::serviceError(failure);
            if (!e)
                qWarning("Settings: the biometric switch failed outside the service call");
            else if (e->deviceGone())
                deviceGone(*e);
            else
                platform::fireAndForget(snack(overlays(), e->message), "snack");
        },
        // The device check owns a 401 here: its message is shown as it is.
        .endsSession = false,
    });
}

void SettingsPage::deviceGone(const data::ApiException& error)
{
    // Only a mounted page replaces the stack; the login page shows the service's message.
    if (mounted())
        resetTo(this, new LoginPage(m_session, error.message));
}

void SettingsPage::setupPin()
{
    // Checked here too because the row's action can be called directly, not only by a tap.
    if (m_busy)
        return;
    runBusy("PIN set-up", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        if (auto* nav = self->navigator())
            co_await nav->push(new SetupPinPage(self->m_session, true));
    });
}

// The result is true only when the dialog closes with the boolean true from the action button.
// Cancel gives false, and any other way of closing gives a non-boolean or empty outcome, which
// counts as false.
QCoro::Task<bool> SettingsPage::confirm(QPointer<toolkit::Navigator> nav, QString title, QString text, QString action)
{
    if (!nav)
        co_return false;
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto* column = layoutOn<QVBoxLayout>(dialog, {24, 22, 24, 14}, 10);
    auto* titleLabel = new QLabel(title, dialog);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(pxFont(19, QFont::Bold));
    setTextColor(titleLabel, colors::nearBlack);
    column->addWidget(titleLabel);
    auto* textLabel = new QLabel(text, dialog);
    textLabel->setObjectName(QStringLiteral("confirmText"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setFont(pxFont(14));
    setTextColor(textLabel, colors::grey);
    column->addWidget(textLabel);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    setRole(cancel, "text");
    auto* yes = new QPushButton(action, dialog);
    yes->setObjectName(QStringLiteral("confirmAction"));
    setRole(yes, "text");
    yes->setStyleSheet(StyleSheet().color(colors::danger).add(u"font-weight: 600"));
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    // Each connection's context is the button itself, so it goes away with the dialog.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { toolkit::closeOverlay(cancel, false); });
    QObject::connect(yes, &QPushButton::clicked, yes, [yes] { toolkit::closeOverlay(yes, true); });
    toolkit::DialogOptions options;
    // Cancel takes initial focus, so Enter on a fresh dialog does not run the action.
    options.focus = cancel;
    const toolkit::Outcome answer = co_await nav->overlays()->showDialog(dialog, options);
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

void SettingsPage::removePhone()
{
    // Checked again at tap time, since the row's action can be reached through the public method
    // without quick sign-in.
    if (!quickSignIn())
        return;
    runBusy("removing this phone", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        QPointer<toolkit::Navigator> nav = self->navigator();
        data::Session* session = self->m_session;
        // Names the device's biometric kind, or the word "biometric" when the device has none.
        const QString text = QStringLiteral("PIN and ")
                             + (self->m_kind == data::BiometricKind::None ? QStringLiteral("biometric") : self->label())
                             + QStringLiteral(" sign-in will be turned off on this phone, and you will be signed "
                                              "out. Next time, sign in with your username and password.");
        if (!co_await confirm(nav, QStringLiteral("Remove this phone?"), text, QStringLiteral("Remove")))
            co_return;
        // If this throws, the login page is not shown and runBusy's failure path clears the busy
        // flag.
        co_await session->forgetDevice();
        // Through the navigator: the session is locked now whether or not this page still is.
        if (nav)
            nav->resetTo(new LoginPage(session));
    });
}

void SettingsPage::signOut()
{
    runBusy("sign-out", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        QPointer<toolkit::Navigator> nav = self->navigator();
        data::Session* session = self->m_session;
        const QString text = QStringLiteral("Next time, sign in with your PIN or ") + self->label() + u'.';
        if (!co_await confirm(nav, QStringLiteral("Sign out?"), text, QStringLiteral("Sign out")))
            co_return;
        // After logout the stack resets to signInPage(session) through the navigator captured
        // before the dialog.
        co_await session->logout();
        if (nav)
            nav->resetTo(signInPage(session));
    });
}

void SettingsPage::editProfile()
{
    runBusy("profile editing", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        data::Session* session = self->m_session;
        data::ApiClient* api = &session->api();
        // The profile is read first; the editor opens only when that read succeeds.
        SettingsPage* page = self;
        std::optional<data::Profile> profile;
        // Named before the co_await (the g++ 12 note in platform/async.h).
        Action<data::Profile> action{
            .call = [api] { return api->profile(); },
            .done = [&profile](data::Profile answer) { profile = std::move(answer); },
            .failed = [page](std::exception_ptr failure) {
                const std::optional<data::ApiException> e = work::serviceError(failure);
                if (!e)
                    qWarning("Settings: the profile could not be read");
                platform::fireAndForget(snack(page->overlays(), e ? e->message : QStringLiteral("Failed to load profile.")),
                                        "snack");
            },
            // A 401 is told like any other failure: the editor is not opened.
            .endsSession = false,
        };
        auto reading = act<data::Profile>(page, session, std::move(action));
        // act() yields false when the read failed, which was already reported through `failed`.
        if (!co_await std::move(reading))
            co_return;
        auto* nav = self->navigator();
        if (!nav)
            co_return;
        // The profile read above moves into the editor.
        const toolkit::Outcome result = co_await nav->push(new EditProfilePage(session, std::move(*profile)));
        // A snack appears only when the editor closed with a valid result and this page is still
        // mounted.
        if (self && self->mounted() && result && result->isValid())
            platform::fireAndForget(snack(self->overlays(), QStringLiteral("Profile updated")), "snack");
    });
}

void SettingsPage::checkForUpdate()
{
    // Ignored while a check runs; the row has no action then either.
    if (m_checking)
        return;
    platform::fireAndForget(runUpdateCheck(QPointer<SettingsPage>(this)), "update check");
}

QCoro::Task<void> SettingsPage::runUpdateCheck(QPointer<SettingsPage> self)
{
    // Read before the first await, while checkForUpdate() is still on the stack.
    self->m_checking = true;
    self->render();
    data::WindowsUpdater* updater = self->m_updater;
    bool failed = false;
    // Hand-written: busy until the update dialog closes, and a failed check or dialog is one message.
    try {
        const std::optional<data::WindowsRelease> release = co_await updater->check();
        // A page that is gone or unmounted ends the task without a message.
        if (!self || !self->mounted())
            co_return;
        if (!release) {
            platform::fireAndForget(snack(self->overlays(), QStringLiteral("You're on the latest version.")), "snack");
        } else {
            // Awaited, so m_checking stays set and the row inert until the dialog closes.
            co_await showUpdateDialog(self, *release, {.updater = updater});
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // A failed check and a failed dialog give the same single message.
    if (failed)
        platform::fireAndForget(snack(self->overlays(), QStringLiteral("Couldn't check for updates. Please try again.")),
                                "snack");
    self->m_checking = false;
    self->render();
}

}
