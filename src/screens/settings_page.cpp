#include "screens/settings_page.h"

#include "data/api_client.h"
#include "data/push.h"
#include "data/session.h"
#include "data/windows_updater.h"
#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "screens/change_password_page.h"
#include "screens/change_pin_page.h"
#include "screens/delete_account.h"
#include "screens/edit_profile_page.h"
#include "screens/login_page.h"
#include "screens/nav.h"
#include "screens/profile_page.h"
#include "screens/setup_pin_page.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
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
#include <QTimer>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

const QColor danger{0xDC, 0x26, 0x26};

// One row: icon square, title, optional subtitle, trailing element; a tap runs the action.
class Row : public QWidget {
public:
    Row(const char* name, const QString& icon, const QString& title, const QString& subtitle,
        QWidget* trailing, std::function<void()> action, bool isDanger)
        : m_action(std::move(action))
    {
        setObjectName(QString::fromLatin1(name));
        setAccessibleName(title);
        setMinimumHeight(58);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        const QColor tint = isDanger ? danger : colors::navy;
        auto* square = new QLabel(this);
        square->setFixedSize(36, 36);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(toolkit::Icons::pixmap(icon, 20, tint, devicePixelRatioF()));
        square->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                  .arg(withOpacity(tint, 0.10).name(QColor::HexArgb)));
        row->addWidget(square);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("rowTitle"));
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setFont(pxFont(15, QFont::DemiBold));
        setTextColor(titleLabel, isDanger ? danger : colors::nearBlack);
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto* sub = new QLabel(subtitle, this);
            sub->setObjectName(QStringLiteral("rowSubtitle"));
            sub->setTextFormat(Qt::PlainText);
            sub->setWordWrap(true);
            sub->setFont(pxFont(12.5));
            setTextColor(sub, colors::grey);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (!trailing && m_action) {
            auto* chevron = new QLabel(this);
            chevron->setObjectName(QStringLiteral("chevron"));
            chevron->setPixmap(toolkit::Icons::pixmap(u"chevron_right", 22, colors::hint, devicePixelRatioF()));
            trailing = chevron;
        }
        if (trailing)
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        if (!trailing && !m_action) {
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.45);
            setGraphicsEffect(dim);
        }
        if (m_action) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }
    bool hasAction() const { return bool(m_action); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            run();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            run();
        else
            QWidget::keyPressEvent(event);
    }

private:
    void run()
    {
        if (m_action) {
            // The action may rebuild the page and delete this row: run a copy, later.
            QTimer::singleShot(0, parentWidget(), [action = m_action] { action(); });
        }
    }
    std::function<void()> m_action;
};

// A group: optional title, then the rows in one panel with thin dividers.
QWidget* group(const QString& title, const QList<QWidget*>& rows)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!title.isEmpty())
        column->addWidget(new GroupTitle(title));
    auto* panel = new DashPanel(0);
    QVBoxLayout* inside = panel->contentLayout();
    inside->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* line = new QWidget;
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #EEF2F7;"));
            inside->addWidget(line);
        }
        inside->addWidget(rows[i]);
    }
    column->addWidget(panel);
    return box;
}

QLabel* greyText(const QString& text, const char* name)
{
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(pxFont(13));
    setTextColor(l, colors::grey);
    return l;
}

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
    connect(session, &data::Session::changed, this, [this] { rebuild(); });
    if (auto* push = data::PushNotifications::current())
        connect(push, &data::PushNotifications::statusChanged, this, [this] { rebuild(); });
    rebuild();
    start();
}

void SettingsPage::start()
{
    // The package information is compiled in; a failure leaves the label empty.
    try {
        const auto info = data::buildPackageInfo();
        if (info)
            m_versionLabel = QStringLiteral("%1 (%2)").arg(info->version(), info->buildNumber());
    } catch (...) {
        m_versionLabel.clear();
    }
    platform::fireAndForget(runStart(QPointer<SettingsPage>(this)), "settings start");
}

