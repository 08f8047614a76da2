/*
 * Drives the bank recharge page against a scripted fake service held in a Fixture, one fresh
 * fixture per test. open() routes the bank-information GET to whatever the answer field holds when
 * each request arrives, routes a default slip POST, signs in, shows the page and waits for its
 * information to load. pickSlip writes a small PDF and chooses it through the page's source sheet,
 * pressUpload clicks the upload button, and sentParts reads back the form fields of the last POST.
 * The file chooser and clipboard are swapped once for scripted and recording ones shared by every
 * test, and cleanup drops the fixture after each test. The tests cover amount filtering and
 * limits, what is sent, how server errors are split between fields, keyboard use and accessible
 * names, recent slips, copying, the slip hint, the note's length and retrying a failed load.
 */
#include "screens/bank_recharge_page.h"

#include "support/page_fixture.h"
#include "support/keyboard.h"
#include "toolkit/accessibility.h"
#include "platform/gui/file_chooser.h"
#include "recording_clipboard.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/payment_cards.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QAccessible>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::BankRechargePage;

namespace {

// An answer that never comes: the connection closes under the request.
FakeResponse dropped()
{
    FakeResponse r;
    r.drop = true;
    return r;
}

// Text of the named label, but only while it is visible within root; a missing or hidden label
// both give an empty string, so a test expecting no message accepts either.
QString shown(const QWidget* root, const char* name)
{
    auto* l = child<QLabel>(root, name);
    return l && l->isVisibleTo(root) ? l->text() : QString();
}

// The bank-information answer; a max of 0 is what the amountChecks "no maximum" row sends.
// slip_rules is added only for a non-null rules value, so the "defaults" hint row (JSON null)
// sends no rules key at all.
Json bankInfo(double min = 1000, double max = 100000, Json recent = Json::array(), Json rules = nullptr)
{
    Json j = {{"bank_account", {{"account_name", "Vornix (Pvt) Ltd"}, {"bank_name", "Harbour Bank"}, {"branch", "Colombo 03"},
                                {"account_number", "1000 4521 8890"}}},
              {"min_amount", min}, {"max_amount", max}, {"recent", recent}};
    if (!rules.is_null())
        j["slip_rules"] = rules;
    return j;
}

// Empty when no message overlay is up or it has no messageText label, so waitUntil can poll this
// before a message appears.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

}

// Test fields outlive single tests: chooser, board and dir are set up once, while f and page are
// replaced by each open(). page is a QPointer, so it turns null rather than dangling once the page
// object is destroyed.
class TestBankRechargePage : public QObject {
    Q_OBJECT
    platform::ScriptedFileChooser chooser;
    test::RecordingClipboard board;
    QTemporaryDir dir;
    std::unique_ptr<Fixture> f;
    QPointer<BankRechargePage> page;
    // Read by the GET route at every request, so assigning it later changes what the next load or
    // reload returns.
    Json answer;
    // The slip upload path, used both to route the POST and to count and inspect what was sent to
    // it.
    const QString post = at("/billing/recharge/slip");

    void open(Json info = bankInfo(), std::optional<qint64> amount = std::nullopt)
    {
        // Stored before routing because the route lambda reads this->answer at call time rather
        // than a copy taken now.
        answer = std::move(info);
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/billing/recharge/bank"), [this](const RecordedRequest&) { return FakeResponse::json(answer); });
        f->service.route("POST", post, FakeResponse::json(201, Json{{"message", "Bank slip uploaded."}}));
        f->signIn();
        // amount is passed through as the page's prefill; nullopt leaves the field empty.
        page = new BankRechargePage(f->session.get(), amount);
        f->nav->resetTo(page);
        // Waits for the first GET to land so every test starts on a loaded page.
        QVERIFY(test::waitUntil([&] { return page->info().has_value(); }));
        test::spin(30);
    }

