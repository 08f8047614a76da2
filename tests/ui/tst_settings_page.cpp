/*
 * Drives the settings page inside a signed-in test fixture and checks what the user sees and
 * hears: which rows show, their subtitles and accessible names, keyboard focus, confirm dialogs,
 * the biometric switch, the update check and profile editing. Each test builds a Fixture, signs in
 * either plainly or by unlocking a saved account with a PIN, and routes fake server answers. It
 * then builds a SettingsPage over the session and a ScriptedUpdater and hands it to the navigator
 * with resetTo. Checks poll with test::waitUntil because the page's work runs in coroutines that
 * finish on later turns of the event loop.
 */
#include "support/page_fixture.h"
#include "support/window_watch.h"
#include "toolkit/accessibility.h"
#include "data/windows_updater.h"
#include "screens/edit_profile_page.h"
#include "screens/login_page.h"
#include "screens/settings_page.h"
#include "screens/setup_pin_page.h"
#include "screens/unlock_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/update_dialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::SettingsPage;

namespace {

// An updater whose check answers as the test arranges; counts the checks.
class ScriptedUpdater : public data::WindowsUpdater {
public:
    // Chooses what check() produces: none gives no release, release gives version 9.9.9 build 999,
    // and failure throws UpdateError.
    enum class Answer { none, release, failure };
    Answer answer = Answer::none;
    // While hold is set, check() polls every 10 ms until released turns true, so the page stays in
    // its checking state for as long as the test needs.
    bool hold = false;
    bool released = false;
    int checks = 0;

