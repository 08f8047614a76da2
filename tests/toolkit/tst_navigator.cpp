/*
 * Tests Navigator's page stack: push, pop, replace and resetTo, and the Outcome each opener's task
 * receives. It also covers the mount and cover notifications on pages, the Escape key and the
 * canPop guard, overlays on a reset or pop, transitions, and whenFirstMounted. Each test starts
 * with a shown 800x600 navigator holding a root TestPage, with reduced motion on. Rows that want
 * animation switch it off with Motion::setOverride(false). cleanup deletes the navigator and
 * flushes deferred deletions and queued resumptions so each test starts clean.
 */
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "wait.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vornix::toolkit;
using vornix::test::await;
using vornix::test::waitUntil;

namespace {

// A page whose pop guard is set by allowPop, with a line edit to send keys from and a log of its
// mount and cover changes in order.
class TestPage : public Page {
    Q_OBJECT
public:
    explicit TestPage(const QString& name)
    {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName(name + QStringLiteral("Edit"));
        layout->addWidget(edit);
        connect(this, &Page::mountedChanged, this, [this](bool on) { log << (on ? "mounted" : "unmounted"); });
        connect(this, &Page::coveredChanged, this, [this](bool on) { log << (on ? "covered" : "uncovered"); });
    }
    // Consulted by the back key and maybePop; the programmatic pop ignores it.
    bool canPop() override { return allowPop; }

    bool allowPop = true;
    QLineEdit* edit = nullptr;
    QStringList log;
};

// Waits up to 3000 ms for the page to be destroyed, since removed pages are deleted later rather
// than at once.
bool deleted(const QPointer<TestPage>& p)
{
    return waitUntil([&] { return p.isNull(); }, 3000);
}

}

class NavigatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        // Reduced motion by default, so pushes and pops finish without animation unless a test
        // turns it off.
        Motion::setOverride(true);
        m_nav = new Navigator;
        m_nav->resize(800, 600);
        m_nav->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_nav));
        m_root = new TestPage(QStringLiteral("root"));
        m_nav->resetTo(m_root);
    }

    void cleanup()
    {
        delete m_nav;
        m_nav = nullptr;
        // The openers' resumptions are queued, and pages removed go later: both end here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Restores reduced motion after tests that turned animation on.
        Motion::setOverride(true);
    }

    // Each page that leaves is announced once it is deleted (the program then hands the freed
    // memory back), whether it left with a transition, without one, or by a reset.
    void pageDeletedFollowsEachDeletion_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("pop") << "pop" << true;
        QTest::newRow("pop, animated") << "pop" << false;
        QTest::newRow("reset") << "reset" << true;
    }
    void pageDeletedFollowsEachDeletion()
    {
        QFETCH(QString, how);
        QFETCH(bool, reducedMotion);
        Motion::setOverride(reducedMotion);
        QPointer<TestPage> a = new TestPage(QStringLiteral("a"));
        auto task = m_nav->push(a);
        // The root is hidden only once the push has finished, so the spy below sees no deletions
        // from the push itself.
        QVERIFY(waitUntil([&] { return !m_root->isVisible(); }));
        QSignalSpy deletions(m_nav, &Navigator::pageDeleted);
        if (how == QLatin1String("pop")) {
            QVERIFY(m_nav->pop());
        } else {
            m_nav->resetTo(new TestPage(QStringLiteral("b")));
        }
        QCOMPARE(deletions.count(), 0);  // not before the page is gone
        QVERIFY(deleted(a));
        const int expected = how == QLatin1String("reset") ? 2 : 1;  // a reset removes the root too
        // QTRY because the signal may arrive in a later event than the page's actual deletion.
        QTRY_COMPARE(deletions.count(), expected);
    }

    void popGivesValueToOpener_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("reducedMotion");
        QTest::addColumn<bool>("expectValue");

        // Rows cover a bool and a string value, and a pop with no value; each runs both with and
        // without animation.
        QTest::newRow("true") << QVariant(true) << true << true;
        QTest::newRow("text, animated") << QVariant(QStringLiteral("User added")) << false << true;
        QTest::newRow("no value") << QVariant() << true << false;
        QTest::newRow("no value, animated") << QVariant() << false << false;
    }

    void popGivesValueToOpener()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, reducedMotion);
        QFETCH(bool, expectValue);
        Motion::setOverride(reducedMotion);

        QPointer<TestPage> pushed = new TestPage(QStringLiteral("pushed"));
        auto task = m_nav->push(pushed);
        QCOMPARE(m_nav->depth(), 2);
        QCOMPARE(m_nav->top(), pushed.data());
        // The page underneath stays mounted while covered.
        QVERIFY(m_root->mounted());
        QVERIFY(m_root->covered());
        QVERIFY(!m_root->isOnTop());
        QVERIFY(pushed->isOnTop());
        QCOMPARE(pushed->navigator(), m_nav);
        // Wait until the covered root is hidden, meaning the push transition is over before the
        // pop.
        QVERIFY(waitUntil([&] { return !m_root->isVisible(); }));

        QVERIFY(m_nav->pop(value));
        QCOMPARE(m_nav->depth(), 1);
        QVERIFY(!pushed.isNull());  // deleted later, not at once
        QVERIFY(!pushed->mounted());
        QCOMPARE(pushed->navigator(), nullptr);
        QVERIFY(m_root->isOnTop());
        QVERIFY(m_root->isVisible());

        // Outcome is empty when pop was given an invalid QVariant, and holds the value otherwise.
        const Outcome result = await(std::move(task), 3000);
        QCOMPARE(result.has_value(), expectValue);
        if (expectValue)
            QCOMPARE(*result, value);
        QVERIFY(deleted(pushed));
        // The root was mounted by init's resetTo, covered by the push and uncovered by the pop,
        // and was never unmounted.
        QCOMPARE(m_root->log, QStringList({"mounted", "covered", "uncovered"}));
    }

    void removedPagesGiveNoValue_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("depthAfter");

        // The stack is root, middle, upper, so depth 3. Replacing the top keeps 3, a reset leaves
        // only the new page, and deleting the top page directly leaves 2.
        QTest::newRow("replace") << "replace" << 3;
        QTest::newRow("reset") << "reset" << 1;
        QTest::newRow("page deleted") << "delete" << 2;
        QTest::newRow("replace, animated") << "replace-animated" << 3;
        QTest::newRow("reset, animated") << "reset-animated" << 1;
    }

    void removedPagesGiveNoValue()
    {
        QFETCH(QString, action);
        QFETCH(int, depthAfter);
        // Only the "-animated" rows run with animation.
        Motion::setOverride(!action.endsWith(QLatin1String("-animated")));

        QPointer<TestPage> middle = new TestPage(QStringLiteral("middle"));
        QPointer<TestPage> upper = new TestPage(QStringLiteral("upper"));
        auto middleTask = m_nav->push(middle);
        auto upperTask = m_nav->push(upper);
        QPointer<TestPage> root = m_root;
        QPointer<TestPage> fresh = new TestPage(QStringLiteral("fresh"));
        // The "delete" rows never hand it to the navigator: it goes with the test there.
        const std::unique_ptr<TestPage> unused(action.startsWith(QLatin1String("delete")) ? fresh.data() : nullptr);

        // Only replace hands back a task for the new page; resetTo returns none here.
        std::optional<QCoro::Task<Outcome>> freshTask;
        if (action.startsWith(QLatin1String("replace"))) {
            freshTask.emplace(m_nav->replace(fresh));
        } else if (action.startsWith(QLatin1String("reset"))) {
            m_nav->resetTo(fresh);
        } else {
            // Deleting the top page from outside must make the navigator drop it from the stack.
            delete upper.data();
        }
        QCOMPARE(m_nav->depth(), depthAfter);
        const bool reset = action.startsWith(QLatin1String("reset"));
        if (!action.startsWith(QLatin1String("delete"))) {
            // Unmounted at once, deleted later.
            QVERIFY(!upper.isNull() && !upper->mounted());
            if (reset)
                QVERIFY(!middle.isNull() && !middle->mounted() && !root.isNull() && !root->mounted());
        }
        // In every row the removed top page's opener resolves with an empty Outcome.
        QCOMPARE(await(std::move(upperTask), 3000), Outcome());

        if (reset) {
            QCOMPARE(await(std::move(middleTask), 3000), Outcome());
            QCOMPARE(m_nav->pages(), QList<Page*>({fresh.data()}));
            QVERIFY(deleted(middle));
            QVERIFY(deleted(root));
        } else {
            QVERIFY(middle->mounted());
            // In the delete row middle becomes the top and is uncovered; otherwise the fresh page
            // covers it.
            QCOMPARE(middle->covered(), !action.startsWith(QLatin1String("delete")));
        }
        QVERIFY(deleted(upper));
        if (action.startsWith(QLatin1String("delete"))) {
            QVERIFY(middle->isOnTop());
            QVERIFY(middle->isVisible());
        } else {
            QCOMPARE(m_nav->top(), fresh.data());
            QVERIFY(fresh->isOnTop());
            // The fresh page has finished appearing once it is visible and its transition effect
            // is gone.
            QVERIFY(waitUntil([&] { return fresh->isVisible() && fresh->graphicsEffect() == nullptr; }));
        }
        // A replaced page's successor still reports its own result.
        if (freshTask) {
            // The fresh page's own opener gets the value passed when it is popped.
            m_nav->pop(QStringLiteral("done"));
            QCOMPARE(await(std::move(*freshTask), 3000), Outcome(QStringLiteral("done")));
        }
    }

    void replaceHandsResultToReplacedOpener_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("value") << QVariant(true) << true;
        QTest::newRow("value, animated") << QVariant(QStringLiteral("saved")) << false;
        QTest::newRow("none") << QVariant() << true;
    }

    // replace(page, result) passes result to the opener of the page it replaces, and an invalid
    // QVariant gives an empty Outcome. The successor's task is resolved separately, here with
    // nothing, by a plain pop.
    void replaceHandsResultToReplacedOpener()
    {
        QFETCH(QVariant, result);
        QFETCH(bool, reducedMotion);
        Motion::setOverride(reducedMotion);
        auto openerTask = m_nav->push(new TestPage(QStringLiteral("form")));
        auto successor = m_nav->replace(new TestPage(QStringLiteral("next")), result);
        QCOMPARE(m_nav->depth(), 2);
        const Outcome got = await(std::move(openerTask), 3000);
        QCOMPARE(got.has_value(), result.isValid());
        if (result.isValid())
            QCOMPARE(*got, result);
        m_nav->pop();
        QCOMPARE(await(std::move(successor), 3000), Outcome());
    }

    // A reset closes every modal layer, resolving each with an empty Outcome. A persisting message
    // stays visible until hideMessage.
    void resetClosesOverlaysButKeepsMessage()
    {
        OverlayHost* overlays = m_nav->overlays();
        auto sheet = overlays->showSheet(new QLabel(QStringLiteral("sheet")));
        auto dialog = overlays->showDialog(new QLabel(QStringLiteral("dialog")));
        auto message = overlays->showMessage(QStringLiteral("Saved"), MessageOptions{.persist = true});
        QCOMPARE(overlays->modals().size(), 2);

        m_nav->resetTo(new TestPage(QStringLiteral("fresh")));
        QVERIFY(!overlays->hasModal());
        QCOMPARE(await(std::move(sheet), 3000), Outcome());
        QCOMPARE(await(std::move(dialog), 3000), Outcome());
        QVERIFY(overlays->message() != nullptr);
        QVERIFY(overlays->message()->isVisible());
        overlays->hideMessage();
        QCOMPARE(await(std::move(message), 3000), Outcome());
    }

    void backKeyHonoursPopGuard_data()
    {
        QTest::addColumn<bool>("allowPop");
        QTest::addColumn<bool>("pushSecond");
        QTest::addColumn<bool>("fromEdit");
        QTest::addColumn<int>("depthAfter");

        // Escape pops only when the page's guard allows it, whether the key comes from the page or
        // its line edit. With one page, nothing pops even when allowed.
        QTest::newRow("allowed") << true << true << false << 1;
        QTest::newRow("allowed, key from a line edit") << true << true << true << 1;
        QTest::newRow("refused") << false << true << false << 2;
        QTest::newRow("refused, key from a line edit") << false << true << true << 2;
        QTest::newRow("only page") << true << false << false << 1;
    }

    void backKeyHonoursPopGuard()
    {
        QFETCH(bool, allowPop);
        QFETCH(bool, pushSecond);
        QFETCH(bool, fromEdit);
        QFETCH(int, depthAfter);

        TestPage* target = m_root;
        if (pushSecond) {
            target = new TestPage(QStringLiteral("guarded"));
            [[maybe_unused]] auto ignored = m_nav->push(target);
        }
        target->allowPop = allowPop;
        // The key goes either to the page or to its focused line edit, so Escape must reach the
        // navigator from a child too.
        QTest::keyClick(fromEdit ? static_cast<QWidget*>(target->edit) : target, Qt::Key_Escape);
        QCOMPARE(m_nav->depth(), depthAfter);
    }

    // maybePop honours canPop and refuses, while pop(true) ignores the guard; neither removes the
    // last remaining page.
    void programmaticPopIgnoresGuard()
    {
        auto* guarded = new TestPage(QStringLiteral("guarded"));
        guarded->allowPop = false;
        auto task = m_nav->push(guarded);
        QVERIFY(!m_nav->maybePop());
        QVERIFY(m_nav->pop(true));
        QCOMPARE(await(std::move(task), 3000), Outcome(true));
        QVERIFY(!m_nav->pop());  // never the last page
        QCOMPARE(m_nav->depth(), 1);
    }

    // Escape sent to the enclosing main window, not to any page, still pops the top page.
    void backKeyReachingTheWindowPops()
    {
        // The navigator inside a main window, with no focus widget inside it.
        QMainWindow window;
        auto* nav = new Navigator;
        window.setCentralWidget(nav);
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        nav->resetTo(new TestPage(QStringLiteral("a")));
        [[maybe_unused]] auto ignored = nav->push(new TestPage(QStringLiteral("b")));
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(nav->depth(), 1);
    }

    // With a sheet open, pop closes the sheet with the value 42 and leaves the page stack as it
    // was.
    void popClosesTopOverlayFirst()
    {
        auto* second = new TestPage(QStringLiteral("second"));
        auto pageTask = m_nav->push(second);
        auto sheet = m_nav->overlays()->showSheet(new QLabel(QStringLiteral("choices")));
        QVERIFY(m_nav->pop(42));
        QCOMPARE(await(std::move(sheet), 3000), Outcome(42));
        QCOMPARE(m_nav->top(), second);
        QVERIFY(second->mounted());
    }

    // The splash hands over with a longer plain fade: no slide, still fading when the standard
    // transition would be over, and the page ends fully shown in place.
    void resetTransition_data()
    {
        QTest::addColumn<bool>("fade");
        QTest::newRow("standard") << false;
        QTest::newRow("450 ms fade") << true;
    }
    // Checks a reset's transition at set moments, for the standard transition and for a 450 ms
    // fade.
    void resetTransition()
    {
        QFETCH(bool, fade);
        Motion::setOverride(false);
        QPointer<TestPage> next = new TestPage(QStringLiteral("next"));
        if (fade)
            m_nav->resetTo(next, Transition::fade(450));
        else
            m_nav->resetTo(next);
        // An effect right after resetTo shows the transition has started.
        QVERIFY(next->graphicsEffect());
        // The transition is looked at moments of its own time: the event loop of a loaded
        // machine runs its ticks late, so waited-for moments show earlier ones.
        QVERIFY(seekTransition(60));
        // At 60 ms the standard transition still has the page slid off x = 0, whereas the fade
        // keeps it in place.
        QCOMPARE(next->pos().x() == 0, fade);
        QVERIFY(seekTransition(300));
        // By 300 ms the standard transition has ended and dropped its effect, while the fade still
        // runs.
        QCOMPARE(next->graphicsEffect() != nullptr, fade);
        if (fade) {
            const double opacity = static_cast<QGraphicsOpacityEffect*>(next->graphicsEffect())->opacity();
            QVERIFY2(opacity > 0.8 && opacity < 1.0, qPrintable(QString::number(opacity)));  // eased out
            QCOMPARE(next->pos(), QPoint(0, 0));
            QVERIFY(seekTransition(450));
            QVERIFY(!next->graphicsEffect());
        }
        QCOMPARE(next->pos(), QPoint(0, 0));
        // The transition after it is the standard one again.
        QPointer<TestPage> after = new TestPage(QStringLiteral("after"));
        auto task = m_nav->push(after);
        QVERIFY(seekTransition(60));
        // A push after the fade slides again, so the page is right of x = 0 at 60 ms.
        QVERIFY(after->pos().x() > 0);
    }

    // Pushing a page already on the stack leaves the depth at 1 and resolves the task at once with
    // an empty Outcome.
    void refusesPageAlreadyOnStack()
    {
        auto task = m_nav->push(m_root);
        QCOMPARE(m_nav->depth(), 1);
        QCOMPARE(await(std::move(task), 3000), Outcome());
        QVERIFY(m_root->isOnTop());
    }

    // First loads hang on this: it must run exactly once, whether asked before or after the page
    // joined the stack, and never again when the page is covered and uncovered.
    void whenFirstMountedRunsOnce_data()
    {
        QTest::addColumn<bool>("askedBeforePush");
        QTest::newRow("asked before the push") << true;
        QTest::newRow("asked once on the stack") << false;
    }

    // Whichever row runs, runs is 1 right after the push-and-ask sequence. If asked after
    // mounting, the callback runs immediately, and it sees the page mounted either way.
    void whenFirstMountedRunsOnce()
    {
        QFETCH(bool, askedBeforePush);
        auto* page = new TestPage(QStringLiteral("loader"));
        int runs = 0;
        bool mountedWhenRun = false;
        const auto ask = [&] {
            page->whenFirstMounted([&] {
                ++runs;
                mountedWhenRun = page->mounted();
            });
        };
        if (askedBeforePush)
            ask();
        QCOMPARE(runs, 0);
        auto task = m_nav->push(page);
        if (!askedBeforePush)
            ask();
        QCOMPARE(runs, 1);
        QVERIFY(mountedWhenRun);
        // Covering and uncovering the page must not run the callback a second time.
        auto cover = m_nav->push(new TestPage(QStringLiteral("cover")));
        m_nav->pop();
        QVERIFY(waitUntil([&] { return page->isOnTop(); }, 3000));
        QCOMPARE(runs, 1);
        m_nav->pop();
    }

private:
    // Puts the running transition at `ms` of its time (ending it when that is past its end);
    // false when none runs.
    bool seekTransition(int ms) const
    {
        // Takes the first QParallelAnimationGroup child of the navigator as the running
        // transition.
        auto* transition = m_nav->findChild<QParallelAnimationGroup*>();
        if (!transition)
            return false;
        transition->setCurrentTime(ms);
        return true;
    }

    // Owned by the test and deleted in cleanup; m_root is handed to the navigator in init.
    Navigator* m_nav = nullptr;
    TestPage* m_root = nullptr;
};

QTEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
