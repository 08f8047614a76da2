/*
 * Tests the message history page against a fake service that pages history rows on demand. History
 * signs in, routes GET /sms/history to Service::answer, clears the API cache and the request log,
 * and then opens the page and waits for its first load. The tests drive the page by typing,
 * scrolling, tapping chips and holding answers, then releasing them out of order. They then check
 * the requests asked, the rows kept and the labels shown. Each row's reference names the request
 * that produced it, so sources() shows when rows of a stale request got into the list.
 */
#include "support/page_fixture.h"
#include "layouts.h"
#include "screens/message_history_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/sms_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QtTest>

#include <ctime>
#include <set>

using namespace vornix;
using namespace page_test;

namespace {

// Rows per page in the default answer; the tests check row counts as multiples of it (20 after
// page 1, 40 after page 2).
constexpr int kPerPage = 20;

// The history as the service pages it. Each row's reference tells which request it answered
// ("range|search|status|index"), so a test sees at once when rows of two requests mix.
struct Service {
    // Sent as meta.last_page. With 1, scrolling to the end asks for nothing more.
    int lastPage = 3;
    // Sent both as meta.total and as summary.messages, so the count line and the first tile follow
    // it.
    qint64 total = 60;
    // Copied into every answer, error answers included, so the fake service keeps each one until a
    // test releases it.
    bool hold = false;
    int perPage = kPerPage;
    // Pages answered with a 500 error instead of rows.
    std::set<int> failPages;
    Json oneRow;  // when set: every page is this row alone

    // Builds an answer from the request's query alone, so two requests asked at once each get rows
    // marked with their own range, search and status. The search is fully decoded and a '+' is
    // turned back into a space, so the reference holds the text the page typed.
    FakeResponse answer(const RecordedRequest& r) const
    {
        const QUrlQuery q(r.query);
        const int page = q.queryItemValue(u"page"_qs).toInt();
        const QString range = q.queryItemValue(u"range"_qs);
        const QString search = q.queryItemValue(u"search"_qs, QUrl::FullyDecoded).replace(u'+', u' ');
        const QString status = q.queryItemValue(u"status"_qs);
        FakeResponse out;
        if (failPages.count(page)) {
            out = errorAnswer(500, nullptr, "Server busy");
        } else {
            Json rows = Json::array();
            if (!oneRow.is_null()) {
                rows.push_back(oneRow);
            } else {
                for (int i = 0; i < perPage; ++i) {
                    // Rows are numbered across pages: page 2 with 20 per page gives n = 20..39, so
                    // row 25 has the reference "all|077||25" for a search of 077 and the number
                    // 0770100025.
                    const int n = (page - 1) * perPage + i;
                    rows.push_back({{"ref_id", (range + u'|' + search + u'|' + status + u'|' + QString::number(n)).toStdString()},
                                    {"phone_number", "0770" + std::to_string(100000 + n)},
                                    {"sender_id", "LankaSpice"},
                                    {"cost", 0.75},
                                    {"levy_amount", 0.25},
                                    {"status", "Delivered"},
                                    {"created_at", "2025-03-05 10:00:00"}});
                }
            }
            // The summary is fixed and does not depend on the filter: counts give Delivered 50 and
            // Failed 3, and awaiting is 7. statusChips and countLine check these numbers.
            out = FakeResponse::json(Json{
                {"data", rows},
                {"meta", {{"page", page}, {"last_page", lastPage}, {"total", total}}},
                {"summary",
                 {{"messages", total}, {"counts", {{"Delivered", 50}, {"Failed", 3}}}, {"awaiting", 7},
                  {"delivery_rate", 97.5}, {"total_cost", 1234.5}}}});
        }
        out.hold = hold;
        return out;
    }
};

// A signed-in app showing the history page, with the fake service's data in data. Tests change
// data before show(), or between requests, to shape later answers.
struct History {
    // Declared before the fixture: the service's handler reads it until the fixture is gone.
    Service data;
    // Session fixture: window, navigator, fake service and API client.
    Fixture f;
    ui::MessageHistoryPage* page = nullptr;

