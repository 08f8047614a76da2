/*
 * Qt Test suite that drives the billing page against a fixture whose fake service answers GET
 * /billing with the stored `answer`, or with a set failure. Each test calls open() to sign in,
 * place a fresh page at the navigation root and wait for its first load to end. It then reads
 * labels by object name and checks geometry, pixels, accessibility names, keyboard and reader
 * paths, detail sheets opened as modals, and when the page reloads. cleanup() drops the fixture
 * after every row, so no page, window or route outlives its test.
 */
#include "screens/billing_page.h"

#include "support/page_fixture.h"
#include "support/keyboard.h"
#include "screens/login_page.h"
#include "screens/recharge_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/sms_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QAccessible>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::BillingPage;

namespace {

// Gives a label's text only when it is visible relative to `root`; a missing or hidden label
// yields an empty QString, so tests compare with "" to mean "not shown".
QString shown(const QWidget* root, const char* name)
{
    auto* l = child<QLabel>(root, name);
    return l && l->isVisibleTo(root) ? l->text() : QString();
}

// Pairs a tile's value and caption, e.g. {"LKR 0.00", "0 recharges"}; a hidden caption shows up as
// an empty second entry.
QStringList tileTexts(const QWidget* page, const char* tile)
{
    auto* t = child<QWidget>(page, tile);
    return {shown(t, "tileValue"), shown(t, "tileCaption")};
}

// Two recharges: the first has invoice, reference, date and both balances, the second only a
// description and created_at. Tests rely on their order, on the titles "inv-7" and "Bank
// transfer", and on total_recharged 1700.
const char* kTwo = R"({"balance": 1250, "status": "active", "total_recharged": 1700, "transactions": [
    {"amount": 1500, "invoice_number": "inv-7", "reference_id": "PH123", "payment_date": "2025-03-04T10:00:00",
     "balance_before": 0, "balance_after": 1500},
    {"amount": 200, "description": "Bank transfer", "created_at": "2025-02-01T09:00:00"}]})";

}

