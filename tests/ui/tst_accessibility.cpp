// Every page as a screen-reader and keyboard user meets it, loaded from the sandbox service: each
// control a reader offers has a name, no name is an icon font's glyph, and Tab from the page's
// first control reaches every control that takes the focus. The offending objects are printed.
// Also the accessibility helper itself: a role or a hidden mark set after a reader asked still
// counts, and an announcement leaves an alert with the text.

#include "support/page_fixture.h"
#include "screens/analytics_page.h"
#include "screens/bank_recharge_page.h"
#include "screens/billing_page.h"
#include "screens/change_password_page.h"
#include "screens/change_pin_page.h"
#include "screens/contact_groups_page.h"
#include "screens/contacts_page.h"
#include "screens/dashboard_page.h"
#include "screens/edit_profile_page.h"
#include "screens/integrations_page.h"
#include "screens/login_page.h"
#include "screens/message_history_page.h"
#include "screens/notifications_page.h"
#include "screens/portal_page.h"
#include "screens/profile_page.h"
#include "screens/recharge_page.h"
#include "screens/register_page.h"
#include "screens/request_sender_id_page.h"
#include "screens/schedule_sms_page.h"
#include "screens/send_sms_page.h"
#include "screens/sender_id_payment_page.h"
#include "screens/sender_ids_page.h"
#include "screens/settings_page.h"
#include "screens/setup_pin_page.h"
#include "screens/system_users_page.h"
#include "screens/unlock_page.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QLabel>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include <functional>
#include <map>

using namespace vornix;
using namespace page_test;

namespace {

// How a case prepares the session before its page is built: signed in with the demo account, left
// signed out, or set up for quick sign-in with an empty user and a stored PIN.
enum class Start { signedIn, signedOut, quickSignIn };

// One case of the page test: its starting state, and a factory that builds the page on the
// fixture's session once that state is in place.
struct PageCase {
    Start start = Start::signedIn;
    std::function<toolkit::Page*(Session*)> make;
};

template <typename P>
PageCase plain(Start start = Start::signedIn)
{
    return {start, [](Session* s) { return new P(s); }};
}

// Built once, on the first call, as a function-local static. The keys serve both as data-row names
// and as lookup keys in the test, so every row finds its case, and std::map hands the rows out in
// key order.
const std::map<QString, PageCase>& cases()
{
    using namespace ui;
    static const std::map<QString, PageCase> all{
        {u"analytics"_qs, plain<AnalyticsPage>()},
        {u"bank recharge"_qs, plain<BankRechargePage>()},
        {u"billing"_qs, plain<BillingPage>()},
        {u"change password"_qs, plain<ChangePasswordPage>()},
        {u"change pin"_qs, plain<ChangePinPage>()},
        {u"contact groups"_qs, plain<ContactGroupsPage>()},
        {u"create group"_qs, plain<CreateGroupPage>()},
        {u"contacts"_qs, plain<ContactsPage>()},
        {u"dashboard"_qs, plain<DashboardPage>()},
        {u"edit profile"_qs, {Start::signedIn, [](Session* s) {
             // This page needs the current profile up front, so the factory fetches it first and
             // blocks for up to 10 s before constructing the page.
             return new EditProfilePage(s, test::await(s->api().profile(), 10000));
         }}},
        {u"integrations"_qs, {Start::signedIn, [](Session* s) {
             return new IntegrationsPage(s, u"/settings/sms-integrations"_qs);
         }}},
        {u"login"_qs, plain<LoginPage>(Start::signedOut)},
        {u"message history"_qs, plain<MessageHistoryPage>()},
        {u"notifications"_qs, plain<NotificationsPage>()},
        {u"portal"_qs, {Start::signedIn, [](Session* s) {
             return new PortalPage(s, data::MenuItem{u"Reports"_qs, u"/reports"_qs});
         }}},
        {u"profile"_qs, plain<ProfilePage>()},
        {u"recharge"_qs, plain<RechargePage>()},
        {u"register"_qs, plain<RegisterPage>(Start::signedOut)},
        {u"request sender id"_qs, plain<RequestSenderIdPage>()},
        {u"schedule sms"_qs, plain<ScheduleSmsPage>()},
        {u"send sms"_qs, plain<SendSmsPage>()},
        {u"sender id payment"_qs, {Start::signedIn, [](Session* s) { return new SenderIdPaymentPage(true, s); }}},
        {u"sender ids"_qs, plain<SenderIdsPage>()},
        {u"settings"_qs, plain<SettingsPage>()},
        {u"setup pin"_qs, {Start::signedIn, [](Session* s) { return new SetupPinPage(s, true); }}},
        {u"system users"_qs, plain<SystemUsersPage>()},
        {u"unlock"_qs, plain<UnlockPage>(Start::quickSignIn)},
    };
    return all;
}

// True as soon as one character lies in U+E000–U+F8FF, the Private Use Area where icon fonts place
// their glyphs. One such character flags the whole name, and an empty name gives false.
bool isGlyph(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            return true;
    return false;
}

// Roles a user acts on, which a reader must be able to name. List items count only when they offer
// the press action, and every other role may stay unnamed.
bool actionable(QAccessibleInterface* iface)
{
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
        return true;
    case QAccessible::ListItem:
        if (QAccessibleActionInterface* actions = iface->actionInterface())
            return actions->actionNames().contains(QAccessibleActionInterface::pressAction());
        return false;
    default:
        return false;
    }
}

