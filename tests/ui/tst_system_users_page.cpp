/*
 * Exercises the system-users screen against a fake service. Each test builds a Team, routes GET,
 * POST and PUT on /system-users to lambdas that read or change it, signs in, pushes the page, then
 * clicks, types and reads widgets by object name. The Team is shared state: a save appends or
 * patches a person, and the next GET serialises the changed list, so a test can check the redrawn
 * cards. Data-driven tests cover the seat counter, search, load and save failures, the static form
 * check, the password meter and the status control's sign-out note. open() must run before any
 * helper that touches f or page.
 */
#include "screens/system_users_page.h"

#include "support/page_fixture.h"
#include "screens/login_page.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/sms_widgets.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::SystemUserForm;
using ui::SystemUsersPage;

namespace {

using Errors = QList<QPair<QString, QString>>;

// One user as the fake service reports it. The defaults give an Active user with a fixed phone, no
// reset flag and a creation time; created false makes json() send a null created_at.
struct Person {
    qint64 id;
    QString name;
    QString username;
    QString status = QStringLiteral("Active");
    QString phone = QStringLiteral("0771234567");
    bool reset = false;
    bool created = true;
};

// The service's user list, changed by the form's saves.
struct Team {
    // json() emits people in this order, and the search test compares the cards' order against it.
    QList<Person> people;
    // Sent as "max"; the seat button, ring and limit message are all derived from it together with
    // the list's length.
    qint64 max = 5;
    // Sent as "me"; id 1 is the first seeded person, so that card carries the you badge and cannot
    // be deactivated in statusAndSignOutNote.
    qint64 me = 1;
    // Users added by POST get ids from here up, above the seeded ids 1 to 5, so a new user never
    // takes a seeded id.
    qint64 nextId = 50;

    // The email is the username followed by a fixed domain. For example, username "ann" yields an
    // address beginning "ann@", which search and the email line match. The reset flag is sent as 1
    // or 0, not as a boolean.
    Json json() const
    {
        Json data = Json::array();
        for (const Person& p : people) {
            Json u = {{"id", p.id},
                      {"name", p.name.toStdString()},
                      {"username", p.username.toStdString()},
                      {"email", (p.username + u"@spice.lk"_qs).toStdString()},
                      {"phone", p.phone.toStdString()},
                      {"status", p.status.toStdString()},
                      {"password_reset_required", p.reset ? 1 : 0}};
            // A null created_at is what makes the card's added line show a dash for id 4.
            u["created_at"] = p.created ? Json("2024-03-05T10:00:00Z") : Json(nullptr);
            data.push_back(u);
        }
        return {{"data", data}, {"max", max}, {"me", me}};
    }
    // Takes the first n of five seeded people, so n must be 0 to 5. For example, of(4, 5) gives
    // ids 1 to 4 with a limit of 5.
    static Team of(int n, qint64 max)
    {
        Team t;
        t.max = max;
        // Id 3 is Deactivated. Id 4 has an empty phone, reset on and created off, which the card
        // tests rely on.
        const Person all[] = {{1, u"Nadeesha Perera"_qs, u"demo"_qs},
                              {2, u"Ruwan Silva"_qs, u"ruwan"_qs},
                              {3, u"Ishara Fernando"_qs, u"ishara"_qs, u"Deactivated"_qs},
                              {4, u"Kasun Jayawardena"_qs, u"kasun"_qs, u"Active"_qs, QString(), true, false},
                              {5, u"Dilani Wickrama"_qs, u"dilani"_qs}};
        for (int i = 0; i < n; ++i)
            t.people << all[i];
        return t;
    }
};

// Returns an empty string when no overlay message is up or it has no messageText label, so tests
// can wait for a non-empty result.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

// Reads label fieldError_<key> only while it is visible within the form. A hidden or missing label
// gives an empty string, which tests compare with QString() to mean no error.
QString shownError(const QWidget* form, const QString& key)
{
    auto* l = form->findChild<QLabel*>(u"fieldError_"_qs + key);
    return l && l->isVisibleTo(form) ? l->text() : QString();
}

}