QCoro::Task<void> SettingsPage::runStart(QPointer<SettingsPage> self)
{
    data::Session* session = self->m_session;
    const data::BiometricKind kind = co_await session->biometrics().available();
    if (!self)
        co_return;
    self->m_kind = kind;
    self->rebuild();
}

QString SettingsPage::label() const { return data::biometricLabel(m_kind); }

bool SettingsPage::quickSignIn() const { return m_session->savedAccount().has_value(); }

void SettingsPage::rebuild()
{
    // Rows call back from their own events: build the new list on the next turn.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("settingsList"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(16, 16, 16, 28);
        column->setSpacing(18);
        const bool quick = quickSignIn();
        const auto& info = m_session->info();

        const std::optional<QString> name = info ? std::optional<QString>(info->user.name) : std::nullopt;
        column->addWidget(group(QStringLiteral("Account"),
                                {new Row("myProfileRow", QStringLiteral("person_outline"), QStringLiteral("My Profile"),
                                         name.value_or(QString()), nullptr,
                                         [this] { pushPage(new ProfilePage(m_session)); }, false),
                                 new Row("editProfileRow", QStringLiteral("edit"), QStringLiteral("Edit profile"), {},
                                         nullptr, [this] { editProfile(); }, false),
                                 new Row("changePasswordRow", QStringLiteral("lock_outline"),
                                         QStringLiteral("Change password"), {}, nullptr,
                                         [this] { pushPage(new ChangePasswordPage(m_session)); }, false)}));

        QList<QWidget*> security;
        if (m_kind != data::BiometricKind::None) {
            QWidget* trailing;
            if (m_biometricBusy) {
                trailing = new BusySpinner(20, 2.2, colors::primary);
                trailing->setObjectName(QStringLiteral("biometricSpinner"));
            } else {
                auto* box = new QCheckBox;
                box->setObjectName(QStringLiteral("biometricSwitch"));
                box->setProperty(kRoleProperty, "switch");
                box->setAccessibleName(label());
                box->setChecked(info && info->biometricEnabled);
                box->setEnabled(quick);
                box->setCursor(Qt::PointingHandCursor);
                // The box flips on its own; the state shown comes from the session once the
                // change has run.
                connect(box, &QCheckBox::clicked, this, [this](bool on) { toggleBiometric(on); });
                trailing = box;
            }
            security << new Row("biometricRow", QStringLiteral("fingerprint"), label(),
                                quick ? QStringLiteral("Sign in without your PIN") : QStringLiteral("Set up a PIN first"),
                                trailing, {}, false);
        }
        if (quick) {
            security << new Row("changePinRow", QStringLiteral("pin"), QStringLiteral("Change PIN"),
                                QStringLiteral("4-digit sign-in PIN"), nullptr,
                                [this] { pushPage(new ChangePinPage(m_session)); }, false);
        } else {
            security << new Row("setupPinRow", QStringLiteral("pin"), QStringLiteral("Set up PIN"),
                                m_kind == data::BiometricKind::None
                                    ? QStringLiteral("Sign in quickly with a 4-digit PIN")
                                    : QStringLiteral("Sign in quickly with a PIN or ") + label(),
                                nullptr, [this] { setupPin(); }, false);
        }
        security << new Row("removePhoneRow", QStringLiteral("phonelink_erase"), QStringLiteral("Remove this phone"),
                            QStringLiteral("Turn off PIN sign-in here"), nullptr,
                            quick ? std::function<void()>([this] { removePhone(); }) : std::function<void()>(), true);
        column->addWidget(group(QStringLiteral("Sign-in & security"), security));

        if (auto* push = data::PushNotifications::current()) {
            QWidget* trailing;
            if (push->registered()) {
                auto* check = new QLabel;
                check->setObjectName(QStringLiteral("pushRegistered"));
                check->setPixmap(toolkit::Icons::pixmap(u"check_circle", 22, QColor(0x16, 0xA3, 0x4A), devicePixelRatioF()));
                trailing = check;
            } else {
                auto* retry = new QPushButton(QStringLiteral("Retry"));
                retry->setObjectName(QStringLiteral("pushRetry"));
                setRole(retry, "text");
                QPointer<data::PushNotifications> target(push);
                connect(retry, &QPushButton::clicked, this, [target] {
                    if (target)
                        platform::fireAndForget(target->retry(), "push retry");
                });
                trailing = retry;
            }
            column->addWidget(group(QStringLiteral("Notifications"),
                                    {new Row("pushRow", QStringLiteral("notifications_none"),
                                             QStringLiteral("Push notifications"), push->status(), trailing, {}, false)}));
        }

        QString portal = portalBaseUrl();
        if (portal.startsWith(QLatin1String("https://")))
            portal = portal.mid(8);
        QWidget* checkTrailing = nullptr;
        if (m_checking) {
            checkTrailing = new BusySpinner(20, 2.2, colors::primary);
            checkTrailing->setObjectName(QStringLiteral("updateSpinner"));
        }
        column->addWidget(group(
            QStringLiteral("About"),
            {new Row("portalRow", QStringLiteral("open_in_browser"), QStringLiteral("Open web portal"), portal, nullptr,
                     [] {
                         if (const auto url = portalUrl(QStringLiteral("/")))
                             platform::fireAndForget(
                                 [](QUrl u) -> QCoro::Task<void> {
                                     co_await urlLauncher().open(u, platform::UrlLauncher::Mode::ExternalBrowser);
                                 }(*url),
                                 "open portal");
                     },
                     false),
             new Row("versionRow", QStringLiteral("info_outline"), QStringLiteral("App version"), {},
                     greyText(m_versionLabel, "versionLabel"), {}, false),
             new Row("updateRow", QStringLiteral("system_update"), QStringLiteral("Check for updates"), {}, checkTrailing,
                     m_checking ? std::function<void()>() : std::function<void()>([this] { checkForUpdate(); }),
                     false)}));
        column->addWidget(group({}, {new Row("signOutRow", QStringLiteral("logout"), QStringLiteral("Sign out"), {},
                                             nullptr, [this] { signOut(); }, true)}));
        column->addWidget(group({}, {new Row("deleteAccountRow", QStringLiteral("delete_outline"),
                                             QStringLiteral("Delete account"), QStringLiteral("Close your VORNIX account"),
                                             nullptr,
                                             [this] {
                                                 runBusy("account deletion", [](QPointer<SettingsPage> self) {
                                                     return deleteAccountFlow(self, self->m_session);
                                                 });
                                             },
                                             true)}));
        column->addStretch(1);

        m_scaffold->setBody(glassScroll(list));
    });
}

