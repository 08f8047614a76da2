/*
 * Tests the app drawer with Qt Test. Two pure lookups, menu path to target and section name to
 * icon, are checked row by row. Every other test builds a Drawer harness, which routes fake
 * service answers and logs a fixture session in. The test then puts a dashboard or portal page on
 * the navigator, opens the drawer over it, and queries widgets by object name and dynamic
 * properties such as "label", "expanded" and "selected". A rebuild can replace the drawer's
 * content, so tests look the drawer up again through drawer() after each wait and call
 * waitForMenus before reading section rows. init puts the motion override back before every test,
 * and the harness restores the shared ui::services() when it is destroyed.
 */
#include "support/page_fixture.h"
#include "data/notifications.h"
#include "screens/dashboard_page.h"
#include "screens/login_page.h"
#include "screens/shared/nav.h"
#include "screens/portal_page.h"
#include "screens/unlock_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/app_drawer.h"
#include "widgets/ui_services.h"
#include "platform/gui/url_launcher.h"
#include "toolkit/icons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::AppDrawer;
using ui::DrawerPlace;
using ui::MenuTarget;

// Registers MenuTarget with the meta-type system so it can be a QTest column type and read back
// with QFETCH.
Q_DECLARE_METATYPE(ui::MenuTarget)

namespace {

// Every item gets id 1, so tests tell items apart by label or path, never by id.
Json item(const char* name, const char* path) { return Json{{"id", 1}, {"name", name}, {"path", path}}; }

// Dashboard, SMS (with the campaign reports), Reports (which also lists the campaign reports).
Json menus()
{
    // Four sections with ids 1 to 4. "/sms/campaigns" sits in both section 2 and section 3, which
    // the expansion tests rely on. Section 3 has an "&" in its name and markup in an item name for
    // the literal-text test. The section named "DashBoard" becomes the dashboard tile rather than
    // a row, so three section rows result.
    Json out = Json::array();
    out.push_back(Json{{"id", 1}, {"name", "DashBoard"}, {"menus", Json::array({item("Overview", "/dashboard")})}});
    out.push_back(Json{{"id", 2},
                       {"name", "SMS"},
                       {"menus", Json::array({item("Send SMS", "/sms/send"), item("Campaign Reports", "/sms/campaigns")})}});
    out.push_back(Json{{"id", 3},
                       {"name", "Reports & Exports"},
                       {"menus", Json::array({item("<b>Campaigns</b>", "/sms/campaigns"), item("Audit", "/audit")})}});
    out.push_back(Json{{"id", 4}, {"name", "Finance"}, {"menus", Json::array({item("Invoices", "/finance/invoices")})}});
    return out;
}

// Per-test harness around the fixture. Members are initialised in declaration order, so `saved`
// copies ui::services() before the constructor body swaps in the recording launcher, and the
// destructor puts the copy back.
struct Drawer {
    Fixture f;
    ui::UiServices saved = ui::services();
    // Records the URLs the drawer would launch. ui::services() points at it until the destructor
    // restores `saved`.
    platform::RecordingUrlLauncher launcher;

    // A nullopt menus answer leaves GET /menus unrouted. The status is written into the login
    // answer's account_status, so "pending" yields a pending account. The routes are set before
    // the login is awaited, so every request it sends meets them, and the session is logged in
    // before any page is built.
    explicit Drawer(std::optional<FakeResponse> menusAnswer = FakeResponse::json(menus()), const char* status = "active")
    {
        ui::services().urlLauncher = &launcher;
        if (menusAnswer)
            f.service.route("GET", at("/menus"), *menusAnswer);
        Json answer = authAnswer({.registered = false});
        answer["account_status"] = status;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(answer));
        f.service.route("POST", at("/auth/logout"), FakeResponse::json(Json::object()));
        test::await(f.session->login(u"ada"_qs, u"pw"_qs));
    }
    ~Drawer() { ui::services() = saved; }

    // resetTo leaves the dashboard as the only page on the navigator. The helper returns only
    // after its loading ends and its entrance has had time to play.
    ui::DashboardPage* home()
    {
        auto* page = new ui::DashboardPage(f.session.get());
        f.nav->resetTo(page);
        // Its start refreshes the session and the menus, which rebuilds an open drawer.
        test::waitUntil([page] { return !page->loading(); });
        // With motion on, its ring and bars grow in for about a second: let them finish first.
        test::spin(toolkit::Motion::reduced() ? 50 : 1300);
        return page;
    }
    // Builds a portal page for one menu item and makes it the only page. Unlike home(), it does
    // not wait for anything.
    ui::PortalPage* portal(const char* name, const char* path)
    {
        auto* page = new ui::PortalPage(f.session.get(), data::MenuItem{QString::fromUtf8(name), QString::fromUtf8(path)});
        f.nav->resetTo(page);
        return page;
    }

