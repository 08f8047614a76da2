/*
 * Drives the registration screen against a fake service and navigator. It checks keyboard order,
 * reader names, spacing, client-side rules, package tiles loaded from the service, how service
 * errors are shown, and a successful submit that leads back to sign-in. Each GUI test builds a
 * Shown, which routes the package list request, puts a login page at the root of the stack and
 * pushes the register page on top. The rule tests call RegisterPage::validate directly, using
 * good() as a baseline with one key changed. Widgets are found by object name, so those names are
 * what the tests rely on.
 */
#include "support/page_fixture.h"
#include "support/keyboard.h"
#include "toolkit/accessibility.h"
#include "screens/login_page.h"
#include "screens/register_page.h"
#include "widgets/auth_card.h"

#include <QAccessible>
#include <QClipboard>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::PackageTile;
using ui::RegisterPage;

namespace {

// Baseline values that pass every client rule, so changing one key gives at most that key's error.
// The blank address is accepted, and "ab_1" is also listed as passing in the rules table below.
QMap<QString, QString> good()
{
    return {{"company_name", "Acme"},
            {"contact_person", "Nimal Perera"},
            {"phone", "0771234567"},
            {"email", "nimal@acme.lk"},
            {"address", ""},
            {"username", "ab_1"},
            {"password", "secret"},
            {"password_confirmation", "secret"}};
}

// The register page shown on a fresh fixture; the constructor returns only once that page is at
// the top of the navigator.
struct Shown {
    Fixture f;
    // The root page under the register page, so the register page can be popped back to it.
    toolkit::Page* login = nullptr;
    RegisterPage* page = nullptr;

    // By default the service answers with an empty package list, which the tilesFromTheService
    // table shows keeps the built-in tiles.
    explicit Shown(FakeResponse packages = FakeResponse::json(Json{{"packages", Json::array()}}))
    {
        // Routed before the page is built, so the answer is ready whenever the page asks for its
        // packages.
        f.service.route("GET", at("/register/packages"), packages);
        login = new ui::LoginPage(f.session.get());
        // A login root gives maybePop in the submit test a page to return to.
        f.nav->resetTo(login);
        page = new RegisterPage(f.session.get());
        // The coroutine lambda captures nothing and takes the navigator and page as parameters,
        // which are copied into its frame; a capture would dangle once this constructor returns
        // while the detached push is still running.
        platform::fireAndForget(
            [](QPointer<toolkit::Navigator> nav, RegisterPage* p) -> QCoro::Task<void> { co_await nav->push(p); }(f.nav,
                                                                                                              page),
            "push");
        // Stands in for awaiting the push, which a constructor cannot co_await; the spin then lets
        // the transition and first layout settle.
        test::waitUntil([this] { return f.top() == page; });
        test::spin(30);
    }
    // Each input's object name is its form key, for example "email".
    QLineEdit* input(const char* key) const { return child<QLineEdit>(page, key); }
    // Goes through the QMap in sorted key order and sets text with setText, so no key events are
    // sent.
    void fill(const QMap<QString, QString>& values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            input(it.key().toLatin1().constData())->setText(it.value());
    }
    // Returns an empty string while the alert is hidden, so tests compare against an empty QString
    // to mean "no message".
    QString box() const
    {
        auto* alert = child<ui::AlertBox>(page, "errorBox");
        return alert->isVisible() ? alert->messageLabel()->text() : QString();
    }
    // For example, pick("business") clicks the widget named packageTile_business and then spins so
    // the selection takes effect.
    void pick(const char* value)
    {
        click(page, (QByteArray("packageTile_") + value).constData());
        test::spin(20);
    }
};

}

