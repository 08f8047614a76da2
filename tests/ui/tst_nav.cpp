/*
 * Tests ui::handleSessionEnded and ui::signInPage with a signed-in session and a navigator holding
 * one page. Nav signs in through the fake service, with or without a stored device secret, and the
 * test then pushes a second page. Only a 401 counts as an ended session: the session info goes and
 * the navigator is reset to a single page. That page is the unlock page after a quick sign-in and
 * the login page otherwise, with no message. Any other error returns false and leaves both pages
 * in place.
 */
#include "data/tst_session_fixture.h"
#include "screens/login_page.h"
#include "screens/shared/nav.h"
#include "screens/unlock_page.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <QtTest>

using namespace vornix;
using namespace session_test;

namespace {

struct Nav {
    Fixture f;
    toolkit::Navigator navigator;
    // Handed to the navigator by resetTo; the tests pass it to handleSessionEnded as the page that
    // saw the error.
    toolkit::Page* first = new toolkit::Page;

    Nav()
    {
        navigator.resize(480, 860);
        navigator.show();
        navigator.resetTo(first);
    }

    // Logs in as a user whose registered flag is quickSignIn. With quick sign-in a device secret
    // is stored first; these cases expect the unlock page.
    void signIn(bool quickSignIn)
    {
        UserSpec u;
        u.registered = quickSignIn;
        if (quickSignIn)
            f.secure->put(QStringLiteral("device_secret"), secret);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(u"ada"_qs, u"pw"_qs));
        test::spin(30);
    }
};

}

class TestNav : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { toolkit::Motion::setOverride(true); }

    void handleSessionEnded_data()
    {
        QTest::addColumn<int>("kind");  // 0: 401, 1: 403, 2: offline, 3: not a service error
        QTest::addColumn<bool>("quickSignIn");
        QTest::addColumn<bool>("handled");
        QTest::newRow("401 without quick sign-in") << 0 << false << true;
        QTest::newRow("401 with quick sign-in") << 0 << true << true;
        QTest::newRow("403") << 1 << true << false;
        QTest::newRow("offline") << 2 << true << false;
        QTest::newRow("other error") << 3 << false << false;
    }
    void handleSessionEnded()
    {
        QFETCH(int, kind);
        QFETCH(bool, quickSignIn);
        QFETCH(bool, handled);
        Nav n;
        n.signIn(quickSignIn);
        // A second page on top, so depth shows whether the stack was reset (1) or left alone (2).
        auto covering = n.navigator.push(new toolkit::Page);
        test::spin(20);
        bool result = false;
        switch (kind) {
        case 0: result = ui::handleSessionEnded(n.first, n.f.session.get(), ApiException(u"Unauthenticated."_qs, 401)); break;
        case 1: result = ui::handleSessionEnded(n.first, n.f.session.get(), ApiException(u"Forbidden."_qs, 403)); break;
        case 2: result = ui::handleSessionEnded(n.first, n.f.session.get(), ApiException::offlineError()); break;
        default: result = ui::handleSessionEnded(n.first, n.f.session.get(), std::runtime_error("disk full")); break;
        }
        QCOMPARE(result, handled);
        // The session info is cleared only when the error was handled.
        QCOMPARE(n.f.session->info().has_value(), !handled);
        if (!handled) {
            QCOMPARE(n.navigator.depth(), 2);
            return;
        }
        QCOMPARE(n.navigator.depth(), 1);
        if (quickSignIn) {
            auto* page = qobject_cast<ui::UnlockPage*>(n.navigator.top());
            QVERIFY(page);
            QVERIFY(!page->message());
        } else {
            auto* page = qobject_cast<ui::LoginPage*>(n.navigator.top());
            QVERIFY(page);
            QVERIFY(!page->message());
        }
    }

    void exceptionPointerForm()
    {
        Nav n;
        n.signIn(false);
        // A null exception_ptr is not an ended session.
        QVERIFY(!ui::handleSessionEnded(n.first, n.f.session.get(), std::exception_ptr()));
        QVERIFY(ui::handleSessionEnded(n.first, n.f.session.get(),
                                       std::make_exception_ptr(ApiException(u"x"_qs, 401))));
        QVERIFY(qobject_cast<ui::LoginPage*>(n.navigator.top()));
    }

    void signInPageCarriesTheMessage_data()
    {
        QTest::addColumn<bool>("quickSignIn");
        QTest::newRow("sign-in page") << false;
        QTest::newRow("unlock page") << true;
    }
    void signInPageCarriesTheMessage()
    {
        QFETCH(bool, quickSignIn);
        Nav n;
        n.signIn(quickSignIn);
        // Not pushed onto the navigator, so the test owns the page and the unique_ptr deletes it.
        std::unique_ptr<toolkit::Page> page(ui::signInPage(n.f.session.get(), u"Please sign in again."_qs));
        if (quickSignIn) {
            auto* unlock = qobject_cast<ui::UnlockPage*>(page.get());
            QVERIFY(unlock);
            QCOMPARE(unlock->message().value_or(QString()), u"Please sign in again."_qs);
        } else {
            auto* login = qobject_cast<ui::LoginPage*>(page.get());
            QVERIFY(login);
            QCOMPARE(login->message().value_or(QString()), u"Please sign in again."_qs);
        }
    }
};

QTEST_MAIN(TestNav)
#include "tst_nav.moc"
