// The sign-in and unlock pages driven by the keyboard, with the program's theme: Tab visits
// only controls, never a scroll area (it showed no focus and cost a stop), and Enter on a
// focused button presses it as Space and a click do.
#include "support/page_fixture.h"
#include "screens/login_page.h"
#include "screens/unlock_page.h"
#include "widgets/theme.h"

#include <QScrollArea>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using namespace page_test;

class TestKeyboardPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        ui::applyTheme(*qApp);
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
        for (int i = 0; i < 20; ++i) {
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : f.window.get();
            QTest::keyClick(at, Qt::Key_Tab);
            if (QWidget* now = QApplication::focusWidget()) {
                QVERIFY2(!qobject_cast<QScrollArea*>(now), qPrintable(now->objectName()));
                stops.insert(now);
            }
        }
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
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return f.requestsTo("POST", at("/auth/login")).size() == 1; }));
    }
};

QTEST_MAIN(TestKeyboardPages)
#include "tst_keyboard_pages.moc"
