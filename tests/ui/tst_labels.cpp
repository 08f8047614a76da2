#include "widgets/labels.h"

#include "widgets/bounded_label.h"
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QtTest>

using namespace vornix::ui;

class TestLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }

    // Whatever the kind, a text is shown as it is: markup in it is never read, and it takes the
    // colour asked for.
    void plainTextEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("bounded") << int(LabelKind::bounded) << QColor(0xB9, 0x1C, 0x1C);
        QTest::newRow("fixed") << int(LabelKind::fixed) << QColor(0x0F, 0x17, 0x2A);
        QTest::newRow("cached") << int(LabelKind::cached) << QColor(0xFF, 0xFF, 0xFF, 0xB3);
        QTest::newRow("fixed, no colour") << int(LabelKind::fixed) << QColor();
    }
    void plainTextEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QColor, colour);
        QWidget holder;
        const QString markup = QStringLiteral("<b>Tom &amp; Jerry</b>");
        QLabel* label = textLabel(markup, pxFont(14), colour, {.parent = &holder, .kind = LabelKind(kind)});
        holder.resize(400, 60);
        label->resize(380, 30);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QCOMPARE(label->text(), markup);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Read as markup, the label would need the room of "Tom & Jerry" only.
        QVERIFY(label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(markup));
        // Without a colour, that of a plain label in the same place.
        QLabel plain(&holder);
        plain.ensurePolished();
        QCOMPARE(label->palette().color(label->foregroundRole()),
                 colour.isValid() ? colour : plain.palette().color(plain.foregroundRole()));
        QCOMPARE(qobject_cast<BoundedLabel*>(label) != nullptr, LabelKind(kind) == LabelKind::bounded);
        QCOMPARE(dynamic_cast<CachedLabel*>(label) != nullptr, LabelKind(kind) == LabelKind::cached);
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
