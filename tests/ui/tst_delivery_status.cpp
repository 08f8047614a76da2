/*
 * Qt Test cases for the delivery-status dashboard widgets: the status vocabulary lookup, the texts
 * shown by DeliveryStatusSection, the arc geometry of RingCanvas, picking a status through the
 * StatusRing legend, and the day-range toggle's signal. The theme is applied once before any
 * widget is built. Motion's override is set before each test and cleared after it, so no test
 * inherits another's setting. Data-driven cases pair a `_data` slot that adds rows with a test
 * slot that QFETCHes them. DeliveryStatus rows are built by the `report` helper.
 */
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/dashboard/common.h"
#include "widgets/dashboard/delivery_status.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace vornix::ui;
using vornix::toolkit::Icons;
using vornix::toolkit::Motion;
using vornix::data::DeliveryStatus;

namespace {

// A report with the six counts in the fixed order.
DeliveryStatus report(std::array<qint64, 6> counts, qint64 total, qint64 reported, double rate = 0)
{
    // Copies the counts by index. The rows below rely on index 0 being delivered, index 1 awaiting
    // ("Sent") and index 4 "Failed".
    DeliveryStatus s;
    for (size_t i = 0; i < 6; ++i)
        s.totals[i] = counts[i];
    s.total = total;
    s.reported = reported;
    // The rate is passed in, not derived from the counts: "one awaiting" has 4 of 5 delivered but
    // rate 100, and its footer shows 100.0%.
    s.deliveryRatePct = rate;
    return s;
}

}

// Registers both forms with QMetaType so they can be stored as test-row columns and read back by
// QFETCH.
Q_DECLARE_METATYPE(std::optional<vornix::data::DeliveryStatus>)
Q_DECLARE_METATYPE(vornix::data::DeliveryStatus)

