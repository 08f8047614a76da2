/*
 * Qt widget tests that build a VornixApp on a fixture session and check how it reacts to pause and
 * resume reports, pushed notices and an ended session. Root wires everything together, and its
 * clock override lets each test set the app's current time by assigning now. Tests then sign in
 * through the fixture's fake service, drive lifecycle reports or callbacks, and read the navigator
 * stack, the session state and the logged requests.
 */
#include "app/vornix_app.h"
#include "data/notifications.h"
#include "data/push.h"
#include "data/tst_session_fixture.h"
#include "screens/login_page.h"
#include "screens/notifications_page.h"
#include "screens/unlock_page.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"

#include <QLabel>
#include <QAbstractButton>
#include <QtTest>

using namespace vornix;
using namespace session_test;

namespace {

const QDateTime t0(QDate(2026, 12, 15), QTime(10, 0, 0));

// Owns one app per test together with its session fixture, lifecycle reporter and push source; the
// members are built in declaration order, so the session exists before push and app use it.
struct Root {
    Fixture f;
    toolkit::Lifecycle lifecycle;
    std::unique_ptr<data::PushNotifications> push = std::make_unique<data::PushNotifications>(f.session.get());
    std::unique_ptr<ui::VornixApp> app;
    QDateTime now = t0;

    Root()
    {
        // The override captures this, so every clock read inside the app returns whatever the test
        // last assigned to now.
        toolkit::Clock::setOverride([this] { return now; });
        ui::VornixAppOptions options;
        options.checkForUpdates = false;
        options.lifecycle = &lifecycle;
        // The root page is named "first" so that topName can tell it apart from the unlock and
        // sign-in pages.
        options.firstPage = [](data::Session*) {
            auto* page = new toolkit::Page;
            page->setObjectName(QStringLiteral("first"));
            return page;
        };
        app = std::make_unique<ui::VornixApp>(f.session.get(), push.get(), options);
        app->resize(480, 860);
        app->show();
    }
    ~Root()
    {
        // The app is torn down while the clock override still points at this Root; the real clock
        // is restored only after that.
        app.reset();
        toolkit::Clock::setOverride({});
    }

    void signIn(bool quickSignIn)
    {
        UserSpec u;
        // Quick sign-in needs both a registered user and a stored device secret, and the check
        // below expects a saved account exactly in that case.
        u.registered = quickSignIn;
        if (quickSignIn)
            f.secure->put(QStringLiteral("device_secret"), secret);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(u"ada"_qs, u"pw"_qs));
        QCOMPARE(f.session->savedAccount().has_value(), quickSignIn);
        test::spin(50);  // the warm-up settles
    }

    // Gives an empty string when the navigator has no top page.
    QString topName() const { return app->navigator()->top() ? app->navigator()->top()->objectName() : QString(); }
};

}

class TestVornixApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { toolkit::Motion::setOverride(true); }

    void lifecycle_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("quickSignIn");
        // Each entry is a pause time in milliseconds after t0; resumeMs is measured from t0 too.
        QTest::addColumn<QList<int>>("pausesMs");  // pause reports, after t0
        QTest::addColumn<int>("resumeMs");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("synced");
        // The pauses come at 0 and 180 s and the resume at 300 s; locking is expected because the
        // span counts from the first pause, not the latest.
        QTest::newRow("first pause kept") << true << true << QList<int>{0, 180'000} << 300'000 << true << false;
        // 299.9 s is just short of five minutes, so the app stays unlocked and syncs instead.
        QTest::newRow("just under five minutes") << true << true << QList<int>{0} << 299'900 << false << true;
        QTest::newRow("an hour without quick sign-in") << true << false << QList<int>{0} << 3'600'000 << false << true;
        QTest::newRow("signed out") << false << false << QList<int>{0} << 3'600'000 << false << false;
        QTest::newRow("resume without a pause") << true << true << QList<int>{} << 900'000 << false << true;
    }
    void lifecycle()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, quickSignIn);
        QFETCH(QList<int>, pausesMs);
        QFETCH(int, resumeMs);
        QFETCH(bool, locked);
        QFETCH(bool, synced);
        Root r;
        if (signedIn)
            r.signIn(quickSignIn);
        for (int at : pausesMs) {
            r.now = t0.addMSecs(at);
            r.lifecycle.report(toolkit::Lifecycle::State::Paused);
        }
        // Drops the sign-in requests so that only a GET /me sent after the resume counts toward
        // synced.
        r.f.service.clearLog();
        r.now = t0.addMSecs(resumeMs);
        r.lifecycle.report(toolkit::Lifecycle::State::Resumed);
        // A resume always clears the stored pause time, whatever the outcome.
        QVERIFY(!r.app->pausedAt());
        test::spin(100);
        // Session info is gone both when the app locked and when nobody was signed in.
        QCOMPARE(!r.f.session->info().has_value(), locked || !signedIn);
        if (locked) {
            auto* unlock = qobject_cast<ui::UnlockPage*>(r.app->navigator()->top());
            QVERIFY(unlock);
            QVERIFY(!unlock->message());
            // Locking replaces the whole stack with the unlock page, which carries no message.
            QCOMPARE(r.app->navigator()->depth(), 1);
        } else {
            QCOMPARE(r.topName(), u"first"_qs);
        }
        QCOMPARE(!r.f.requestsTo("GET", at("/me")).empty(), synced);
    }

    void otherReportsIgnored()
    {
        Root r;
        r.signIn(true);
        r.lifecycle.report(toolkit::Lifecycle::State::Paused);
        r.now = t0.addSecs(120);
        r.lifecycle.report(toolkit::Lifecycle::State::Paused);
        // The second pause report two minutes later leaves the first pause time in place.
        QCOMPARE(*r.app->pausedAt(), t0);
    }

    void pushNoticeShowsMessageAndOpensOnView()
    {
        Root r;
        data::AppNotice notice;
        notice.id = 9;
        notice.title = u"Low balance <b>"_qs;
        notice.body = u"Recharge soon."_qs;
        QVERIFY(r.push->onArrived);
        // Nobody is signed in yet, so no message widget may appear.
        r.push->onArrived(notice);  // signed out: nothing
        QVERIFY(!r.app->findChild<QWidget*>(u"pushMessage"_qs));

        r.signIn(false);
        r.f.service.clearLog();
        r.push->onArrived(notice);
        test::spin(50);
        auto* message = r.app->window()->findChild<QWidget*>(u"pushMessage"_qs);
        QVERIFY(message);
        auto labels = message->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first()->text(), notice.title);
        // The title contains markup, and plain-text format makes it show literally.
        QCOMPARE(labels.first()->textFormat(), Qt::PlainText);
        QVERIFY(!r.f.requestsTo("GET", at("/me")).empty());

        QAbstractButton* view = nullptr;
        for (auto* b : r.app->window()->findChildren<QAbstractButton*>())
            if (b->text() == u"View")
                view = b;
        QVERIFY(view);
        // Signed in, "View" opens the notice at once (this one leads nowhere: the list).
        QTest::mouseClick(view, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return qobject_cast<ui::NotificationsPage*>(r.app->navigator()->top()) != nullptr; }));
        // Depth 2 is the root page plus the notifications page.
        QCOMPARE(r.app->navigator()->depth(), 2);
        QVERIFY(!r.f.session->notices().pendingOpen());
    }

    void sessionEndedOpensSignIn_data()
    {
        QTest::addColumn<bool>("quickSignIn");
        QTest::newRow("sign-in page") << false;
        QTest::newRow("unlock page") << true;
    }
    void sessionEndedOpensSignIn()
    {
        QFETCH(bool, quickSignIn);
        Root r;
        r.signIn(quickSignIn);
        // The extra page makes the stack two deep, so the check below proves the stack was reset
        // to one page.
        auto pushed = r.app->navigator()->push(new toolkit::Page);
        test::spin(20);
        QVERIFY(r.f.api->onSessionEnded);
        r.f.api->onSessionEnded();
        test::spin(20);
        QCOMPARE(r.app->navigator()->depth(), 1);
        const QString expected = u"Your session has ended. Please sign in again."_qs;
        // A saved account from quick sign-in leads to the unlock page; otherwise the sign-in page
        // opens. Both show the same message.
        if (quickSignIn) {
            auto* page = qobject_cast<ui::UnlockPage*>(r.app->navigator()->top());
            QVERIFY(page);
            QCOMPARE(page->message().value_or(QString()), expected);
        } else {
            auto* page = qobject_cast<ui::LoginPage*>(r.app->navigator()->top());
            QVERIFY(page);
            QCOMPARE(page->message().value_or(QString()), expected);
        }
        QVERIFY(!r.f.session->info());
    }
};

QTEST_MAIN(TestVornixApp)
#include "tst_vornix_app.moc"