// Class and object name of the offender, or "(item)" for an interface with no QObject behind it,
// with the role in hex to match against QAccessible::Role.
QString describe(QAccessibleInterface* iface)
{
    const QObject* o = iface->object();
    return u"%1 \"%2\" role %3"_qs.arg(o ? QString::fromLatin1(o->metaObject()->className()) : u"(item)"_qs,
                                       o ? o->objectName() : QString(), QString::number(int(iface->role()), 16));
}

QString describe(const QWidget* w)
{
    return u"%1 \"%2\""_qs.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Objects a reader offers under `iface` that have no name, or a glyph for one.
void walk(QAccessibleInterface* iface, QStringList& problems, int depth = 0)
{
    // The depth cap ends the recursion on a tree deeper than 60 levels, or on one whose children
    // lead back to an ancestor.
    if (!iface || !iface->isValid() || depth > 60)
        return;
    // An invisible object is skipped together with all its children, so a hidden mark on a
    // container exempts its whole subtree.
    if (iface->state().invisible)
        return;
    const QString name = iface->text(QAccessible::Name);
    // The glyph check applies to every role; the missing-name check applies only to enabled
    // actionable objects, and a name made only of blanks counts as missing.
    if (isGlyph(name))
        problems << u"glyph as name: "_qs + describe(iface);
    else if (actionable(iface) && name.trimmed().isEmpty() && !iface->state().disabled)
        problems << u"no name: "_qs + describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), problems, depth + 1);
}

// A widget counts when its focus policy includes Tab focus, it would show once its window does,
// and it is enabled.
bool takesTab(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) && w->isEnabled();
}

// Focusable controls under `page` that Tab from its first control never reaches.
void tabWalk(toolkit::Page* page, QStringList& problems)
{
    const QList<QWidget*> chain = toolkit::tabChain(page);
    QSet<QWidget*> all;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (takesTab(w))
            all.insert(w);
    // A page with no Tab-focusable control passes. A page that has such controls but no chain
    // fails without a walk.
    if (all.isEmpty())
        return;
    if (chain.isEmpty()) {
        problems << u"no first control"_qs;
        return;
    }
    chain.first()->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> seen;
    QWidget* stuck = nullptr;
    // The press count is bounded, so a cycle that skips controls still ends: with 4 controls there
    // are at most 3·4+10 = 22 presses. The loop stops early once all of them have been seen.
    for (int i = 0; i < 3 * all.size() + 10 && seen.size() < all.size(); ++i) {
        QWidget* now = QApplication::focusWidget();
        if (!now)
            break;
        seen.insert(now);
        QTest::keyClick(now, Qt::Key_Tab);
        // The focus did not move, for example on a control that keeps Tab for itself, so the walk
        // stops here.
        if (QApplication::focusWidget() == now) {
            stuck = now;
            break;
        }
    }
    // A stuck control is reported only when something was left unreached.
    if (stuck && seen.size() < all.size())
        problems << u"Tab stays at "_qs + describe(stuck);
    // Only the page's own controls are checked; other widgets the focus passed through are
    // ignored.
    for (QWidget* w : all)
        if (!seen.contains(w))
            problems << u"not reached by Tab: "_qs + describe(w);
}

// True once the client has had no reply out for a while.
bool settled(const ApiClient* api)
{
    // Counts consecutive polls with no reply of the client running. Any running reply resets the
    // count, and 8 quiet polls in a row within 15 s mean the client is settled.
    int quiet = 0;
    return test::waitUntil([&] {
        bool busy = false;
        for (const QNetworkReply* r : api->findChildren<QNetworkReply*>())
            busy = busy || r->isRunning();
        quiet = busy ? 0 : quiet + 1;
        return quiet >= 8;
    }, 15000);
}

}

// One sandbox process serves every test of the class. It is started in initTestCase, and its
// address and key are kept in the fields below.
class TestAccessibility : public QObject {
    Q_OBJECT
    QProcess sandbox;
    QString base;
    QString appKey;