// Each slot builds its own Shown, so routes, pages and requests never carry over from one test to
// the next.
class TestRegisterPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // Installed before any page exists, so the accessible-interface queries below can see the
        // states the tiles report.
        toolkit::Accessibility::install();
    }

    // Tab goes as the page reads: back, the package tiles, then the inputs in order.
    void tabOrderFollowsThePage()
    {
        // The window must be active, or focus and Tab key events would not reach the widgets.
        Shown s;
        QVERIFY(QTest::qWaitForWindowActive(s.f.window.get()));
        QWidget* back = child<QWidget>(s.page, "authBackButton");
        back->setFocus(Qt::TabFocusReason);
        QStringList order;
        // Seven names cover the three tiles and the first four inputs; a focused scroll area is
        // not counted, so more than seven Tabs may be pressed.
        while (order.size() < 7) {
            QTest::keyClick(s.f.window->focusWidget(), Qt::Key_Tab);
            // The app's style takes scroll areas out of the Tab order; this test runs without it.
            if (!qobject_cast<QScrollArea*>(s.f.window->focusWidget()))
                order << s.f.window->focusWidget()->objectName();
        }
        // Back itself is not listed because the loop records only where each Tab lands, starting
        // from back.
        QCOMPARE(order, (QStringList{u"packageTile_pay_as_you_go"_qs, u"packageTile_business"_qs,
                                     u"packageTile_premium"_qs, u"company_name"_qs, u"contact_person"_qs, u"phone"_qs,
                                     u"email"_qs}));
    }

    // A package chosen with Space keeps the focus on its tile, which readers hear as checked.
    void choosingByKeyboardKeepsFocus()
    {
        Shown s;
        QVERIFY(QTest::qWaitForWindowActive(s.f.window.get()));
        auto* tile = child<QWidget>(s.page, "packageTile_business");
        QVERIFY(test::tabTo(s.f.window.get(), tile));
        // Space on a focused tile chooses it, with no mouse involved.
        QTest::keyClick(tile, Qt::Key_Space);
        test::spin(30);
        // Choosing must not move focus on to the form.
        QCOMPARE(s.f.window->focusWidget(), tile);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tile);
        // Both flags must hold for the tile to be announced as a chosen option rather than as a
        // plain button.
        QVERIFY(iface->state().checkable && iface->state().checked);
        // Only one tile is checked at a time: choosing business leaves premium unchecked.
        QVERIFY(!QAccessible::queryAccessibleInterface(child<QWidget>(s.page, "packageTile_premium"))->state().checked);
    }

    // 14 px under an input to the next caption while no error shows.
    void gapUnderEachInput()
    {
        Shown s;
        // The parents are the captioned field wrappers, so the gap is measured between whole
        // fields and not between bare line edits.
        auto* company = s.input("company_name")->parentWidget();
        auto* contact = s.input("contact_person")->parentWidget();
        // Lets the layout run before any geometry is read.
        QApplication::processEvents();
        // QRect::bottom is top + height - 1, hence the -1: a bottom of 99 and a top of 114 leave
        // rows 100 to 113 empty, which is 14.
        QCOMPARE(contact->geometry().top() - company->geometry().bottom() - 1, 14);
    }

    // Inputs are named by their captions, the eye buttons by what they do, and errors are said
    // with their inputs.
    void readerNames()
    {
        Shown s;
        QCOMPARE(s.input("company_name")->accessibleName(), u"Company name"_qs);
        QCOMPARE(s.input("password_confirmation")->accessibleName(), u"Confirm password"_qs);
        QCOMPARE(child<QToolButton>(s.page, "eye_password")->accessibleName(), u"Show password"_qs);
        // Submitting the empty form is what raises the errors that the last check reads.
        click(s.page, "registerButton");
        test::spin(20);
        // The input's error becomes its accessible description, so readers speak it together with
        // the field.
        QCOMPARE(s.input("email")->accessibleDescription(), u"Enter a valid email."_qs);
    }

    void untouchedFormShowsSevenErrors()
    {
        Shown s;
        click(s.page, "registerButton");
        test::spin(20);
        // The keys come in QMap's sorted order. "package" is among them because no tile is chosen;
        // address and password_confirmation raise nothing here.
        QCOMPARE(s.page->fieldErrors().keys(),
                 (QStringList{"company_name", "contact_person", "email", "package", "password", "phone", "username"}));
        QCOMPARE(s.box(), QStringLiteral("Please check the highlighted fields."));
        QCOMPARE(child<QLabel>(s.page, "fieldError_package")->text(), QStringLiteral("Please select a package."));
        // No request is sent while client errors stand.
        QCOMPARE(s.f.service.count("POST", at("/register")), 0);
        // Typing into a field with an error removes its error.
        s.input("company_name")->setText(QStringLiteral("A"));
        // A single typed character is enough to clear that field's error, even before the value
        // would pass.
        QVERIFY(!s.page->fieldErrors().contains(QStringLiteral("company_name")));
    }

    // Each row puts one value into good(); passes says whether that key stays free of errors.
    void rules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("passes");
        QTest::newRow("phone 07 + 8") << "phone" << "0712345678" << true;
        QTest::newRow("phone country code") << "phone" << "+94712345678" << false;
        QTest::newRow("phone nine digits") << "phone" << "071234567" << false;
        // The length is the same as the passing row, but only ASCII digits are accepted.
        QTest::newRow("phone arabic-indic digits") << "phone" << "07١٢٣٤٥٦٧٨" << false;
        QTest::newRow("email") << "email" << "a@b.lk" << true;
        QTest::newRow("email no dot after @") << "email" << "a@b" << false;
        // An address needs exactly one @, a dot after it and no blank.
        QTest::newRow("email two @") << "email" << "a@b@c.lk" << false;
        QTest::newRow("email blank inside") << "email" << "a b@c.lk" << false;
        QTest::newRow("username ab_1") << "username" << "ab_1" << true;
        QTest::newRow("username two letters") << "username" << "ab" << false;
        QTest::newRow("username spaces") << "username" << "ab cd" << false;
        QTest::newRow("username non-ASCII") << "username" << "abcé" << false;
    }
    // The package is fixed to "business", so the package rule never fires and only the changed key
    // can fail.
    void rules()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, passes);
        QMap<QString, QString> values = good();
        values[key] = value;
        const auto errors = RegisterPage::validate(QStringLiteral("business"), values);
        QCOMPARE(!errors.contains(key), passes);
        // A failing row must give exactly one error, which shows the rule for one key touches no
        // other.
        QCOMPARE(errors.size(), passes ? 0 : 1);
    }

    // Passwords are compared as typed, without trimming: a trailing blank in one only fails the
    // confirmation, and the same blank in both passes.
    void passwordsCheckedAsTyped()
    {
        QMap<QString, QString> values = good();
        values["password"] = "secret ";
        QCOMPARE(RegisterPage::validate(QStringLiteral("business"), values).keys(),
                 QStringList{"password_confirmation"});
        values["password_confirmation"] = "secret ";
        QVERIFY(RegisterPage::validate(QStringLiteral("business"), values).isEmpty());
    }

    void mobileInputKeepsDigitsOnly()
    {
        Shown s;
        QLineEdit* phone = s.input("phone");
        phone->setFocus();
        // The paste goes through the clipboard, so it takes the same path a user's paste would.
        QApplication::clipboard()->setText(QStringLiteral("077 123 4567"));
        phone->paste();
        // The blanks are dropped from "077 123 4567", leaving ten digits.
        QCOMPARE(phone->text(), QStringLiteral("0771234567"));
        QTest::keyClicks(phone, QStringLiteral("89x"));
        // With ten digits present, typing "89x" changes nothing, so neither more digits nor
        // letters get in.
        QCOMPARE(phone->text(), QStringLiteral("0771234567"));
    }

    void tilesFromTheService_data()
    {
        QTest::addColumn<QByteArray>("answer");  // JSON, or empty for a failure
        QTest::addColumn<QStringList>("values");
        // An empty list and a failure both leave the three built-in packages.
        QTest::newRow("empty list keeps built-in") << QByteArray(R"({"packages":[]})")
                                                   << QStringList{"pay_as_you_go", "business", "premium"};
        QTest::newRow("failure keeps built-in") << QByteArray() << QStringList{"pay_as_you_go", "business", "premium"};
        // A service list replaces the built-ins completely and keeps its own order, so gold comes
        // before business.
        QTest::newRow("other values") << QByteArray(R"({"packages":[{"value":"gold","label":"Gold","setup_fee":12000,
            "rate_per_sms":0.6,"free_messages":2500,"free_sender_ids":2},{"value":"business","label":"Business",
            "setup_fee":5000,"rate_per_sms":0.8,"free_messages":1000}]})")
                                      << QStringList{"gold", "business"};
    }
    void tilesFromTheService()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, values);
        // An empty byte array selects a 500 answer; anything else is parsed as the JSON body.
        Shown s(answer.isEmpty() ? errorAnswer(500, nullptr, "Server error.")
                                 : FakeResponse::json(Json::parse(answer.toStdString())));
        // Waits for exactly one package request, then gives the tiles time to be rebuilt.
        test::waitUntil([&] { return s.f.service.count("GET", at("/register/packages")) == 1; });
        test::spin(50);
        QStringList shown;
        for (const auto& p : s.page->packages())
            shown << p.value;
        QCOMPARE(shown, values);
        // Gold is checked in detail. 12000 becomes "LKR 12,000", 0.6 becomes "0.60", 2500 becomes
        // "2,500", and 2 is shown as "2 free Sender ID". With no tagline in the answer, the
        // tagline is empty.
        if (values.first() == u"gold") {
            auto* gold = child<PackageTile>(s.page, "packageTile_gold");
            QCOMPARE(gold->iconName(), QStringLiteral("account_balance_wallet"));
            QCOMPARE(gold->tagline(), QString());
            QCOMPARE(gold->factsText(), QStringLiteral("LKR 0.60 / SMS  ·  2,500 free SMS  ·  2 free Sender ID"));
            QCOMPARE(gold->feeText(), QStringLiteral("LKR 12,000"));
        }
    }

    void builtInFacts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QString>("fee");
        // A package with no free messages says "No free SMS" instead of giving a count.
        QTest::newRow("pay as you go") << "pay_as_you_go" << "LKR 0.90 / SMS  ·  No free SMS" << "LKR 3,500";
        QTest::newRow("business") << "business" << "LKR 0.80 / SMS  ·  1,000 free SMS" << "LKR 5,000";
        QTest::newRow("premium") << "premium" << "LKR 0.70 / SMS  ·  1,500 free SMS  ·  1 free Sender ID" << "LKR 8,500";
    }
    void builtInFacts()
    {
        QFETCH(QString, value);
        QFETCH(QString, facts);
        QFETCH(QString, fee);
        // The matching package is looked for by value and the test returns after comparing;
        // leaving the loop means no built-in package has that value.
        for (const auto& p : RegisterPage::builtInPackages()) {
            if (p.value != value)
                continue;
            PackageTile tile(p, false);
            QCOMPARE(tile.factsText(), facts);
            QCOMPARE(tile.feeText(), fee);
            return;
        }
        QFAIL("no such package");
    }

    // In the window's width every tile shows its whole label, tagline and every fact: what does
    // not fit one line goes on to the next, and the tile grows for it.
    void tilesShowEverything()
    {
        // A failing package request leaves the built-in tiles in place, so builtInPackages names
        // every tile to look up.
        Shown s(errorAnswer(500, nullptr, "Server error."));
        test::spin(50);
        for (const auto& p : RegisterPage::builtInPackages()) {
            auto* tile = child<PackageTile>(s.page, (QByteArray("packageTile_") + p.value.toLatin1()).constData());
            QVERIFY(tile);
            // Each text is laid out at the tile's current width. Joining the lines back must give
            // the full text, so nothing was cut or elided.
            QCOMPARE(tile->shownLabel(tile->width()), p.label);
            const QStringList lines = tile->factLines(tile->width());
            QCOMPARE(lines.join(u"  ·  "_qs), tile->factsText());
            QCOMPARE(tile->taglineLines(tile->width()).join(u' '), tile->tagline());
            // The tile must be at least as tall as its wrapped content needs at that width.
            QVERIFY(tile->height() >= tile->heightForWidth(tile->width()));
        }
    }

    void serviceErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("usernameError");
        // A 429 keeps its own box message even when field errors come with it, and those field
        // errors still reach their inputs.
        QTest::newRow("429 with field errors") << 429 << QByteArray(R"({"username":["Taken."]})")
                                               << "Too many attempts. Please wait a minute and try again." << "Taken.";
        QTest::newRow("field errors") << 422 << QByteArray(R"({"username":["Taken."]})")
                                      << "Please check the highlighted fields." << "Taken.";
        // A key with no matching input puts its message in the box instead of the general one.
        QTest::newRow("key with no input") << 422 << QByteArray(R"({"referral":["Unknown code."],"username":["Taken."]})")
                                           << "Unknown code." << "Taken.";
        // A plain 500 shows only the general message and no field error.
        QTest::newRow("plain failure") << 500 << QByteArray()
                                       << "VORNIX is having a problem right now. Please try again shortly." << "";
    }
    void serviceErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, errors);
        QFETCH(QString, box);
        QFETCH(QString, usernameError);
        Shown s;
        // The body message is "Server error." for 500 and "Invalid." otherwise; a blank errors
        // cell sends an empty Json.
        s.f.service.route("POST", at("/register"),
                          errorAnswer(status, nullptr, status == 500 ? "Server error." : "Invalid.",
                                      errors.isEmpty() ? Json() : Json::parse(errors.toStdString())));
        s.pick("business");
        s.fill(good());
        click(s.page, "registerButton");
        // Results are read only after the request has gone out and the page has left its busy
        // state.
        QVERIFY(test::waitUntil([&] { return s.f.service.count("POST", at("/register")) == 1 && !s.page->isBusy(); }));
        test::spin(20);
        QCOMPARE(s.box(), box);
        auto* l = child<QLabel>(s.page, "fieldError_username");
        QCOMPARE(l->isVisible() ? l->text() : QString(), usernameError);
        // No failure may lead to the submitted view.
        QVERIFY(!s.page->submitted());
    }

    // A tap that no control takes puts the keyboard away, the focus going to a named control of
    // the page that takes no text (never to nothing); a tap on another input moves the focus there.
    void tapOutsideDropsFocus_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("card margin") << "card";
        QTest::newRow("field caption") << "caption";
        QTest::newRow("backdrop beside the card") << "backdrop";
        QTest::newRow("another input") << "email";
    }
    void tapOutsideDropsFocus()
    {
        QFETCH(QString, where);
        Shown s;
        QVERIFY(QTest::qWaitForWindowActive(s.f.window.get()));
        auto* form = child<ui::AuthScaffold>(s.page, "registerForm");
        QLineEdit* name = s.input("contact_person");
        // Scrolls contact_person into view with a 120 px margin, so clicks at its height land
        // inside the viewport.
        form->scrollArea()->ensureWidgetVisible(name, 0, 120);
        QApplication::processEvents();
        name->setFocus();
        QVERIFY(name->hasFocus());
        QWidget* target = nullptr;
        QPoint at;
        if (where == u"card") {
            target = form->card();
            // x = 20 is inside the card margin, level with the input plus 4 px.
            at = QPoint(20, name->mapTo(target, QPoint()).y() + 4);
        } else if (where == u"caption") {
            target = qobject_cast<ui::LabeledField*>(name->parentWidget())->caption();
            at = target->rect().center();
        } else if (where == u"backdrop") {
            target = form->scrollArea()->widget();
            // x = 4 is on the scroll content to the left of the card.
            at = QPoint(4, name->mapTo(target, QPoint()).y() + 4);
        } else {
            target = s.input(where.toLatin1().constData());
            at = target->rect().center();
        }
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QWidget* focus = QApplication::focusWidget();
        // Clicking an input must move focus to that input. Any other click must leave focus on a
        // control of the page that takes no text.
        if (qobject_cast<QLineEdit*>(target))
            QCOMPARE(focus, target);
        else
            QVERIFY(test::restsOutsideText(s.page, focus));
    }

    void submitsInOrderAndLeadsToSignIn()
    {
        Shown s;
        // held keeps the answer back until releaseAll, so the busy state can be checked in
        // between.
        s.f.service.route("POST", at("/register"), held(FakeResponse::json(Json{{"message", "ok"}})));
        s.pick("business");
        QMap<QString, QString> values = good();
        // Blanks around the company and username are trimmed before sending; the passwords keep
        // their trailing blank.
        values["company_name"] = "  Acme & Sons  ";
        values["username"] = " ab_1 ";
        values["password"] = "secret ";
        values["password_confirmation"] = "secret ";
        s.fill(values);
        click(s.page, "registerButton");
        // This Return comes while the first submit is in flight; the later count of 1 shows it
        // sent nothing.
        QTest::keyClick(s.input("password_confirmation"), Qt::Key_Return);  // busy: nothing more
        QVERIFY(test::waitUntil([&] { return s.f.service.count("POST", at("/register")) == 1; }));
        // A page that is sending cannot be popped.
        QVERIFY(!s.page->canPop());
        s.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return s.page->submitted(); }));
        const auto sent = s.f.requestsTo("POST", at("/register"));
        QCOMPARE(sent.size(), size_t(1));
        QStringList order;
        for (const auto& [k, v] : sent[0].json.items())
            order << QString::fromStdString(k);
        // ordered_json keeps insertion order, so items() shows that the page writes "package"
        // first and then formKeys() in its order.
        QCOMPARE(order, QStringList{"package"} + RegisterPage::formKeys());
        QCOMPARE(sent[0].json["company_name"], nlohmann::ordered_json("Acme & Sons"));
        QCOMPARE(sent[0].json["password"], nlohmann::ordered_json("secret "));
        // The optional address is sent as an empty string rather than left out.
        QCOMPARE(sent[0].json["address"], nlohmann::ordered_json(""));
        // Registration goes without any authorization header.
        QVERIFY(!sent[0].headers.contains("authorization"));
        test::spin(30);
        QVERIFY(child<QLabel>(s.page, "thanksText")->text().startsWith(u"Thanks for registering, Acme & Sons. Our team"));
        QCOMPARE(child<QLabel>(s.page, "feeLabel")->text(), QStringLiteral("Business · one-time setup fee"));
        // The fee is shown with two decimals: the business fee of 5,000 reads "LKR 5,000.00".
        QCOMPARE(child<QLabel>(s.page, "feeAmount")->text(), QStringLiteral("LKR 5,000.00"));
        // Esc on the submitted view acts as "Sign in".
        s.f.nav->maybePop();
        auto* login = s.f.waitFor<ui::LoginPage>();
        QVERIFY(login);
        // The stack holds only the login page, so the register page did not stay below it.
        QCOMPARE(s.f.nav->pages().size(), 1);
        QCOMPARE(login->message(),
                 std::optional<QString>(QStringLiteral("Registration submitted. Sign in to follow your approval.")));
        // The sign-in form is prefilled with the trimmed username.
        QCOMPARE(child<QLineEdit>(login, "usernameField")->text(), QStringLiteral("ab_1"));
    }
};

QTEST_MAIN(TestRegisterPage)
#include "tst_register_page.moc"
