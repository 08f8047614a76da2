/*
 * Qt Test cases for the sign-in form widgets: PrimaryButton's label, enabled and busy states, its
 * fill colours and busy spinner, AlertBox, LabeledField, AuthScaffold's back action and layout,
 * and BrandLogo's sizing. Two helpers read pixels. pixelAt samples a grabbed screenshot, including
 * parent backgrounds. ownPaint renders onto a transparent image so only the widget's own drawing
 * shows. scaffoldLayout pins the Clock for its footer year, and cleanupTestCase clears that
 * override once all tests have run.
 */
#include "widgets/theme.h"
#include "toolkit/clock.h"
#include "widgets/auth_card.h"
#include "widgets/brand_logo.h"
#include "widgets/pin_pad.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

using namespace vornix::ui;
using vornix::toolkit::Clock;

namespace {

QColor pixelAt(QWidget* w, QPoint p)
{
    // grab() returns a pixmap at the device pixel ratio, so the logical point is scaled first. At
    // ratio 2, point (14,6) reads pixel (28,12).
    return w->grab().toImage().pixelColor(p * w->devicePixelRatioF());
}

// What the widget itself paints, over nothing.
QImage ownPaint(QWidget* w)
{
    // The image starts fully transparent and is rendered without DrawWindowBackground. Any pixel
    // left at alpha 0 is one the widget (or its children) did not paint.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}

class TestFormComponents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }
    // Clearing the override restores the real clock for anything run after this suite.
    void cleanupTestCase() { Clock::setOverride({}); }

