#include "toolkit/wrap_label.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using vornix::toolkit::WrapLabel;

namespace {

// Rows of the picture that hold dark ink (the text is black on white).
int inkedRows(const QImage& img)
{
    int rows = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixelColor(x, y).lightness() < 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

QImage render(WrapLabel& label, int width)
{
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(pal);
    label.setAutoFillBackground(true);
    label.resize(width, label.heightForWidth(width));
    return label.grab().toImage();
}

}

class TestWrapLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A word longer than the line breaks inside itself: the label needs more lines, draws ink on
    // all of them, and never asks for more width than it is given.
    void wrapsWithinTheWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("one long word") << QString(60, u'W') << 200 << 3;
        QTest::newRow("long word among short ones") << QStringLiteral("Delete \"") + QString(40, u'x') + QStringLiteral("\" now?") << 160 << 2;
        QTest::newRow("short words wrap at blanks") << u"aaaa bbbb cccc dddd"_qs << 90 << 2;
        QTest::newRow("line break kept") << u"one\ntwo"_qs << 300 << 2;
        QTest::newRow("fits on a line") << u"Delete group?"_qs << 300 << 1;
    }
    void wrapsWithinTheWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, lines);
        WrapLabel label(text);
        QFont f = label.font();
        f.setPixelSize(16);
        label.setFont(f);
        const qreal spacing = QFontMetricsF(f).lineSpacing();
        const int line = int(std::ceil(spacing));
        const int h = label.heightForWidth(width);
        if (lines == 1)
            QCOMPARE(h, line);
        else
            QVERIFY2(h >= int(lines * spacing), qPrintable(QString::number(h)));
        QVERIFY(label.minimumSizeHint().width() <= std::min(width, QFontMetrics(f).horizontalAdvance(u'M') * 4));
        // Every line is drawn inside the label: ink reaches into the last line.
        const QImage img = render(label, width);
        QVERIFY(inkedRows(img.copy(0, h - line, width, line)) > 0);
    }

    // Words that fit stay whole: "bbbb" starts the second line, it is not split.
    void wholeWordsStayWhole()
    {
        WrapLabel label(u"aaaa bbbb"_qs);
        const QFontMetrics fm(label.font());
        const int width = fm.horizontalAdvance(u"aaaa bb"_qs);
        WrapLabel first(u"aaaa"_qs);
        first.setFont(label.font());
        const QImage both = render(label, width);
        const QImage alone = render(first, width);
        // The first line reads "aaaa" and nothing of "bbbb".
        const int line = int(QFontMetricsF(label.font()).lineSpacing());
        QCOMPARE(both.copy(0, 0, width, line), alone.copy(0, 0, width, line));
        QCOMPARE(label.heightForWidth(width), int(std::ceil(2 * QFontMetricsF(label.font()).lineSpacing())));
    }

    // In a layout of a fixed width, the label takes the height its lines need.
    void takesItsHeightInALayout()
    {
        QWidget box;
        auto* column = new QVBoxLayout(&box);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new WrapLabel(QString(80, u'x'));
        label->setContentsMargins(12, 10, 12, 10);
        column->addWidget(label);
        box.resize(200, box.heightForWidth(200));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(label->width(), 200);
        QCOMPARE(label->height(), label->heightForWidth(200));
        QVERIFY(label->height() > 2 * label->fontMetrics().lineSpacing() + 20);
    }
};

QTEST_MAIN(TestWrapLabel)
#include "tst_wrap_label.moc"
