/*
 * Tests the page-work helpers ui::act and ui::load against a fake service behind a signed-in
 * Fixture. Each test opens a fresh Probe as the navigator's only page and routes fake answers. It
 * runs an action or load to the end with test::await, then checks what the Probe recorded, the
 * session and the message overlay. Held answers (held, heldCount, releaseAll) keep a call out
 * while a test replaces the page, deletes it or starts further loads. The fixture is dropped in
 * cleanup, so no state carries from one row to the next.
 */
#include "screens/shared/page_work.h"

#include "support/page_fixture.h"
#include "toolkit/overlay_host.h"
#include "widgets/live_data.h"
#include "widgets/sms_widgets.h"

#include <QLabel>
#include <QCoroTimer>
#include <QTimer>
#include <QtTest>

using namespace page_test;
using namespace vornix;

namespace {

// A page that records what the work told it.
class Probe : public toolkit::Page {
public:
    // Each busy(on) call, in order: a finished action is expected to give {true, false}, a
    // successful leaving one just {true}.
    QList<bool> busy;
    int done = 0;
    int failed = 0;
    // The GET count of /contact-groups taken inside `done`; stays -1 if `done` never ran.
    int getsWhenDone = -1;
    QStringList applied;
    QStringList errors;
    // Survives the navigator's deferred deletion: off the stack, yet alive.
    bool keepAlive = false;
    // A load sequence owned by the page, so it is destroyed with it; pageClosedWhileRevalidating
    // depends on that.
    toolkit::LoadSequence loads;

protected:
    // Returning true for DeferredDelete while keepAlive is set stops Qt from deleting the page on
    // the navigator's deferred delete, so the test can own and inspect it after it has left the
    // stack; every other event goes to Page as usual.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::DeferredDelete && keepAlive)
            return true;
        return toolkit::Page::event(e);
    }
};

// A call that answers `value` after `ms`, or fails with a service message.
QCoro::Task<QString> after(int ms, QString value, bool fail)
{
    // A local QTimer awaited through QCoro; `ms` decides which of two concurrent calls answers
    // first, e.g. 10 against 150 in newestLoadOnly.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    if (fail)
        throw data::ApiException(value, 500);
    co_return value;
}

// The 20 ms wait keeps the confirmation open across event-loop turns, so the `asking` callback can
// be seen while it is open.
QCoro::Task<bool> answerLater(bool yes)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return yes;
}

// Empty when there is no message overlay, it has no label named messageText, or it is hidden; so
// an empty result means nothing is shown.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label && m->isVisible() ? label->text() : QString();
}

// A call that waits for `gate`, then answers or fails with its number.
QCoro::Task<QString> gated(std::shared_ptr<toolkit::Completion> gate, int call, bool fail)
{
    // Every call holding the same gate waits until the test resolves it; `call` is the running
    // call number, so an answer such as "Down 2." tells which call it came from.
    co_await *gate;
    if (fail)
        throw data::ApiException(u"Down %1."_qs.arg(call), 503);
    co_return u"Up %1"_qs.arg(call);
}

// What happens to the page while its action is out; lateAnswer's rows use pageGone and
// pageOffStack.
enum class Then { nothing, pageGone, pageOffStack };

enum class Ends { answer, serviceError, otherFailure };

// After 5 ms: throws a 503 ApiException, throws a non-service std::runtime_error, or answers 7, as
// `how` says.
QCoro::Task<int> ending(Ends how)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (how == Ends::serviceError)
        throw data::ApiException(u"Down."_qs, 503);
    if (how == Ends::otherFailure)
        throw std::runtime_error("unreadable");
    co_return 7;
}

}