void SettingsPage::runBusy(const char* what, std::function<QCoro::Task<void>(QPointer<SettingsPage>)> work)
{
    if (m_busy)
        return;
    m_busy = true;
    platform::fireAndForget(
        [](QPointer<SettingsPage> self, std::function<QCoro::Task<void>(QPointer<SettingsPage>)> w) -> QCoro::Task<void> {
            try {
                co_await w(self);
            } catch (...) {
                if (self)
                    self->m_busy = false;
                throw;
            }
            if (self) {
                self->m_busy = false;
                self->rebuild();
            }
        }(QPointer<SettingsPage>(this), std::move(work)),
        what);
}

void SettingsPage::pushPage(toolkit::Page* page)
{
    if (m_busy || !navigator()) {
        delete page;
        return;
    }
    runBusy("settings page", [page](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        if (auto* nav = self->navigator())
            co_await nav->push(page);
        else
            delete page;
    });
}

void SettingsPage::toggleBiometric(bool on)
{
    if (m_biometricBusy || m_busy) {
        rebuild();
        return;
    }
    platform::fireAndForget(runToggle(QPointer<SettingsPage>(this), on), "biometric switch");
}

QCoro::Task<void> SettingsPage::runToggle(QPointer<SettingsPage> self, bool on)
{
    self->m_biometricBusy = true;
    self->rebuild();
    data::Session* session = self->m_session;
    const QString label = self->label();
    try {
        const bool now = co_await session->setBiometric(on);
        if (self && on && !now)
            platform::fireAndForget(snack(self->overlays(), label + QStringLiteral(" was not turned on.")), "snack");
    } catch (const data::ApiException& e) {
        if (self) {
            if (e.deviceGone())
                self->deviceGone(e);
            else
                platform::fireAndForget(snack(self->overlays(), e.message), "snack");
        }
    }
    if (self) {
        self->m_biometricBusy = false;
        self->rebuild();
    }
}