// The page is owned by the fixture's navigation, so `f` must outlive every use of `page`;
// cleanup() resets `f` after each test row.
class TestBillingPage : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    // A QPointer, so a page deleted during its first load (as when the session ends and sign-in
    // takes over) turns null rather than dangling; open() checks for that.
    QPointer<BillingPage> page;
    // Read by the route handler at each request, so assigning a new value changes what every later
    // load of /billing receives.
    Json answer;

    // A signed-in billing page over `billing`, waiting for its first load to end.
    void open(Json billing, FakeResponse failure = {})
    {
        answer = std::move(billing);
        f = std::make_unique<Fixture>();
        // A failure counts as set when its status isn't 200 or it carries a body, so a 200 with a
        // wrong-shaped body still replaces `answer`.
        const bool fails = failure.status != 200 || !failure.body.isEmpty();
        // Routed before signIn(), so reads made while signing in already get this answer or
        // failure.
        f->service.route("GET", at("/billing"), [this, fails, failure](const RecordedRequest&) {
            return fails ? failure : FakeResponse::json(answer);
        });
        // The page is built on the session, so sign-in has to come first.
        f->signIn();
        page = new BillingPage(f->session.get());
        f->nav->resetTo(page);
        QPointer<ui::LoadState> state = child<ui::LoadState>(page, "loadState");
        // Ends on any outcome of the first load: a summary, an error shown by the load state, or
        // the page gone.
        QVERIFY(test::waitUntil([&] { return !page || page->summary() || (state && state->error()); }));
        // Runs queued events so layout and painting settle before tests measure geometry or grab
        // pixels.
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    // Destroys window, navigation and page after each row, so the next open() starts from nothing.
    void cleanup() { f.reset(); }

    // The cards keep within the window whatever the service's texts hold.
    void longTextsStayInTheWindow_data()
    {
        QTest::addColumn<QString>("key");  // a top-level key, or "tx.<key>" of the one transaction
        QTest::addColumn<QString>("text");
        // A 20,000-character word with no break points; the last row below gives 20,000 characters
        // with blanks, which can wrap.
        const QString word(20'000, u'W');
        QTest::newRow("status") << "status" << word;
        QTest::newRow("account type") << "account_type" << word;
        QTest::newRow("status, words") << "status" << QStringLiteral("on hold ").repeated(2'500);
        QTest::newRow("invoice number") << "tx.invoice_number" << word;
        QTest::newRow("description") << "tx.description" << word;
    }
    void longTextsStayInTheWindow()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        Json billing = Json::parse(kTwo);
        // mid(3) strips "tx.", e.g. "tx.description" becomes "description", set only on the first
        // transaction.
        if (key.startsWith(u"tx."))
            billing["transactions"][0][key.mid(3).toStdString()] = text.toStdString();
        else
            billing[key.toStdString()] = text.toStdString();
        open(billing);
        QVERIFY(page->summary());
        QWidget* window = f->window.get();
        for (const char* name : {"balanceCard", "tileTotal", "tileLast", "tileRate", "tileAccount", "historyPanel"}) {
            auto* card = child<QWidget>(page, name);
            QVERIFY2(card, name);
            // The card's rectangle in window coordinates; only its horizontal span is checked
            // against the window.
            const QRect r(card->mapTo(window, QPoint(0, 0)), card->size());
            QVERIFY2(r.left() >= 0 && r.right() < window->width(), name);
            for (auto* label : card->findChildren<QLabel*>()) {
                const QRect l(label->mapTo(card, QPoint(0, 0)), label->size());
                // Every label, however deeply nested, must lie inside its card unless it is
                // hidden.
                QVERIFY2(card->rect().contains(l) || !label->isVisible(), qPrintable(label->objectName()));
            }
        }
    }

    void figures_data()
    {
        QTest::addColumn<QString>("billing");
        QTest::addColumn<QStringList>("total");
        QTest::addColumn<QStringList>("last");
        QTest::addColumn<QStringList>("rate");
        QTest::addColumn<QStringList>("account");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<bool>("pillGreen");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("emptyTitle");
        QTest::addColumn<QString>("emptyLine");
        // An empty object gives zero and dash figures, a dash pill that isn't green, no rows, and
        // the empty-history text.
        QTest::newRow("nothing")
            << "{}" << QStringList{"LKR 0.00", "0 recharges"} << QStringList{"—", "No recharges yet"}
            << QStringList{"—", "Your price per message"} << QStringList{"—", "Status: —"} << "—" << false << QStringList{}
            << "No recharges yet" << "Your recharges will appear here once you top up your balance.";
        // The last tile takes payment_date over created_at (4 Mar, not 1 Mar), "post_paid" becomes
        // "Post Paid", and lowercase "active" becomes a green "Active".
        QTest::newRow("one, active")
            << R"({"balance": 1250, "status": "active", "account_type": "post_paid", "rate_per_sms": 0.45,
                   "total_recharged": 1500, "transactions": [{"amount": 1500, "invoice_number": "INV-7",
                   "payment_date": "2025-03-04T10:00:00", "created_at": "2025-03-01T10:00:00"}]})"
            << QStringList{"LKR 1,500.00", "1 recharge"} << QStringList{"LKR 1,500.00", "4 Mar 2025"}
            << QStringList{"LKR 0.45", "Your price per message"} << QStringList{"Post Paid", "Status: Active"} << "Active"
            << true << QStringList{"INV-7"} << "" << "";
        // The count comes from the list length (3), the last tile from the first transaction (500
        // on 1 Feb), and titles fall back from description to invoice to "Recharge". "ACTIVE" is
        // shown as written and is not green.
        QTest::newRow("several, ACTIVE")
            << R"({"status": "ACTIVE", "account_type": "prepaid", "rate_per_sms": 2, "total_recharged": 1000,
                   "transactions": [{"amount": 500, "description": "Bank transfer", "created_at": "2025-02-01T09:00:00"},
                                    {"amount": 200}, {"amount": 300, "invoice_number": "INV-9"}]})"
            << QStringList{"LKR 1,000.00", "3 recharges"} << QStringList{"LKR 500.00", "1 Feb 2025"}
            << QStringList{"LKR 2.00", "Your price per message"} << QStringList{"Prepaid", "Status: ACTIVE"} << "ACTIVE"
            << false << QStringList{"Bank transfer", "Recharge", "INV-9"} << "" << "";
        // The total is 0 because total_recharged is missing (the 150 in amounts is not summed),
        // and the first transaction gives LKR 100.00 even though only the second has a date, so
        // the caption reads "No recharges yet".
        QTest::newRow("latest without dates")
            << R"({"status": "active", "transactions": [{"amount": 100}, {"amount": 50, "payment_date": "2025-01-01T08:00:00"}]})"
            << QStringList{"LKR 0.00", "2 recharges"} << QStringList{"LKR 100.00", "No recharges yet"}
            << QStringList{"—", "Your price per message"} << QStringList{"—", "Status: Active"} << "Active" << true
            << QStringList{"Recharge", "Recharge"} << "" << "";
    }

    void figures()
    {
        QFETCH(QString, billing);
        QFETCH(QStringList, total);
        QFETCH(QStringList, last);
        QFETCH(QStringList, rate);
        QFETCH(QStringList, account);
        QFETCH(QString, pill);
        QFETCH(bool, pillGreen);
        QFETCH(QStringList, titles);
        QFETCH(QString, emptyTitle);
        QFETCH(QString, emptyLine);
        open(Json::parse(billing.toStdString()));
        QVERIFY(page->summary());
        QCOMPARE(tileTexts(page, "tileTotal"), total);
        QCOMPARE(tileTexts(page, "tileLast"), last);
        QCOMPARE(tileTexts(page, "tileRate"), rate);
        QCOMPARE(tileTexts(page, "tileAccount"), account);
        auto* statusPill = child<ui::StatusPill>(page, "statusPill");
        QCOMPARE(statusPill->label(), pill);
        // A coarse hue check: green wins over red only when the pill is meant to be green.
        QCOMPARE(statusPill->colour().green() > statusPill->colour().red(), pillGreen);
        QCOMPARE(page->shownTitles(), titles);
        QCOMPARE(shown(page, "emptyTitle"), emptyTitle);
        QCOMPARE(shown(page, "emptyLine"), emptyLine);
    }

    // The status is a pill: its ends are round, so the card shows through at its corners, and
    // it stays in the card whatever the status says.
    void statusIsAPill_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("short") << "active";
        QTest::newRow("long") << QString(20'000, u'W');
    }
    void statusIsAPill()
    {
        QFETCH(QString, status);
        Json billing = Json::parse(kTwo);
        billing["status"] = status.toStdString();
        open(billing);
        QVERIFY(page->summary());
        auto* card = child<QWidget>(page, "balanceCard");
        auto* pill = child<ui::StatusPill>(card, "statusPill");
        QVERIFY(pill->isVisible());
        const QRect r(pill->mapTo(card, QPoint(0, 0)), pill->size());
        QVERIFY(card->rect().contains(r));
        // The height stays 22 even for a 20,000-character status.
        QCOMPARE(r.height(), 22);
        // Renders the card with its children, so pill and card background can be compared pixel by
        // pixel.
        const QImage image = card->grab().toImage();
        const auto lighter = [&](QPoint at, QPoint than) {
            return image.pixelColor(at).lightness() - image.pixelColor(than).lightness();
        };
        // The fill lightens the card in the pill's middle, not in its corners: each corner is as
        // light as the card just beside it.
        QVERIFY(lighter(QPoint(r.center().x(), r.top() + 1), r.topLeft() - QPoint(2, 0)) > 10);
        // Each corner is compared with the point two pixels outside the pill on the same side; a
        // difference of at most 3 means the card shows through.
        for (const QPoint corner : {r.topLeft(), r.bottomLeft()})
            QVERIFY(qAbs(lighter(corner, corner - QPoint(2, 0))) <= 3);
        for (const QPoint corner : {r.topRight(), r.bottomRight()})
            QVERIFY(qAbs(lighter(corner, corner + QPoint(2, 0))) <= 3);
    }

    void heading_data()
    {
        QTest::addColumn<std::optional<QString>>("word");
        QTest::addColumn<QString>("heading");
        // An absent or empty word gives a dash; underscores become blanks; each piece's first
        // letter is raised and the rest kept, so "mODE" gives "MODE" and a double blank stays
        // double.
        QTest::newRow("none") << std::optional<QString>() << "—";
        QTest::newRow("empty") << std::optional<QString>(u""_qs) << "—";
        QTest::newRow("underscores") << std::optional<QString>(u"post_paid"_qs) << "Post Paid";
        QTest::newRow("rest of a piece kept") << std::optional<QString>(u"ACTIVE mODE"_qs) << "ACTIVE MODE";
        QTest::newRow("double blank") << std::optional<QString>(u"a  b"_qs) << "A  B";
    }

    void heading()
    {
        QFETCH(std::optional<QString>, word);
        QFETCH(QString, heading);
        // A static call, so these rows need no fixture or page.
        QCOMPARE(BillingPage::heading(word), heading);
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        // Typed text is trimmed and matched without case, so " INV-7 " finds "inv-7".
        QTest::newRow("invoice, blanks and case") << " INV-7 " << QStringList{"inv-7"};
        // Amounts match as two-decimal text, "1500.00"; the grouped form "1,500" matches nothing.
        QTest::newRow("amount as written in the text") << "1500.00" << QStringList{"inv-7"};
        QTest::newRow("amount with separators") << "1,500" << QStringList{};
        QTest::newRow("description") << "bank" << QStringList{"Bank transfer"};
        // The reference "PH123" is searched too, though the row's title stays the invoice.
        QTest::newRow("reference") << "ph12" << QStringList{"inv-7"};
    }

    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        open(Json::parse(kTwo));
        auto* field = child<QLineEdit>(page, "billingSearch");
        field->setFocus();
        // Typed one key at a time, so the page filters on each edit; the next checks show the
        // field is neither rebuilt nor loses focus.
        QTest::keyClicks(field, typed);
        QCOMPARE(page->shownTitles(), titles);
        // The field is the same one, still focused, and the tiles still count everything.
        QCOMPARE(child<QLineEdit>(page, "billingSearch"), field);
        QVERIFY(field->hasFocus());
        // The tiles count all recharges whatever the filter hides.
        QCOMPARE(tileTexts(page, "tileTotal"), (QStringList{"LKR 1,700.00", "2 recharges"}));
        // The empty title appears only when nothing matches, and the empty line never shows while
        // a search is active.
        QCOMPARE(shown(page, "emptyTitle"), titles.isEmpty() ? u"No matching recharges"_qs : QString());
        QCOMPARE(shown(page, "emptyLine"), QString());
        QCOMPARE(child<QListView>(page, "historyList")->isVisibleTo(page), !titles.isEmpty());

        // The close button empties the field and brings every row back.
        auto* clear = page->findChild<QAction*>(u"clearSearch"_qs);
        // The clear action shows only while the field holds text, as the check after trigger()
        // confirms.
        QVERIFY(clear->isVisible());
        clear->trigger();
        QCOMPARE(page->shownTitles(), (QStringList{"inv-7", "Bank transfer"}));
        QVERIFY(!clear->isVisible());
    }

    void details_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        // A zero balance before is shown as "LKR 0.00", not as a dash.
        QTest::newRow("full")
            << 0 << "+ LKR 1,500.00" << QStringList{"Date", "Invoice", "Balance before", "Balance after", "Reference"}
            << QStringList{"4 Mar 2025", "inv-7", "LKR 0.00", "LKR 1,500.00", "PH123"};
        // Missing fields show a dash, and the fifth line is Description here where the first row
        // has Reference.
        QTest::newRow("sparse") << 1 << "+ LKR 200.00"
                                << QStringList{"Date", "Invoice", "Balance before", "Balance after", "Description"}
                                << QStringList{"1 Feb 2025", "—", "—", "—", "Bank transfer"};
    }

    // Tab reaches the history, the arrows pick a recharge and Enter opens it; a screen reader
    // reads each row as it shows and opens it by pressing it.
    void detailsByKeys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("reader");
        QTest::addColumn<QString>("amount");
        QTest::newRow("Enter on the first") << QList<int>{Qt::Key_Return} << false << "+ LKR 1,500.00";
        QTest::newRow("Down, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Enter} << false << "+ LKR 200.00";
        // End moves to the second row and Up back to the first, so Space opens the first.
        QTest::newRow("End, Up, Space") << QList<int>{Qt::Key_End, Qt::Key_Up, Qt::Key_Space} << false << "+ LKR 1,500.00";
        QTest::newRow("reader presses the second") << QList<int>{} << true << "+ LKR 200.00";
    }
    void detailsByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, reader);
        QFETCH(QString, amount);
        open(Json::parse(kTwo));
        auto* list = child<ui::RowList>(page, "historyList");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(iface->childCount(), 2);
        // The row's name carries "Balance" only when balance_after is present, and its amounts
        // omit the currency.
        QCOMPARE(test::accessibleName(iface->child(0)), u"inv-7, 4 Mar 2025 · Balance 1,500.00, + 1,500.00"_qs);
        QCOMPARE(test::accessibleName(iface->child(1)), u"Bank transfer, 1 Feb 2025, + 200.00"_qs);
        if (reader) {
            QVERIFY(test::readerPress(iface->child(1)));
        } else {
            // Reaches the list by Tab from the page, so the keys below go to the focused row.
            QVERIFY(test::tabTo(list));
            for (int key : keys)
                test::keyToFocus(Qt::Key(key));
        }
        // The sheet opens as a modal on the overlay host, which may happen after the key or press
        // returns.
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        auto* sheet = f->nav->overlays()->topModal()->findChild<QWidget*>(u"rechargeDetails"_qs);
        QVERIFY(sheet);
        QCOMPARE(shown(sheet, "detailsAmount"), amount);
    }

    void details()
    {
        QFETCH(int, row);
        QFETCH(QString, amount);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        open(Json::parse(kTwo));
        auto* list = child<QListView>(page, "historyList");
        // Clicks the centre of the row's visual rectangle in the viewport, where the list receives
        // mouse input.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        auto* sheet = f->nav->overlays()->topModal()->findChild<QWidget*>(u"rechargeDetails"_qs);
        QVERIFY(sheet);
        QCOMPARE(shown(sheet, "detailsAmount"), amount);
        QStringList shownLabels, shownValues;
        // Labels and values are compared in the order they are found, pairing each label with the
        // value beside it.
        for (auto* l : sheet->findChildren<QLabel*>(u"detailLabel"_qs))
            shownLabels << l->text();
        for (auto* l : sheet->findChildren<QLabel*>(u"detailValue"_qs))
            shownValues << l->text();
        QCOMPARE(shownLabels, labels);
        QCOMPARE(shownValues, values);
    }

    void firstLoadFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A 500 shows the generic message, not the service's "boom".
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"boom"})")
                                      << "VORNIX is having a problem right now. Please try again shortly.";
        // A 200 whose transactions isn't an array fails as a load, with its own message.
        QTest::newRow("answer of the wrong shape") << 200 << QByteArray(R"({"transactions": 5})")
                                                   << "Failed to load billing.";
        // An empty error marks the row where a 401 ends the session and sign-in takes over instead
        // of a message.
        QTest::newRow("session ended") << 401 << QByteArray(R"({"message":"Unauthenticated."})") << "";
    }

    void firstLoadFails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // The failure replaces every answer, so the empty object is never served.
        open(Json::object(), FakeResponse::text(status, body, "application/json"));
        if (error.isEmpty()) {
            QVERIFY(test::waitUntil([&] { return f->topAs<ui::LoginPage>() != nullptr; }));
            return;
        }
        QCOMPARE(page->loadError(), std::optional<QString>(error));
        QVERIFY(child<ui::LoadState>(page, "loadState")->isVisibleTo(page));
        if (status == 200)
            return;  // the stored answer is the same: only a failed request is worth a retry here
        // "Try again" loads once more.
        answer = Json::parse(kTwo);
        // The retry below must receive this handler's answer, kTwo.
        f->service.route("GET", at("/billing"), [this](const RecordedRequest&) { return FakeResponse::json(answer); });
        QTest::mouseClick(child<QWidget>(page, "retryButton"), Qt::LeftButton);
        // The retry replaces the error with the two recharges.
        QVERIFY(test::waitUntil([&] { return page->summary().has_value(); }));
        QCOMPARE(page->shownTitles().size(), 2);
    }

    // A reload that fails (here: the service's next answer has the wrong shape) leaves the page
    // as it was, with no message.
    void failedReloadKeepsData()
    {
        open(Json::parse(kTwo));
        // Transactions given as a number, the wrong shape, served to the next request.
        answer = Json{{"transactions", 5}};
        const qint64 version = f->api->dataVersion();
        test::await(f->api->revalidateNow(u"/billing"_qs));
        // A larger data version shows the revalidation really ran, so an unchanged page below is
        // not due to a skipped reload.
        QVERIFY(f->api->dataVersion() > version);
        // Gives the page time to react to the new data before its state is checked.
        test::spin(200);
        QCOMPARE(page->shownTitles(), (QStringList{"inv-7", "Bank transfer"}));
        QVERIFY(!page->loadError());
        QVERIFY(!child<ui::LoadState>(page, "loadState")->isVisibleTo(page));
    }

    // Only a recharge page closed with the value true makes the page load again.
    void rechargeResult_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("done") << QVariant(true) << true;
        QTest::newRow("close") << QVariant(false) << false;
        QTest::newRow("back, no value") << QVariant() << false;
        QTest::newRow("a truthy non-bool") << QVariant(1) << false;
    }

    void rechargeResult()
    {
        QFETCH(QVariant, result);
        QFETCH(bool, reloads);
        open(Json::parse(kTwo));
        auto* button = child<QPushButton>(page, "rechargeBalance");
        // Two clicks, yet the depth check below expects one recharge page pushed over the billing
        // page.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits for the recharge page's own load to end, so its reads of the service are done
        // before the log is cleared.
        QVERIFY(test::waitUntil([&] { return f->topAs<ui::RechargePage>() && f->topAs<ui::RechargePage>()->summary(); }));
        test::spin(100);
        QCOMPARE(f->nav->depth(), 2);
        // The sign-in's warm-up reads "/billing" too: it ends before the count starts.
        QVERIFY(test::drain(f->api.get()));
        // From here every read of "/billing" asks the service.
        f->api->resetFreshness();
        f->service.clearLog();
        // Closes the recharge page with the row's result; only QVariant(true) counts, so the int 1
        // does not.
        f->nav->closePage(f->top(), result);
        // Leaves time for any reload to reach the service before the count.
        test::spin(400);
        QCOMPARE(f->service.count("GET", at("/billing")) > 0, reloads);
        // Closing brings back this same page, not a new one.
        QCOMPARE(f->top(), page.data());
    }
};

// QTEST_MAIN builds the application and runs every private slot, each data row separately; the
// .moc include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestBillingPage)
#include "tst_billing_page.moc"
