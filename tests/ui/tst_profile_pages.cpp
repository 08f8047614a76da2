/*
 * Tests of the profile page and the edit profile page against a fake service answering GET and PUT
 * /profile. Shown signs in, routes a profile, shows the page as the only page and, by default,
 * waits for the profile and drains pending API work, so later route changes are not overwritten by
 * late answers. Helpers read a panel's info rows back as label and value pairs from the rows'
 * properties, and read the snack text from the overlay host. The tests cover formatting, layout
 * bounds, missing fields, failures and retry, caching, and saving edits while older reads are
 * still held back.
 */
#include "support/page_fixture.h"
#include "screens/edit_profile_page.h"
#include "screens/login_page.h"
#include "screens/profile_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/sms_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::EditProfilePage;
using ui::ProfilePage;

namespace {

Json profileJson()
{
    // The base profile. The nested "customer" object fills the company panel and pill, and tests
    // change copies of it.
    return {{"id", 42},
            {"name", "Ada Byron"},
            {"username", "ada"},
            {"email", "ada@example.com"},
            {"phone", "0771234567"},
            {"status", "active"},
            {"created_at", "2024-03-05T10:00:00Z"},
            {"customer",
             {{"company_name", "Analytical Engines"},
              {"contact_person", "Charles"},
              {"email", "office@engines.example"},
              {"phone", "0112345678"},
              {"address", "1 Lake Road"},
              {"account_type", "pay_as_you_go"},
              {"status", "pending_approval"}}}};
}

// (label, value) of every info row of the panel, in order.
QList<QPair<QString, QString>> rowsOf(const QWidget* page, const char* panel)
{
    QList<QPair<QString, QString>> out;
    // A body the page replaced is deleted later: until then it is found first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* p = child<QWidget>(page, panel);
    if (!p)
        return out;
    // Rows are found by the object name "infoRow", and their text is read from the "label" and
    // "value" properties, not from their labels.
    for (QWidget* row : p->findChildren<QWidget*>(QStringLiteral("infoRow")))
        out.append({row->property("label").toString(), row->property("value").toString()});
    return out;
}

QString valueOf(const QWidget* page, const char* panel, const QString& label)
{
    for (const auto& [l, v] : rowsOf(page, panel))
        if (l == label)
            return v;
    // The "<absent>" marker tells a missing row apart from a row with an empty value.
    return QStringLiteral("<absent>");
}

QString snackText(const Fixture& f)
{
    auto* message = f.nav->overlays()->message();
    // Null-safe at each level: no message, or a message without the label, gives an empty string.
    auto* l = message ? message->findChild<QLabel*>(QStringLiteral("messageText")) : nullptr;
    return l ? l->text() : QString();
}

struct Shown {
    Fixture f;
    ProfilePage* page = nullptr;

    explicit Shown(Json profile = profileJson(), bool waitForProfile = true)
    {
        f.signIn();
        f.service.route("GET", at("/profile"), FakeResponse::json(profile));
        page = new ProfilePage(f.session.get());
        f.nav->resetTo(page);
        if (waitForProfile) {
            test::waitUntil([this] { return page->profile().has_value(); });
            // The sign-in's warm-up and the first read's revalidation end before a test changes
            // what the service answers: a late one would store the profile of before.
            test::drain(f.api.get());
        }
        // Lets the page finish laying out the loaded profile.
        test::spin(20);
    }
};

}

