/*
 * Drives the recharge page through a fake billing service, checking the package list, SMS
 * estimates, keyboard use, checkout, the redirect address, status polling, leaving and bank
 * transfer. Each test calls open(), which builds a fresh Fixture, routes the billing, package and
 * checkout endpoints, signs in, and pushes the page over a plain base page. Routes read the
 * members billingAnswer and checkout when a request arrives, so a test can change the answers
 * after open(). The clock is overridden with the member now, so tests move time by assigning it
 * and call tick() instead of waiting for the poll timer. A single recording URL launcher is shared
 * by all tests and cleared in init().
 */
#include "screens/recharge_page.h"

#include "support/page_fixture.h"
#include "support/keyboard.h"
#include "platform/gui/url_launcher.h"
#include "screens/bank_recharge_page.h"
#include "screens/login_page.h"
#include "toolkit/clock.h"
#include "toolkit/lifecycle.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/formats.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <stdexcept>

using namespace page_test;
using namespace vornix;
using ui::PaymentLauncher;
using ui::RechargePage;
using Phase = ui::RechargePage::Phase;

namespace {

// An answer that never comes: the connection closes under the request.
FakeResponse dropped(bool reset = false)
{
    // The response carries no body: drop makes the fake close the connection, and reset picks a
    // reset over a plain close. checkoutFails expects both to end in the same message.
    FakeResponse r;
    r.drop = true;
    r.reset = reset;
    return r;
}

// Returns an empty string when the label is missing or hidden, so comparing with an empty string
// checks that nothing is shown.
QString shown(const QWidget* root, const char* name)
{
    auto* l = child<QLabel>(root, name);
    return l && l->isVisibleTo(root) ? l->text() : QString();
}

// Reads the text of a named alert box, or an empty string if the box is missing or hidden.
QString alertText(const QWidget* root, const char* name)
{
    auto* box = child<ui::AlertBox>(root, name);
    return box && box->isVisibleTo(root) ? box->messageLabel()->text() : QString();
}

// The balance of 1250 is what the summary and new-balance figures are built on: choosing 2500 must
// show a new balance of 3,750.00.
Json billing(Json status = "active", Json rate = 0.45)
{
    Json j = {{"balance", 1250}, {"status", status}, {"total_recharged", 0}, {"transactions", Json::array()}};
    // A null rate leaves out rate_per_sms entirely, which models an account with no known rate,
    // not one with a rate of zero.
    if (!rate.is_null())
        j["rate_per_sms"] = rate;
    return j;
}

// The default address is https, so unless a test passes another URL the page accepts it and opens
// the redirect page.
Json checkoutAnswer(const std::string& order, const std::string& url = "https://pay.example/checkout")
{
    return {{"checkout_url", url}, {"fields", {{"merchant_id", "1221149"}, {"order_id", order}, {"amount", "2500.00"}}}};
}

// A platform whose URL service fails instead of answering.
class FailingUrlLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl, Mode) override
    {
        // Set before the throw so the test can tell the platform was asked even though the call
        // never returns a value.
        opened = true;
        throw std::runtime_error("no URL service");
        co_return false;
    }
    bool opened = false;
};

// A fixed UTC starting instant for the overridden clock; init() puts now back to it before every
// test.
const QDateTime kStart = QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC);

}