// Holds the fixture, the team and the page for the test that is running; cleanup() drops the
// fixture between tests.
class TestSystemUsersPage : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    // The route lambdas capture this and read team at request time, so a change here or a save
    // shows in the next GET.
    Team team;
    // A QPointer, so it reads as null once the page widget is destroyed.
    QPointer<SystemUsersPage> page;

    // Installs the three routes that make the page's loads and the form's saves work against team.
    void serve()
    {
        f->service.route("GET", at("/system-users"), [this](const RecordedRequest&) { return FakeResponse::json(team.json()); });
        f->service.route("POST", at("/system-users"), [this](const RecordedRequest& r) {
            // Missing body keys become empty strings through value()'s default. Status is forced
            // to Active, and the reset and created flags take Person's defaults.
            team.people << Person{team.nextId++, QString::fromStdString(r.json.value("name", "")),
                                  QString::fromStdString(r.json.value("username", "")), u"Active"_qs,
                                  QString::fromStdString(r.json.value("phone", ""))};
            // Answers 201 with a message the page is expected not to show verbatim, since save
            // checks for a different success text.
            return FakeResponse::json(201, Json{{"message", "User created."}});
        });
        f->service.route("PUT", at("/system-users/*"), [this](const RecordedRequest& r) {
            // The id is the last path segment: "/system-users/4" gives 4. A non-numeric segment
            // gives 0 and matches nobody.
            const qint64 id = r.path.section(u'/', -1).toLongLong();
            for (Person& p : team.people)
                if (p.id == id) {
                    // Only phone and status are stored, so later GETs reflect only those two
                    // fields of an edit.
                    p.phone = QString::fromStdString(r.json.value("phone", ""));
                    p.status = QString::fromStdString(r.json.value("status", ""));
                }
            return FakeResponse::json(Json{{"message", "User updated."}});
        });
    }

    // The order matters. team is set and the routes are installed before signIn, because the
    // sign-in's warm-up also reads the list. The test then waits until the page holds a list
    // before it touches cards.
    void open(Team t)
    {
        team = std::move(t);
        f = std::make_unique<Fixture>();
        serve();
        f->signIn();
        page = new SystemUsersPage(f->session.get());
        f->nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->list().has_value(); }));
        test::spin(20);
    }

    // Every descendant named userCard, in the order findChildren returns them; filtered-out users
    // have no card.
    QList<QWidget*> cards() const { return page->findChildren<QWidget*>(u"userCard"_qs); }

    // Matches the card's "username" property. Returns nullptr when the user is filtered out or
    // absent.
    QWidget* card(const QString& username) const
    {
        for (QWidget* c : cards())
            if (c->property("username").toString() == username)
                return c;
        return nullptr;
    }

    // Opens the edit form through the card's editUser button and waits for the form to be pushed;
    // a missing card gives nullptr without clicking.
    SystemUserForm* openForm(const QString& username)
    {
        QWidget* c = card(username);
        if (!c)
            return nullptr;
        QTest::mouseClick(c->findChild<QPushButton*>(u"editUser"_qs), Qt::LeftButton);
        return f->waitFor<SystemUserForm>();
    }

    // Uses setText rather than key clicks, so no focus or per-key events are needed;
    // statusAndSignOutNote types the password with keyClicks instead.
    void type(SystemUserForm* form, const char* field, const QString& text)
    {
        auto* edit = child<QLineEdit>(form, field);
        edit->setText(text);
    }

