/*
 * Checks the payment page for a sender ID fee and for a package setup fee. Each case builds a
 * fresh fixture, serves an invoice answer held in a member, and opens the page in one of the two
 * modes. It then checks which notice, pill, state card, bank details and upload form show. The GET
 * route reads that member at each request, so a POST handler can change what the next GET returns.
 * Slips are picked through the scripted file chooser installed in initTestCase, using a real file
 * written into a temporary directory.
 */
#include "screens/sender_id_payment_page.h"

#include "support/page_fixture.h"
#include "platform/gui/file_chooser.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/payment_cards.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::SenderIdPaymentPage;

namespace {

// The slip, package and slip_rules keys are added only when their argument is not null, so rows
// can check how the page behaves when they are absent.
Json invoiceAnswer(const char* status, Json slip = nullptr, Json package = nullptr, Json rules = nullptr)
{
    Json j = {{"invoice", {{"id", 7}, {"invoice_number", "SF-7"}, {"amount", 2500}, {"status", status},
                           {"sender_ids", "SHOPA, SHOPB"}}},
              {"bank_account", {{"account_name", "Vornix Ltd"}, {"bank_name", "Harbour Bank"}, {"branch", "Colombo"},
                                {"account_number", "001234"}}}};
    if (!slip.is_null())
        j["slip"] = slip;
    if (!package.is_null())
        j["package"] = package;
    if (!rules.is_null())
        j["slip_rules"] = rules;
    return j;
}

// Returns the label's text only while it is visible within root, so a hidden or absent label reads
// as empty.
QString textOf(const QWidget* root, const char* name)
{
    auto* l = child<QLabel>(root, name);
    return l && l->isVisibleTo(root) ? l->text() : QString();
}

}

class TestSenderIdPaymentPage : public QObject {
    Q_OBJECT
    platform::ScriptedFileChooser chooser;
    QTemporaryDir dir;
    // Recreated by each open() and reset in cleanup, so each case starts with a new service and
    // session.
    std::unique_ptr<Fixture> f;
    // QPointer so it reads null once the page goes away with the fixture.
    QPointer<SenderIdPaymentPage> page;
    // Read by the GET route at each request, not when the route is set.
    Json answer;

    // The setup fee mode uses one path with no id; the sender ID mode uses invoice 7.
    QString path(bool setupFee) const { return setupFee ? at("/setup-fee") : at("/sender-id-fees/invoices/7"); }

    // The GET is routed before sign-in, so requests made during sign-in also get the answer;
    // setupFee mode passes id 0 and the sender ID mode 7, and expectInvoice=false waits for a load
    // error instead of an invoice.
    void open(bool setupFee, Json invoice, bool fromRequest = false, bool expectInvoice = true)
    {
        answer = std::move(invoice);
        f = std::make_unique<Fixture>();
        f->service.route("GET", path(setupFee), [this](const RecordedRequest&) { return FakeResponse::json(answer); });
        f->signIn();
        page = new SenderIdPaymentPage(setupFee, f->session.get(), setupFee ? 0 : 7, fromRequest);
        f->nav->resetTo(page);
        // In set-up fee mode the sign-in's warm-up may have stored an answer without invoice;
        // the fresh one follows.
        QVERIFY(test::waitUntil([&] { return expectInvoice ? page->invoice().has_value() : page->loadError().has_value(); }));
        test::spin(50);
    }

    // Picks a small PDF through the real picker: the source sheet, then the files entry.
    void pickSlip()
    {
        const QString file = dir.filePath(u"slip.pdf"_qs);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The file starts with a PDF header, so its content matches its extension.
        out.write("%PDF-1.4 slip");
        out.close();
        chooser.paths = {file};
        QTest::mouseClick(child<QWidget>(page, "slipBox"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        // Lets the source sheet finish showing before its files entry is clicked.
        QApplication::processEvents();
        QTest::mouseClick(f->nav->overlays()->topModal()->findChild<QPushButton*>(u"sourceFiles"_qs), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->slip().has_value(); }));
    }

