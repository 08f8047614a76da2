/*
 * Tests the bounded label and the painted list. Each keepsWithinItsCard row puts one BoundedLabel
 * in a margin-free row of a 300 px wide card. It checks that the label stays inside, keeps its
 * full text and shows the expected number of lines, each no wider than its contents. The last line
 * ends in an ellipsis exactly when the text was cut. The other two tests check that the natural
 * width is measured on a fixed-length prefix, and that a PaintedList sizes itself from its row
 * count and clamps its fractions.
 */
#include "widgets/bounded_label.h"
#include "widgets/painted_list.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

using vornix::ui::BoundedLabel;
using vornix::ui::PaintedList;

namespace {

// The single-character ellipsis that the last shown line must end with exactly when something was
// cut.
const QChar kEllipsis(0x2026);

}

class TestBoundedLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every check below measures text, so the application font is fixed first and widths and line
    // heights come out the same on each run.
    void initTestCase() { QApplication::setFont(vornix::ui::pxFont(13)); }

    // A label in a 300 px card: it keeps within the card and shows what fits, cut with "…".
    void keepsWithinItsCard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        // A 20,000-character word has no break point, so it is cut both on one line and when
        // wrapped. The phrase of 16 characters repeated 1,500 times gives 24,000 characters of
        // breakable words.
        const QString word(20'000, u'W');
        const QString words = QStringLiteral("seasonal offers ").repeated(1'500);
        QTest::newRow("short, one line") << QStringLiteral("Ada") << false << 0 << 1 << false;
        QTest::newRow("one word, one line") << word << false << 0 << 1 << true;
        QTest::newRow("line breaks read as blanks") << QStringLiteral("a\nb\tc") << false << 0 << 1 << false;
        QTest::newRow("short, wrapped") << QStringLiteral("Ada") << true << 3 << 1 << false;
        QTest::newRow("one word wraps inside it") << word << true << 3 << 3 << true;
        QTest::newRow("words, two lines") << words << true << 2 << 2 << true;
        QTest::newRow("lines kept") << QStringLiteral("one\ntwo") << true << 3 << 2 << false;
        QTest::newRow("lines past the limit") << QStringLiteral("one\ntwo\nthree") << true << 2 << 2 << true;
        // A limit of -1 skips setMaxLines, so a long word fills exactly the label's own default
        // number of lines.
        QTest::newRow("the default limit") << word << true << -1 << BoundedLabel::kDefaultMaxLines << true;
    }
    void keepsWithinItsCard()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QWidget card;
        auto* row = new QHBoxLayout(&card);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = new BoundedLabel(text);
        label->setWordWrap(wrap);
        if (maxLines >= 0)
            label->setMaxLines(maxLines);
        row->addWidget(label);
        card.resize(300, 600);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Both minimum widths stay at 60 px or less for any text length, so a long label never
        // forces its card wider.
        QVERIFY(label->minimumSizeHint().width() <= 60);
        QVERIFY(card.minimumSizeHint().width() <= 60);
        QVERIFY(label->geometry().right() < card.width());
        QCOMPARE(label->text(), text);
        // Shown lines are joined with '\n', so splitting them gives one entry per visible line.
        const QStringList shown = label->shownText().split(u'\n');
        QCOMPARE(shown.size(), lines);
        for (const QString& line : shown)
            QVERIFY(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width());
        QCOMPARE(shown.last().endsWith(kEllipsis), cut);
        // Only wrapped labels promise a height: heightForWidth must leave a full line height for
        // each shown line.
        if (wrap)
            QVERIFY(label->heightForWidth(300) >= lines * label->fontMetrics().height());
    }

    // The natural width is measured on a bounded prefix: a long text asks for no more than that.
    void sizeHintIsBounded()
    {
        BoundedLabel label(QString(200'000, u'W'));
        const int prefix = label.fontMetrics().horizontalAdvance(QString(BoundedLabel::kMeasuredChars, u'W'));
        // For a 200,000-character text, the hint may exceed the width of kMeasuredChars of the
        // same letter by at most 4 px.
        QVERIFY(label.sizeHint().width() <= prefix + 4);
    }

    // Rows of a painted list: one widget for any number, each row where its number puts it.
    void paintedListRows()
    {
        PaintedList list(40);
        list.resize(300, 10);
        list.setRowCount(50'000);
        QCOMPARE(list.rowCount(), 50'000);
        // At 40 px per row, 50,000 rows give exactly 2,000,000 px, still below the cap.
        QCOMPARE(list.height(), 50'000 * 40);
        list.setRowCount(200'000);  // taller than a widget may be: it scrolls itself
        // 200,000 rows would need 8,000,000 px, so the height stops at kMaxHeight.
        QCOMPARE(list.height(), PaintedList::kMaxHeight);
        list.setRowCount(3);
        // The height shrinks again when rows are removed: 3 × 40 = 120.
        QCOMPARE(list.height(), 120);
        // Fractions above 1 read as 1, those below 0 read as 0, and an index past the list reads
        // 0.
        list.setFractions({0.5, 2.0, -1});
        QCOMPARE(list.fraction(0), 0.5);
        QCOMPARE(list.fraction(1), 1.0);
        QCOMPARE(list.fraction(2), 0.0);
        QCOMPARE(list.fraction(3), 0.0);
    }
};

QTEST_MAIN(TestBoundedLabel)
#include "tst_bounded_label.moc"
