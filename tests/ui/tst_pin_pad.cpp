#include "widgets/pin_pad.h"

#include "support/page_fixture.h"
#include "support/wait.h"
#include "toolkit/motion.h"

#include <QCoroSignal>
#include <QLabel>
#include <QVBoxLayout>
#include <QToolButton>
#include <QtTest>

using namespace vornix;
using ui::PinPad;

namespace {

// The owner's side of the pad: records every completion; optionally holds it until released.
class Owner : public QObject {
    Q_OBJECT
public:
    QStringList completed;
    bool hold = false;
    bool running = false;

    PinPad::Handler handler()
    {
        return [this](QString pin) { return run(this, std::move(pin)); };
    }

    static QCoro::Task<void> run(Owner* owner, QString pin)
    {
        owner->completed << pin;
        if (owner->hold) {
            owner->running = true;
            co_await qCoro(owner, &Owner::release);
            owner->running = false;
        }
    }

Q_SIGNALS:
    void release();
};

void press(PinPad& pad, const QString& keys)
{
    for (QChar c : keys) {
        if (c == u'<')
            QTest::mouseClick(pad.deleteKey(), Qt::LeftButton);
        else
            QTest::mouseClick(pad.key(c.digitValue()), Qt::LeftButton);
    }
}

}

class TestPinPad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { page_test::initTestEnvironment(); }

    void entry_data()
    {
        // "<" is the delete key.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("deleteEnabled");

        QTest::newRow("nothing") << "" << "" << false;
        QTest::newRow("three digits") << "907" << "907" << true;
        QTest::newRow("delete removes the last digit") << "12<3" << "13" << true;
        QTest::newRow("delete on no digits does nothing") << "<<5" << "5" << true;
        QTest::newRow("delete back to empty") << "4<" << "" << false;
        QTest::newRow("four digits after a delete") << "12<345" << "1345" << true;
    }

    void entry()
    {
        QFETCH(QString, keys);
        QFETCH(QString, digits);
        QFETCH(bool, deleteEnabled);
        PinPad pad(false);
        Owner owner;
        pad.setOnCompleted(owner.handler());
        pad.show();
        press(pad, keys);
        QCOMPARE(pad.digits(), digits);
        QCOMPARE(pad.deleteKey()->isEnabled(), deleteEnabled);
    }

    void fourthDigitCompletesOnceAfterTheDelay()
    {
        PinPad pad(false);
        Owner owner;
        pad.setOnCompleted(owner.handler());
        pad.show();
        press(pad, QStringLiteral("2580"));
        // The fourth dot shows for a moment before the owner hears of it: not at once, nor as soon
        // as the events waiting are handled (a fixed wait here would outlast the delay under load).
        QVERIFY(owner.completed.isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(owner.completed.isEmpty());
        QCOMPARE(pad.digits(), QStringLiteral("2580"));
        QVERIFY(test::waitUntil([&] { return !owner.completed.isEmpty(); }, 2000));
        QCOMPARE(owner.completed, QStringList{QStringLiteral("2580")});
        QVERIFY(test::waitUntil([&] { return pad.digits().isEmpty(); }, 1000));
        test::spin(200);
        QCOMPARE(owner.completed.size(), 1);
    }

    void keysDoNothingWhileTheOwnerRuns()
    {
        PinPad pad(false);
        Owner owner;
        owner.hold = true;
        pad.setOnCompleted(owner.handler());
        pad.show();
        press(pad, QStringLiteral("1111"));
        QVERIFY(test::waitUntil([&] { return owner.running; }, 2000));
        press(pad, QStringLiteral("2"));
        QCOMPARE(pad.digits(), QStringLiteral("1111"));
        Q_EMIT owner.release();
        QVERIFY(test::waitUntil([&] { return pad.digits().isEmpty(); }, 1000));
        QCOMPARE(owner.completed.size(), 1);
    }

    void busyFreezesKeysAndDelete()
    {
        PinPad pad(false);
        Owner owner;
        pad.setOnCompleted(owner.handler());
        pad.show();
        press(pad, QStringLiteral("12"));
        pad.setBusy(true);
        press(pad, QStringLiteral("34<"));
        QCOMPARE(pad.digits(), QStringLiteral("12"));
        QVERIFY(pad.findChild<QWidget*>(QStringLiteral("pinSpinner"))->isVisible());
        QVERIFY(!pad.statusLabel()->isVisible());
        pad.setBusy(false);
        press(pad, QStringLiteral("<"));
        QCOMPARE(pad.digits(), QStringLiteral("1"));
    }

    void shake_data()
    {
        // Values handed to the same pad one after another; -1 stands for a reset of the pad
        // to the next value (a new step of a flow).
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("shakes");

        QTest::newRow("unchanged") << QList<int>{0, 0, 0} << 0;
        QTest::newRow("one failure") << QList<int>{0, 1, 1} << 1;
        QTest::newRow("each change") << QList<int>{1, 2, 3} << 3;
        QTest::newRow("a fresh pad adopts the count") << QList<int>{-1, 4, 4} << 0;
        QTest::newRow("a change after a reset") << QList<int>{-1, 2, 3} << 1;
    }

    void shake()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, shakes);
        PinPad pad(false);
        for (int i = 0; i < values.size(); ++i) {
            if (values[i] == -1)
                pad.reset(values[++i]);
            else
                pad.setFailures(values[i]);
        }
        QCOMPARE(pad.shakeCount(), shakes);
    }

    void shakeMovesOnlyTheDotsAndSettles()
    {
        toolkit::Motion::setOverride(false);
        PinPad pad(true);
        pad.show();
        const QPoint keyAt = pad.key(5)->pos();
        pad.setFailures(1);
        QVERIFY(pad.isShaking());
        QVERIFY(test::waitUntil([&] { return std::abs(pad.shakeOffset()) > 1.0; }, 400));
        QCOMPARE(pad.key(5)->pos(), keyAt);
        QVERIFY(test::waitUntil([&] { return !pad.isShaking(); }, 1500));
        QCOMPARE(pad.shakeOffset(), 0.0);
        toolkit::Motion::setOverride(true);
    }

    void resetDuringTheOwnersActionKeepsNewDigits()
    {
        PinPad pad(false);
        Owner owner;
        owner.hold = true;
        pad.setOnCompleted(owner.handler());
        pad.show();
        press(pad, QStringLiteral("1234"));
        QVERIFY(test::waitUntil([&] { return owner.running; }, 2000));
        // The owner moves to its next step, and the user starts typing on the fresh pad.
        pad.reset(0);
        press(pad, QStringLiteral("5"));
        Q_EMIT owner.release();
        test::spin(50);
        QCOMPARE(pad.digits(), QStringLiteral("5"));
    }

    void padDeletedWhileTheOwnerRuns()
    {
        auto* pad = new PinPad(false);
        Owner owner;
        owner.hold = true;
        pad->setOnCompleted(owner.handler());
        pad->show();
        press(*pad, QStringLiteral("1234"));
        QVERIFY(test::waitUntil([&] { return owner.running; }, 2000));
        delete pad;
        Q_EMIT owner.release();
        test::spin(50);
        QVERIFY(!owner.running);
    }

    // The status line takes the page's text width, not the keys' 276 px, wraps into lines of
    // even length and stays inside its slot, which keeps its height, so the keys never move.
    void statusLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line wider than the keys")
            << "Incorrect PIN. Connect to the internet to sign in." << 1;
        QTest::newRow("two even lines")
            << "Quick sign-in is not set up on this phone. Sign in with your username and your password, please." << 2;
        QTest::newRow("three lines")
            << "Something went wrong while signing in to your account on this computer just now. Please wait a "
               "little and try again, or sign in with your username and password instead." << 3;
    }
    void statusLine()
    {
        QFETCH(QString, message);
        QFETCH(int, lines);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 0, 20, 0);
        auto* pad = new PinPad(false);
        column->addWidget(pad);
        page.resize(480, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const int keyY = pad->key(1)->mapTo(&page, QPoint()).y();
        pad->setError(message);
        QApplication::processEvents();
        QCOMPARE(pad->key(1)->mapTo(&page, QPoint()).y(), keyY);

        // Rows of red ink in the slot, and each row's ink width.
        QWidget* slot = pad->findChild<QWidget*>(QStringLiteral("pinStatusSlot"));
        QVERIFY(slot);
        QCOMPARE(slot->width(), 440);
        const QImage img = slot->grab().toImage();
        QList<int> widths;
        bool inRow = false;
        for (int y = 0; y < img.height(); ++y) {
            int left = img.width(), right = -1;
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() > 128 && c.red() > c.green() + 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            if (right >= left && !inRow)
                widths << 0;
            inRow = right >= left;
            if (inRow)
                widths.last() = std::max(widths.last(), right - left + 1);
        }
        QCOMPARE(int(widths.size()), lines);
        if (lines == 1)
            QVERIFY2(widths[0] > 3 * PinPad::kCellWidth, qPrintable(QString::number(widths[0])));
        // No word left alone: the last line is not much shorter than the first.
        QVERIFY2(widths.last() * 10 >= widths.first() * 6, qPrintable(QStringLiteral("%1 / %2").arg(widths.last()).arg(widths.first())));
        // The whole text is inside the slot.
        QVERIFY(pad->statusLabel()->height() <= slot->height());
    }

    void emptyExtraSlotKeepsZeroCentred()
    {
        PinPad pad(false);
        pad.show();
        QApplication::processEvents();
        const int eight = pad.key(8)->mapTo(&pad, pad.key(8)->rect().center()).x();
        const int zero = pad.key(0)->mapTo(&pad, pad.key(0)->rect().center()).x();
        QCOMPARE(zero, eight);
    }
};

QTEST_MAIN(TestPinPad)
#include "tst_pin_pad.moc"