void SettingsPage::deviceGone(const data::ApiException& error)
{
    if (mounted())
        resetTo(this, new LoginPage(m_session, error.message));
}

void SettingsPage::setupPin()
{
    if (m_busy)
        return;
    runBusy("PIN set-up", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        if (auto* nav = self->navigator())
            co_await nav->push(new SetupPinPage(self->m_session, true));
    });
}

QCoro::Task<bool> SettingsPage::confirm(QPointer<toolkit::Navigator> nav, QString title, QString text, QString action)
{
    if (!nav)
        co_return false;
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(10);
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
    yes->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: 600;"));
    buttons->addWidget(cancel);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { toolkit::closeOverlay(cancel, false); });
    QObject::connect(yes, &QPushButton::clicked, yes, [yes] { toolkit::closeOverlay(yes, true); });
    toolkit::DialogOptions options;
    options.focus = cancel;
    const toolkit::Outcome answer = co_await nav->overlays()->showDialog(dialog, options);
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

void SettingsPage::removePhone()
{
    if (!quickSignIn())
        return;
    runBusy("removing this phone", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        QPointer<toolkit::Navigator> nav = self->navigator();
        data::Session* session = self->m_session;
        const QString text = QStringLiteral("PIN and ")
                             + (self->m_kind == data::BiometricKind::None ? QStringLiteral("biometric") : self->label())
                             + QStringLiteral(" sign-in will be turned off on this phone, and you will be signed "
                                              "out. Next time, sign in with your username and password.");
        if (!co_await confirm(nav, QStringLiteral("Remove this phone?"), text, QStringLiteral("Remove")))
            co_return;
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
        co_await session->logout();
        if (nav)
            nav->resetTo(signInPage(session));
    });
}

void SettingsPage::editProfile()
{
    runBusy("profile editing", [](QPointer<SettingsPage> self) -> QCoro::Task<void> {
        data::Session* session = self->m_session;
        try {
            data::Profile profile = co_await session->api().profile();
            if (!self || !self->mounted())
                co_return;
            auto* nav = self->navigator();
            if (!nav)
                co_return;
            const toolkit::Outcome result = co_await nav->push(new EditProfilePage(session, std::move(profile)));
            if (self && self->mounted() && result && result->isValid())
                platform::fireAndForget(snack(self->overlays(), QStringLiteral("Profile updated")), "snack");
        } catch (const data::ApiException& e) {
            if (self && self->mounted())
                platform::fireAndForget(snack(self->overlays(), e.message), "snack");
        } catch (...) {
            qWarning("Settings: the profile could not be read");
            if (self && self->mounted())
                platform::fireAndForget(snack(self->overlays(), QStringLiteral("Failed to load profile.")), "snack");
        }
    });
}

void SettingsPage::checkForUpdate()
{
    if (m_checking)
        return;
    platform::fireAndForget(runUpdateCheck(QPointer<SettingsPage>(this)), "update check");
}

QCoro::Task<void> SettingsPage::runUpdateCheck(QPointer<SettingsPage> self)
{
    self->m_checking = true;
    self->rebuild();
    data::WindowsUpdater* updater = self->m_updater;
    bool failed = false;
    try {
        const std::optional<data::WindowsRelease> release = co_await updater->check();
        if (!self || !self->mounted())
            co_return;
        if (!release) {
            platform::fireAndForget(snack(self->overlays(), QStringLiteral("You're on the latest version.")), "snack");
        } else {
            co_await showUpdateDialog(self, *release, {.updater = updater});
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        platform::fireAndForget(snack(self->overlays(), QStringLiteral("Couldn't check for updates. Please try again.")),
                                "snack");
    self->m_checking = false;
    self->rebuild();
}

}
