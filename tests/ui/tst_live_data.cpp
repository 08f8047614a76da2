/*
 * Checks that LiveData, attached to a page, turns the ApiClient's dataVersionChanged signal into
 * calls of the page's reload callback. Rises that arrive before the event loop runs merge into one
 * reload, and a page covered by another still reloads. A page popped before its reload runs never
 * reloads, and a page not on the navigator ignores rises. init gives every test a fresh client and
 * navigator, and cleanup destroys them in the reverse order.
 */
#include "data/api_client.h"
#include "platform/preference_store.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "wait.h"
#include "widgets/live_data.h"

#include <QtTest>

using namespace vornix;

namespace {

struct CountingPage : toolkit::Page {
    CountingPage(data::ApiClient* api)
    {
        new ui::LiveData(this, api, [this] { ++reloads; });
    }
    int reloads = 0;
};

}

class TestLiveData : public QObject {
    Q_OBJECT
    platform::MemoryPreferenceStore prefs;
    std::unique_ptr<data::ApiClient> api;
    std::unique_ptr<toolkit::Navigator> nav;

    // Each rise announces a version one above the client's current one.
    void rise() { Q_EMIT api->dataVersionChanged(api->dataVersion() + 1); }
    void settle() { test::spin(20); }

private Q_SLOTS:
    void initTestCase() { toolkit::Motion::setOverride(true); }
    void init()
    {
        data::ApiClientOptions o;
        o.baseUrl = u"http://127.0.0.1:9/api/app/v1"_qs;
        o.appKey = QString(64, u'a');
        api = std::make_unique<data::ApiClient>(&prefs, o);
        nav = std::make_unique<toolkit::Navigator>();
        nav->resize(480, 860);
        nav->show();
    }
    void cleanup()
    {
        // The navigator, with its pages and their LiveData, goes before the client they listen to.
        nav.reset();
        api.reset();
    }

    void bursts_data()
    {
        QTest::addColumn<int>("rises");
        QTest::addColumn<bool>("settleBetween");
        QTest::addColumn<int>("expected");
        // Worked cases: three rises with no event loop between them give one reload, while two
        // rises with a settle between them give two.
        QTest::newRow("three rises in one run") << 3 << false << 1;
        QTest::newRow("two rises with a reload between") << 2 << true << 2;
        QTest::newRow("one rise") << 1 << false << 1;
    }
    void bursts()
    {
        QFETCH(int, rises);
        QFETCH(bool, settleBetween);
        QFETCH(int, expected);
        auto* page = new CountingPage(api.get());
        nav->resetTo(page);
        settle();
        for (int i = 0; i < rises; ++i) {
            rise();
            if (settleBetween)
                settle();
        }
        settle();
        QCOMPARE(page->reloads, expected);
    }

    void coveredPagesReloadEachOnce()
    {
        auto* below = new CountingPage(api.get());
        auto* above = new CountingPage(api.get());
        nav->resetTo(below);
        auto pushed = nav->push(above);
        settle();
        // The lower page is covered, yet it still gets exactly one reload for two quick rises.
        QVERIFY(below->covered());
        rise();
        rise();
        settle();
        QCOMPARE(below->reloads, 1);
        QCOMPARE(above->reloads, 1);
    }

    void poppedBeforeTheReloadRuns()
    {
        auto* below = new CountingPage(api.get());
        auto* above = new CountingPage(api.get());
        nav->resetTo(below);
        auto pushed = nav->push(above);
        settle();
        QPointer<CountingPage> watch(above);
        rise();
        nav->pop();
        settle();
        QCOMPARE(below->reloads, 1);
        // The popped page may already be deleted. If it still exists, it must not have reloaded,
        // and QTRY_VERIFY then waits for its deletion.
        QVERIFY(!watch || watch->reloads == 0);
        QTRY_VERIFY(!watch);
        rise();  // nothing listens for the deleted page any more
        settle();
        QCOMPARE(below->reloads, 2);
    }

    void pageOffTheStackIgnoresRises()
    {
        // This page is never handed to the navigator, so the rise reaches no reload.
        CountingPage loose(api.get());
        rise();
        settle();
        QCOMPARE(loose.reloads, 0);
    }
};

QTEST_MAIN(TestLiveData)
#include "tst_live_data.moc"
