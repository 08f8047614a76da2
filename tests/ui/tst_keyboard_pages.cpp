// The sign-in and unlock pages driven by the keyboard, with the program's theme: Tab visits
// only controls, never a scroll area (it showed no focus and cost a stop), and Enter on a
// focused button presses it as Space and a click do.
#include "support/page_fixture.h"
#include "support/window_watch.h"
#include "data/models.h"
#include "screens/bank_recharge_page.h"
#include "screens/change_password_page.h"
#include "screens/change_pin_page.h"
#include "screens/edit_profile_page.h"
#include "screens/login_page.h"
#include "screens/profile_page.h"
#include "screens/recharge_page.h"
#include "screens/register_page.h"
#include "screens/settings_page.h"
#include "screens/setup_pin_page.h"
#include "screens/unlock_page.h"
#include "toolkit/accessibility.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

#include <QScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;

// Each test builds its own Fixture, puts one page on its navigator with resetTo, and drives it
// with real key and mouse events against the exposed fixture window.
class TestKeyboardPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // These run once before any row, so every page built later is styled by the theme and has
        // the accessibility support installed.
        initTestEnvironment();
        ui::applyTheme(*qApp);
        toolkit::Accessibility::install();
    }

    // Each page, built and shown: no part of it shows as a window of its own, every input has a
    // name and every control a name or text readers can say.
    void pagesShowNoStrayWindowsAndNameTheirControls_data()
    {
        // There is one row per page name. The test body maps each name to a constructor, and any
        // name it does not match ends up as a RechargePage.
        QTest::addColumn<QString>("page");
        for (const char* p : {"unlock", "sign-in", "register", "setup PIN", "change PIN", "change password", "profile",
                              "edit profile", "settings", "bank recharge", "recharge"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void pagesShowNoStrayWindowsAndNameTheirControls()
    {
        QFETCH(QString, page);
        Fixture f;
        // The unlock page needs a quick-sign-in account with PIN "2468". Sign-in and register are
        // shown signed out, and every other page is shown signed in.
        if (page == u"unlock")
            f.arrangeQuickSignIn(User{}, u"2468"_qs);
        else if (page != u"sign-in" && page != u"register")
            f.signIn();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The watch starts only after the fixture window is exposed. Any other window shown from
        // here on, such as a popup a page opens while building, lands in shown() and fails the
        // comparison.
        test::WindowWatch watch({f.window.get()});
        data::Session* s = f.session.get();
        toolkit::Page* built = nullptr;
        if (page == u"unlock")
            built = new ui::UnlockPage(s, u"Locked."_qs);
        else if (page == u"sign-in")
            built = new ui::LoginPage(s);
        else if (page == u"register")
            built = new ui::RegisterPage(s);
        else if (page == u"setup PIN")
            built = new ui::SetupPinPage(s, true);
        else if (page == u"change PIN")
            built = new ui::ChangePinPage(s);
        else if (page == u"change password")
            built = new ui::ChangePasswordPage(s);
        else if (page == u"profile")
            built = new ui::ProfilePage(s);
        else if (page == u"edit profile")
            built = new ui::EditProfilePage(s, data::Profile{});
        else if (page == u"settings")
            built = new ui::SettingsPage(s);
        else if (page == u"bank recharge")
            built = new ui::BankRechargePage(s);
        else
            built = new ui::RechargePage(s);
        // resetTo replaces the whole navigator stack, so the built page is the only one shown.
        f.nav->resetTo(built);
        QVERIFY(test::waitUntil([&] { return built->isVisible(); }));
        // This waits past the first visible frame so that windows shown a little late are caught
        // too.
        test::spin(100);
        QCOMPARE(watch.shown(), QStringList());
        // Only controls a user can reach with Tab are checked. These are the ones visible within
        // the page, accepting Tab focus and enabled.
        for (QWidget* w : built->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(built) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled())
                continue;
            // The shared app bar over these pages is not theirs.
            if (w->parentWidget() && w->parentWidget()->property(ui::kRoleProperty).toString() == u"appBar")
                continue;
            // Text inputs must carry an accessible name, because their text is user content.
            // Buttons may use their visible text instead. Other focusable widgets are not checked
            // here.
            const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
            const auto* button = qobject_cast<QAbstractButton*>(w);
            if (input)
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            else if (button)
                QVERIFY2(!w->accessibleName().isEmpty() || !button->text().isEmpty(), qPrintable(w->objectName()));
        }
    }

    void tabVisitsOnlyControls_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("sign-in") << "sign-in";
        QTest::newRow("unlock") << "unlock";
    }
    void tabVisitsOnlyControls()
    {
        QFETCH(QString, page);
        Fixture f;
        if (page == u"unlock") {
            f.arrangeQuickSignIn(User{}, u"2468"_qs);
            f.nav->resetTo(new ui::UnlockPage(f.session.get()));
        } else {
            f.nav->resetTo(new ui::LoginPage(f.session.get()));
        }
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        test::spin(50);
        QSet<QWidget*> stops;
        // Twenty presses go round each page's focus chain at least once. Each press starts from
        // the current focus widget, or from the window while nothing has focus, and no stop may be
        // a QScrollArea.
        for (int i = 0; i < 20; ++i) {
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : f.window.get();
            QTest::keyClick(at, Qt::Key_Tab);
            if (QWidget* now = QApplication::focusWidget()) {
                QVERIFY2(!qobject_cast<QScrollArea*>(now), qPrintable(now->objectName()));
                stops.insert(now);
            }
        }
        // A non-empty set shows that Tab reached at least one widget at all.
        QVERIFY(!stops.isEmpty());
    }

    void enterOnTheFocusedButtonSignsIn()
    {
        Fixture f;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer()));
        auto* page = new ui::LoginPage(f.session.get());
        f.nav->resetTo(page);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        child<QLineEdit>(page, "usernameField")->setText(u"ada"_qs);
        child<QLineEdit>(page, "passwordField")->setText(u"pw"_qs);
        auto* button = child<QPushButton>(page, "signInButton");
        // TabFocusReason makes the focus look as if Tab had reached the button, and QTRY_VERIFY
        // waits until the focus change has taken effect.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        // Exactly one POST shows that a single Return pressed the button once, as a click would.
        QVERIFY(test::waitUntil([&] { return f.requestsTo("POST", at("/auth/login")).size() == 1; }));
    }
};

QTEST_MAIN(TestKeyboardPages)
#include "tst_keyboard_pages.moc"
