#include "toolkit/wrap_label.h"

#include <QApplication>
#include <QLabel>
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
        QTest::newRow("long word among short ones")
            << QStringLiteral("Delete \"") + QString(40, u'x') + QStringLiteral("\" now?") << 160 << 2;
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
        const QFontMetrics fm(f);
        const int h = label.heightForWidth(width);
        QVERIFY2(h >= lines * fm.height(), qPrintable(QString::number(h)));
        QVERIFY(label.minimumSizeHint().width() <= std::min(width, fm.horizontalAdvance(u'M') * 4));
        QVERIFY(label.sizeHint().width() <= fm.averageCharWidth() * 80);
        // Every line is drawn inside the label: ink reaches into the last line.
        const QImage img = render(label, width);
        QVERIFY(inkedRows(img.copy(0, h - fm.height(), width, fm.height())) > 0);
    }

    // Where no word is too long, the label measures as a QLabel with word wrap does, so a
    // dialog or form keeps the size it had.
    void measuresAsQLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("one line") << u"Delete group?"_qs << 300;
        QTest::newRow("wraps at blanks") << u"aaaa bbbb cccc dddd"_qs << 90;
        QTest::newRow("a sentence") << u"\"Friends & Family\" and its 1,500 number(s) will be deleted. This can't be undone."_qs << 330;
        QTest::newRow("line break") << u"one\ntwo"_qs << 300;
    }
    void measuresAsQLabel()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        WrapLabel wrap(text);
        QLabel plain(text);
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        for (QLabel* l : {static_cast<QLabel*>(&wrap), &plain}) {
            QFont f = l->font();
            f.setPixelSize(14);
            l->setFont(f);
            l->setContentsMargins(12, 10, 12, 10);
        }
        QCOMPARE(wrap.heightForWidth(width), plain.heightForWidth(width));
        QCOMPARE(wrap.sizeHint(), plain.sizeHint());
        QCOMPARE(wrap.minimumSizeHint().height(), plain.minimumSizeHint().height());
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
        QCOMPARE(both.copy(0, 0, width, fm.height()), alone.copy(0, 0, width, fm.height()));
        QVERIFY(label.heightForWidth(width) >= 2 * fm.height());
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
        QVERIFY(label->height() > 2 * label->fontMetrics().height() + 20);
    }
};

QTEST_MAIN(TestWrapLabel)
#include "tst_wrap_label.moc"