// Test data functions feed rows into the test of the same name without the _data suffix.
class TestRechargePage : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    // Installed as the UI's URL launcher in initTestCase; it records each opened address and mode
    // and can be told to refuse.
    platform::RecordingUrlLauncher launcher;
    // Guarded pointers become null if navigation deletes the page, rather than dangling.
    QPointer<RechargePage> page;
    QPointer<toolkit::Page> base;
    QDateTime now = kStart;
    // Returned by the /billing route on every request, so changing it affects later loads.
    Json billingAnswer;
    // When null the checkout route invents a fresh order; a test sets it to force one exact
    // answer.
    Json checkout;
    // Counts invented checkouts so the first Pay gets order VX-1 and the next VX-2;
    // staleAnswerDropped relies on this.
    int orders = 0;

    // The recharge page pushed over a plain page, loaded; `packages` answers the package list.
    void open(Json summary = billing(), FakeResponse packages = FakeResponse::json(Json{{"packages", {500, 2500, 5000}}}))
    {
        // Each open() replaces the fixture, so routes and recorded requests never carry over from
        // a previous call.
        billingAnswer = std::move(summary);
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/billing"), [this](const RecordedRequest&) { return FakeResponse::json(billingAnswer); });
        f->service.route("GET", at("/billing/recharge/packages"), packages);
        checkout = Json();
        f->service.route("POST", at("/billing/recharge/checkout"), [this](const RecordedRequest&) {
            // The lambda captures this, so it reads checkout and orders at request time rather
            // than when the route is made.
            return FakeResponse::json(checkout.is_null() ? checkoutAnswer("VX-" + std::to_string(++orders)) : checkout);
        });
        f->signIn();
        base = new toolkit::Page;
        // The base page sits under the recharge page, so closing or leaving it returns to base and
        // the bank page later makes the depth 3.
        f->nav->resetTo(base);
        page = new RechargePage(f->session.get());
        f->nav->push(page);
        // Waits for both the billing summary and the package list, since tiles and estimates
        // depend on both.
        QVERIFY(test::waitUntil([&] { return page->summary().has_value() && !page->packages().isEmpty(); }));
        test::spin(50);
    }

    void routeStatus(FakeResponse response)
    {
        // The wildcard matches the status path for any order id.
        f->service.route("GET", at("/billing/recharge/status/*"), std::move(response));
    }

    int statusRequests() const
    {
        // Counts every recorded request whose path begins with the status prefix, whatever the
        // order id.
        int n = 0;
        for (const auto& r : f->service.requests())
            n += r.path.startsWith(at("/billing/recharge/status/")) ? 1 : 0;
        return n;
    }

    QAbstractButton* tile(qint64 amount) const
    {
        // Tiles are found by object name, e.g. amount 2500 gives "package2500".
        return page->findChild<QAbstractButton*>(u"package%1"_qs.arg(amount));
    }

    void payFor(qint64 amount)
    {
        QTest::mouseClick(tile(amount), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(page, "payButton"), Qt::LeftButton);
        // Waits until the checkout request has finished and the page is in the waiting phase;
        // notOpened shows this holds even when the gateway page fails to open.
        QVERIFY(test::waitUntil([&] { return !page->starting() && page->phase() == Phase::waiting; }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        ui::applyTheme(*qApp);
        ui::services().urlLauncher = &launcher;
        ui::services().siteBaseUrl = u"https://site.example/"_qs;
        // The page's clock reads the member now, so tests set time by assigning it.
        toolkit::Clock::setOverride([this] { return now; });
    }

    void init()
    {
        launcher.opened.clear();
        launcher.modes.clear();
        // notOpened sets this to false; restoring it keeps a refusing launcher from leaking into
        // the next test.
        launcher.succeed = true;
        now = kStart;
        orders = 0;
    }

    // Destroying the fixture tears down its service and navigation after each test.
    void cleanup() { f.reset(); }

    void packages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<qint64>>("offered");
        // The list the page falls back to when the service's list is empty, fails, or is refused.
        const QList<qint64> builtIn{50, 100, 500, 1000, 2500, 5000, 10000, 15000, 25000};
        QTest::newRow("empty list") << 200 << QByteArray(R"({"packages": []})") << builtIn;
        QTest::newRow("failing") << 500 << QByteArray(R"({"message": "down"})") << builtIn;
        // A 401 on the package list still gives the built-in list, and the test checks that no
        // login page replaces the recharge page.
        QTest::newRow("session ended there") << 401 << QByteArray(R"({"message": "no"})") << builtIn;
        // The service's amounts are used as given, in their order, not sorted.
        QTest::newRow("the service's") << 200 << QByteArray(R"({"packages": [750, 300]})") << QList<qint64>{750, 300};
    }

    void packages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QList<qint64>, offered);
        open(billing(), FakeResponse::text(status, body, "application/json"));
        QCOMPARE(page->packages(), offered);
        for (qint64 amount : offered)
            QVERIFY(tile(amount) && tile(amount)->isVisibleTo(page));
        // No error path navigated away; the recharge page is still on top.
        QCOMPARE(f->top(), page.data());
    }

    void estimate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("tileLine");
        QTest::addColumn<QString>("about");
        QTest::addColumn<QString>("rateLine");
        // 500 / 0.45 = 1111.1, shown rounded down with a thousands separator as 1,111.
        QTest::newRow("0.45") << 0.45 << qint64(500) << "≈ 1,111 SMS" << "1,111 SMS" << "Your rate: LKR 0.45 / SMS";
        // 500 / 0.07 = 7142.86, rounded down to 7,142.
        QTest::newRow("0.07") << 0.07 << qint64(500) << "≈ 7,142 SMS" << "7,142 SMS" << "Your rate: LKR 0.07 / SMS";
        // With no rate, the tile description, the estimate and the rate line are all empty.
        QTest::newRow("no rate") << 0.0 << qint64(500) << "" << "" << "";
    }

    void estimate()
    {
        QFETCH(double, rate);
        QFETCH(qint64, amount);
        QFETCH(QString, tileLine);
        QFETCH(QString, about);
        QFETCH(QString, rateLine);
        // A zero rate in the row becomes a null Json, so billing() leaves out the rate key.
        open(billing("active", rate > 0 ? Json(rate) : Json()));
        QCOMPARE(tile(amount)->accessibleDescription(), tileLine);
        QCOMPARE(shown(page, "rateLine"), rateLine);
        QTest::mouseClick(tile(amount), Qt::LeftButton);
        QCOMPARE(shown(page, "sumAbout"), about);
    }

    void smsFor_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("sms");
        // An exact quotient must come out as 100, not 99.
        QTest::newRow("7 / 0.07") << 7.0 << 0.07 << qint64(100);
        QTest::newRow("500 / 0.45") << 500.0 << 0.45 << qint64(1111);
        QTest::newRow("1000 / 0.3") << 1000.0 << 0.3 << qint64(3333);
        // 10 / 3 = 3.33 is cut to 3, not rounded to nearest.
        QTest::newRow("rounded down") << 10.0 << 3.0 << qint64(3);
        // A zero rate gives zero SMS.
        QTest::newRow("no rate") << 10.0 << 0.0 << qint64(0);
    }

    void smsFor()
    {
        QFETCH(double, amount);
        QFETCH(double, rate);
        QFETCH(qint64, sms);
        QCOMPARE(RechargePage::smsFor(amount, rate), sms);
    }

    void selectionSummary()
    {
        open();
        // Before an amount is chosen the pay button says so and cannot be pressed.
        QCOMPARE(child<QPushButton>(page, "payButton")->text(), u"Choose an amount"_qs);
        QVERIFY(!child<QPushButton>(page, "payButton")->isEnabled());
        QTest::mouseClick(tile(2500), Qt::LeftButton);
        QCOMPARE(shown(page, "sumRecharge"), u"LKR 2,500.00"_qs);
        // New balance is the current 1,250 plus the chosen 2,500.
        QCOMPARE(shown(page, "sumNewBalance"), u"LKR 3,750.00"_qs);
        QCOMPARE(shown(page, "currentBalance"), u"LKR 1,250.00"_qs);
        QCOMPARE(child<QPushButton>(page, "payButton")->text(), u"Pay LKR 2,500.00 with PayHere"_qs);
    }

    // From the keyboard: Tab reaches the amounts, each ringed while it has the focus (white on
    // the dark blue of the chosen one), and Space or Enter chooses it.
    void amountsByKeyboard()
    {
        open();
        QVERIFY(page->packages().size() >= 2);
        const qint64 one = page->packages().at(0), two = page->packages().at(1);
        // Samples one pixel on the tile's vertical centre line at row y, scaled by the grab's
        // device pixel ratio for high-DPI screens, and accepts any colour within 50 of the ring
        // colour in each channel.
        const auto ringAt = [this](qint64 amount, int y, const QColor& ring) {
            const QImage image = tile(amount)->grab().toImage();
            const QColor c = image.pixelColor(QPoint(tile(amount)->width() / 2, y) * image.devicePixelRatio());
            return std::abs(c.red() - ring.red()) < 50 && std::abs(c.green() - ring.green()) < 50
                && std::abs(c.blue() - ring.blue()) < 50;
        };
        const QColor blue(0x1A, 0x56, 0xDB);
        // Unfocused and unselected, the tile's top row has no blue ring.
        QVERIFY(!ringAt(one, 1, blue));
        QVERIFY(test::tabTo(tile(one)));
        QVERIFY(ringAt(one, 1, blue));
        test::keyToFocus(Qt::Key_Space);
        QCOMPARE(shown(page, "sumRecharge"), ui::fmtLkr(double(one)));
        // Once chosen and still focused, the ring sits at row 3 in white, inside the dark blue
        // fill.
        QVERIFY(ringAt(one, 3, Qt::white));
        // Tab goes as the page reads: the amounts, then the buttons under them.
        const QList<QWidget*> chain = toolkit::tabChain(page);
        QList<QWidget*> order;
        for (qint64 amount : page->packages())
            order << tile(amount);
        order << child<QPushButton>(page, "payButton") << child<QPushButton>(page, "bankTransfer");
        // Each widget in order must come after the one before it in the tab chain; a failure names
        // the later widget.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY2(chain.indexOf(order[i - 1]) < chain.indexOf(order[i]), qPrintable(order[i]->objectName()));
        QVERIFY(test::tabTo(tile(two)));
        // Focus has moved to the second tile, so the first loses its white ring.
        QVERIFY(!ringAt(one, 3, Qt::white));
        test::keyToFocus(Qt::Key_Return);
        QCOMPARE(shown(page, "sumRecharge"), ui::fmtLkr(double(two)));
    }

    void inactive_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("suspended") << "suspended"
                                   << "This account can't be recharged online (status: suspended). Please contact VORNIX.";
        // A missing status is reported as unknown.
        QTest::newRow("none") << "" << "This account can't be recharged online (status: unknown). Please contact VORNIX.";
    }

    void inactive()
    {
        QFETCH(QString, status);
        QFETCH(QString, message);
        open(billing(status.isEmpty() ? Json() : Json(status.toStdString())));
        QCOMPARE(alertText(page, "inactiveBox"), message);
        // Tiles, pay and bank transfer are all disabled for an inactive account.
        QVERIFY(!tile(500)->isEnabled());
        QVERIFY(!child<QPushButton>(page, "payButton")->isEnabled());
        QVERIFY(!child<QPushButton>(page, "bankTransfer")->isEnabled());
        QTest::mouseClick(tile(500), Qt::LeftButton);
        // A click on a disabled tile leaves nothing selected.
        QVERIFY(!page->selected());
    }

    void checkoutFails_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // kind 0 is a 422 validation error whose amount message is shown as given; 1 and 3 lose
        // the answer by close or reset; 2 sends fields as a number instead of an object.
        QTest::newRow("refused") << 0 << "The amount must be between LKR 100 and LKR 500,000.";
        // The order may exist on the service: its answer is lost, and it is never asked again.
        QTest::newRow("answer lost, connection closed") << 1 << "Couldn't reach VORNIX. Check your connection.";
        QTest::newRow("answer lost, connection reset") << 3 << "Couldn't reach VORNIX. Check your connection.";
        QTest::newRow("answer of the wrong shape") << 2 << "Unable to start payment. Please try again.";
    }

    void checkoutFails()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        open();
        FakeResponse r = kind == 0 ? errorAnswer(422, "validation", "The given data was invalid.",
                                                 {{"amount", {"The amount must be between LKR 100 and LKR 500,000."}}})
                         : kind == 1 ? dropped()
                         : kind == 3 ? dropped(true)
                                     : FakeResponse::json(Json{{"checkout_url", "https://x"}, {"fields", 5}});
        f->service.route("POST", at("/billing/recharge/checkout"), r);
        QTest::mouseClick(tile(500), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(page, "payButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->payError().has_value() && !page->starting(); }));
        // Any failure to start sends the page back to choosing, with nothing opened.
        QCOMPARE(page->phase(), Phase::choose);
        QCOMPARE(alertText(page, "payError"), message);
        QVERIFY(launcher.opened.isEmpty());
        test::spin(200);
        // After waiting, still one checkout request: the page does not retry on its own.
        QCOMPARE(f->service.count("POST", at("/billing/recharge/checkout")), 1);
    }

    // While a checkout is being made, the tiles are off and a second Pay sends nothing.
    void secondPayDoesNothing()
    {
        open();
        // The held answer stays unsent until releaseAll(), keeping the page in the starting state.
        f->service.route("POST", at("/billing/recharge/checkout"), held(FakeResponse::json(checkoutAnswer("VX-9"))));
        QTest::mouseClick(tile(500), Qt::LeftButton);
        auto* pay = child<QPushButton>(page, "payButton");
        QTest::mouseClick(pay, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        QCOMPARE(pay->text(), u"Starting..."_qs);
        QVERIFY(!tile(2500)->isEnabled());
        // Calling pay() directly gets around the disabled button and checks that the page itself
        // refuses a second checkout.
        page->pay();
        test::spin(100);
        QCOMPARE(f->service.count("POST", at("/billing/recharge/checkout")), 1);
        f->service.releaseAll();
        QVERIFY(test::waitUntil([&] { return page->phase() == Phase::waiting && !page->starting(); }));
        // The waiting view speaks of the checkout's amount.
        QCOMPARE(shown(page, "waitText"), u"Complete the payment of LKR 500.00 on the PayHere page. This screen updates by "
                                          "itself once PayHere confirms it."_qs);
    }

    // However the gateway's page fails to open, the page waits on with the message, and polls.
    void notOpened_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("platform");  // what the platform does when asked: "opens", "refuses", "fails"
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("message");
        const QString couldNot = u"Couldn't open PayHere. Tap \"Open payment page\" to try again."_qs;
        QTest::newRow("platform refuses") << "https://pay.example/checkout" << "refuses" << true << couldNot;
        QTest::newRow("platform fails") << "https://pay.example/checkout" << "fails" << true
                                        << "Unable to start payment. Please try again.";
        QTest::newRow("plain http") << "http://pay.example" << "opens" << false << couldNot;
        QTest::newRow("script address") << "javascript:x" << "opens" << false << couldNot;
        QTest::newRow("empty") << "" << "opens" << false << couldNot;
    }

    void notOpened()
    {
        QFETCH(QString, url);
        QFETCH(QString, platform);
        QFETCH(bool, asked);
        QFETCH(QString, message);
        open();
        // Lives on this stack frame; the scope guard below puts the shared launcher back before it
        // goes out of scope.
        FailingUrlLauncher failing;
        launcher.succeed = platform == u"opens";
        if (platform == u"fails")
            ui::services().urlLauncher = &failing;
        // Restores the shared launcher even when a QVERIFY fails and returns early from the test.
        const auto restore = qScopeGuard([this] { ui::services().urlLauncher = &launcher; });
        checkout = checkoutAnswer("VX-1", url.toStdString());
        payFor(500);
        QVERIFY(test::waitUntil([&] { return page->payError().has_value(); }));
        // Counts whichever launcher was used; addresses that are not https, including empty and
        // script ones, never reach the platform.
        QCOMPARE(launcher.opened.size() + int(failing.opened), asked ? 1 : 0);
        QCOMPARE(page->phase(), Phase::waiting);
        QCOMPARE(alertText(page, "waitError"), message);
        QVERIFY(child<QPushButton>(page, "openPaymentPage")->isEnabled());
        // Polling goes on, so a payment made by another route is still found.
        QVERIFY(page->pollTimer().isActive());
    }

    void redirectAddress_data()
    {
        QTest::addColumn<QString>("checkout");
        QTest::addColumn<QByteArray>("fragment");
        QTest::newRow("example")
            << R"({"checkout_url": "C", "fields": {"order_id": "R1", "amount": "500.00"}})"
            << QByteArray("%7B%22checkout_url%22%3A%22C%22%2C%22fields%22%3A%7B%22order_id%22%3A%22R1%22%2C%22amount%22%3A%"
                          "22500.00%22%7D%7D");
        QTest::newRow("reserved and non-ASCII")
            << R"({"checkout_url": "https://pay.example/c", "fields": {"order_id": "a b!~*'()é", "n": 1}})"
            << QByteArray("%7B%22checkout_url%22%3A%22https%3A%2F%2Fpay.example%2Fc%22%2C%22fields%22%3A%7B%22order_id%22%"
                          "3A%22a%20b!~*'()%C3%A9%22%2C%22n%22%3A1%7D%7D");
    }

    void redirectAddress()
    {
        QFETCH(QString, checkout);
        QFETCH(QByteArray, fragment);
        const auto c = data::RechargeCheckout::fromJson(Json::parse(checkout.toStdString()));
        // The checkout JSON is percent-encoded into the fragment after the site's redirect page,
        // keeping the fields in their given order; in the second row the space becomes %20, é
        // becomes its UTF-8 bytes %C3%A9, and ! ~ * ' ( ) stay as they are.
        QCOMPARE(PaymentLauncher::redirectUrl(c).toEncoded(), "https://site.example/payhere-redirect.html#" + fragment);
    }

    void opensRedirectPage()
    {
        open();
        payFor(2500);
        QCOMPARE(launcher.opened.size(), 1);
        const auto sent = data::RechargeCheckout::fromJson(checkoutAnswer("VX-1"));
        // The address opened is the redirect page built from the checkout the service sent.
        QCOMPARE(launcher.opened[0].toEncoded(), PaymentLauncher::redirectUrl(sent).toEncoded());
        // The gateway page is opened in an in-app view.
        QCOMPARE(launcher.modes[0], platform::UrlLauncher::Mode::InAppView);
        QVERIFY(!page->payError());
        // "Open payment page" opens the same again.
        QTest::mouseClick(child<QPushButton>(page, "openPaymentPage"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return launcher.opened.size() == 2; }));
        QCOMPARE(launcher.opened[1], launcher.opened[0]);
    }

    void outcome_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Pending leaves the page waiting with the poll timer still running; every other outcome
        // stops it.
        QTest::newRow("pending") << R"({"status": "pending"})" << Phase::waiting << "" << "";
        // The gateway code may come as a string, as here, or as a number, as in the declined row.
        QTest::newRow("paid with gateway code -2")
            << R"({"status": "paid", "gateway_status_code": "-2", "amount": 2500, "balance_after": 3750, "invoice_number": "INV-2025-0108"})"
            << Phase::paid << "Recharge successful"
            << "LKR 2,500.00 was added to your balance.\nNew balance: LKR 3,750.00\nInvoice INV-2025-0108";
        // With only a status, the text uses the amount of the checkout, 2,500, and leaves out the
        // new-balance and invoice lines.
        QTest::newRow("paid, bare") << R"({"status": "paid"})" << Phase::paid << "Recharge successful"
                                    << "LKR 2,500.00 was added to your balance.";
        QTest::newRow("declined") << R"({"status": "failed", "gateway_status_code": -2, "gateway_status_message": "Card declined"})"
                                  << Phase::failed << "Payment failed" << "Card declined\nNo money was added to your balance.";
        QTest::newRow("cancelled") << R"({"status": "cancelled"})" << Phase::failed << "Payment cancelled"
                                   << "No money was added to your balance. You can try again.";
    }

    void outcome()
    {
        QFETCH(QString, status);
        QFETCH(Phase, phase);
        QFETCH(QString, title);
        QFETCH(QString, text);
        open();
        routeStatus(FakeResponse::json(Json::parse(status.toStdString())));
        payFor(2500);
        // The first check comes with the first tick, 4 s after the checkout.
        test::spin(150);
        QCOMPARE(statusRequests(), 0);
        // Polls every 4000 ms; the test calls tick() instead of waiting for it.
        QCOMPARE(page->pollTimer().interval(), 4000);
        QVERIFY(page->pollTimer().isActive());
        page->tick();
        QVERIFY(test::waitUntil([&] { return statusRequests() == 1 && page->status().has_value(); }));
        QCOMPARE(page->phase(), phase);
        QCOMPARE(page->pollTimer().isActive(), phase == Phase::waiting);
        if (phase == Phase::paid) {
            QCOMPARE(shown(page, "doneTitle"), title);
            QCOMPARE(shown(page, "doneText"), text);
        } else if (phase == Phase::failed) {
            QCOMPARE(shown(page, "failTitle"), title);
            QCOMPARE(shown(page, "failText"), text);
        }
    }

    // The 20 minutes are counted between instants: a clock change (DST, here 30 March in
    // Europe) moves nothing.
    void waitLimit()
    {
        open();
        routeStatus(FakeResponse::json(Json{{"status", "pending"}}));
        payFor(500);
        // Exactly 20 minutes (1200 s) after the start is still inside the limit, so this tick
        // sends a status request.
        now = kStart.addSecs(20 * 60);
        page->tick();
        QVERIFY(test::waitUntil([&] { return statusRequests() == 1; }));
        // One second past the limit the tick sends nothing and stops the timer, while the page
        // stays waiting with no error shown.
        now = kStart.addSecs(20 * 60 + 1);
        page->tick();
        test::spin(150);
        QCOMPARE(statusRequests(), 1);
        QVERIFY(!page->pollTimer().isActive());
        QCOMPARE(page->phase(), Phase::waiting);
        QCOMPARE(shown(page, "waitError"), QString());
        // Asking by hand still works.
        routeStatus(FakeResponse::json(Json{{"status", "paid"}}));
        QTest::mouseClick(child<QPushButton>(page, "checkNow"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->phase() == Phase::paid; }));
    }

    void noOrderIdAsksNothing()
    {
        open();
        // The fields carry no order_id, so nothing can be asked about.
        checkout = Json{{"checkout_url", "https://pay.example/checkout"}, {"fields", {{"amount", "500.00"}}}};
        payFor(500);
        page->tick();
        QTest::mouseClick(child<QPushButton>(page, "checkNow"), Qt::LeftButton);
        // Neither a tick, the check button, nor a return to the foreground sends a status request.
        toolkit::Lifecycle::instance().report(toolkit::Lifecycle::State::Resumed);
        test::spin(150);
        QCOMPARE(statusRequests(), 0);
        QCOMPARE(page->phase(), Phase::waiting);
    }

    void resumeChecks()
    {
        open();
        routeStatus(FakeResponse::json(Json{{"status", "paid"}}));
        // Returning to the foreground before any checkout asks nothing.
        toolkit::Lifecycle::instance().report(toolkit::Lifecycle::State::Resumed);
        test::spin(100);
        QCOMPARE(statusRequests(), 0);  // nothing to ask for before a checkout
        payFor(500);
        // After a checkout, returning to the foreground checks the status at once.
        toolkit::Lifecycle::instance().report(toolkit::Lifecycle::State::Resumed);
        QVERIFY(test::waitUntil([&] { return page->phase() == Phase::paid; }));
    }

    // After "Choose a different amount" and a new Pay, a late answer about the first order is
    // dropped.
    void staleAnswerDropped()
    {
        open();
        // Holds the paid answer for VX-1 so it arrives only after a second checkout.
        routeStatus(held(FakeResponse::json(Json{{"status", "paid"}})));
        payFor(2500);
        page->tick();
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        QTest::mouseClick(child<QPushButton>(page, "chooseAgain"), Qt::LeftButton);
        QCOMPARE(page->phase(), Phase::choose);
        // Choosing again keeps the previous amount selected.
        QCOMPARE(page->selected(), std::optional<qint64>(2500));
        QTest::mouseClick(child<QPushButton>(page, "payButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->phase() == Phase::waiting && page->checkout()->orderId() == u"VX-2"_qs; }));
        f->service.releaseAll();
        test::spin(200);
        // The late paid answer for VX-1 is dropped: the page still waits on VX-2 and has no
        // status.
        QCOMPARE(page->phase(), Phase::waiting);
        QVERIFY(!page->status());
    }

    void leaving_data()
    {
        QTest::addColumn<QString>("answer");  // "leaveStay", "leaveGo", or "" for the outcome arriving
        QTest::addColumn<std::optional<bool>>("result");
        QTest::newRow("stay") << "leaveStay" << std::optional<bool>();
        // An empty result means the user stays; the test then leaves on the second try, so every
        // row that answers the dialog ends with false.
        QTest::newRow("leave") << "leaveGo" << std::optional<bool>(false);
        QTest::newRow("payment confirmed meanwhile") << "" << std::optional<bool>();
    }

    void leaving()
    {
        QFETCH(QString, answer);
        QFETCH(std::optional<bool>, result);
        open();
        // Closes the page open() pushed so the static open() below can push its own and return the
        // outcome.
        f->nav->closePage(page);
        test::spin(50);
        QCoro::Task<bool> opener = RechargePage::open(base, f->session.get());
        // Rebinds page to the one the static open() pushed.
        QVERIFY(test::waitUntil([&] { return (page = f->topAs<RechargePage>()) && page->summary(); }));
        test::spin(50);
        routeStatus(FakeResponse::json(Json{{"status", "paid"}}));
        payFor(500);
        // While waiting on a payment, back is refused and a leave dialog is shown instead.
        QVERIFY(!f->nav->maybePop());
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        auto* dialog = f->nav->overlays()->topModal()->findChild<QWidget*>(u"leaveDialog"_qs);
        QVERIFY(dialog);
        QCOMPARE(shown(dialog, "leaveText"),
                 u"If you already paid, your balance is still added — you can check it on the Billing page."_qs);
        if (answer.isEmpty()) {
            page->tick();
            // A paid status closes the leave dialog by itself.
            QVERIFY(test::waitUntil([&] { return page->phase() == Phase::paid && !f->nav->overlays()->hasModal(); }));
            QTest::mouseClick(child<QPushButton>(page, "doneButton"), Qt::LeftButton);
            // The done button ends the opener with true.
            QVERIFY(test::await(std::move(opener)));
            return;
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(answer), Qt::LeftButton);
        test::spin(150);
        if (!result) {
            // Staying keeps the page on top and polling.
            QCOMPARE(f->top(), page.data());
            QVERIFY(page->pollTimer().isActive());
            // The next back asks again; then the page is left for good.
            QVERIFY(!f->nav->maybePop());
            QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
            QTest::mouseClick(f->nav->overlays()->topModal()->findChild<QPushButton*>(u"leaveGo"_qs), Qt::LeftButton);
        }
        QCOMPARE(test::await(std::move(opener)), false);
        QCOMPARE(f->top(), base.data());
    }

    void bankTransferTakesTheAmount()
    {
        open();
        QTest::mouseClick(tile(2500), Qt::LeftButton);
        auto* bank = child<QPushButton>(page, "bankTransfer");
        QTest::mouseClick(bank, Qt::LeftButton);
        QTest::mouseClick(bank, Qt::LeftButton);
        auto* pushed = f->waitFor<ui::BankRechargePage>();
        QVERIFY(pushed);
        QCOMPARE(pushed->amountField()->text(), u"2500"_qs);
        test::spin(100);
        // Base, recharge page and one bank page: the second click pushed no second bank page.
        QCOMPARE(f->nav->depth(), 3);
    }

    void statusSessionEnded()
    {
        open();
        routeStatus(errorAnswer(401, nullptr, "Unauthenticated."));
        payFor(500);
        page->tick();
        // A 401 on the status check ends the session and puts the login page on top.
        QVERIFY(test::waitUntil([&] { return f->topAs<ui::LoginPage>() != nullptr; }));
    }
};

QTEST_MAIN(TestRechargePage)
#include "tst_recharge_page.moc"
