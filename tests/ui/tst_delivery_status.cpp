#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QTest>

using namespace vornix::ui;
using vornix::toolkit::Icons;
using vornix::toolkit::Motion;

class TestDeliveryStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }
    void init() { Motion::setOverride(true); }
    void cleanup() { Motion::setOverride(std::nullopt); }

    void vocabularyLookup_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QColor>("color");
        QTest::newRow("Delivered") << "Delivered" << true << "Reached the handset" << QColor(0x05, 0x96, 0x69);
        QTest::newRow("Undelivered") << "Undelivered" << true << "Could not be delivered" << QColor(0xE0, 0x8E, 0x00);
        QTest::newRow("Rejected") << "Rejected" << true << "Rejected by network" << QColor(0x7C, 0x3A, 0xED);
        // Exact text only; anything else reads as "Sent".
        QTest::newRow("lower case") << "delivered" << false << "No delivery report yet" << QColor(0x94, 0xA3, 0xB8);
        QTest::newRow("unknown") << "Queued" << false << "No delivery report yet" << QColor(0x94, 0xA3, 0xB8);
        QTest::newRow("empty") << "" << false << "No delivery report yet" << QColor(0x94, 0xA3, 0xB8);
    }
    void vocabularyLookup()
    {
        QFETCH(QString, status);
        QFETCH(bool, known);
        QFETCH(QString, meaning);
        QFETCH(QColor, color);
        QCOMPARE(findStatusMeta(status) != nullptr, known);
        QCOMPARE(statusMetaOrSent(status).meaning.toString(), meaning);
        QCOMPARE(statusColor(status), color);
    }

    void vocabularyKeepsTheFixedOrderAndRealIcons()
    {
        const auto& metas = statusMetas();
        for (size_t i = 0; i < metas.size(); ++i) {
            QCOMPARE(metas[i].status, vornix::data::kDeliveryStatuses[i]);
            QVERIFY2(Icons::has(metas[i].icon), qPrintable(metas[i].icon.toString()));
            QVERIFY(metas[i].tint.lightness() > metas[i].color.lightness());
        }
    }
};

QTEST_MAIN(TestDeliveryStatus)
#include "tst_delivery_status.moc"