class TestProfilePages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void titleCase_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Underscores become spaces and only each piece's first letter is raised: "a__b" keeps
        // both gaps as "A  B".
        QTest::newRow("words") << "pay_as_you_go" << "Pay As You Go";
        QTest::newRow("rest unchanged") << "pending_APPROVAL" << "Pending APPROVAL";
        QTest::newRow("empty pieces stay") << "a__b" << "A  B";
        QTest::newRow("empty") << "" << "";
    }
    void titleCase()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(ui::titleCase(in), std::optional<QString>(out));
        // No value in gives no value out.
        QCOMPARE(ui::titleCase(std::nullopt), std::optional<QString>());
    }

    void showsPersonalAndCompanyDetails()
    {
        Shown s;
        QVERIFY(s.page->profile());
        // "Member since" is the UTC timestamp shown in local time as "d MMM yyyy" in English. The
        // expected value is computed the same way, so it holds in any time zone;
        // 2024-03-05T10:00:00Z gives "5 Mar 2024" in most zones.
        QCOMPARE(rowsOf(s.page, "personalPanel"),
                 (QList<QPair<QString, QString>>{{"Full name", "Ada Byron"},
                                                 {"Username", "ada"},
                                                 {"Email", "ada@example.com"},
                                                 {"Phone", "0771234567"},
                                                 {"Status", "active"},
                                                 {"Member since", QLocale(QLocale::English).toString(
                                                                      QDateTime::fromString("2024-03-05T10:00:00Z",
                                                                                            Qt::ISODate)
                                                                          .toLocalTime(),
                                                                      "d MMM yyyy")}}));
        QCOMPARE(valueOf(s.page, "companyPanel", "Account type"), QStringLiteral("Pay As You Go"));
        QCOMPARE(valueOf(s.page, "companyPanel", "Account status"), QStringLiteral("Pending Approval"));
        // The initials come from the two words of "Ada Byron".
        QCOMPARE(child<QLabel>(s.page, "profileInitials")->text(), QStringLiteral("AB"));
        QCOMPARE(child<QLabel>(s.page, "profileUsername")->text(), QStringLiteral("@ada"));
        QVERIFY(child<QLabel>(s.page, "companyPill")->text().startsWith(u"Analytical"));
        QVERIFY(child<QPushButton>(s.page, "editButton")->isVisible());
    }

    // A profile the cache already holds comes back before the page is on the stack: the page
    // still shows it, with no second answer needed.
    void cachedProfileShows()
    {
        Fixture f;
        f.signIn();
        f.service.route("GET", at("/profile"), FakeResponse::json(profileJson()));
        // The first read fills the cache, and the second is answered while nothing else is in
        // flight.
        test::await(f.session->api().profile());
        test::spin(300);  // the sign-in's warm-up ends: nothing is left in flight
        test::await(f.session->api().profile());
        auto* page = new ProfilePage(f.session.get());
        f.nav->resetTo(page);
        // The page must show the cached profile within 2000 ms.
        QVERIFY(test::waitUntil([&] { return page->profile().has_value(); }, 2000));
        QVERIFY(child<QPushButton>(page, "editButton")->isVisible());
    }

    // The company pill has round ends: its corner shows the card behind it, its middle the pill.
    void companyPillIsRound()
    {
        Shown s;
        auto* pill = child<QLabel>(s.page, "companyPill");
        auto* header = child<QWidget>(s.page, "profileHeader");
        QVERIFY(pill && header);
        const QImage card = header->grab().toImage();
        const QRect r(pill->mapTo(header, QPoint(0, 0)), pill->size());
        // Two colours count as equal when their channel differences add up to less than 24.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
        };
        // Sampled 2 px left of the pill, so this is the card behind it; the next sample is 6 px
        // inside, on the middle row, so it is the pill's fill.
        const QColor behind = card.pixelColor(r.left() - 2, r.top() + 1);
        const QColor middle = card.pixelColor(r.left() + 6, r.center().y());
        QVERIFY2(!near(middle, behind), "the pill does not stand out from the card");
        // The pill's own top-left pixel must match the card, so its corner is rounded away.
        QVERIFY2(near(card.pixelColor(r.left(), r.top()), behind), "the pill has square corners");
    }

    // Every card keeps within the window, whatever the service's texts: long words wrap inside
    // them and the rows after a long value stay on screen.
    void longTextsStayInTheWindow_data()
    {
        QTest::addColumn<QString>("key");  // a top-level key, or "customer.<key>"
        QTest::addColumn<QString>("text");
        // 20,000 characters with no break point, so the label must wrap inside a word.
        const QString word(20'000, u'W');
        // 2,000 copies of "Lake Road ", 20,000 characters with spaces to wrap at.
        const QString words = QStringLiteral("Lake Road ").repeated(2'000);
        QTest::newRow("name, one word") << "name" << word;
        QTest::newRow("name, many words") << "name" << words;
        QTest::newRow("username") << "username" << word;
        QTest::newRow("email") << "email" << word;
        QTest::newRow("status") << "status" << word;
        QTest::newRow("company") << "customer.company_name" << word;
        QTest::newRow("address") << "customer.address" << words;
        QTest::newRow("account type") << "customer.account_type" << word;
    }
    void longTextsStayInTheWindow()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        Json profile = profileJson();
        if (key.startsWith(u"customer."))
            profile["customer"][key.mid(9).toStdString()] = text.toStdString();
        else
            profile[key.toStdString()] = text.toStdString();
        Shown s(profile);
        QVERIFY(s.page->profile());
        QWidget* window = s.f.window.get();
        const auto inWindow = [&](const QWidget* w) {
            const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
            // Only horizontal bounds are checked, since tall cards may scroll below the window.
            return r.left() >= 0 && r.right() < window->width();
        };
        for (const char* name : {"profileHeader", "personalPanel", "companyPanel"}) {
            auto* card = child<QWidget>(s.page, name);
            QVERIFY2(card && inWindow(card), name);
            for (auto* label : card->findChildren<QLabel*>()) {
                const QRect r(label->mapTo(card, QPoint(0, 0)), label->size());
                // Each label lies inside its card, unless it is hidden or has no size.
                QVERIFY2(card->rect().contains(r) || label->isHidden() || r.isEmpty(),
                         qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), label->objectName())));
            }
        }
        // The rows after a long value are still there, on screen.
        for (auto* row : child<QWidget>(s.page, "personalPanel")->findChildren<QWidget*>(QStringLiteral("infoRow"))) {
            auto* value = row->findChild<QLabel*>(QStringLiteral("infoValue"));
            QVERIFY(value && inWindow(value) && value->width() > 0);
        }
        QVERIFY(valueOf(s.page, "personalPanel", "Member since").endsWith(QStringLiteral(" 2024")));
    }

    void leavesOutWhatIsMissing_data()
    {
        // A null email, a whitespace-only phone and an empty status each remove their row, while
        // the rest stays.
        QTest::addColumn<QString>("drop");  // the key made null or empty
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("label");
        QTest::newRow("no e-mail") << "email" << "personalPanel" << "Email";
        QTest::newRow("blank phone") << "phone" << "personalPanel" << "Phone";
        QTest::newRow("empty account status") << "customer.status" << "companyPanel" << "Account status";
    }
    void leavesOutWhatIsMissing()
    {
        QFETCH(QString, drop);
        QFETCH(QString, panel);
        QFETCH(QString, label);
        Json p = profileJson();
        if (drop == u"email")
            p["email"] = nullptr;
        else if (drop == u"phone")
            p["phone"] = "   ";
        else
            p["customer"]["status"] = "";
        Shown s(p);
        QCOMPARE(valueOf(s.page, panel.toLatin1().constData(), label), QStringLiteral("<absent>"));
        QVERIFY(valueOf(s.page, "personalPanel", "Full name") == u"Ada Byron"_qs);
    }

    void withoutCustomerOnlyPersonal()
    {
        Json p = profileJson();
        // With no "customer" key, neither the company panel nor the pill is built.
        p.erase("customer");
        Shown s(p);
        QVERIFY(child<QWidget>(s.page, "personalPanel"));
        QVERIFY(!child<QWidget>(s.page, "companyPanel"));
        QVERIFY(!child<QLabel>(s.page, "companyPill"));
    }

    void status401LocksAndSignsIn()
    {
        Fixture f;
        f.signIn();
        // A 401 on the profile read opens sign-in and clears the session's info, unlike a 401
        // during PIN set-up.
        f.service.route("GET", at("/profile"), errorAnswer(401, nullptr, "Unauthenticated."));
        f.nav->resetTo(new ProfilePage(f.session.get()));
        QVERIFY(f.waitFor<ui::LoginPage>());
        QVERIFY(!f.session->info());
    }

    void firstFailureShowsRetryAndRetryLoads()
    {
        Fixture f;
        f.signIn();
        f.service.route("GET", at("/profile"), errorAnswer(500, nullptr, "Server error."));
        auto* page = new ProfilePage(f.session.get());
        f.nav->resetTo(page);
        // The first failed load shows the error state and hides the edit button.
        QVERIFY(test::waitUntil([&] { return page->error().has_value(); }));
        test::spin(20);
        auto* state = child<ui::LoadState>(page, "profileLoadState");
        QVERIFY(state && state->error());
        QVERIFY(!child<QPushButton>(page, "editButton")->isVisible());
        f.service.route("GET", at("/profile"), FakeResponse::json(profileJson()));
        // After the route changes, load() asks again and the error clears.
        page->load();
        QVERIFY(test::waitUntil([&] { return page->profile().has_value(); }));
        QVERIFY(!page->error());
    }

    void failedReloadKeepsTheProfile()
    {
        Shown s;
        s.f.service.route("GET", at("/profile"), errorAnswer(503, nullptr, "Service unavailable."));
        // Clearing the cache makes the reload reach the service, which answers 503.
        s.f.api->cache().clear();
        s.page->load();
        QVERIFY(test::waitUntil([&] { return s.page->error().has_value(); }));
        // The earlier profile and its panel stay on screen despite the failed reload.
        QVERIFY(s.page->profile());
        QVERIFY(child<QWidget>(s.page, "personalPanel"));
    }

    // A load of the page and a refresh of the session that started before the save answer
    // after it, as a slow service has them: neither brings the old name back.
    void editSavesTrimmedAndShowsAtOnce()
    {
        Shown s;
        Json saved = profileJson();
        saved["name"] = "Ada Lovelace";
        // The /me answer reuses the sign-in answer without its token.
        Json me = authAnswer();
        me.erase("token");
        Json savedMe = me;
        savedMe["user"]["name"] = "Ada Lovelace";
        s.f.service.route("PUT", at("/profile"), FakeResponse::json(saved));
        click(s.page, "editButton");
        auto* edit = s.f.waitFor<EditProfilePage>();
        QVERIFY(edit);
        // Nothing stored, so both reads ask the service, which holds its answers of before.
        s.f.api->cache().clear();
        // Held answers stay unsent until releaseAll, so these reads answer after the save with the
        // old name.
        s.f.service.route("GET", at("/profile"), held(FakeResponse::json(profileJson())));
        s.f.service.route("GET", at("/me"), held(FakeResponse::json(me)));
        s.page->load();
        auto refresh = s.f.session->refresh();
        // Both the page load and the session refresh are waiting on held answers.
        QVERIFY(test::waitUntil([&] { return s.f.service.heldCount() == 2; }));
        // Reads from now on give the saved account.
        s.f.service.route("GET", at("/profile"), FakeResponse::json(saved));
        s.f.service.route("GET", at("/me"), FakeResponse::json(savedMe));
        child<QLineEdit>(edit, "name")->setText(QStringLiteral("  Ada Lovelace  "));
        click(edit, "saveButton");
        click(edit, "saveButton");  // a second press while busy sends nothing
        QVERIFY(test::waitUntil([&] { return s.f.top() == s.page; }));
        const auto puts = s.f.requestsTo("PUT", at("/profile"));
        QCOMPARE(puts.size(), size_t(1));
        // The name is trimmed; the phone is sent unchanged from the loaded profile.
        QCOMPARE(puts[0].json["name"], nlohmann::ordered_json("Ada Lovelace"));
        QCOMPARE(puts[0].json["phone"], nlohmann::ordered_json("0771234567"));
        QVERIFY(test::waitUntil([&] { return snackText(s.f) == u"Profile updated"_qs; }));
        QCOMPARE(valueOf(s.page, "personalPanel", "Full name"), QStringLiteral("Ada Lovelace"));

        // Releasing the old answers now must not bring the old name back to the page, the session
        // or the cache.
        s.f.service.releaseAll();
        test::await(std::move(refresh));
        QVERIFY(test::drain(s.f.api.get()));
        QCOMPARE(valueOf(s.page, "personalPanel", "Full name"), QStringLiteral("Ada Lovelace"));
        QCOMPARE(s.f.session->info()->user.name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(QString::fromStdString(s.f.api->cached(u"/profile"_qs)->value("name", "")), u"Ada Lovelace"_qs);
        // The old account the held read stored is refreshed by the next read, as one fetched
        // before a write.
        test::await(s.f.api->me());
        QVERIFY(test::drain(s.f.api.get()));
        QCOMPARE(QString::fromStdString(s.f.api->cached(u"/me"_qs)->at("user").value("name", "")), u"Ada Lovelace"_qs);
    }

    void saveErrors_data()
    {
        // Email errors show under the email field and keys with no input show nowhere. A 401 puts
        // the service's message in the box, and a 500 puts a fixed text there.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errors");  // JSON object, or empty for none
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("box");  // empty: hidden
        QTest::newRow("email field") << 422 << R"({"email":["The email is taken."]})" << "The email is taken." << "";
        // A key the page has no input for is shown nowhere, not even with nothing else to show.
        QTest::newRow("unknown keys beside email") << 422 << R"({"avatar":["Too big."],"email":["Bad."],"x":["One.","Two."]})"
                                                   << "Bad." << "";
        QTest::newRow("only unknown keys") << 422 << R"({"avatar":["Too big."]})" << "" << "";
        QTest::newRow("401 in box") << 401 << "" << "" << "Unauthenticated.";
        QTest::newRow("server error") << 500 << "" << "" << "VORNIX is having a problem right now. Please try again shortly.";
    }
    void saveErrors()
    {
        QFETCH(int, status);
        QFETCH(QString, errors);
        QFETCH(QString, emailError);
        QFETCH(QString, box);
        Shown s;
        // The service message matches the status, so the box shows it for a 401 but not for a 500.
        const char* message = status == 401 ? "Unauthenticated." : status == 500 ? "Server error." : "Invalid.";
        s.f.service.route("PUT", at("/profile"),
                          errorAnswer(status, nullptr, message,
                                      errors.isEmpty() ? Json() : Json::parse(errors.toStdString())));
        click(s.page, "editButton");
        auto* edit = s.f.waitFor<EditProfilePage>();
        QVERIFY(edit);
        child<QLineEdit>(edit, "email")->setText(QStringLiteral("typed@example.com"));
        click(edit, "saveButton");
        // The save has ended once the page is no longer busy.
        QVERIFY(test::waitUntil([&] { return !edit->isBusy(); }));
        auto* emailLabel = child<QLabel>(edit, "fieldError_email");
        QCOMPARE(emailLabel->isVisible() ? emailLabel->text() : QString(), emailError);
        auto* alert = child<ui::AlertBox>(edit, "errorBox");
        QCOMPARE(alert->isVisible() ? alert->messageLabel()->text() : QString(), box);
        // The typed email is kept after the failure, and the edit page stays on top.
        QCOMPARE(child<QLineEdit>(edit, "email")->text(), QStringLiteral("typed@example.com"));
        QCOMPARE(s.f.top(), edit);
    }

    void backWithoutSavingChangesNothing()
    {
        Shown s;
        click(s.page, "editButton");
        auto* edit = s.f.waitFor<EditProfilePage>();
        QVERIFY(edit);
        child<QLineEdit>(edit, "name")->setText(QStringLiteral("Someone Else"));
        // Back discards the typed name: no PUT is sent, no snack appears, and the old name stays.
        s.f.nav->maybePop();
        QVERIFY(test::waitUntil([&] { return s.f.top() == s.page && !s.page->editing(); }));
        QCOMPARE(valueOf(s.page, "personalPanel", "Full name"), QStringLiteral("Ada Byron"));
        QCOMPARE(snackText(s.f), QString());
        QCOMPARE(s.f.service.count("PUT", at("/profile")), 0);
    }
};

QTEST_MAIN(TestProfilePages)
#include "tst_profile_pages.moc"
