#include "screens/change_pin_page.h"
#include "screens/setup_pin_page.h"

#include "support/page_fixture.h"
#include "screens/dashboard_page.h"
#include "screens/login_page.h"
#include "toolkit/overlay_host.h"
#include "support/keyboard.h"
#include "support/window_watch.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::ChangePinPage;
using ui::PinPad;
using ui::SetupPinPage;

// FakeResponse must be a registered metatype before it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(vornix::test::FakeResponse)

namespace {

using Setup = SetupPinPage::Step;
using Change = ChangePinPage::Step;

// Canned success answer for POST /device: the set-up tests later read "fresh-secret" back from the
// secure store to see that the page stored what the service returned.
FakeResponse registered() { return FakeResponse::json(Json{{"device_secret", "fresh-secret"}}); }

// A page standing in for the settings page underneath a pushed page.
toolkit::Page* pushOverBase(Fixture& f, toolkit::Page* page)
{
    // Made the navigator's only page by resetTo, so the page pushed next has something beneath it
    // to return to.
    auto* base = new toolkit::Page;
    base->setObjectName(QStringLiteral("SettingsStandIn"));
    f.nav->resetTo(base);
    // The push is a coroutine that is started and not awaited, so callers must wait until the
    // navigator's top is the page. The navigator and page are passed as parameters, not captured,
    // because parameters are copied into the coroutine frame, while captures would die with the
    // temporary lambda.
    platform::fireAndForget(
        [](QPointer<toolkit::Navigator> nav, toolkit::Page* p) -> QCoro::Task<void> { co_await nav->push(p); }(f.nav, page),
        "push");
    // Returned so tests can check that leaving the pushed page lands back on this one.
    return base;
}

QString title(const QWidget* page, const char* name) { return child<QLabel>(page, name)->text(); }

}

class TestPinPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    // ---- set-up ----

    void setupMismatchGoesBackToChoose()
    {
        Fixture f;
        f.signIn();
        // The second argument is false here, as opposed to true in the settings tests: this form
        // offers "Skip for now" and the later hint, while true gives a Cancel button instead.
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        QCOMPARE(title(page, "setupTitle"), QStringLiteral("Create a 4-digit PIN"));
        enterPin(page, QStringLiteral("1234"));
        // Steps change asynchronously after the fourth digit, so the test polls instead of
        // checking at once.
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        QCOMPARE(title(page, "setupTitle"), QStringLiteral("Confirm your PIN"));
        QCOMPARE(title(page, "setupSubtitle"), QStringLiteral("Enter the same PIN again"));
        // 1243 has the same digits as 1234 in another order, so the confirmation is matched on the
        // exact sequence.
        enterPin(page, QStringLiteral("1243"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Choose; }));
        QCOMPARE(padOf(page)->statusLabel()->text(), QStringLiteral("PINs didn't match. Choose your PIN again."));
        QCOMPARE(page->failures(), 1);
        // A new step is a fresh, still pad.
        QCOMPARE(padOf(page)->shakeCount(), 0);
        // The pad is cleared asynchronously after the step change.
        QVERIFY(test::waitUntil([&] { return padOf(page)->digits().isEmpty(); }));
        // A mismatch never reaches the service.
        QVERIFY(f.requestsTo("POST", at("/device")).empty());
        // The first PIN was forgotten: the next PIN starts over.
        enterPin(page, QStringLiteral("5555"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        // Reaching Confirm with no page error shows that the mismatch left nothing behind.
        QVERIFY(page->error() == std::nullopt);
    }

    void padKeepsItsCellsWhenTextsWrap_data()
    {
        QTest::addColumn<bool>("change");
        QTest::newRow("set-up") << false;
        QTest::newRow("change") << true;
    }

    // Key 5 and key 8 sit in consecutive rows, so the vertical distance between their top-left
    // corners is one row pitch. The test requires that pitch, and the height of key 0, to equal
    // kCellHeight in both pages.
    void padKeepsItsCellsWhenTextsWrap()
    {
        QFETCH(bool, change);
        Fixture f;
        f.signIn();
        if (change)
            f.nav->resetTo(new ChangePinPage(f.session.get()));
        else
            f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        // Lets the layout run so the keys have their final geometry before it is read.
        QApplication::processEvents();
        auto* pad = padOf(f.top());
        const int rowGap = pad->key(8)->mapTo(pad, QPoint()).y() - pad->key(5)->mapTo(pad, QPoint()).y();
        QCOMPARE(rowGap, PinPad::kCellHeight);
        QCOMPARE(pad->key(0)->height(), PinPad::kCellHeight);
    }

    // An empty action means the offer never appears. Only "enable" ends with a PUT
    // /device/biometric, because the "refuse" row also presses enable but the verifier then fails.
    void setupRegisters_data()
    {
        QTest::addColumn<QList<BiometricKind>>("kinds");
        QTest::addColumn<QString>("action");  // at the offer: "enable", "refuse" or "notNow"
        QTest::addColumn<int>("biometricRequests");

        QTest::newRow("no biometrics: straight home") << QList<BiometricKind>{} << "" << 0;
        QTest::newRow("turn on") << QList<BiometricKind>{BiometricKind::Face} << "enable" << 1;
        QTest::newRow("prompt refused") << QList<BiometricKind>{BiometricKind::Face} << "refuse" << 0;
        QTest::newRow("not now") << QList<BiometricKind>{BiometricKind::Face} << "notNow" << 0;
    }

    void setupRegisters()
    {
        QFETCH(QList<BiometricKind>, kinds);
        QFETCH(QString, action);
        QFETCH(int, biometricRequests);
        Fixture f;
        f.signIn();
        f.verifier->setKinds(kinds);
        // Only the "refuse" row makes the verifier fail, and that row still presses the enable
        // button.
        f.verifier->setVerified(action != u"refuse");
        f.service.route("POST", at("/device"), registered());
        f.service.route("PUT", at("/device/biometric"), FakeResponse::json(Json{{"message", "ok"}}));
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        enterPin(page, QStringLiteral("2468"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        enterPin(page, QStringLiteral("2468"));
        // Only the no-biometrics row has an empty action; with no kinds the page goes straight
        // from Confirm to the dashboard.
        if (!action.isEmpty()) {
            QVERIFY(test::waitUntil([&] { return page->step() == Setup::Biometric && !page->isBusy(); }));
            QCOMPARE(title(page, "offerTitle"), QStringLiteral("Use Face ID?"));
            QCOMPARE(title(page, "offerText"),
                     QStringLiteral("Sign in to VORNIX with Face ID. Your PIN still works if it doesn't."));
            QCOMPARE(child<QPushButton>(page, "enableBiometric")->text(), QStringLiteral("Turn on Face ID"));
            // Back is blocked while the offer is shown.
            QVERIFY(!page->canPop());
            // The scripted verifier hands its kinds out only once; arm it again for the prompt.
            f.verifier->setKinds(kinds);
            click(page, action == u"notNow" ? "notNow" : "enableBiometric");
        }
        QVERIFY(f.waitFor<ui::DashboardPage>());
        // Depth 1: the dashboard replaces the set-up page instead of stacking on it.
        QCOMPARE(f.nav->depth(), 1);
        const auto sent = f.requestsTo("POST", at("/device"));
        QCOMPARE(sent.size(), size_t(1));
        // The confirmed PIN is sent as typed in the body's "pin" field.
        QCOMPARE(QString::fromStdString(sent[0].json["pin"].get<std::string>()), QStringLiteral("2468"));
        QCOMPARE(f.secure->value(QStringLiteral("device_secret")), std::optional<QString>(QStringLiteral("fresh-secret")));
        QCOMPARE(int(f.requestsTo("PUT", at("/device/biometric")).size()), biometricRequests);
        // Both rows that press enable see the one prompt text, whether or not the verifier then
        // succeeds; "notNow" never prompts.
        if (action == u"enable" || action == u"refuse")
            QCOMPARE(f.verifier->prompts(), QStringList{QStringLiteral("Turn on Face ID for VORNIX")});
    }

    // A PIN set by keyboard alone: Tab to the keys, Space for each digit, twice; the focus stays
    // on the pad between the steps and goes to the offer's first button when the pad leaves.
    void setupByKeyboard()
    {
        Fixture f;
        f.signIn();
        f.verifier->setKinds({BiometricKind::Face});
        f.service.route("POST", at("/device"), registered());
        // Key events go to the focused widget, so the window must be active before any key is
        // typed.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        test::WindowWatch watch({f.window.get()});
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        test::spin(50);
        QCOMPARE(watch.shown(), QStringList());  // nothing shows before it has its parent
        auto* pad = padOf(page);
        QVERIFY(test::keyInPin(f.window.get(), pad, QStringLiteral("2468")));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        // Between the two entries the focus stays on the pad, so typing can go on without tabbing
        // again.
        QVERIFY(pad->isAncestorOf(f.window->focusWidget()));
        QVERIFY(test::keyInPin(f.window.get(), pad, QStringLiteral("2468")));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Biometric && !page->isBusy(); }));
        auto* notNow = child<QPushButton>(page, "notNow");
        QVERIFY(page->isAncestorOf(f.window->focusWidget()));
        // Space activates the QPushButton that has focus, as a click would.
        QVERIFY(test::tabTo(f.window.get(), notNow));
        QTest::keyClick(notNow, Qt::Key_Space);
        QVERIFY(f.waitFor<ui::DashboardPage>());
        QCOMPARE(f.requestsTo("POST", at("/device")).size(), size_t(1));
    }

    void setupFailures_data()
    {
        // A 422 with a "pin" field error shows that field's text instead of the general
        // "Invalid.", and a 500 shows a fixed text instead of the service's message.
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("field error") << errorAnswer(422, nullptr, "Invalid.", {{"pin", {"This PIN is too easy to guess."}}})
                                     << "This PIN is too easy to guess.";
        QTest::newRow("service failure") << errorAnswer(500, nullptr, "Server Error")
                                         << "VORNIX is having a problem right now. Please try again shortly.";
    }

    void setupFailures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, shown);
        Fixture f;
        f.signIn();
        f.service.route("POST", at("/device"), answer);
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        enterPin(page, QStringLiteral("1357"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        enterPin(page, QStringLiteral("1357"));
        // A failed registration goes back to Choose; busy must clear before the status text is
        // final.
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Choose && !page->isBusy(); }));
        QCOMPARE(padOf(page)->statusLabel()->text(), shown);
        QCOMPARE(page->failures(), 1);
        QCOMPARE(f.top(), page);
        // The finish button is enabled again after a failure, so the page can still be left.
        QVERIFY(child<QPushButton>(page, "finishButton")->isEnabled());
    }

    void setupRejectedSessionOpensSignIn()
    {
        Fixture f;
        f.signIn();
        // A 401 on registration opens the sign-in page with its own message, as the only page on
        // the stack.
        f.service.route("POST", at("/device"), errorAnswer(401, nullptr, "Unauthenticated."));
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        enterPin(page, QStringLiteral("1357"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        enterPin(page, QStringLiteral("1357"));
        auto* login = f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        QCOMPARE(login->message(), std::optional<QString>(QStringLiteral("Please sign in again.")));
        QCOMPARE(f.nav->depth(), 1);
        // Not locked here.
        QVERIFY(f.session->info());
    }

    void setupStoreFailureShowsAMessage()
    {
        Fixture f;
        f.signIn();
        // The registration succeeds, but storing the returned device_secret fails.
        f.secure->setFailWritesOf(QStringLiteral("device_secret"));
        f.service.route("POST", at("/device"), registered());
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        enterPin(page, QStringLiteral("1357"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        enterPin(page, QStringLiteral("1357"));
        // The failure count is the signal here, because the step only returns to Choose together
        // with it.
        QVERIFY(test::waitUntil([&] { return page->failures() == 1 && !page->isBusy(); }));
        QCOMPARE(page->step(), Setup::Choose);
        QVERIFY(!padOf(page)->statusLabel()->text().isEmpty());
        QCOMPARE(f.top(), page);
    }

    void skipSendsNothing()
    {
        Fixture f;
        f.signIn();
        f.nav->resetTo(new SetupPinPage(f.session.get(), false));
        auto* page = f.topAs<SetupPinPage>();
        QVERIFY(child<QLabel>(page, "laterHint")->isVisible());
        QVERIFY(!page->canPop());
        auto* skip = child<QPushButton>(page, "finishButton");
        QCOMPARE(skip->text(), QStringLiteral("Skip for now"));
        click(page, "finishButton");
        QVERIFY(f.waitFor<ui::DashboardPage>());
        // Gives any late request time to arrive before asserting that none was sent.
        test::spin(50);
        QVERIFY(f.requestsTo("POST", at("/device")).empty());
        QVERIFY(!f.session->savedAccount());
    }

    // Both the Cancel button and the navigator's back action must return to the base page.
    void fromSettingsReturns_data()
    {
        QTest::addColumn<bool>("backAction");
        QTest::newRow("Cancel") << false;
        QTest::newRow("back action") << true;
    }

    void fromSettingsReturns()
    {
        QFETCH(bool, backAction);
        Fixture f;
        f.signIn();
        // True: opened from settings, so the finish button reads Cancel and the later hint is
        // hidden.
        auto* page = new SetupPinPage(f.session.get(), true);
        toolkit::Page* base = pushOverBase(f, page);
        QVERIFY(test::waitUntil([&] { return f.top() == page; }));
        QCOMPARE(child<QPushButton>(page, "finishButton")->text(), QStringLiteral("Cancel"));
        QVERIFY(!child<QLabel>(page, "laterHint")->isVisible());
        if (backAction)
            QVERIFY(f.nav->maybePop());
        else
            click(page, "finishButton");
        QVERIFY(test::waitUntil([&] { return f.top() == base; }));
    }

    void fromSettingsOfferKeepsTheBackAction()
    {
        Fixture f;
        f.signIn();
        f.verifier->setKinds({BiometricKind::Fingerprint});
        f.service.route("POST", at("/device"), registered());
        auto* page = new SetupPinPage(f.session.get(), true);
        toolkit::Page* base = pushOverBase(f, page);
        QVERIFY(test::waitUntil([&] { return f.top() == page; }));
        enterPin(page, QStringLiteral("1212"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Confirm; }));
        enterPin(page, QStringLiteral("1212"));
        QVERIFY(test::waitUntil([&] { return page->step() == Setup::Biometric && !page->isBusy(); }));
        // During the offer the back action is refused and the page stays on top.
        QVERIFY(!f.nav->maybePop());
        QCOMPARE(f.top(), page);
        // From settings, "Not now" pops back to the base page instead of opening the dashboard.
        click(page, "notNow");
        QVERIFY(test::waitUntil([&] { return f.top() == base; }));
    }

    // ---- change ----

    void changeSteps_data()
    {
        // The columns are the PINs typed in order, the answer to PUT /device/pin, the final step,
        // the pad status, the shake count and the number of PUT requests. For example,
        // "1234","1234" passes Current and is refused at Choose for equalling the current PIN,
        // with one shake and no request.
        QTest::addColumn<QStringList>("pins");
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("shakes");
        QTest::addColumn<int>("requests");

        // Empty answer for rows whose entries never reach the service.
        const FakeResponse none = FakeResponse::json(Json::object());
        QTest::newRow("new PIN equals the current one")
            << QStringList{"1234", "1234"} << none << int(Change::Choose) << "Choose a different PIN." << 1 << 0;
        QTest::newRow("confirmation differs") << QStringList{"1234", "5678", "5670"} << none << int(Change::Choose)
                                              << "PINs didn't match. Choose your new PIN again." << 0 << 0;
        // The current PIN 1111 is accepted locally and only the service's wrong_pin answer sends
        // the page back to Current, after one request.
        QTest::newRow("wrong current PIN")
            << QStringList{"1111", "5678", "5678"} << errorAnswer(422, "wrong_pin", "Your current PIN is not right.")
            << int(Change::Current) << "Your current PIN is not right." << 0 << 1;
        QTest::newRow("other failure") << QStringList{"1234", "5678", "5678"} << errorAnswer(500, nullptr, "Server Error")
                                       << int(Change::Choose)
                                       << "VORNIX is having a problem right now. Please try again shortly." << 0 << 1;
    }

    void changeSteps()
    {
        QFETCH(QStringList, pins);
        QFETCH(FakeResponse, answer);
        QFETCH(int, step);
        QFETCH(QString, shown);
        QFETCH(int, shakes);
        QFETCH(int, requests);
        Fixture f;
        // Makes 1234 the device's current PIN, which the rows check against.
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        f.signIn({.registered = true});
        f.service.route("PUT", at("/device/pin"), answer);
        auto* page = new ChangePinPage(f.session.get());
        pushOverBase(f, page);
        QVERIFY(test::waitUntil([&] { return f.top() == page; }));
        // The titles are indexed by the step's integer value, so this relies on Current, Choose
        // and Confirm being 0, 1 and 2.
        const QStringList titles{"Enter current PIN", "Choose a new PIN", "Confirm new PIN"};
        for (int i = 0; i < pins.size(); ++i) {
            QCOMPARE(title(page, "changeTitle"), titles[int(page->step())]);
            QVERIFY(test::waitUntil([&] { return padOf(page)->digits().isEmpty(); }));
            const int failures = page->failures();
            const auto before = page->step();
            enterPin(page, pins[i]);
            // An entry is done when the step or the failure count changes and the page is idle.
            // Re-entering 1234 at Choose leaves the step on Choose and only raises failures from 0
            // to 1.
            QVERIFY(test::waitUntil([&] {
                return (page->step() != before || page->failures() != failures) && !page->isBusy();
            }));
        }
        QCOMPARE(int(page->step()), step);
        QCOMPARE(padOf(page)->statusLabel()->text(), shown);
        // Each row ends in exactly one failure.
        QCOMPARE(page->failures(), 1);
        QCOMPARE(padOf(page)->shakeCount(), shakes);
        QCOMPARE(int(f.requestsTo("PUT", at("/device/pin")).size()), requests);
        QCOMPARE(f.top(), page);
    }

    void changeSucceeds()
    {
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        f.signIn({.registered = true});
        f.service.route("PUT", at("/device/pin"), FakeResponse::json(Json{{"message", "PIN updated"}}));
        auto* page = new ChangePinPage(f.session.get());
        toolkit::Page* base = pushOverBase(f, page);
        QVERIFY(test::waitUntil([&] { return f.top() == page; }));
        for (const char* pin : {"1234", "9876", "9876"}) {
            // Each entry waits for a cleared pad and an idle page, so digits are not typed into
            // the previous step.
            QVERIFY(test::waitUntil([&] { return padOf(page)->digits().isEmpty() && !page->isBusy(); }));
            const auto before = page->step();
            enterPin(page, QString::fromLatin1(pin));
            // The last entry may pop the page instead of changing its step.
            QVERIFY(test::waitUntil([&] { return f.top() != page || page->step() != before; }));
        }
        QVERIFY(test::waitUntil([&] { return f.top() == base; }));
        auto* message = f.nav->overlays()->message();
        QVERIFY(message);
        QCOMPARE(message->findChild<QLabel*>(QStringLiteral("messageText"))->text(), QStringLiteral("PIN changed"));
        const auto sent = f.requestsTo("PUT", at("/device/pin"));
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].json["current_pin"].get<std::string>()), QStringLiteral("1234"));
        QCOMPARE(QString::fromStdString(sent[0].json["pin"].get<std::string>()), QStringLiteral("9876"));
        // The offline check follows the new PIN.
        const auto key = Json::parse(f.secure->value(QStringLiteral("offline_unlock")).value_or("{}").toStdString());
        // value_or("{}") parses to an empty object when the entry is missing, so the comparison
        // fails instead of parsing an empty text.
        QCOMPARE(QString::fromStdString(key.value("pin_hash", std::string())), DeviceStore::pinHash(secret, 42, QStringLiteral("9876")));
    }

    void changeWithDeviceGoneOpensSignIn()
    {
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        f.signIn({.registered = true});
        // A 403 device_locked on the change opens sign-in with the service's message and drops the
        // saved account.
        f.service.route("PUT", at("/device/pin"), errorAnswer(403, "device_locked", "This device has been locked."));
        auto* page = new ChangePinPage(f.session.get());
        pushOverBase(f, page);
        QVERIFY(test::waitUntil([&] { return f.top() == page; }));
        for (const char* pin : {"1234", "9876", "9876"}) {
            QVERIFY(test::waitUntil([&] { return padOf(page)->digits().isEmpty() && !page->isBusy(); }));
            const auto before = page->step();
            enterPin(page, QString::fromLatin1(pin));
            QVERIFY(test::waitUntil([&] { return f.top() != page || page->step() != before; }));
        }
        auto* login = f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        QCOMPARE(login->message(), std::optional<QString>(QStringLiteral("This device has been locked.")));
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY(!f.session->savedAccount());
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestPinPages)
#include "tst_pin_pages.moc"
