/*
 * Tests of the page that opens a menu entry's path in the web portal through the platform URL
 * launcher. Portal swaps a recording launcher and a fixed portal base into the global ui services
 * for one test and restores the earlier services when destroyed. The tests check the icon chosen
 * for each path, which addresses a press opens, portalUrl's rules for joining base and path, and
 * that the page stays unchanged whatever the launcher does.
 */
#include "support/page_fixture.h"
#include "platform/gui/url_launcher.h"
#include "screens/shared/nav.h"
#include "screens/portal_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/comm_network.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;

namespace {

const QString base = QStringLiteral("https://portal.example.test");

struct Portal {
    Fixture f;
    // Members are initialised in declaration order before the constructor body runs, so saved
    // holds the services before they are changed.
    ui::UiServices saved = ui::services();
    platform::RecordingUrlLauncher launcher;

    Portal()
    {
        ui::services().urlLauncher = &launcher;
        ui::services().portalBaseUrl = base;
        f.signIn();
    }
    // Restores the services so later tests in the same process do not see this launcher or base.
    ~Portal() { ui::services() = saved; }

    ui::PortalPage* show(const QString& name, const QString& path)
    {
        auto* page = new ui::PortalPage(f.session.get(), data::MenuItem{name, path});
        f.nav->resetTo(page);
        // Lets the page build and lay out before tests look up its children.
        QApplication::processEvents();
        return page;
    }
    void press(ui::PortalPage* page)
    {
        auto* button = page->findChild<QPushButton*>(u"openInPortalButton"_qs);
        QVERIFY(button);
        QCOMPARE(button->text(), u"Open in web portal"_qs);
        QTest::mouseClick(button, Qt::LeftButton);
        // Gives the launch time to happen before the launcher's records are read.
        test::spin(30);
    }
};

}

class TestPortalPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void opensThePathOnThePortal_data()
    {
        QTest::addColumn<QString>("path");
        // The icon depends on the first non-empty path piece and is case-sensitive: "/Finance"
        // falls back to open_in_browser, while "//contacts" still gets people_outline.
        QTest::addColumn<QString>("opened");  // empty: nothing opens
        QTest::addColumn<QString>("icon");
        QTest::newRow("finance") << "/finance/invoices" << base + "/finance/invoices" << "credit_card";
        QTest::newRow("capital letter") << "/Finance/invoices" << base + "/Finance/invoices" << "open_in_browser";
        QTest::newRow("single slash") << "/" << base + "/" << "open_in_browser";
        QTest::newRow("empty path") << "" << base << "open_in_browser";
        // The query and fragment, including the encoded %2B, reach the launcher unchanged.
        QTest::newRow("query and fragment") << "/sms/campaigns?tab=2&x=a%2Bb#top"
                                            << base + "/sms/campaigns?tab=2&x=a%2Bb#top" << "sms_outlined";
        QTest::newRow("sender ids") << "/sender-ids/letter" << base + "/sender-ids/letter" << "sms_outlined";
        QTest::newRow("system users") << "/system-users/roles" << base + "/system-users/roles"
                                      << "admin_panel_settings_outlined";
        QTest::newRow("empty pieces first") << "//contacts/import" << base + "//contacts/import" << "people_outline";
        // Joined as text onto a path-less base, these would leave the portal.
        QTest::newRow("user info") << "@evil.example/x" << "" << "open_in_browser";
        QTest::newRow("longer host") << ".evil.example/x" << "" << "open_in_browser";
        QTest::newRow("other port") << ":8443/x" << "" << "open_in_browser";
    }
    void opensThePathOnThePortal()
    {
        QFETCH(QString, path);
        QFETCH(QString, opened);
        QFETCH(QString, icon);
        Portal p;
        auto* page = p.show(u"Invoices"_qs, path);
        QCOMPARE(page->findChild<QWidget*>(u"portalIcon"_qs)->property("icon").toString(), icon);
        p.press(page);
        if (opened.isEmpty()) {
            QVERIFY(p.launcher.opened.isEmpty());
        } else {
            QCOMPARE(p.launcher.opened.size(), 1);
            QCOMPARE(p.launcher.opened.first().toString(), opened);
            QCOMPARE(p.launcher.modes.first(), platform::UrlLauncher::Mode::ExternalBrowser);
        }
        // Whatever happened, the page stays as it was and shows nothing.
        QCOMPARE(p.f.nav->top(), page);
        // Neither a refused path nor a successful launch shows a message or a modal.
        QVERIFY(!p.f.nav->overlays()->message());
        QVERIFY(!p.f.nav->overlays()->hasModal());
    }

    void portalAddress_data()
    {
        // A trailing slash on the base is dropped once; a base path is kept. Plain http is refused
        // except on the loopback address, a base with user info is refused, and no base gives no
        // URL.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("trailing slash dropped once") << "https://portal.example.test/" << "/x" << "https://portal.example.test/x";
        QTest::newRow("base with a path") << "https://example.test/portal" << "/sms/send" << "https://example.test/portal/sms/send";
        QTest::newRow("plain http") << "http://portal.example.test" << "/x" << "";
        QTest::newRow("http on loopback") << "http://127.0.0.1:18801/portal" << "/x" << "http://127.0.0.1:18801/portal/x";
        QTest::newRow("base with user info") << "https://me@portal.example.test" << "/x" << "";
        QTest::newRow("no base") << "" << "/x" << "";
    }
    void portalAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        const std::optional<QUrl> got = ui::portalUrl(base, path);
        QCOMPARE(got ? got->toString() : QString(), url);
    }

    void failedLaunchChangesNothing()
    {
        Portal p;
        // The launcher reports failure; the page still stays on top and shows no message.
        p.launcher.succeed = false;
        auto* page = p.show(u"Invoices"_qs, u"/finance/invoices"_qs);
        p.press(page);
        QCOMPARE(p.launcher.opened.size(), 1);
        QCOMPARE(p.f.nav->top(), page);
        QVERIFY(!p.f.nav->overlays()->message());
    }

    // The body's backdrop is drawn on the page's own light grey, not on the other pages' one.
    void pageBackground()
    {
        Portal p;
        auto* page = p.show(u"Invoices"_qs, u"/finance/invoices"_qs);
        QWidget* body = page->scaffold()->background();
        QTRY_VERIFY(body->isVisible() && body->width() > 0);
        const QImage img = body->grab().toImage();
        // Colours are sampled every second pixel in each direction, with alpha masked off so equal
        // RGB values count together.
        QHash<QRgb, int> counts;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                ++counts[img.pixel(x, y) & 0xFFFFFF];
        // This picks the most frequent sampled colour; if black was never sampled, its count reads
        // as 0.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most))
                most = it.key();
        QCOMPARE(QColor(most).name(), u"#f4f6fb"_qs);
    }

    void serviceNameIsLiteral()
    {
        Portal p;
        // Text with & and <b> must show literally, so both labels must be plain text.
        auto* page = p.show(u"Reports & <b>Exports</b>"_qs, u"/reports"_qs);
        auto* name = page->findChild<QLabel*>(u"portalName"_qs);
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), u"Reports & <b>Exports</b>"_qs);
        auto* title = page->findChild<QLabel*>(u"titleText"_qs);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), u"Reports & <b>Exports</b>"_qs);
        // The page has the drawer, marking its own entry.
        QVERIFY(page->findChild<QWidget*>(u"menuButton"_qs));
    }
};

QTEST_MAIN(TestPortalPage)
#include "tst_portal_page.moc"
