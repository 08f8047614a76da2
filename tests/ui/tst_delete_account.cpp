/*
 * Tests the account-deletion sheet against a fake service. Flow signs in with a PIN, puts a blank
 * host page on the navigator and starts ui::deleteAccountFlow; each test then ticks the
 * acknowledgement box and confirms by dragging the knob or pressing keys. Confirming pushes
 * DeletingPage, which posts the deletion. Held responses keep that request pending until
 * releaseAll, so tests can check the in-flight state first. Closing the sheet must send nothing. A
 * failure keeps the saved account and allows back only once the request has stopped. Success
 * clears the session and secure keys and ends on password sign-in.
 */
#include "support/page_fixture.h"
#include "screens/delete_account.h"
#include "screens/login_page.h"
#include "toolkit/overlay_host.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>

using namespace vornix;
using namespace page_test;
using ui::DeletingPage;
using ui::SlideToConfirm;

namespace {

// One signed-in fixture per test; every test builds its own Flow, so routes and held answers never
// carry over between rows.
struct Flow {
    Fixture f;
    toolkit::Page* host = nullptr;

    Flow()
    {
        // The session must be unlocked before the flow runs: quick sign-in is arranged with this
        // PIN, and the unlock endpoint is routed to answer for the same user.
        f.arrangeQuickSignIn(User{}, QStringLiteral("2468"));
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(User{})));
        test::await(f.session->unlockWithPin(QStringLiteral("2468")));
        // The host becomes the only page on the stack, so closing tests can compare top() against
        // it to prove nothing was pushed.
        host = new toolkit::Page;
        f.nav->resetTo(host);
        test::spin(20);
    }
    QWidget* sheet() const { return f.nav->findChild<QWidget*>(QStringLiteral("deleteSheet")); }
    SlideToConfirm* slide() const { return f.nav->findChild<SlideToConfirm*>(QStringLiteral("slideToConfirm")); }
    void open()
    {
        // The flow runs detached, so open() waits for the knob to exist rather than for the flow
        // to finish.
        platform::fireAndForget(ui::deleteAccountFlow(host, f.session.get()), "flow");
        QVERIFY(test::waitUntil([this] { return slide() != nullptr; }));
        test::spin(400);  // the sheet's entrance
    }
    // Clicks at (8, 8), inside the box itself, to toggle it.
    void tick() { QTest::mouseClick(f.nav->findChild<QCheckBox*>(QStringLiteral("understoodBox")), Qt::LeftButton, {}, QPoint(8, 8)); }
    // Drags the knob from its centre by `dx` and lets go.
    void drag(double dx)
    {
        // The intermediate move at half the distance gives the slider a real move between press
        // and release; int() truncates dx, so callers round it themselves.
        SlideToConfirm* s = slide();
        const QPoint start = s->knobRect().center().toPoint();
        QTest::mousePress(s, Qt::LeftButton, {}, start);
        QTest::mouseMove(s, start + QPoint(int(dx / 2), 0));
        QTest::mouseMove(s, start + QPoint(int(dx), 0));
        QTest::mouseRelease(s, Qt::LeftButton, {}, start + QPoint(int(dx), 0));
    }
    // Counts deletion POSTs the fake service received; tests use it to prove a request was sent
    // once, or never.
    int deletes() const { return f.service.count("POST", at("/account/delete")); }
};

}

class TestDeleteAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    // Before the box is ticked, a drag over the whole travel leaves the knob at 0, and NoFocus
    // keeps Tab from reaching it; ticking changes both.
    void untickedKnobIsInert()
    {
        Flow w;
        w.open();
        QCOMPARE(w.slide()->label(), QStringLiteral("Tick the box above first"));
        QCOMPARE(w.slide()->focusPolicy(), Qt::NoFocus);
        w.drag(w.slide()->travel());
        QCOMPARE(w.slide()->dragX(), 0.0);
        QVERIFY(!w.slide()->confirmed());
        w.tick();
        QCOMPARE(w.slide()->label(), QStringLiteral("Slide to delete account"));
        QVERIFY(w.slide()->focusPolicy() != Qt::NoFocus);
    }

    // The tick box turns red once ticked.
    void tickBoxIsRedWhenTicked()
    {
        Flow w;
        w.open();
        auto* box = w.f.nav->findChild<QCheckBox*>(QStringLiteral("understoodBox"));
        // Counts strongly red pixels (red above 180, green and blue below 90) in the leftmost 30
        // columns of the grabbed box: 0 unticked, more than 40 ticked.
        const auto redPixels = [box] {
            const QImage image = box->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < std::min(image.width(), 30); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                }
            return n;
        };
        QCOMPARE(redPixels(), 0);
        w.tick();
        QVERIFY(box->isChecked());
        QVERIFY2(redPixels() > 40, qPrintable(QString::number(redPixels())));
    }

    // The release threshold lies between 91 % and 92 % of the travel; 150 % checks that dragging
    // past the end still confirms.
    void releasePoint_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("confirms");
        QTest::newRow("91 %") << 0.91 << false;
        QTest::newRow("92 %") << 0.92 << true;
        QTest::newRow("past the end") << 1.5 << true;
    }
    void releasePoint()
    {
        QFETCH(double, share);
        QFETCH(bool, confirms);
        Flow w;
        // The held answer keeps DeletingPage waiting on the request, so the test can count the
        // POST before releasing it.
        w.f.service.route("POST", at("/account/delete"), held(FakeResponse::json(Json{{"message", "deleted"}})));
        w.open();
        w.tick();
        const double travel = w.slide()->travel();
        // Confirming rows round up and the other rows round down, so the pixel distance lands on
        // the intended side of the share: with a travel of 300, 0.91 gives 273 and 0.92 gives 276.
        w.drag(confirms ? std::ceil(share * travel) : std::floor(share * travel));
        if (!confirms) {
            QVERIFY(!w.slide()->confirmed());
            // A release short of the threshold springs the knob back to 0; the brief spin
            // afterwards lets any late request show up before the count.
            QVERIFY(test::waitUntil([&] { return w.slide()->dragX() == 0.0; }, 1000));
            test::spin(50);
            QCOMPARE(w.deletes(), 0);
            return;
        }
        QVERIFY(w.f.waitFor<DeletingPage>());
        QVERIFY(test::waitUntil([&] { return w.deletes() == 1; }));
        // Lets the held answer through so the flow does not stay pending when the fixture is
        // destroyed.
        w.f.service.releaseAll();
    }

    void keyboardConfirms_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("confirms");
        // Space and Enter press the knob as the button readers see: they confirm at once.
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << true;
        QTest::newRow("Space") << QList<int>{Qt::Key_Space} << true;
        // End only moves the knob to the end; Return is the key that confirms.
        QTest::newRow("End, Enter") << QList<int>{Qt::Key_End, Qt::Key_Return} << true;
        QTest::newRow("End, Home, Enter") << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_Return} << true;
        // Moving alone confirms nothing.
        QTest::newRow("9 × Right") << QList<int>(9, Qt::Key_Right) << false;
        QTest::newRow("End") << QList<int>{Qt::Key_End} << false;
    }
    void keyboardConfirms()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, confirms);
        Flow w;
        w.f.service.route("POST", at("/account/delete"), held(FakeResponse::json(Json{{"message", "deleted"}})));
        w.open();
        w.tick();
        // Keys go straight to the slide, whatever has the focus.
        for (int key : keys)
            QTest::keyClick(w.slide(), Qt::Key(key));
        QCOMPARE(w.slide()->confirmed(), confirms);
        if (confirms) {
            QVERIFY(w.f.waitFor<DeletingPage>());
            w.f.service.releaseAll();
        }
    }

    // The sheet by key events alone: Space ticks the box that has the focus, Tab reaches the knob
    // and Space confirms; the deletion is sent once.
    void keyboardOnly()
    {
        Flow w;
        w.f.service.route("POST", at("/account/delete"), held(FakeResponse::json(Json{{"message", "deleted"}})));
        w.open();
        auto* box = w.f.nav->findChild<QCheckBox*>(QStringLiteral("understoodBox"));
        // Opening the sheet puts the focus on the box, so this test starts from the keyboard with
        // no click.
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(box->isChecked());
        // Tab reaches the knob only because ticking gave it a focus policy.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.slide());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(w.slide()->confirmed());
        QVERIFY(w.f.waitFor<DeletingPage>());
        QVERIFY(test::waitUntil([&] { return w.deletes() == 1; }));
        w.f.service.releaseAll();
    }

    // The box is 18 px with room for its focus ring around it, and the whole control takes a click.
    void tickBoxSize()
    {
        Flow w;
        w.open();
        auto* box = w.f.nav->findChild<QCheckBox*>(QStringLiteral("understoodBox"));
        QVERIFY(box->height() >= 28);
        // The click lands 8 px from the right edge, away from the indicator, so it proves that the
        // label area also toggles.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 8, box->height() / 2));
        QVERIFY(box->isChecked());
    }

    void closingTheSheetSendsNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("keep") << "keep";
        QTest::newRow("escape") << "escape";
        QTest::newRow("scrim") << "scrim";
    }
    void closingTheSheetSendsNothing()
    {
        QFETCH(QString, how);
        Flow w;
        w.open();
        w.tick();
        // Three ways out: the keep button, Escape on the knob, and a click at (5, 5) on the top
        // modal, outside the sheet's content.
        if (how == u"keep")
            click(w.f.nav, "keepAccountButton");
        else if (how == u"escape")
            QTest::keyClick(w.slide(), Qt::Key_Escape);
        else
            QTest::mouseClick(w.f.nav->overlays()->topModal(), Qt::LeftButton, {}, QPoint(5, 5));
        // The sheet may be deleted or only hidden; either counts as closed. The spin that follows
        // gives any stray request time to arrive before the count.
        QVERIFY(test::waitUntil([&] { return w.sheet() == nullptr || !w.sheet()->isVisible(); }));
        test::spin(100);
        QCOMPARE(w.f.top(), w.host);
        QCOMPARE(w.deletes(), 0);
    }

    void backOnlyWhenFailed()
    {
        Flow w;
        // A held 500 keeps the first attempt in flight, so back can be checked while it runs.
        w.f.service.route("POST", at("/account/delete"), held(errorAnswer(500, nullptr, "Server error.")));
        w.open();
        w.tick();
        QTest::keyClick(w.slide(), Qt::Key_End);
        QTest::keyClick(w.slide(), Qt::Key_Return);
        auto* page = w.f.waitFor<DeletingPage>();
        QVERIFY(page);
        QVERIFY(test::waitUntil([&] { return w.deletes() == 1; }));
        // While the request is outstanding, back is refused.
        QVERIFY(!w.f.nav->maybePop());
        w.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return page->error().has_value(); }));
        QVERIFY(child<QWidget>(page, "failedView")->isVisible());
        QVERIFY(w.f.session->savedAccount());  // nothing removed locally
        // "Try again" runs once however often it is pressed.
        w.f.service.route("POST", at("/account/delete"), held(errorAnswer(500, nullptr, "Server error.")));
        click(page, "tryAgainButton");
        QVERIFY(!w.f.nav->maybePop());
        // Released once it is held: an answer released before the request comes is not held.
        QVERIFY(test::waitUntil([&] { return w.f.service.heldCount() == 1; }));
        w.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return page->error().has_value() && !page->running(); }));
        // Two POSTs: the first attempt and one retry.
        QCOMPARE(w.deletes(), 2);
        // Only once the page has failed and stopped running does back pop, returning to the host.
        QVERIFY(w.f.nav->maybePop());
        QVERIFY(test::waitUntil([&] { return w.f.top() == w.host; }));
    }

    // The progress page fades in where it stands, over the standard duration: no slide.
    void deletingPageFadesIn()
    {
        Flow w;
        w.f.service.route("POST", at("/account/delete"), held(errorAnswer(500, nullptr, "Server error.")));
        w.open();
        w.tick();
        // Motion is switched off only for this test; the scope guard switches it back on even when
        // a QVERIFY returns early.
        toolkit::Motion::setOverride(false);
        const auto motionBack = qScopeGuard([] { toolkit::Motion::setOverride(true); });
        // As it comes in: where it is, how opaque, and what animates it.
        bool seen = false;
        QPoint at;
        double opacity = -1;
        QStringList animated;
        QList<int> durations;
        // Records only the first stack change that shows DeletingPage on top: its position, its
        // opacity (1.0 when it has no opacity effect) and the property names and durations of
        // animations that target the page or its effect.
        const auto watch = connect(w.f.nav, &toolkit::Navigator::stackChanged, this, [&] {
            auto* page = qobject_cast<DeletingPage*>(w.f.top());
            if (!page || seen)
                return;
            seen = true;
            at = page->pos();
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
            opacity = effect ? effect->opacity() : 1.0;
            for (auto* a : w.f.nav->findChildren<QPropertyAnimation*>()) {
                if (a->targetObject() == page || (effect && a->targetObject() == effect)) {
                    animated << QString::fromLatin1(a->propertyName());
                    durations << a->duration();
                }
            }
        });
        QTest::keyClick(w.slide(), Qt::Key_End);
        QTest::keyClick(w.slide(), Qt::Key_Return);
        QVERIFY(w.f.waitFor<DeletingPage>());
        // Disconnects before the checks, so later stack changes cannot run a lambda whose captured
        // locals are about to go.
        disconnect(watch);
        QVERIFY(seen);
        // Fading in place means it starts at the origin, fully transparent, with opacity as the
        // only animated property, over the standard duration.
        QCOMPARE(at, QPoint(0, 0));
        QCOMPARE(opacity, 0.0);
        QCOMPARE(animated, QStringList{QStringLiteral("opacity")});
        QCOMPARE(durations, QList<int>{toolkit::kStandardTransitionMs});
        // Releases only after the request is held, so the answer is not lost.
        QVERIFY(test::waitUntil([&] { return w.f.service.heldCount() == 1; }));
        w.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return w.f.topAs<DeletingPage>()->error().has_value(); }));
    }

    // Success, success while every secure-store removal fails, and a 404 for an account that is
    // already gone must all end the same way.
    void deletedEndsOnPasswordSignIn_data()
    {
        QTest::addColumn<bool>("removalsFail");
        QTest::addColumn<bool>("notFound");
        QTest::newRow("deleted") << false << false;
        QTest::newRow("every removal fails") << true << false;
        QTest::newRow("account already gone") << false << true;
    }
    void deletedEndsOnPasswordSignIn()
    {
        QFETCH(bool, removalsFail);
        QFETCH(bool, notFound);
        Flow w;
        w.f.service.route("POST", at("/account/delete"),
                          notFound ? errorAnswer(404, "account_not_found", "This account no longer exists.")
                                   : FakeResponse::json(Json{{"message", "deleted"}}));
        // Makes the secure store fail its removals, so the test can check that the flow still
        // tries every key.
        w.f.secure->setFailRemoves(removalsFail);
        w.open();
        w.tick();
        w.drag(w.slide()->travel());
        auto* page = w.f.waitFor<DeletingPage>();
        QVERIFY(page);
        // After done, back is refused, and both the session info and the saved account are gone.
        QVERIFY(test::waitUntil([&] { return page->done(); }));
        QVERIFY(!w.f.nav->maybePop());
        QVERIFY(!w.f.session->info());
        QVERIFY(!w.f.session->savedAccount());
        // Each removal was tried, whether or not the one before it failed.
        QCOMPARE(w.f.secure->removals().mid(w.f.secure->removals().size() - 3),
                 (QStringList{"device_secret", "quick_account", "offline_unlock"}));
        // Each key still has a value exactly when removals were made to fail.
        for (const char* key : {"device_secret", "quick_account", "offline_unlock"})
            QCOMPARE(w.f.secure->value(QString::fromLatin1(key)).has_value(), removalsFail);
        click(page, "doneButton");
        auto* login = w.f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        test::spin(20);
        // Sign-in after deletion must not offer a way back to PIN entry; the control may be absent
        // or hidden.
        auto* back = child<QWidget>(login, "backToPin");
        QVERIFY(!back || !back->isVisible());
    }
};

QTEST_MAIN(TestDeleteAccount)
#include "tst_delete_account.moc"
