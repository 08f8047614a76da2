/*
 * Tests PinPad: digit entry and deletion, the delayed hand-off of a full four-digit PIN to its
 * owner's asynchronous handler, how keys behave while that handler runs or the pad is busy,
 * failure shakes, the status line's layout, keyboard and focus rules, and the names given to
 * screen readers. Owner plays the owner's side. Its handler returns a QCoro task that records each
 * PIN and, when hold is set, stays suspended until release is emitted, so a test can act on the
 * pad while a completion is still running. press turns a string into mouse clicks on the keys,
 * with '<' clicking the delete key.
 */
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
    // Every PIN handed over, in order; running is true only while a held task waits for release.
    QStringList completed;
    bool hold = false;
    bool running = false;

    PinPad::Handler handler()
    {
        // The lambda captures this, so the Owner must outlive any handler call the pad makes.
        return [this](QString pin) { return run(this, std::move(pin)); };
    }

    // A static coroutine taking the owner as a pointer and the PIN by value, so both are kept in
    // the coroutine frame across the suspension.
    static QCoro::Task<void> run(Owner* owner, QString pin)
    {
        owner->completed << pin;
        if (owner->hold) {
            owner->running = true;
            // Suspends until the next emission of release.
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

        // A delete with no digits is ignored. In the last row, "12<" leaves "1" and then 3, 4 and
        // 5 give 1345. The completion of those four digits is delayed, so the digits are still
        // present when checked.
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
        // The delete key is enabled only while at least one digit is in.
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
        // Handling the queued events alone must not deliver the PIN; the hand-off waits on a
        // delay.
        QCoreApplication::processEvents();
        QVERIFY(owner.completed.isEmpty());
        QCOMPARE(pad.digits(), QStringLiteral("2580"));
        // The timeout is generous so that load cannot make the delay look missed.
        QVERIFY(test::waitUntil([&] { return !owner.completed.isEmpty(); }, 2000));
        QCOMPARE(owner.completed, QStringList{QStringLiteral("2580")});
        QVERIFY(test::waitUntil([&] { return pad.digits().isEmpty(); }, 1000));
        // The extra spin makes sure a second completion does not follow the first.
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
        // Wait until the held handler is running before pressing again.
        QVERIFY(test::waitUntil([&] { return owner.running; }, 2000));
        press(pad, QStringLiteral("2"));
        // The key pressed while the owner runs is ignored, and the four digits stay until the
        // handler ends.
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
        // While busy, both digit keys and the delete key are ignored; the spinner shows in place
        // of the status line.
        pad.setBusy(true);
        press(pad, QStringLiteral("34<"));
        QCOMPARE(pad.digits(), QStringLiteral("12"));
        QVERIFY(pad.findChild<QWidget*>(QStringLiteral("pinSpinner"))->isVisible());
        QVERIFY(!pad.statusLabel()->isVisible());
        pad.setBusy(false);
        // Once not busy, delete works again: 12 becomes 1.
        press(pad, QStringLiteral("<"));
        QCOMPARE(pad.digits(), QStringLiteral("1"));
    }

    void shake_data()
    {
        // Values handed to the same pad one after another; -1 stands for a reset of the pad
        // to the next value (a new step of a flow).
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("shakes");

        // Only a rise in the failure count shakes, one shake per rise: {1,2,3} gives 3, and an
        // unchanged 0 gives none. A reset adopts its count without shaking, so {-1,2,3} shakes
        // once, for the step from 2 to 3.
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
        // Motion is turned on so the shake actually animates.
        toolkit::Motion::setOverride(false);
        PinPad pad(true);
        pad.show();
        const QPoint keyAt = pad.key(5)->pos();
        pad.setFailures(1);
        QVERIFY(pad.isShaking());
        // The dots must move more than 1 px within 400 ms.
        QVERIFY(test::waitUntil([&] { return std::abs(pad.shakeOffset()) > 1.0; }, 400));
        // The keys stay put, so only the dots move.
        QCOMPARE(pad.key(5)->pos(), keyAt);
        QVERIFY(test::waitUntil([&] { return !pad.isShaking(); }, 1500));
        QCOMPARE(pad.shakeOffset(), 0.0);
        // This file has no cleanup slot, so the override is set back by hand for the tests that
        // follow.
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
        // When the old handler finishes, it must not clear the digit typed on the reset pad.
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
        // The pad is destroyed while the owner's task is suspended.
        delete pad;
        Q_EMIT owner.release();
        test::spin(50);
        // The task still resumes and finishes after release, which shows the pad's deletion did
        // not leave it hanging.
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
        // The page is 480 px wide with 20 px margins on each side, so the slot is expected to be
        // 440 px.
        column->setContentsMargins(20, 0, 20, 0);
        auto* pad = new PinPad(false);
        column->addWidget(pad);
        page.resize(480, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The key's position is taken before the error, to prove that setting the message moves no
        // key.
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
            // For each pixel row, find the leftmost and rightmost red ink pixels: alpha over 128
            // and red exceeding green by more than 60.
            int left = img.width(), right = -1;
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() > 128 && c.red() > c.green() + 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            // Each run of consecutive rows with ink counts as one text line, and its width is the
            // widest span in that run.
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

    // Tab walks the keys as they are read; Space and Enter press the focused key; typed digits
    // enter nothing.
    void keyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("digits");
        QTest::newRow("Space on 1") << QList<int>{Qt::Key_Space} << "1";
        QTest::newRow("Enter on 1") << QList<int>{Qt::Key_Return} << "1";
        QTest::newRow("Tab, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << "2";
        QTest::newRow("4 × Tab, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Enter}
                                        << "5";
        QTest::newRow("typed digits") << QList<int>{Qt::Key_7, Qt::Key_3} << "";
        // With no digits, delete is not a tab stop and there is no extra key, so Backtab from 1
        // wraps to 0.
        QTest::newRow("Backtab from 1 wraps") << QList<int>{Qt::Key_Backtab, Qt::Key_Space} << "0";
    }
    void keyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, digits);
        PinPad pad(false);
        pad.show();
        QVERIFY(QTest::qWaitForWindowActive(&pad));
        // TabFocusReason gives key 1 focus as if it came from the keyboard.
        pad.key(1)->setFocus(Qt::TabFocusReason);
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(pad.digits(), digits);
    }

    void tabOrderFollowsReading()
    {
        PinPad pad(false);
        auto* extra = new QToolButton;
        extra->setObjectName(QStringLiteral("extra"));
        pad.setExtraKey(extra);
        pad.show();
        QVERIFY(QTest::qWaitForWindowActive(&pad));
        press(pad, QStringLiteral("1"));  // the delete key is a stop only while there is a digit
        pad.key(1)->setFocus(Qt::TabFocusReason);
        QStringList order{QApplication::focusWidget()->objectName()};
        // Eleven Tabs from key 1 visit all twelve stops: keys 1 to 9, the extra key, 0, then
        // delete.
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{u"pinKey1"_qs, u"pinKey2"_qs, u"pinKey3"_qs, u"pinKey4"_qs, u"pinKey5"_qs,
                                     u"pinKey6"_qs, u"pinKey7"_qs, u"pinKey8"_qs, u"pinKey9"_qs, u"extra"_qs,
                                     u"pinKey0"_qs, u"pinDelete"_qs}));
    }

    // Readers hear the keys by name and how many digits are in, never which; an error is an alert.
    void readerTexts()
    {
        PinPad pad(false);
        pad.show();
        for (int d = 0; d <= 9; ++d)
            QCOMPARE(pad.key(d)->accessibleName(), QString::number(d));
        QCOMPARE(pad.deleteKey()->accessibleName(), QStringLiteral("Delete"));
        // The dots' name counts the digits entered but never says which they are.
        QCOMPARE(pad.dots()->accessibleName(), QStringLiteral("0 of 4 digits entered"));
        press(pad, QStringLiteral("93"));
        QCOMPARE(pad.dots()->accessibleName(), QStringLiteral("2 of 4 digits entered"));
        pad.setError(QStringLiteral("Incorrect PIN. 4 attempts left."));
        QCOMPARE(pad.statusLabel()->accessibleName(), QStringLiteral("Incorrect PIN. 4 attempts left."));
    }

    // Deleting the last digit from the delete key leaves the focus on the pad, not on nothing.
    void deleteToEmptyKeepsFocus()
    {
        PinPad pad(false);
        pad.show();
        QVERIFY(QTest::qWaitForWindowActive(&pad));
        press(pad, QStringLiteral("12"));
        pad.deleteKey()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pad.deleteKey(), Qt::Key_Space);
        QTest::keyClick(pad.deleteKey(), Qt::Key_Space);
        QVERIFY(pad.digits().isEmpty());
        // The delete key disables once the pad is empty, and focus moves to key 0 instead of being
        // lost.
        QCOMPARE(QApplication::focusWidget(), pad.key(0));
    }

    // A key with the focus from the keyboard wears the ring; a press of the mouse leaves none.
    void focusRingOnlyFromTheKeyboard()
    {
        PinPad pad(false);
        pad.show();
        QVERIFY(QTest::qWaitForWindowActive(&pad));
        // Counts strongly blue, nearly opaque pixels in a key's image as a measure of the focus
        // ring.
        const auto blueAt = [&](int digit) {
            const QImage image = pad.key(digit)->grab().toImage();
            int blue = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    blue += c.blue() > 180 && c.red() < 90 && c.alpha() > 200;
                }
            return blue;
        };
        const int rest = blueAt(5);
        pad.key(4)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pad.key(4), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pad.key(5));
        // Focus reached by Tab must add more than 100 ring pixels over the key's resting look.
        QVERIFY2(blueAt(5) > rest + 100, qPrintable(QStringLiteral("%1 → %2").arg(rest).arg(blueAt(5))));
        // When VORNIX_GRAB_DIR is set, an image of the pad with the ring is saved there.
        if (!qEnvironmentVariableIsEmpty("VORNIX_GRAB_DIR"))
            pad.grab().save(qEnvironmentVariable("VORNIX_GRAB_DIR") + QStringLiteral("/pin_pad_focus.png"));
        QTest::mouseClick(pad.key(6), Qt::LeftButton);
        // Clicking key 6 leaves focus on key 5.
        QCOMPARE(QApplication::focusWidget(), pad.key(5));  // a click takes no focus
    }

    void emptyExtraSlotKeepsZeroCentred()
    {
        PinPad pad(false);
        pad.show();
        QApplication::processEvents();
        const int eight = pad.key(8)->mapTo(&pad, pad.key(8)->rect().center()).x();
        const int zero = pad.key(0)->mapTo(&pad, pad.key(0)->rect().center()).x();
        // With no extra key, 0 keeps the middle column, the same centre x as 8.
        QCOMPARE(zero, eight);
    }
};

QTEST_MAIN(TestPinPad)
#include "tst_pin_pad.moc"
