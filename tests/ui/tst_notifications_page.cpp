// The notifications list on the fake service: cards and where they lead, time labels, the bell,
// seen marks, failures, pictures and notices opened from a push.

#include "support/page_fixture.h"

#include "app/vornix_app.h"
#include "data/push.h"
#include "screens/dashboard_page.h"
#include "screens/login_page.h"
#include "screens/notifications_page.h"
#include "screens/sender_ids_page.h"
#include "toolkit/clock.h"
#include "widgets/picture_fetcher.h"
#include "widgets/sms_widgets.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QLabel>
#include <QtTest>

#include <ctime>

using namespace page_test;
using namespace vornix;
using data::AppNotice;
using ui::NotificationsPage;

namespace {

// Builds one notice in the shape the service sends; the title is always "Notice " followed by the
// type, which the keyboard test relies on for the accessible name. "created_at" is added only when
// a value is given, so a default notice carries no time and its card gets no time label.
Json notice(qint64 id, const char* type, Json data = Json::object(), Json createdAt = nullptr)
{
    Json j = {{"id", id}, {"type", type}, {"title", std::string("Notice ") + type}, {"body", "Body text"}, {"data", data}};
    if (!createdAt.is_null())
        j["created_at"] = createdAt;
    return j;
}

// Encodes a solid w×h picture as PNG bytes in memory. The fetcher rows use 8×4 to check the
// decoded size, and 4097 on one side to cross the size limit.
QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Finds a card by its object name and its "noticeId" property, or returns nullptr so tests can
// assert that a card is absent. If two cards share an id, the first one found wins.
QWidget* cardOf(const QWidget* page, qint64 id)
{
    for (auto* card : page->findChildren<QWidget*>(u"noticeCard"_qs))
        if (card->property("noticeId").toLongLong() == id)
            return card;
    return nullptr;
}

// Answers from a table of addresses; the slow ones after `slowMs`. Records every ask.
class StandInPictures : public ui::PictureFetcher {
public:
    // Every address passed to fetch, in call order and with repeats kept, so a test can prove an
    // address was never asked for or was asked only once.
    QStringList asked;
    // An address missing from the table also fails, because value() gives a null QImage; the slow
    // and broken addresses in the pictures test rely on this.
    QMap<QString, QImage> pictures;  // a null image: the fetch fails
    // Addresses that answer after slowMs; all others answer after a 0 ms timer.
    QStringList slow;
    int slowMs = 3000;
    // Answers given; shared with the answers under way, which may outlive the fetcher.
    std::shared_ptr<int> answered = std::make_shared<int>(0);

    // The address is recorded before the answer starts, so asked is complete as soon as fetch
    // returns, even while a slow answer is still pending.
    QCoro::Task<std::optional<QImage>> fetch(QUrl address) override
    {
        const QString a = address.toString();
        asked << a;
        return answer(a, pictures.value(a), slow.contains(a) ? slowMs : 0, answered);
    }

private:
    // Static, and takes everything by value, so the coroutine never touches the fetcher and may
    // finish after it is gone. Even with a 0 ms delay, the result arrives through the event loop
    // after a suspension, not inside fetch.
    static QCoro::Task<std::optional<QImage>> answer(QString, QImage image, int delayMs, std::shared_ptr<int> answered)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        // The count goes up before success is decided, so failed answers count too; the pictures
        // test waits for three answers, one of which fails.
        ++*answered;
        if (image.isNull())
            co_return std::nullopt;
        co_return image;
    }
};

// The real fetcher, allowed to reach the fake service on loopback http.
class LoopbackPictures : public ui::PictureFetcher {
public:
    using ui::PictureFetcher::PictureFetcher;

protected:
    bool allowed(const QUrl& address) const override
    {
        return address.scheme() == u"http" && address.host() == u"127.0.0.1";
    }
};

// The process's time zone for one test.
struct Zone {
    // The value of TZ before the test. An unset TZ and an empty TZ both read as empty here, and
    // both are restored as unset.
    QByteArray before = qgetenv("TZ");
    explicit Zone(const char* zone)
    {
        qputenv("TZ", zone);
        // tzset makes the C library re-read TZ, so local-time conversions in this process follow
        // the new zone right away.
        tzset();
    }
    ~Zone()
    {
        if (before.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }
};

// A signed-in fixture whose service answers /notifications with whatever `list` holds at the
// moment of each request. Tests change `list` to change the next answer. `list` is declared before
// `f`, so it is destroyed after the service that reads it.
struct Notices {
    Json list = Json::array();  // outlives the service that answers with it
    // Held by pointer so the test can reach the fixture through `n.f` while the route lambda
    // captures `this`.
    std::unique_ptr<Fixture> f = std::make_unique<Fixture>();
    // Becomes null if the navigator deletes the page, instead of dangling.
    QPointer<NotificationsPage> page;

