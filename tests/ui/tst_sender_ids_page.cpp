/*
 * Checks the sender ID list page against a fake service. Each test gives "/sender-ids" a JSON
 * list, signs in through a fresh fixture, puts a new page at the root of navigation, and waits
 * until the page has items. It then finds tiles, chips, cards, banners and buttons by object name.
 * The helpers in the unnamed namespace build list entries and invoices and collect cards and label
 * texts. The test helper open must run before anything touches f or page, and cleanup drops the
 * fixture after each test.
 */
#include "screens/sender_ids_page.h"

#include "support/page_fixture.h"
#include "platform/gui/url_launcher.h"
#include "screens/request_sender_id_page.h"
#include "screens/sender_id_payment_page.h"
#include "widgets/chip_row.h"
#include "widgets/dashboard/common.h"
#include "widgets/lazy_column.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::SenderIdsPage;

namespace {

// Builds one list entry with id 1 and a fixed created_at, which is why cards read "Requested 1 Mar
// 2025". A null status, invoice or noc leaves that key out entirely, so NOSTATUS tests a missing
// status, not a null one.
Json item(const char* id, Json status, const char* type = "Transactional", Json invoice = nullptr, Json noc = nullptr)
{
    Json j = {{"id", 1}, {"sender_id", id}, {"type", type}, {"created_at", "2025-03-01T10:00:00"}};
    if (!status.is_null())
        j["status"] = status;
    if (!invoice.is_null())
        j["invoice"] = invoice;
    if (!noc.is_null())
        j["noc_file_url"] = noc;
    return j;
}

// Callers reuse an id to make two entries share one invoice, as SHOPA and SHOPB do with 7; the
// amount and number may still differ per entry.
Json invoice(qint64 id, const char* status, double amount = 1000, const char* number = "SF-1")
{
    return {{"id", id}, {"invoice_number", number}, {"amount", amount}, {"status", status}};
}

// Active, pending without status, a status nobody knows, two IDs on one unpaid invoice, a paid
// and a cancelled fee.
Json mixedList()
{
    // By status this gives 2 active (ALPHA, PAIDONE), 3 pending (NOSTATUS, SHOPA, SHOPB), 0
    // suspended and 1 rejected (GONE); ODD counts only toward the total of 7.
    return Json::array({
        item("ALPHA", "active"),
        item("NOSTATUS", nullptr, "Promotional"),
        item("ODD", "blocked"),
        item("SHOPA", "pending", "Transactional", invoice(7, "unpaid", 500, "SF-7")),
        item("PAIDONE", "active", "Promotional", invoice(8, "paid")),
        item("SHOPB", "pending", "Promotional", invoice(7, "unpaid", 1000, "SF-7")),
        item("GONE", "rejected", "Transactional", invoice(9, "cancelled")),
    });
}

// Only widgets named senderCard count, and each is identified by its senderId property rather than
// by any label text.
QStringList shownCards(const QWidget* page)
{
    QStringList out;
    for (auto* card : page->findChildren<QWidget*>(u"senderCard"_qs))
        out << card->property("senderId").toString();
    return out;
}

// Returns the first card whose senderId matches, or nullptr when the ID has no card, for example
// when a filter hides it.
QWidget* cardOf(const QWidget* page, const QString& id)
{
    for (auto* card : page->findChildren<QWidget*>(u"senderCard"_qs))
        if (card->property("senderId").toString() == id)
            return card;
    return nullptr;
}

// Collects the text of every QLabel descendant with that object name, so a single call reads all
// tile counts or all facts on one card.
QStringList labelsIn(const QWidget* w, const char* name)
{
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>(QString::fromLatin1(name)))
        out << l->text();
    return out;
}

}

// Runs the page tests in sequence on one application; the launcher lives across tests, while the
// fixture and page are rebuilt by each open.
class TestSenderIdsPage : public QObject {
    Q_OBJECT
    platform::RecordingUrlLauncher launcher;
    // Owns the fake service, session, API and navigation; cleanup resets it after every test
    // function.
    std::unique_ptr<Fixture> f;
    // Held as QPointer so it reads as null once the navigation deletes the page instead of
    // dangling.
    QPointer<SenderIdsPage> page;
    // The route lambda reads this member at each request, not a copy taken at open, so editing it
    // changes what the next uncached load gets.
    Json list;