    // The count goes up before the wait, so a call that is still held already shows in checks.
    QCoro::Task<std::optional<data::WindowsRelease>> check() override
    {
        ++checks;
        while (hold && !released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (answer == Answer::failure)
            throw data::UpdateError("Update check failed (500)");
        if (answer == Answer::none)
            co_return std::nullopt;
        data::WindowsRelease r;
        r.version = QStringLiteral("9.9.9");
        r.build = 999;
        co_return r;
    }
};

// The row when the page shows it, else null.
QWidget* row(const QWidget* page, const char* name)
{
    // Null both when no child has this object name and when it exists but is hidden relative to
    // the page, so tests can tell rows left out from rows shown.
    auto* r = child<QWidget>(page, name);
    return r && r->isVisibleTo(page) ? r : nullptr;
}

// Same visibility rule as row(), for any widget type, such as the biometric switch or the update
// spinner.
template <typename T = QWidget>
T* shown(const QWidget* page, const char* name)
{
    auto* w = child<T>(page, name);
    return w && w->isVisibleTo(page) ? w : nullptr;
}

// Returns a marker rather than an empty string when the row is absent, so a failed comparison
// tells a missing row from an empty or missing subtitle label.
QString subtitle(const QWidget* page, const char* name)
{
    auto* r = row(page, name);
    if (!r)
        return QStringLiteral("<no row>");
    auto* l = r->findChild<QLabel*>(QStringLiteral("rowSubtitle"));
    return l ? l->text() : QString();
}

// Text of the overlay host's current message, or empty when the host has no message or the message
// has no messageText label.
QString snackText(const Fixture& f)
{
    auto* message = f.nav->overlays()->message();
    if (!message)
        return {};
    auto* l = message->findChild<QLabel*>(QStringLiteral("messageText"));
    return l ? l->text() : QString();
}

// Spins the event loop for 20 ms on both sides of the click, so earlier work is processed before
// it and the click's handlers have run before the test checks the outcome.
void tap(const QWidget* page, const char* name)
{
    test::spin(20);
    click(page, name);
    test::spin(20);
}

}

// Lets the data table and QFETCH carry a list of biometric kinds.
Q_DECLARE_METATYPE(QList<BiometricKind>)

class TestSettingsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // Installed once for the whole run, before any test queries an accessible interface.
        toolkit::Accessibility::install();
    }

    // Building and showing the page opens no window of its own: every part has its parent before
    // it shows.
    void noStrayWindows()
    {
        Fixture f;
        f.signIn();
        ScriptedUpdater updater;
        // Counted before the page exists; building it without a parent adds exactly one top-level
        // widget until resetTo places it in the navigator.
        const qsizetype before = QApplication::topLevelWidgets().size();
        // The watch is given the fixture's window, so only other windows count as shown.
        test::WindowWatch watch({f.window.get()});
        auto* page = new SettingsPage(f.session.get(), &updater);
        QCOMPARE(QApplication::topLevelWidgets().size(), before + 1);  // the page itself, not yet placed
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->isVisible(); }));
        // Extra time after the page is visible, so anything shown on a later turn of the loop is
        // caught too.
        test::spin(50);
        QCOMPARE(watch.shown(), QStringList());
    }

    // Each row with an action is a Tab stop readers hear as a button named by its text, and shows
    // the focus ring when the keyboard brings it there.
    void rowsByKeyboard()
    {
        Fixture f;
        f.signIn();
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        // Waits for the PIN row and then for the window to be active, since key presses and focus
        // changes below need an active window.
        QVERIFY(test::waitUntil([&] { return row(page, "setupPinRow") != nullptr; }));
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        test::spin(30);
        for (const char* name : {"myProfileRow", "editProfileRow", "changePasswordRow", "setupPinRow", "signOutRow",
                                 "deleteAccountRow"}) {
            QWidget* r = row(page, name);
            QVERIFY2(r, name);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(r);
            QVERIFY2(iface && iface->role() == QAccessible::Button, name);
            // The accessible name must equal the row's visible title label exactly.
            QCOMPARE(iface->text(QAccessible::Name), r->findChild<QLabel*>(QStringLiteral("rowTitle"))->text());
            QCOMPARE(r->focusPolicy(), Qt::StrongFocus);
        }
        QWidget* profile = row(page, "myProfileRow");
        QWidget* edit = row(page, "editProfileRow");
        // Counts pixels that pass all three channel thresholds; focus must add more than 200 such
        // pixels to the count the edit row had before it got focus.
        const auto blue = [](QWidget* w) {
            const QImage image = w->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.blue() > 180 && c.red() < 90 && c.green() < 140;
                }
            return n;
        };
        const int rest = blue(edit);
        // Focus is first given with a Tab reason, so the Tab press starts from the profile row the
        // way a keyboard user's would.
        profile->setFocus(Qt::TabFocusReason);
        QTest::keyClick(profile, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit);
        // On failure the message shows both counts, before and after focus.
        QVERIFY2(blue(edit) > rest + 200, qPrintable(QStringLiteral("%1 → %2").arg(rest).arg(blue(edit))));
        // Setting VORNIX_GRAB_DIR saves a screenshot of the whole window with the focus ring, for
        // checking by eye.
        if (!qEnvironmentVariableIsEmpty("VORNIX_GRAB_DIR"))
            f.window->grab().save(qEnvironmentVariable("VORNIX_GRAB_DIR") + QStringLiteral("/settings_focus.png"));
        // Enter runs the row and leaves nothing without the focus.
        QTest::keyClick(edit, Qt::Key_Return);
        // Enter on the edit row pushes another page, so the navigator's top changes.
        QVERIFY(test::waitUntil([&] { return f.top() != page; }));
    }

    void rowsFollowQuickSignInAndKind_data()
    {
        // Three sign-in states: a plain sign-in without biometrics, a plain sign-in with
        // fingerprint, and a PIN unlock with face. The PIN row is setupPinRow until a PIN exists
        // and changePinRow after.
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QList<BiometricKind>>("kinds");
        QTest::addColumn<QString>("biometricSubtitle");  // empty: no biometric row
        QTest::addColumn<QString>("pinRow");
        QTest::addColumn<QString>("pinSubtitle");
        QTest::addColumn<QString>("signOutText");

        QTest::newRow("no biometrics, no PIN")
            << false << QList<BiometricKind>{} << "" << "setupPinRow" << "Sign in quickly with a 4-digit PIN"
            << "Next time, sign in with your PIN or Biometrics.";
        QTest::newRow("fingerprint, no PIN")
            << false << QList<BiometricKind>{BiometricKind::Fingerprint} << "Set up a PIN first" << "setupPinRow"
            << "Sign in quickly with a PIN or Fingerprint" << "Next time, sign in with your PIN or Fingerprint.";
        QTest::newRow("face, PIN set up")
            << true << QList<BiometricKind>{BiometricKind::Face} << "Sign in without your PIN" << "changePinRow"
            << "4-digit sign-in PIN" << "Next time, sign in with your PIN or Face ID.";
    }
    void rowsFollowQuickSignInAndKind()
    {
        QFETCH(bool, quick);
        QFETCH(QList<BiometricKind>, kinds);
        QFETCH(QString, biometricSubtitle);
        QFETCH(QString, pinRow);
        QFETCH(QString, pinSubtitle);
        QFETCH(QString, signOutText);
        Fixture f;
        f.verifier->setKinds(kinds);
        // Quick sign-in saves an account with PIN 2468 and unlocks it against a routed
        // /auth/unlock answer; the other case is a plain password sign-in.
        if (quick) {
            f.arrangeQuickSignIn(User{}, QStringLiteral("2468"));
            f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(User{})));
            test::await(f.session->unlockWithPin(QStringLiteral("2468")));
        } else {
            f.signIn();
        }
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        // The object name comes from the data row; the Latin-1 temporary lives until the end of
        // the full expression, which covers the lookup.
        QVERIFY(test::waitUntil([&] { return row(page, pinRow.toLatin1().constData()) != nullptr; }));
        test::spin(30);
        QCOMPARE(subtitle(page, "myProfileRow"), QStringLiteral("Ada Byron"));
        QCOMPARE(subtitle(page, pinRow.toLatin1().constData()), pinSubtitle);
        if (biometricSubtitle.isEmpty()) {
            QVERIFY(!row(page, "biometricRow"));
        } else {
            QCOMPARE(subtitle(page, "biometricRow"), biometricSubtitle);
            // The switch is enabled only once a PIN exists; without one the row asks for a PIN
            // first.
            QCOMPARE(child<QCheckBox>(page, "biometricSwitch")->isEnabled(), quick);
        }
        // Without quick sign-in, "Remove this phone" is dimmed and a tap does nothing.
        QCOMPARE(row(page, "removePhoneRow")->graphicsEffect() != nullptr, !quick);
        // A tap on the dimmed row must open no confirm dialog; with quick sign-in it does, and pop
        // closes it before the next step.
        tap(page, "removePhoneRow");
        QCOMPARE(f.nav->findChild<QWidget*>(QStringLiteral("confirmDialog")) != nullptr, quick);
        if (quick)
            f.nav->pop();
        test::spin(30);
        // The sign-out text names the biometric kind, or Biometrics when the device has none;
        // cancelling leaves the session signed in and the page on top.
        tap(page, "signOutRow");
        auto* text = f.nav->findChild<QLabel*>(QStringLiteral("confirmText"));
        QVERIFY(text);
        QCOMPARE(text->text(), signOutText);
        tap(f.nav, "confirmCancel");
        QVERIFY(test::waitUntil([&] { return !page->busy(); }));
        QVERIFY(f.session->info().has_value());
        QCOMPARE(f.top(), page);
    }

    void pinSetUpFromSettingsEnablesTheSwitch()
    {
        Fixture f;
        f.verifier->setKinds({BiometricKind::Fingerprint});
        f.signIn();
        // The answer to the device registration that saving a PIN sends, with biometrics off.
        f.service.route("POST", at("/device"),
                        FakeResponse::json(Json{{"device_secret", secret.toStdString()}, {"biometric_enabled", false}}));
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return row(page, "biometricRow") != nullptr; }));
        tap(page, "setupPinRow");
        auto* setup = f.waitFor<ui::SetupPinPage>();
        QVERIFY(setup);
        // Rows are inert while the pushed page runs.
        QVERIFY(page->busy());
        // The PIN is entered twice: once at the first step and again after the page reaches its
        // Confirm step.
        enterPin(setup, QStringLiteral("2468"));
        QVERIFY(test::waitUntil([&] { return setup->step() == ui::SetupPinPage::Step::Confirm; }));
        enterPin(setup, QStringLiteral("2468"));
        QVERIFY(test::waitUntil([&] { return f.session->savedAccount().has_value(); }));
        // The biometric offer (or home) follows; leave it the way the user would.
        test::waitUntil([&] { return f.top() == page; }, 1500);
        // The wait above may time out after 1.5 s; whatever then sits above the page is closed
        // here.
        if (f.top() != page)
            f.nav->closePage(f.top());
        // Back on the settings page, the PIN row has become changePinRow and the biometric switch
        // is enabled.
        QVERIFY(test::waitUntil([&] { return row(page, "changePinRow") != nullptr; }));
        QVERIFY(child<QCheckBox>(page, "biometricSwitch")->isEnabled());
    }

    void refusedSwitchStaysOffWithMessage()
    {
        Fixture f;
        f.verifier->setKinds({BiometricKind::Face});
        f.arrangeQuickSignIn(User{}, QStringLiteral("2468"));
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(User{})));
        test::await(f.session->unlockWithPin(QStringLiteral("2468")));
        f.verifier->setKinds({BiometricKind::Face});
        // The verifier refuses, so turning the switch on fails at the biometric prompt.
        f.verifier->setVerified(false);
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return shown<QCheckBox>(page, "biometricSwitch") != nullptr; }));
        test::spin(30);
        f.verifier->setKinds({BiometricKind::Face});
        QTest::mouseClick(child<QCheckBox>(page, "biometricSwitch"), Qt::LeftButton);
        // The message names the refused kind.
        QVERIFY(test::waitUntil([&] { return snackText(f) == u"Face ID was not turned on."_qs; }));
        QVERIFY(test::waitUntil([&] { return !page->biometricBusy(); }));
        test::spin(30);
        // Drawn from the session again, not left as the click flipped it.
        QVERIFY(!child<QCheckBox>(page, "biometricSwitch")->isChecked());
        // No request to change the biometric setting reached the server after the refusal.
        QCOMPARE(f.service.count("PUT", at("/device/biometric")), 0);
    }

    void deviceGoneOpensSignInWithTheMessage()
    {
        Fixture f;
        f.verifier->setKinds({BiometricKind::Face});
        f.arrangeQuickSignIn(User{}, QStringLiteral("2468"));
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(User{})));
        test::await(f.session->unlockWithPin(QStringLiteral("2468")));
        // The server answers the biometric change with a 403 whose code marks the device as
        // unknown.
        f.service.route("PUT", at("/device/biometric"),
                        errorAnswer(403, "device_unknown", "This device has been removed."));
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        f.verifier->setKinds({BiometricKind::Face});
        f.verifier->setVerified(true);
        QVERIFY(test::waitUntil([&] { return shown<QCheckBox>(page, "biometricSwitch") != nullptr; }));
        test::spin(30);
        f.verifier->setKinds({BiometricKind::Face});
        QTest::mouseClick(child<QCheckBox>(page, "biometricSwitch"), Qt::LeftButton);
        // The switch's request fails that way, and the login page opens carrying the server's
        // message.
        auto* login = f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        QCOMPARE(login->message(), std::optional<QString>(QStringLiteral("This device has been removed.")));
    }

    void removeWhileOfflineStillSignsOut()
    {
        Fixture f;
        f.arrangeQuickSignIn(User{}, QStringLiteral("2468"));
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(User{})));
        test::await(f.session->unlockWithPin(QStringLiteral("2468")));
        // drop is set on the response routed to both device removal requests, so neither gets an
        // answer.
        FakeResponse dropped;
        dropped.drop = true;
        f.service.route("DELETE", at("/device"), dropped);
        f.service.route("POST", at("/device/forget"), dropped);
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return row(page, "changePinRow") != nullptr; }));
        tap(page, "removePhoneRow");
        auto* text = f.nav->findChild<QLabel*>(QStringLiteral("confirmText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("PIN and biometric sign-in will be turned off on this phone, and you "
                                              "will be signed out. Next time, sign in with your username and password."));
        // Confirming still signs out and clears the saved account, although the server never
        // answers.
        tap(f.nav, "confirmAction");
        QVERIFY(f.waitFor<ui::LoginPage>());
        QVERIFY(!f.session->info());
        QVERIFY(!f.session->savedAccount());
    }

    void updateCheck_data()
    {
        // The answer travels as an int so the table needs no registered metatype for the enum; an
        // empty message means a release was found and the update dialog is expected instead of a
        // snack.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");  // empty: the update dialog opens
        QTest::newRow("latest") << int(ScriptedUpdater::Answer::none) << "You're on the latest version.";
        QTest::newRow("failure") << int(ScriptedUpdater::Answer::failure)
                                 << "Couldn't check for updates. Please try again.";
        QTest::newRow("release") << int(ScriptedUpdater::Answer::release) << "";
    }
    void updateCheck()
    {
        QFETCH(int, answer);
        QFETCH(QString, message);
        Fixture f;
        f.signIn();
        ScriptedUpdater updater;
        updater.answer = ScriptedUpdater::Answer(answer);
        // Held, so the check is still running while the test taps again and looks for the spinner.
        updater.hold = true;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return row(page, "updateRow") != nullptr; }));
        tap(page, "updateRow");
        QVERIFY(page->checking());
        // A second tap falls on a row without an action.
        QVERIFY(test::waitUntil([&] { return shown(page, "updateSpinner") != nullptr; }));
        // This second tap lands while the first check is held; checks staying at 1 at the end
        // shows it started nothing.
        tap(page, "updateRow");
        // Releasing lets check() finish with the scripted answer.
        updater.released = true;
        if (message.isEmpty()) {
            QVERIFY(test::waitUntil([] { return ui::isUpdateDialogShowing(); }));
            // pop closes the update dialog.
            f.nav->pop();
        } else {
            QVERIFY(test::waitUntil([&] { return snackText(f) == message; }));
        }
        QVERIFY(test::waitUntil([&] { return !page->checking(); }));
        QCOMPARE(updater.checks, 1);
    }

    // After a row's action the list is redrawn in place: the same rows, the same scroll
    // position, so the next tap lands where the user aims.
    void actionsKeepTheListInPlace_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("check for updates") << "update";
        QTest::newRow("cancel in a dialog") << "cancel";
        QTest::newRow("Esc from the deletion sheet") << "escape";
    }
    void actionsKeepTheListInPlace()
    {
        QFETCH(QString, action);
        Fixture f;
        f.verifier->setKinds({BiometricKind::Fingerprint});
        f.signIn();
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return row(page, "biometricRow") != nullptr; }));
        test::spin(30);
        // The list's scroll area is found by the object name of the widget it holds, not by type
        // alone.
        QScrollArea* scroll = nullptr;
        for (auto* area : page->findChildren<QScrollArea*>())
            if (area->widget() && area->widget()->objectName() == u"settingsList")
                scroll = area;
        QVERIFY(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the list must be taller than the window");
        bar->setValue(bar->maximum());
        const int at = bar->value();
        // QPointer turns null if its widget is deleted, so a list rebuilt by the action fails the
        // checks below instead of reading freed memory.
        const QPointer<QWidget> updateRow = row(page, "updateRow");
        const QPointer<QWidget> signOutRow = row(page, "signOutRow");
        const QPointer<QWidget> list = scroll->widget();

        if (action == u"update") {
            tap(page, "updateRow");
            QVERIFY(test::waitUntil([&] { return snackText(f) == u"You're on the latest version."_qs; }));
            QVERIFY(test::waitUntil([&] { return !page->checking(); }));
        } else if (action == u"cancel") {
            tap(page, "signOutRow");
            QVERIFY(f.nav->findChild<QWidget*>(QStringLiteral("confirmDialog")));
            tap(f.nav, "confirmCancel");
        } else {
            tap(page, "deleteAccountRow");
            auto* sheet = f.nav->overlays()->topModal();
            QVERIFY(sheet && sheet->findChild<QWidget*>(QStringLiteral("deleteSheet")));
            QTest::keyClick(sheet, Qt::Key_Escape);
        }
        // Each action must end with no busy rows and no open modal before the layout is compared.
        QVERIFY(test::waitUntil([&] { return !page->busy() && !f.nav->overlays()->hasModal(); }));
        test::spin(50);
        QVERIFY(list && updateRow && signOutRow);
        QCOMPARE(scroll->widget(), list.data());
        QCOMPARE(row(page, "updateRow"), updateRow.data());
        QCOMPARE(row(page, "signOutRow"), signOutRow.data());
        // Same widgets and the same scroll value: the list was neither rebuilt nor scrolled.
        QCOMPARE(bar->value(), at);
        QVERIFY(!shown(page, "updateSpinner"));
    }

    void editProfileShowsTheSavedValues()
    {
        Fixture f;
        f.signIn();
        // The server's profile; the PUT answers with the name changed, so what the page shows
        // afterwards can be traced to the save.
        Json profile = {{"id", 42}, {"name", "Ada Byron"}, {"username", "ada"}, {"email", "ada@example.com"},
                        {"phone", nullptr}, {"status", "active"}};
        f.service.route("GET", at("/profile"), FakeResponse::json(profile));
        Json saved = profile;
        saved["name"] = "Ada Lovelace";
        f.service.route("PUT", at("/profile"), FakeResponse::json(saved));
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return row(page, "editProfileRow") != nullptr; }));
        tap(page, "editProfileRow");
        auto* edit = f.waitFor<ui::EditProfilePage>();
        QVERIFY(edit);
        // The edit page opens filled from the GET answer.
        QCOMPARE(child<QLineEdit>(edit, "name")->text(), QStringLiteral("Ada Byron"));
        child<QLineEdit>(edit, "name")->setText(QStringLiteral("Ada Lovelace"));
        click(edit, "saveButton");
        QVERIFY(test::waitUntil([&] { return f.top() == page; }));
        QVERIFY(test::waitUntil([&] { return snackText(f) == u"Profile updated"_qs; }));
        QVERIFY(test::waitUntil([&] { return subtitle(page, "myProfileRow") == u"Ada Lovelace"_qs; }));
        QVERIFY(test::waitUntil([&] { return !page->busy(); }));
        // Opened again at once (a cache-first read): the saved name, not the old one.
        tap(page, "editProfileRow");
        edit = f.waitFor<ui::EditProfilePage>();
        QVERIFY(edit);
        QCOMPARE(child<QLineEdit>(edit, "name")->text(), QStringLiteral("Ada Lovelace"));
        // The API's cached /me entry carries the saved name as well.
        QCOMPARE(f.api->cached(QStringLiteral("/me")).value()["user"]["name"], Json("Ada Lovelace"));
    }

    void profileLoadFailureShowsItsMessage()
    {
        Fixture f;
        f.signIn();
        // The profile read fails with a 422 that has no error code, only a message.
        f.service.route("GET", at("/profile"), errorAnswer(422, nullptr, "Profile unavailable."));
        ScriptedUpdater updater;
        auto* page = new SettingsPage(f.session.get(), &updater);
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return row(page, "editProfileRow") != nullptr; }));
        tap(page, "editProfileRow");
        QVERIFY(test::waitUntil([&] { return snackText(f) == u"Profile unavailable."_qs; }));
        // No edit page is pushed; the settings page stays on top.
        QCOMPARE(f.top(), page);
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