    // Pass open = false to change data before the page sends its first request, then call show().
    explicit History(int height = 860, bool open = true)
    {
        // The height decides how many rows fit. At 3000 the first 20 rows do not fill the view, so
        // the page asks for page 2 without any scrolling.
        f.window->resize(480, height);
        f.nav->resize(480, height);
        f.service.route("GET", at("/sms/history"), [this](const RecordedRequest& r) { return data.answer(r); });
        f.signIn();
        // The sign-in's warm-up reads the first page too: it ends before requests are counted.
        QVERIFY(test::drain(f.api.get()));
        f.api->cache().clear();  // the page's reads go to the service
        // From here requests() counts only the page's own reads.
        f.service.clearLog();
        if (open)
            show();
    }
    void show()
    {
        // A new page each time; it sends its first read as it is shown.
        page = new ui::MessageHistoryPage(f.session.get());
        f.nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return requests().size() >= 1; }));
        // With hold set the first answer stays with the service, so only the request is waited
        // for.
        if (!data.hold)
            QVERIFY(test::waitUntil([&] { return !page->loading(); }));
    }
    std::vector<RecordedRequest> requests() const { return f.requestsTo("GET", at("/sms/history")); }
    // Gives "(none)" when the index is past the requests made, so a comparison fails with a
    // readable value instead of reading out of range.
    QString asked(size_t i, const char* key) const
    {
        const auto all = requests();
        return i < all.size() ? QUrlQuery(all[i].query).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded)
                              : u"(none)"_qs;
    }
    // With no requests, size() - 1 wraps to the largest size_t and asked() gives "(none)".
    QString lastAsked(const char* key) const { return asked(requests().size() - 1, key); }
    // At least n requests, so a later extra request does not stop the wait.
    bool waitRequests(size_t n) const { return test::waitUntil([&] { return requests().size() >= n; }); }
    // Exactly n held answers; waiting for 2 after 1 shows that the newer request has arrived.
    bool waitHeld(int n) const { return test::waitUntil([&] { return f.service.heldCount() == n; }); }
    // To the end of the rows as laid out: the scroll bar's range follows new rows only once the
    // layout requests they posted have run, and an end taken before is short of the list's.
    void scrollToEnd() const
    {
        settle();
        jumpToEnd();
    }
    void settle() const
    {
        // Runs the posted layout requests before settleLayouts, so the scroll bar's maximum takes
        // in every row.
        QApplication::processEvents();
        QVERIFY(test::settleLayouts());
    }
    // Scrolls without turning the event loop.
    void jumpToEnd() const
    {
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    // The requests that every loaded row answered; one unless rows mixed.
    std::set<QString> sources() const
    {
        // Drops the row index: "all|077||25" becomes "all|077|", so all the rows of one request
        // give one entry.
        std::set<QString> out;
        for (const data::SmsLog& r : page->rows())
            out.insert(r.refId.section(u'|', 0, 2));
        return out;
    }
    void type(const QString& text) const
    {
        page->searchBox()->setFocus();
        // Sends one key at a time, so the search timer restarts on each key and fires once after
        // the last.
        QTest::keyClicks(page->searchBox(), text);
    }
    QString shown(const char* name) const
    {
        auto* l = page->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing or hidden label reads as an empty string, so the tests compare a hidden note
        // with QString().
        return l && l->isVisibleTo(page) ? l->text() : QString();
    }
    // Looked up on the navigator: the details sheet is not a child of the page.
    QWidget* sheet() const { return f.nav->findChild<QWidget*>(u"historyDetails"_qs); }
};

void clickOn(QWidget* w)
{
    QVERIFY(w);
    // Handles pending events before the click, so the widget has its final geometry and the click
    // lands on its centre.
    QApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}

class TestMessageHistoryPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A zone well away from UTC, so a time shown in UTC cannot pass for local.
        qputenv("TZ", "Asia/Colombo");
        // Makes the C library read TZ again after qputenv, so local time conversions use Colombo
        // (+5:30).
        tzset();
        initTestEnvironment();
    }

    void searchBox_data()
    {
        QTest::addColumn<bool>("clearButton");
        QTest::newRow("typing: one request, after the last key, trimmed") << false;
        QTest::newRow("clear button: one request at once") << true;
    }
    void searchBox()
    {
        QFETCH(bool, clearButton);
        History h;
        // The spaces are trimmed away: the request asks for "0771".
        h.type(u" 0771 "_qs);
        QCOMPARE(h.requests().size(), size_t(1));  // nothing yet: the timer waits for the last key
        if (clearButton) {
            h.f.api->cache().clear();  // the list without a search was stored: ask the service again
            h.page->findChild<QAction*>(u"clearSearch"_qs)->trigger();
            QCOMPARE(h.page->searchBox()->text(), QString());
        }
        QVERIFY(h.waitRequests(2));
        // Waits past the search delay, so a timer still pending from the typing would have sent a
        // third request.
        test::spin(ui::MessageHistoryPage::kSearchDelayMs + 200);
        QCOMPARE(h.requests().size(), size_t(2));
        QCOMPARE(h.lastAsked("search"), clearButton ? QString() : u"0771"_qs);
        QCOMPARE(h.lastAsked("page"), u"1"_qs);
    }

    void olderAnswersChangeNothing_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("range chosen while page 3 loads") << "range";
        QTest::newRow("typing while page 2 loads") << "typing";
        QTest::newRow("second reload while the first runs") << "reload";
    }
    // hold is set only after the constructor, so page 1 has already loaded unheld. Each scenario
    // then holds a stale request and a newer one, and releases the newer first. The stale answer
    // must then change nothing.
    void olderAnswersChangeNothing()
    {
        QFETCH(QString, scenario);
        History h;
        h.data.hold = true;
        if (scenario == u"range") {
            h.scrollToEnd();
            QVERIFY(h.waitHeld(1));
            // Index 0 is the first held answer. Once released, it leaves the held list and the
            // later ones move down by one.
            h.f.service.release(0);
            QVERIFY(test::waitUntil([&] { return h.page->rows().size() == 40; }));
            h.scrollToEnd();
            QVERIFY(h.waitHeld(1));
            QCOMPARE(h.lastAsked("page"), u"3"_qs);
            h.page->setRange(u"week"_qs);
            QVERIFY(h.page->rows().isEmpty());  // emptied at once
            QVERIFY(h.waitHeld(2));
            h.f.service.release(1);
            QVERIFY(test::waitUntil([&] { return !h.page->loading(); }));
            // Page 3 of "all" arrives after the week's page 1 has loaded. It must neither add rows
            // nor move loadedPage.
            h.f.service.release(0);  // page 3 of "all" comes last
            test::spin(150);
            QCOMPARE(h.sources(), (std::set<QString>{u"week||"_qs}));
            QCOMPARE(h.page->rows().size(), kPerPage);
            QCOMPARE(h.page->loadedPage(), 1);
        } else if (scenario == u"typing") {
            h.scrollToEnd();
            QVERIFY(h.waitHeld(1));  // page 2 of the loaded list
            h.type(u"077"_qs);
            QVERIFY(h.waitHeld(2));  // the search's reload
            QCOMPARE(h.lastAsked("search"), u"077"_qs);
            QVERIFY(h.page->rows().isEmpty());
            // Released first, page 2 of the list before the search must leave the emptied list
            // empty.
            h.f.service.release(0);  // page 2 of the list before the search: void
            test::spin(150);
            QVERIFY(h.page->rows().isEmpty());
            // After the release before it, index 0 is now the search's reload.
            h.f.service.release(0);
            QVERIFY(test::waitUntil([&] { return !h.page->loading(); }));
            QCOMPARE(h.sources(), (std::set<QString>{u"all|077|"_qs}));
            QCOMPARE(h.page->rows().size(), kPerPage);
        } else {
            // Tapping a status chip reloads with that filter. A second tap on the same chip clears
            // the filter and reloads again, held as index 1.
            h.page->tapStatus(u"Failed"_qs);
            QVERIFY(h.waitHeld(1));
            h.f.api->cache().clear();  // the unfiltered list was stored: ask the service again
            h.page->tapStatus(u"Failed"_qs);  // tapped again: the filter goes
            QVERIFY(h.waitHeld(2));
            QCOMPARE(h.lastAsked("status"), QString());
            h.f.service.release(1);
            QVERIFY(test::waitUntil([&] { return !h.page->loading(); }));
            // The Failed-filter answer comes last and must not replace the unfiltered rows.
            h.f.service.release(0);
            test::spin(150);
            QCOMPARE(h.sources(), (std::set<QString>{u"all||"_qs}));
            QCOMPARE(h.page->rows().size(), kPerPage);
            QVERIFY(!h.page->statusFilter());
        }
    }

    void nextPage_data()
    {
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scroll");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("unscrolled: page 1 only") << 3 << 860 << false << QStringList{u"1"_qs};
        QTest::newRow("scrolled to the end: page 2") << 3 << 860 << true << QStringList{u"1"_qs, u"2"_qs};
        QTest::newRow("end of the last page: nothing more") << 1 << 860 << true << QStringList{u"1"_qs};
        QTest::newRow("tall window: page 2 unscrolled") << 3 << 3000 << false << QStringList{u"1"_qs, u"2"_qs};
    }
    // Waits for the expected number of requests and an idle page, then waits longer to show that
    // no further page is asked. Requests are compared in the order they were sent.
    void nextPage()
    {
        QFETCH(int, lastPage);
        QFETCH(int, height);
        QFETCH(bool, scroll);
        QFETCH(QStringList, pages);
        History h(height, false);
        h.data.lastPage = lastPage;
        h.show();
        if (scroll)
            h.scrollToEnd();
        QVERIFY(test::waitUntil([&] { return h.requests().size() >= size_t(pages.size()) && !h.page->loading(); }));
        test::spin(150);  // and nothing more is asked
        QStringList asked;
        for (size_t i = 0; i < h.requests().size(); ++i)
            asked << h.asked(i, "page");
        QCOMPARE(asked, pages);
        QVERIFY(!h.page->loading());
        QCOMPARE(h.page->rows().size(), pages.size() * kPerPage);
        // Without scrolling the bar stays at the top. In the tall-window case page 2 came only
        // because the rows did not fill the view.
        if (!scroll)
            QCOMPARE(h.page->scrollArea()->verticalScrollBar()->value(), 0);
    }

    // The search resets the list while a next-page read is being asked. The next-page read must
    // carry the search of the rows already loaded (none), not the one just typed. Only the
    // search's rows may stay.
    void nextPageAsksWhatTheRowsWereLoadedWith()
    {
        History h;
        // From typing to the scroll no event is handled, so the search's timer cannot fire
        // before it, however slow the machine.
        h.settle();
        h.type(u"077"_qs);
        h.jumpToEnd();
        // The initial read, the search's page 1 and the old list's page 2.
        QVERIFY(h.waitRequests(3));
        // Each request has a connection of its own: they may arrive in either order.
        QStringList asked;
        for (size_t i = 1; i < 3; ++i)
            asked << h.asked(i, "page") + u'|' + h.asked(i, "search");
        asked.sort();
        // "2|" is the next page asked without a search; "1|077" is the search's reload.
        QCOMPARE(asked, (QStringList{u"1|077"_qs, u"2|"_qs}));
        QVERIFY(test::waitUntil([&] { return !h.page->loading(); }));
        QCOMPARE(h.sources(), (std::set<QString>{u"all|077|"_qs}));
    }

    void failedNextPageKeepsRows()
    {
        History h;
        // Page 2 answers with a 500 error, so the page keeps page 1's 20 rows and shows the load
        // error.
        h.data.failPages = {2};
        h.scrollToEnd();
        QVERIFY(test::waitUntil([&] { return h.page->error().has_value(); }));
        QCOMPARE(h.page->rows().size(), kPerPage);
        QCOMPARE(h.shown("loadErrorText"), u"VORNIX is having a problem right now. Please try again shortly."_qs);
        h.scrollToEnd();
        test::spin(200);
        QCOMPARE(h.requests().size(), size_t(2));  // scrolling alone asks nothing
        h.data.failPages.clear();
        clickOn(h.page->findChild<QWidget*>(u"retryButton"_qs));
        QVERIFY(test::waitUntil([&] { return h.page->rows().size() == 40; }));
        // The third request (index 2) asks page 2 again, not page 1.
        QCOMPARE(h.asked(2, "page"), u"2"_qs);
        QCOMPARE(h.shown("loadErrorText"), QString());
    }

    void dataChange_data()
    {
        QTest::addColumn<bool>("secondPage");
        QTest::newRow("page 1 shown: reloads") << false;
        QTest::newRow("page 2 loaded: left alone") << true;
    }
    // A revalidation of page 1 that brings a different total counts as a data change. It reloads
    // the list only while page 1 alone is loaded; a list scrolled to page 2 keeps its 40 rows and
    // a total of 60.
    void dataChange()
    {
        QFETCH(bool, secondPage);
        History h;
        if (secondPage) {
            h.scrollToEnd();
            QVERIFY(test::waitUntil([&] { return h.page->rows().size() == 40; }));
        }
        h.data.total = 61;
        // The cache key of page 1 with range "all", no search and no status: the one the page
        // loaded.
        const QString path = data::ApiClient::historyPath(1, u"all"_qs, {}, std::nullopt);
        test::await(h.f.api->revalidateNow(path));  // a different answer: a data change
        test::spin(300);
        QCOMPARE(h.page->total(), secondPage ? 60 : 61);
        QCOMPARE(h.page->rows().size(), secondPage ? 40 : kPerPage);
    }

    void statusChips_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("after");
        QTest::newRow("a status") << "" << "chip_Failed" << "Failed";
        QTest::newRow("the selected status again: cleared") << "Failed" << "chip_Failed" << "";
        QTest::newRow("All without a filter: reloads anyway") << "" << "chip_All" << "";
    }
    // Taps a chip, optionally after selecting Failed first. Checks the status asked, the page's
    // filter and which chip is marked selected. Also checks the chip counts, which come from the
    // fixed summary.
    void statusChips()
    {
        QFETCH(QString, before);
        QFETCH(QString, chip);
        QFETCH(QString, after);
        History h;
        if (!before.isEmpty()) {
            h.page->tapStatus(before);
            QVERIFY(h.waitRequests(2));
            QVERIFY(test::waitUntil([&] { return !h.page->loading(); }));
        }
        const size_t n = h.requests().size();
        h.f.api->cache().clear();  // every list was stored: ask the service again
        clickOn(h.page->findChild<QWidget*>(chip));
        QVERIFY(h.waitRequests(n + 1));
        QCOMPARE(h.lastAsked("status"), after);
        QCOMPARE(h.page->statusFilter().value_or(QString()), after);
        QVERIFY(test::waitUntil([&] { return !h.page->loading(); }));
        auto* all = h.page->findChild<ui::CountChip*>(u"chip_All"_qs);
        auto* failed = h.page->findChild<ui::CountChip*>(u"chip_Failed"_qs);
        QCOMPARE(all->selected(), after.isEmpty());
        QCOMPARE(failed->selected(), !after.isEmpty());
        // Two spaces between the label and the count; 3 is the Failed count in the summary.
        QCOMPARE(failed->shownText(), u"Failed  3"_qs);
        // The summary's counts hold no Sent key, and the Sent chip shows 0 even though awaiting is
        // 7.
        QCOMPARE(h.page->findChild<ui::CountChip*>(u"chip_Sent"_qs)->shownText(), u"Sent (awaiting)  0"_qs);
    }

    void countLine_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("empty");
        QTest::newRow("one") << qint64(1) << 1 << "1 message" << "";
        QTest::newRow("none") << qint64(0) << 0 << "0 messages" << "No messages match.";
        QTest::newRow("thousands") << qint64(1234) << 20 << "1,234 messages" << "";
    }
    // One page of the given number of rows. Checks the count line, the empty note and the four
    // summary tiles in layout order.
    void countLine()
    {
        QFETCH(qint64, total);
        QFETCH(int, rows);
        QFETCH(QString, line);
        QFETCH(QString, empty);
        History h(860, false);
        h.data.total = total;
        h.data.perPage = rows;
        h.data.lastPage = 1;
        h.show();
        QCOMPARE(h.shown("countLine"), line);
        QCOMPARE(h.shown("emptyNote"), empty);
        QStringList values;
        QStringList captions;
        for (auto* tile : h.page->findChildren<QWidget*>(u"summaryTile"_qs)) {
            values << tile->findChild<ui::ElidedText*>(u"summaryValue"_qs)->text();
            captions << tile->findChild<ui::ElidedText*>(u"summaryCaption"_qs)->text();
        }
        // From the summary: delivery_rate 97.5 gives "97.5%", awaiting 7 gives "7", and total_cost
        // 1234.5 gives "LKR 1,234.50" with two decimals and a thousands separator.
        QCOMPARE(values, (QStringList{ui::fmtCount(total), u"97.5%"_qs, u"7"_qs, u"LKR 1,234.50"_qs}));
        QCOMPARE(captions, (QStringList{u"All time"_qs, u"Of reported messages"_qs, u"No delivery report yet"_qs,
                                        u"Including tax"_qs}));
    }

    // Cost 0.8125 plus levy 0.1 gives 0.9125: the list rounds it to "LKR 0.91", while the details
    // show "LKR 0.9125". An after_balance of 99.0875 shows as "LKR 99.09".
    void rowAndDetails_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("looksSent");
        QTest::addColumn<QString>("sentValue");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("note");
        const Json base = {{"ref_id", "R-1"}, {"phone_number", "0771234567"}, {"sender_id", "LankaSpice"},
                           {"cost", 0.8125},  {"levy_amount", 0.1},           {"prev_balance", 100},
                           {"after_balance", 99.0875}};
        Json sent = base;
        sent["status"] = "Sent";
        sent["created_at"] = "2025-03-05 10:00:00";
        QTest::newRow("Sent: awaiting, with the note")
            << sent << "LankaSpice · 5 Mar, 10:00 AM" << "Sent (awaiting)" << true << "5 Mar 2025, 10:00:00 AM" << ""
            << true;
        Json other = base;
        other["status"] = "Queued";
        other["created_at"] = "2025-03-05 10:00:00";
        other["last_error"] = "Handset off";
        QTest::newRow("unknown status: its text, the look of Sent")
            << other << "LankaSpice · 5 Mar, 10:00 AM" << "Queued" << true << "5 Mar 2025, 10:00:00 AM"
            << "Handset off" << false;
        Json noTime = base;
        noTime["status"] = "Delivered";
        // Without created_at the line ends after the separator and the Sent detail shows "—".
        QTest::newRow("no creation time") << noTime << "LankaSpice · " << "Delivered" << false << "—" << "" << false;
        Json zulu = base;
        zulu["status"] = "Delivered";
        // 04:30 UTC plus Colombo's 5:30 gives the 10:00 AM expected.
        zulu["created_at"] = "2025-03-05T04:30:00Z";
        QTest::newRow("a Z time shows local") << zulu << "LankaSpice · 5 Mar, 10:00 AM" << "Delivered" << false
                                              << "5 Mar 2025, 10:00:00 AM" << "" << false;
    }
    void rowAndDetails()
    {
        QFETCH(Json, row);
        QFETCH(QString, line);
        QFETCH(QString, status);
        QFETCH(bool, looksSent);
        QFETCH(QString, sentValue);
        QFETCH(QString, reason);
        QFETCH(bool, note);
        History h(860, false);
        h.data.lastPage = 1;
        h.data.total = 1;
        h.data.oneRow = row;
        h.show();
        QCOMPARE(h.page->rows().size(), 1);
        const ui::HistoryRowText text = ui::historyRowText(h.page->rows().front());
        QCOMPARE(text.number, u"0771234567"_qs);
        QCOMPARE(text.line, line);
        QCOMPARE(text.status, status);
        QCOMPARE(text.cost, u"LKR 0.91"_qs);
        // Status colours are compared with Sent's colour; a status the page does not know takes
        // that look.
        QCOMPARE(text.colour == ui::statusColor(u"Sent"), looksSent);

        QListView* list = h.page->listView();
        QApplication::processEvents();
        // Clicks the centre of the first row in the viewport, which opens the details sheet.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY(test::waitUntil([&] { return h.sheet() != nullptr; }));
        QMap<QString, QString> values;
        // Detail values are keyed by each label's accessible name, so the checks do not depend on
        // layout order.
        for (auto* v : h.sheet()->findChildren<QLabel*>(u"detailValue"_qs))
            values.insert(v->accessibleName(), v->text());
        QCOMPARE(h.sheet()->findChild<QLabel*>(u"detailTitle"_qs)->text(), u"0771234567"_qs);
        QCOMPARE(h.sheet()->findChild<ui::StatusPill*>(u"detailStatus"_qs)->label(), status);
        QCOMPARE(values.value(u"Sent"_qs), sentValue);
        QCOMPARE(values.value(u"Delivery report"_qs), u"—"_qs);
        QCOMPARE(values.value(u"Cost"_qs), u"LKR 0.8125"_qs);
        QCOMPARE(values.value(u"Total"_qs), u"LKR 0.9125"_qs);
        QCOMPARE(values.value(u"Balance after"_qs), u"LKR 99.09"_qs);
        QCOMPARE(values.contains(u"Network reason"_qs), !reason.isEmpty());
        QCOMPARE(values.value(u"Network reason"_qs), reason);
        QCOMPARE(h.sheet()->findChild<QLabel*>(u"awaitingNote"_qs) != nullptr, note);
    }
};

QTEST_MAIN(TestMessageHistoryPage)
#include "tst_message_history_page.moc"