    // Replaces any earlier fixture, so a test may call it once and start from a signed-in session
    // whose page already holds the given list.
    void open(Json answer)
    {
        list = std::move(answer);
        f = std::make_unique<Fixture>();
        // Captures this rather than the answer, so later edits to list reach the service.
        f->service.route("GET", at("/sender-ids"), [this](const RecordedRequest&) { return FakeResponse::json(list); });
        f->signIn();
        page = new SenderIdsPage(f->session.get());
        f->nav->resetTo(page);
        // Waits for a loaded list, not an error; a failing route would time out here, which is why
        // loadFailures builds its page by hand.
        QVERIFY(test::waitUntil([&] { return page->items().has_value(); }));
        // The sign-in's warm-up reads "/sender-ids" too: a late one would take an answer a test
        // holds or store a list of before.
        QVERIFY(test::drain(f->api.get()));
        // Lets queued events run so the widgets built from the load exist and are laid out before
        // the checks.
        QApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // Links the page opens go through this service, so clicks land in launcher.opened and
        // nothing leaves the test.
        ui::services().urlLauncher = &launcher;
    }

    // Runs after each test function; dropping the fixture ends the previous session before the
    // next open.
    void cleanup() { f.reset(); }

    // Matching is case-sensitive: capital "Active" falls to the grey of unknown statuses, and an
    // unknown status shows its raw text as the label.
    void statusStyle_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::newRow("active") << "active" << "Active" << "#16a34a";
        QTest::newRow("pending") << "pending" << "Pending" << "#d97706";
        QTest::newRow("suspended") << "suspended" << "Suspended" << "#ea580c";
        QTest::newRow("rejected") << "rejected" << "Rejected" << "#dc2626";
        QTest::newRow("capital is unknown") << "Active" << "Active" << "#64748b";
        QTest::newRow("unknown") << "blocked" << "blocked" << "#64748b";
    }

    void statusStyle()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        const ui::SenderStatusStyle style = ui::senderStatusStyle(status);
        QCOMPARE(style.label, label);
        QCOMPARE(style.colour.name(), colour);
    }

    // Plain http is allowed only when both link and service are loopback; credentials in the link,
    // other schemes and empty text are refused whatever the service.
    void nocLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("allowed");
        const QString local = u"http://127.0.0.1:8000/api/app/v1"_qs;
        const QString remote = u"https://api.example.lk/api/app/v1"_qs;
        QTest::newRow("https") << "https://files.example.lk/noc/1.pdf" << remote << true;
        QTest::newRow("loopback http, loopback service") << "http://127.0.0.1:8000/storage/noc/1.pdf" << local << true;
        QTest::newRow("loopback http, remote service") << "http://127.0.0.1:8000/storage/noc/1.pdf" << remote << false;
        QTest::newRow("remote http") << "http://files.example.lk/noc/1.pdf" << local << false;
        QTest::newRow("user info") << "https://u:p@files.example.lk/noc/1.pdf" << remote << false;
        QTest::newRow("script") << "javascript:alert(1)" << local << false;
        QTest::newRow("empty") << "" << local << false;
    }

    void nocLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, service);
        QFETCH(bool, allowed);
        QCOMPARE(ui::nocLinkAllowed(link, service), allowed);
    }

    // Tiles read in the order active, pending, suspended, rejected, which the suspended change in
    // sameListRebuildsNothing confirms.
    void listShape()
    {
        open(mixedList());
        // Tiles and chips count the whole list; the missing status counts as pending, "blocked"
        // in no tile.
        QCOMPARE(labelsIn(page, "tileCount"), (QStringList{"2", "3", "0", "1"}));
        QCOMPARE(child<ui::CountChip>(page, "chip_all")->shownText(), u"All  7"_qs);
        QCOMPARE(child<ui::CountChip>(page, "chip_pending")->shownText(), u"Pending  3"_qs);
        QCOMPARE(shownCards(page).size(), 7);

        // One banner for the shared unpaid invoice, naming both, with the last entry's amount.
        const auto banners = page->findChildren<QWidget*>(u"feeDueBanner"_qs);
        QCOMPARE(banners.size(), 1);
        // The amount is SHOPB's 1000, not SHOPA's 500 nor their sum of 1500.
        QCOMPARE(child<QLabel>(banners[0], "bannerTitle")->text(), u"Registration fee due · LKR 1,000.00"_qs);
        QCOMPARE(child<QLabel>(banners[0], "bannerText")->toolTip(), u"SHOPA, SHOPB · SF-7"_qs);
        QVERIFY(child<QPushButton>(cardOf(page, u"SHOPA"_qs), "cardPay"));
        QVERIFY(child<QPushButton>(cardOf(page, u"SHOPB"_qs), "cardPay"));
        // A paid invoice gives no pay button; only unpaid ones do.
        QVERIFY(!child<QPushButton>(cardOf(page, u"PAIDONE"_qs), "cardPay"));

        QCOMPARE(child<ui::StatusPill>(cardOf(page, u"NOSTATUS"_qs), "statusPill")->label(), u"Pending"_qs);
        QCOMPARE(child<ui::StatusPill>(cardOf(page, u"ODD"_qs), "statusPill")->label(), u"blocked"_qs);
        QCOMPARE(labelsIn(cardOf(page, u"PAIDONE"_qs), "cardFact"), (QStringList{"Requested 1 Mar 2025", "Fee paid"}));
        QCOMPARE(labelsIn(cardOf(page, u"GONE"_qs), "cardFact"), (QStringList{"Requested 1 Mar 2025", "Fee cancelled"}));
        // The request button sits on the scaffold, not among the page's children; loadFailures
        // checks it hides while an error shows.
        QVERIFY(page->scaffold()->findChild<QWidget*>(u"requestSenderId"_qs)->isVisibleTo(page));
    }

    // The banner and the cards keep within the window whatever the service's texts hold.
    void longTextsStayInTheWindow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // One 20,000-character word has no break point, so wrapping alone cannot keep it inside a
        // card.
        const QString word(20'000, u'W');
        QTest::newRow("sender id") << "sender_id" << word;
        QTest::newRow("type") << "type" << word;
        QTest::newRow("status") << "status" << word;
        QTest::newRow("description") << "description" << word;
        // 1,500 copies of a 16-character phrase give 24,000 characters that can wrap at the
        // blanks.
        QTest::newRow("description, words") << "description" << QStringLiteral("seasonal offers ").repeated(1'500);
        QTest::newRow("invoice number") << "invoice.invoice_number" << word;
        QTest::newRow("invoice status") << "invoice.status" << word;
    }
    void longTextsStayInTheWindow()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        Json one = item("LONG", "pending", "Transactional", invoice(7, "unpaid", 500, "SF-7"));
        // mid(8) strips the "invoice." prefix, so "invoice.status" sets the nested invoice's
        // status key.
        if (key.startsWith(u"invoice."))
            one["invoice"][key.mid(8).toStdString()] = text.toStdString();
        else
            one[key.toStdString()] = text.toStdString();
        // SHORT and LONG's unpaid invoice give at least two cards plus a banner, so the size check
        // below fails only if cards go missing.
        open(Json::array({one, item("SHORT", "active")}));
        QWidget* window = f->window.get();
        QList<QWidget*> cards = page->findChildren<QWidget*>(u"senderCard"_qs);
        cards << page->findChildren<QWidget*>(u"feeDueBanner"_qs);
        QVERIFY(cards.size() >= 2);
        for (QWidget* card : cards) {
            // Maps the card's origin into window coordinates; right() is left plus width minus
            // one, hence the strict less-than.
            const QRect r(card->mapTo(window, QPoint(0, 0)), card->size());
            QVERIFY2(r.left() >= 0 && r.right() < window->width(), qPrintable(card->objectName()));
            for (auto* w : card->findChildren<QWidget*>()) {
                const QRect l(w->mapTo(card, QPoint(0, 0)), w->size());
                // Hidden children may lie outside the card; any visible one must fit wholly inside
                // it.
                QVERIFY2(card->rect().contains(l) || !w->isVisible(), qPrintable(w->objectName()));
            }
        }
    }

    // A long list builds the cards and banners on and near the screen, and more as it scrolls.
    void longListBuildsWhatShows()
    {
        // More than the 400 banners a list built whole would hold, few enough to answer fast under load.
        constexpr int n = 600;
        // Each entry gets its own invoice id i + 1, so there are 600 distinct unpaid invoices and
        // as many banners if all were built.
        Json items = Json::array();
        for (int i = 0; i < n; ++i)
            items.push_back(item(QStringLiteral("ID%1").arg(i).toUtf8().constData(), "pending", "Transactional",
                                 invoice(i + 1, "unpaid", 500, QStringLiteral("SF-%1").arg(i).toUtf8().constData())));
        open(items);
        QCOMPARE(page->items()->size(), qsizetype(n));
        // Gives the first batches time to build before counting.
        test::spin(50);
        const auto built = [&] { return page->findChildren<QWidget*>(u"senderCard"_qs).size(); };
        const auto banners = [&] { return page->findChildren<QWidget*>(u"feeDueBanner"_qs).size(); };
        // Fewer than 200 banners and at most two batches of cards means only the part on and near
        // the screen was built.
        QVERIFY(banners() > 0 && banners() < 200);
        QVERIFY(built() <= 2 * ui::LazyColumn::kBatch);
        // Picks the scroll area with the largest vertical range, which with 600 entries is the
        // list's own.
        QScrollArea* scroll = nullptr;
        for (auto* area : page->findChildren<QScrollArea*>())
            if (!scroll || area->verticalScrollBar()->maximum() > scroll->verticalScrollBar()->maximum())
                scroll = area;
        QVERIFY(scroll);
        const qsizetype before = banners();
        // Jumping to the end must build further cards, so the banner count has to rise.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(test::waitUntil([&] { return banners() > before; }));
        // Even at the end the page holds fewer than 400 banners.
        QVERIFY(banners() < 400);
    }

    // Every data change reloads the list; one that brings the list shown rebuilds nothing (a long
    // list rebuilt at each change of any other path kept the client busy), a changed one does.
    void sameListRebuildsNothing()
    {
        open(mixedList());
        // Both pointers turn null if their widgets are deleted, so their survival shows nothing
        // was rebuilt.
        QPointer<QWidget> card = cardOf(page, u"ALPHA"_qs);
        QPointer<QWidget> banner = page->findChild<QWidget*>(u"feeDueBanner"_qs);
        QVERIFY(card && banner);
        // Reloads with the list unchanged.
        test::await(page->load());
        QVERIFY(card && banner);
        list[0]["status"] = "suspended";
        // Without clearing the cache the load could return the stored answer and never see the
        // edited status.
        f->api->cache().clear();
        test::await(page->load());
        QVERIFY(!card);
        // ALPHA moving from active to suspended turns 2, 3, 0, 1 into 1, 3, 1, 1.
        QCOMPARE(labelsIn(page, "tileCount"), (QStringList{"1", "3", "1", "1"}));
    }

    void cardDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        // Only the edges are trimmed; blanks inside the text stay as they are.
        QTest::newRow("edge blanks") << "  Seasonal offers  " << "Seasonal offers";
        QTest::newRow("line breaks at the edges") << "\nOrder updates\t" << "Order updates";
        QTest::newRow("inner blanks kept") << "Bills  and  receipts" << "Bills  and  receipts";
    }
    void cardDescription()
    {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        Json one = item("SPICE", "pending", "Promotional");
        one["description"] = description.toStdString();
        open(Json::array({one}));
        QCOMPARE(labelsIn(cardOf(page, u"SPICE"_qs), "cardDescription"), QStringList{shown});
        // The stored item keeps the raw text; trimming happens only in the shown label.
        QCOMPARE(page->items()->front().description.value_or(QString()), description);
    }

    void filters()
    {
        open(mixedList());
        QTest::mouseClick(child<ui::CountChip>(page, "chip_pending"), Qt::LeftButton);
        // Pending includes NOSTATUS, whose missing status counts as pending.
        QCOMPARE(shownCards(page), (QStringList{"NOSTATUS", "SHOPA", "SHOPB"}));
        // Tiles and banners ignore the filters.
        QCOMPARE(labelsIn(page, "tileCount"), (QStringList{"2", "3", "0", "1"}));
        QCOMPARE(page->findChildren<QWidget*>(u"feeDueBanner"_qs).size(), 1);

        auto* type = child<ui::Segmented>(page, "typeFilter");
        // Emits the segment's signal directly rather than clicking a segment.
        Q_EMIT type->changed(u"Promotional"_qs);
        // Of the three pending entries only NOSTATUS and SHOPB are Promotional; SHOPA is
        // Transactional.
        QCOMPARE(shownCards(page), (QStringList{"NOSTATUS", "SHOPB"}));

        QTest::mouseClick(child<ui::CountChip>(page, "chip_suspended"), Qt::LeftButton);
        QVERIFY(shownCards(page).isEmpty());
        // noMatch means the filters exclude every entry; emptyPanel is kept for an account with no
        // entries at all.
        QVERIFY(child<QLabel>(page, "noMatch")->isVisibleTo(page));
        QVERIFY(!child<QWidget>(page, "emptyPanel")->isVisibleTo(page));

        // The selected chip again clears the status filter; the type filter stays.
        QTest::mouseClick(child<ui::CountChip>(page, "chip_suspended"), Qt::LeftButton);
        QCOMPARE(page->statusFilter(), std::nullopt);
        // With only the Promotional filter left, PAIDONE returns alongside NOSTATUS and SHOPB.
        QCOMPARE(shownCards(page), (QStringList{"NOSTATUS", "PAIDONE", "SHOPB"}));
    }

    // At the window's width the five chips need more room than the row has: the wheel over the
    // row brings "Rejected" whole into view and leaves the page where it was.
    void wheelScrollsTheChipRow()
    {
        open(mixedList());
        auto* row = page->findChild<ui::ChipRow*>(u"statusChips"_qs);
        QVERIFY(row && row->overflows());
        auto* rejected = row->findChild<QWidget*>(u"chip_rejected"_qs);
        const auto whole = [&] {
            return row->viewport()->rect().contains(QRect(rejected->mapTo(row->viewport(), QPoint()), rejected->size()));
        };
        QVERIFY(!whole());
        auto* pageScroll = page->findChild<QScrollArea*>(u"senderScroll"_qs);
        // Records the page's own scroll position so the wheel can be shown not to move it.
        const int pageAt = pageScroll->verticalScrollBar()->value();
        // Ten notches of -120, one standard wheel step each, scrolling down over the chip row.
        for (int i = 0; i < 10; ++i) {
            const QPoint at = row->viewport()->rect().center();
            QWheelEvent e(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(row->viewport(), &e);
            QVERIFY(e.isAccepted());  // kept by the row: the page does not get it
        }
        QVERIFY(whole());
        QCOMPARE(pageScroll->verticalScrollBar()->value(), pageAt);
    }

    void emptyAccount()
    {
        // An empty array is a successful load, so the empty panel shows and no filter message
        // does.
        open(Json::array());
        QVERIFY(child<QWidget>(page, "emptyPanel")->isVisibleTo(page));
        QVERIFY(!child<QLabel>(page, "noMatch")->isVisibleTo(page));
    }

    void viewNoc_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("shown");
        // A refused link gives the card no viewNoc button at all; an allowed one opens exactly the
        // given URL.
        QTest::newRow("https") << "https://files.example.lk/noc/1.pdf" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:9/storage/noc/1.pdf" << true;
        QTest::newRow("remote http") << "http://files.example.lk/noc/1.pdf" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void viewNoc()
    {
        QFETCH(QString, link);
        QFETCH(bool, shown);
        // The link goes in as noc_file_url, with no invoice on the entry.
        open(Json::array({item("NOCID", "pending", "Transactional", nullptr, link.toStdString())}));
        // The launcher lives across tests, so links recorded earlier must be cleared first.
        launcher.opened.clear();
        auto* button = child<QToolButton>(cardOf(page, u"NOCID"_qs), "viewNoc");
        QCOMPARE(button != nullptr, shown);
        if (!button)
            return;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return !launcher.opened.isEmpty(); }));
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl(link)});
    }

    void reloadAfterPaying()
    {
        open(mixedList());
        // Serves the invoice the payment page reads for SHOPA and SHOPB's shared invoice 7.
        f->service.route("GET", at("/sender-id-fees/invoices/7"),
                         FakeResponse::json(Json{{"invoice", invoice(7, "unpaid", 1000, "SF-7")}}));
        // Counts list reads so far, so a later count shows a reload after returning.
        const int before = f->service.count("GET", at("/sender-ids"));
        QTest::mouseClick(child<QPushButton>(cardOf(page, u"SHOPA"_qs), "cardPay"), Qt::LeftButton);
        // Pressed while the first payment page may still be opening; depth 2 means the list plus
        // one payment page.
        QTest::mouseClick(child<QPushButton>(cardOf(page, u"SHOPB"_qs), "cardPay"), Qt::LeftButton);
        auto* pay = f->waitFor<ui::SenderIdPaymentPage>();
        QVERIFY(pay);
        QCOMPARE(f->nav->depth(), 2);  // the second press did nothing
        f->api->cache().clear();  // so the reload reaches the service
        // Returning to the list must trigger a new read of "/sender-ids".
        f->nav->pop();
        QVERIFY(test::waitUntil([&] { return f->service.count("GET", at("/sender-ids")) > before; }));
    }

    void loadFailures()
    {
        // Does not use open, which waits for items and would time out on this failing route.
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/sender-ids"), errorAnswer(400, "unavailable", "Service unavailable"));
        f->signIn();
        page = new SenderIdsPage(f->session.get());
        f->nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->error().has_value(); }));
        QCOMPARE(*page->error(), u"Service unavailable"_qs);
        QVERIFY(!page->scaffold()->findChild<QWidget*>(u"requestSenderId"_qs)->isVisibleTo(page));

        f->service.route("GET", at("/sender-ids"), FakeResponse::json(mixedList()));
        // Starts the load without awaiting it; the wait below observes its result.
        platform::fireAndForget(page->load(), "retry");
        QVERIFY(test::waitUntil([&] { return page->items().has_value(); }));
        QVERIFY(!page->error());
        f->service.route("GET", at("/sender-ids"), errorAnswer(400, "unavailable", "Service unavailable"));
        // Clears the cache so this load reaches the failing route instead of the stored list.
        f->api->cache().clear();
        test::await(page->load());
        // The list stays and no error shows.
        QCOMPARE(page->items()->size(), 7);
        QVERIFY(child<QWidget>(page, "senderScroll")->isVisibleTo(page));
        QVERIFY(!child<QWidget>(page, "loadState")->isVisibleTo(page));
    }

    // The older of two loads answers last: its list never replaces the newer one.
    void staleAnswerDropped()
    {
        open(Json::array({item("FIRST", "active")}));
        // Lets the first load and its follow-ups settle before the two competing loads start.
        test::spin(100);
        f->api->cache().clear();  // the older load goes to the service and is held there
        // Holds the older answer at the service until releaseAll.
        f->service.route("GET", at("/sender-ids"), held(FakeResponse::json(Json::array({item("OLD", "active")}))));
        platform::fireAndForget(page->load(), "older");
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        // What the service says from now on is the newer list: a revalidation of the newer read
        // (due once the first fetch is no longer fresh, as on a slow machine) agrees with it.
        f->service.route("GET", at("/sender-ids"), FakeResponse::json(Json::array({item("NEW", "active")})));
        // The newer one reads a stored answer at once.
        f->api->cache().write(User{}.id, u"/sender-ids"_qs, Json::array({item("NEW", "active")}));
        // Starts after the older load, so its list is the one that must win.
        platform::fireAndForget(page->load(), "newer");
        QVERIFY(test::waitUntil([&] { return shownCards(page) == QStringList{u"NEW"_qs}; }));
        // Lets the older answer arrive only after NEW is shown.
        f->service.releaseAll();
        test::spin(200);
        // The late OLD answer must not replace the newer list.
        QCOMPARE(shownCards(page), QStringList{u"NEW"_qs});
    }
};

// Creates the application and runs the private slots, with initTestCase first and cleanup after
// each test.
QTEST_MAIN(TestSenderIdsPage)
#include "tst_sender_ids_page.moc"