    // AppDrawer::open returns a coroutine task, which is kept in `task` so it lives as long as the
    // harness. emplace drops any earlier task, and the events processed afterwards let the drawer
    // be built before it is looked up.
    AppDrawer* open(QWidget* page, DrawerPlace place, std::optional<QString> path = std::nullopt)
    {
        task.emplace(AppDrawer::open(page, f.session.get(), place, std::move(path)));
        QApplication::processEvents();
        return drawer();
    }
    // Looked up fresh on every call because a rebuild may replace what an earlier lookup returned.
    // It returns the first AppDrawer under the navigator, or null when there is none.
    AppDrawer* drawer() const
    {
        QApplication::processEvents();  // a queued rebuild lands before anything is looked up
        return f.nav->findChild<AppDrawer*>();
    }
    // True only while the overlay host's top modal is a drawer. It turns false once the drawer
    // closes or the sign-out dialog takes its place.
    bool drawerOpen() const
    {
        const auto* modal = f.nav->overlays()->topModal();
        return modal && modal->kind() == toolkit::OverlayKind::Drawer;
    }
    // True once a section row exists, that is, once the menus have loaded and been drawn. Each
    // drawer() call inside the predicate also runs queued events.
    bool waitForMenus() const
    {
        return test::waitUntil([this] { return drawer() && drawer()->findChild<QWidget*>(u"sectionRow"_qs); });
    }

    // Declared last, so it is destroyed first, before the launcher and the fixture whose session
    // the task uses.
    std::optional<QCoro::Task<void>> task;
};

// Keeps only the buttons visible relative to the window, which skips items inside collapsed
// sections and hidden widgets.
QList<QAbstractButton*> named(const QWidget* root, const QString& name)
{
    QList<QAbstractButton*> out;
    for (auto* b : root->findChildren<QAbstractButton*>(name))
        if (b->isVisibleTo(root->window()))
            out << b;
    return out;
}

// Matches on the "label" property rather than the button text, without checking visibility, and
// returns the first match or null. Events are processed first so a queued rebuild lands before the
// search.
QAbstractButton* byLabel(const QWidget* root, const QString& name, const QString& label)
{
    QApplication::processEvents();
    for (auto* b : root->findChildren<QAbstractButton*>(name))
        if (b->property("label").toString() == label)
            return b;
    return nullptr;
}

// QVERIFY returns from this helper only. On a null button the failure is recorded and the calling
// test carries on.
void clickButton(QAbstractButton* b)
{
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

}