    // While busy the busy label is shown, whether or not there is an action. The button is
    // enabled, and a click runs the action, only when it is idle and has an action. An '&' in the
    // label is doubled so it shows literally rather than marking a shortcut.
    void primaryButton_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("runs");
        QTest::newRow("idle with action") << "Sign In" << false << true << "Sign In" << true << 1;
        QTest::newRow("busy with action") << "Sign In" << true << true << "Signing in..." << false << 0;
        QTest::newRow("idle without action") << "Sign In" << false << false << "Sign In" << false << 0;
        QTest::newRow("busy without action") << "Sign In" << true << false << "Signing in..." << false << 0;
        QTest::newRow("ampersand is literal") << "Save & send" << false << true << "Save && send" << true << 1;
    }
    void primaryButton()
    {
        QFETCH(QString, label);
        QFETCH(bool, busy);
        QFETCH(bool, hasAction);
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        QFETCH(int, runs);
        PrimaryButton button(label, QStringLiteral("Signing in..."));
        int pressed = 0;
        if (hasAction)
            button.setOnPressed([&pressed] { ++pressed; });
        button.setBusy(busy);
        button.resize(300, 48);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.text(), shown);
        QCOMPARE(button.isEnabled(), enabled);
        // The click is sent in every row. `runs` records whether it reached the action, which it
        // cannot do on a disabled button.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(pressed, runs);
        // Leaving the busy state gives the label and the action back.
        button.setBusy(false);
        // QString::replace changes `label` in place, so the expected text is the label with its
        // ampersands doubled, matching the idle "shown" value.
        QCOMPARE(button.text(), label.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Once idle, enabled depends only on whether an action was set.
        QCOMPARE(button.isEnabled(), hasAction);
    }

    // The theme's navy, or a colour of the page's own that stays itself when hovered and
    // fades to 75 % while busy.
    void primaryButtonColours_data()
    {
        QTest::addColumn<QColor>("own");
        QTest::newRow("theme") << QColor();
        QTest::newRow("own colour") << QColor(0x7C, 0x3A, 0xED);
    }
    void primaryButtonColours()
    {
        QFETCH(QColor, own);
        // On a page: over an opaque background of known colour (a window of its own has none
        // that the faded fill could be measured against).
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, Qt::white);
        page.setPalette(palette);
        page.resize(200, 48);
        auto* button = new PrimaryButton(QStringLiteral("Save"), QStringLiteral("Saving..."), &page);
        if (own.isValid())
            button->setColour(own);
        button->setOnPressed([] {});
        button->setGeometry(0, 0, 200, 48);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(button->height() >= 48);
        // Point (14,6) lies inside the button near its top-left. Idle fill is the page's own
        // colour if one was set, otherwise the theme navy.
        const QColor idle = own.isValid() ? own : colors::navy;
        QCOMPARE(pixelAt(&page, QPoint(14, 6)), idle);
        if (own.isValid()) {
            // Only a custom colour is checked under hover, where it must stay unchanged.
            QTest::mouseMove(button, QPoint(100, 24));
            QTRY_VERIFY(button->underMouse());
            QCOMPARE(pixelAt(&page, QPoint(14, 6)), idle);
        }
        button->setBusy(true);
        const QColor busy = pixelAt(&page, QPoint(14, 6));
        // The themed button switches to the theme's disabled colour while busy instead of fading,
        // so the blend check below does not apply to it.
        if (!own.isValid()) {
            QCOMPARE(busy, colors::buttonDisabled);
            return;
        }
        const QColor under = Qt::white;
        // A busy custom colour is 75% own colour over 25% of the white page, allowing ±1 for
        // rounding. Red 0x7C (124) over 255 gives (372 + 255) / 4 = 156.
        const auto near = [](int got, int front, int back) { return std::abs(got - (front * 3 + back) / 4) <= 1; };
        QVERIFY2(near(busy.red(), own.red(), under.red()) && near(busy.green(), own.green(), under.green())
                     && near(busy.blue(), own.blue(), under.blue()),
                 qPrintable(busy.name()));
    }

    // With an icon, a busy button shows a spinner in the icon's place.
    void primaryButtonIcon()
    {
        PrimaryButton button(QStringLiteral("Send"), QStringLiteral("Sending..."));
        button.setIconName(QStringLiteral("send"));
        button.setOnPressed([] {});
        button.resize(300, 50);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The spinner exists from construction but stays hidden until busy, when it takes the
        // icon's place and the icon is cleared.
        auto* spinner = button.findChild<BusySpinner*>();
        QVERIFY(spinner);
        QVERIFY(!button.icon().isNull());
        QVERIFY(!spinner->isVisible());
        button.setBusy(true);
        QVERIFY(button.icon().isNull());
        QVERIFY(spinner->isVisible());
        // Before the centred busy label, inside the button.
        const int textLeft = (button.width() - button.fontMetrics().horizontalAdvance(button.text())) / 2;
        QVERIFY(spinner->geometry().right() < textLeft);
        QVERIFY(button.rect().contains(spinner->geometry()));
        button.setBusy(false);
        QVERIFY(!button.icon().isNull());
        QVERIFY(!spinner->isVisible());
    }

    // Error rows use red text on a pale red fill, success rows green on pale green. The title is
    // optional in both.
    void alertBox_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("error") << false << QString() << QColor(0xB9, 0x1C, 0x1C) << QColor(0xFE, 0xF2, 0xF2);
        QTest::newRow("error with title") << false << "Failed" << QColor(0xB9, 0x1C, 0x1C) << QColor(0xFE, 0xF2, 0xF2);
        QTest::newRow("success") << true << QString() << QColor(0x15, 0x80, 0x3D) << QColor(0xF0, 0xFD, 0xF4);
        QTest::newRow("success with title") << true << "Done" << QColor(0x15, 0x80, 0x3D) << QColor(0xF0, 0xFD, 0xF4);
    }
    void alertBox()
    {
        QFETCH(bool, success);
        QFETCH(QString, title);
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        // The message contains HTML tags and an ampersand. The label must keep plain-text format
        // and show the string unchanged.
        const QString message = QStringLiteral("<b>Card</b> & <i>number</i> rejected");
        // Built first and placed later, as pages do: the colours must survive the reparenting.
        auto* made = new AlertBox(success, message, title);
        QWidget holder;
        (new QVBoxLayout(&holder))->addWidget(made);
        holder.resize(340, made->sizeHint().height() + 20);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        AlertBox& box = *made;
        QCOMPARE(box.messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(box.messageLabel()->text(), message);
        QCOMPARE(box.messageLabel()->palette().color(QPalette::WindowText), text);
        // The title label is visible only for a non-empty title. When shown it uses the message
        // colour and sits wholly above the message.
        QCOMPARE(box.titleLabel()->isVisible(), !title.isEmpty());
        if (!title.isEmpty()) {
            QCOMPARE(box.titleLabel()->palette().color(QPalette::WindowText), text);
            QVERIFY(box.titleLabel()->geometry().bottom() < box.messageLabel()->geometry().top());
        }
        // ownPaint is used so the fill read near the top-right corner is the box's own, not the
        // holder's.
        QCOMPARE(ownPaint(&box).pixelColor(box.width() - 4, 6), fill);
        // The 20 px below the box stay clear.
        QCOMPARE(qAlpha(ownPaint(&box).pixel(box.width() / 2, box.height() - 5)), 0);
    }

    // The caption is the label upper-cased, including accented letters (é becomes É). Digits and
    // symbols are left as they are.
    void labeledField_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("normal case") << "Username" << "USERNAME";
        QTest::newRow("already capitals") << "PIN" << "PIN";
        QTest::newRow("mixed with symbols") << "e-mail (optional)" << "E-MAIL (OPTIONAL)";
        QTest::newRow("accents") << "Société" << "SOCIÉTÉ";
    }
    void labeledField()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        auto* input = new QLineEdit;
        LabeledField field(label, input);
        field.resize(300, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.caption()->text(), caption);
        // The field reparents the input and stretches it to its own width. QRect::bottom() is top
        // + height − 1, hence the extra −1, so the gap under the caption is exactly 6 px.
        QCOMPARE(input->parentWidget(), &field);
        QCOMPARE(input->width(), field.width());
        QCOMPARE(input->geometry().top() - field.caption()->geometry().bottom() - 1, 6);
    }

    // Without setOnBack, the top bar and back button stay hidden. With it, the back button shows
    // and each click calls the action once.
    void scaffoldBackAction()
    {
        AuthScaffold plain(QStringLiteral("Welcome back"), QStringLiteral("Sign in to your account to continue"));
        plain.resize(400, 700);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(!plain.findChild<QWidget*>(QStringLiteral("authTopBar"))->isVisible());
        QVERIFY(!plain.findChild<QToolButton*>(QStringLiteral("authBackButton"))->isVisible());

        AuthScaffold withBack(QStringLiteral("Create account"), QStringLiteral("It takes a minute"));
        int backs = 0;
        withBack.setOnBack([&backs] { ++backs; });
        withBack.resize(400, 700);
        withBack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withBack));
        auto* back = withBack.findChild<QToolButton*>(QStringLiteral("authBackButton"));
        QVERIFY(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(backs, 1);
        QVERIFY(withBack.isVisible());  // the action decides; the page does not close itself
    }

    void scaffoldLayout_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("wide window") << QSize(1400, 1000) << false;
        QTest::newRow("phone width") << QSize(360, 1000) << false;
        // Only the short window is expected to need vertical scrolling; the wide and phone-width
        // windows fit.
        QTest::newRow("short window") << QSize(480, 320) << true;
    }
    void scaffoldLayout()
    {
        QFETCH(QSize, window);
        QFETCH(bool, scrolls);
        // The clock is fixed so the footer's year is known.
        Clock::setOverride([] { return QDateTime(QDate(2031, 6, 1), QTime(9, 0)); });
        AuthScaffold scaffold(QStringLiteral("Welcome back"), QStringLiteral("Sign in to your account to continue"));
        auto* field = new LabeledField(QStringLiteral("Username"), new QLineEdit);
        scaffold.addChild(field);
        scaffold.addChild(new PrimaryButton(QStringLiteral("Sign In"), QStringLiteral("Signing in...")));
        scaffold.resize(window);
        scaffold.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scaffold));
        QWidget* card = scaffold.card();
        // The card is at most kMaxColumnWidth wide and never narrower than the window minus 40 px,
        // up to that cap. A 360 px window gives at least 320 px unless the cap is lower.
        QVERIFY(card->width() <= AuthScaffold::kMaxColumnWidth);
        QVERIFY(card->width() >= std::min(AuthScaffold::kMaxColumnWidth, window.width() - 40));
        QVERIFY(card->isAncestorOf(field));
        // Centred in the visible area.
        QWidget* viewport = scaffold.scrollArea()->viewport();
        // The card's centre, mapped into viewport coordinates, must be within 2 px of the
        // viewport's horizontal middle.
        const QPoint centre = card->mapTo(viewport, card->rect().center());
        QVERIFY(std::abs(centre.x() - viewport->width() / 2) <= 2);
        // A positive scroll-bar maximum means the content is taller than the viewport.
        QCOMPARE(scaffold.scrollArea()->verticalScrollBar()->maximum() > 0, scrolls);
        QCOMPARE(scaffold.findChild<QLabel*>(QStringLiteral("authFooter"))->text(), QStringLiteral("© 2031 VORNIX"));
    }

    void logoKeepsAspect_data()
    {
        QTest::addColumn<double>("height");
        QTest::newRow("brand block") << 64.0;
        QTest::newRow("drawer") << 26.0;
    }
    void logoKeepsAspect()
    {
        QFETCH(double, height);
        BrandLogo logo(height);
        // The size hint is the height truncated to int in both directions. The pixmap at scale 2.0
        // is twice the height tall. Its centre must be opaque and its top-left corner fully
        // transparent.
        QCOMPARE(logo.sizeHint(), QSize(int(height), int(height)));  // the drawn logo is square
        const QImage image = BrandLogo::pixmap(height, 2.0).toImage();
        QCOMPARE(image.height(), int(height * 2));
        QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) == 255);  // the asset loaded
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // rounded corner
    }
};

QTEST_MAIN(TestFormComponents)
#include "tst_form_components.moc"
