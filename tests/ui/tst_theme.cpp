/*
 * Checks that applying the app theme gives the palette and drawing the product expects. It covers
 * palette roles, the pixels of line edits, placeholders, focus rings and switch check boxes,
 * password masking, Enter and Return acting as a click, scroll area focus, and style sheets built
 * from colours. initTestCase applies the theme to the running application before any test function
 * runs, so every widget created later picks up that palette and style. Most tests show a real
 * window, wait until it is exposed, grab it to an image, and compare single pixels against the
 * colors:: constants, sometimes within a small per-channel tolerance.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vornix::ui;

// QTEST_MAIN runs each private slot as a test function in declaration order; a slot with a
// matching _data slot runs once per row that slot adds.
class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Installs the theme on the whole application once; paletteRoles reads QApplication::palette()
    // and the pixel tests rely on the themed style, so this must run before them.
    void initTestCase() { applyTheme(*qApp); }

    // Each row pairs a QPalette role, stored as int because QTest columns need a registered type,
    // with the exact colour that role must have.
    void paletteRoles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("color");
        QTest::newRow("page background") << int(QPalette::Window) << QColor(0xF0, 0xF4, 0xFA);
        QTest::newRow("hint text") << int(QPalette::PlaceholderText) << QColor(0xB0, 0xBD, 0xD6);
        QTest::newRow("primary blue") << int(QPalette::Highlight) << QColor(0x1A, 0x56, 0xDB);
        QTest::newRow("white surfaces") << int(QPalette::Base) << QColor(Qt::white);
    }
    void paletteRoles()
    {
        QFETCH(int, role);
        QFETCH(QColor, color);
        // Checks the palette the theme builds for the Active group.
        QCOMPARE(buildTheme().palette.color(QPalette::Active, QPalette::ColorRole(role)), color);
        // Checks the installed application palette as well, so a theme that is built correctly but
        // never applied still fails here.
        QCOMPARE(QApplication::palette().color(QPalette::ColorRole(role)), color);
    }

    void inputFieldLook()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit;
        auto* other = new QLineEdit;
        // A button inside the input, as a password's eye.
        auto* trailing = new QToolButton;
        trailing->setFixedSize(24, 24);
        auto* inside = new QHBoxLayout(edit);
        inside->setContentsMargins(0, 0, 6, 0);
        inside->addStretch(1);
        inside->addWidget(trailing);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus goes to the second field first so that edit is grabbed in its idle, unfocused
        // look.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        // The trailing button's place is recorded while idle and compared after focus, to catch a
        // thicker border pushing it inward.
        const QRect buttonAt = trailing->geometry();
        const QImage idle = edit->grab().toImage();
        const int midY = idle.height() / 2;
        // Row 3 at mid width lies inside the border, so it must be the plain fill, while row 0 and
        // column 0 lie on the one-pixel idle border.
        QCOMPARE(idle.pixelColor(idle.width() / 2, 3), colors::inputFill);
        QCOMPARE(idle.pixelColor(idle.width() / 2, 0), colors::inputBorder);
        QCOMPARE(idle.pixelColor(0, midY), colors::inputBorder);

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        const QImage focused = edit->grab().toImage();
        // 1.5 px antialiased: the outer pixel in full, the next one half over the fill.
        const auto mix = [](const QColor& a, const QColor& b) {
            return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
        };
        const auto near = [](const QColor& a, const QColor& b) {
            return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
        };
        // Per-channel integer average of the two colours; for example, red is (primary.red +
        // fill.red) / 2, matched below within 8 per channel.
        const QColor half = mix(colors::primary, colors::inputFill);
        // One sample at the middle of each of the four edges: top, left, bottom and right.
        for (const QPoint& outer : {QPoint(focused.width() / 2, 0), QPoint(0, midY),
                                    QPoint(focused.width() / 2, focused.height() - 1), QPoint(focused.width() - 1, midY)}) {
            // Step one pixel toward the inside: x 0 gives +1, x width-1 gives -1, any other x
            // gives 0, and y likewise. For the top sample (w/2, 0) this gives (w/2, 1), and the
            // next step gives (w/2, 2).
            const QPoint inward = outer + QPoint(outer.x() == 0 ? 1 : outer.x() == focused.width() - 1 ? -1 : 0,
                                                 outer.y() == 0 ? 1 : outer.y() == focused.height() - 1 ? -1 : 0);
            QCOMPARE(focused.pixelColor(outer), colors::primary);
            QVERIFY2(near(focused.pixelColor(inward), half), qPrintable(focused.pixelColor(inward).name()));
            // The pixel two steps in must be pure fill, which proves the focus border is no wider
            // than about one and a half pixels.
            QCOMPARE(focused.pixelColor(inward + (inward - outer)), colors::inputFill);
        }
        // Geometry is compared exactly, so any shift of even one pixel fails.
        QCOMPARE(trailing->geometry(), buttonAt);
        // The thicker border does not move the text.
        const QRect focusedCursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(), focusedCursor);
    }

    // The hint must show in its own colour; a style sheet colour on the field used to draw it
    // as half the text colour (#848993).
    void placeholderPixel()
    {
        QLineEdit edit;
        edit.setFocusPolicy(Qt::NoFocus);  // no cursor in the picture
        edit.setPlaceholderText(QStringLiteral("HHHH"));
        // A 40 px bold face makes the glyph stems wide enough that fully covered pixels exist, so
        // the darkest pixel is the true hint colour rather than an antialiased blend.
        QFont f = edit.font();
        f.setPixelSize(40);
        f.setBold(true);
        edit.setFont(f);
        edit.resize(260, 70);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QImage img = edit.grab().toImage();
        QColor darkest(Qt::white);
        // The 4 px margin on each side keeps the field's border out of the search.
        for (int y = 4; y < img.height() - 4; ++y) {
            for (int x = 4; x < img.width() - 4; ++x) {
                const QColor c = img.pixelColor(x, y);
                // The search starts from white and keeps only a strictly darker pixel, so the
                // first of several equally dark pixels wins.
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        }
        // Exact comparison: a hint drawn at any blended or faded colour gives a different darkest
        // pixel.
        QCOMPARE(darkest, colors::hint);
    }

    void passwordMask()
    {
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        edit.setText(QStringLiteral("ab"));
        edit.show();
        // The style must give code point 0x2022, the bullet, as the password character, and the
        // field then shows one bullet per typed character.
        QCOMPARE(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), 0x2022);
        QCOMPARE(edit.displayText(), QStringLiteral("\u2022\u2022"));
    }

    // Keyboard focus draws a ring along the button's rounded edge and nothing else inside; a
    // click leaves no ring.
    void focusRing_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("keyboard");
        // Only the x offset is read; the sample row is always the button's middle row, so the y
        // stored here is unused.
        QTest::addColumn<QPoint>("ringAt");  // from the left edge, at mid height
        QTest::addColumn<QColor>("ring");
        QTest::newRow("primary, Tab") << "primary" << true << QPoint(3, 0) << QColor(255, 255, 255);
        QTest::newRow("text, Tab") << "text" << true << QPoint(1, 0) << colors::primary;
        // After a mouse click, the spot where keyboard focus draws a white ring must show navy
        // instead.
        QTest::newRow("primary, click") << "primary" << false << QPoint(3, 0) << colors::navy;
    }
    void focusRing()
    {
        QFETCH(QString, role);
        QFETCH(bool, keyboard);
        QFETCH(QPoint, ringAt);
        QFETCH(QColor, ring);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit;
        auto* button = new QPushButton(QStringLiteral("Sign In"));
        setRole(button, role.toLatin1().constData());
        button->setFixedSize(200, 48);
        layout->addWidget(first);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Grabbed before the button has focus; it is the reference for the corner and interior
        // checks below.
        const QImage before = button->grab().toImage();
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        // Tab from the line edit reaches the button because it is next in the layout's focus
        // chain; the click path focuses it by mouse instead.
        if (keyboard)
            QTest::keyClick(first, Qt::Key_Tab);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(button->hasFocus());
        const QImage img = button->grab().toImage();
        const int midY = img.height() / 2;
        const QColor at = img.pixelColor(ringAt.x(), midY);
        // A tolerance of 40 per channel allows for antialiasing on the rounded ring.
        QVERIFY2(qAbs(at.red() - ring.red()) < 40 && qAbs(at.green() - ring.green()) < 40 && qAbs(at.blue() - ring.blue()) < 40,
                 qPrintable(at.name()));
        // The ring follows the rounded corner: the corner stays as it was.
        QCOMPARE(img.pixelColor(0, 0), before.pixelColor(0, 0));
        // No tinted block inside: a point between the ring and the label is unchanged.
        QCOMPARE(img.pixelColor(12, 8), before.pixelColor(12, 8));
    }

    // A check box of role "switch" draws a track with a knob at the end its state names, in
    // the palette's colours, so a dark palette works as a light one does.
    void switchLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("on");
        QTest::newRow("light, on") << false << true;
        QTest::newRow("light, off") << false << false;
        QTest::newRow("dark, on") << true << true;
        QTest::newRow("dark, off") << true << false;
    }
    void switchLook()
    {
        QFETCH(bool, dark);
        QFETCH(bool, on);
        const QPalette light = QApplication::palette();
        // The guard restores the light palette however the function exits, including an early
        // return from a failed QVERIFY, so later rows and tests see the themed palette.
        auto restore = qScopeGuard([light] { QApplication::setPalette(light); });
        if (dark) {
            // Only the window, text and highlight colours change, so the switch must take its
            // colours from these roles rather than from fixed values.
            QPalette p = light;
            p.setColor(QPalette::Window, QColor(0x12, 0x18, 0x26));
            p.setColor(QPalette::WindowText, QColor(0xE5, 0xE7, 0xEB));
            p.setColor(QPalette::Highlight, QColor(0x60, 0x8F, 0xF5));
            QApplication::setPalette(p);
        }
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new QCheckBox;
        layout->addWidget(box);
        setRole(box, "switch");
        box->setChecked(on);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The sample points go up to x 34 and need a centred row, so a smaller box would make the
        // reads below fall outside the drawn switch.
        QVERIFY(box->width() >= 40 && box->height() >= 22);
        // Grabbing the window region under the box keeps the backdrop behind the switch, which the
        // off-state contrast check compares against.
        const QImage img = window.grab(QRect(box->mapTo(&window, QPoint()), box->size())).toImage();
        const QColor background = window.palette().color(QPalette::Window);
        // The track's indicator sits at the left, centred in the box's height.
        const int midY = box->height() / 2;
        // The knob sits at the end its state names: x 29 when on, x 11 when off. The track is read
        // at the opposite end, x 6 when on and x 34 when off.
        const QColor knob = img.pixelColor(on ? 29 : 11, midY);
        const QColor track = img.pixelColor(on ? 6 : 34, midY);
        QCOMPARE(knob, QColor(Qt::white));
        // An on track must equal the current Highlight exactly; an off track only has to differ
        // from the window background by more than 20 in lightness, so it stays visible on both
        // palettes.
        if (on)
            QCOMPARE(track, window.palette().color(QPalette::Highlight));
        else
            QVERIFY2(qAbs(track.lightness() - background.lightness()) > 20, qPrintable(track.name()));
    }

    // Enter and Return press a focused button as Space does, everywhere in the app, also on a
    // button that sets a style sheet of its own after it was shown (it is polished again).
    void enterPressesFocusedButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        // Modifiers are stored as int and cast back to Qt::KeyboardModifiers when the key is sent.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("presses");
        QTest::newRow("push button, Return") << "push" << int(Qt::Key_Return) << 0 << true << 1;
        QTest::newRow("push button, keypad Enter") << "push" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1;
        QTest::newRow("own style sheet, Return") << "styled" << int(Qt::Key_Return) << 0 << true << 1;
        QTest::newRow("tool button, Return") << "tool" << int(Qt::Key_Return) << 0 << true << 1;
        QTest::newRow("push button, Space") << "push" << int(Qt::Key_Space) << 0 << true << 1;
        QTest::newRow("disabled push button") << "push" << int(Qt::Key_Return) << 0 << false << 0;
        QTest::newRow("Ctrl+Return is not a press") << "push" << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << 0;
        QTest::newRow("check box keeps Space alone") << "check" << int(Qt::Key_Return) << 0 << true << 0;
        QTest::newRow("radio button keeps Space alone") << "radio" << int(Qt::Key_Return) << 0 << true << 0;
    }
    void enterPressesFocusedButton()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, enabled);
        QFETCH(int, presses);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QAbstractButton* button = nullptr;
        if (kind == u"tool")
            button = new QToolButton;
        else if (kind == u"check")
            button = new QCheckBox(QStringLiteral("Remember me"));
        else if (kind == u"radio")
            button = new QRadioButton(QStringLiteral("Promotional"));
        else
            button = new QPushButton(QStringLiteral("Send"));
        // Overrides each constructor's text and gives the tool button a label, so every kind has
        // the same visible text.
        button->setText(QStringLiteral("Send"));
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (kind == u"styled")
            button->setStyleSheet(QStringLiteral("QPushButton { background: #E11D48; color: white; }"));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        // Enabled state is set only after focus is in place, since the disabled row must still
        // have focus when the key arrives.
        button->setEnabled(enabled);
        // The spy is made just before the key, so it counts only clicks caused by this key.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clicked.size(), presses);
    }

    // Holding Enter down presses once, not once per repeat.
    void heldEnterPressesOnce()
    {
        QPushButton button(QStringLiteral("Send"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // sendEvent delivers synchronously, so all four presses are handled before the count is
        // read; the first press is not marked autorepeat.
        QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&button, &first);
        for (int i = 0; i < 3; ++i) {
            // The fifth argument marks these as autorepeat presses; no release is ever sent, so
            // the single expected click must come from the first press itself.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(&button, &repeat);
        }
        QCOMPARE(clicked.size(), 1);
    }

    // A scroll area is no Tab stop of its own: Tab goes from the field before it straight to
    // the field inside it, and on to the one after it.
    void scrollAreaTakesNoFocus()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit;
        auto* area = new QScrollArea;
        // Resizable so the inner field fills the area and is a real, visible Tab target.
        area->setWidgetResizable(true);
        auto* inner = new QLineEdit;
        area->setWidget(inner);
        auto* after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(area);
        layout->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(area->focusPolicy(), Qt::NoFocus);
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        QTest::keyClick(before, Qt::Key_Tab);
        // QTRY is needed because focus changes after a key are checked only once events are
        // processed.
        QTRY_COMPARE(QApplication::focusWidget(), inner);
        QTest::keyClick(inner, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), after);
    }

    void textButtonIsBlue()
    {
        QPushButton button(QStringLiteral("Forgot password?"));
        setRole(&button, "text");
        button.resize(200, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Reads the button's palette role rather than pixels, so it checks what the "text" role
        // sets, not how the label is drawn.
        QCOMPARE(button.palette().color(QPalette::ButtonText), colors::primary);
    }

    // A sheet built from colours draws as the same sheet written out by hand: colours with
    // alpha, borders, gradients, selector-less sheets and later rules for a state.
    void builtStyleSheetDrawsAsWritten_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("fill and radius")
            << QString(StyleSheet(u"QPushButton").background(colors::accentTint).radius(12))
            << QStringLiteral("QPushButton { background: #E0E7FF; border-radius: 12px; }") << true;
        QTest::newRow("no selector")
            << QString(StyleSheet().background(colors::danger).color(colors::onDark))
            << QStringLiteral("background: #DC2626; color: white;") << true;
        // withAlpha keeps the colour's red, green and blue and sets alpha out of 255, which the
        // written sheet spells as rgba.
        QTest::newRow("translucent")
            << QString(StyleSheet(u"QPushButton").background(withAlpha(colors::navy, 90)).add(u"border: none"))
            << QStringLiteral("QPushButton { background: rgba(13, 45, 107, 90); border: none; }") << true;
        // Two border calls: the first sets the whole border at width 1.5, the second names the
        // property, so only the bottom edge is overridden.
        QTest::newRow("borders")
            << QString(StyleSheet(u"QPushButton").background(colors::surface).border(colors::navy, 1.5)
                           .border(u"border-bottom", colors::primary, 3))
            << QStringLiteral("QPushButton { background: white; border: 1.5px solid #0D2D6B;"
                              " border-bottom: 3px solid #1A56DB; }")
            << true;
        // A two-colour Gradient becomes a horizontal linear gradient with stops at 0 and 1; the
        // plain add comes first and stays first in the output.
        QTest::newRow("gradient")
            << QString(StyleSheet(u"QPushButton").add(u"border: none").background(Gradient{colors::plugin, colors::pluginLight}))
            << QStringLiteral("QPushButton { border: none; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                              " stop:0 #7C3AED, stop:1 #A855F7); }")
            << true;
        // rule starts a second block with its own selector, and the calls after it go into that
        // block; the row is drawn disabled so that this rule is the one shown.
        QTest::newRow("disabled rule")
            << QString(StyleSheet(u"QPushButton").background(colors::surface).color(colors::navy)
                           .rule(u"QPushButton:disabled").background(withAlpha(colors::surface, 150))
                           .colorProperty(u"border-color", colors::idleLine))
            << QStringLiteral("QPushButton { background: white; color: #0D2D6B; }"
                              " QPushButton:disabled { background: rgba(255,255,255,150); border-color: #CBD5E1; }")
            << false;
    }
    void builtStyleSheetDrawsAsWritten()
    {
        QFETCH(QString, built);
        QFETCH(QString, written);
        QFETCH(bool, enabled);
        // Each call builds a fresh backdrop and button and grabs them without showing, so the
        // three images differ only in the sheet.
        auto draw = [enabled](const QString& sheet) {
            // An orange backdrop sits under the button, so translucent fills show the backdrop
            // blended in, and any difference in alpha changes the image.
            QWidget back;  // a coloured backdrop shows what translucent fills let through
            back.setStyleSheet(QStringLiteral("QWidget#back { background: #F97316; }"));
            back.setObjectName(QStringLiteral("back"));
            back.setAttribute(Qt::WA_StyledBackground);
            back.resize(120, 60);
            auto* button = new QPushButton(QStringLiteral("Pay"), &back);
            button->setGeometry(10, 10, 100, 40);
            button->setEnabled(enabled);
            button->setStyleSheet(sheet);
            return back.grab().toImage();
        };
        const QImage expected = draw(written);
        // Images are compared pixel for pixel, so the built string need not match the written one
        // character for character; it only has to draw the same.
        QCOMPARE(draw(built), expected);
        // The sheet took: the button does not look as it does without one.
        QVERIFY(draw(QString()) != expected);
    }
};

// QTEST_MAIN creates the QApplication and runs every test slot of TestTheme.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
