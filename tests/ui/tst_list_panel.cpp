/*
 * Tests ButtonRowDelegate through a subclass that places two 40 px buttons at the right end of
 * each row and records every call to clicked(). Each data row clicks a point measured from the
 * right edge and top of the second model row. It then checks the recorded row and button, checks
 * that a right click at the same point adds nothing, and sends a tool-tip help event there. The
 * tip must be the button's label, or no tip must show at all.
 */
#include "widgets/list_panel.h"

#include <QHelpEvent>
#include <QListView>
#include <QStringListModel>
#include <QToolTip>
#include <QtTest>

using namespace vornix;

namespace {

// Two 40 px buttons at the end of each 60 px row, 8 px apart, as the group rows have them.
class TwoButtons : public ui::ButtonRowDelegate {
public:
    explicit TwoButtons(QObject* parent) : ButtonRowDelegate(60, {u"View"_qs, u"Delete"_qs}, parent) {}

    QList<QPair<int, int>> clicks;

protected:
    QRect buttonRect(const QRect& row, int which) const override
    {
        // For example, button 1 covers offsets -40 to -1 from the row's right edge, and button 0
        // covers -88 to -49. This leaves a gap from -48 to -41, and both buttons span y 10 to 49.
        const int right = row.right() + 1 - (which == 0 ? 48 : 0);
        return QRect(right - 40, row.top() + 10, 40, 40);
    }
    bool clicked(int row, int which) override
    {
        clicks.append({row, which});
        return true;
    }
};

}

// The row delegate of the list pages: which button a click lands on and which tool tip shows.
// The page tests press the buttons' centres only.
class TestListPanel : public QObject {
    Q_OBJECT
    QListView* view = nullptr;
    TwoButtons* delegate = nullptr;
    QStringListModel model{QStringList{u"a"_qs, u"b"_qs, u"c"_qs}};

private slots:
    void init()
    {
        view = ui::rowList("rows");
        view->setModel(&model);
        // The delegate is parented to the view, so deleting the view in cleanup frees it too.
        delegate = new TwoButtons(view);
        view->setItemDelegate(delegate);
        view->resize(300, 200);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    void cleanup()
    {
        // The tip is hidden so that a tip shown by one row can't be what the next row reads.
        QToolTip::hideText();
        delete view;
    }

    void clicksAndTips_data()
    {
        QTest::addColumn<int>("x");  // from the row's right edge
        QTest::addColumn<int>("y");  // from the row's top
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("tip");
        QTest::newRow("delete button") << -20 << 30 << 1 << u"Delete"_qs;
        QTest::newRow("delete button's left edge") << -40 << 30 << 1 << u"Delete"_qs;
        QTest::newRow("view button") << -68 << 30 << 0 << u"View"_qs;
        QTest::newRow("between the buttons") << -44 << 30 << -1 << QString();
        QTest::newRow("above the buttons") << -20 << 5 << -1 << QString();
        QTest::newRow("row's text") << -200 << 30 << -1 << QString();
    }
    void clicksAndTips()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, which);
        QFETCH(QString, tip);
        const QRect row = view->visualRect(model.index(1));
        const QPoint at(row.right() + 1 + x, row.top() + y);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // A click that misses both buttons still reaches clicked() with which -1. So every row
        // expects exactly one entry, on row 1.
        QCOMPARE(delegate->clicks, (QList<QPair<int, int>>{{1, which}}));

        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        QCOMPARE(delegate->clicks.size(), 1);

        // The help event is sent directly, so no hover delay is involved. An absent tip is
        // compared as an empty string.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
    }
};

QTEST_MAIN(TestListPanel)
#include "tst_list_panel.moc"
