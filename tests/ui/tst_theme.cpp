#include "widgets/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace vornix::ui;

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }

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
        QCOMPARE(buildTheme().palette.color(QPalette::Active, QPalette::ColorRole(role)), color);
        QCOMPARE(QApplication::palette().color(QPalette::ColorRole(role)), color);
    }

    void inputFieldLook()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit;
        auto* other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        window.resize(300, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        const QImage idle = edit->grab().toImage();
        const int midY = idle.height() / 2;
        QCOMPARE(idle.pixelColor(idle.width() / 2, 3), colors::inputFill);
        QCOMPARE(idle.pixelColor(idle.width() / 2, 0), colors::inputBorder);
        QCOMPARE(idle.pixelColor(0, midY), colors::inputBorder);

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        const QImage focused = edit->grab().toImage();
        QCOMPARE(focused.pixelColor(focused.width() / 2, 0), colors::primary);
        QCOMPARE(focused.pixelColor(focused.width() / 2, 1), colors::primary);
        QCOMPARE(focused.pixelColor(focused.width() / 2, 3), colors::inputFill);
        // The thicker border does not move the text.
        const QRect focusedCursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(), focusedCursor);
    }

    void textButtonIsBlue()
    {
        QPushButton button(QStringLiteral("Forgot password?"));
        setRole(&button, "text");
        button.resize(200, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.palette().color(QPalette::ButtonText), colors::primary);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
