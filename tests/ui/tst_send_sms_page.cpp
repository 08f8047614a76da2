/*
 * Drives the SMS send page through its fixture as a user would. Each case signs in, serves a fake
 * sender list and opens the page. It then types, clicks or presses keys and checks the visible
 * errors, the confirm sheet, the focus and the requests the fake service recorded. The Send helper
 * owns the fixture and the page and bundles the steps the cases repeat: fill the form, pick a
 * sender from the picker sheet, press send, wait for the confirm sheet and count POSTs. A send
 * reaches the service only from the confirm sheet's confirm button, so most cases use the post
 * count to show whether that gate held.
 */
#include "support/page_fixture.h"
#include "drawn_glyphs.h"
#include "screens/login_page.h"
#include "screens/send_sms_page.h"
#include "screens/unlock_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QtTest>

using namespace vornix;
using namespace page_test;

namespace {

// Builds the senders payload in the shape the page reads: one array of id and sender_id entries
// per kind.
Json senders(Json transactional, Json promotional)
{
    return {{"transactional", std::move(transactional)}, {"promotional", std::move(promotional)}};
}

// Id 7 sits in both kinds under the same sender_id, while id 8 is transactional only;
// kindSwitchClearsTheSender relies on id 7 being valid in both lists.
const Json kSenders = senders(Json::array({{{"id", 7}, {"sender_id", "LankaSpice"}}, {{"id", 8}, {"sender_id", "SpiceAlerts"}}}),
                              Json::array({{{"id", 7}, {"sender_id", "LankaSpice"}}}));

// Events are processed first, so a widget just shown has its final geometry before the click lands
// at its centre; a failed QVERIFY here returns from this helper only, and the caller goes on.
void clickOn(QWidget* w)
{
    QVERIFY(w);
    QApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Per-test harness around one SendSmsPage; page stays null until show() runs.
struct Send {
    Fixture f;
    ui::SendSmsPage* page = nullptr;

    // Signs in, then routes the senders GET before the page exists, so the page's first load meets
    // the given answer; open=false leaves room to change routes before show().
    explicit Send(Json answer = kSenders, bool open = true)
    {
        f.signIn();
        f.service.route("GET", at("/sms/senders"), FakeResponse::json(answer));
        if (open)
            show();
    }
    void show()
    {
        page = new ui::SendSmsPage(f.session.get());
        f.nav->resetTo(page);
        // Every case starts with the first load finished; a failure here returns from show() only.
        QVERIFY(test::waitUntil([&] { return page->senders().has_value(); }));
    }
    QLineEdit* number() const { return page->findChild<QLineEdit*>(u"numberInput"_qs); }
    QPlainTextEdit* message() const { return page->findChild<QPlainTextEdit*>(u"messageEditor"_qs); }
    QLabel* label(const char* name) const { return page->findChild<QLabel*>(QString::fromLatin1(name)); }
    // Returns the label's text only while the label would be visible within the page, so a hidden
    // label holding stale text reads as empty, which is how the cases say "no error".
    QString shownError(const char* name) const
    {
        QLabel* l = label(name);
        return l && l->isVisibleTo(page) ? l->text() : QString();
    }
    // Sheets are looked up from the navigator, not from the page, since the picker and confirm
    // sheets are found there.
    QWidget* sheet(const char* name) const { return f.nav->findChild<QWidget*>(QString::fromLatin1(name)); }
    // Clicks the picker box, clicks the row whose accessible name equals senderId, then waits
    // until the page holds a sender; an unknown id clicks no row and the final wait fails.
    void pickSender(const QString& senderId)
    {
        clickOn(page->findChild<QWidget*>(u"pickerBox"_qs));
        QVERIFY(test::waitUntil([&] { return sheet("pickerSheet") != nullptr; }));
        for (auto* b : sheet("pickerSheet")->findChildren<QAbstractButton*>(u"pickerRow"_qs))
            if (b->accessibleName() == senderId) {
                clickOn(b);
                break;
            }
        QVERIFY(test::waitUntil([&] { return page->sender().has_value(); }));
    }
    // The number goes in by key clicks, so the field's input filtering applies, while the message
    // is set directly; an empty sender skips the picker, which the "no sender" rows need.
    void fill(const QString& num, const QString& sender, const QString& text)
    {
        number()->setFocus();
        QTest::keyClicks(number(), num);
        if (!sender.isEmpty())
            pickSender(sender);
        message()->setPlainText(text);
    }
    void pressSend() { clickOn(page->findChild<QWidget*>(u"sendButton"_qs)); }
    // The wait's result is ignored on purpose: cases that expect no sheet get null after 2000 ms
    // instead of a failure.
    QWidget* waitConfirm() const
    {
        test::waitUntil([&] { return sheet("confirmSheet") != nullptr; }, 2000);
        return sheet("confirmSheet");
    }
    // Reads the text of the overlay host's current message, or empty when no message shows.
    QString shownMessage() const
    {
        auto* m = f.nav->overlays()->message();
        return m ? m->findChild<QLabel*>(u"messageText"_qs)->text() : QString();
    }
    // Counts the POSTs the fake service recorded for the path.
    int posts(const char* path) const { return int(f.requestsTo("POST", at(path)).size()); }
};

}

class TestSendSmsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }

    // Each row types a number, optionally picks LankaSpice, sets the message and optionally
    // presses send, then gives the number the field kept, the three visible errors and whether the
    // confirm sheet opened.
    void fieldRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("press");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("numberError");
        QTest::addColumn<QString>("senderError");
        QTest::addColumn<QString>("messageError");
        QTest::addColumn<bool>("confirms");
        const QString invalid = u"Invalid Sri Lankan mobile number."_qs;
        // Nine digits show no number error while typing; the tenth character triggers it at once,
        // without pressing send.
        QTest::newRow("nine digits: no error yet") << "031234567" << false << "" << false << "031234567" << "" << ""
                                                   << "" << false;
        QTest::newRow("tenth character: error at once")
            << "0312345678" << false << "" << false << "0312345678" << invalid << "" << "" << false;
        // Blanks, dashes and letters are filtered out as they are typed, leaving ten digits that
        // pass and open the sheet.
        QTest::newRow("blanks, dashes and letters dropped")
            << "077 123-45ab67" << true << "Hi" << true << "0771234567" << "" << "" << "" << true;
        QTest::newRow("empty form: three errors, no sheet")
            << "" << false << "" << true << "" << "Enter the recipient number." << "Select a sender ID."
            << "Type a message." << false;
        // A four-digit number shows no error while typing but does once send is pressed.
        QTest::newRow("short number after a try") << "0712" << true << "Hi" << true << "0712" << invalid << "" << ""
                                                  << false;
        QTest::newRow("blank message") << "+94771234567" << true << "   " << true << "+94771234567" << "" << ""
                                       << "Type a message." << false;
        // 765 characters of 'a' (5 × 153) is the longest message accepted; the next row adds one
        // character, needs a sixth part and is refused.
        QTest::newRow("five parts go") << "0771234567" << true << QString(5 * 153, u'a') << true << "0771234567" << ""
                                       << "" << "" << true;
        QTest::newRow("six parts stop") << "0771234567" << true << QString(5 * 153 + 1, u'a') << true << "0771234567"
                                        << "" << "" << "Too long — maximum 5 pages." << false;
    }
    // No row posts anything: even rows that open the sheet never confirm, so the transactional
    // POST count stays zero.
    void fieldRules()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pick);
        QFETCH(QString, text);
        QFETCH(bool, press);
        QFETCH(QString, kept);
        QFETCH(QString, numberError);
        QFETCH(QString, senderError);
        QFETCH(QString, messageError);
        QFETCH(bool, confirms);
        Send s;
        s.fill(typed, pick ? u"LankaSpice"_qs : QString(), text);
        if (press)
            s.pressSend();
        QCOMPARE(s.number()->text(), kept);
        QCOMPARE(s.shownError("numberError"), numberError);
        QCOMPARE(s.shownError("pickerError"), senderError);
        QCOMPARE(s.shownError("messageError"), messageError);
        QCOMPARE(s.waitConfirm() != nullptr, confirms);
        QCOMPARE(s.posts("/sms/send/transactional"), 0);
    }

    // insert() acts as a paste: the blanks, dash, tab and newline drop out and the leading plus
    // stays.
    void pastedNumberKeepsDigitsAndPlus()
    {
        Send s;
        s.number()->setFocus();
        s.number()->insert(u"+94 77-123\t4567\n"_qs);
        QCOMPARE(s.number()->text(), u"+94771234567"_qs);
    }

    // An empty answer message leads the page to show its own success text, as the second row
    // expects; 71 copies of one character are expected to count as two Unicode parts.
    void sendsWhatWasConfirmed_data()
    {
        QTest::addColumn<bool>("promotional");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("transactional") << false << " Hello \n" << "1" << "Queued for delivery." << "Queued for delivery.";
        QTest::newRow("promotional, two Unicode parts")
            << true << QString(71, QChar(0x0DB8)) << "2 (Unicode)" << "" << "Message sent successfully.";
    }
    // The POST for the chosen kind is routed before sending, and the leading blank in the typed
    // number is dropped by the field, as the first confirm value shows.
    void sendsWhatWasConfirmed()
    {
        QFETCH(bool, promotional);
        QFETCH(QString, text);
        QFETCH(QString, pages);
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        Send s;
        const char* path = promotional ? "/sms/send/promotional" : "/sms/send/transactional";
        s.f.service.route("POST", at(path), FakeResponse::json(Json{{"message", answer.toStdString()}}));
        s.page->setPromotional(promotional);
        s.fill(u" 0771234567"_qs, u"LankaSpice"_qs, text);
        s.pressSend();
        QWidget* sheet = s.waitConfirm();
        QVERIFY(sheet);
        QStringList values;
        // The confirm rows are read in order: number, sender, parts.
        for (auto* l : sheet->findChildren<QLabel*>(u"confirmRowValue"_qs))
            values << l->text();
        QCOMPARE(values, (QStringList{u"0771234567"_qs, u"LankaSpice"_qs, pages}));
        clickOn(sheet->findChild<QWidget*>(u"confirmButton"_qs));
        // Waits for both the single POST and the end of sending, so the cleared fields are checked
        // only after the reply is handled.
        QVERIFY(test::waitUntil([&] { return s.posts(path) == 1 && !s.page->sending(); }));
        const Json body = s.f.requestsTo("POST", at(path)).front().json;
        QCOMPARE(QString::fromStdString(body["message"].get<std::string>()), text);  // as typed
        // The number goes out as the field holds it, while the message keeps its blanks and
        // newline.
        QCOMPARE(QString::fromStdString(body["phone_number"].get<std::string>()), u"0771234567"_qs);
        // sender_id carries the numeric id 7, not the sender's display string.
        QCOMPARE(body["sender_id"].get<qint64>(), 7);
        QCOMPARE(s.shownMessage(), shown);
        // What was sent is cleared and no error shows; the kind stays.
        QCOMPARE(s.number()->text(), QString());
        QCOMPARE(s.message()->toPlainText(), QString());
        QVERIFY(!s.page->sender());
        QCOMPARE(s.shownError("numberError"), QString());
        QCOMPARE(s.shownError("pickerError"), QString());
        QCOMPARE(s.shownError("messageError"), QString());
        QCOMPARE(s.page->promotional(), promotional);
    }

    void dismissedSheetSendsNothing_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("cancel") << false;
        QTest::newRow("tap outside") << true;
    }
    // Cancel and a tap outside must both leave the modal layer empty, post nothing and keep every
    // input; the spin gives any late send time to show in the count.
    void dismissedSheetSendsNothing()
    {
        QFETCH(bool, outside);
        Send s;
        s.fill(u"0771234567"_qs, u"LankaSpice"_qs, u"Hi"_qs);
        s.pressSend();
        QWidget* sheet = s.waitConfirm();
        QVERIFY(sheet);
        if (outside)
            QTest::mouseClick(s.f.nav->overlays()->topModal(), Qt::LeftButton, {}, QPoint(10, 10));
        else
            clickOn(sheet->findChild<QWidget*>(u"cancelButton"_qs));
        QVERIFY(test::waitUntil([&] { return !s.f.nav->overlays()->hasModal(); }));
        test::spin(50);
        QCOMPARE(s.posts("/sms/send/transactional"), 0);
        QCOMPARE(s.number()->text(), u"0771234567"_qs);
        QCOMPARE(s.message()->toPlainText(), u"Hi"_qs);
        QVERIFY(s.page->sender());
        // A second try opens the sheet again.
        s.pressSend();
        QVERIFY(s.waitConfirm());
    }

    // The POST is held, so the page stays in its sending state while the case tries to send again
    // by every route: send() with the sheet open, a second confirm click, and send() during
    // sending.
    void doubleSubmitGivesOnePost()
    {
        Send s;
        s.f.service.route("POST", at("/sms/send/transactional"), held(FakeResponse::json(Json{{"message", "ok"}})));
        s.fill(u"0771234567"_qs, u"LankaSpice"_qs, u"Hi"_qs);
        s.pressSend();
        s.page->send();  // while the sheet is open
        QWidget* sheet = s.waitConfirm();
        // QPointer because the first click may destroy the confirm button along with its sheet;
        // the second click happens only if the button survived.
        QPointer<QWidget> confirm = sheet->findChild<QWidget*>(u"confirmButton"_qs);
        clickOn(confirm);
        if (confirm)
            clickOn(confirm);
        // One held request shows that only a single send reached the service.
        QVERIFY(test::waitUntil([&] { return s.f.service.heldCount() == 1; }));
        QVERIFY(s.page->sending());
        // While sending, the button is disabled and relabelled, and the number field is read-only.
        auto* button = s.page->findChild<QPushButton*>(u"sendButton"_qs);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), u"Sending..."_qs);
        QVERIFY(s.number()->isReadOnly());
        // send() during sending must open no new sheet, checked after a short spin.
        s.page->send();
        test::spin(50);
        QVERIFY(!s.f.nav->overlays()->hasModal());
        // Lets the held answer through; the count is checked once sending has ended.
        s.f.service.releaseAll();
        QVERIFY(test::waitUntil([&] { return !s.page->sending(); }));
        test::spin(50);
        QCOMPARE(s.posts("/sms/send/transactional"), 1);
    }

    // One row answers with a 422 field error; the drop rows lose the answer by closing or by
    // resetting the connection.
    void failureKeepsInputs_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("shown");
        QTest::newRow("field error") << 422 << false << false << "The sender ID is not active.";
        // The service may have sent the SMS: the answer is lost, and it is never sent again.
        QTest::newRow("answer lost, connection closed")
            << 0 << true << false << "Couldn't reach VORNIX. Check your connection.";
        QTest::newRow("answer lost, connection reset")
            << 0 << true << true << "Couldn't reach VORNIX. Check your connection.";
    }
    void failureKeepsInputs()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, reset);
        QFETCH(QString, shown);
        Send s;
        // Starts from a 422 validation answer with a sender_id field error; the drop rows replace
        // it with an empty response that drops the connection, and the field row only sets the
        // status.
        FakeResponse r = errorAnswer(422, "validation_error", "The given data was invalid.",
                                     Json{{"sender_id", Json::array({"The sender ID is not active."})}});
        if (drop) {
            r = FakeResponse{};
            r.drop = true;
            r.reset = reset;
        } else {
            r.status = status;
        }
        s.f.service.route("POST", at("/sms/send/transactional"), r);
        s.fill(u"0771234567"_qs, u"LankaSpice"_qs, u"Hi"_qs);
        s.pressSend();
        clickOn(s.waitConfirm()->findChild<QWidget*>(u"confirmButton"_qs));
        QVERIFY(test::waitUntil([&] { return !s.shownMessage().isEmpty(); }, 8000));
        QCOMPARE(s.shownMessage(), shown);
        // After 200 ms the count is still one, so no failure leads to a repeat POST; inputs and
        // sender stay and the form is editable again.
        test::spin(200);
        QCOMPARE(s.posts("/sms/send/transactional"), 1);
        QCOMPARE(s.number()->text(), u"0771234567"_qs);
        QCOMPARE(s.message()->toPlainText(), u"Hi"_qs);
        QCOMPARE(s.page->sender()->id, 7);
        QVERIFY(!s.page->sending());
        QVERIFY(!s.number()->isReadOnly());
    }

    // A 401 on send should move the navigator to the login or the unlock page, and no message
    // should be left showing afterwards.
    void sessionEndLeavesThePage()
    {
        Send s;
        s.f.service.route("POST", at("/sms/send/transactional"), errorAnswer(401, nullptr, "Unauthenticated."));
        s.fill(u"0771234567"_qs, u"LankaSpice"_qs, u"Hi"_qs);
        s.pressSend();
        clickOn(s.waitConfirm()->findChild<QWidget*>(u"confirmButton"_qs));
        QVERIFY(test::waitUntil([&] {
            return qobject_cast<ui::LoginPage*>(s.f.nav->top()) || qobject_cast<ui::UnlockPage*>(s.f.nav->top());
        }));
        test::spin(50);
        QCOMPARE(s.shownMessage(), QString());
    }

    // Switching the kind keeps the number and message, clears the sender and relabels the send
    // button for the kind.
    void kindSwitchClearsTheSender()
    {
        Send s;
        s.fill(u"0771234567"_qs, u"LankaSpice"_qs, u"Hi"_qs);
        s.page->setPromotional(true);  // LankaSpice (id 7) stands in both lists
        QVERIFY(!s.page->sender());
        QCOMPARE(s.number()->text(), u"0771234567"_qs);
        QCOMPARE(s.message()->toPlainText(), u"Hi"_qs);
        QCOMPARE(s.page->findChild<QPushButton*>(u"sendButton"_qs)->text(), u"Send Promotional SMS"_qs);
    }

    // The empty message field shows the hint of the kind chosen, on screen at once, not only
    // once the field is repainted for another reason (taking the focus).
    void hintFollowsTheKind_data()
    {
        QTest::addColumn<QList<bool>>("switches");
        QTest::addColumn<QString>("hint");
        QTest::newRow("to promotional") << QList<bool>{true} << u"Type your promotional message..."_qs;
        QTest::newRow("and back") << QList<bool>{true, false} << u"Type your message here..."_qs;
    }
    // The number field takes the focus, so the message field stays unfocused; the repaint before
    // each switch puts the old hint on screen, so any stale pixels would stay unless the switch
    // itself repaints the field.
    void hintFollowsTheKind()
    {
        QFETCH(QList<bool>, switches);
        QFETCH(QString, hint);
        Send s;
        s.number()->setFocus();
        QWidget* viewport = s.message()->viewport();
        for (bool promotional : switches) {
            // Each kind's hint is drawn before the next switch.
            viewport->repaint();
            test::spin(30);
            s.page->setPromotional(promotional);
        }
        test::spin(30);
        QVERIFY(!s.message()->hasFocus());
        QCOMPARE(s.message()->placeholderText(), hint);
        // What the window shows now against the field drawn afresh.
        QWidget* window = viewport->window();
        // This local named at hides the at() path helper used elsewhere, for the rest of the
        // method.
        const QRect at(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        // A screen grab of the viewport's area is compared pixel for pixel with a fresh render of
        // the viewport; both are converted to RGB32 so their formats match.
        const QImage onScreen = window->screen()->grabWindow(window->winId(), at.x(), at.y(), at.width(), at.height())
                                    .toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen.size(), fresh.size());
        QVERIFY(onScreen == fresh);
    }

    // With an empty promotional list, the picker shows a note instead of choices, and a click on
    // its box opens no sheet.
    void emptyKindShowsItsNote()
    {
        Send s(senders(Json::array({{{"id", 7}, {"sender_id", "LankaSpice"}}}), Json::array()));
        s.page->setPromotional(true);
        QCOMPARE(s.shownError("pickerEmptyNote"), u"No active promotional sender ID on this account yet."_qs);
        clickOn(s.page->findChild<QWidget*>(u"pickerBox"_qs));
        test::spin(50);
        QVERIFY(!s.sheet("pickerSheet"));
    }

    void reloadRebindsOrDropsTheSender_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("renamed entry, same id") << true;
        QTest::newRow("gone") << false;
    }
    // After id 7 is picked, the senders route changes and revalidateNow reloads it: the page keeps
    // the pick when id 7 comes back under a new name and shows that name, and drops it when id 7
    // is gone.
    void reloadRebindsOrDropsTheSender()
    {
        QFETCH(bool, kept);
        Send s;
        s.pickSender(u"LankaSpice"_qs);
        const Json next = kept ? senders(Json::array({{{"id", 7}, {"sender_id", "LankaSpiceLK"}}}), Json::array())
                               : senders(Json::array({{{"id", 8}, {"sender_id", "SpiceAlerts"}}}), Json::array());
        s.f.service.route("GET", at("/sms/senders"), FakeResponse::json(next));
        test::await(s.f.api->revalidateNow(u"/sms/senders"_qs));  // a data change
        // The old transactional list had two entries, so a list of one shows that the new answer
        // has been applied.
        QVERIFY(test::waitUntil([&] { return s.page->senders()->transactional.size() == 1; }));
        QCOMPARE(s.page->sender().has_value(), kept);
        if (kept)
            QCOMPARE(s.page->sender()->senderId, u"LankaSpiceLK"_qs);
        // With no sender, the picker falls back to its placeholder text.
        QCOMPARE(s.page->findChild<ui::SenderPicker*>()->shownText(), kept ? u"LankaSpiceLK"_qs : u"Select sender ID"_qs);
    }

    // Messages go out in Sinhala and Tamil as often as in English: each character of the field is
    // drawn with a real glyph of some font, never the missing-glyph box (glyph 0).
    void messageFieldDrawsEveryScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Sinhala") << u"ශ්‍රී ලංකා"_qs;
        QTest::newRow("Tamil") << u"இலங்கை"_qs;
        QTest::newRow("Latin with symbols") << u"Hello from Windows ✓ café"_qs;
        QTest::newRow("all three in one line") << u"Hello from Windows ශ්‍රී ලංකා இலங்கை ✓ café"_qs;
    }
    // Inserts the text through the editor, forces the first block's layout, then asks
    // missingGlyphs for the characters drawn with glyph 0; any such list becomes the failure
    // message.
    void messageFieldDrawsEveryScript()
    {
        QFETCH(QString, text);
        Send s;
        QPlainTextEdit* editor = s.message();
        editor->setFocus();
        editor->insertPlainText(text);
        const QTextBlock block = editor->document()->firstBlock();
        QCOMPARE(block.text(), text);
        editor->document()->documentLayout()->blockBoundingRect(block);  // lays the block out if it is not yet
        QVERIFY(block.layout()->lineCount() > 0);
        const QString missing = test::missingGlyphs(*block.layout(), text.size());
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // Two loads are held in turn: the handler reads name as each request arrives, so the first
    // answers "Old" and the second "New". The later one is released first, so the older answer
    // arrives last and must change nothing.
    void olderLoadAnswerChangesNothing()
    {
        Send s;
        test::spin(300);  // start-up revalidations settle
        s.f.api->cache().clear();  // both reloads go to the service
        // Static so the capture-less handler can read it.
        static std::string name;
        s.f.service.route("GET", at("/sms/senders"), [](const RecordedRequest&) {
            FakeResponse r = FakeResponse::json(senders(Json::array({{{"id", 1}, {"sender_id", name}}}), Json::array()));
            r.hold = true;
            return r;
        });
        name = "Old";
        s.page->load();
        QVERIFY(test::waitUntil([&] { return s.f.service.heldCount() == 1; }));
        name = "New";
        s.page->load();
        QVERIFY(test::waitUntil([&] { return s.f.service.heldCount() == 2; }));
        // Index 1, the later load, is let through first; index 0 follows once its list is applied.
        s.f.service.release(1);
        QVERIFY(test::waitUntil([&] { return s.page->senders()->transactional.size() == 1; }));
        s.f.service.release(0);
        test::spin(150);
        QCOMPARE(s.page->senders()->transactional.front().senderId, u"New"_qs);
    }
    // A refused send puts the focus on the first field that says why, not on nothing.
    void refusedSendFocusesTheFirstWrongField_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no number") << "" << true << "numberInput";
        QTest::newRow("no sender") << "0771234567" << false << "pickerBox";
        QTest::newRow("no message") << "0771234567" << true << "messageEditor";
    }
    // The window is activated first so focus changes take effect; after a refused send, the
    // focused widget's object name must be the first failing field in form order: number, picker,
    // message.
    void refusedSendFocusesTheFirstWrongField()
    {
        QFETCH(QString, number);
        QFETCH(bool, pick);
        QFETCH(QString, focus);
        Send s;
        s.f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.f.window.get()));
        s.fill(number, pick ? u"LankaSpice"_qs : QString(), QString());
        s.pressSend();
        QVERIFY(test::waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // The refused send must also open no confirm sheet.
        QVERIFY(!s.waitConfirm());
    }

    // Last, as it puts on the program's theme (Enter presses buttons there): a whole send by
    // keys alone. Tab goes from the number past the sender's field straight to the message,
    // never to the field's clear button; the focus stays on the button that sent.
    void sendsByKeyboardAlone()
    {
        // Installs the program's theme, under which Enter presses the focused button.
        ui::applyTheme(*qApp);
        Send s;
        // An empty answer message makes the page show its own success text, checked below.
        s.f.service.route("POST", at("/sms/send/transactional"), FakeResponse::json(Json{{"message", ""}}));
        s.f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.f.window.get()));
        const auto focused = [] { return QApplication::focusWidget(); };
        s.number()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(focused(), u"0771234567"_qs);
        QTest::keyClick(focused(), Qt::Key_Tab);
        auto* box = s.page->findChild<QWidget*>(u"pickerBox"_qs);
        QCOMPARE(focused(), box);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(test::waitUntil([&] { return s.sheet("pickerSheet") != nullptr; }));
        // Tab through the sheet to the first choice and take it.
        for (int i = 0; i < 6 && !(focused() && focused()->objectName() == u"pickerRow"_qs); ++i)
            QTest::keyClick(focused() ? focused() : s.f.window.get(), Qt::Key_Tab);
        // At most six Tabs were tried, each sent to the focus widget or, with none, to the window.
        QVERIFY(focused() && focused()->objectName() == u"pickerRow"_qs);
        QTest::keyClick(focused(), Qt::Key_Space);
        // Taking a row closes the sheet and returns the focus to the picker box.
        QVERIFY(test::waitUntil([&] { return s.page->sender().has_value() && focused() == box; }));
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(focused(), s.message());
        QTest::keyClicks(s.message(), u"Hi"_qs);
        QTest::keyClick(s.message(), Qt::Key_Tab);
        auto* sendButton = s.page->findChild<QWidget*>(u"sendButton"_qs);
        QCOMPARE(focused(), sendButton);
        // Return on the focused send button opens the confirm sheet.
        QTest::keyClick(sendButton, Qt::Key_Return);
        QWidget* sheet = s.waitConfirm();
        QVERIFY(sheet);
        auto* confirm = sheet->findChild<QWidget*>(u"confirmButton"_qs);
        // Same bounded Tab walk, this time to the confirm button.
        for (int i = 0; i < 6 && focused() != confirm; ++i)
            QTest::keyClick(focused() ? focused() : s.f.window.get(), Qt::Key_Tab);
        QCOMPARE(focused(), confirm);
        QTest::keyClick(confirm, Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return s.posts("/sms/send/transactional") == 1 && !s.page->sending(); }));
        QCOMPARE(s.shownMessage(), u"Message sent successfully."_qs);
        // Once the send is done, the focus is back on the send button.
        QVERIFY(test::waitUntil([&] { return focused() == sendButton; }));
    }

};

QTEST_MAIN(TestSendSmsPage)
#include "tst_send_sms_page.moc"