    // The fixture's session again, on a client of the sandbox.
    void useSandbox(Fixture& f)
    {
        // Build-time options, pointed at the sandbox with its key and a 10 s timeout.
        ApiClientOptions options = ApiClientOptions::fromBuild();
        options.baseUrl = base + apiRoot;
        options.appKey = appKey;
        options.timeoutMs = 10000;
        SessionServices services;
        services.secureStore = f.secure;
        services.biometrics = f.verifier;
        services.deviceInfo = std::make_shared<platform::FixedDeviceInfo>(u"DESK-7 (Linux)"_qs);
        // The session is built on a raw pointer to the client, so the old session goes before the
        // client it points at is replaced.
        f.session.reset();
        f.api = std::make_unique<ApiClient>(&f.prefs, std::move(options));
        f.session = std::make_unique<Session>(f.api.get(), services);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        ui::applyTheme(*qApp);
        // Without this variable, every test of the class is skipped.
        const QString program = qEnvironmentVariable("VORNIX_SANDBOX");
        if (program.isEmpty())
            QSKIP("VORNIX_SANDBOX is not set");
        // Port 0 lets the sandbox pick a free port, which it then reports in its output.
        sandbox.start(program, {u"--port"_qs, u"0"_qs, u"--quiet"_qs});
        QStringList lines;
        // Reads whole lines until three have come or the process has ended, for up to 15 s. A
        // sandbox that exits early leaves fewer lines and fails the comparison below.
        test::waitUntil([&] {
            while (sandbox.canReadLine())
                lines << QString::fromUtf8(sandbox.readLine()).trimmed();
            return lines.size() >= 3 || sandbox.state() == QProcess::NotRunning;
        }, 15000);
        QCOMPARE(lines.size(), 3);
        // The base URL is the first line from "http" onward, dropping any words before it.
        base = lines[0].mid(lines[0].indexOf(u"http"));
        // The key is the second line from its third blank-separated field to the end: "app key K1"
        // gives "K1".
        appKey = lines[1].section(u' ', 2);
    }
    void cleanupTestCase()
    {
        if (sandbox.state() != QProcess::NotRunning) {
            sandbox.kill();
            sandbox.waitForFinished(5000);
        }
    }

    void everyControlIsNamedAndReachable_data()
    {
        QTest::addColumn<QString>("page");
        for (const auto& [name, c] : cases())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyControlIsNamedAndReachable()
    {
        QFETCH(QString, page);
        const PageCase& c = cases().at(page);
        Fixture f(base);
        useSandbox(f);
        if (c.start == Start::signedIn)
            test::await(f.session->login(u"demo"_qs, u"demo1234"_qs), 15000);
        else if (c.start == Start::quickSignIn)
            f.arrangeQuickSignIn(User{}, u"2468"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Held through a QPointer, so the check below catches a page deleted while it was loading.
        QPointer<toolkit::Page> shown = c.make(f.session.get());
        f.nav->resetTo(shown);
        // The page is inspected only after the network is quiet and 50 ms more of events have run,
        // so that late answers have built their controls.
        QVERIFY(settled(f.api.get()));
        test::spin(50);
        QVERIFY(shown);

        QStringList problems;
        walk(QAccessible::queryAccessibleInterface(shown.data()), problems);
        tabWalk(shown, problems);
        // Every problem is logged with the page name before the check, so one run lists them all.
        for (const QString& p : problems)
            qInfo("%s: %s", qPrintable(page), qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; ")));
    }

    // A role or a hidden mark given after a reader asked for the widget still counts.
    void lateMarksCount_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::newRow("role") << false;
        QTest::newRow("hidden") << true;
    }
    void lateMarksCount()
    {
        QFETCH(bool, hide);
        QWidget window;
        auto* label = new QLabel(u"Saved"_qs, &window);
        label->setObjectName(u"label"_qs);
        window.show();
        // Asking first creates the label's interface before the mark is set. The test then checks
        // that a fresh query reflects the change.
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::StaticText);
        if (hide)
            toolkit::Accessibility::hide(label);
        else
            toolkit::Accessibility::setRole(label, QAccessible::Heading);
        QAccessibleInterface* now = QAccessible::queryAccessibleInterface(label);
        QVERIFY(now);
        if (!hide)
            QCOMPARE(now->role(), QAccessible::Heading);
        // A hidden label is invisible and has no name; a label given a new role stays visible and
        // keeps its text as its name.
        QCOMPARE(now->state().invisible, hide);
        QCOMPARE(now->text(QAccessible::Name).isEmpty(), hide);
    }

    // An announcement on a label readers already know makes it an alert with the text; a glyph
    // label without a name of its own is hidden, one with a name is not.
    void announcedAndGlyphs()
    {
        QWidget window;
        auto* message = new QLabel(u"old"_qs, &window);
        auto* glyph = new QLabel(&window);
        auto* named = new QLabel(&window);
        named->setAccessibleName(u"Warning"_qs);
        window.show();
        QAccessible::queryAccessibleInterface(message);
        toolkit::Accessibility::announce(message, u"Contact deleted."_qs);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(message);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), u"Contact deleted."_qs);
        // The glyph label has no accessible name and so is hidden; the named one keeps its own
        // name.
        toolkit::Icons::apply(glyph, u"delete", 18, Qt::black);
        toolkit::Icons::apply(named, u"warning", 18, Qt::black);
        QVERIFY(QAccessible::queryAccessibleInterface(glyph)->state().invisible);
        QCOMPARE(QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name), u"Warning"_qs);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