    // Picks a small PDF through the real picker: the source sheet, then the files entry.
    void pickSlip()
    {
        // Written into the temporary directory; only the file name later appears in the sent
        // parts, not these bytes.
        const QString file = dir.filePath(u"slip.pdf"_qs);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 slip");
        out.close();
        // The scripted chooser answers the next pick with exactly this file.
        chooser.paths = {file};
        // Clicking the slip tile opens the source sheet as a modal on the overlay host; the files
        // entry is then clicked on that modal.
        QTest::mouseClick(child<QWidget>(page, "slipBox"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        QApplication::processEvents();
        QTest::mouseClick(f->nav->overlays()->topModal()->findChild<QPushButton*>(u"sourceFiles"_qs), Qt::LeftButton);
        // The pick is done only once the page reports a slip.
        QVERIFY(test::waitUntil([&] { return page->slip().has_value(); }));
    }

    void pressUpload()
    {
        QTest::mouseClick(child<QPushButton>(page, "uploadSlip"), Qt::LeftButton);
        // One pass of queued events so checks of errors or sent requests see the page's reaction
        // to the click.
        QApplication::processEvents();
    }

    // Maps each part's name to its file name for file parts and to its data otherwise, so the slip
    // part compares against "slip.pdf". Returns an empty map when nothing was posted; QMap keeps
    // the names sorted, which fixes the key order uploadSends compares.
    QMap<QString, QByteArray> sentParts() const
    {
        QMap<QString, QByteArray> parts;
        const auto sent = f->requestsTo("POST", post);
        if (sent.empty())
            return parts;
        for (const auto& part : sent.back().parts)
            parts.insert(QString::fromUtf8(part.name), part.hasFileName ? part.fileName : part.data);
        return parts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Services are replaced before any page exists, so every page created later picks up the
        // scripted chooser and recording clipboard.
        initTestEnvironment();
        toolkit::Accessibility::install();
        ui::services().fileChooser = &chooser;
        ui::services().clipboard = &board;
        QVERIFY(dir.isValid());
    }

    // Drops the fixture after each test and data row, so the next open() starts from a new session
    // and service.
    void cleanup() { f.reset(); }

    void prefill_data()
    {
        QTest::addColumn<std::optional<qint64>>("amount");
        QTest::addColumn<QString>("text");
        // The prefill appears as plain digits, without grouping or cents.
        QTest::newRow("from the recharge page") << std::optional<qint64>(5000) << "5000";
        QTest::newRow("none") << std::optional<qint64>() << "";
    }

    void prefill()
    {
        QFETCH(std::optional<qint64>, amount);
        QFETCH(QString, text);
        open(bankInfo(), amount);
        QCOMPARE(page->amountField()->text(), text);
        // The minimum line comes from bankInfo's default min of 1000, formatted with grouping and
        // two decimals.
        QCOMPARE(shown(page, "amountLine"), u"Minimum LKR 1,000.00"_qs);
    }

    // Typed or pasted, only digits and "." stay.
    void amountKeepsDigits()
    {
        open();
        auto* field = page->amountField();
        field->setFocus();
        // Letters, the space and the comma are dropped, leaving "5000.5".
        QTest::keyClicks(field, u"LKR 5,000.5x"_qs);
        QCOMPARE(field->text(), u"5000.5"_qs);
        field->clear();
        QGuiApplication::clipboard()->setText(u"LKR 5,000"_qs);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), u"5000"_qs);
    }

