#include "widgets/chip_row.h"

#include "support/wait.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using vornix::ui::ChipRow;
namespace test = vornix::test;

namespace {

// A page that scrolls, holding a row of `chips` chips of 90 px with tall content under it.
struct Page {
    QScrollArea page;
    ChipRow* row = new ChipRow;
    QList<QPushButton*> chips;

    Page(int count, int width)
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(row);
        for (int i = 0; i < count; ++i) {
            auto* chip = new QPushButton(QStringLiteral("Chip %1").arg(i));
            chip->setFixedSize(90, 34);
            row->addChip(chip);
            chips << chip;
        }
        auto* tall = new QWidget;
        tall->setFixedHeight(2000);
        column->addWidget(tall);
        page.setWidgetResizable(true);
        page.setWidget(content);
        page.resize(width, 500);
        page.show();
    }

    // One notch of a mouse wheel over the row, downwards; whether the row kept it. (An event
    // the row leaves goes on to the page: Qt hands an ignored wheel event to the parents.)
    bool wheelDown()
    {
        const QPoint at = row->viewport()->rect().center();
        QWheelEvent e(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->viewport(), &e);
        return e.isAccepted();
    }
};

}

class TestChipRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The chosen chip stays in view: chosen by a tap, and built chosen (a page that rebuilds its
    // row starts it at the left).
    void chosenChipStaysInView_data()
    {
        QTest::addColumn<bool>("builtChosen");
        QTest::newRow("tapped") << false;
        QTest::newRow("rebuilt") << true;
    }
    void chosenChipStaysInView()
    {
        QFETCH(bool, builtChosen);
        QScrollArea page;
        auto* row = new ChipRow;
        QList<QPushButton*> chips;
        for (int i = 0; i < 6; ++i) {
            auto* chip = new QPushButton(QStringLiteral("Chip %1").arg(i));
            chip->setCheckable(true);
            chip->setFixedSize(90, 34);
            chip->setChecked(builtChosen && i == 5);
            row->addChip(chip);
            chips << chip;
        }
        page.setWidgetResizable(true);
        page.setWidget(row);
        page.resize(300, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (!builtChosen)
            chips[5]->setChecked(true);
        const auto inView = [&] {
            const QRect shown(chips[5]->mapTo(row->viewport(), QPoint(0, 0)), chips[5]->size());
            return row->viewport()->rect().contains(shown);
        };
        QVERIFY(test::waitUntil(inView));
        // The bar stands under the chips.
        QVERIFY(row->horizontalScrollBar()->isVisible());
        QVERIFY(row->viewport()->height() >= chips[5]->height());
    }

    // While the chips are wider than the row, the wheel over it moves the row and stops there;
    // while they fit, the row leaves the wheel to the page, as anywhere else.
    void wheelMovesTheRowOnlyWhenItScrolls_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("five chips in 300 px") << 5 << true;
        QTest::newRow("two chips in 300 px") << 2 << false;
    }
    void wheelMovesTheRowOnlyWhenItScrolls()
    {
        QFETCH(int, count);
        QFETCH(bool, scrolls);
        Page p(count, 300);
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        QCOMPARE(p.row->overflows(), scrolls);
        QCOMPARE(p.wheelDown(), scrolls);
        QApplication::processEvents();
        QCOMPARE(p.row->horizontalScrollBar()->value() > 0, scrolls);
    }

    // The last chip can be brought whole into view, and the bar of a scrolling row never covers
    // the chips.
    void lastChipComesIntoView()
    {
        Page p(5, 300);
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        for (int i = 0; i < 20; ++i)
            p.wheelDown();
        QApplication::processEvents();
        QPushButton* last = p.chips.last();
        const QRect inRow(last->mapTo(p.row->viewport(), QPoint()), last->size());
        QVERIFY(p.row->viewport()->rect().contains(inRow));
        QVERIFY(p.row->horizontalScrollBar()->isVisible());
        QVERIFY(p.row->viewport()->height() >= 34);
    }

    // The room above and below the chips; the thin bar of a scrolling row lies in the room below
    // when it fits there, so the row is as tall whether it scrolls or not, and the bar never
    // covers the chips.
    void margins_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("height");  // of the row
        QTest::newRow("fits, room kept") << 2 << 6 << 16 << 6 + 34 + 16;
        QTest::newRow("scrolls, bar in the room") << 5 << 6 << 16 << 6 + 34 + 16;
        QTest::newRow("scrolls, equal room") << 5 << 7 << 7 << 7 + 34 + 7;
        QTest::newRow("scrolls, no room: bar and 2 px") << 5 << 0 << 0 << 34 + 4 + 2;
        QTest::newRow("fits, no room") << 2 << 0 << 0 << 34;
    }
    void margins()
    {
        QFETCH(int, count);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(int, height);
        Page p(count, 300);
        p.row->setThinBar();
        p.row->setMargins(top, bottom);
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        QTRY_COMPARE(p.row->height(), height);
        QCOMPARE(p.row->horizontalScrollBar()->isVisible(), count > 2);
        for (QPushButton* chip : p.chips) {
            QCOMPARE(chip->mapTo(p.row->viewport(), QPoint()).y(), top);
            QVERIFY(chip->mapTo(p.row, QPoint()).y() + chip->height() <= p.row->viewport()->height());
        }
    }

    // Tab to a chip out of view scrolls the row to it; the row itself takes no focus.
    void focusBringsAChipIntoView()
    {
        Page p(5, 300);
        QVERIFY(QTest::qWaitForWindowExposed(&p.page));
        QCOMPARE(p.row->focusPolicy(), Qt::NoFocus);
        p.chips.first()->setFocus();
        QTRY_VERIFY(p.chips.first()->hasFocus());
        for (int i = 1; i < p.chips.size(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(p.chips.last()->hasFocus());
        QPushButton* last = p.chips.last();
        QVERIFY(p.row->viewport()->rect().contains(QRect(last->mapTo(p.row->viewport(), QPoint()), last->size())));
    }
};

QTEST_MAIN(TestChipRow)
#include "tst_chip_row.moc"
