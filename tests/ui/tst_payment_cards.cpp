/*
 * Checks BankDetailsCard: which labelled rows and copy buttons it builds for an account, with and
 * without an amount and reference, and what a copy puts on the clipboard and in the navigator's
 * message overlay. initTestCase installs a RecordingClipboard in ui::services(), so each copy is
 * appended to board.copied for the tests to compare in order.
 */
#include "widgets/payment_cards.h"

#include "support/page_fixture.h"
#include "recording_clipboard.h"
#include "toolkit/overlay_host.h"
#include "toolkit/page.h"
#include "widgets/ui_services.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::BankDetailsCard;

namespace {

// The four account fields come in the order the card lists its first rows: name, bank, branch,
// account number.
data::BankAccount account()
{
    return {QStringLiteral("Vornix Ltd"), QStringLiteral("Harbour Bank"), QStringLiteral("Colombo 03"),
            QStringLiteral("0012 3456 789")};
}

// Returns the text of the current overlay message's messageText label. It returns an empty string
// when no message or label exists, so waitUntil can poll it before a message appears.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

}

class TestPaymentCards : public QObject {
    Q_OBJECT
    test::RecordingClipboard board;

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // The clipboard is a member of the test object, so it outlives every test that copies
        // through services().
        ui::services().clipboard = &board;
    }

    void rows_data()
    {
        QTest::addColumn<std::optional<double>>("amount");
        QTest::addColumn<std::optional<QString>>("reference");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("copyButtons");
        QTest::addColumn<QString>("amountShown");
        // Only the account number, amount and reference rows get a copy button. The amount is
        // shown grouped with two decimals, so 2500 becomes 2,500.00.
        QTest::newRow("account only") << std::optional<double>() << std::optional<QString>()
                                      << QStringList{"Account name", "Bank", "Branch", "Account no."}
                                      << QStringList{"copyAccountno"} << QString();
        QTest::newRow("amount and reference")
            << std::optional<double>(2500) << std::optional<QString>(u"INV-12"_qs)
            << QStringList{"Account name", "Bank", "Branch", "Account no.", "Amount", "Reference"}
            << QStringList{"copyAccountno", "copyAmount", "copyReference"} << u"2,500.00"_qs;
    }

    void rows()
    {
        QFETCH(std::optional<double>, amount);
        QFETCH(std::optional<QString>, reference);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, copyButtons);
        QFETCH(QString, amountShown);
        BankDetailsCard card(account(), amount, reference);
        QStringList shown;
        // Labels are collected in child order, so the comparison also checks the order of the
        // rows.
        for (auto* label : card.findChildren<QLabel*>(u"rowLabel"_qs))
            shown << label->text();
        QCOMPARE(shown, labels);
        QStringList buttons;
        for (auto* b : card.findChildren<QToolButton*>())
            buttons << b->objectName();
        QCOMPARE(buttons, copyButtons);
        // The account-only row has no amount row, so the lookup is skipped there.
        if (!amountShown.isEmpty())
            QCOMPARE(card.findChild<QWidget*>(u"bankRowAmount"_qs)->findChild<QLabel*>(u"rowValue"_qs)->text(), amountShown);
    }

    // The copied text is the value as shown, and a second copy replaces the first message at once.
    void copyPutsShownValue()
    {
        Fixture f;
        auto* page = new toolkit::Page;
        auto* layout = new QVBoxLayout(page);
        auto* card = new BankDetailsCard(account(), 1500000.5, u"INV-12"_qs);
        layout->addWidget(card);
        // The page is installed in the fixture's navigator so the card's copy messages show in
        // that navigator's overlays. Processing events lets it lay out before clicking.
        f.nav->resetTo(page);
        QApplication::processEvents();

        // Earlier copies are cleared so the final list holds exactly this test's two copies.
        board.copied.clear();
        QTest::mouseClick(child<QToolButton>(card, "copyAmount"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return messageText(f) == u"Amount copied"_qs; }));
        // The copied amount is the formatted text, 1,500,000.50, not the raw 1500000.5.
        QCOMPARE(board.text(), u"1,500,000.50"_qs);

        QTest::mouseClick(child<QToolButton>(card, "copyAccountno"), Qt::LeftButton);
        // The second message replacing the first is observed by polling for the new text.
        QVERIFY(test::waitUntil([&] { return messageText(f) == u"Account no. copied"_qs; }));
        QCOMPARE(board.copied, (QStringList{u"1,500,000.50"_qs, u"0012 3456 789"_qs}));
    }
};

QTEST_MAIN(TestPaymentCards)
#include "tst_payment_cards.moc"