    // Rows are text typed, the server maximum, the expected amount error (empty when none) and the
    // amount part expected in the POST. "1.2.3" counts as no amount at all; "100000.004" rounds to
    // 100000.00 before the maximum check and passes, while "100000.01" is one cent over; a max of
    // 0.0 lifts the limit so 2500000 is sent.
    void amountChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("sent");
        const QString enter = u"Enter the amount you transferred."_qs;
        QTest::newRow("empty") << "" << 100000.0 << enter << QByteArray();
        QTest::newRow("zero") << "0" << 100000.0 << enter << QByteArray();
        QTest::newRow("lone full stop") << "." << 100000.0 << enter << QByteArray();
        QTest::newRow("two full stops") << "1.2.3" << 100000.0 << enter << QByteArray();
        QTest::newRow("under the minimum") << "999.99" << 100000.0 << "The minimum is LKR 1,000.00." << QByteArray();
        QTest::newRow("the minimum") << "1000" << 100000.0 << "" << QByteArray("1000.00");
        QTest::newRow("a cent over the maximum") << "100000.01" << 100000.0
                                                 << "For more than LKR 100,000.00, please contact VORNIX." << QByteArray();
        QTest::newRow("the maximum") << "100000" << 100000.0 << "" << QByteArray("100000.00");
        QTest::newRow("rounded to cents first") << "100000.004" << 100000.0 << "" << QByteArray("100000.00");
        QTest::newRow("no maximum") << "2500000" << 0.0 << "" << QByteArray("2500000.00");
    }

    void amountChecks()
    {
        QFETCH(QString, text);
        QFETCH(double, max);
        QFETCH(QString, error);
        QFETCH(QByteArray, sent);
        open(bankInfo(1000, max));
        // A slip is attached first so the amount is the only thing that can block the upload.
        pickSlip();
        page->amountField()->setText(text);
        pressUpload();
        if (!error.isEmpty()) {
            QCOMPARE(page->amountError(), std::optional<QString>(error));
            QCOMPARE(shown(page, "amountLine"), error);
            // Gives any request time to go out before asserting that none did.
            test::spin(100);
            QCOMPARE(f->service.count("POST", post), 0);
            // Editing the field takes the message away.
            QTest::keyClicks(page->amountField(), u"5"_qs);
            QVERIFY(!page->amountError());
            return;
        }
        // Until the reload after the upload has drawn: the page is not closed under it.
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", post) == 1 && !page->busy(); }));
        QCOMPARE(sentParts().value(u"amount"_qs), sent);
    }

    void slipMissing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("amountError");
        QTest::newRow("valid amount") << "5000" << false;
        QTest::newRow("no amount") << "" << true;
    }

    // No slip is picked: the slip error always appears, and the amount error only when the amount
    // is empty; either way nothing is posted.
    void slipMissing()
    {
        QFETCH(QString, text);
        QFETCH(bool, amountError);
        open();
        page->amountField()->setText(text);
        pressUpload();
        QCOMPARE(page->slipError(), std::optional<QString>(u"Please attach your bank slip."_qs));
        QCOMPARE(page->amountError().has_value(), amountError);
        test::spin(100);
        QCOMPARE(f->service.count("POST", post), 0);
    }

    void uploadSends_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("sentNote");
        QTest::newRow("note trimmed") << "  ref 12  " << QStringList{"amount", "note", "slip"} << QByteArray("ref 12");
        QTest::newRow("blank note left out") << "   " << QStringList{"amount", "slip"} << QByteArray();
    }

    void uploadSends()
    {
        QFETCH(QString, note);
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, sentNote);
        open(bankInfo(), 5000);
        // Replaces the POST route so the upload changes answer to include a pending slip; the
        // reload that follows then returns it, which is what the review card and pill below
        // reflect.
        f->service.route("POST", post, [this](const RecordedRequest&) {
            answer = bankInfo(1000, 100000, Json::array({{{"amount", 5000}, {"status", "pending"}}}));
            return FakeResponse::json(201, Json{{"message", "Slip received, thank you."}});
        });
        pickSlip();
        QTest::keyClicks(page->findChild<QPlainTextEdit*>(u"slipNote"_qs), note);
        pressUpload();
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", post) == 1 && !page->busy(); }));
        const auto parts = sentParts();
        // A note of only spaces trims to nothing and is left out, so only amount and slip are
        // sent.
        QCOMPARE(parts.keys(), fields);
        QCOMPARE(parts.value(u"amount"_qs), QByteArray("5000.00"));
        QCOMPARE(parts.value(u"note"_qs), sentNote);
        QCOMPARE(parts.value(u"slip"_qs), QByteArray("slip.pdf"));
        // The form is emptied and the fresh information shows the slip under review.
        QVERIFY(test::waitUntil([&] { return page->findChild<ui::PaymentStateCard*>() != nullptr; }));
        QCOMPARE(page->findChild<ui::PaymentStateCard*>()->title(), u"Bank slip under review"_qs);
        QCOMPARE(page->amountField()->text(), QString());
        QCOMPARE(page->findChild<QPlainTextEdit*>(u"slipNote"_qs)->toPlainText(), QString());
        QVERIFY(!page->slip());
        QCOMPARE(messageText(*f), u"Slip received, thank you."_qs);
        QCOMPARE(page->findChild<ui::StatusPill*>(u"recentPill"_qs)->label(), u"Under review"_qs);
    }

    // The whole upload by key events alone: the amount, Tab to the slip tile, Enter opens the
    // picker, the files entry with Space, Tab on to the button, which sends once. The inputs carry
    // their captions' names and the tile is a button named by its title.
    void uploadByKeyboard()
    {
        open();
        // Key events go to the focus widget, which needs the window active.
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        const QString file = dir.filePath(u"slip.pdf"_qs);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 slip");
        out.close();
        chooser.paths = {file};
        auto* box = child<QWidget>(page, "slipBox");
        auto* note = page->findChild<QPlainTextEdit*>(u"slipNote"_qs);
        QCOMPARE(page->amountField()->accessibleName(), u"Amount transferred (LKR)"_qs);
        QCOMPARE(note->accessibleName(), u"Note (optional)"_qs);
        QCOMPARE(box->accessibleName(), u"Attach bank slip"_qs);
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::Button);

        QVERIFY(test::tabTo(f->window.get(), page->amountField()));
        QTest::keyClicks(page->amountField(), u"5000"_qs);
        QTest::keyClick(page->amountField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box);
        // Saves a screenshot of the focused tile only when the grab directory variable is set.
        if (!qEnvironmentVariableIsEmpty("VORNIX_GRAB_DIR"))
            f->window->grab().save(qEnvironmentVariable("VORNIX_GRAB_DIR") + QStringLiteral("/slip_focus.png"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return f->nav->overlays()->topModal() != nullptr; }));
        auto* files = f->nav->overlays()->topModal()->findChild<QPushButton*>(u"sourceFiles"_qs);
        QVERIFY(test::tabTo(f->window.get(), files));
        QTest::keyClick(files, Qt::Key_Space);
        QVERIFY(test::waitUntil([&] { return page->slip().has_value(); }));
        auto* button = child<QPushButton>(page, "uploadSlip");
        QVERIFY(test::tabTo(f->window.get(), button));
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", post) == 1 && !page->busy(); }));
        QCOMPARE(sentParts().value(u"slip"_qs), QByteArray("slip.pdf"));
        // After a further wait the count is still one, so a single Space press sends a single
        // upload.
        test::spin(50);
        QCOMPARE(f->service.count("POST", post), 1);
        QVERIFY(QApplication::focusWidget() != nullptr);
    }

    // A missing slip is said with the tile; the amount's error with its input.
    void errorsTiedToTheirFields()
    {
        open();
        pressUpload();
        QCOMPARE(child<QWidget>(page, "slipBox")->accessibleDescription(), u"Please attach your bank slip."_qs);
        QCOMPARE(page->amountField()->accessibleDescription(), u"Enter the amount you transferred."_qs);
        QTest::keyClicks(page->amountField(), u"5000"_qs);
        // Fixes the amount but still has no slip, so the amount's description clears while the
        // slip error stays.
        pressUpload();
        QCOMPARE(page->amountField()->accessibleDescription(), QString());
    }

    // Rows are the status (0 meaning a dropped connection), the server's field errors, and the
    // text expected under the amount, under the slip and in the form box. Amount and slip errors
    // go to their own fields; errors for other fields such as note and bank are joined by newlines
    // in the box; with no field errors the server message or a connection message shows there.
    void uploadFails_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("amountError");
        QTest::addColumn<QString>("slipError");
        QTest::addColumn<QString>("formError");
        QTest::newRow("amount field") << 422 << R"({"amount": ["The amount must be between LKR 1,000 and LKR 500,000."]})"
                                      << "The amount must be between LKR 1,000 and LKR 500,000." << "" << "";
        QTest::newRow("slip field") << 422 << R"({"slip": ["The slip must be an image."]})" << ""
                                    << "The slip must be an image." << "";
        QTest::newRow("note and others in the box")
            << 422 << R"({"note": ["The note is too long."], "amount": ["Too small."], "bank": ["Unknown bank."]})"
            << "Too small." << "" << "The note is too long.\nUnknown bank.";
        QTest::newRow("message only") << 403 << "null" << "" << "" << "Slips are closed today.";
        QTest::newRow("unreachable") << 0 << "null" << "" << "" << "Couldn't reach VORNIX. Check your connection.";
    }

    void uploadFails()
    {
        QFETCH(int, kind);
        QFETCH(QString, errors);
        QFETCH(QString, amountError);
        QFETCH(QString, slipError);
        QFETCH(QString, formError);
        open(bankInfo(), 5000);
        // kind 0 uses dropped(); any other kind answers with that status, a message and the row's
        // parsed errors.
        f->service.route("POST", post,
                         kind == 0 ? dropped()
                                   : errorAnswer(kind, "refused", "Slips are closed today.", Json::parse(errors.toStdString())));
        pickSlip();
        QTest::keyClicks(page->findChild<QPlainTextEdit*>(u"slipNote"_qs), u"ref 12"_qs);
        pressUpload();
        // Qt sends a request again once when the connection closed under it.
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", post) >= 1 && !page->busy(); }));
        QCOMPARE(page->amountError().value_or(QString()), amountError);
        QCOMPARE(page->slipError().value_or(QString()), slipError);
        QCOMPARE(page->formError().value_or(QString()), formError);
        auto* box = child<ui::AlertBox>(page, "formError");
        // The box's text counts only while it is visible, so an empty formError also checks the
        // box is hidden.
        QCOMPARE(box->isVisibleTo(page) ? box->messageLabel()->text() : QString(), formError);
        // What was chosen and typed stays for another try.
        QVERIFY(page->slip());
        QCOMPARE(page->amountField()->text(), u"5000"_qs);
        QCOMPARE(page->findChild<QPlainTextEdit*>(u"slipNote"_qs)->toPlainText(), u"ref 12"_qs);
    }

    void recentPills()
    {
        // Three slips: a rejected one with a review note, an approved one with an invoice number
        // and upload time, and a pending one below the minimum. Pills follow the given order, only
        // the rejected slip gives a note and only the approved one a detail line, and the pending
        // slip sets the review card.
        open(bankInfo(1000, 100000,
                      Json::array({{{"amount", 2500}, {"status", "rejected"}, {"review_note", "The slip is not readable."}},
                                   {{"amount", 5000}, {"status", "approved"}, {"invoice_number", "INV-2025-0104"},
                                    {"uploaded_at", "2025-03-02 15:05:00"}},
                                   {{"amount", 700}, {"status", "pending"}}})));
        QStringList pills;
        for (auto* pill : page->findChildren<ui::StatusPill*>(u"recentPill"_qs))
            pills << pill->label();
        QCOMPARE(pills, (QStringList{"Rejected", "Added", "Under review"}));
        QStringList notes, lines;
        for (auto* l : page->findChildren<QLabel*>(u"recentNote"_qs))
            notes << l->text();
        for (auto* l : page->findChildren<QLabel*>(u"recentLine"_qs))
            lines << l->text();
        QCOMPARE(notes, QStringList{u"The slip is not readable."_qs});
        QCOMPARE(lines, QStringList{u"INV-2025-0104 · 2 Mar 2025, 3:05 PM"_qs});
        QCOMPARE(page->findChild<ui::PaymentStateCard*>()->title(), u"Bank slip under review"_qs);
    }

    void copyAccountNumber()
    {
        open();
        auto* card = page->findChild<ui::BankDetailsCard*>();
        QVERIFY(card);
        // Only the account number has a copy button, and the card shows no amount row.
        QCOMPARE(card->findChildren<QToolButton*>().size(), 1);
        QVERIFY(!card->findChild<QWidget*>(u"bankRowAmount"_qs));
        board.copied.clear();
        QTest::mouseClick(child<QToolButton>(card, "copyAccountno"), Qt::LeftButton);
        QCOMPARE(board.copied, QStringList{u"1000 4521 8890"_qs});
        QVERIFY(test::waitUntil([&] { return messageText(*f) == u"Account no. copied"_qs; }));
    }

    // The hint lists the allowed types in upper case and the size limit: 1023 KB stays in KB, 1024
    // KB is 1 MB, and 1536 KB rounds up to 2 MB. A max_kb of -1 or an empty type list falls back
    // to the default types and 5 MB.
    void hint_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("hint");
        QTest::newRow("defaults") << "null" << "JPG, JPEG, PNG, WEBP, PDF · up to 5 MB";
        QTest::newRow("500 KB") << R"({"max_kb": 500, "mimes": ["jpg"]})" << "JPG · up to 500 KB";
        QTest::newRow("1023 KB") << R"({"max_kb": 1023, "mimes": ["jpg"]})" << "JPG · up to 1023 KB";
        QTest::newRow("1 MB") << R"({"max_kb": 1024, "mimes": ["pdf"]})" << "PDF · up to 1 MB";
        QTest::newRow("1.5 MB rounds up") << R"({"max_kb": 1536, "mimes": ["pdf", "PNG"]})" << "PDF, PNG · up to 2 MB";
        QTest::newRow("5 MB") << R"({"max_kb": 5120, "mimes": ["webp"]})" << "WEBP · up to 5 MB";
        QTest::newRow("no limit") << R"({"max_kb": -1})" << "JPG, JPEG, PNG, WEBP, PDF · up to 5 MB";
        QTest::newRow("empty list") << R"({"mimes": []})" << "JPG, JPEG, PNG, WEBP, PDF · up to 5 MB";
    }

    void hint()
    {
        QFETCH(QString, rules);
        QFETCH(QString, hint);
        open(bankInfo(1000, 100000, Json::array(), Json::parse(rules.toStdString())));
        QCOMPARE(child<QWidget>(page, "slipBox")->property("shownHint").toString(), hint);
    }

    void noteStopsAt500CodePoints()
    {
        open();
        auto* note = page->findChild<QPlainTextEdit*>(u"slipNote"_qs);
        // 499 letters and two characters outside the BMP: the second is cut whole.
        note->setPlainText(QString(499, u'a') + QString::fromUcs4(U"\U0001F600\U0001F600"));
        QCOMPARE(note->toPlainText(), QString(499, u'a') + QString::fromUcs4(U"\U0001F600"));
        QCOMPARE(shown(page, "noteCounter"), u"500/500"_qs);
    }

    void loadFails()
    {
        // Builds the fixture by hand instead of open(), so the first GET fails with a 503 before
        // any answer is set.
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/billing/recharge/bank"), errorAnswer(503, nullptr, "Down"));
        f->signIn();
        page = new BankRechargePage(f->session.get());
        f->nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->loadError().has_value(); }));
        QCOMPARE(*page->loadError(), u"VORNIX is having a problem right now. Please try again shortly."_qs);
        // Routes a working answer before Retry so the second GET loads the page.
        answer = bankInfo();
        f->service.route("GET", at("/billing/recharge/bank"), [this](const RecordedRequest&) { return FakeResponse::json(answer); });
        QTest::mouseClick(child<QWidget>(page, "retryButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->info().has_value(); }));
    }
};

QTEST_MAIN(TestBankRechargePage)
#include "tst_bank_recharge_page.moc"