    // Routes the list first, so the sign-in's own loads already get an answer. Then it waits for
    // the warm-up traffic to settle and empties the cache.
    Notices()
    {
        f->service.route("GET", at("/notifications"),
                         [this](const RecordedRequest&) { return FakeResponse::json(Json{{"data", list}}); });
        f->signIn();
        // The warm-up after the sign-in writes the cache; it is over before a test writes its own.
        size_t seen = 0;
        // At least three rounds of 50 ms, then it keeps going only while the request count changed
        // during the last round, for at most 100 rounds (about 5 s). For example, counts of 2, 5,
        // 6, 6 stop after the fourth round.
        for (int i = 0; i < 100 && (i < 3 || f->service.requests().size() != seen); ++i) {
            seen = f->service.requests().size();
            test::spin(50);
        }
        // Each test's list comes from the service, not from the warm-up's copy.
        f->api->cache().clear();
    }

    // `list` is set before the page exists, so the page's first request already gets this answer.
    // resetTo leaves the page as the only page, at depth 1. The wait ends on either loaded notices
    // or an error, and processEvents then lets queued updates build the cards.
    NotificationsPage* open(Json answer, ui::PictureFetcher* pictures = nullptr)
    {
        list = std::move(answer);
        page = new NotificationsPage(f->session.get(), pictures);
        f->nav->resetTo(page);
        test::waitUntil([&] { return page->notices().has_value() || page->error().has_value(); });
        QApplication::processEvents();
        return page;
    }
};

}

// The route table is copied when the test object is built and written back after each test, and
// the clock override is cleared, so no test sees another test's routes or frozen time.
class TestNotificationsPage : public QObject {
    Q_OBJECT
    ui::PageRoutes m_routes = ui::routes();

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    void cleanup()
    {
        ui::routes() = m_routes;
        toolkit::Clock::setOverride({});
    }

