/*
 * Tests that the splash screen stays on top for its hold time and then hands over to the login or
 * unlock page, depending on whether a quick sign-in is saved and its store can be read. They also
 * check that it waits past the hold when the session starts slowly, and how reduced motion changes
 * its intro. Each test builds a Fixture, replaces its session with a fresh, unstarted Session over
 * the fixture's secure store, and resets navigation to a lone SplashScreen.
 */
#include "screens/splash_screen.h"

#include "support/page_fixture.h"
#include "screens/login_page.h"
#include "screens/unlock_page.h"

#include <QCoroTimer>
#include <QtTest>

#include <chrono>

using namespace vornix;
using namespace page_test;
using ui::SplashScreen;

namespace {

// A secure store that answers every read late.
class SlowSecureStore final : public platform::SecureStore {
public:
    SlowSecureStore(std::shared_ptr<platform::MemorySecureStore> inner, int delayMs)
        : m_inner(std::move(inner)), m_delayMs(delayMs)
    {
    }
    // Each read first sleeps m_delayMs on the event loop and then forwards to the inner store;
    // write and remove forward at once, so only reads are slowed.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_delayMs));
        co_return co_await m_inner->read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { return m_inner->write(key, value); }
    QCoro::Task<void> remove(QString key) override { return m_inner->remove(key); }

private:
    std::shared_ptr<platform::MemorySecureStore> m_inner;
    int m_delayMs;
};

}

class TestSplashScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    void cleanup()
    {
        // setHold and setOverride are static, so the values a test sets would carry into the next
        // test unless they are put back here.
        SplashScreen::setHold(1900);
        toolkit::Motion::setOverride(true);
    }

    void handOver_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("next");
        QTest::newRow("no quick sign-in") << false << false << "LoginPage";
        QTest::newRow("saved account") << true << false << "UnlockPage";
        // A saved account whose store cannot be read falls back to LoginPage, like having no
        // account saved.
        QTest::newRow("store unreadable") << true << true << "LoginPage";
    }

    void handOver()
    {
        QFETCH(bool, saved);
        QFETCH(bool, unreadable);
        QFETCH(QString, next);
        // Long enough that a loaded machine's slow event loop still sees the splash at 200 ms.
        SplashScreen::setHold(1200);
        Fixture f;
        if (saved) {
            f.arrangeQuickSignIn({}, QStringLiteral("1234"));
            // This is arranged on the fixture's first session; the session made below shares the
            // same secure store, so it finds what was saved here.
            f.session->lock();
        }
        // A fresh session that has not started yet.
        SessionServices services;
        services.secureStore = f.secure;
        services.biometrics = f.verifier;
        f.session = std::make_unique<Session>(f.api.get(), services);
        // Failing reads is switched on only after the arrangement above, so just the new session's
        // reads fail.
        f.secure->setFailReads(unreadable);
        f.nav->resetTo(new SplashScreen(f.session.get()));
        // Starting the session is quick, but the splash holds.
        test::spin(200);
        QCOMPARE(f.top()->objectName(), QStringLiteral("SplashScreen"));
        QVERIFY(test::waitUntil([&] { return f.top()->objectName() == next; }, 6000));
        // The splash is replaced rather than pushed over, so depth stays 1 and back cannot return
        // to it.
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY(!f.nav->maybePop());
        // Neither the fallback nor the hand-over may show an error message.
        if (auto* unlock = f.topAs<ui::UnlockPage>())
            QVERIFY(!unlock->message());
        if (auto* login = f.topAs<ui::LoginPage>())
            QVERIFY(!login->message());
    }

    void waitsForASlowStart()
    {
        SplashScreen::setHold(100);
        Fixture f;
        f.arrangeQuickSignIn({}, QStringLiteral("1234"));
        SessionServices services;
        // Reads take 300 ms against a 100 ms hold, so at 250 ms the hold is over but the start is
        // not, and the splash must still be on top.
        services.secureStore = std::make_shared<SlowSecureStore>(f.secure, 300);
        services.biometrics = f.verifier;
        f.session = std::make_unique<Session>(f.api.get(), services);
        f.nav->resetTo(new SplashScreen(f.session.get()));
        test::spin(250);
        QCOMPARE(f.top()->objectName(), QStringLiteral("SplashScreen"));
        QVERIFY(f.waitFor<ui::UnlockPage>(5000));
    }

    void stillPictureWithReducedMotion_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("reduced motion") << true;
        QTest::newRow("animated") << false;
    }

    void stillPictureWithReducedMotion()
    {
        QFETCH(bool, reduced);
        toolkit::Motion::setOverride(reduced);
        // The 60 s hold keeps the splash from handing over while the intro is checked.
        SplashScreen::setHold(60'000);  // stays while the intro is watched
        Fixture f;
        f.nav->resetTo(new SplashScreen(f.session.get()));
        auto* splash = qobject_cast<SplashScreen*>(f.top());
        QVERIFY(splash);
        if (reduced) {
            QCOMPARE(splash->logoOpacity(), 1.0);
            QCOMPARE(splash->wordOpacity(), 1.0);
            QCOMPARE(splash->tagOpacity(), 1.0);
            QCOMPARE(splash->barOpacity(), 1.0);
            QVERIFY(!splash->ringsShown());
            test::spin(100);
            // With reduced motion the loop value stays at 0.0 even after 100 ms of event
            // processing.
            QCOMPARE(splash->loop(), 0.0);
            // Motion turned back on keeps the finished picture and starts the loop.
            toolkit::Motion::setOverride(false);
            QCOMPARE(splash->logoOpacity(), 1.0);
            QCOMPARE(splash->tagOpacity(), 1.0);
            QVERIFY(splash->ringsShown());
            QVERIFY(test::waitUntil([&] { return splash->loop() > 0.0; }, 1000));
        } else {
            // The intro fades everything in; the rings appear with the glow.
            QVERIFY(splash->tagOpacity() < 1.0);
            QVERIFY(test::waitUntil([&] { return splash->ringsShown(); }, 1500));
            QVERIFY(test::waitUntil([&] { return splash->tagOpacity() == 1.0 && splash->logoOpacity() == 1.0; }, 3000));
        }
    }
};

QTEST_MAIN(TestSplashScreen)
#include "tst_splash_screen.moc"
