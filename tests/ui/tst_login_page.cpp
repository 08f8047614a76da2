/*
 * Drives LoginPage inside a Fixture whose fake service answers POST /auth/login as each test
 * routes it. The helpers open the page as the only page on the stack, fill both fields, and read
 * the error box's text only while the box is visible. The tests cover how failures become messages
 * and which typed text is sent. They also cover which page follows a success and how the card
 * moves when an error appears, along with malformed 2xx answers, the notice box and a saved
 * account. The rest cover Enter handling, focus after taps, a failing secure-store write, the
 * password eye and the forgot-password link.
 */
#include "screens/login_page.h"

#include "support/page_fixture.h"
#include "data/build_settings.h"
#include "platform/gui/url_launcher.h"
#include "screens/dashboard_page.h"
#include "screens/setup_pin_page.h"
#include "screens/unlock_page.h"
#include "widgets/auth_card.h"
#include "support/hostile.h"
#include "support/keyboard.h"
#include "widgets/ui_services.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::LoginPage;

// Registering these types lets them serve as QTest data columns.
Q_DECLARE_METATYPE(vornix::test::FakeResponse)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A response with drop set. The "unreachable" row expects it to surface as the connection message.
FakeResponse dropped()
{
    FakeResponse r;
    r.drop = true;
    return r;
}

// The optional message is passed through to LoginPage. topAs returns the navigator's top page as a
// LoginPage.
LoginPage* openLogin(Fixture& f, std::optional<QString> message = std::nullopt)
{
    f.nav->resetTo(new LoginPage(f.session.get(), std::move(message)));
    return f.topAs<LoginPage>();
}

void fill(LoginPage* page, const QString& username, const QString& password)
{
    child<QLineEdit>(page, "usernameField")->setText(username);
    child<QLineEdit>(page, "passwordField")->setText(password);
}

// A hidden box reads as an empty string, so an empty result means no error is shown.
QString shownError(LoginPage* page)
{
    auto* box = child<ui::AlertBox>(page, "errorBox");
    return box->isVisible() ? box->messageLabel()->text() : QString();
}

}

class TestLoginPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void failures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("shown");

        // 401, 422 and 500 all collapse to the generic wording. 403 and 404 show the service's own
        // message. 429 gets its own wording, unless a field error comes with it, in which case
        // that error's text is shown.
        const QString invalid = QStringLiteral("Invalid username or password.");
        QTest::newRow("unreachable") << dropped() << QStringLiteral("Couldn't reach VORNIX. Check your connection.");
        QTest::newRow("401 with the service's wording")
            << errorAnswer(401, nullptr, "These credentials do not match our records.") << invalid;
        QTest::newRow("403") << errorAnswer(403, "account_suspended", "Your account is suspended.")
                             << QStringLiteral("Your account is suspended.");
        QTest::newRow("429") << errorAnswer(429, nullptr, "Too Many Attempts.")
                             << QStringLiteral("Too many attempts. Please wait a minute and try again.");
        QTest::newRow("429 with a field error")
            << errorAnswer(429, nullptr, "Too Many Attempts.", {{"username", {"Slow down a little."}}})
            << QStringLiteral("Slow down a little.");
        QTest::newRow("422 with a field error")
            << errorAnswer(422, nullptr, "The given data was invalid.", {{"username", {"The username is invalid."}}})
            << invalid;
        QTest::newRow("account not found") << errorAnswer(404, "account_not_found", "This account no longer exists.")
                                           << QStringLiteral("This account no longer exists.");
        QTest::newRow("500") << errorAnswer(500, nullptr, "Server Error") << invalid;
    }

    void failures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, shown);
        Fixture f;
        f.service.route("POST", at("/auth/login"), answer);
        LoginPage* page = openLogin(f);
        fill(page, QStringLiteral("ada"), QStringLiteral("secret pw"));
        click(page, "signInButton");
        // The page turns busy as soon as the button is pressed, before any answer, and the button
        // reads "Signing in..." meanwhile.
        QVERIFY(page->isBusy());
        QCOMPARE(child<QPushButton>(page, "signInButton")->text(), QStringLiteral("Signing in..."));
        QVERIFY(test::waitUntil([&] { return !page->isBusy(); }));
        QCOMPARE(shownError(page), shown);
        // After a failure the page stays on top, the fields keep their text, and the button works
        // again.
        QCOMPARE(f.top(), page);
        // What was typed stays.
        QCOMPARE(child<QLineEdit>(page, "usernameField")->text(), QStringLiteral("ada"));
        QCOMPARE(child<QLineEdit>(page, "passwordField")->text(), QStringLiteral("secret pw"));
        QVERIFY(child<QPushButton>(page, "signInButton")->isEnabled());
    }

    void typedText_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("sentUsername");

        // The username is trimmed of spaces and tabs, but the password is sent exactly as typed,
        // so " pw  " and "   " both go through. A username that trims to nothing blocks the
        // request, as an empty password does.
        QTest::newRow("username trimmed, password kept") << "  ada \t" << " pw  " << true << "ada";
        QTest::newRow("password of spaces is sent") << "ada" << "   " << true << "ada";
        QTest::newRow("username of spaces is empty") << "   " << "pw" << false << "";
        QTest::newRow("empty password") << "ada" << "" << false << "";
    }

    void typedText()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        QFETCH(QString, sentUsername);
        Fixture f;
        f.service.route("POST", at("/auth/login"), errorAnswer(401, nullptr, "No."));
        LoginPage* page = openLogin(f);
        fill(page, username, password);
        click(page, "signInButton");
        // A blocked attempt shows its message at once and never turns the page busy. The 50 ms
        // spin gives any stray request time to show up before checking there is none.
        if (!sent) {
            QCOMPARE(shownError(page), QStringLiteral("Please enter both username and password."));
            QVERIFY(!page->isBusy());
            test::spin(50);
            QVERIFY(f.requestsTo("POST", at("/auth/login")).empty());
            return;
        }
        QVERIFY(test::waitUntil([&] { return !page->isBusy(); }));
        const auto requests = f.requestsTo("POST", at("/auth/login"));
        QCOMPARE(requests.size(), size_t(1));
        // The request body is read back as JSON to compare the exact strings that were sent.
        QCOMPARE(QString::fromStdString(requests[0].json["username"].get<std::string>()), sentUsername);
        QCOMPARE(QString::fromStdString(requests[0].json["password"].get<std::string>()), password);
    }

    void success_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("secretStored");
        QTest::addColumn<QString>("next");

        // The dashboard follows only when the answer says registered and a device_secret is stored
        // here. Every other combination leads to SetupPinPage.
        QTest::newRow("quick sign-in ready") << true << true << "DashboardPage";
        QTest::newRow("device not registered") << false << true << "SetupPinPage";
        QTest::newRow("registered but no secret here") << true << false << "SetupPinPage";
    }

    void success()
    {
        QFETCH(bool, registered);
        QFETCH(bool, secretStored);
        QFETCH(QString, next);
        Fixture f;
        // `secret` comes from the fixture support.
        if (secretStored)
            f.secure->put(QStringLiteral("device_secret"), secret);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer({.registered = registered})));
        LoginPage* page = openLogin(f);
        fill(page, QStringLiteral("ada"), QStringLiteral("pw"));
        click(page, "signInButton");
        QVERIFY(test::waitUntil([&] { return f.top() && f.top()->objectName() == next; }));
        // Depth 1 and a refused maybePop show that the next page replaced the login page rather
        // than being stacked on it.
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY(!f.nav->maybePop());
    }

    // An error box appearing grows the card downwards; its top stays where it was, in a
    // window that fits the form and in one that must scroll.
    void cardTopStaysWhenAnErrorAppears_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("room to spare") << 860;
        QTest::newRow("short window") << 520;
    }
    void cardTopStaysWhenAnErrorAppears()
    {
        QFETCH(int, windowHeight);
        Fixture f;
        // Both the window and the navigator are resized, so the page lays out at the asked height.
        f.window->resize(480, windowHeight);
        f.nav->resize(480, windowHeight);
        LoginPage* page = openLogin(f);
        QApplication::processEvents();
        auto* card = child<QWidget>(page, "authCard");
        const int top = card->mapTo(f.window.get(), QPoint()).y();
        const int height = card->height();
        // With both fields empty, the click shows the error straight away without any request.
        click(page, "signInButton");
        QCOMPARE(shownError(page), QStringLiteral("Please enter both username and password."));
        QApplication::processEvents();
        QVERIFY(card->height() > height);
        // The card's top edge, in window coordinates, is unchanged even though the card grew.
        QCOMPARE(card->mapTo(f.window.get(), QPoint()).y(), top);
        // The form is centred as it first appears: the free space above and below is even.
        if (windowHeight == 860) {
            Fixture g;
            LoginPage* fresh = openLogin(g);
            QApplication::processEvents();
            auto* scroll = child<QWidget>(fresh, "authScrollContent");
            auto* column = child<QWidget>(fresh, "authColumn");
            const int above = column->mapTo(scroll, QPoint()).y();
            const int below = scroll->height() - above - column->height();
            QVERIFY2(qAbs(above - below) <= 2, qPrintable(QStringLiteral("%1 / %2").arg(above).arg(below)));
        }
    }

    // Whatever a 2xx sign-in answer holds, the page either moves on with a real session or
    // shows its failure; it never stays busy, crashes or signs in user 0.
    void hostileAnswers_data() { test::addHostileRows(authAnswer()); }

    // The rows come from test::addHostileRows, built around a valid authAnswer().
    void hostileAnswers()
    {
        QFETCH(Json, answer);
        Fixture f;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(answer));
        QPointer<LoginPage> page = openLogin(f);
        fill(page, QStringLiteral("ada"), QStringLiteral("pw"));
        click(page, "signInButton");
        // The wait ends whether the page was deleted, was replaced on top, or simply stopped being
        // busy.
        QVERIFY(test::waitUntil([&] { return !page || f.top() != page || !page->isBusy(); }));
        // If the page stayed, it must show an error and allow another attempt. If it left, the
        // client must hold a non-empty token and a positive user id.
        if (page && f.top() == page) {
            QVERIFY(!shownError(page).isEmpty());
            QVERIFY(child<QPushButton>(page, "signInButton")->isEnabled());
        } else {
            QVERIFY(f.api->token && !f.api->token->isEmpty());
            QVERIFY(f.api->userId.value_or(0) > 0);
        }
    }

    void noticeShowsUntilTheFirstAttempt()
    {
        Fixture f;
        LoginPage* page = openLogin(f, QStringLiteral("Your session has ended. Please sign in again."));
        auto* notice = child<ui::AlertBox>(page, "noticeBox");
        QVERIFY(notice->isVisible());
        QVERIFY(notice->success());
        QCOMPARE(notice->messageLabel()->text(), QStringLiteral("Your session has ended. Please sign in again."));
        QVERIFY(shownError(page).isEmpty());
        click(page, "signInButton");
        // The notice goes away on the first attempt, even one stopped by the empty-field check,
        // and it stays gone after a real failed attempt.
        QVERIFY(!notice->isVisible());
        QCOMPARE(shownError(page), QStringLiteral("Please enter both username and password."));
        fill(page, QStringLiteral("ada"), QStringLiteral("pw"));
        f.service.route("POST", at("/auth/login"), errorAnswer(401, nullptr, "No."));
        click(page, "signInButton");
        QVERIFY(test::waitUntil([&] { return !page->isBusy(); }));
        QVERIFY(!notice->isVisible());
    }

    void savedAccount_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<QString>("username");

        QTest::newRow("no saved account") << false << std::optional<QString>() << "";
        QTest::newRow("saved account") << true << std::optional<QString>() << "ada";
        QTest::newRow("a given username wins") << true << std::optional<QString>(QStringLiteral("grace")) << "grace";
    }

    void savedAccount()
    {
        QFETCH(bool, saved);
        QFETCH(std::optional<QString>, given);
        QFETCH(QString, username);
        Fixture f;
        // arrangeQuickSignIn with an empty user and PIN "1234" stores a saved account. In that row
        // the username field is expected to read "ada".
        if (saved)
            f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        // The third argument is the given username, which wins over a saved one.
        f.nav->resetTo(new LoginPage(f.session.get(), std::nullopt, given));
        auto* page = f.topAs<LoginPage>();
        QCOMPARE(child<QLineEdit>(page, "usernameField")->text(), username);
        QCOMPARE(child<QLineEdit>(page, "passwordField")->text(), QString());
        auto* back = child<QPushButton>(page, "backToPin");
        // The back-to-PIN button shows only when an account is saved.
        QCOMPARE(back->isVisible(), saved);
        if (!saved)
            return;
        QCOMPARE(back->text(), QStringLiteral("← Back to PIN sign-in"));
        click(page, "backToPin");
        // UnlockPage replaces the login page (depth 1) and carries no message.
        QVERIFY(f.waitFor<ui::UnlockPage>());
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY(!f.topAs<ui::UnlockPage>()->message());
    }

    void enterNeverStartsASecondSignIn()
    {
        Fixture f;
        // The held answer stays with the service until releaseAll. The page therefore remains busy
        // while a second Return and a click are tried, and neither may add a request.
        f.service.route("POST", at("/auth/login"), held(errorAnswer(401, nullptr, "No.")));
        LoginPage* page = openLogin(f);
        fill(page, QStringLiteral("ada"), QStringLiteral("pw"));
        auto* password = child<QLineEdit>(page, "passwordField");
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(page->isBusy());
        QVERIFY(test::waitUntil([&] { return f.service.heldCount() == 1; }));
        QTest::keyClick(password, Qt::Key_Return);
        click(page, "signInButton");
        test::spin(100);
        QCOMPARE(f.service.heldCount(), 1);
        f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return !page->isBusy(); }));
        // After release, exactly one request was recorded in total.
        QCOMPARE(f.requestsTo("POST", at("/auth/login")).size(), size_t(1));
    }

    void enterInUsernameMovesToPassword()
    {
        Fixture f;
        LoginPage* page = openLogin(f);
        // Making the window active lets setFocus take effect, so hasFocus can be checked.
        QApplication::setActiveWindow(f.window.get());
        auto* username = child<QLineEdit>(page, "usernameField");
        username->setText(QStringLiteral("ada"));
        username->setFocus();
        QTest::keyClick(username, Qt::Key_Return);
        // Return in the username field only moves the focus on. It sends nothing and shows no
        // error.
        QVERIFY(child<QLineEdit>(page, "passwordField")->hasFocus());
        test::spin(50);
        QVERIFY(f.requestsTo("POST", at("/auth/login")).empty());
        QVERIFY(shownError(page).isEmpty());
    }

    // A tap beside the inputs takes the focus out of the text field, onto a named control.
    void tapOutsideLeavesTheField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("username") << "usernameField";
        QTest::newRow("password") << "passwordField";
    }
    void tapOutsideLeavesTheField()
    {
        QFETCH(QString, field);
        Fixture f;
        LoginPage* page = openLogin(f);
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto* input = child<QLineEdit>(page, field.toLatin1().constData());
        input->setFocus();
        QVERIFY(input->hasFocus());
        auto* form = page->findChild<ui::AuthScaffold*>();
        QVERIFY(form);
        // The click lands 6 px in from the card's left edge, 4 px below the top of the field, so
        // it is beside the input rather than on it.
        QTest::mouseClick(form->card(), Qt::LeftButton, {}, QPoint(6, input->mapTo(form->card(), QPoint()).y() + 4));
        QVERIFY(!input->hasFocus());
        // The focus must come to rest on a widget that test::restsOutsideText accepts, and a typed
        // 'A' must not reach the field that was left.
        QVERIFY(test::restsOutsideText(page, QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QVERIFY(input->text().isEmpty());
    }

    void failedStoreWriteClearsBusy()
    {
        Fixture f;
        f.secure->put(QStringLiteral("device_secret"), secret);
        // With a stored device_secret and registered true, a success would go on to the dashboard.
        // Writing "quick_account" fails, though, so the page must stay with an error and an
        // enabled button.
        f.secure->setFailWritesOf(QStringLiteral("quick_account"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer({.registered = true})));
        LoginPage* page = openLogin(f);
        fill(page, QStringLiteral("ada"), QStringLiteral("pw"));
        click(page, "signInButton");
        QVERIFY(test::waitUntil([&] { return !page->isBusy(); }));
        QCOMPARE(f.top(), page);
        QVERIFY(!shownError(page).isEmpty());
        QVERIFY(child<QPushButton>(page, "signInButton")->isEnabled());
    }

    void passwordEyeToggles()
    {
        Fixture f;
        LoginPage* page = openLogin(f);
        auto* password = child<QLineEdit>(page, "passwordField");
        // The field starts masked, and each press of the eye flips it between Password and Normal.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        click(page, "togglePassword");
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        click(page, "togglePassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void forgotPasswordOpensThePortal()
    {
        Fixture f;
        platform::RecordingUrlLauncher launcher;
        launcher.succeed = false;  // a failure to open is not reported
        ui::services().urlLauncher = &launcher;
        LoginPage* page = openLogin(f);
        click(page, "forgotPassword");
        QVERIFY(test::waitUntil([&] { return !launcher.opened.isEmpty(); }));
        // Exactly one URL is opened, the portal address from BuildSettings, in the external
        // browser. No error appears even though the launch failed.
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl(data::BuildSettings::portalUrl())});
        QCOMPARE(launcher.modes.value(0), platform::UrlLauncher::Mode::ExternalBrowser);
        QVERIFY(shownError(page).isEmpty());
        // The launcher is cleared from the shared services, because the local launcher is
        // destroyed when this test returns.
        ui::services().urlLauncher = nullptr;
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
