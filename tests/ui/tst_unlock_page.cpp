/*
 * Tests the PIN and biometric unlock page inside a page_test Fixture whose service answers routed
 * FakeResponse values and whose verifier and secure store can be set up per test. Each test
 * arranges quick sign-in, routes an answer for POST /auth/unlock, and opens the page as the only
 * page. It then enters a PIN, clicks a button, or keys through by keyboard. Because requests,
 * prompts and navigation finish asynchronously, results are awaited with test::waitUntil. They are
 * then read from the page's state (busy, failures, error), its status label, the requests the
 * service recorded, and the page on top of the navigator.
 */
#include "screens/unlock_page.h"

#include "support/page_fixture.h"
#include "screens/dashboard_page.h"
#include "screens/login_page.h"
#include "support/hostile.h"
#include "support/keyboard.h"
#include "toolkit/accessibility.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::UnlockPage;

// Registers std::optional<QString> so it can serve as a QTest data column for the opening message.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The offline test routes this so that the unlock request gets no answer, and its expected
// messages show the page then falling back to offline handling.
FakeResponse dropped()
{
    FakeResponse r;
    r.drop = true;
    return r;
}

// resetTo replaces the whole navigator stack, so each test starts at depth 1 with this page on
// top; the optional message is moved into the page.
UnlockPage* openUnlock(Fixture& f, std::optional<QString> message = std::nullopt)
{
    f.nav->resetTo(new UnlockPage(f.session.get(), std::move(message)));
    return f.topAs<UnlockPage>();
}

// Reads the status label of the page's PIN pad, the place where both opening messages and errors
// appear.
QString status(const QWidget* page) { return padOf(page)->statusLabel()->text(); }

}

class TestUnlockPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    // A prompt at opening is expected only when the flag is on, a biometric kind exists, and no
    // message was passed; every other row expects zero prompts.
    void biometricAtOpening_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QList<BiometricKind>>("kinds");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("hint");

        const QList<BiometricKind> finger{BiometricKind::Fingerprint};
        QTest::newRow("turned on, no message") << std::optional<QString>() << true << finger << 1
                                               << "Use Fingerprint or enter your PIN";
        QTest::newRow("opened with a message")
            << std::optional<QString>(QStringLiteral("Your session has ended. Please sign in again.")) << true << finger
            << 0 << "Use Fingerprint or enter your PIN";
        QTest::newRow("flag off") << std::optional<QString>() << false << finger << 0 << "Enter your 4-digit PIN";
        QTest::newRow("no kind on this computer")
            << std::optional<QString>() << true << QList<BiometricKind>{} << 0 << "Enter your 4-digit PIN";
    }

    void biometricAtOpening()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(bool, flag);
        QFETCH(QList<BiometricKind>, kinds);
        QFETCH(int, prompts);
        QFETCH(QString, hint);
        Fixture f;
        // Arguments are the account fields, the PIN, and whether biometric sign-in is turned on.
        f.arrangeQuickSignIn({}, QStringLiteral("1234"), flag);
        f.verifier->setKinds(kinds);
        f.verifier->setVerified(false);  // the user cancels the prompt
        UnlockPage* page = openUnlock(f, message);
        QVERIFY(test::waitUntil([&] { return child<QLabel>(page, "hint")->text() == hint; }));
        // Waits another 100 ms after the hint appears, so a prompt that starts late is still
        // counted before the check.
        test::spin(100);
        QCOMPARE(f.verifier->prompts().size(), qsizetype(prompts));
        if (prompts)
            QVERIFY(f.verifier->prompts().first().startsWith(QStringLiteral("Sign in to VORNIX with ")));
        // A refused check leaves the page idle, with no message and no failure.
        QVERIFY(!page->isBusy());
        QCOMPARE(page->failures(), 0);
        QCOMPARE(status(page), message.value_or(QString()));
        QCOMPARE(child<QToolButton>(page, "biometricButton")->isVisible(), page->biometricOn());
        // The button is shown only when biometrics are on, and that requires both the flag and at
        // least one kind.
        QCOMPARE(page->biometricOn(), flag && !kinds.isEmpty());
        // A refused or skipped biometric check must never reach the server.
        QVERIFY(f.requestsTo("POST", at("/auth/unlock")).empty());
        QCOMPARE(f.top(), page);
    }

    void unlocks_data()
    {
        QTest::addColumn<bool>("biometric");
        QTest::newRow("PIN") << false;
        QTest::newRow("biometric button") << true;
    }

    void unlocks()
    {
        QFETCH(bool, biometric);
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"), true);
        f.verifier->setKinds({BiometricKind::Face});
        // One successful answer serves both paths; the request's method field below tells them
        // apart.
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer({.biometric = true})));
        // Opened with a notice, so nothing starts by itself.
        UnlockPage* page = openUnlock(f, QStringLiteral("Locked."));
        QVERIFY(test::waitUntil([&] { return page->biometricOn(); }));
        if (biometric) {
            // A Face kind must label the button "Face ID".
            QCOMPARE(child<QToolButton>(page, "biometricButton")->toolTip(), QStringLiteral("Face ID"));
            click(page, "biometricButton");
        } else {
            enterPin(page, QStringLiteral("1234"));
        }
        QVERIFY(f.waitFor<ui::DashboardPage>());
        // Depth 1 means the dashboard replaced the unlock page instead of being pushed on top of
        // it.
        QCOMPARE(f.nav->depth(), 1);
        const auto sent = f.requestsTo("POST", at("/auth/unlock"));
        QCOMPARE(sent.size(), size_t(1));
        // Reads the method key from the recorded request body, defaulting to an empty string, so a
        // missing key fails the comparison.
        QCOMPARE(QString::fromStdString(sent[0].json.value("method", std::string())),
                 biometric ? QStringLiteral("biometric") : QStringLiteral("pin"));
    }

    // Whatever a 2xx unlock answer holds, the page either opens the home page with a real
    // session or shows its failure; it never stays busy, crashes or unlocks user 0.
    void hostileAnswers_data() { test::addHostileRows(authAnswer()); }

    void hostileAnswers()
    {
        QFETCH(Json, answer);
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(answer));
        // QPointer is used because a successful unlock may delete the page when navigation
        // replaces it.
        QPointer<UnlockPage> page = openUnlock(f, QStringLiteral("Locked."));
        enterPin(page, QStringLiteral("1234"));
        // Stops when the page is gone, no longer on top, or idle with an error, which are the only
        // outcomes the comment above allows.
        QVERIFY(test::waitUntil([&] { return !page || f.top() != page || (!page->isBusy() && page->error()); }));
        if (page && f.top() == page) {
            QVERIFY(!page->error()->isEmpty());
            QCOMPARE(status(page), *page->error());
        } else {
            QVERIFY(f.waitFor<ui::DashboardPage>());
            QVERIFY(f.api->token && !f.api->token->isEmpty());
            // A user id that is missing or not positive fails here, so a session for user 0 is
            // caught.
            QVERIFY(f.api->userId.value_or(0) > 0);
        }
    }

    // By keyboard alone: Tab reaches the keys, Space enters the digits; after a wrong PIN the
    // message is an alert and the focus is still on a key, and the right one unlocks.
    void unlocksByKeyboard()
    {
        toolkit::Accessibility::install();
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"), true);
        f.verifier->setKinds({BiometricKind::Face});
        // The first attempt gets a 422 wrong_pin answer; the route is swapped for success before
        // the second attempt.
        f.service.route("POST", at("/auth/unlock"), errorAnswer(422, "wrong_pin", "Incorrect PIN. 4 attempts left."));
        UnlockPage* page = openUnlock(f, QStringLiteral("Locked."));
        QVERIFY(test::waitUntil([&] { return page->biometricOn(); }));
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto* pad = padOf(page);
        auto* bio = child<QToolButton>(page, "biometricButton");
        QCOMPARE(bio->accessibleName(), QStringLiteral("Face ID"));
        // The biometric button must be reachable by Tab like the digit keys.
        QVERIFY(test::tabTo(f.window.get(), bio));  // a key of the pad like the others
        QVERIFY(test::keyInPin(f.window.get(), pad, QStringLiteral("9999")));
        QVERIFY(test::waitUntil([&] { return page->failures() == 1 && !page->isBusy(); }));
        QVERIFY(test::waitUntil([&] { return pad->digits().isEmpty(); }));
        // After the failure the pad clears and focus must stay on one of its widgets, not fall
        // back to the window.
        QVERIFY(pad->isAncestorOf(QApplication::focusWidget()));
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(pad->statusLabel());
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Incorrect PIN. 4 attempts left."));
        // The dots' accessible name reports the cleared count, so it must read 0 again after a
        // failed attempt.
        QCOMPARE(pad->dots()->accessibleName(), QStringLiteral("0 of 4 digits entered"));

        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer({.biometric = true})));
        QVERIFY(test::keyInPin(f.window.get(), pad, QStringLiteral("1234")));
        QVERIFY(f.waitFor<ui::DashboardPage>());
        QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).size(), size_t(2));
    }

    void wrongPinShowsTheMessageAndShakes()
    {
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/unlock"), errorAnswer(422, "wrong_pin", "That PIN is not right."));
        UnlockPage* page = openUnlock(f);
        auto* pad = padOf(page);
        enterPin(page, QStringLiteral("9999"));
        QVERIFY(test::waitUntil([&] { return page->failures() == 1 && !page->isBusy(); }));
        QCOMPARE(status(page), QStringLiteral("That PIN is not right."));
        // One shake per failed attempt; the second failure below brings the count to 2.
        QCOMPARE(pad->shakeCount(), 1);
        QVERIFY(test::waitUntil([&] { return pad->digits().isEmpty(); }));
        QCOMPARE(f.top(), page);

        // The next attempt clears the message as soon as it starts.
        f.service.route("POST", at("/auth/unlock"), held(errorAnswer(422, "wrong_pin", "That PIN is not right.")));
        enterPin(page, QStringLiteral("8888"));
        QVERIFY(test::waitUntil([&] { return page->isBusy(); }));
        QVERIFY(!page->error());
        // Password sign-in is disabled while a request is pending and enabled again once the
        // answer arrives.
        QVERIFY(!child<QPushButton>(page, "passwordSignIn")->isEnabled());
        // Released once it is held: an answer released before the request comes is not held.
        QVERIFY(test::waitUntil([&] { return f.service.heldCount() == 1; }));
        f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return page->failures() == 2; }));
        QCOMPARE(pad->shakeCount(), 2);
        QVERIFY(child<QPushButton>(page, "passwordSignIn")->isEnabled());
    }

    void deviceGone_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("device unknown") << "device_unknown" << "This device is not registered.";
        QTest::newRow("device locked") << "device_locked" << "This device has been locked.";
        QTest::newRow("account gone") << "account_not_found" << "This account no longer exists.";
        QTest::newRow("no secret stored")
            << "" << "Quick sign-in is not set up on this phone. Sign in with your username and password.";
    }

    void deviceGone()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        // The empty-code row removes the stored device secret instead of routing an error, so the
        // page must fail before any request.
        if (code.isEmpty())
            f.secure->erase(QStringLiteral("device_secret"));
        else
            f.service.route("POST", at("/auth/unlock"),
                            errorAnswer(403, code.toUtf8().constData(), message.toUtf8().constData()));
        UnlockPage* page = openUnlock(f);
        enterPin(page, QStringLiteral("1234"));
        auto* login = f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        QCOMPARE(login->message(), std::optional<QString>(message));
        // The login page replaces the stack instead of being pushed, and the saved account is
        // forgotten in every row.
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY(!f.session->savedAccount());
    }

    void offlineWrongPins_data()
    {
        QTest::addColumn<int>("fails");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("shown");

        // The arranged prior failure count plus this attempt sets the remaining count: 0 prior
        // leaves 4 attempts, 3 prior leaves 1.
        QTest::newRow("first wrong PIN") << 0 << "0000" << "Incorrect PIN. 4 attempts left.";
        QTest::newRow("fourth wrong PIN") << 3 << "0000" << "Incorrect PIN. 1 attempt left.";
        QTest::newRow("fifth wrong PIN") << 4 << "0000" << "Incorrect PIN. Connect to the internet to sign in.";
        // After five prior failures even the right PIN is refused offline, with the unreachable
        // message.
        QTest::newRow("right PIN after five") << 5 << "1234" << "Couldn't reach VORNIX. Check your connection.";
        QTest::newRow("right PIN after two") << 2 << "1234" << "";
    }

    void offlineWrongPins()
    {
        QFETCH(int, fails);
        QFETCH(QString, pin);
        QFETCH(QString, shown);
        Fixture f;
        // The fourth argument is the number of wrong PINs already recorded before the page opens.
        f.arrangeQuickSignIn({}, QStringLiteral("1234"), false, fails);
        f.service.route("POST", at("/auth/unlock"), dropped());
        UnlockPage* page = openUnlock(f);
        enterPin(page, pin);
        if (shown.isEmpty()) {
            // Unlocked against this computer's verifier.
            QVERIFY(f.waitFor<ui::DashboardPage>());
            QVERIFY(f.session->info());
            return;
        }
        // failures() counts only this page's attempts, so it is 1 whatever prior count was
        // arranged.
        QVERIFY(test::waitUntil([&] { return page->failures() == 1 && !page->isBusy(); }));
        QCOMPARE(status(page), shown);
        QCOMPARE(f.top(), page);
    }

    void passwordSignInOpensTheSignInPage()
    {
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        UnlockPage* page = openUnlock(f, QStringLiteral("Locked."));
        click(page, "passwordSignIn");
        auto* login = f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        // Opening from the password button passes no message to the login page.
        QVERIFY(!login->message());
        QCOMPARE(f.nav->depth(), 1);
    }

    void accountCard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("with a name") << "Ada Byron" << "Welcome back, Ada" << "Signing in as Ada Byron, username ada";
        // A name of only spaces counts as no name: the greeting falls back to the username, and
        // the spoken text leaves the name out.
        QTest::newRow("without a name") << "  " << "Welcome back, ada" << "Signing in as username ada";
    }

    void accountCard()
    {
        QFETCH(QString, name);
        QFETCH(QString, greeting);
        QFETCH(QString, spoken);
        Fixture f;
        f.arrangeQuickSignIn({.name = name}, QStringLiteral("1234"));
        UnlockPage* page = openUnlock(f);
        QCOMPARE(child<QLabel>(page, "greeting")->text(), greeting);
        QCOMPARE(child<QWidget>(page, "accountCard")->accessibleName(), spoken);
    }
};

// QTEST_MAIN creates the application and runs every test slot of TestUnlockPage.
QTEST_MAIN(TestUnlockPage)
#include "tst_unlock_page.moc"
