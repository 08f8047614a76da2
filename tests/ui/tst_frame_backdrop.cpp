// The service pages draw their body over the network backdrop: wherever no control of a page
// covers it, the backdrop shows as it is. A scroll area's content fills itself with the window
// colour unless told not to, which hid the backdrop behind whole pages.
#include "support/page_fixture.h"
#include "screens/request_sender_id_page.h"
#include "screens/schedule_sms_page.h"
#include "screens/send_sms_page.h"
#include "screens/sender_ids_page.h"
#include "toolkit/clock.h"
#include "widgets/comm_network.h"
#include "widgets/dashboard/common.h"
#include "widgets/sms_widgets.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QtTest>

using namespace vornix;
using namespace page_test;

namespace {

// This is a global so that the capture-free lambda given to Clock::setOverride can read it; each
// row sets it before installing the override.
QDateTime clockAt;

// Widgets that only hold others: scroll areas with their viewports and contents, stacks and the
// glass. Where nothing else stands over the backdrop, it must show as it is.
bool isContainer(const QWidget* w)
{
    if (qobject_cast<const QScrollArea*>(w) || qobject_cast<const QStackedWidget*>(w) || qobject_cast<const ui::PanelGlass*>(w))
        return true;
    const QWidget* parent = w->parentWidget();
    // The viewport of a scroll area is matched by its object name.
    if (w->objectName() == u"qt_scrollarea_viewport")
        return true;
    // A scroll area's content widget has the viewport as its parent, so its grandparent is the
    // scroll area, and that area's widget() is the content itself.
    const auto* area = parent ? qobject_cast<const QScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->widget() == w;
}

// A plain widget that draws nothing of its own (the pages' wrappers around their content).
bool isPlain(const QWidget* w)
{
    // The exact meta-object must match, so any QWidget subclass counts as drawing something even
    // if it paints nothing.
    return w->metaObject() == &QWidget::staticMetaObject && !w->autoFillBackground()
           && !w->testAttribute(Qt::WA_StyledBackground) && w->styleSheet().isEmpty();
}

}

class TestFrameBackdrop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void bodyShowsTheBackdrop_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("send SMS") << "send";
        QTest::newRow("schedule SMS, new schedule") << "schedule";
        QTest::newRow("schedule SMS, scheduled") << "scheduled";
        QTest::newRow("sender IDs") << "senders";
        QTest::newRow("request a sender ID") << "request";
    }
    void bodyShowsTheBackdrop()
    {
        QFETCH(QString, page);
        clockAt = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
        toolkit::Clock::setOverride([] { return clockAt; });
        // The guard clears the clock override even when a QVERIFY below returns early.
        auto restore = qScopeGuard([] { toolkit::Clock::setOverride({}); });
        Fixture f;
        f.signIn();
        // Every route the five pages might load is answered, so each page can reach its loaded
        // state whichever row runs.
        f.service.route("GET", at("/sms/senders"),
                        FakeResponse::json(Json{{"transactional", Json::array({{{"id", 7}, {"sender_id", "LankaSpice"}}})},
                                                {"promotional", Json::array()}}));
        f.service.route("GET", at("/sms/schedule/meta"),
                        FakeResponse::json(Json{{"groups", Json::array({{{"id", 3}, {"name", "Spice Lovers"}}})},
                                                {"senders", Json::array({{{"id", 9}, {"sender_id", "SpiceDeals"}}})},
                                                {"window", {{"start", "08:00"}, {"end", "19:30"}}}}));
        f.service.route("GET", at("/sms/schedule"),
                        FakeResponse::json(Json::array({{{"group_name", "Spice Lovers"}, {"sender_id", "SpiceDeals"},
                                                         {"sch_date", "2025-03-06"}, {"sch_time", "09:30"},
                                                         {"status", "Scheduled"}, {"msg", "Deal"}}})));
        f.service.route("GET", at("/sender-ids"),
                        FakeResponse::json(Json::array({{{"id", 1}, {"sender_id", "ALPHA"}, {"status", "active"}}})));
        f.service.route("GET", at("/sender-id-fees/info"), FakeResponse::json(Json::object()));
        ui::SmsScaffold* scaffold = nullptr;
        // Each page signals that it has loaded in its own way. Two pages are searched for their
        // SmsScaffold with findChild, and the others hand it out through scaffold().
        if (page == u"request") {
            auto* p = new ui::RequestSenderIdPage(f.session.get());
            f.nav->resetTo(p);
            QVERIFY(test::waitUntil([&] { return p->feeInfo().has_value() || p->error().has_value(); }));
            scaffold = p->findChild<ui::SmsScaffold*>();
        } else if (page == u"send") {
            auto* p = new ui::SendSmsPage(f.session.get());
            f.nav->resetTo(p);
            QVERIFY(test::waitUntil([&] { return p->senders().has_value(); }));
            scaffold = p->findChild<ui::SmsScaffold*>();
        } else if (page == u"senders") {
            auto* p = new ui::SenderIdsPage(f.session.get());
            f.nav->resetTo(p);
            QVERIFY(test::waitUntil([&] { return p->items().has_value(); }));
            scaffold = p->scaffold();
        } else {
            auto* p = new ui::ScheduleSmsPage(f.session.get());
            f.nav->resetTo(p);
            QVERIFY(test::waitUntil([&] { return p->meta() && p->schedules(); }));
            // Index 1 switches the schedule page from its new-schedule form to the scheduled list.
            if (page == u"scheduled")
                p->findChild<QTabBar*>()->setCurrentIndex(1);
            scaffold = p->scaffold();
        }
        QVERIFY(scaffold);
        // The short spin lets layout and painting settle before the grabs.
        test::spin(50);
        ui::NetworkBackground* background = scaffold->background();
        const QImage shown = background->grab().toImage();
        // shown is the background with everything on it, and backdrop is the network alone; both
        // must be the same size for the pixel comparison.
        const QImage backdrop = background->network()->grab().toImage();
        QCOMPARE(shown.size(), backdrop.size());
        int checked = 0;
        int hidden = 0;
        // Every third pixel in each direction is sampled, about a ninth of the area.
        for (int y = 0; y < shown.height(); y += 3) {
            for (int x = 0; x < shown.width(); x += 3) {
                // Only where nothing but containers stands between the backdrop and the eye.
                QWidget* top = background->childAt(x, y);
                // A null childAt, meaning the background itself is at that point, leaves bare
                // false and skips the point.
                bool bare = top && isContainer(top);
                // Every ancestor up to the background must be a container or a plain wrapper. One
                // card or styled widget on the way means something stands over the backdrop, so
                // the point is skipped.
                for (QWidget* w = top ? top->parentWidget() : nullptr; bare && w && w != background; w = w->parentWidget())
                    bare = isContainer(w) || isPlain(w);
                if (!bare)
                    continue;
                ++checked;
                if (shown.pixel(x, y) != backdrop.pixel(x, y))
                    ++hidden;
            }
        }
        // Requiring over 2000 checked points keeps the test from passing on a page that covers
        // nearly all of its backdrop.
        QVERIFY2(checked > 2000, qPrintable(QString::number(checked)));
        // Fewer than one checked point in 200 may differ: with 3000 checked, 14 differing points
        // pass (2800 < 3000) and 15 fail.
        QVERIFY2(hidden * 200 < checked, qPrintable(QStringLiteral("%1 of %2 points hide the backdrop").arg(hidden).arg(checked)));
    }
};

// QTEST_MAIN creates a full application, which the widgets and grabs need.
QTEST_MAIN(TestFrameBackdrop)
#include "tst_frame_backdrop.moc"
