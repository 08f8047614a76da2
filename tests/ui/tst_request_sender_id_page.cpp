/*
 * Exercises the sender-ID request screen against a fake service. It covers the limits on adding
 * and removing rows, the filtering of typed IDs, client checks, the fee display, how a picked
 * document is sent, how service errors map onto rows, the multipart body, and where the app goes
 * after a submit. open() builds a fresh Fixture, routes the fee request, signs in, makes the page
 * the only one on the stack and waits for the fee to load. cleanup() drops the fixture after every
 * test. The scripted file chooser is installed once in initTestCase, and each test sets its paths.
 */
#include "screens/request_sender_id_page.h"

#include "support/page_fixture.h"
#include "platform/gui/file_chooser.h"
#include "screens/login_page.h"
#include "screens/sender_id_payment_page.h"
#include "screens/sender_ids_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::RequestSenderIdPage;

namespace {

// A small in-memory upload with a .pdf name, used wherever a test only needs a document attached.
data::PickedUpload pdf()
{
    return {u"noc.pdf"_qs, QByteArray("%PDF-1.4 letter")};
}

// Returns the text of the navigator's current message overlay, or an empty string when there is no
// overlay or it has no messageText label, so waitUntil can poll it.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

}

class TestRequestSenderIdPage : public QObject {
    Q_OBJECT
    platform::ScriptedFileChooser chooser;
    // Built anew in open() or outcome() and released in cleanup.
    std::unique_ptr<Fixture> f;
    // Turns null if the page is deleted, which submitAndWait's second wait allows for.
    QPointer<RequestSenderIdPage> page;

    // The request page alone, with fee terms of 1,000.00 and two free.
    void open(Json fee = Json{{"fee_per_sender_id", 1000}, {"free_remaining", 2}, {"package", "Gold"}})
    {
        // Replacing the fixture drops any earlier one along with its pages and routes.
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/sender-id-fees/info"), FakeResponse::json(fee));
        f->signIn();
        page = new RequestSenderIdPage(f->session.get());
        f->nav->resetTo(page);
        // Tests start only after the fee terms arrive, since the fee label, note and button text
        // depend on them.
        QVERIFY(test::waitUntil([&] { return page->feeInfo().has_value(); }));
        QApplication::processEvents();
    }

    // Adds rows until there are as many as there are ids but never removes any, then sets each
    // row's text with setText.
    void fill(const QStringList& ids)
    {
        while (page->rowCount() < ids.size())
            page->addRow();
        for (int i = 0; i < ids.size(); ++i)
            page->senderInput(i)->setText(ids[i]);
    }

    // A submit that reaches the service gets this answer.
    void answerWith(FakeResponse r) { f->service.route("POST", at("/sender-ids"), std::move(r)); }

    void submitAndWait()
    {
        // The count is taken before clicking, so the wait is for a new request and not an earlier
        // one.
        const int before = f->service.count("POST", at("/sender-ids"));
        QTest::mouseClick(child<QPushButton>(page, "submitRequest"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", at("/sender-ids")) > before; }));
        // Either the page left its busy state or it is gone; without the null check the wait would
        // dereference a deleted page.
        QVERIFY(test::waitUntil([&] { return !page || !page->busy(); }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        // The page picks documents through the shared services, so this makes them come from the
        // scripted chooser.
        ui::services().fileChooser = &chooser;
    }
    void cleanup() { f.reset(); }

    void rows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("canAdd");
        // One row has a singular title and no remove button; three rows show the count and can be
        // removed; at ten the add button is hidden.
        QTest::newRow("one") << 1 << "Sender ID" << false << true;
        QTest::newRow("three") << 3 << "Sender IDs (3)" << true << true;
        QTest::newRow("ten") << 10 << "Sender IDs (10)" << true << false;
    }

    void rows()
    {
        QFETCH(int, rows);
        QFETCH(QString, step);
        QFETCH(bool, removable);
        QFETCH(bool, canAdd);
        open();
        // Clicks add rows + 2 times, going past the target; for ten, the extra clicks show that
        // adding stops at the limit. The comma expression (void)i only uses the loop counter.
        for (int i = 1; i < rows + 3; ++i)
            QTest::mouseClick(child<QPushButton>(page, "addRow"), Qt::LeftButton), (void)i;
        // Trims back to exactly the row count under test.
        while (page->rowCount() > rows)
            page->removeRow(page->rowCount() - 1);
        QCOMPARE(page->rowCount(), rows);
        QApplication::processEvents();
        QCOMPARE(child<QLabel>(page, "stepTitle")->text(), step);
        for (auto* b : page->findChildren<QToolButton*>(u"removeRow"_qs))
            QCOMPARE(b->isVisibleTo(page), removable);
        QCOMPARE(child<QWidget>(page, "addRow")->isVisibleTo(page), canAdd);
    }

    void senderInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        // Blanks are dropped whether typed or pasted.
        QTest::newRow("typed blank") << "MY SHOP" << "" << "MYSHOP";
        QTest::newRow("pasted blank") << "" << "MY SHOP" << "MYSHOP";
        // The blanks go first and the limit of 11 applies after: "MY SHOP LONGER" becomes 12
        // letters and is cut to 11.
        QTest::newRow("long paste cut after the blanks go") << "" << "MY SHOP LONGER" << "MYSHOPLONGE";
        // A twelfth typed character is refused.
        QTest::newRow("twelfth refused") << "ABCDEFGHIJKL" << "" << "ABCDEFGHIJK";
        QTest::newRow("tab in a paste") << "" << "A\tB\nC" << "ABC";
    }

    void senderInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        open();
        QLineEdit* input = page->senderInput(0);
        input->setFocus();
        QTest::keyClicks(input, typed);
        // insert puts the pasted text in at the cursor in one step, as a paste would.
        input->insert(pasted);
        QCOMPARE(input->text(), shown);
        // The counter shows length over 11; "MYSHOP" gives "6/11".
        QCOMPARE(child<QLabel>(page, "rowCounter")->text(), QString::number(shown.size()) + u"/11"_qs);
    }

    void clientErrors_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("withNoc");
        QTest::addColumn<QStringList>("rowErrors");
        QTest::addColumn<QString>("nocError");
        // Repeats are found without regard to case, and only the later copy is marked.
        QTest::newRow("same in another case") << QStringList{"ABC", "abc"} << true
                                              << QStringList{"", "Listed twice."} << "";
        // A blank row gets the required message, and of two equal IDs only the second is marked.
        QTest::newRow("blank first, two equal later")
            << QStringList{"", "X1", "X1"} << true << QStringList{"Required, max 11 characters.", "", "Listed twice."} << "";
        QTest::newRow("no document") << QStringList{"GOOD"} << false << QStringList{""} << "NOC document is required.";
    }