    ui::PaymentStateCard* stateCard() const { return page->findChild<ui::PaymentStateCard*>(); }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // The chooser is installed before any page is built; the temporary directory must exist
        // for pickSlip.
        ui::services().fileChooser = &chooser;
        QVERIFY(dir.isValid());
    }

    void cleanup() { f.reset(); }

    // The invoice travels as dumped JSON text and is parsed back in states(). In these rows the
    // "Request received" notice shows only for an unpaid invoice with no slip opened from the
    // request. A rejected slip keeps the form and shows the review note, or a default line when
    // there is none.
    void states_data()
    {
        QTest::addColumn<bool>("setupFee");
        QTest::addColumn<bool>("fromRequest");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<bool>("received");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("form");
        const Json unpaid = invoiceAnswer("unpaid");
        QTest::newRow("from request, no slip") << false << true << QString::fromStdString(unpaid.dump()) << true
                                               << "Unpaid" << "" << "" << true;
        QTest::newRow("not from request") << false << false << QString::fromStdString(unpaid.dump()) << false
                                          << "Unpaid" << "" << "" << true;
        QTest::newRow("pending with time")
            << false << true
            << QString::fromStdString(invoiceAnswer("unpaid", {{"status", "pending"}, {"uploaded_at", "2025-03-02 15:05:00"}}).dump())
            << false << "Under review" << "Bank slip under review"
            << "We received your slip on 2 Mar 2025, 3:05 PM. Our team will confirm your payment shortly." << false;
        QTest::newRow("pending without time")
            << true << false << QString::fromStdString(invoiceAnswer("unpaid", {{"status", "pending"}}).dump()) << false
            << "Under review" << "Bank slip under review"
            << "We received your slip. Our team will confirm your payment shortly." << false;
        QTest::newRow("paid, sender ID") << false << true << QString::fromStdString(invoiceAnswer("paid").dump()) << false
                                         << "Paid" << "Paid"
                                         << "This fee is paid. Your Sender ID will be reviewed and activated by our team."
                                         << false;
        QTest::newRow("paid, setup fee")
            << true << false << QString::fromStdString(invoiceAnswer("paid", nullptr, {{"label", "Gold"}}).dump()) << false
            << "Paid" << "Paid" << "Setup fee received — thank you. Our team will activate your account shortly." << false;
        QTest::newRow("cancelled") << false << false << QString::fromStdString(invoiceAnswer("cancelled").dump()) << false
                                   << "Cancelled" << "Cancelled" << "This invoice was cancelled. Nothing to pay." << false;
        QTest::newRow("rejected, no note")
            << false << true << QString::fromStdString(invoiceAnswer("unpaid", {{"status", "rejected"}}).dump()) << false
            << "Unpaid" << "Your last slip was not accepted" << "Please check the transfer and upload the slip again." << true;
        QTest::newRow("rejected with note")
            << true << false
            << QString::fromStdString(invoiceAnswer("unpaid", {{"status", "rejected"}, {"review_note", "Amount short"}}).dump())
            << false << "Unpaid" << "Your last slip was not accepted" << "Amount short" << true;
    }

    void states()
    {
        QFETCH(bool, setupFee);
        QFETCH(bool, fromRequest);
        QFETCH(QString, invoice);
        QFETCH(bool, received);
        QFETCH(QString, pill);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, form);
        open(setupFee, Json::parse(invoice.toStdString()), fromRequest);
        QVERIFY(page->invoice());
        auto* box = child<ui::AlertBox>(page, "requestReceived");
        QCOMPARE(box != nullptr, received);
        if (box)
            QCOMPARE(box->titleLabel()->text(), u"Request received"_qs);
        QCOMPARE(textOf(page, "invoicePill"), pill);
        QCOMPARE(stateCard() ? stateCard()->title() : QString(), title);
        QCOMPARE(stateCard() ? stateCard()->message() : QString(), message);
        QCOMPARE(page->findChild<ui::BankDetailsCard*>() != nullptr, form);
        QCOMPARE(child<QWidget>(page, "uploadPanel")->isVisibleTo(page), form);
        // The heading follows the mode of the answer: a package label gives the one-time setup fee
        // heading.
        QCOMPARE(textOf(page, "invoiceHeading"),
                 page->invoice()->packageLabel ? u"Package setup fee · one-time"_qs : u"Sender ID registration fee"_qs);
    }

    // The limit under the box: KB below a megabyte, else whole MB rounded half away from zero.
    void hint_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<qint64>("maxKb");
        QTest::addColumn<QString>("hint");
        QTest::newRow("500 KB") << QStringList{"png"} << qint64(500) << "PNG · up to 500 KB";
        QTest::newRow("1023 KB") << QStringList{"png"} << qint64(1023) << "PNG · up to 1023 KB";
        QTest::newRow("1 MB") << QStringList{"pdf"} << qint64(1024) << "PDF · up to 1 MB";
        QTest::newRow("1.5 MB rounds up") << QStringList{"jpg", "pdf"} << qint64(1536) << "JPG, PDF · up to 2 MB";
        QTest::newRow("just under 1.5 MB") << QStringList{"jpg"} << qint64(1535) << "JPG · up to 1 MB";
        QTest::newRow("5 MB") << QStringList{"webp"} << qint64(5120) << "WEBP · up to 5 MB";
    }

    // The limit arrives in slip_rules, and the box exposes the text it shows through its shownHint
    // property.
    void hint()
    {
        QFETCH(QStringList, extensions);
        QFETCH(qint64, maxKb);
        QFETCH(QString, hint);
        Json mimes = Json::array();
        for (const QString& e : extensions)
            mimes.push_back(e.toStdString());
        open(false, invoiceAnswer("unpaid", nullptr, nullptr, {{"max_kb", maxKb}, {"mimes", mimes}}));
        QCOMPARE(child<QWidget>(page, "slipBox")->property("shownHint").toString(), hint);
    }

    // An empty list from the service would leave nothing to pick: the defaults stand in.
    void emptyMimesUseDefaults()
    {
        open(false, invoiceAnswer("unpaid", nullptr, nullptr, {{"mimes", Json::array()}}));
        QCOMPARE(child<QWidget>(page, "slipBox")->property("shownHint").toString(),
                 u"JPG, JPEG, PNG, WEBP, PDF · up to 5 MB"_qs);
    }

    // With no slip picked, pressing upload sets the slip error and posts nothing.
    void uploadWithoutSlipSendsNothing()
    {
        open(false, invoiceAnswer("unpaid"));
        QTest::mouseClick(child<QPushButton>(page, "uploadSlip"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->slipError().has_value(); }));
        QCOMPARE(*page->slipError(), u"Please attach your bank slip."_qs);
        QCOMPARE(f->service.count("POST", at("/sender-id-fees/invoices/7/slip")), 0);
    }

    // The "null" row has no field errors, so the answer's message lands on the slip; field errors
    // go to the field they name.
    void uploadErrors_data()
    {
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("slipError");
        QTest::addColumn<QString>("noteError");
        QTest::newRow("slip field") << R"({"slip":["The slip must be an image."]})" << "The slip must be an image." << "";
        QTest::newRow("message only") << "null" << "Slip refused" << "";
        QTest::newRow("note field") << R"({"note":["Too long."]})" << "" << "Too long.";
    }

    void uploadErrors()
    {
        QFETCH(QString, errors);
        QFETCH(QString, slipError);
        QFETCH(QString, noteError);
        open(false, invoiceAnswer("unpaid"));
        f->service.route("POST", at("/sender-id-fees/invoices/7/slip"),
                         errorAnswer(422, "validation", "Slip refused", Json::parse(errors.toStdString())));
        pickSlip();
        page->findChild<QPlainTextEdit*>(u"slipNote"_qs)->setPlainText(u"paid at branch"_qs);
        QTest::mouseClick(child<QPushButton>(page, "uploadSlip"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", at("/sender-id-fees/invoices/7/slip")) == 1; }));
        // Waits for the page to finish, so the errors are in place before they are read.
        QVERIFY(test::waitUntil([&] { return !page->busy(); }));
        QCOMPARE(page->slipError().value_or(QString()), slipError);
        QCOMPARE(textOf(page, "noteError"), noteError);
        // The slip and the note stay for another try.
        QVERIFY(page->slip());
        QCOMPARE(page->findChild<QPlainTextEdit*>(u"slipNote"_qs)->toPlainText(), u"paid at branch"_qs);
    }

    // After the upload the page shows the service's fresh answer, never the stored one with
    // its empty form.
    void uploadShowsReview_data()
    {
        QTest::addColumn<bool>("setupFee");
        QTest::newRow("sender ID") << false;
        QTest::newRow("setup fee") << true;
    }

    // The POST handler switches the answer to a pending slip before replying, so the next GET
    // shows the review card. The wait also flags any moment after the POST when the page is idle
    // with no state card, which would mean the stored unpaid form is showing.
    void uploadShowsReview()
    {
        QFETCH(bool, setupFee);
        open(setupFee, invoiceAnswer("unpaid"), true);
        const QString post = setupFee ? at("/setup-fee/slip") : at("/sender-id-fees/invoices/7/slip");
        f->service.route("POST", post, [this](const RecordedRequest&) {
            answer = invoiceAnswer("unpaid", {{"status", "pending"}});
            return FakeResponse::json(Json{{"message", "Slip received"}});
        });
        pickSlip();
        // The note is typed with blanks around it; it is expected to go out trimmed as "ref 12".
        QTest::keyClicks(page->findChild<QPlainTextEdit*>(u"slipNote"_qs), u"  ref 12  "_qs);
        bool formSeenAfterPost = false;
        QTest::mouseClick(child<QPushButton>(page, "uploadSlip"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] {
            if (f->service.count("POST", post) == 1 && !page->busy() && !stateCard())
                formSeenAfterPost = true;
            return stateCard() && stateCard()->title() == u"Bank slip under review"_qs;
        }));
        QVERIFY(!formSeenAfterPost);
        QVERIFY(!child<QWidget>(page, "uploadPanel")->isVisibleTo(page));
        QVERIFY(!child<ui::AlertBox>(page, "requestReceived"));
        const auto sent = f->requestsTo("POST", post);
        QCOMPARE(sent.size(), size_t(1));
        QMap<QString, QByteArray> parts;
        // File parts are recorded by file name and other parts by their data, so the slip is
        // checked by name and the note by content.
        for (const auto& part : sent[0].parts)
            parts.insert(QString::fromUtf8(part.name), part.hasFileName ? part.fileName : part.data);
        // QMap keeps its keys sorted, so the order is note then slip, whatever the order of the
        // parts.
        QCOMPARE(parts.keys(), (QStringList{"note", "slip"}));
        QCOMPARE(parts.value(u"slip"_qs), QByteArray("slip.pdf"));
        QCOMPARE(parts.value(u"note"_qs), QByteArray("ref 12"));
    }

    void setupFeeWithoutInvoice()
    {
        // A null invoice in setup fee mode leaves the page with a load error, a visible load state
        // and a visible "Try again" button.
        open(true, Json{{"invoice", nullptr}}, false, false);
        QCOMPARE(page->loadError(), std::optional<QString>(u"No setup fee is due for this account."_qs));
        QVERIFY(page->findChild<QWidget*>(u"loadState"_qs)->isVisibleTo(page));
        bool retry = false;
        for (auto* b : page->findChildren<QAbstractButton*>())
            retry = retry || (b->text() == u"Try again"_qs && b->isVisibleTo(page));
        QVERIFY(retry);
    }
};

QTEST_MAIN(TestSenderIdPaymentPage)
#include "tst_sender_id_payment_page.moc"