    // Each row gives a notice type and an optional data "open" value, and expects an icon, a
    // colour and the page a tap leads to. A chevron shows exactly when a target page exists.
    // "open" changes the target only for "offer": the match is case-sensitive ("RECHARGE" leads
    // nowhere). "offers" falls to the default icon and colour. "sender_id_approved" with open
    // "recharge" still goes to SenderIdsPage.
    void cards_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("open");  // the data's "open"; "-" for none
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("leadsTo");  // a page's class, or "" for none
        const QString billing = u"BillingPage"_qs;
        QTest::newRow("offer: recharge") << "offer" << "recharge" << "#f97316" << "local_offer" << "RechargePage";
        QTest::newRow("offer: recharge in capitals") << "offer" << "RECHARGE" << "#f97316" << "local_offer" << "";
        QTest::newRow("offer: no open") << "offer" << "-" << "#f97316" << "local_offer" << "";
        QTest::newRow("offer: billing") << "offer" << "billing" << "#f97316" << "local_offer" << billing;
        QTest::newRow("offer: send_sms") << "offer" << "send_sms" << "#f97316" << "local_offer" << "SendSmsPage";
        QTest::newRow("offer: sender_ids") << "offer" << "sender_ids" << "#f97316" << "local_offer" << "SenderIdsPage";
        QTest::newRow("only begins with offer") << "offers" << "recharge" << "#10b981" << "notifications_none" << "";
        QTest::newRow("sender ID rejected") << "sender_id_rejected" << "-" << "#dc2626" << "badge" << "SenderIdsPage";
        QTest::newRow("sender ID approved") << "sender_id_approved" << "recharge" << "#6366f1" << "badge"
                                            << "SenderIdsPage";
        QTest::newRow("schedule partial") << "schedule_partial" << "-" << "#dc2626" << "schedule_send"
                                          << "ScheduleSmsPage";
        QTest::newRow("schedule sent") << "schedule_sent" << "-" << "#0ea5e9" << "schedule_send" << "ScheduleSmsPage";
        QTest::newRow("balance low") << "balance_low" << "-" << "#d97706" << "savings" << billing;
        QTest::newRow("balance depleted") << "balance_depleted" << "-" << "#dc2626" << "savings" << billing;
        QTest::newRow("recharge success") << "recharge_success" << "-" << "#10b981" << "account_balance_wallet" << billing;
        QTest::newRow("free credit") << "free_credit" << "-" << "#10b981" << "account_balance_wallet" << billing;
        QTest::newRow("slip rejected") << "slip_rejected" << "-" << "#dc2626" << "receipt" << billing;
        QTest::newRow("invoice created") << "invoice_created" << "-" << "#d97706" << "request_quote" << billing;
        QTest::newRow("payment received") << "payment_received" << "-" << "#10b981" << "request_quote" << billing;
        QTest::newRow("outside every list") << "system_maintenance" << "-" << "#10b981" << "notifications_none" << "";
        QTest::newRow("other, suspended") << "account_suspended" << "-" << "#dc2626" << "notifications_none" << "";
    }
    void cards()
    {
        QFETCH(QString, type);
        QFETCH(QString, open);
        QFETCH(QString, colour);
        QFETCH(QString, icon);
        QFETCH(QString, leadsTo);
        Notices n;
        // "-" in a row means the data object has no "open" key at all.
        Json data = open == u"-" ? Json::object() : Json{{"open", open.toStdString()}};
        NotificationsPage* page = n.open(Json::array({notice(5, type.toUtf8().constData(), data)}));
        QWidget* card = cardOf(page, 5);
        QVERIFY(card);
        auto* iconLabel = card->findChild<QLabel*>(u"noticeIcon"_qs);
        QCOMPARE(iconLabel->property("icon").toString(), icon);
        QCOMPARE(iconLabel->property("colour").toString(), colour);
        QCOMPARE(card->findChild<QLabel*>(u"noticeChevron"_qs) != nullptr, !leadsTo.isEmpty());

        // Two quick taps open one page, over the list.
        QTest::mouseClick(card, Qt::LeftButton);
        QTest::mouseClick(card, Qt::LeftButton);
        test::spin(50);
        if (leadsTo.isEmpty()) {
            QCOMPARE(n.f->nav->depth(), 1);
            return;
        }
        QCOMPARE(n.f->nav->depth(), 2);
        // The list stays underneath as the first page rather than being replaced.
        QCOMPARE(n.f->nav->pages().first(), page);
        toolkit::Page* top = n.f->nav->top();
        // className() includes the namespace, hence the prefix on the expected name.
        QCOMPARE(QString::fromLatin1(top->metaObject()->className()), u"vornix::ui::"_qs + leadsTo);
        // Back on the list, a tap opens again.
        n.f->nav->pop();
        // The 300 ms spin lets the pop complete. The tap that follows shows the double-tap guard
        // has been released once the list is back on top.
        test::spin(300);
        QCOMPARE(n.f->nav->top(), page);
        QTest::mouseClick(cardOf(page, 5), Qt::LeftButton);
        test::spin(50);
        QCOMPARE(n.f->nav->depth(), 2);
    }

    // Key events alone: Tab reaches each card, named with its title and read with its body;
    // Enter, Return and Space open a card that leads somewhere and do nothing on one that does not.
    void keyboard_data()
    {
        // Card 2 takes the row's type and sits between two cards that lead somewhere, so the key
        // press must act on the focused card alone.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("depth");
        QTest::newRow("Enter, leads") << int(Qt::Key_Enter) << "balance_low" << 2;
        QTest::newRow("Return, leads") << int(Qt::Key_Return) << "sender_id_approved" << 2;
        QTest::newRow("Space, leads") << int(Qt::Key_Space) << "schedule_sent" << 2;
        QTest::newRow("Enter, leads nowhere") << int(Qt::Key_Enter) << "system_maintenance" << 1;
        QTest::newRow("Space, leads nowhere") << int(Qt::Key_Space) << "system_maintenance" << 1;
    }
    void keyboard()
    {
        QFETCH(int, key);
        QFETCH(QString, type);
        QFETCH(int, depth);
        Notices n;
        NotificationsPage* page = n.open(Json::array({notice(1, "offer"), notice(2, type.toUtf8().constData()),
                                                      notice(3, "balance_low")}));
        // Focus and Tab handling need the window to be active.
        n.f->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(n.f->window.get()));
        QWidget* second = cardOf(page, 2);
        QVERIFY(second);
        QCOMPARE(second->accessibleName(), u"Notice "_qs + type);
        QCOMPARE(second->accessibleDescription(), u"Body text"_qs);
        // Tab from wherever the focus starts: the cards come in their order.
        QList<qint64> reached;
        // Up to 40 Tabs, each sent to the focused widget (or the window when nothing has focus),
        // recording each card id the first time it gets focus. The loop stops after two distinct
        // cards, so the focus is left on the second one.
        for (int i = 0; i < 40 && reached.size() < 2; ++i) {
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : n.f->window.get();
            QTest::keyClick(at, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now && now->objectName() == u"noticeCard" && !reached.contains(now->property("noticeId").toLongLong()))
                reached << now->property("noticeId").toLongLong();
        }
        QCOMPARE(reached, (QList<qint64>{1, 2}));
        QCOMPARE(QApplication::focusWidget(), second);
        // Card 2 is the one that must react: depth 2 for a type that leads to a page, 1 for
        // "system_maintenance".
        QTest::keyClick(second, Qt::Key(key));
        test::spin(50);
        QCOMPARE(n.f->nav->depth(), depth);
    }

    // "Recharge" with a capital letter leads nowhere (see the cards rows), so openNotice falls
    // back to the list. A plain page is pushed first, so the list opens at depth 2. The log is
    // cleared so the /me count starts from zero.
    void openNoticeWithoutTargetOpensList()
    {
        Notices n;
        n.f->nav->resetTo(new toolkit::Page);
        n.list = Json::array({notice(3, "offer", {{"open", "Recharge"}})});
        n.f->service.clearLog();
        const AppNotice offer = AppNotice::fromJson(notice(3, "offer", {{"open", "Recharge"}}));
        ui::openNotice(n.f->nav->top(), n.f->session.get(), offer);
        // The forced revalidation starts at once, before the page has loaded anything.
        QVERIFY(test::waitUntil([&] { return n.f->service.count("GET", at("/me")) == 1; }));
        QVERIFY(test::waitUntil([&] { return qobject_cast<NotificationsPage*>(n.f->nav->top()) != nullptr; }));
        QCOMPARE(n.f->nav->depth(), 2);
    }

    // Under 60 s (negative ages included) reads "Just now". Minutes and hours are rounded down:
    // 3599 s gives 59 min and 86399 s gives 23 h. From one day up to under seven days, the label
    // shows the notice's weekday and time; from seven days on, it shows the full date.
    void when_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("label");
        // Seen on Saturday 14 March 2026 at 10:00.
        QTest::newRow("in the future") << qint64(-3600) << "Just now";
        QTest::newRow("59 s") << qint64(59) << "Just now";
        QTest::newRow("1 min") << qint64(60) << "1 min ago";
        QTest::newRow("59 min 59 s") << qint64(3599) << "59 min ago";
        QTest::newRow("1 h") << qint64(3600) << "1 h ago";
        QTest::newRow("23 h 59 min") << qint64(86399) << "23 h ago";
        QTest::newRow("1 day") << qint64(86400) << "Fri, 10:00 AM";
        // Ten o'clock minus 6 days 23 h is 11:00 on the previous Saturday, so the label carries
        // the notice's own time, not the current one.
        QTest::newRow("6 days 23 h") << qint64(6 * 86400 + 23 * 3600) << "Sat, 11:00 AM";
        QTest::newRow("7 days") << qint64(7 * 86400) << "7 Mar 2026, 10:00 AM";
        // The extra 9 h moves the notice to 1:00 AM, the time shown in the full-date form.
        QTest::newRow("a year") << qint64(365 * 86400 + 9 * 3600) << "14 Mar 2025, 1:00 AM";
    }
    void when()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, label);
        // Under UTC, local time and elapsed time agree, so the labels do not depend on the
        // machine's zone.
        Zone zone("UTC");
        const QDateTime now(QDate(2026, 3, 14), QTime(10, 0));
        QCOMPARE(ui::noticeWhen(now.addSecs(-secondsAgo), now), label);
    }

    // The label is chosen by the seconds that really passed, not by wall-clock difference. In
    // spring the clock reads 23 h apart, but an hour was skipped, so it is "22 h ago". In autumn,
    // 6 days 23 h on the clock is a full 7 days elapsed, so the full date is shown.
    void whenAcrossClockChange_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QDate>("seenDay");
        QTest::addColumn<QTime>("seenAt");
        QTest::addColumn<QString>("label");
        // London moves to summer time on 29 March 2026 and back on 25 October 2026.
        QTest::newRow("spring: 23 h on the clock, 22 h gone")
            << QDate(2026, 3, 28) << QTime(12, 30) << QDate(2026, 3, 29) << QTime(11, 30) << "22 h ago";
        QTest::newRow("autumn: 6 days 23 h on the clock, 7 days gone")
            << QDate(2026, 10, 18) << QTime(12, 30) << QDate(2026, 10, 25) << QTime(11, 30) << "18 Oct 2026, 12:30 PM";
    }
    void whenAcrossClockChange()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, at);
        QFETCH(QDate, seenDay);
        QFETCH(QTime, seenAt);
        QFETCH(QString, label);
        Zone zone("Europe/London");
        QCOMPARE(ui::noticeWhen(QDateTime(day, at), QDateTime(seenDay, seenAt)), label);
    }

    // With the clock frozen, a notice created 300 s earlier reads "5 min ago". A notice without
    // created_at gets no time label at all, and the title label is plain text, so markup in a
    // title is shown as typed.
    void cardShowsTime()
    {
        Notices n;
        const QDateTime now(QDate(2026, 3, 14), QTime(10, 0));
        toolkit::Clock::setOverride([now] { return now; });
        NotificationsPage* page = n.open(Json::array({
            notice(1, "offer", Json::object(), now.addSecs(-300).toString(Qt::ISODate).toStdString()),
            notice(2, "offer"),
        }));
        QCOMPARE(cardOf(page, 1)->findChild<QLabel*>(u"noticeWhen"_qs)->text(), u"5 min ago"_qs);
        QVERIFY(!cardOf(page, 2)->findChild<QLabel*>(u"noticeWhen"_qs));
        QCOMPARE(cardOf(page, 1)->findChild<QLabel*>(u"noticeTitle"_qs)->textFormat(), Qt::PlainText);
    }

    // The badge is empty at zero, shows the count up to 9, and "9+" from 10 on.
    void bell_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("seven") << 7 << "7";
        QTest::newRow("ten") << 10 << "9+";
        QTest::newRow("150") << 150 << "9+";
    }
    // The seen mark is first set at id 100, and the cache holds only notice 100, so the bell
    // starts with no badge and its plain tooltip. The cache is then filled with ids 101 up to 100
    // + unread, and each of them counts as unread.
    void bell()
    {
        QFETCH(int, unread);
        QFETCH(QString, badge);
        Notices n;
        // Everything up to 100 is seen; newer notices count.
        test::await(n.f->session->notices().markSeen({AppNotice::fromJson(notice(100, "offer"))}));
        n.f->api->cache().write(42, u"/notifications"_qs, Json::array({notice(100, "offer")}));
        test::await(n.f->session->notices().refresh());
        auto* home = new toolkit::Page;
        n.f->nav->resetTo(home);
        auto* bell = new ui::NotificationBell(n.f->session.get(), home);
        bell->show();
        QCOMPARE(bell->badgeText(), QString());
        QCOMPARE(bell->toolTip(), u"Notifications"_qs);
        Json list = Json::array();
        for (int i = 1; i <= unread; ++i)
            list.push_back(notice(100 + i, "offer"));
        n.f->api->cache().write(42, u"/notifications"_qs, list);
        test::await(n.f->session->notices().refresh());
        QCOMPARE(bell->badgeText(), badge);

        // Two quick taps open one list; back on the page, it opens again.
        n.list = list;
        QTest::mouseClick(bell, Qt::LeftButton);
        QTest::mouseClick(bell, Qt::LeftButton);
        test::spin(50);
        QCOMPARE(n.f->nav->depth(), 2);
        auto* page = qobject_cast<NotificationsPage*>(n.f->nav->top());
        QVERIFY(page);
        // Loading the list clears the badge.
        QVERIFY(test::waitUntil([&] { return bell->badgeText().isEmpty(); }));
        n.f->nav->pop();
        test::spin(300);
        QTest::mouseClick(bell, Qt::LeftButton);
        test::spin(50);
        QCOMPARE(n.f->nav->depth(), 2);
    }

    // The dashboard's bell is found by object name; tapping it pushes the list above the
    // dashboard, which stays first.
    void dashboardCarriesBell()
    {
        Notices n;
        auto* home = new ui::DashboardPage(n.f->session.get());
        n.f->nav->resetTo(home);
        auto* bell = home->findChild<ui::NotificationBell*>(u"notificationBell"_qs);
        QVERIFY(bell);
        QTest::mouseClick(bell, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return qobject_cast<NotificationsPage*>(n.f->nav->top()) != nullptr; }));
        QCOMPARE(n.f->nav->pages().first(), home);
    }

    // The mark starts at 4: of cached ids 9 and 3, only 9 counts, giving 1. Opening the list moves
    // the mark to 9 and unread drops to 0. Then ids 10 and 9 give 1, so the mark is the highest id
    // loaded, not a count.
    void loadMarksSeen()
    {
        Notices n;
        data::NoticeCenter& centre = n.f->session->notices();
        auto unreadOf = [&](Json cached) {
            n.f->api->cache().write(42, u"/notifications"_qs, cached);
            test::await(centre.refresh());
            return centre.unread();
        };
        test::await(centre.markSeen({AppNotice::fromJson(notice(4, "offer"))}));
        QCOMPARE(unreadOf(Json::array({notice(9, "offer"), notice(3, "offer")})), qint64(1));
        n.open(Json::array({notice(9, "offer"), notice(3, "offer")}));
        QVERIFY(test::waitUntil([&] { return centre.unread() == 0; }));
        // The mark is now the list's highest id.
        QCOMPARE(unreadOf(Json::array({notice(10, "offer"), notice(9, "offer")})), qint64(1));
    }

    // isVisibleTo(page) checks visibility within the page, whether or not the window is on screen.
    // Only the empty state may show.
    void emptyList()
    {
        Notices n;
        NotificationsPage* page = n.open(Json::array());
        QVERIFY(page->findChild<QWidget*>(u"emptyNotifications"_qs)->isVisibleTo(page));
        QVERIFY(!page->findChild<QWidget*>(u"noticeScroll"_qs)->isVisibleTo(page));
        QVERIFY(!page->findChild<QWidget*>(u"loadState"_qs)->isVisibleTo(page));
    }

    // A 500 answer shows a general service message. A 200 answer whose list cannot be read (a text
    // id) shows the load failure. A 401 ends the session and lands on the sign-in page.
    void firstFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");  // "" for the sign-in page
        QTest::newRow("service error") << 500 << "VORNIX is having a problem right now. Please try again shortly.";
        QTest::newRow("unreadable list") << 200 << "Failed to load notifications.";
        QTest::newRow("session ended") << 401 << "";
    }
    void firstFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        Notices n;
        FakeResponse failure = status == 200
            ? FakeResponse::json(Json{{"data", Json::array({Json{{"id", "seven"}, {"type", "offer"}}})}})
            : errorAnswer(status, nullptr, "Notices are resting");
        n.f->service.route("GET", at("/notifications"), failure);
        // Built directly rather than through open, so the test can wait for whichever outcome its
        // row expects.
        auto* page = new NotificationsPage(n.f->session.get());
        n.f->nav->resetTo(page);
        if (shown.isEmpty()) {
            QVERIFY(n.f->waitFor<ui::LoginPage>());
            return;
        }
        QVERIFY(test::waitUntil([&] { return page->error().has_value(); }));
        QCOMPARE(*page->error(), shown);
        auto* state = page->findChild<ui::LoadState*>(u"loadState"_qs);
        QVERIFY(state->isVisibleTo(page));
        QCOMPARE(state->error(), std::optional<QString>(shown));

        // "Try again" once the service answers (the unreadable answer was stored: gone too).
        n.f->api->cache().clear();
        n.f->service.route("GET", at("/notifications"),
                           FakeResponse::json(Json{{"data", Json::array({notice(1, "offer")})}}));
        auto* retry = state->findChild<QAbstractButton*>(u"retryButton"_qs);
        QVERIFY(retry);
        QCOMPARE(retry->text(), u"Try again"_qs);
        QTest::mouseClick(retry, Qt::LeftButton);
        // After the retry, the list is loaded, the error is cleared, the card exists and the load
        // state is hidden again.
        QVERIFY(test::waitUntil([&] { return page->notices().has_value(); }));
        QVERIFY(!page->error());
        QVERIFY(cardOf(page, 1));
        QVERIFY(!state->isVisibleTo(page));
    }

    // Once a list is showing, a failed reload keeps the cards and shows no error or load state.
    void laterFailureKeepsList_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("service error") << false;
        QTest::newRow("unreadable list") << true;
    }
    void laterFailureKeepsList()
    {
        QFETCH(bool, unreadable);
        Notices n;
        NotificationsPage* page = n.open(Json::array({notice(1, "offer"), notice(2, "balance_low")}));
        if (unreadable) {
            // Unlike the other cache writes in this file, the value written here is the wrapped
            // {"data": …} object, holding a notice with a text id.
            n.f->api->cache().write(42, u"/notifications"_qs, Json{{"data", Json::array({Json{{"id", "seven"}}})}});
        } else {
            // The cache is cleared so the reload has to go to the service, which now answers 500.
            n.f->api->cache().clear();
            n.f->service.route("GET", at("/notifications"), errorAnswer(500, nullptr, "Notices are resting"));
        }
        test::await(page->load());
        QVERIFY(cardOf(page, 1) && cardOf(page, 2));
        QVERIFY(!page->error());
        QVERIFY(!page->findChild<QWidget*>(u"loadState"_qs)->isVisibleTo(page));
    }

    // /me is held, so the pull-down stays in its refreshing state until that answer is released.
    // Only afterwards does it end, and the newer notice 2 appears.
    void refreshAwaitsRevalidation()
    {
        Notices n;
        NotificationsPage* page = n.open(Json::array({notice(1, "offer")}));
        // The service now has a newer notice; the pull-down brings it in.
        n.list = Json::array({notice(2, "balance_low"), notice(1, "offer")});
        n.f->service.route("GET", at("/me"), held(FakeResponse::json(Json::object())));
        page->scaffold()->refresh();
        QVERIFY(test::waitUntil([&] { return n.f->service.heldCount() == 1; }));
        QVERIFY(page->scaffold()->refreshing());
        n.f->service.releaseAll();
        QVERIFY(test::waitUntil([&] { return !page->scaffold()->refreshing(); }));
        QVERIFY(test::waitUntil([&] { return cardOf(page, 2) != nullptr; }));
    }

    // Notice 1's picture is slow, 2's loads, 3's address is plain http and 4's fails. Cards 1 and
    // 4 exist while the slow answer is still pending, so the list does not wait for pictures.
    void pictures()
    {
        Notices n;
        auto* standIn = new StandInPictures;
        const QString shown = u"https://img.example.lk/a.png"_qs, slow = u"https://img.example.lk/slow.png"_qs,
                      broken = u"https://img.example.lk/broken.png"_qs;
        standIn->pictures[shown] = QImage(40, 20, QImage::Format_RGB32);
        standIn->slow << slow;
        NotificationsPage* page = n.open(Json::array({
                                             notice(1, "offer", {{"image", slow.toStdString()}}),
                                             notice(2, "offer", {{"image", shown.toStdString()}}),
                                             notice(3, "offer", {{"image", "http://img.example.lk/plain.png"}}),
                                             notice(4, "offer", {{"image", broken.toStdString()}}),
                                         }),
                                         standIn);
        // The list is up while the slow picture is on its way; the quick one shows.
        QVERIFY(cardOf(page, 1) && cardOf(page, 4));
        // A card has a picture widget only when its address is usable: card 3 has none and its
        // address is never asked for. The asked list is the others, in list order.
        auto pictureOf = [&](qint64 id) { return cardOf(page, id)->findChild<QWidget*>(u"noticePicture"_qs); };
        QVERIFY(test::waitUntil([&] { return pictureOf(2)->isVisibleTo(page); }));
        QVERIFY(!pictureOf(1)->isVisibleTo(page));
        QVERIFY(!pictureOf(3));
        QVERIFY(!pictureOf(4)->isVisibleTo(page));
        QCOMPARE(standIn->asked, (QStringList{slow, shown, broken}));

        // A reload builds new cards and asks for nothing again.
        test::await(page->load());
        QApplication::processEvents();
        QVERIFY(pictureOf(2)->isVisibleTo(page));
        QCOMPARE(standIn->asked.size(), 3);
        // The slow one lands before the test ends: a fetch still waiting when the program
        // exits is never freed.
        QVERIFY(test::waitUntil([&] { return *standIn->answered == 3; }, 10000));
        QVERIFY(!pictureOf(1)->isVisibleTo(page));
    }

    // A picture is shown only for a direct PNG and for a redirect on the same host. Bodies one
    // byte over 2 MiB are refused, whether the length is declared or the body is chunked. So are
    // 4097-pixel sides, non-images, a 404 and a stalled body.
    void fetcher_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a picture") << "/pic.png" << true;
        QTest::newRow("redirect on the host") << "/moved" << true;
        QTest::newRow("redirect to a host not allowed") << "/away" << false;
        QTest::newRow("too long, by its length") << "/huge" << false;
        QTest::newRow("too long, chunked") << "/huge-chunked" << false;
        QTest::newRow("too wide") << "/wide.png" << false;
        QTest::newRow("too tall") << "/tall.png" << false;
        QTest::newRow("not a picture") << "/page.html" << false;
        QTest::newRow("missing") << "/missing.png" << false;
        QTest::newRow("stalls") << "/stall.png" << false;
    }
    void fetcher()
    {
        QFETCH(QString, path);
        QFETCH(bool, shown);
        test::FakeService service;
        const QString base = service.baseUrl();
        const QByteArray picture = png(8, 4);
        service.route("GET", u"/pic.png"_qs, FakeResponse::text(200, picture, "image/png"));
        FakeResponse moved = FakeResponse::text(302, {});
        moved.headers << qMakePair(QByteArray("Location"), (base + u"/pic.png"_qs).toUtf8());
        service.route("GET", u"/moved"_qs, moved);
        FakeResponse away = FakeResponse::text(302, {});
        // Same port and same machine, but named "localhost", which the allowed() override above
        // does not let through.
        away.headers << qMakePair(QByteArray("Location"), QStringLiteral("http://localhost:%1/pic.png").arg(service.port()).toUtf8());
        service.route("GET", u"/away"_qs, away);
        const QByteArray big(2 * 1024 * 1024 + 1, 'x');
        service.route("GET", u"/huge"_qs, FakeResponse::text(200, big, "image/png"));
        FakeResponse chunked = FakeResponse::text(200, big, "image/png");
        chunked.chunked = true;
        service.route("GET", u"/huge-chunked"_qs, chunked);
        service.route("GET", u"/wide.png"_qs, FakeResponse::text(200, png(4097, 1), "image/png"));
        service.route("GET", u"/tall.png"_qs, FakeResponse::text(200, png(1, 4097), "image/png"));
        service.route("GET", u"/page.html"_qs, FakeResponse::text(200, "<html></html>", "text/html"));
        service.route("GET", u"/missing.png"_qs, FakeResponse::text(404, "no"));
        FakeResponse stall = FakeResponse::text(200, picture, "image/png");
        stall.stallAfter = 10;
        service.route("GET", u"/stall.png"_qs, stall);

        ui::PictureFetcher::Limits limits;
        // A short timeout makes the stalled row fail quickly; the outer await still allows 10 s.
        limits.timeoutMs = 400;
        LoopbackPictures fetcher(limits);
        const std::optional<QImage> image = test::await(fetcher.fetch(QUrl(base + path)), 10'000);
        QCOMPARE(image.has_value(), shown);
        if (shown) {
            QCOMPARE(image->size(), QSize(8, 4));
            // The picture request goes out without authorization, app key or cookie headers.
            const RecordedRequest& r = service.requests().back();
            QVERIFY(!r.hasHeader("authorization") && !r.hasHeader("x-app-key") && !r.hasHeader("cookie"));
        }
    }

    // The base fetcher refuses this plain-http loopback address before sending anything: the
    // service records no request.
    void fetcherGoesOnlyToHttps()
    {
        test::FakeService service;
        service.route("GET", u"/pic.png"_qs, FakeResponse::text(200, png(8, 4), "image/png"));
        ui::PictureFetcher fetcher;
        QVERIFY(!test::await(fetcher.fetch(QUrl(service.baseUrl() + u"/pic.png"_qs))));
        QCOMPARE(service.requests().size(), size_t(0));
    }

    // The request is held on the service when the fetcher is deleted. The task still finishes,
    // with no picture, instead of waiting on a fetcher that is gone.
    void fetchEndsWithItsFetcher()
    {
        test::FakeService service;
        service.route("GET", u"/pic.png"_qs, held(FakeResponse::text(200, png(8, 4), "image/png")));
        auto* fetcher = new LoopbackPictures;
        auto task = fetcher->fetch(QUrl(service.baseUrl() + u"/pic.png"_qs));
        QVERIFY(test::waitUntil([&] { return service.heldCount() == 1; }));
        delete fetcher;
        QVERIFY(!test::await(std::move(task)));
    }

    // Signed out, the opened notice is parked as the pending open and nothing is pushed. Signed
    // in, it opens its own page, or the list when it leads nowhere.
    void pushOpened_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("opens");  // the class on top; "" when parked
        QTest::newRow("signed out: parked") << false << "sender_id_rejected" << "";
        QTest::newRow("signed in: its page") << true << "sender_id_rejected" << "SenderIdsPage";
        QTest::newRow("signed in, leads nowhere: the list") << true << "system_maintenance" << "NotificationsPage";
    }
    void pushOpened()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, type);
        QFETCH(QString, opens);
        Fixture f;
        data::PushNotifications push(f.session.get());
        ui::VornixAppOptions options;
        options.checkForUpdates = false;
        // Update checks are off and the first page is a plain page, so depth 1 means nothing was
        // pushed.
        options.firstPage = [](data::Session*) { return new toolkit::Page; };
        ui::VornixApp app(f.session.get(), &push, options);
        app.resize(480, 860);
        app.show();
        if (signedIn)
            f.signIn();
        // The app installs onOpened on the push object it was given; the test calls it as an
        // opened push would.
        QVERIFY(push.onOpened);
        push.onOpened(AppNotice::fromJson(notice(8, type.toUtf8().constData())));
        test::spin(50);
        toolkit::Navigator* nav = app.navigator();
        if (opens.isEmpty()) {
            QCOMPARE(nav->depth(), 1);
            QVERIFY(f.session->notices().pendingOpen());
            QCOMPARE(f.session->notices().pendingOpen()->id, qint64(8));
            return;
        }
        QVERIFY(!f.session->notices().pendingOpen());
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(QString::fromLatin1(nav->top()->metaObject()->className()), u"vornix::ui::"_qs + opens);
    }

    // A parked notice opens its page when the dashboard appears and is cleared at once. Popping
    // back and showing the dashboard again opens nothing more.
    void parkedNoticeOpensOnceOnHome()
    {
        Notices n;
        n.f->session->notices().setPendingOpen(AppNotice::fromJson(notice(5, "sender_id_rejected")));
        auto* home = new ui::DashboardPage(n.f->session.get());
        n.f->nav->resetTo(home);
        QVERIFY(test::waitUntil([&] { return qobject_cast<ui::SenderIdsPage*>(n.f->nav->top()) != nullptr; }));
        QVERIFY(!n.f->session->notices().pendingOpen());
        n.f->nav->pop();
        test::spin(300);
        home->hide();
        home->show();
        test::spin(100);
        QCOMPARE(n.f->nav->depth(), 1);
    }
};

// Generates main(), which creates the application and runs every private slot of the test class.
QTEST_MAIN(TestNotificationsPage)
#include "tst_notifications_page.moc"