    void clientErrors()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, withNoc);
        QFETCH(QStringList, rowErrors);
        QFETCH(QString, nocError);
        open();
        fill(ids);
        if (withNoc)
            page->setNoc(pdf());
        QTest::mouseClick(child<QPushButton>(page, "submitRequest"), Qt::LeftButton);
        QApplication::processEvents();
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(page->rowError(i).value_or(QString()), rowErrors[i]);
        QCOMPARE(page->fieldErrors().value(u"noc_file"_qs), nocError);
        // No request goes out while a client error stands.
        QCOMPARE(f->service.count("POST", at("/sender-ids")), 0);
        if (!withNoc) {
            page->setNoc(pdf());  // picking a document takes its message away at once
            QVERIFY(!page->fieldErrors().contains(u"noc_file"_qs));
        }
    }

    void fee_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("button");
        // The terms give two free IDs: one or two rows cost nothing, and a third row costs one fee
        // of 1,000.00.
        QTest::newRow("one row, free") << 1 << "Free with your package" << "Submit request";
        QTest::newRow("two rows, free") << 2 << "Free with your package" << "Submit request";
        // "&&" is Qt's escape for a literal & in button text, so the button reads "Submit & pay
        // fee".
        QTest::newRow("three rows") << 3 << "LKR 1,000.00" << "Submit && pay fee";
    }

    void fee()
    {
        QFETCH(int, rows);
        QFETCH(QString, fee);
        QFETCH(QString, button);
        open();
        // Empty strings are enough to make the rows, since the fee depends only on how many rows
        // there are.
        fill(QStringList(rows, QString()));
        QCOMPARE(child<QLabel>(page, "feeValue")->text(), fee);
        QCOMPARE(child<QPushButton>(page, "submitRequest")->text(), button);
        // The note is built from the fee terms: the per-ID fee, the free count and the package
        // name.
        QCOMPARE(child<QLabel>(page, "feeNote")->text(),
                 u"LKR 1,000.00 registration fee per Sender ID · 2 free with your Gold. Pay by bank transfer and upload the slip."_qs);
    }

    // The document is judged by its name's extension only: whatever its bytes, a file the
    // picker takes is sent as it is.
    void pickedNocIsSentAsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pdf holding text") << "noc.pdf" << QByteArray("just some text");
        QTest::newRow("png bytes named jpg") << "scan.jpg" << QByteArray("\x89PNG\r\n\x1a\n....", 12);
        QTest::newRow("upper-case extension") << "SCAN.PDF" << QByteArray("%PDF-1.7");
    }
    void pickedNocIsSentAsItIs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        // The file is written under its row's name, so the picker sees the exact name and
        // extension.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile out(dir.filePath(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        open();
        chooser.paths = {out.fileName()};
        // Clicking the document box opens a modal; its sourceFiles button asks the scripted
        // chooser for a path.
        QTest::mouseClick(child<QWidget>(page, "nocBox"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        QApplication::processEvents();
        QTest::mouseClick(f->nav->overlays()->topModal()->findChild<QPushButton*>(u"sourceFiles"_qs), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->noc().has_value(); }));
        // No message overlay appears, so the file was taken without a complaint.
        QCOMPARE(messageText(*f), QString());

        fill({u"GOOD"_qs});
        answerWith(FakeResponse::json(Json{{"message", "ok"}}));
        QTest::mouseClick(child<QPushButton>(page, "submitRequest"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", at("/sender-ids")) == 1; }));
        const auto sent = f->requestsTo("POST", at("/sender-ids"));
        QCOMPARE(sent.size(), size_t(1));
        // Finds the multipart part named noc_file; both its file name and its bytes must match
        // what was written.
        const auto noc = std::find_if(sent[0].parts.begin(), sent[0].parts.end(),
                                      [](const auto& part) { return part.name == "noc_file"; });
        QVERIFY(noc != sent[0].parts.end());
        QCOMPARE(QString::fromUtf8(noc->fileName), name);
        QCOMPARE(noc->data, bytes);
    }

    void serviceErrorsAndRemoval()
    {
        open();
        fill({u"AAA"_qs, u"BBB"_qs, u"CCC"_qs});
        page->setNoc(pdf());
        // Only the sender_id keys land on rows: sender_ids.1.type leaves row 1 clear. The box
        // shows "Bad type." once even though two keys carry it.
        answerWith(errorAnswer(422, "validation", "The first is taken.",
                               Json{{"sender_ids.0.sender_id", {"The first is taken."}},
                                    {"sender_ids.2.sender_id", {"The third is taken."}},
                                    {"sender_id", {"Check the IDs."}},
                                    {"noc_file", {"Unsigned letter."}},
                                    {"sender_ids.1.type", {"Bad type."}},
                                    {"sender_ids", {"Bad type."}},
                                    {"other", {"Try later."}}}));
        submitAndWait();
        // Row 0 shows the message of its own numbered key.
        QCOMPARE(page->rowError(0).value_or(QString()), u"The first is taken."_qs);
        QCOMPARE(page->rowError(1), std::nullopt);
        QCOMPARE(page->rowError(2).value_or(QString()), u"The third is taken."_qs);
        QCOMPARE(page->fieldErrors().value(u"noc_file"_qs), u"Unsigned letter."_qs);
        QCOMPARE(child<ui::AlertBox>(page, "requestError")->messageLabel()->text(),
                 u"The first is taken.\nBad type.\nTry later."_qs);

        // The removed row's errors go; later ones move up with their rows.
        page->removeRow(1);
        QCOMPARE(page->rowError(0).value_or(QString()), u"The first is taken."_qs);
        QCOMPARE(page->rowError(1).value_or(QString()), u"The third is taken."_qs);
        // Removing the first row also removes the error held under the bare sender_id key.
        page->removeRow(0);
        // "sender_id" went with the first row: the former third row shows only its own.
        QCOMPARE(page->rowError(0).value_or(QString()), u"The third is taken."_qs);
        QVERIFY(!page->fieldErrors().contains(u"sender_id"_qs));
    }

    void firstRowTakesSenderIdKey()
    {
        open();
        fill({u"AAA"_qs});
        page->setNoc(pdf());
        // With a single row, the bare sender_id key lands on row 0.
        answerWith(errorAnswer(422, "validation", "Check the IDs.", Json{{"sender_id", {"Check the IDs."}}}));
        submitAndWait();
        QCOMPARE(page->rowError(0).value_or(QString()), u"Check the IDs."_qs);
    }

    void sessionEnded()
    {
        open();
        fill({u"AAA"_qs});
        page->setNoc(pdf());
        answerWith(errorAnswer(401, "unauthenticated", "Unauthenticated."));
        QTest::mouseClick(child<QPushButton>(page, "submitRequest"), Qt::LeftButton);
        // A 401 returns to sign-in; there is no busy wait because the page goes away.
        QVERIFY(f->waitFor<ui::LoginPage>());
    }

    void otherFailure()
    {
        open();
        fill({u"AAA"_qs});
        page->setNoc(pdf());
        // A non-JSON 500 answer must still set the error and show the alert.
        answerWith(FakeResponse::text(500, "<html>oops</html>", "text/html"));
        submitAndWait();
        QVERIFY(page->error());
        QVERIFY(child<ui::AlertBox>(page, "requestError")->isVisibleTo(page));
    }

    void wireForm()
    {
        open();
        // Blanks around an ID are trimmed, but its case is kept, as "Cd2" shows.
        fill({u" AB1 "_qs, u"Cd2"_qs});
        page->setRowType(1, u"Promotional"_qs);
        page->descriptionInput(1)->setText(u"  promos "_qs);
        page->setNoc(pdf());
        answerWith(FakeResponse::json(Json{{"message", "ok"}}));
        // Enter submits too, once.
        QTest::keyClick(page->descriptionInput(1), Qt::Key_Return);
        // The second Return comes while the first submit is in flight; the count of 1 and the spin
        // that follows show no second post.
        QTest::keyClick(page->descriptionInput(1), Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", at("/sender-ids")) == 1; }));
        test::spin(100);
        const auto sent = f->requestsTo("POST", at("/sender-ids"));
        QCOMPARE(sent.size(), size_t(1));
        QStringList names, values;
        for (const auto& part : sent[0].parts) {
            names << QString::fromUtf8(part.name);
            // A file part is recorded by its file name and the other parts by their text.
            values << (part.hasFileName ? QString::fromUtf8(part.fileName) : QString::fromUtf8(part.data));
        }
        // Row 0 sends no description part because none was entered, and its type is
        // "Transactional" without being set; row 1's description is trimmed to "promos".
        QCOMPARE(names, (QStringList{"sender_ids[0][sender_id]", "sender_ids[0][type]", "sender_ids[1][sender_id]",
                                     "sender_ids[1][type]", "sender_ids[1][description]", "noc_file"}));
        QCOMPARE(values, (QStringList{"AB1", "Transactional", "Cd2", "Promotional", "promos", "noc.pdf"}));
    }

    // From the list: without an invoice the page closes with the fallback message and the list
    // reloads; with one the payment page takes its place.
    void outcome_data()
    {
        QTest::addColumn<bool>("withInvoice");
        QTest::newRow("no invoice") << false;
        QTest::newRow("invoice") << true;
    }

    void outcome()
    {
        QFETCH(bool, withInvoice);
        // Builds its own fixture because this flow starts from the sender ID list, not from the
        // request page.
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/sender-ids"), FakeResponse::json(Json::array()));
        f->service.route("GET", at("/sender-id-fees/info"), FakeResponse::json(Json{{"fee_per_sender_id", 1000}}));
        // Routed so the payment page can load invoice 41 after the submit.
        f->service.route("GET", at("/sender-id-fees/invoices/41"),
                         FakeResponse::json(Json{{"invoice", {{"id", 41}, {"invoice_number", "SF-41"}, {"status", "unpaid"}}}}));
        // An empty message makes the page fall back to its own text.
        Json answer = {{"message", ""}};
        if (withInvoice)
            answer["invoice"] = {{"id", 41}, {"invoice_number", "SF-41"}, {"amount", 1000}, {"status", "unpaid"}};
        answerWith(FakeResponse::json(answer));
        f->signIn();
        auto* list = new ui::SenderIdsPage(f->session.get());
        f->nav->resetTo(list);
        QVERIFY(test::waitUntil([&] { return list->items().has_value(); }));
        QApplication::processEvents();
        // Two clicks on the request button; the depth of 2 below shows only one request page was
        // pushed.
        QTest::mouseClick(list->scaffold()->findChild<QWidget*>(u"requestSenderId"_qs), Qt::LeftButton);
        QTest::mouseClick(list->scaffold()->findChild<QWidget*>(u"requestSenderId"_qs), Qt::LeftButton);
        page = f->waitFor<RequestSenderIdPage>();
        QVERIFY(page);
        QCOMPARE(f->nav->depth(), 2);
        fill({u"AAA"_qs});
        page->setNoc(pdf());
        // Reads are counted before the submit, so the later wait can see a fresh one.
        const int listReads = f->service.count("GET", at("/sender-ids"));
        QTest::mouseClick(child<QPushButton>(page, "submitRequest"), Qt::LeftButton);
        if (withInvoice) {
            auto* pay = f->waitFor<ui::SenderIdPaymentPage>();
            QVERIFY(pay);
            // The payment page takes the request page's place instead of stacking on top of it.
            QCOMPARE(f->nav->depth(), 2);
            QVERIFY(test::waitUntil([&] { return pay->invoice().has_value(); }));
            QVERIFY(child<ui::AlertBox>(pay, "requestReceived"));
        } else {
            // Without an invoice the page closes back to the list, and the fallback message
            // appears.
            QVERIFY(test::waitUntil([&] { return f->top() == list; }));
            QVERIFY(test::waitUntil([&] {
                return messageText(*f) == u"Your request is processing. We will notify you upon approval."_qs;
            }));
        }
        // The list reloads (the write makes it ask the service again).
        QVERIFY(test::waitUntil([&] { return f->service.count("GET", at("/sender-ids")) > listReads; }));
    }
};

QTEST_MAIN(TestRequestSenderIdPage)
#include "tst_request_sender_id_page.moc"
