/*
 * Signs a user in with username and password and links out to the portal, registration and the PIN
 * sign-in. The constructor builds the widgets once and prefills the username, then every state
 * change (notice, error, password visibility, busy) is written to fields and followed by render(),
 * which is the only place that pushes that state onto the widgets. login() checks the fields, runs
 * the session's login through act() with a busy flag, and on success replaces the page stack with
 * PIN setup or home. The static helpers let other pages fall back to this page and share its error
 * wording.
 */
#include "screens/login_page.h"

#include "screens/shared/page_work.h"

#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "data/api_client.h"
#include "data/build_settings.h"
#include "data/session.h"
#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "screens/shared/nav.h"
#include "screens/register_page.h"
#include "screens/setup_pin_page.h"
#include "toolkit/accessibility.h"
#include "widgets/focus_keep.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/auth_card.h"
#include "widgets/form_page.h"
#include "widgets/ui_services.h"
#include "widgets/paint_cache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// A flat, hand-cursor button styled by the "text" role; parent may be null when the caller puts
// the button into a layout afterwards, which reparents it.
QPushButton* textButton(const QString& text, const char* name, double px, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    setRole(b, "text");
    b->setFont(pxFont(px, QFont::Medium));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

// A line edit with an icon button at its end.
QToolButton* addTrailingButton(QLineEdit* edit)
{
    // The button is a child of the edit itself, so it moves and hides with the edit instead of
    // taking a place in the form's layout.
    auto* button = new QToolButton(edit);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    // A Tab stop after the input; a click leaves the focus in the input.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The layout sits on the edit: the stretch pushes the 32 px button to the right end, 6 px in
    // from the edge.
    auto* layout = new QHBoxLayout(edit);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->addStretch(1);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    // Reserves 30 px on the right so typed text stops before reaching the button.
    edit->setTextMargins(0, 0, 30, 0);
    return button;
}

}

// Delegates with no username, so the field falls back to the saved account's username when one
// exists.
LoginPage::LoginPage(data::Session* session, std::optional<QString> message, QWidget* parent)
    : LoginPage(session, std::move(message), std::nullopt, parent)
{
}

LoginPage::LoginPage(data::Session* session, std::optional<QString> message, std::optional<QString> username,
                     QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_message(std::move(message))
    , m_notice(m_message)
{
    setObjectName(QStringLiteral("LoginPage"));
    build();
    // An explicit username wins over the saved account; with neither, the field stays empty.
    if (username)
        m_username->setText(*username);
    else if (const auto& saved = m_session->savedAccount())
        m_username->setText(saved->username);
    render();
}

void LoginPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new AuthScaffold(QStringLiteral("Welcome back"), QStringLiteral("Sign in to your account to continue"), this);
    layout->addWidget(m_scaffold);

    m_noticeBox = new AlertBox(true, QString());
    m_noticeBox->setObjectName(QStringLiteral("noticeBox"));
    m_scaffold->addChild(m_noticeBox);
    m_errorBox = new AlertBox(false, QString());
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    m_scaffold->addChild(m_errorBox);

    m_username = new QLineEdit;
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setPlaceholderText(QStringLiteral("Enter your username"));
    m_username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    m_scaffold->addChild(new LabeledField(QStringLiteral("Username"), m_username));

    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Enter your password"));
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_eye = addTrailingButton(m_password);
    m_eye->setObjectName(QStringLiteral("togglePassword"));
    connect(m_eye, &QToolButton::clicked, this, &LoginPage::togglePassword);
    m_scaffold->addChild(new LabeledField(QStringLiteral("Password"), m_password));

    // Return in the username field only moves on to the password; Return in the password field
    // submits.
    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(Qt::TabFocusReason); });
    connect(m_password, &QLineEdit::returnPressed, this, &LoginPage::login);

    m_forgot = textButton(QStringLiteral("Forgot password?"), "forgotPassword", 12.5, nullptr);
    connect(m_forgot, &QPushButton::clicked, this, &LoginPage::forgotPassword);
    auto* forgotRow = new QWidget;
    auto* forgotLayout = new QHBoxLayout(forgotRow);
    forgotLayout->setContentsMargins(0, 0, 0, 0);
    forgotLayout->addStretch(1);
    forgotLayout->addWidget(m_forgot);
    m_scaffold->addChild(forgotRow);

    m_signIn = new PrimaryButton(QStringLiteral("Sign In"), QStringLiteral("Signing in..."));
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setOnPressed([this] { login(); });
    m_scaffold->addChild(m_signIn);

    // Added to the card layout directly and centred; whether it shows is decided in render().
    m_backToPin = textButton(QStringLiteral("← Back to PIN sign-in"), "backToPin", 13, nullptr);
    connect(m_backToPin, &QPushButton::clicked, this, &LoginPage::backToPin);
    m_scaffold->cardLayout()->addWidget(m_backToPin, 0, Qt::AlignHCenter);

    auto* registerRow = new QWidget;
    registerRow->setObjectName(QStringLiteral("registerRow"));
    auto* registerLayout = layoutOn<QHBoxLayout>(registerRow, {}, 0);
    auto* question = new CachedLabel(QStringLiteral("Don't have an account? "));
    question->setTextFormat(Qt::PlainText);
    question->setFont(pxFont(13));
    QPalette qp = question->palette();
    qp.setColor(QPalette::WindowText, colors::grey);
    question->setPalette(qp);
    m_register = new QPushButton(QStringLiteral("Register"));
    m_register->setObjectName(QStringLiteral("registerLink"));
    m_register->setFlat(true);
    m_register->setCursor(Qt::PointingHandCursor);
    m_register->setFont(pxFont(13, QFont::DemiBold));
    m_register->setStyleSheet(
        StyleSheet(u"QPushButton").color(colors::primary).add(u"border: none; background: transparent; padding: 0"));
    connect(m_register, &QPushButton::clicked, this, &LoginPage::openRegister);
    registerLayout->addStretch(1);
    registerLayout->addWidget(question);
    registerLayout->addWidget(m_register);
    registerLayout->addStretch(1);
    m_scaffold->addChild(registerRow);
}