private Q_SLOTS:
    // Runs once before all tests; the toolkit's accessibility is installed so the accessible-name
    // and role checks below read its interfaces.
    void initTestCase()
    {
        initTestEnvironment();
        toolkit::Accessibility::install();
    }
    // Destroys the fixture after each test, so the next open() starts with fresh routes and a
    // fresh session.
    void cleanup() { f.reset(); }

    // Each row gives users and max. For example, "three free" has 2 of 5 used, so 3 seats are free
    // and the fraction is 2/5 = 0.4. "over the limit" has 5 of 4, so the fraction is held at 1.0
    // and seatFree is false.
    void seats_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("free");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<QString>("ring");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("press");  // the red message, or empty when the form opens
        // With 3 of 3 used, tapping the button shows the limit message instead of opening the
        // form.
        QTest::newRow("full") << 3 << 3 << "Add user (3/3)" << false << "All seats in use" << "3/3" << 1.0
                              << "Account limit reached — a maximum of 3 users is allowed.";
        QTest::newRow("three free") << 2 << 5 << "Add user (2/5)" << true << "3 seats available" << "2/5" << 0.4 << "";
        QTest::newRow("one free") << 4 << 5 << "Add user (4/5)" << true << "1 seat available" << "4/5" << 0.8 << "";
        // A limit of 0 gives a fraction of 0.0 with no division, while seatFree stays true and the
        // form opens.
        QTest::newRow("no limit") << 2 << 0 << "Add user (2/0)" << true << "All seats in use" << "2/0" << 0.0 << "";
        QTest::newRow("over the limit") << 5 << 4 << "Add user (5/4)" << false << "All seats in use" << "5/4" << 1.0
                                        << "Account limit reached — a maximum of 4 users is allowed.";
    }
    void seats()
    {
        QFETCH(int, users);
        QFETCH(int, max);
        QFETCH(QString, button);
        QFETCH(bool, free);
        QFETCH(QString, seats);
        QFETCH(QString, ring);
        QFETCH(double, fraction);
        QFETCH(QString, press);
        open(Team::of(users, max));
        auto* fab = child<QPushButton>(page, "addUser");
        QVERIFY(fab->isVisible());
        QCOMPARE(fab->text(), button);
        QCOMPARE(fab->property("seatFree").toBool(), free);
        QCOMPARE(child<QLabel>(page, "seatsFree")->text(), seats);
        // max is inserted as is, so a limit of 5 reads "Up to 5 logins per customer account".
        QCOMPARE(child<QLabel>(page, "seatsUpTo")->text(), u"Up to %1 logins per customer account"_qs.arg(max));
        auto* r = child<ui::SeatsRing>(page, "seatsRing");
        QCOMPARE(r->centreText(), ring);
        QCOMPARE(r->fraction(), fraction);
        QCOMPARE(r->accessibleName(), u"%1 of %2 user accounts used"_qs.arg(users).arg(max));
        QTest::mouseClick(fab, Qt::LeftButton);
        // An empty press means the tap must push a form in add mode, that is, not editing.
        if (press.isEmpty()) {
            auto* form = f->waitFor<SystemUserForm>();
            QVERIFY(form);
            QVERIFY(!form->editing());
        } else {
            QVERIFY(test::waitUntil([&] { return !messageText(*f).isEmpty(); }));
            QCOMPARE(messageText(*f), press);
            // Waits long enough for a form push to have happened, then checks the page is still on
            // top, so the limit blocks the form as well as showing the message.
            test::spin(300);
            QCOMPARE(f->top(), page.data());
        }
    }

    // Adds a reset flag to id 2 and a fifth person whose status is lowercase "active", to show
    // that status matching is exact.
    void tilesAndCards()
    {
        Team t = Team::of(4, 5);
        t.people[1].reset = true;
        t.people.append(Person{9, u"Odd Status"_qs, u"odd"_qs, u"active"_qs});
        open(t);
        // Worked counts: Active is ids 1, 2 and 4 (3); Deactivated is id 3 plus the lowercase one
        // (2); Reset due is ids 2 and 4 (2).
        QStringList counts;
        for (auto* tile : page->findChildren<QWidget*>(u"statTile"_qs))
            counts << tile->property("caption").toString() + u'=' + tile->findChild<QLabel*>(u"statCount"_qs)->text();
        // Only exactly "Active" is active; kasun and ruwan must reset.
        QCOMPARE(counts, (QStringList{"Active=3", "Deactivated=2", "Reset due=2"}));
        // The total counts every card, including the one with the odd status.
        QCOMPARE(child<QLabel>(page, "userCount")->text(), u"5"_qs);
        auto lineOf = [&](const QString& user, const char* name) {
            return card(user)->findChild<QWidget*>(QString::fromLatin1(name))->findChild<ui::ElidedText*>()->text();
        };
        // Id 4's empty phone and null creation time both render as a dash.
        QCOMPARE(lineOf(u"kasun"_qs, "phoneLine"), u"—"_qs);
        QCOMPARE(lineOf(u"kasun"_qs, "addedLine"), u"—"_qs);
        // The expected text uses the English locale and local time, so the check holds in any time
        // zone.
        QCOMPARE(lineOf(u"ruwan"_qs, "addedLine"),
                 u"Added "_qs + QLocale(QLocale::English).toString(
                                    QDateTime::fromString(u"2024-03-05T10:00:00Z"_qs, Qt::ISODate).toLocalTime(),
                                    u"d MMM yyyy"_qs));
        QCOMPARE(lineOf(u"ruwan"_qs, "emailLine"), u"ruwan@spice.lk"_qs);
        // What is painted is read as text; each Edit button says whose it is.
        auto readerName = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        auto* email = card(u"ruwan"_qs)->findChild<QWidget*>(u"emailLine"_qs)->findChild<ui::ElidedText*>();
        QCOMPARE(readerName(email), u"ruwan@spice.lk"_qs);
        QCOMPARE(QAccessible::queryAccessibleInterface(email)->role(), QAccessible::StaticText);
        auto* name = card(u"ruwan"_qs)->findChild<ui::ElidedText*>(u"userName"_qs);
        QCOMPARE(readerName(name), name->text());
        // Each Edit button's accessible name is "Edit " followed by the displayed user name, so
        // the buttons are told apart.
        QCOMPARE(readerName(card(u"ruwan"_qs)->findChild<QPushButton*>(u"editUser"_qs)), u"Edit "_qs + name->text());
        QCOMPARE(readerName(child<QLineEdit>(page, "userSearch")), child<QLineEdit>(page, "userSearch")->placeholderText());
        // The reset badge appears only on a user whose flag is set (id 4), and the you badge only
        // on id 1, which matches me.
        QVERIFY(card(u"kasun"_qs)->findChild<QWidget*>(u"resetBadge"_qs));
        QVERIFY(!card(u"demo"_qs)->findChild<QWidget*>(u"resetBadge"_qs));
        QVERIFY(card(u"demo"_qs)->findChild<QLabel*>(u"youBadge"_qs));
        QVERIFY(!card(u"ruwan"_qs)->findChild<QLabel*>(u"youBadge"_qs));
        auto pill = [&](const QString& user) { return card(user)->findChild<ui::StatusPill*>(u"statusPill"_qs)->label(); };
        QCOMPARE(pill(u"ruwan"_qs), u"Active"_qs);
        QCOMPARE(pill(u"ishara"_qs), u"Deactivated"_qs);
        // A status that is not exactly "Active" gets the Deactivated pill.
        QCOMPARE(pill(u"odd"_qs), u"Deactivated"_qs);
    }

    // Rows run on the first four seeded users.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("empty");  // the empty state's title, or "" when hidden
        // The shown list is compared in order, so it also fixes the card order.
        QTest::newRow("none") << "" << QStringList{"demo", "ruwan", "ishara", "kasun"} << "";
        // The status is searched too: "ACT" finds every Active user and "Deactivated" ishara.
        QTest::newRow("status and any case") << "ACT" << QStringList{"demo", "ruwan", "ishara", "kasun"} << "";
        // Surrounding blanks are trimmed and part of a name matches.
        QTest::newRow("trimmed name part") << "  silva " << QStringList{"ruwan"} << "";
        // Id 4 has no phone, so it is the one user left out.
        QTest::newRow("phone") << "0771234567" << QStringList{"demo", "ruwan", "ishara"} << "";
        QTest::newRow("email") << "kasun@" << QStringList{"kasun"} << "";
        // The empty state's title for a search with no hits differs from the one shown when there
        // are no users at all.
        QTest::newRow("nothing matches") << "zzz" << QStringList{} << "No matching users";
    }
    // keyClicks types one character at a time, so the list is refiltered on each key. The field's
    // identity and focus are checked afterwards to prove it survived every refilter.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QString, empty);
        open(Team::of(4, 5));
        auto* field = child<QLineEdit>(page, "userSearch");
        field->setFocus();
        QTest::keyClicks(field, text);
        QStringList names;
        for (QWidget* c : cards())
            names << c->property("username").toString();
        QCOMPARE(names, shown);
        auto* emptyPanel = child<QWidget>(page, "emptyUsers");
        // The title is read only while the empty panel is visible; otherwise the row expects "".
        QCOMPARE(emptyPanel->isVisible() ? child<QLabel>(page, "emptyTitle")->text() : QString(), empty);
        // Typing never rebuilds the field.
        QCOMPARE(child<QLineEdit>(page, "userSearch"), field);
        QVERIFY(field->hasFocus());
    }

    // With zero people the page shows its own empty state rather than the search one.
    void noUsersAtAll()
    {
        open(Team::of(0, 5));
        QVERIFY(child<QWidget>(page, "emptyUsers")->isVisible());
        QCOMPARE(child<QLabel>(page, "emptyTitle")->text(), u"No users yet"_qs);
        QCOMPARE(child<QLabel>(page, "emptyText")->text(), u"Add a user to let someone else sign in to this account."_qs);
    }

    // A 500 gives the page's own generic text. A 403 passes the server's message through. A 401
    // signs the user out, so no error text is checked.
    void loadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << 500 << "VORNIX is having a problem right now. Please try again shortly.";
        QTest::newRow("refused") << 403 << "Only the account owner can see users.";
        QTest::newRow("session ended") << 401 << "";
    }
    // Does not use open(), because the GET must fail. The failing route replaces the list route
    // after signIn, so only the page's own load sees it.
    void loadFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        f = std::make_unique<Fixture>();
        f->signIn();
        f->service.route("GET", at("/system-users"), errorAnswer(status, nullptr, "Only the account owner can see users."));
        page = new SystemUsersPage(f->session.get());
        f->nav->resetTo(page);
        // An ended session must lead to the login page; nothing else is checked for this row.
        if (status == 401) {
            QVERIFY(f->waitFor<ui::LoginPage>());
            return;
        }
        QVERIFY(test::waitUntil([&] { return page->error().has_value(); }));
        test::spin(20);
        QCOMPARE(child<ui::LoadState>(page, "loadState")->error(), std::optional<QString>(error));
        // The add button stays hidden when the list failed to load.
        QVERIFY(!child<QPushButton>(page, "addUser")->isVisible());
    }

    // Input order is name, email, username, phone, password, confirmation. with() copies the valid
    // row and replaces one field by index.
    void checks_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QStringList>("input");  // name, email, username, phone, password, confirmation
        QTest::addColumn<Errors>("errors");
        const QStringList ok{"Ann", "ann@spice.lk", "ann", "0771234567", "secret1", "secret1"};
        auto with = [&](int i, const QString& v) {
            QStringList in = ok;
            in[i] = v;
            return in;
        };
        QTest::newRow("valid") << false << ok << Errors{};
        // A name of only blanks counts as empty, and an empty email gets the format error rather
        // than a required one. With both passwords empty, only the password error is given, not a
        // mismatch.
        QTest::newRow("all empty, new user")
            << false << QStringList{"  ", "", "", "", "", ""}
            << Errors{{"name", "Name is required."},
                      {"email", "Enter a valid email."},
                      {"username", "Username is required."},
                      {"phone", "Enter the phone as 07XXXXXXXX."},
                      {"password", "Password is required."}};
        // When editing, an empty password means the password is kept, so no error is given.
        QTest::newRow("editing keeps the password") << true << QStringList{"Ann", "ann@spice.lk", "ann", "0771234567", "", ""} << Errors{};
        QTest::newRow("international phone") << false << with(3, "+94771234567")
                                             << Errors{{"phone", "Enter the phone as 07XXXXXXXX."}};
        // The phone is trimmed before the 07 plus eight digits check.
        QTest::newRow("phone with blanks around") << false << with(3, "  0771234567 ") << Errors{};
        QTest::newRow("nine digits") << false << with(3, "077123456") << Errors{{"phone", "Enter the phone as 07XXXXXXXX."}};
        // Only ASCII digits are accepted: the same digit count in another script is rejected.
        QTest::newRow("Arabic-Indic digits") << false << with(3, "07٧٧١٢٣٤٥٦")
                                             << Errors{{"phone", "Enter the phone as 07XXXXXXXX."}};
        // The shortest accepted email needs a local part, an @, a non-empty part before a dot and
        // something after that dot; the next four rows each break one of these.
        QTest::newRow("shortest email") << false << with(1, "a@b.c") << Errors{};
        QTest::newRow("email without a dot after @") << false << with(1, "a.b@c") << Errors{{"email", "Enter a valid email."}};
        QTest::newRow("email dot right after @") << false << with(1, "a@.c") << Errors{{"email", "Enter a valid email."}};
        QTest::newRow("email with a blank") << false << with(1, "a b@c.d") << Errors{{"email", "Enter a valid email."}};
        QTest::newRow("email without local part") << false << with(1, "@c.d") << Errors{{"email", "Enter a valid email."}};
        QTest::newRow("five characters")
            << false << QStringList{"Ann", "ann@spice.lk", "ann", "0771234567", "12345", "12345"}
            << Errors{{"password", "At least 6 characters."}};
        // Blanks count toward the six-character minimum and are not trimmed from passwords.
        QTest::newRow("blanks count, untrimmed")
            << true << QStringList{"Ann", "ann@spice.lk", "ann", "0771234567", "      ", "      "} << Errors{};
        // Three emoji are six UTF-16 units but three characters.
        QTest::newRow("characters, not units")
            << false << QStringList{"Ann", "ann@spice.lk", "ann", "0771234567", "😀😀😀", "😀😀😀"}
            << Errors{{"password", "At least 6 characters."}};
        // A mismatch is reported on the confirmation field only.
        QTest::newRow("mismatch") << false << with(5, "secret2")
                                  << Errors{{"password_confirmation", "Passwords do not match."}};
        // Even when editing with no password, a non-empty confirmation still fails as a mismatch.
        QTest::newRow("confirmation without password, editing")
            << true << QStringList{"Ann", "ann@spice.lk", "ann", "0771234567", "", "x"}
            << Errors{{"password_confirmation", "Passwords do not match."}};
    }
    // Calls the static check directly, with no widgets, and compares the whole ordered list of key
    // and message pairs.
    void checks()
    {
        QFETCH(bool, editing);
        QFETCH(QStringList, input);
        QFETCH(Errors, errors);
        QCOMPARE(SystemUserForm::check(editing, input[0], input[1], input[2], input[3], input[4], input[5]), errors);
    }

    // Only name, phone and password are typed. The email is therefore empty and invalid, and the
    // empty confirmation mismatches "abc", so four field errors show while the name has none.
    void inputErrorsShowAndNothingIsSent()
    {
        open(Team::of(2, 5));
        QTest::mouseClick(child<QPushButton>(page, "addUser"), Qt::LeftButton);
        auto* form = f->waitFor<SystemUserForm>();
        QVERIFY(form);
        type(form, "name", u"Ann"_qs);
        type(form, "phone", u"+94771234567"_qs);
        type(form, "password", u"abc"_qs);
        click(form, "saveUser");
        test::spin(100);
        QCOMPARE(shownError(form, u"phone"_qs), u"Enter the phone as 07XXXXXXXX."_qs);
        QCOMPARE(shownError(form, u"email"_qs), u"Enter a valid email."_qs);
        QCOMPARE(shownError(form, u"password"_qs), u"At least 6 characters."_qs);
        QCOMPARE(shownError(form, u"password_confirmation"_qs), u"Passwords do not match."_qs);
        QCOMPARE(shownError(form, u"name"_qs), QString());
        // Input errors stay on the fields: the alert box stays hidden, no POST is sent and the
        // form remains on top.
        QVERIFY(!child<ui::AlertBox>(form, "errorBox")->isVisible());
        QCOMPARE(f->service.count("POST", at("/system-users")), 0);
        QCOMPARE(f->top(), form);
    }

    // The score counts the rules met and is capped at 4. For example, "abcdef" gets 1 (length);
    // adding a digit gives 2; mixing cases gives 3; adding a symbol gives 4. Upper case alone is
    // no mix, and an accented letter counts as a symbol.
    void strength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("three lower") << "abc" << 0 << "Weak" << QColor(0xDC, 0x26, 0x26);
        QTest::newRow("six lower") << "abcdef" << 1 << "Weak" << QColor(0xDC, 0x26, 0x26);
        QTest::newRow("six lower and a digit") << "abcdef1" << 2 << "Fair" << QColor(0xD9, 0x77, 0x06);
        QTest::newRow("upper, lower, digits") << "Abcdef12" << 3 << "Good" << QColor(0x25, 0x63, 0xEB);
        QTest::newRow("and a symbol") << "Abcdef12!" << 4 << "Strong" << QColor(0x16, 0xA3, 0x4A);
        QTest::newRow("all five rules, capped") << "Abcdef12!xyz" << 4 << "Strong" << QColor(0x16, 0xA3, 0x4A);
        QTest::newRow("upper alone is no mix") << "ABCDEF" << 1 << "Weak" << QColor(0xDC, 0x26, 0x26);
        QTest::newRow("non-ASCII letter is a symbol") << "abcdeé" << 2 << "Fair" << QColor(0xD9, 0x77, 0x06);
    }
    // The number of bars painted in the label's colour must equal the score; for example, score 2
    // lights two bars in the Fair colour.
    void strength()
    {
        QFETCH(QString, password);
        QFETCH(int, score);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QCOMPARE(ui::passwordScore(password), score);
        ui::PasswordStrength meter;
        meter.setPassword(password);
        QCOMPARE(meter.label(), label);
        QCOMPARE(meter.accessibleName(), u"Password strength: "_qs + label);
        int lit = 0;
        for (auto* bar : meter.findChildren<QWidget*>(u"strengthBar"_qs))
            lit += bar->property("colour").value<QColor>() == colour ? 1 : 0;
        QCOMPARE(lit, score);
    }

    // An empty user adds a new one. "kasun" edits id 4, with the password kept or replaced.
    void save_data()
    {
        QTest::addColumn<QString>("user");  // empty: a new user
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("add") << "" << "secret1" << "User created successfully.";
        QTest::newRow("edit, password kept") << "kasun" << "" << "User updated successfully.";
        QTest::newRow("edit, new password") << "kasun" << "newpass1" << "User updated successfully.";
    }
    // Each case leaves the page showing the success message and checks the exact body that was
    // sent.
    void save()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        open(Team::of(4, 5));
        SystemUserForm* form = nullptr;
        if (user.isEmpty()) {
            QTest::mouseClick(child<QPushButton>(page, "addUser"), Qt::LeftButton);
            // The second tap must not push a second form; the depth check below shows only page
            // and form are stacked.
            QTest::mouseClick(child<QPushButton>(page, "addUser"), Qt::LeftButton);  // one page per tap
            form = f->waitFor<SystemUserForm>();
            QVERIFY(form);
            // The name is typed with blanks around it, and the body must carry it trimmed.
            type(form, "name", u" Ann Dias "_qs);
            type(form, "email", u"ann@spice.lk"_qs);
            type(form, "username", u"ann"_qs);
        } else {
            form = openForm(user);
            QVERIFY(form);
        }
        // Gives a stray second push time to happen before the depth is checked.
        test::spin(300);
        QCOMPARE(f->nav->depth(), 2);
        // The phone is typed with blanks and must be sent trimmed.
        type(form, "phone", u" 0712223334 "_qs);
        type(form, "password", password);
        type(form, "password_confirmation", password);
        // Toggles the reset box: off to on for a new user, and on to off for id 4, whose flag is
        // set. This is why the body's flag equals user.isEmpty().
        click(form, "requireReset");
        click(form, "saveUser");
        // A click while the save runs must send nothing, so exactly one request is expected.
        click(form, "saveUser");  // nothing while the save runs
        QVERIFY(test::waitUntil([&] { return f->top() == page.data(); }));
        QVERIFY(test::waitUntil([&] { return messageText(*f) == message; }));
        // An edit goes to the path with id 4; an add goes to the collection path.
        const auto sent = user.isEmpty() ? f->requestsTo("POST", at("/system-users"))
                                         : f->requestsTo("PUT", at("/system-users/4"));
        QCOMPARE(sent.size(), size_t(1));
        const Json& body = sent[0].json;
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Keys are compared as an ordered list, so the set and the order must both match. The
        // password keys appear only when a password was typed.
        QStringList expected{"name", "username", "email", "phone", "status"};
        if (!password.isEmpty())
            expected << "password" << "password_confirmation";
        expected << "password_reset_required";
        QCOMPARE(keys, expected);
        QCOMPARE(body["phone"], Json("0712223334"));
        QCOMPARE(body["status"], Json("Active"));
        QCOMPARE(body["password_reset_required"], Json(user.isEmpty()));  // kasun's flag was on: the tap cleared it
        if (user.isEmpty())
            QCOMPARE(body["name"], Json("Ann Dias"));
        // The list is fetched again before it is drawn: the saved user shows at once.
        auto phoneOf = [&](const QString& username) {
            QWidget* c = card(username);
            return c ? c->findChild<QWidget*>(u"phoneLine"_qs)->findChild<ui::ElidedText*>()->text() : QString();
        };
        const QString saved = user.isEmpty() ? u"ann"_qs : user;
        // The PUT and POST routes store the phone, and the page refetches after a save, so the
        // saved user's card must show the trimmed phone.
        QVERIFY(test::waitUntil([&] { return phoneOf(saved) == u"0712223334"; }));
        // After an add the list has 5 of 5 users; an edit leaves 4 of 5.
        QCOMPARE(child<QPushButton>(page, "addUser")->text(), user.isEmpty() ? u"Add user (5/5)"_qs : u"Add user (4/5)"_qs);
    }

    // Nothing is drawn from the list cached before the save: the page waits for the fresh one.
    void listAfterASaveIsTheFreshOne()
    {
        open(Team::of(4, 5));
        QTest::mouseClick(child<QPushButton>(page, "addUser"), Qt::LeftButton);
        auto* form = f->waitFor<SystemUserForm>();
        QVERIFY(form);
        // All six fields are valid, so the save goes through to the POST.
        for (const auto& [field, value] : {std::pair{"name", u"Ann"_qs}, {"email", u"ann@spice.lk"_qs},
                                           {"username", u"ann"_qs}, {"phone", u"0712223334"_qs},
                                           {"password", u"secret1"_qs}, {"password_confirmation", u"secret1"_qs}})
            type(form, field, value);
        // The sign-in's warm-up reads the list too: it ends before the list is held, so no late
        // answer of it redraws the cards.
        QVERIFY(test::drain(f->api.get()));
        // From here the list GET is held until releaseAll(), which keeps the post-save refetch
        // pending.
        f->service.route("GET", at("/system-users"), [this](const RecordedRequest&) { return held(FakeResponse::json(team.json())); });
        // The pointer turns null if the card widget is destroyed, which is how a redraw would
        // show.
        QPointer<QWidget> before = card(u"ruwan"_qs);
        click(form, "saveUser");
        QVERIFY(test::waitUntil([&] { return messageText(*f) == u"User created successfully."_qs; }));
        // Exactly one held GET, the refetch, shows the page asked for the fresh list and did not
        // draw from the cache.
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        test::spin(100);
        QVERIFY(before);  // not redrawn meanwhile
        // While the refetch is held, the count still shows the pre-save 4 of 5.
        QCOMPARE(child<QPushButton>(page, "addUser")->text(), u"Add user (4/5)"_qs);
        // Once released, the fresh list with 5 users and the new card must appear.
        f->service.releaseAll();
        QVERIFY(test::waitUntil([&] { return child<QPushButton>(page, "addUser")->text() == u"Add user (5/5)"_qs; }));
        QVERIFY(card(u"ann"_qs));
    }

    // In the 422 row, email and status errors land on their fields. Keys without a field go to the
    // box joined by newlines; role repeats team's text and appears once. The top-level message is
    // not shown. The 500 row shows the page's text, not "Server Error".
    void saveFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("statusError");
        QTest::addColumn<QString>("box");  // empty: hidden
        QTest::newRow("known and unknown keys")
            << "422" << "The email has already been taken." << "The status must be Active or Deactivated."
            << "The team field is odd.\nSomething else.";
        QTest::newRow("message only") << "limit" << "" << ""
                                      << "Account limit reached — a maximum of 5 users is allowed.";
        QTest::newRow("unreachable") << "offline" << "" << "" << "Couldn't reach VORNIX. Check your connection.";
        QTest::newRow("server error") << "500" << "" << ""
                                      << "VORNIX is having a problem right now. Please try again shortly.";
        QTest::newRow("session ended") << "401" << "" << "" << "";
    }
    // Each row makes the PUT for id 2 fail in its own way, then checks that the form keeps the
    // input and stays open.
    void saveFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, emailError);
        QFETCH(QString, statusError);
        QFETCH(QString, box);
        open(Team::of(4, 5));
        FakeResponse answer;
        if (kind == u"422")
            answer = errorAnswer(422, nullptr, "The given data was invalid.",
                                 Json{{"email", {"The email has already been taken."}},
                                      {"team", {"The team field is odd."}},
                                      {"status", {"The status must be Active or Deactivated."}},
                                      {"role", {"The team field is odd."}},
                                      {"extra", {"Something else."}}});
        else if (kind == u"limit")
            answer = errorAnswer(422, "user_limit", "Account limit reached — a maximum of 5 users is allowed.");
        else if (kind == u"500")
            answer = errorAnswer(500, nullptr, "Server Error");
        else if (kind == u"401")
            answer = errorAnswer(401, nullptr, "Unauthenticated.");
        else
            answer.drop = true;
        // Routes the exact path for id 2, which the form opened below edits.
        f->service.route("PUT", at("/system-users/2"), answer);
        auto* form = openForm(u"ruwan"_qs);
        QVERIFY(form);
        // The email is changed so the test can check that typed text survives the failure.
        type(form, "email", u"typed@spice.lk"_qs);
        click(form, "saveUser");
        if (kind == u"401") {
            QVERIFY(f->waitFor<ui::LoginPage>());
            return;
        }
        QVERIFY(test::waitUntil([&] { return f->service.count("PUT", at("/system-users/2")) >= 1; }));
        // Field errors and the box are read only after the form stops being busy.
        QVERIFY(test::waitUntil([&] { return !form->isBusy(); }));
        test::spin(20);
        QCOMPARE(shownError(form, u"email"_qs), emailError);
        QCOMPARE(shownError(form, u"status"_qs), statusError);
        auto* alert = child<ui::AlertBox>(form, "errorBox");
        QCOMPARE(alert->isVisible() ? alert->messageLabel()->text() : QString(), box);
        QCOMPARE(child<QLineEdit>(form, "email")->text(), u"typed@spice.lk"_qs);
        // The field is enabled again after the failed save.
        QVERIFY(child<QLineEdit>(form, "email")->isEnabled());
        QCOMPARE(f->top(), form);
    }

    // Id 1 is me, so deactivating it is refused with a message and its status stays Active. For
    // another user, Deactivated shows the sign-out note and Active hides it again, unless a
    // password has been typed.
    void statusAndSignOutNote_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("steps");  // d: Deactivated, a: Active, p: type a password
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("message");
        QTest::newRow("own account stays active") << "demo" << "d" << "Active" << false
                                                  << "You can't deactivate your own account.";
        QTest::newRow("own account, new password: no note") << "demo" << "p" << "Active" << false << "";
        QTest::newRow("other user deactivated") << "ruwan" << "d" << "Deactivated" << true << "";
        QTest::newRow("active again hides it") << "ruwan" << "da" << "Active" << false << "";
        QTest::newRow("unless a password is typed") << "ruwan" << "dap" << "Active" << true << "";
    }
    // Segment 1 is Deactivated and segment 0 is Active. A 'p' step types "abc" into the password
    // field.
    void statusAndSignOutNote()
    {
        QFETCH(QString, user);
        QFETCH(QString, steps);
        QFETCH(QString, status);
        QFETCH(bool, note);
        QFETCH(QString, message);
        open(Team::of(4, 5));
        auto* form = openForm(user);
        QVERIFY(form);
        test::spin(300);
        auto* control = child<ui::Segmented>(form, "statusControl");
        for (QChar step : steps) {
            if (step == u'p')
                QTest::keyClicks(child<QLineEdit>(form, "password"), u"abc"_qs);
            else
                QTest::mouseClick(control, Qt::LeftButton, {},
                                  control->segmentRect(step == u'd' ? 1 : 0).center().toPoint());
        }
        test::spin(30);
        QCOMPARE(form->status(), status);
        QCOMPARE(control->current().toString(), status);
        QCOMPARE(child<QWidget>(form, "signOutNote")->isVisible(), note);
        QCOMPARE(messageText(*f), message);
        // The strength meter shows only once a password has been typed.
        QCOMPARE(child<QWidget>(form, "passwordStrength")->isVisible(), steps.contains(u'p'));
    }

    // Leaving the form without saving must send no PUT, show no message and not refetch the list.
    void backFromTheFormChangesNothing()
    {
        open(Team::of(2, 5));
        auto* form = openForm(u"ruwan"_qs);
        QVERIFY(form);
        type(form, "name", u"Someone Else"_qs);
        const int gets = f->service.count("GET", at("/system-users"));
        f->nav->maybePop();
        // Waits until the page is on top and no longer marked as opening a form, so the GET count
        // is stable.
        QVERIFY(test::waitUntil([&] { return f->top() == page.data() && !page->opening(); }));
        test::spin(100);
        QCOMPARE(messageText(*f), QString());
        QCOMPARE(f->service.count("PUT", at("/system-users/2")), 0);
        QCOMPARE(f->service.count("GET", at("/system-users")), gets);
        // A card tapped twice opens one form.
        QTest::mouseClick(card(u"ruwan"_qs), Qt::LeftButton);
        QTest::mouseClick(card(u"ruwan"_qs), Qt::LeftButton);
        QVERIFY(f->waitFor<SystemUserForm>());
        test::spin(300);
        QCOMPARE(f->nav->depth(), 2);
    }
};

// QTEST_MAIN runs the private slots in order; the moc include is needed because this Q_OBJECT
// class is declared in the .cpp file.
QTEST_MAIN(TestSystemUsersPage)
#include "tst_system_users_page.moc"