class TestPageWork : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    // A QPointer goes null once the Probe is deleted, which is how tests see the page gone and
    // guard their reads of it.
    QPointer<Probe> page;

    // processEvents lets the navigator finish showing the new page before any work starts on it.
    void open()
    {
        f = std::make_unique<Fixture>();
        f->signIn();
        page = new Probe;
        f->nav->resetTo(page);
        QApplication::processEvents();
    }

    // Runs ui::act for DELETE /contact-groups/4; the task yields whether the action succeeded.
    // `revalidate` adds /contact-groups to the forced revalidation, `withFailed` installs a
    // counting failure handler instead of an empty one, and `endsSession` and `leaves` are passed
    // through.
    QCoro::Task<bool> remove(bool revalidate, bool withFailed, bool endsSession = true, bool leaves = false)
    {
        data::ApiClient* api = f->api.get();
        Probe* p = page;
        return ui::act<void>(p, f->session.get(), {
            .call = [api] { return api->deleteContactGroup(4); },
            .busy = [p](bool on) { p->busy << on; },
            .success = u"Group deleted."_qs,
            .failure = u"Failed to delete group."_qs,
            .revalidate = revalidate ? QStringList{u"/contact-groups"_qs} : QStringList{},
            .done = [this, p] {
                ++p->done;
                // Sampled inside `done`, so revalidatesBeforeDone can tell whether the forced GET
                // had already happened by then.
                p->getsWhenDone = f->service.count("GET", at("/contact-groups"));
            },
            .failed = withFailed ? std::function<void(std::exception_ptr)>([p](std::exception_ptr) { ++p->failed; })
                                 : std::function<void(std::exception_ptr)>(),
            .endsSession = endsSession,
            .leaves = leaves,
        });
    }

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    // Dropping the fixture after every row means each row starts with a new service, session and
    // navigator.
    void cleanup() { f.reset(); }

    void action_data()
    {
        QTest::addColumn<int>("status");      // of the DELETE; 0: the connection drops
        QTest::addColumn<QByteArray>("serviceMessage");
        QTest::addColumn<bool>("withFailed");  // the page handles failures itself (field errors)
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<bool>("endsSession");

        // Rows: the DELETE's answer, whether the page handles failures, and the expected result,
        // message, sign-out and endsSession flag; a blank " " message falls back to the generic
        // text.
        QTest::newRow("success") << 200 << QByteArray() << false << true << u"Group deleted."_qs << false << true;
        QTest::newRow("service message") << 400 << QByteArray("Try later.") << false << false << u"Try later."_qs << false << true;
        QTest::newRow("blank message") << 400 << QByteArray(" ") << false << false << u"Something went wrong. Please try again."_qs << false << true;
        QTest::newRow("offline") << 0 << QByteArray() << false << false << u"Couldn't reach VORNIX. Check your connection."_qs << false << true;
        QTest::newRow("field errors go to the page") << 422 << QByteArray("Invalid.") << true << false << QString() << false << true;
        QTest::newRow("401 ends the session") << 401 << QByteArray("Unauthenticated.") << false << false << QString() << true << true;
        QTest::newRow("401 also when the page handles failures") << 401 << QByteArray("Unauthenticated.") << true << false << QString() << true << true;
        // With endsSession false a 401 is treated as an ordinary failure: its message is shown, or
        // passed to the page's own handler, and the session stays.
        QTest::newRow("401 of a call that doesn't end the session") << 401 << QByteArray("Unauthenticated.") << false << false << u"Unauthenticated."_qs << false << false;
        QTest::newRow("401 to the page that shows it itself") << 401 << QByteArray("Unauthenticated.") << true << false << QString() << false << false;
    }

    void action()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, serviceMessage);
        QFETCH(bool, withFailed);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        QFETCH(bool, signedOut);
        QFETCH(bool, endsSession);
        open();
        // Status 0 stands for a dropped connection: an empty response with `drop` set; any other
        // status answers JSON {"message": serviceMessage}.
        FakeResponse answer = status == 0 ? FakeResponse{} : FakeResponse::json(status, Json{{"message", serviceMessage.toStdString()}});
        answer.drop = status == 0;
        // The 422 row answers with a field error on `name`, which is routed to the page's failure
        // handler.
        if (status == 422)
            answer = errorAnswer(422, nullptr, "Invalid.", Json{{"name", {"Taken."}}});
        f->service.route("DELETE", at("/contact-groups/4"), answer);

        QCOMPARE(test::await(remove(false, withFailed, endsSession)), ok);
        // The ternaries fall back to empty values in case the page has been deleted by the time
        // the action ends.
        QCOMPARE(page ? page->busy : QList<bool>{}, (QList<bool>{true, false}));
        QCOMPARE(page ? page->done : 0, ok ? 1 : 0);
        // Counted only when the page handles failures, the action failed and the session did not
        // end: "401 also when the page handles failures" expects 0, "401 to the page that shows it
        // itself" expects 1.
        QCOMPARE(page ? page->failed : 0, withFailed && !ok && !signedOut ? 1 : 0);
        // A null info() means the session has ended.
        QCOMPARE(!f->session->info(), signedOut);
        // After a sign-out the page must no longer be on top; otherwise the visible message must
        // match, empty meaning none.
        if (signedOut)
            QVERIFY(f->top() != page.data());
        else
            QCOMPARE(messageText(*f), shown);
    }

    // The page's reload after the write must not draw the answer from before it: the forced
    // revalidation has run when `done` runs.
    void revalidatesBeforeDone_data()
    {
        QTest::addColumn<bool>("revalidate");
        QTest::newRow("with") << true;
        QTest::newRow("without") << false;
    }

    void revalidatesBeforeDone()
    {
        QFETCH(bool, revalidate);
        open();
        f->service.route("GET", at("/contact-groups"), FakeResponse::json(Json::array()));
        f->service.route("DELETE", at("/contact-groups/4"), FakeResponse::json(Json::object()));
        // The first GET fills the cache, so `before` already counts it.
        test::await(f->api->contactGroups());
        const int before = f->service.count("GET", at("/contact-groups"));
        QVERIFY(test::await(remove(revalidate, false)));
        // With revalidation, `done` sees before + 1, so the forced GET had run before `done`;
        // without it, the count is unchanged.
        QCOMPARE(page->getsWhenDone, before + (revalidate ? 1 : 0));
    }

    // Once the page is gone or off the stack, the answer changes nothing and shows nothing.
    void lateAnswer_data()
    {
        QTest::addColumn<int>("then");
        QTest::addColumn<int>("status");
        QTest::newRow("gone, success") << int(Then::pageGone) << 200;
        QTest::newRow("gone, failure") << int(Then::pageGone) << 500;
        QTest::newRow("off the stack, success") << int(Then::pageOffStack) << 200;
        QTest::newRow("off the stack, 401") << int(Then::pageOffStack) << 401;
    }

    void lateAnswer()
    {
        QFETCH(int, then);
        QFETCH(int, status);
        open();
        // The held DELETE stays out until releaseAll, leaving time to change the page.
        f->service.route("DELETE", at("/contact-groups/4"), held(FakeResponse::json(status, Json{{"message", "No."}})));
        auto task = remove(false, false);
        // Waiting until the request is held ensures it really is out before the page goes.
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        std::unique_ptr<Probe> kept;
        // For the off-stack case the test takes ownership and keepAlive blocks the navigator's
        // deferred delete, so the page survives unmounted.
        if (Then(then) == Then::pageOffStack) {
            page->keepAlive = true;
            kept.reset(page);
        }
        f->nav->resetTo(new Probe);
        if (Then(then) == Then::pageGone)
            QVERIFY(test::waitUntil([&] { return !page; }));
        else
            QVERIFY(!page->mounted());
        f->service.releaseAll();
        // A late answer counts as no success, even a 200.
        QVERIFY(!test::await(std::move(task)));
        // The kept page still gets busy turned back off, but `done` never runs.
        if (kept) {
            QCOMPARE(kept->done, 0);
            QCOMPARE(kept->busy, (QList<bool>{true, false}));
        }
        // Even a late 401 leaves the session alone, and no message appears.
        QVERIFY(f->session->info());
        QCOMPARE(messageText(*f), QString());
    }

    // A page that success leaves keeps its busy state while it goes; a failure ends it.
    void leavingKeepsBusy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<bool>>("busy");
        QTest::newRow("success") << 200 << QList<bool>{true};
        QTest::newRow("failure") << 500 << QList<bool>{true, false};
    }

    void leavingKeepsBusy()
    {
        QFETCH(int, status);
        QFETCH(QList<bool>, busy);
        open();
        f->service.route("DELETE", at("/contact-groups/4"), FakeResponse::json(status, Json{{"message", "No."}}));
        // The fourth argument keeps the session-ending behaviour; the fifth marks the action as
        // leaving the page on success.
        QCOMPARE(test::await(remove(false, false, true, true)), status == 200);
        QCOMPARE(page->busy, busy);
    }

    // The page knows when the question is open, whatever the answer; only a yes calls.
    void askingWhileTheQuestionIsOpen_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void askingWhileTheQuestionIsOpen()
    {
        QFETCH(bool, yes);
        open();
        f->service.route("DELETE", at("/contact-groups/4"), FakeResponse::json(Json::object()));
        data::ApiClient* api = f->api.get();
        Probe* p = page;
        QList<bool> asking;
        QList<bool> askingWhenAsked;
        // confirm copies `asking` at the moment it is asked: {true} shows asking(true) came before
        // the question, whatever its answer.
        const bool ok = test::await(ui::act<void>(p, f->session.get(), {
            .confirm = [&asking, &askingWhenAsked, yes] {
                askingWhenAsked = asking;
                return answerLater(yes);
            },
            .asking = [&](bool on) { asking << on; },
            .call = [api] { return api->deleteContactGroup(4); },
        }));
        QCOMPARE(ok, yes);
        QCOMPARE(askingWhenAsked, QList<bool>{true});
        QCOMPARE(asking, (QList<bool>{true, false}));
        // A no ends the action without any DELETE.
        QCOMPARE(f->service.count("DELETE", at("/contact-groups/4")), yes ? 1 : 0);
    }

    // A page may start an action while it is built; the answer reaches it once it is shown.
    void actionOfAPageNotShownYet()
    {
        open();
        f->service.route("DELETE", at("/contact-groups/4"), held(FakeResponse::json(Json::object())));
        // After the swap, `page` is a Probe not yet on the stack and `built` holds the shown one;
        // remove() then runs for the unshown page.
        QPointer<Probe> built = new Probe;
        std::swap(page, built);
        auto task = remove(false, false);
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        // The page is shown while the DELETE is still held, so the answer arrives once it is
        // mounted and reaches `done`.
        f->nav->resetTo(page);
        f->service.releaseAll();
        QVERIFY(test::await(std::move(task)));
        QCOMPARE(page->done, 1);
    }

    // From a form in a sheet, a 401 closes the sheet before the sign-in page comes.
    void sessionEndsFromSheet()
    {
        open();
        f->service.route("DELETE", at("/contact-groups/4"), errorAnswer(401, nullptr, "Unauthenticated."));
        auto* form = new QWidget;
        // The sheet's task is awaited at the end, once the 401 has closed the sheet.
        auto sheet = f->nav->overlays()->showSheet(form);
        QApplication::processEvents();
        QVERIFY(f->nav->overlays()->topModal());
        data::ApiClient* api = f->api.get();
        // The action's site is built from the form inside the sheet and the page under it.
        QVERIFY(!test::await(ui::act<void>(ui::work::Site(form, page), f->session.get(),
                                           {.call = [api] { return api->deleteContactGroup(4); }})));
        QVERIFY(test::waitUntil([&] { return !f->nav->overlays()->topModal(); }));
        QVERIFY(!f->session->info());
        QVERIFY(f->top() != page.data());
        test::await(std::move(sheet));
    }

    // The failure comes back as it was thrown, service error or not; an answer gives none.
    void failureOf_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("status");  // of the service error, else 0
        QTest::newRow("answer") << int(Ends::answer) << false << 0;
        QTest::newRow("service error") << int(Ends::serviceError) << true << 503;
        QTest::newRow("other failure") << int(Ends::otherFailure) << true << 0;
    }

    void failureOf()
    {
        QFETCH(int, how);
        QFETCH(bool, failed);
        QFETCH(int, status);
        // An Ending is true when there was a failure; serviceError gives the ApiException or null,
        // so the "other failure" row expects 0 rather than a status.
        const ui::work::Ending end = test::await(ui::work::failureOf(ending(Ends(how))));
        QCOMPARE(bool(end), failed);
        const auto e = ui::work::serviceError(end.failure);
        QCOMPARE(e ? e->status.value_or(-1) : 0, status);
        // succeeded() is the opposite of failureOf() for the same outcome.
        QCOMPARE(test::await(ui::work::succeeded(ending(Ends(how)))), !failed);
    }

    // Only the newest load's answer or failure reaches the page, and none once it left.
    void newestLoadOnly()
    {
        open();
        toolkit::LoadSequence loads;
        Probe* p = page;
        // Every load shares `loads`, so only the newest one started may apply its answer or
        // failure.
        auto run = [&](int ms, QString value, bool fail) {
            return ui::load<QString>(loads, p, f->session.get(), {
                .call = [=] { return after(ms, value, fail); },
                .apply = [p](QString v) { p->applied << v; },
                .failed = [p](QString error) { p->errors << error; },
                .failure = u"Failed to load."_qs,
            });
        };
        // The older load fails after 150 ms, the newer answers after 10 ms: only "New" is drawn
        // and the older failure is dropped.
        auto older = run(150, u"Old."_qs, true);
        auto newer = run(10, u"New"_qs, false);
        test::await(std::move(newer));
        test::await(std::move(older));
        QCOMPARE(page->applied, QStringList{u"New"_qs});
        QCOMPARE(page->errors, QStringList{});

        // A blank " " service message gives the load's own failure text instead.
        auto failing = run(10, u" "_qs, true);
        test::await(std::move(failing));
        QCOMPARE(page->errors, QStringList{u"Failed to load."_qs});

        // The page is kept alive off the stack; a load started before it leaves must not apply to
        // it.
        page->keepAlive = true;
        std::unique_ptr<Probe> kept(page);
        auto late = run(50, u"Late"_qs, false);
        f->nav->resetTo(new Probe);
        test::await(std::move(late));
        QCOMPARE(kept->applied, QStringList{u"New"_qs});
    }

    // A reload for a data change that comes while the page's first load, or an earlier such
    // reload, is out joins it: nothing more is asked and that load's answer or failure is drawn
    // (a service slower than the reloads come would otherwise never be heard). Behind a load the
    // user asked for, or one dropped, the reload asks itself.
    void reloadJoinsTheLoadUnderWay_data()
    {
        QTest::addColumn<QString>("out");  // what is out when the data changes
        QTest::addColumn<int>("calls");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("the first load") << "first" << 1 << QStringList{} << QStringList{u"Down 1."_qs};
        QTest::newRow("an earlier reload") << "reload" << 2 << QStringList{u"Up 1"_qs} << QStringList{u"Down 2."_qs};
        QTest::newRow("a load the user asked for") << "asked" << 3 << QStringList{u"Up 1"_qs} << QStringList{u"Down 3."_qs};
        QTest::newRow("a dropped load") << "dropped" << 2 << QStringList{} << QStringList{u"Down 2."_qs};
    }
    void reloadJoinsTheLoadUnderWay()
    {
        QFETCH(QString, out);
        QFETCH(int, calls);
        QFETCH(QStringList, applied);
        QFETCH(QStringList, errors);
        open();
        // The sign-in's warm-up brings data changes of its own.
        QVERIFY(test::drain(f->api.get()));
        // Shared with the callbacks: one sequence, the gate all calls wait on, `made` counting
        // calls, and `fail` choosing how the next gate release answers.
        struct Calls {
            toolkit::LoadSequence loads;
            std::shared_ptr<toolkit::Completion> gate = toolkit::Completion::create();
            int made = 0;
            bool fail = true;
        };
        auto calling = std::make_shared<Calls>();
        Probe* p = page;
        auto run = [p, calling, session = f->session.get()] {
            return ui::load<QString>(calling->loads, p, session, {
                .call = [calling] { return gated(calling->gate, ++calling->made, calling->fail); },
                .apply = [p](QString v) { p->applied << v; },
                .failed = [p](QString error) { p->errors << error; },
            });
        };
        // LiveData calls run() without awaiting it on each data-version change.
        auto* live = new ui::LiveData(p, f->api.get(), [run] { platform::fireAndForget(run(), "reload"); });
        // Raises the data version by one and waits until LiveData has nothing pending, so the
        // reload it fires has started.
        const auto rise = [&] {
            Q_EMIT f->api->dataVersionChanged(f->api->dataVersion() + 1);
            QVERIFY(test::waitUntil([&] { return !live->pending(); }));
        };
        // For "first" and "dropped" the first load stays out and will fail; otherwise it answers
        // "Up 1" at once, and later calls get a new gate and fail.
        const bool firstOut = out == u"first" || out == u"dropped";
        calling->fail = firstOut;
        auto first = run();
        if (!firstOut) {
            calling->gate->resolve(std::nullopt);
            test::await(std::move(first));
            calling->gate = toolkit::Completion::create();
            calling->fail = true;
        }
        if (out == u"reload")
            rise();
        else if (out == u"asked")
            platform::fireAndForget(run(), "asked");
        else if (out == u"dropped")
            calling->loads.drop();
        rise();
        rise();
        // Calls made: "first" 1, since both reloads join it; "reload" 2, the first reload and the
        // second joining it; "asked" 3, since the first reload can't join a user's load and the
        // second joins that reload; "dropped" 2.
        QCOMPARE(calling->made, calls);
        calling->gate->resolve(std::nullopt);
        QVERIFY(test::waitUntil([&] { return !page->errors.isEmpty(); }));
        // Only a first load still out has to be awaited; otherwise it already finished.
        if (firstOut)
            test::await(std::move(first));
        QCOMPARE(page->applied, applied);
        QCOMPARE(page->errors, errors);
        QCOMPARE(calling->made, calls);
    }

    // Loads in order: each answer draws as it comes, save one older than an answer drawn or one
    // whose period is no longer chosen; a 401 ends the session whichever load it answered.
    void loadsInOrder_data()
    {
        QTest::addColumn<bool>("olderFirst");   // the older load answers before the newer one
        QTest::addColumn<bool>("olderCurrent");  // what the older load asked for is still chosen
        QTest::addColumn<int>("olderStatus");    // 200, 500 or 401
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("signedOut");

        QTest::newRow("older first draws first") << true << true << 200 << QStringList{u"Old"_qs, u"New"_qs} << QStringList{} << false;
        QTest::newRow("older after newer is dropped") << false << true << 200 << QStringList{u"New"_qs} << QStringList{} << false;
        QTest::newRow("older of a left period is dropped") << true << false << 200 << QStringList{u"New"_qs} << QStringList{} << false;
        QTest::newRow("older failure first is told") << true << true << 500 << QStringList{u"New"_qs} << QStringList{u"Down."_qs} << false;
        QTest::newRow("older failure after newer is dropped") << false << true << 500 << QStringList{u"New"_qs} << QStringList{} << false;
        QTest::newRow("401 of a left period ends the session") << false << false << 401 << QStringList{u"New"_qs} << QStringList{} << true;
    }

    void loadsInOrder()
    {
        QFETCH(bool, olderFirst);
        QFETCH(bool, olderCurrent);
        QFETCH(int, olderStatus);
        QFETCH(QStringList, applied);
        QFETCH(QStringList, errors);
        QFETCH(bool, signedOut);
        open();
        // Unlike LoadSequence, LoadsInOrder lets every answer draw unless a newer one was already
        // drawn or `current` says its period is no longer chosen.
        ui::LoadsInOrder order;
        Probe* p = page;
        QPointer<Probe> guard = page;
        auto run = [&](int ms, QString value, int status, bool current) {
            return ui::load<QString>(order, p, f->session.get(), {
                .call = [=]() -> QCoro::Task<QString> {
                    QTimer timer;
                    timer.setSingleShot(true);
                    timer.start(ms);
                    co_await timer;
                    if (status != 200)
                        throw data::ApiException(value, status);
                    co_return value;
                },
                .apply = [p](QString v) { p->applied << v; },
                .current = [current] { return current; },
                .failedWith = [p](std::exception_ptr failure) { p->errors << ui::work::message(failure, QString()); },
            });
        };
        // olderFirst makes the older load answer at 10 ms and the newer at 150 ms; otherwise the
        // reverse. A failing older load throws "Down." with its status.
        auto older = run(olderFirst ? 10 : 150, olderStatus == 200 ? u"Old"_qs : u"Down."_qs, olderStatus, olderCurrent);
        auto newer = run(olderFirst ? 150 : 10, u"New"_qs, 200, true);
        test::await(std::move(older));
        test::await(std::move(newer));
        // The 401 row signs out even though its period is no longer chosen; the test ends there.
        QCOMPARE(!f->session->info(), signedOut);
        if (signedOut)
            return;
        QCOMPARE(guard->applied, applied);
        QCOMPARE(guard->errors, errors);
    }

    // The usual drawing: the answer shown, then a failed reload's text, or nothing new while an
    // answer shows when the page keeps it.
    void loadShows_data()
    {
        QTest::addColumn<bool>("keepShown");
        QTest::addColumn<QString>("errorAfterReload");
        QTest::newRow("error shown") << false << u"Down."_qs;
        QTest::newRow("answer kept quietly") << true << QString();
    }

    void loadShows()
    {
        QFETCH(bool, keepShown);
        QFETCH(QString, errorAfterReload);
        open();
        toolkit::LoadSequence loads;
        std::optional<QString> value;
        // Starts with an error so the first success is seen to clear it.
        std::optional<QString> error = u"Earlier."_qs;
        int renders = 0;
        auto run = [&](bool fail) {
            // The second argument binds the page's value, error and render callback; after()
            // answers "Down." or fails with that text.
            return ui::load<QString>(loads, page, f->session.get(), {.call = [fail] { return after(5, u"Down."_qs, fail); }},
                                     {.value = value, .error = error, .render = [&] { ++renders; },
                                      .keepShown = keepShown});
        };
        test::await(run(false));
        QCOMPARE(value, std::optional(u"Down."_qs));
        QCOMPARE(error, std::nullopt);
        QCOMPARE(renders, 1);
        // A failed reload keeps the earlier value; with keepShown it sets no error and doesn't
        // render again.
        test::await(run(true));
        QCOMPARE(value, std::optional(u"Down."_qs));
        QCOMPARE(error.value_or(QString()), errorAfterReload);
        QCOMPARE(renders, keepShown ? 1 : 2);
    }

    // A load that starts while another revalidates after a write draws the fresh answer, not the
    // one a fetch sent before the write brings.
    void loadDuringARevalidationWaitsForIt()
    {
        open();
        const Json before = Json::array({Json{{"id", 1}, {"name", "Old"}}});
        const Json after = Json::array({Json{{"id", 1}, {"name", "Old"}}, Json{{"id", 2}, {"name", "New"}}});
        f->service.route("GET", at("/contact-groups"), FakeResponse::json(before));
        test::await(f->api->contactGroups());
        // A fetch from before the write is still out.
        f->service.route("GET", at("/contact-groups"), held(FakeResponse::json(before)));
        auto earlier = f->api->revalidateNow(u"/contact-groups"_qs);
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        // Every GET after this answers with the two-row list.
        f->service.route("GET", at("/contact-groups"), FakeResponse::json(after));

        toolkit::LoadSequence loads;
        Probe* p = page;
        data::ApiClient* api = f->api.get();
        auto run = [&](bool afterWrite) {
            return ui::load<QList<data::ContactGroupRow>>(loads, p, f->session.get(), {
                .call = [api] { return api->contactGroups(); },
                .revalidate = afterWrite ? QStringList{u"/contact-groups"_qs} : QStringList{},
                .apply = [p](QList<data::ContactGroupRow> rows) { p->applied << QString::number(rows.size()); },
            });
        };
        // afterWrite forces revalidation while the older fetch is held; meanwhile starts after it
        // on the same sequence.
        auto afterWrite = run(true);
        auto meanwhile = run(false);
        f->service.releaseAll();
        test::await(std::move(meanwhile));
        test::await(std::move(afterWrite));
        test::await(std::move(earlier));
        // A single answer is drawn, with both rows: the old one-row answer never reaches the page.
        QCOMPARE(page->applied, QStringList{u"2"_qs});
    }

    // A page closed while its load revalidates after a write: the load ends without touching the
    // page's sequence, which went with it.
    void pageClosedWhileRevalidating()
    {
        open();
        f->service.route("GET", at("/contact-groups"), FakeResponse::json(Json::array()));
        test::await(f->api->contactGroups());
        f->service.route("GET", at("/contact-groups"), held(FakeResponse::json(Json::array())));
        Probe* p = page;
        data::ApiClient* api = f->api.get();
        auto groups = [api] { return api->contactGroups(); };
        // This load forces a revalidation and waits while the GET is held.
        auto afterWrite = ui::load<QList<data::ContactGroupRow>>(p->loads, p, f->session.get(), {
            .call = groups,
            .revalidate = {u"/contact-groups"_qs},
            .apply = [p](QList<data::ContactGroupRow>) { p->applied << u"first"_qs; },
        });
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        auto newer = ui::load<QList<data::ContactGroupRow>>(p->loads, p, f->session.get(), {
            .call = groups,
            .apply = [p](QList<data::ContactGroupRow>) { p->applied << u"newer"_qs; },
        });
        // Deleting the page destroys p->loads while both loads are out; both must finish without
        // using it.
        delete page;
        f->service.releaseAll();
        test::await(std::move(afterWrite));
        test::await(std::move(newer));
        QVERIFY(!page);
    }
};

QTEST_MAIN(TestPageWork)
#include "tst_page_work.moc"
