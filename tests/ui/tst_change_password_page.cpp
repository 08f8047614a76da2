/*
 * Drives the change-password page against a faked service. Each test builds a Shown, which signs
 * in, places an empty page at the navigator's root and pushes a ChangePasswordPage over it. Shown
 * types into the three fields by object name and reads back the red error box and the per-field
 * error labels. The tests cover which local checks stop the request, how 422 and 500 answers are
 * shown and cleared, that repeated presses send one request before closing with a message, and the
 * show-passwords box.
 */
#include "support/page_fixture.h"
#include "screens/change_password_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace vornix;
using namespace page_test;
using ui::ChangePasswordPage;

namespace {

// f is declared first, so it is built before the constructor uses its session and navigator.
struct Shown {
    Fixture f;
    // The page underneath: after a successful change the navigator must return to it.
    toolkit::Page* below = nullptr;
    ChangePasswordPage* page = nullptr;

    Shown()
    {
        f.signIn();
        below = new toolkit::Page;
        // Resetting to an empty page first gives the change page something to be popped back to.
        f.nav->resetTo(below);
        page = new ChangePasswordPage(f.session.get());
        // The navigator and page go in as coroutine parameters rather than captures: parameters
        // are copied into the coroutine frame, while captures would live in the temporary lambda
        // that is gone once the task suspends.
        platform::fireAndForget(
            [](QPointer<toolkit::Navigator> nav, ChangePasswordPage* p) -> QCoro::Task<void> { co_await nav->push(p); }(
                f.nav, page),
            "push");
        // Pushing runs on its own, so the constructor polls until the page is on top, then spins a
        // little longer for pending events.
        test::waitUntil([this] { return f.top() == page; });
        test::spin(20);
    }
    void type(const QString& current, const QString& next, const QString& confirmation)
    {
        child<QLineEdit>(page, "current_password")->setText(current);
        child<QLineEdit>(page, "password")->setText(next);
        child<QLineEdit>(page, "password_confirmation")->setText(confirmation);
    }
    // A hidden box reads as empty even if it still holds old text, so an empty result means no
    // error is showing.
    QString box() const
    {
        auto* alert = child<ui::AlertBox>(page, "errorBox");
        return alert->isVisible() ? alert->messageLabel()->text() : QString();
    }
    QString fieldError(const char* key) const
    {
        // Each field's error label is named "fieldError_" followed by the field's key.
        auto* l = child<QLabel>(page, (QByteArray("fieldError_") + key).constData());
        return l->isVisible() ? l->text() : QString();
    }
};

}

class TestChangePasswordPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    void localChecks_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirmation");
        // An empty box in a row means the local checks pass and the request must be sent.
        QTest::addColumn<QString>("box");  // empty: sent
        QTest::newRow("empty current") << "" << "secret1" << "secret1" << "Fill in all the fields.";
        QTest::newRow("empty new") << "old" << "" << "" << "Fill in all the fields.";
        QTest::newRow("five") << "old" << "12345" << "12345" << "New password must be at least 6 characters.";
        QTest::newRow("six") << "old" << "123456" << "123456" << "";
        // Blanks are not trimmed: six spaces count as six characters and are sent unchanged.
        QTest::newRow("six blanks sent as typed") << "old" << "      " << "      " << "";
        QTest::newRow("mismatch") << "old" << "123456" << "123457" << "New passwords do not match.";
        // An empty confirmation is reported as a mismatch, not as an unfilled field.
        QTest::newRow("empty confirmation") << "old" << "123456" << "" << "New passwords do not match.";
    }
    void localChecks()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirmation);
        QFETCH(QString, box);
        Shown s;
        // The answer is held until releaseAll at the end, so nothing the service says changes the
        // page while the checks run.
        s.f.service.route("PUT", at("/profile/password"), held(FakeResponse::json(Json{{"message", "ok"}})));
        s.type(current, next, confirmation);
        click(s.page, "changePasswordButton");
        test::spin(50);
        QCOMPARE(s.box(), box);
        const auto puts = s.f.requestsTo("PUT", at("/profile/password"));
        // A failed local check must leave the service untouched.
        if (!box.isEmpty()) {
            QCOMPARE(puts.size(), size_t(0));
            return;
        }
        // The three fields are sent exactly as typed, each under its own key.
        QVERIFY(test::waitUntil([&] { return s.f.service.count("PUT", at("/profile/password")) == 1; }));
        const auto sent = s.f.requestsTo("PUT", at("/profile/password"))[0].json;
        QCOMPARE(sent["password"], nlohmann::ordered_json(next.toStdString()));
        QCOMPARE(sent["password_confirmation"], nlohmann::ordered_json(confirmation.toStdString()));
        QCOMPARE(sent["current_password"], nlohmann::ordered_json(current.toStdString()));
        s.f.service.releaseAll();
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("currentError");
        QTest::addColumn<QString>("box");
        // A 422 with an error under current_password shows it beneath that input and leaves the
        // box empty.
        QTest::newRow("wrong current") << 422 << R"({"current_password":["The current password is incorrect."]})"
                                       << "The current password is incorrect." << "";
        // Field errors keep the red box empty, also those under a key with no input.
        QTest::newRow("unknown key beside a known one") << 422 << R"({"token":["Expired."],"current_password":["Wrong."]})"
                                                        << "Wrong." << "";
        // An error only under a key with no input shows nowhere: neither a field label nor the
        // box.
        QTest::newRow("only an unknown key") << 422 << R"({"token":["Expired."]})" << "" << "";
        // A 500 has no field errors and puts a general message in the box.
        QTest::newRow("server error") << 500 << "" << "" << "VORNIX is having a problem right now. Please try again shortly.";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QString, errors);
        QFETCH(QString, currentError);
        QFETCH(QString, box);
        Shown s;
        s.f.service.route("PUT", at("/profile/password"),
                          errorAnswer(status, nullptr, status == 500 ? "Server error." : "Invalid.",
                                      errors.isEmpty() ? Json() : Json::parse(errors.toStdString())));
        s.type(QStringLiteral("old-one"), QStringLiteral("new-one"), QStringLiteral("new-one"));
        click(s.page, "changePasswordButton");
        // Errors are read only once the one request has been answered and the page is no longer
        // busy.
        QVERIFY(test::waitUntil([&] { return s.f.service.count("PUT", at("/profile/password")) == 1 && !s.page->isBusy(); }));
        test::spin(20);
        QCOMPARE(s.fieldError("current_password"), currentError);
        QCOMPARE(s.box(), box);
        // A failed answer keeps the page open.
        QCOMPARE(s.f.top(), s.page);
        // A new press clears the earlier answer's errors before it is sent.
        s.f.service.route("PUT", at("/profile/password"), held(FakeResponse::json(Json{{"message", "ok"}})));
        click(s.page, "changePasswordButton");
        test::spin(30);
        QCOMPARE(s.fieldError("current_password"), QString());
        QCOMPARE(s.box(), QString());
        s.f.service.releaseAll();
    }

    void successClosesWithMessageAfterOneRequest()
    {
        Shown s;
        s.f.service.route("PUT", at("/profile/password"), held(FakeResponse::json(Json{{"message", "ok"}})));
        s.type(QStringLiteral("old-one"), QStringLiteral("new-one"), QStringLiteral("new-one"));
        // Two presses and a Return in the confirmation field while the first request is held must
        // still send one request.
        click(s.page, "changePasswordButton");
        click(s.page, "changePasswordButton");
        QTest::keyClick(child<QLineEdit>(s.page, "password_confirmation"), Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return s.f.service.count("PUT", at("/profile/password")) >= 1; }));
        test::spin(50);
        s.f.service.releaseAll();
        // Releasing the answer pops the page back to the one below and shows a "Password changed"
        // message over it.
        QVERIFY(test::waitUntil([&] { return s.f.top() == s.below; }));
        QCOMPARE(s.f.service.count("PUT", at("/profile/password")), 1);
        auto* message = s.f.nav->overlays()->message();
        QVERIFY(message);
        QCOMPARE(message->findChild<QLabel*>(QStringLiteral("messageText"))->text(), QStringLiteral("Password changed"));
    }

    void showPasswordsRevealsAllThree()
    {
        Shown s;
        for (const char* key : {"current_password", "password", "password_confirmation"})
            QCOMPARE(child<QLineEdit>(s.page, key)->echoMode(), QLineEdit::Password);
        // The click lands 6 px in from the box's top-left corner.
        QTest::mouseClick(child<QCheckBox>(s.page, "showPasswords"), Qt::LeftButton, {}, QPoint(6, 6));
        for (const char* key : {"current_password", "password", "password_confirmation"})
            QCOMPARE(child<QLineEdit>(s.page, key)->echoMode(), QLineEdit::Normal);
    }
};

QTEST_MAIN(TestChangePasswordPage)
#include "tst_change_password_page.moc"