void LoginPage::render()
{
    // The notice yields to an error, so the two alert boxes never show together.
    const bool showNotice = m_notice && !m_error;
    m_noticeBox->setVisible(showNotice);
    if (showNotice)
        m_noticeBox->setMessage(*m_notice);
    m_errorBox->setVisible(m_error.has_value());
    if (m_error)
        m_errorBox->setMessage(*m_error);

    m_password->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // An open eye while the password is hidden, a crossed-out one while it shows.
    m_eye->setIcon(toolkit::Icons::icon(m_showPassword ? u"visibility_off" : u"visibility", colors::faint));
    toolkit::Accessibility::nameIcon(m_eye, m_showPassword ? QStringLiteral("Hide password") : QStringLiteral("Show password"));

    m_signIn->setBusy(m_busy);
    // Going back to PIN sign-in only makes sense when a saved account exists.
    m_backToPin->setVisible(m_session->savedAccount().has_value());
}

void LoginPage::togglePassword()
{
    m_showPassword = !m_showPassword;
    render();
}

void LoginPage::forgotPassword()
{
    // Nobody waits for the browser, and a failure to open it is not reported.
    platform::fireAndForget(
        [](QUrl url) -> QCoro::Task<void> {
            // The URL is a parameter of the immediately called coroutine lambda, so it is copied
            // into the coroutine frame and outlives the lambda temporary.
            co_await urlLauncher().open(url, platform::UrlLauncher::Mode::ExternalBrowser);
        }(QUrl(data::BuildSettings::portalUrl())),
        "open the portal");
}

void LoginPage::backToPin() { openSignIn(this, m_session); }

void LoginPage::openRegister()
{
    // Without a navigator the click does nothing; the navigator is held as a QPointer inside the
    // coroutine frame rather than captured.
    if (auto* nav = navigator())
        platform::fireAndForget(
            [](QPointer<toolkit::Navigator> n, toolkit::Page* page) -> QCoro::Task<void> { co_await n->push(page); }(
                nav, new RegisterPage(m_session)),
            "registration");
}

bool LoginPage::openWhenDeviceGone(const QWidget* context, data::Session* session, const data::ApiException& error)
{
    // Returns false for every other error so the caller handles it; for a gone device it replaces
    // the whole stack with a login page showing the service's message as its notice.
    if (!error.deviceGone())
        return false;
    resetTo(context, new LoginPage(session, error.message));
    return true;
}

QString LoginPage::errorText(const data::ApiException& error)
{
    // Offline, 403, 429 and account_not_found carry messages worth showing as they are; anything
    // else, a 401 for example, becomes the generic wording, so a 429 shows the service's text
    // while a 401 shows "Invalid username or password.".
    if (error.offline || error.status == 403 || error.status == 429
        || error.code == QStringLiteral("account_not_found"))
        return error.message;
    return QStringLiteral("Invalid username or password.");
}

void LoginPage::login()
{
    // Blocks a second submission while one runs, for instance Return pressed twice.
    if (m_busy)
        return;
    // Only the username is trimmed; spaces may belong to the password.
    const QString username = m_username->text().trimmed();
    const QString password = m_password->text();
    // Both messages are cleared before checking, so a stale error or the opening notice disappears
    // on every attempt; m_message itself is kept.
    m_error.reset();
    m_notice.reset();
    if (username.isEmpty() || password.isEmpty()) {
        m_error = QStringLiteral("Please enter both username and password.");
        render();
        return;
    }
    keepFocusOn(m_signIn, this);
    // A local copy lets the call lambda capture the session pointer and the two strings by value
    // instead of the page.
    data::Session* session = m_session;
    platform::fireAndForget(act<bool>(this, m_session, {
        .call = [session, username, password] { return session->login(username, password); },
        .busy = busyFlag(m_busy, [this] { render(); }),
        .done = [this, session](bool needsPin) {
            // needsPin sends the user to PIN setup, which replaces the stack; otherwise the home
            // screen opens.
            if (needsPin)
                resetTo(this, new SetupPinPage(session, false));
            else
                openHome(this, session);
        },
        .failed = [this](std::exception_ptr failure) {
            // serviceError yields the service's exception when the failure came from the API call,
            // and nothing for any other exception.
            if (const auto e = work::serviceError(failure)) {
                m_error = errorText(*e);
            } else {
                // Not a service answer: typically the secure store refused the quick sign-in data.
                qWarning("sign-in: failed outside the service call");
                m_error = QStringLiteral("Something went wrong while signing in. Please try again.");
            }
            render();
        },
        // A 401 is a wrong password here.
        .endsSession = false,
        .leaves = true,
    }), "sign-in");
}

}