// init runs before each test function and turns reduced motion on, so entrances do not animate
// unless a test turns motion back on with setOverride(false).
class TestAppDrawer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    void init() { toolkit::Motion::setOverride(true); }

    // The rows show that only the listed paths map to their screens, and only as written. A
    // trailing slash or capital letters fall back to the portal. Integrations is reached both from
    // its full settings path and from the bare word, while "/integration" is not.
    void menuTargets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<MenuTarget>("target");
        QTest::newRow("send") << "/sms/send" << MenuTarget::sendSms;
        QTest::newRow("schedule") << "/sms/schedule" << MenuTarget::scheduleSms;
        QTest::newRow("history") << "/sms/history" << MenuTarget::messageHistory;
        QTest::newRow("system users") << "/system-users" << MenuTarget::systemUsers;
        QTest::newRow("sender ids") << "/sender-ids" << MenuTarget::senderIds;
        QTest::newRow("billing") << "/finance/billings" << MenuTarget::billing;
        QTest::newRow("analytics") << "/analytics" << MenuTarget::analytics;
        QTest::newRow("contacts") << "/contacts" << MenuTarget::contacts;
        QTest::newRow("groups") << "/contacts/groups" << MenuTarget::contactGroups;
        QTest::newRow("trailing slash") << "/sms/send/" << MenuTarget::portal;
        QTest::newRow("capitals") << "/SMS/SEND" << MenuTarget::portal;
        QTest::newRow("empty") << "" << MenuTarget::portal;
        QTest::newRow("integrations page") << "/settings/sms-integrations" << MenuTarget::integrations;
        QTest::newRow("integrations alone") << "integrations" << MenuTarget::integrations;
        QTest::newRow("shorter") << "/integration" << MenuTarget::portal;
    }
    void menuTargets()
    {
        QFETCH(QString, path);
        QFETCH(MenuTarget, target);
        QCOMPARE(ui::menuTarget(path), target);
    }

    // The name match ignores case ("DashBoard", "ADMINISTRATION") but not padding, so " sms" gets
    // the fallback icon like any unknown name.
    void sectionIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("dashboard, mixed case") << "DashBoard" << "dashboard_outlined";
        QTest::newRow("administration") << "ADMINISTRATION" << "admin_panel_settings_outlined";
        QTest::newRow("sms") << "Sms" << "sms_outlined";
        QTest::newRow("contacts") << "contacts" << "people_outline";
        QTest::newRow("analytics") << "Analytics" << "bar_chart_rounded";
        QTest::newRow("finance") << "FINANCE" << "credit_card";
        QTest::newRow("settings") << "Settings" << "settings_outlined";
        QTest::newRow("other") << "Reports" << "apartment_outlined";
        QTest::newRow("padded") << " sms" << "apartment_outlined";
    }
    void sectionIcons()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        // When the full icon name is missing, its fallback drops the last underscore part. For
        // example, "sms_outlined" becomes "sms" and "bar_chart_rounded" becomes "bar_chart".
        QCOMPARE(ui::sectionIcon(name), icon);
        // Every icon the drawer names exists in the icon font (or its plain fallback).
        QVERIFY(toolkit::Icons::has(icon) || toolkit::Icons::has(icon.section(u'_', 0, -2)));
    }

    // A held answer stays unanswered until releaseAll. That leaves the drawer in its loading state
    // long enough to see the spinner.
    void heldMenusShowTheSpinner()
    {
        FakeResponse held = FakeResponse::json(menus());
        held.hold = true;
        Drawer d(held);
        // The held answer means the session has no menus yet when the drawer opens.
        QVERIFY(!d.f.session->menus());
        auto* drawer = d.open(d.home(), DrawerPlace::dashboard);
        QVERIFY(drawer);
        QVERIFY(test::waitUntil([&] { return drawer->findChild<QWidget*>(u"menuSpinner"_qs) != nullptr; }));
        QVERIFY(drawer->findChild<QWidget*>(u"menuSpinner"_qs)->isVisibleTo(drawer));
        QVERIFY(!drawer->findChild<QWidget*>(u"retryMenusTile"_qs));
        // The fixed entries work while the menus load.
        QVERIFY(drawer->findChild<QAbstractButton*>(u"notificationsTile"_qs)->isEnabled());
        // A fresh answer is routed before the held requests are released, and the spinner must be
        // gone once the rows appear.
        d.f.service.route("GET", at("/menus"), FakeResponse::json(menus()));
        d.f.service.releaseAll();
        QVERIFY(d.waitForMenus());
        QVERIFY(!d.drawer()->findChild<QWidget*>(u"menuSpinner"_qs));
    }

    // A 500 with nothing cached leaves the drawer failed. The drawer shows a retry tile in place
    // of the sections but keeps sign-out. A successful retry brings the rows back without closing
    // the drawer.
    void failedLoadOffersRetry()
    {
        Drawer d(FakeResponse::json(500, Json{{"message", "Server Error"}}));
        auto* drawer = d.open(d.home(), DrawerPlace::dashboard);
        QVERIFY(test::waitUntil([&] { return d.drawer()->failed(); }));
        test::spin(20);
        // Looked up through drawer() each time, because reaching the failed state may have rebuilt
        // the content.
        QVERIFY(d.drawer()->findChild<QAbstractButton*>(u"retryMenusTile"_qs));
        QCOMPARE(d.drawer()->findChild<QAbstractButton*>(u"retryMenusTile"_qs)->property("label").toString(),
                 u"Couldn't load menus · Retry"_qs);
        QVERIFY(named(drawer, u"sectionRow"_qs).isEmpty());
        QVERIFY(d.drawer()->findChild<QAbstractButton*>(u"signOutTile"_qs));

        d.f.service.route("GET", at("/menus"), FakeResponse::json(menus()));
        clickButton(d.drawer()->findChild<QAbstractButton*>(u"retryMenusTile"_qs));
        QVERIFY(d.waitForMenus());
        QVERIFY(!d.drawer()->failed());
        QVERIFY(!d.drawer()->findChild<QWidget*>(u"retryMenusTile"_qs));
        QVERIFY(d.drawerOpen());
    }

    // Cached menus show at once, and the failing network answer that follows must not turn the
    // drawer to failed or hide them. The wait for a second GET is not verified, so the test goes
    // on after 2000 ms either way.
    void failureWithCachedMenusKeepsThem()
    {
        Drawer d(FakeResponse::json(500, Json{{"message", "Server Error"}}));
        d.f.api->cache().write(42, u"/menus"_qs, menus());
        auto* drawer = d.open(d.home(), DrawerPlace::dashboard);
        QVERIFY(d.waitForMenus());
        test::waitUntil([&] { return d.f.service.count("GET", at("/menus")) >= 2; }, 2000);
        test::spin(50);
        QVERIFY(!d.drawer()->failed());
        QVERIFY(!drawer->findChild<QWidget*>(u"retryMenusTile"_qs));
        // Four sections minus the one that becomes the dashboard tile.
        QCOMPARE(named(d.drawer(), u"sectionRow"_qs).size(), 3);
    }

    // The section named "DashBoard" becomes the dashboard tile, carrying the service's name and
    // marked selected when opened at the dashboard place. It gets no section row, and its
    // "/dashboard" item is listed nowhere.
    void dashboardSectionIsATile()
    {
        Drawer d;
        d.open(d.home(), DrawerPlace::dashboard);
        QVERIFY(d.waitForMenus());
        auto* tile = d.drawer()->findChild<QAbstractButton*>(u"dashboardTile"_qs);
        QVERIFY(tile);
        QCOMPARE(tile->property("label").toString(), u"DashBoard"_qs);
        QVERIFY(tile->property("selected").toBool());
        QVERIFY(!byLabel(d.drawer(), u"sectionRow"_qs, u"DashBoard"_qs));
        for (auto* sub : d.drawer()->findChildren<QAbstractButton*>(u"menuItem"_qs))
            QVERIFY(sub->property("path").toString() != u"/dashboard");
    }

    // Lists the ids of the sections that should start expanded for each current path. They are
    // compared in sorted order because expanded() is a set.
    void currentPathOpensEverySectionHoldingIt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<qint64>>("expanded");
        QTest::newRow("in two sections") << "/sms/campaigns" << QList<qint64>{2, 3};
        QTest::newRow("in one") << "/finance/invoices" << QList<qint64>{4};
        QTest::newRow("in none") << "/elsewhere" << QList<qint64>{};
    }
    void currentPathOpensEverySectionHoldingIt()
    {
        QFETCH(QString, path);
        QFETCH(QList<qint64>, expanded);
        Drawer d;
        // The temporary QByteArray lives until the end of the full expression, and portal copies
        // it into a QString before then.
        d.open(d.portal("Page", path.toUtf8().constData()), DrawerPlace::other, path);
        QVERIFY(d.waitForMenus());
        // Sorted because expanded() returns an unordered set.
        QList<qint64> open = d.drawer()->expanded().values();
        std::sort(open.begin(), open.end());
        QCOMPARE(open, expanded);
        for (auto* row : d.drawer()->findChildren<QAbstractButton*>(u"sectionRow"_qs))
            QCOMPARE(row->property("expanded").toBool(), expanded.contains(row->property("sectionId").toLongLong()));
        // The current item is marked wherever it is listed.
        int marked = 0;
        for (auto* sub : d.drawer()->findChildren<QAbstractButton*>(u"menuItem"_qs))
            marked += sub->property("selected").toBool() ? 1 : 0;
        // Each holding section lists the current item once. So "/sms/campaigns" marks two items,
        // "/finance/invoices" one, and "/elsewhere" none.
        QCOMPARE(marked, int(expanded.size()));
    }

    // The drawer in windows from narrow to wide, two sections open: every entry lies inside
    // the panel the overlay gives it, and the list ends above the footer's divider.
    void fitsItsPanel_data()
    {
        // The panel is min(AppDrawer::kWidth, window width - 56), so in the 320-wide windows it is
        // at most 264 pixels.
        QTest::addColumn<QSize>("window");
        QTest::newRow("narrow") << QSize(320, 640);
        QTest::newRow("narrow and short") << QSize(320, 420);
        QTest::newRow("wide") << QSize(481, 861);
    }
    void fitsItsPanel()
    {
        QFETCH(QSize, window);
        Drawer d;
        // Both the window and the navigator are resized, so the overlay sizes the panel from the
        // new width.
        d.f.window->resize(window);
        d.f.nav->resize(window);
        d.open(d.portal("Campaigns", "/sms/campaigns"), DrawerPlace::other, u"/sms/campaigns"_qs);
        QVERIFY(d.waitForMenus());
        AppDrawer* drawer = d.drawer();
        QCOMPARE(drawer->expanded(), (QSet<qint64>{2, 3}));
        // Positions are measured only after every entrance animation reports "animating" false.
        QVERIFY(test::waitUntil([&] {
            const auto enters = drawer->findChildren<QWidget*>(u"drawerEnter"_qs);
            return std::none_of(enters.begin(), enters.end(), [](QWidget* e) { return e->property("animating").toBool(); });
        }));
        const int panel = std::min(AppDrawer::kWidth, window.width() - 56);
        QVERIFY(test::waitUntil([&] { return drawer->width() == panel; }));
        QVERIFY(test::waitUntil([&] { return drawer->findChild<QWidget*>(u"drawerContent"_qs)->width() == panel; }));
        QApplication::processEvents();
        // Every visible button must lie in [0, panel) in drawer coordinates. The message names the
        // button and its span on failure.
        for (auto* b : drawer->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(drawer))
                continue;
            const QRect box(b->mapTo(drawer, QPoint()), b->size());
            QVERIFY2(box.left() >= 0 && box.right() < panel,
                     qPrintable(QStringLiteral("%1 spans %2..%3 of %4").arg(b->objectName()).arg(box.left()).arg(box.right()).arg(panel)));
        }
        // Scrolled to its end, the last entry is whole above the divider over "Sign out"; also
        // once one more section opened, its area grown to its full height.
        auto* scroll = drawer->findChild<QScrollArea*>(u"drawerScroll"_qs);
        QVERIFY(scroll);
        // Scrolls to the end, then takes settingsTile as the last list entry. The divider with the
        // greatest y, the lowest on screen, is the one over "Sign out". The check passes when the
        // last entry ends within the viewport, the viewport ends at or above that divider, and the
        // sign-out tile ends inside the drawer.
        const auto listEndsAboveFooter = [&] {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QApplication::processEvents();
            auto* last = drawer->findChild<QAbstractButton*>(u"settingsTile"_qs);
            const auto dividers = drawer->findChildren<QWidget*>(u"glowDivider"_qs);
            const QWidget* divider = *std::max_element(dividers.begin(), dividers.end(), [&](QWidget* a, QWidget* b) {
                return a->mapTo(drawer, QPoint()).y() < b->mapTo(drawer, QPoint()).y();
            });
            const int lastBottom = last->mapTo(drawer, QPoint(0, last->height())).y();
            const QWidget* view = scroll->viewport();
            const int viewBottom = view->mapTo(drawer, QPoint(0, view->height())).y();
            const int dividerTop = divider->mapTo(drawer, QPoint()).y();
            auto* footer = drawer->findChild<QAbstractButton*>(u"signOutTile"_qs);
            return lastBottom <= viewBottom && viewBottom <= dividerTop
                && footer->mapTo(drawer, QPoint(0, footer->height())).y() <= drawer->height();
        };
        QVERIFY(listEndsAboveFooter());
        // Motion is turned on so opening Finance plays its growth. The wait treats maximumHeight
        // back at QWIDGETSIZE_MAX, with the items visible, as the end of that growth.
        toolkit::Motion::setOverride(false);
        clickButton(byLabel(drawer, u"sectionRow"_qs, u"Finance"_qs));
        QVERIFY(test::waitUntil([&] {
            auto* items = byLabel(drawer, u"sectionRow"_qs, u"Finance"_qs)->parentWidget()->findChild<QWidget*>(u"sectionItems"_qs);
            return items->maximumHeight() == QWIDGETSIZE_MAX && items->isVisible();
        }));
        QVERIFY(test::waitUntil(listEndsAboveFooter));
        // When the environment variable names a directory, a screenshot per window size is saved
        // there.
        const QString out = qEnvironmentVariable("VORNIX_TEST_PNG_DIR");
        if (!out.isEmpty())
            drawer->grab().save(QStringLiteral("%1/drawer-%2x%3.png").arg(out).arg(window.width()).arg(window.height()));
    }

    // From the keyboard alone: every entry is named for readers, Tab walks the entries top to
    // bottom (also after a section opened), the entry with the focus shows its ring, and Space
    // or Enter act on it.
    void keyboard_data()
    {
        QTest::addColumn<bool>("openAnother");
        QTest::addColumn<int>("key");
        QTest::newRow("as built, Enter") << false << int(Qt::Key_Return);
        QTest::newRow("a section opened, Space") << true << int(Qt::Key_Space);
    }
    void keyboard()
    {
        QFETCH(bool, openAnother);
        QFETCH(int, key);
        Drawer d;
        // The window must be shown and active for focus changes and key events to reach the
        // drawer's buttons.
        d.f.window->show();
        QVERIFY(QTest::qWaitForWindowActive(d.f.window.get()));
        d.open(d.portal("Campaigns", "/sms/campaigns"), DrawerPlace::other, u"/sms/campaigns"_qs);
        QVERIFY(d.waitForMenus());
        AppDrawer* drawer = d.drawer();
        if (openAnother) {
            clickButton(byLabel(drawer, u"sectionRow"_qs, u"Finance"_qs));
            QVERIFY(test::waitUntil([&] { return drawer->expanded().contains(4); }));
            // Gives the opened section time to grow before entries are collected, so its items
            // count as visible.
            test::spin(400);  // the area grows
        }
        QList<QAbstractButton*> entries;
        for (auto* b : drawer->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(drawer))
                entries << b;
        for (auto* b : entries) {
            // The account card exposes its accessible name through its "name" property. Every
            // other entry uses "label".
            const QString label = b->property(b->objectName() == u"accountCard" ? "name" : "label").toString();
            QCOMPARE(b->accessibleName(), label);
        }
        // Sorted by vertical position, so the Tab loop checks that the focus chain follows the
        // visual order from the account card down to sign-out.
        std::sort(entries.begin(), entries.end(), [drawer](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(drawer, QPoint()).y() < b->mapTo(drawer, QPoint()).y();
        });
        QCOMPARE(entries.first()->objectName(), u"accountCard"_qs);
        QCOMPARE(entries.last()->objectName(), u"signOutTile"_qs);
        entries.first()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < entries.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), entries[i]);
        }
        // The ring: along its left edge, outside where the entry's own highlight goes, the
        // focused entry draws what it does not draw without the focus.
        QAbstractButton* tile = drawer->findChild<QAbstractButton*>(u"notificationsTile"_qs);
        tile->setFocus(Qt::TabFocusReason);
        const QImage ringed = tile->grab().toImage();
        tile->clearFocus();
        const QImage plain = tile->grab().toImage();
        // A strip 6 pixels wide along the left edge, inset 8 pixels top and bottom. For a 48-pixel
        // tile it is x 0..5, y 8..39.
        const QRect edge(0, 8, 6, tile->height() - 16);
        QVERIFY(ringed.copy(edge) != plain.copy(edge));
        tile->setFocus(Qt::TabFocusReason);
        // The pressed key activates the notifications tile, and the drawer must close as a result.
        QTest::keyClick(tile, Qt::Key(key));
        QVERIFY(test::waitUntil([&] { return !d.drawerOpen(); }));
    }

    // At "/sms/campaigns", sections 2 and 3 start open. Closing SMS (2) and opening Finance (4)
    // leaves {3, 4}, and a rebuild must keep exactly that set.
    void togglesSurviveRebuilds()
    {
        Drawer d;
        d.open(d.portal("Campaigns", "/sms/campaigns"), DrawerPlace::other, u"/sms/campaigns"_qs);
        QVERIFY(d.waitForMenus());
        clickButton(byLabel(d.drawer(), u"sectionRow"_qs, u"SMS"_qs));         // closes
        clickButton(byLabel(d.drawer(), u"sectionRow"_qs, u"Finance"_qs));     // opens
        QCOMPARE(d.drawer()->expanded(), (QSet<qint64>{3, 4}));
        // A session notification rebuilds the drawer, a queued and single rebuild.
        AppDrawer* drawer = d.drawer();
        auto* before = drawer->findChild<QWidget*>(u"drawerContent"_qs);
        data::AppUser user = d.f.session->info()->user;
        user.name = u"Ada King"_qs;
        // Two updates in a row, yet the content pointer is unchanged right after. That shows the
        // rebuild is queued, not run inside updateUser.
        d.f.session->updateUser(user);
        d.f.session->updateUser(user);
        QCOMPARE(drawer->findChild<QWidget*>(u"drawerContent"_qs), before);  // not under the caller
        QVERIFY(test::waitUntil([&] {
            auto* card = d.drawer()->findChild<QAbstractButton*>(u"accountCard"_qs);
            return card && card->property("name").toString() == u"Ada King";
        }));
        QCOMPARE(d.drawer()->expanded(), (QSet<qint64>{3, 4}));
        QVERIFY(!byLabel(d.drawer(), u"sectionRow"_qs, u"SMS"_qs)->property("expanded").toBool());
        QVERIFY(byLabel(d.drawer(), u"sectionRow"_qs, u"Finance"_qs)->property("expanded").toBool());
    }

    // A pending account shows its three rows dimmed to 0.45 and locked. None start expanded,
    // clicks do not open them, and no item is visible. The dashboard, profile and sign-out tiles
    // stay enabled.
    void pendingAccountLocksSections()
    {
        Drawer d(FakeResponse::json(menus()), "pending");
        d.open(d.portal("Campaigns", "/sms/campaigns"), DrawerPlace::other, u"/sms/campaigns"_qs);
        QVERIFY(d.waitForMenus());
        const auto rows = d.drawer()->findChildren<QAbstractButton*>(u"sectionRow"_qs);
        QCOMPARE(rows.size(), 3);
        for (auto* row : rows) {
            QCOMPARE(row->property("opacity").toDouble(), 0.45);
            QVERIFY(row->property("locked").toBool());
            QVERIFY(!row->property("expanded").toBool());  // not even the current page's
        }
        clickButton(byLabel(d.drawer(), u"sectionRow"_qs, u"Finance"_qs));
        QVERIFY(!byLabel(d.drawer(), u"sectionRow"_qs, u"Finance"_qs)->property("expanded").toBool());
        AppDrawer* opened = d.drawer();
        for (auto* sub : opened->findChildren<QAbstractButton*>(u"menuItem"_qs))
            QVERIFY(!sub->isVisibleTo(opened));
        QVERIFY(d.drawer()->findChild<QAbstractButton*>(u"dashboardTile"_qs)->isEnabled());
        QVERIFY(d.drawer()->findChild<QAbstractButton*>(u"profileTile"_qs)->isEnabled());
        QVERIFY(d.drawer()->findChild<QAbstractButton*>(u"signOutTile"_qs)->isEnabled());
    }

    // The badge is empty for zero, shows the count up to nine, and shows "9+" from ten.
    void unreadBadge_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("nine") << 9 << "9";
        QTest::newRow("ten") << 10 << "9+";
    }
    void unreadBadge()
    {
        QFETCH(int, unread);
        QFETCH(QString, badge);
        Drawer d;
        // The first count marks what is there as seen; newer notices count.
        d.f.api->cache().write(42, u"/notifications"_qs, Json::array({Json{{"id", 100}, {"title", "Old"}}}));
        test::await(d.f.session->notices().refresh());
        d.open(d.home(), DrawerPlace::dashboard);
        auto* tile = d.drawer()->findChild<QAbstractButton*>(u"notificationsTile"_qs);
        QCOMPARE(tile->property("badgeText").toString(), QString());
        Json list = Json::array();
        for (int i = 1; i <= unread; ++i)
            list.push_back(Json{{"id", 100 + i}, {"title", "New"}});
        d.f.api->cache().write(42, u"/notifications"_qs, list);
        test::await(d.f.session->notices().refresh());
        QCOMPARE(d.f.session->notices().unread(), qint64(unread));
        // Looked up again because the refresh may have rebuilt the drawer's content.
        tile = d.drawer()->findChild<QAbstractButton*>(u"notificationsTile"_qs);
        QCOMPARE(tile->property("badgeText").toString(), badge);
    }

    // Service text stays literal. The accessible name keeps the "&", no mnemonic shortcut is made
    // from it, and the markup item's label holds the raw tags. Any QLabel showing "Campaigns" must
    // use plain-text format.
    void serviceTextIsLiteral()
    {
        Drawer d;
        d.open(d.portal("Campaigns", "/sms/campaigns"), DrawerPlace::other, u"/sms/campaigns"_qs);
        QVERIFY(d.waitForMenus());
        auto* section = byLabel(d.drawer(), u"sectionRow"_qs, u"Reports & Exports"_qs);
        QVERIFY(section);
        QCOMPARE(section->accessibleName(), u"Reports & Exports"_qs);
        // No mnemonic taken from the service's "&".
        QVERIFY(section->shortcut().isEmpty());
        QVERIFY(byLabel(d.drawer(), u"menuItem"_qs, u"<b>Campaigns</b>"_qs));
        for (auto* label : d.drawer()->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText || !label->text().contains(u"Campaigns"),
                     qPrintable(label->objectName()));
    }

    void entranceAnimation_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("reduced motion") << true;
        QTest::newRow("motion") << false;
    }
    void entranceAnimation()
    {
        QFETCH(bool, reduced);
        toolkit::Motion::setOverride(reduced);
        // Adds 14 sections (ids 10 to 23) to the four base ones. With "DashBoard" made a tile, 17
        // section rows result. Both the route and the cache hold this list.
        Json many = menus();
        for (int i = 0; i < 14; ++i)
            many.push_back(Json{{"id", 10 + i},
                                {"name", QStringLiteral("Area %1").arg(i).toStdString()},
                                {"menus", Json::array({item("Page", "/x")})}});
        Drawer d(FakeResponse::json(many));
        d.f.api->cache().write(42, u"/menus"_qs, many);
        d.open(d.home(), DrawerPlace::dashboard);
        QVERIFY(d.waitForMenus());
        test::spin(20);
        const auto enters = d.drawer()->findChildren<QWidget*>(u"drawerEnter"_qs);
        int topLevel = 0;
        int maxIndex = 0;
        // Entries inside a section's items are left out. Only top-level entrances are counted, and
        // their largest enterIndex is kept.
        for (QWidget* e : enters) {
            const bool inSection = e->parentWidget() && e->parentWidget()->objectName() == u"sectionItems";
            if (!inSection) {
                ++topLevel;
                maxIndex = std::max(maxIndex, e->property("enterIndex").toInt());
            }
        }
        if (reduced) {
            QCOMPARE(topLevel, 0);
        } else {
            // Header, card, dashboard, 17 sections, three fixed entries, footer.
            QCOMPARE(topLevel, 24);
            // 24 entries enter, yet the index goes no higher than 12. The footer is among those at
            // 12, so its duration is 320 + 40 * 12 = 800 ms.
            QCOMPARE(maxIndex, 12);
            auto* footer = d.drawer()->findChild<QWidget*>(u"signOutTile"_qs)->parentWidget();
            QCOMPARE(footer->property("enterIndex").toInt(), 12);
            QCOMPARE(footer->property("enterDurationMs").toInt(), 320 + 40 * 12);
        }
        // The items of a section slide in when it opens, whatever the motion setting. A session
        // notice that changes nothing the drawer shows (the dashboard's refresh, say) does not
        // rebuild it and cut them short.
        clickButton(byLabel(d.drawer(), u"sectionRow"_qs, u"SMS"_qs));
        test::await(d.f.session->refresh());
        int slid = 0;
        // drawer() lets queued events run: looked up once, so no rebuild frees what the loop holds.
        AppDrawer* opened = d.drawer();
        // "animating" is set only on an entry that slides in (true while it moves, then false),
        // so a slow run that has already finished them counts them too.
        for (QWidget* e : opened->findChildren<QWidget*>(u"drawerEnter"_qs))
            if (e->parentWidget()->objectName() == u"sectionItems" && e->property("animating").isValid()
                && e->isVisibleTo(opened))
                ++slid;
        QCOMPARE(slid, 2);
        // Once in, no opacity effect is left behind.
        QVERIFY(test::waitUntil([&] {
            for (QWidget* e : d.drawer()->findChildren<QWidget*>(u"drawerEnter"_qs))
                if (e->graphicsEffect())
                    return false;
            return true;
        }));
    }

    // Rows cover pushing from the home page, replacing a portal page, and taps that only close the
    // drawer: the dashboard tile at home and the current item on its own page.
    void navigation_data()
    {
        QTest::addColumn<bool>("fromHome");
        QTest::addColumn<QString>("tap");  // label of a menu item, or a tile's name
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("topPath");  // empty: the page stayed; "class:" names the page's own type
        QTest::newRow("home: item pushes") << true << "Invoices" << 2 << "/finance/invoices";
        QTest::newRow("home: profile pushes") << true << "profileTile" << 2 << "class:vornix::ui::ProfilePage";
        QTest::newRow("home: dashboard tile only closes") << true << "dashboardTile" << 1 << "";
        QTest::newRow("portal: item replaces") << false << "Invoices" << 1 << "/finance/invoices";
        QTest::newRow("portal: current item only closes") << false << "Campaign Reports" << 1 << "";
        QTest::newRow("portal: settings replaces") << false << "settingsTile" << 1 << "class:vornix::ui::SettingsPage";
        QTest::newRow("portal: notifications replaces") << false << "notificationsTile" << 1
                                                        << "class:vornix::ui::NotificationsPage";
    }
    void navigation()
    {
        QFETCH(bool, fromHome);
        QFETCH(QString, tap);
        QFETCH(int, depth);
        QFETCH(QString, topPath);
        Drawer d;
        QPointer<toolkit::Page> page;
        if (fromHome)
            page = d.home();
        else
            page = d.portal("Campaign Reports", "/sms/campaigns");
        test::spin(20);
        d.open(page, fromHome ? DrawerPlace::dashboard : DrawerPlace::other,
               fromHome ? std::nullopt : std::optional<QString>(u"/sms/campaigns"_qs));
        QVERIFY(d.waitForMenus());
        // Finance (id 4) is not expanded in either start state here, so Invoices is made reachable
        // by opening it.
        if (!d.drawer()->expanded().contains(4))
            clickButton(byLabel(d.drawer(), u"sectionRow"_qs, u"Finance"_qs));
        test::spin(300);  // the section has grown
        // Looked up after the wait: a late menu answer rebuilds the drawer's content.
        QAbstractButton* target = tap.endsWith(u"Tile") ? d.drawer()->findChild<QAbstractButton*>(tap)
                                                        : byLabel(d.drawer(), u"menuItem"_qs, tap);
        QVERIFY(target);
        // Two quick taps navigate once.
        target->click();
        target->click();
        QVERIFY(test::waitUntil([&] { return !d.drawerOpen(); }));
        test::spin(50);
        // When only the drawer closed, the same page is still on top. For "class:" rows, mid(6)
        // strips the six-character prefix to get the class name, and from home the home page stays
        // at the bottom. A portal page is replaced, so its QPointer is no longer on the stack.
        QCOMPARE(d.f.nav->depth(), depth);
        if (topPath.isEmpty()) {
            QCOMPARE(d.f.nav->top(), page.data());
        } else if (topPath.startsWith(u"class:")) {
            QVERIFY(d.f.nav->top());
            QCOMPARE(QString::fromLatin1(d.f.nav->top()->metaObject()->className()), topPath.mid(6));
            if (fromHome)
                QCOMPARE(d.f.nav->pages().first(), page.data());
        } else {
            auto* top = qobject_cast<ui::PortalPage*>(d.f.nav->top());
            QVERIFY(top);
            QCOMPARE(top->item().path, topPath);
            if (fromHome)
                QCOMPARE(d.f.nav->pages().first(), page.data());
            else
                QVERIFY(!d.f.nav->contains(page));
        }
    }

    // The portal page is pushed over, giving depth 2. The dashboard tile from there must leave a
    // dashboard page alone on the stack.
    void dashboardTileFromAnotherPageGoesHome()
    {
        Drawer d;
        auto* page = d.portal("Invoices", "/finance/invoices");
        [[maybe_unused]] auto above = d.f.nav->push(new ui::PortalPage(d.f.session.get(), {u"Audit"_qs, u"/audit"_qs}));
        d.open(d.f.nav->top(), DrawerPlace::other, u"/audit"_qs);
        QVERIFY(d.waitForMenus());
        clickButton(d.drawer()->findChild<QAbstractButton*>(u"dashboardTile"_qs));
        QVERIFY(test::waitUntil([&] { return qobject_cast<ui::DashboardPage*>(d.f.nav->top()) != nullptr; }));
        QCOMPARE(d.f.nav->depth(), 1);
        Q_UNUSED(page);
    }

    void signOut_data()
    {
        QTest::addColumn<QString>("answer");  // cancel, scrim, escape, confirm
        QTest::addColumn<bool>("quickSignIn");
        QTest::addColumn<bool>("offline");
        QTest::newRow("cancel") << "cancel" << false << false;
        QTest::newRow("scrim") << "scrim" << false << false;
        QTest::newRow("escape") << "escape" << false << false;
        QTest::newRow("confirm: sign-in page") << "confirm" << false << false;
        QTest::newRow("confirm: unlock page") << "confirm" << true << false;
        QTest::newRow("confirm, service gone") << "confirm" << false << true;
    }
    // Sign-out always asks first. The dialog replaces the drawer as the top modal, and only
    // "confirm" posts a logout and clears the session.
    void signOut()
    {
        QFETCH(QString, answer);
        QFETCH(bool, quickSignIn);
        QFETCH(bool, offline);
        std::optional<Drawer> holder;
        holder.emplace();
        Drawer& d = *holder;
        // A quick sign-in with a PIN and a second login leave a saved account, which decides where
        // confirming leads.
        if (quickSignIn) {
            d.f.arrangeQuickSignIn(User{}, u"2468"_qs);
            d.f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(User{})));
            test::await(d.f.session->login(u"ada"_qs, u"pw"_qs));
            QVERIFY(d.f.session->savedAccount());
        }
        // A dropped answer never arrives, standing for a service that is unreachable.
        if (offline) {
            FakeResponse never = FakeResponse::json(Json::object());
            never.drop = true;
            d.f.service.route("POST", at("/auth/logout"), never);
        }
        QVERIFY(d.open(d.home(), DrawerPlace::dashboard));
        clickButton(d.drawer()->findChild<QAbstractButton*>(u"signOutTile"_qs));
        QVERIFY(test::waitUntil([&] { return d.f.nav->findChild<QWidget*>(u"signOutDialog"_qs) != nullptr; }));
        auto* dialog = d.f.nav->findChild<QWidget*>(u"signOutDialog"_qs);
        QVERIFY(!d.drawerOpen());
        QCOMPARE(dialog->findChild<QLabel*>(u"signOutTitle"_qs)->text(), u"Sign out?"_qs);
        QCOMPARE(dialog->findChild<QLabel*>(u"signOutText"_qs)->text(), u"Next time, sign in with your PIN or Face ID."_qs);
        // Lets the dialog settle before it is answered.
        test::spin(200);
        if (answer == u"cancel") {
            clickButton(dialog->findChild<QPushButton*>(u"signOutCancel"_qs));
        } else if (answer == u"scrim") {
            auto* layer = d.f.nav->overlays()->topModal();
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (answer == u"escape") {
            QTest::keyClick(d.f.nav->overlays()->topModal(), Qt::Key_Escape);
        } else {
            clickButton(dialog->findChild<QPushButton*>(u"signOutConfirm"_qs));
        }
        // Cancel, a scrim click and Escape all keep the session and the dashboard, and no logout
        // request is sent.
        if (answer != u"confirm") {
            test::spin(300);
            QVERIFY(d.f.session->info().has_value());
            QVERIFY(qobject_cast<ui::DashboardPage*>(d.f.nav->top()));
            QCOMPARE(d.f.service.count("POST", at("/auth/logout")), 0);
            return;
        }
        // After confirming, the session is cleared even with the service gone. The only page is
        // the unlock page when an account was saved, and the sign-in page otherwise.
        QVERIFY(test::waitUntil([&] {
            return qobject_cast<ui::LoginPage*>(d.f.nav->top()) || qobject_cast<ui::UnlockPage*>(d.f.nav->top());
        }));
        QCOMPARE(qobject_cast<ui::UnlockPage*>(d.f.nav->top()) != nullptr, quickSignIn);
        QCOMPARE(d.f.nav->depth(), 1);
        QVERIFY(!d.f.session->info());
        QVERIFY(d.f.service.count("POST", at("/auth/logout")) >= 1);
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TestAppDrawer)
#include "tst_app_drawer.moc"