class TestDeliveryStatus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTheme(*qApp); }
    void init() { Motion::setOverride(true); }
    void cleanup() { Motion::setOverride(std::nullopt); }

    // Only exact text matches a known status. Any other input, including wrong case and the empty
    // string, gets the "Sent" meaning and the grey colour.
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
        // findStatusMeta returns null for unknown text. statusMetaOrSent and statusColor still
        // return the fallback entry.
        QCOMPARE(findStatusMeta(status) != nullptr, known);
        QCOMPARE(statusMetaOrSent(status).meaning.toString(), meaning);
        QCOMPARE(statusColor(status), color);
    }

    void vocabularyKeepsTheFixedOrderAndRealIcons()
    {
        // Walks every entry in order. Its status must equal kDeliveryStatuses at the same index,
        // its icon name must exist in Icons (a missing name is printed on failure), and its tint
        // must be lighter than its colour.
        const auto& metas = statusMetas();
        for (size_t i = 0; i < metas.size(); ++i) {
            QCOMPARE(metas[i].status, vornix::data::kDeliveryStatuses[i]);
            QVERIFY2(Icons::has(metas[i].icon), qPrintable(metas[i].icon.toString()));
            QVERIFY(metas[i].tint.lightness() > metas[i].color.lightness());
        }
    }

    // In "many awaiting, grouped", 3000 of 5000 gives a 60.0% centre. The 1,234 awaiting messages
    // get a comma-grouped banner and rate 87.25 rounds to 87.3%. The single failed message is
    // 0.02% of 5000, so it prints as "<0.1%" rather than 0.0%.
    void sectionShowsTheReport_data()
    {
        QTest::addColumn<std::optional<DeliveryStatus>>("status");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("failedShare");
        QTest::addColumn<QString>("failedCount");
        // An absent report renders like an all-zero one: no banner and 0 of 0 delivered.
        QTest::newRow("nothing loaded: an empty report")
            << std::optional<DeliveryStatus>() << "" << "0.0%" << "0 of 0 messages delivered" << "Of 0 reported, 0.0% delivered"
            << "0.0%" << "0";
        QTest::newRow("reports not in yet")
            << std::optional(report({0, 1, 0, 0, 0, 0}, 1, 0))
            << "Delivery reports for these messages haven't come in yet. Their status will update as reports arrive."
            << "0.0%" << "0 of 1 messages delivered" << "Of 0 reported, 0.0% delivered" << "0.0%" << "0";
        QTest::newRow("one awaiting")
            << std::optional(report({4, 1, 0, 0, 0, 0}, 5, 5, 100))
            << "1 message is still awaiting a delivery report. Their status will update as reports arrive." << "80.0%"
            << "4 of 5 messages delivered" << "Of 5 reported, 100.0% delivered" << "0.0%" << "0";
        QTest::newRow("many awaiting, grouped")
            << std::optional(report({3000, 1234, 0, 0, 1, 0}, 5000, 5, 87.25))
            << "1,234 messages are still awaiting a delivery report. Their status will update as reports arrive."
            << "60.0%" << "3,000 of 5,000 messages delivered" << "Of 5 reported, 87.3% delivered" << "<0.1%" << "1";
        // Awaiting messages with a total of 0 produce no banner, and the centre shows 0.0% instead
        // of a division by zero.
        QTest::newRow("awaiting but no total: no banner")
            << std::optional(report({0, 3, 0, 0, 0, 0}, 0, 0)) << "" << "0.0%" << "0 of 0 messages delivered"
            << "Of 0 reported, 0.0% delivered" << "0.0%" << "0";
        // Negative counts are shown as 0 in both the centre percentage and the Failed tile.
        QTest::newRow("negative counts draw as 0")
            << std::optional(report({-4, 0, 0, 0, -2, 0}, 10, 10)) << "" << "0.0%" << "0 of 10 messages delivered"
            << "Of 10 reported, 0.0% delivered" << "0.0%" << "0";
    }
    void sectionShowsTheReport()
    {
        QFETCH(std::optional<DeliveryStatus>, status);
        QFETCH(QString, banner);
        QFETCH(QString, centre);
        QFETCH(QString, line);
        QFETCH(QString, footer);
        QFETCH(QString, failedShare);
        QFETCH(QString, failedCount);
        // The German locale is active only while the section is built and shown. It is put back to
        // C before the checks so it does not carry into later rows or tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // figures stay en-US
        DeliveryStatusSection section;
        section.resize(448, 1200);
        // The second argument is the day range, which appears in the caption.
        section.setStatus(status, 7);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(section.caption(), QStringLiteral("DELIVERY STATUS · LAST 7 DAYS"));
        QCOMPARE(section.bannerText(), banner);
        QCOMPARE(section.ring()->centreText(), centre);
        QCOMPARE(section.ring()->centreCaption(), QStringLiteral("delivered"));
        QCOMPARE(section.ring()->deliveredLine(), line);
        QCOMPARE(section.ring()->footer(), footer);
        QCOMPARE(section.ring()->legendShare("Failed"), failedShare);
        QCOMPARE(section.tile("Failed")->shareText(), failedShare);
        QCOMPARE(section.tile("Failed")->countText(), failedCount);
        // Only the Sent legend entry carries the "(awaiting)" suffix; the others show the bare
        // status.
        QCOMPARE(section.ring()->legendLabel("Sent"), QStringLiteral("Sent (awaiting)"));
        QCOMPARE(section.ring()->legendLabel("Rejected"), QStringLiteral("Rejected"));
        if (!status)
            QVERIFY(section.ring()->canvas()->arcs().isEmpty());  // only the track
    }

    void ringArcs_data()
    {
        QTest::addColumn<DeliveryStatus>("status");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QList<double>>("sweeps");
        // Each arc sweeps its share of a full turn, minus a 0.03 rad gap when there is more than
        // one arc. Shares under 2.5% are raised to 2.5% and every share is divided by the new sum.
        // For example, 10 of 1000 is 0.01, raised to 0.025; the sum becomes 0.99 + 0.025 = 1.015.
        constexpr double turn = 2 * std::numbers::pi;
        QTest::newRow("only delivered: one full circle, no gap")
            << report({12, 0, 0, 0, 0, 0}, 12, 12) << QStringList{"Delivered"} << QList<double>{turn};
        QTest::newRow("tiny share raised to 2.5 %")
            << report({990, 0, 0, 0, 10, 0}, 1000, 1000) << QStringList{"Delivered", "Failed"}
            << QList<double>{0.99 / 1.015 * turn - 0.03, 0.025 / 1.015 * turn - 0.03};
        // A zero total yields no arcs even when a count is non-zero.
        QTest::newRow("no total: nothing")
            << report({5, 0, 0, 0, 0, 0}, 0, 0) << QStringList{} << QList<double>{};
    }
    void ringArcs()
    {
        QFETCH(DeliveryStatus, status);
        QFETCH(QStringList, statuses);
        QFETCH(QList<double>, sweeps);
        RingCanvas ring;
        ring.setStatus(status);
        const auto arcs = ring.arcs();
        QCOMPARE(arcs.size(), statuses.size());
        // Arcs are laid end to end from angle 0. Each start must equal the previous start plus its
        // sweep plus the 0.03 gap (only when several arcs exist), within 1e-9.
        double start = 0;
        for (qsizetype i = 0; i < arcs.size(); ++i) {
            QCOMPARE(arcs[i].status, statuses[i]);
            QVERIFY2(std::abs(arcs[i].sweepRad - sweeps[i]) < 1e-9, qPrintable(QString::number(arcs[i].sweepRad)));
            QVERIFY(std::abs(arcs[i].startRad - start) < 1e-9);
            start += arcs[i].sweepRad + (arcs.size() > 1 ? 0.03 : 0);
        }
    }

    void pickingAStatus()
    {
        StatusRing ring;
        // 40 delivered of 50 gives the 80.0% centre. Legend entries are looked up by the object
        // name "legend" followed by the status.
        ring.setStatus(report({40, 5, 0, 3, 2, 0}, 50, 45));
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        QCOMPARE(ring.centreText(), QStringLiteral("80.0%"));
        // A status with no messages can be picked: every arc fades, its own share is shown.
        auto* expired = ring.findChild<QWidget*>(QStringLiteral("legendExpired"));
        QVERIFY(expired);
        // Picking Expired, whose count here is 0, still selects it. The centre switches to its own
        // 0.0% share and caption, and every arc fades to 0.35 opacity at the normal width of 14.
        QTest::mouseClick(expired, Qt::LeftButton);
        QCOMPARE(ring.selected(), std::optional<QString>(QStringLiteral("Expired")));
        QCOMPARE(ring.centreText(), QStringLiteral("0.0%"));
        QCOMPARE(ring.centreCaption(), QStringLiteral("Expired · 0"));
        for (const auto& arc : ring.canvas()->arcs()) {
            QCOMPARE(arc.opacity, 0.35);
            QCOMPARE(arc.width, 14.0);
        }
        // Another one thickens its arc; the pick survives a reload.
        QTest::mouseClick(ring.findChild<QWidget*>(QStringLiteral("legendFailed")), Qt::LeftButton);
        // The selection outlives setStatus with new numbers: the caption follows the new data for
        // Failed. Failed's own arc is drawn 18 wide at full opacity.
        ring.setStatus(report({41, 5, 0, 3, 2, 0}, 51, 46));
        QCOMPARE(ring.centreCaption(), QStringLiteral("Failed · 2"));
        const auto arcs = ring.canvas()->arcs();
        const auto failed = std::find_if(arcs.begin(), arcs.end(), [](const auto& a) { return a.status == u"Failed"; });
        QCOMPARE(failed->width, 18.0);
        QCOMPARE(failed->opacity, 1.0);
        // Clicking the picked one again brings back the delivered share.
        QTest::mouseClick(ring.findChild<QWidget*>(QStringLiteral("legendFailed")), Qt::LeftButton);
        QVERIFY(!ring.selected());
        QCOMPARE(ring.centreText(), QStringLiteral("80.4%"));
        QCOMPARE(ring.centreCaption(), QStringLiteral("delivered"));
    }

    // The section starts at 30 days. Clicking segment 0 and then segment 1 emits daysChosen with 7
    // and then 30. The signal fires even for the range already shown.
    void rangeChoiceGoesToTheOwner()
    {
        DeliveryStatusSection section;
        section.setStatus(report({1, 0, 0, 0, 0, 0}, 1, 1), 30);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QSignalSpy chosen(&section, &DeliveryStatusSection::daysChosen);
        auto* toggle = section.toggle();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(0).center().toPoint());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(1).center().toPoint());
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(0).at(0).toInt(), 7);
        QCOMPARE(chosen.at(1).at(0).toInt(), 30);  // the range shown reloads too
        // The section keeps showing the days it was given until the owner says otherwise.
        QCOMPARE(section.caption(), QStringLiteral("DELIVERY STATUS · LAST 30 DAYS"));
        QCOMPARE(toggle->days(), 30);
    }
};

QTEST_MAIN(TestDeliveryStatus)
#include "tst_delivery_status.moc"
