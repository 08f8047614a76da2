/*
 * Tests the contacts page against a fake service run by the page fixture, with an in-memory
 * contact book standing in for the service's data. The routes read and change that book when each
 * request arrives. A delete or add by the page therefore shows in later reads without any reload
 * in the test. Each test opens a signed-in page over a fresh book, then drives it with mouse, keys
 * or accessibility calls. Overlay sheets and dialogs are found by object name under the top modal,
 * and requests are checked through the fake service's record.
 */
#include "screens/contacts_page.h"

#include "support/page_fixture.h"
#include "support/keyboard.h"
#include "platform/gui/file_chooser.h"
#include "screens/login_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/contact_widgets.h"
#include "widgets/sms_widgets.h"
#include "widgets/ui_services.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QAccessible>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::ContactsPage;

namespace {

// The service's contact list, changed by the page's own writes.
struct Book {
    // Rows in list order, as (id, phone number) pairs, which is the order the GET answer lists
    // them.
    QList<QPair<qint64, QString>> rows;
    // Ids given to rows added by POST, counting up from here.
    qint64 nextId = 100;

    // The GET /contacts body: one object per row with its id, number and an "active" status.
    Json json() const
    {
        Json list = Json::array();
        for (const auto& [id, number] : rows)
            list.push_back({{"id", id}, {"phone_number", number.toStdString()}, {"status", "active"}});
        return list;
    }
    // Fills ids 1 to n with numbers made of "07712" and the zero-based index padded to five
    // digits. For example index 0 gives 0771200000 at id 1, and index 7 gives 0771200007 at id 8.
    static Book of(int n)
    {
        Book b;
        for (int i = 0; i < n; ++i)
            b.rows.append({i + 1, QStringLiteral("07712%1").arg(i, 5, 10, QLatin1Char('0'))});
        return b;
    }
};

// Text of the message overlay's label, or empty when no message is shown.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

}

class TestContactsPage : public QObject {
    Q_OBJECT
    platform::ScriptedFileChooser chooser;
    QTemporaryDir dir;
    std::unique_ptr<Fixture> f;
    Book book;
    QPointer<ContactsPage> page;

    // The handlers capture this and read book at request time, so a test may replace book before
    // or after serving. The DELETE handler takes the last path segment as the id: "/contacts/2"
    // removes the row with id 2, and an unknown id removes nothing but still answers success. The
    // POST handler adds a row under nextId, with an empty number when the body has none, and
    // answers 201.
    void serve()
    {
        f->service.route("GET", at("/contacts"), [this](const RecordedRequest&) { return FakeResponse::json(book.json()); });
        f->service.route("DELETE", at("/contacts/*"), [this](const RecordedRequest& r) {
            const qint64 id = r.path.section(u'/', -1).toLongLong();
            book.rows.removeIf([id](const auto& row) { return row.first == id; });
            return FakeResponse::json(Json{{"message", "Contact deleted"}});
        });
        f->service.route("POST", at("/contacts"), [this](const RecordedRequest& r) {
            book.rows.append({book.nextId++, QString::fromStdString(r.json.value("phone_number", ""))});
            return FakeResponse::json(201, Json{{"message", "Contact added."}});
        });
    }

    // A signed-in contacts page over `n` contacts, loaded.
    void open(int n)
    {
        // The book is set before the routes are served, and sign-in happens before the page is
        // made, because the page reads contacts through the signed-in session as soon as it is
        // shown.
        book = Book::of(n);
        f = std::make_unique<Fixture>();
        serve();
        f->signIn();
        page = new ContactsPage(f->session.get());
        f->nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->contacts().has_value(); }));
        // The sign-in's warm-up and the first read's revalidation end first, so a count of
        // reads taken now stays put unless the page reads again.
        QVERIFY(test::drain(f->api.get()));
        QApplication::processEvents();
    }

    // The top modal overlay, or null when no sheet or dialog is open.
    toolkit::Overlay* sheet() const { return f->nav->overlays()->topModal(); }

    // Finds a widget by object name inside the top modal. It returns null when nothing is open, so
    // it can be polled until a sheet appears.
    template <typename T = QWidget>
    T* inSheet(const char* name) const
    {
        auto* s = sheet();
        return s ? s->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // Opens the add-contact sheet and waits until its number input exists. The events are
    // processed so the sheet is laid out before typing.
    void openAdd()
    {
        QTest::mouseClick(child<QWidget>(page, "addContact"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return inSheet<QLineEdit>("contactNumber") != nullptr; }));
        QApplication::processEvents();
    }

    // An error label counts only while it is visible within the sheet. A hidden label that still
    // holds old text reads as empty.
    QString shownError(const char* name) const
    {
        auto* label = inSheet<QLabel>(name);
        return label && label->isVisibleTo(sheet()) ? label->text() : QString();
    }

    // Clicks the list's viewport at the centre of the rectangle the page reports for that row's
    // remove button.
    void clickRemove(int row)
    {
        auto* list = page->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, page->removeButtonRect(row).center());
    }

    // Counts every DELETE the service has recorded, for any id.
    int deletes() const
    {
        return int(std::count_if(f->service.requests().begin(), f->service.requests().end(),
                                 [](const RecordedRequest& r) { return r.method == "DELETE"; }));
    }

    // Waits until the confirm dialog is up and laid out, then presses its action or its cancel
    // button.
    void answerDialog(bool confirm)
    {
        QVERIFY(test::waitUntil([&] { return inSheet<QPushButton>("confirmAction") != nullptr; }));
        QApplication::processEvents();
        QTest::mouseClick(inSheet<QPushButton>(confirm ? "confirmAction" : "confirmCancel"), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        initTestEnvironment();
        ui::services().fileChooser = &chooser;
        QVERIFY(dir.isValid());
    }

    // Destroying the fixture removes the navigator and the page with it, and the QPointer page
    // then reads null.
    void cleanup()
    {
        f.reset();
    }

    // The heading is singular for one ("1 Contact") and groups thousands ("1,234"). The search
    // input is hidden at five and shown at six. The note appears only with no contacts.
    void listShape_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("note");  // empty: no note
        QTest::newRow("none") << 0 << u"0 Contacts"_qs << false << u"No contacts yet — add one or bulk upload a CSV above."_qs;
        QTest::newRow("one") << 1 << u"1 Contact"_qs << false << QString();
        QTest::newRow("five: no search") << 5 << u"5 Contacts"_qs << false << QString();
        QTest::newRow("six: search") << 6 << u"6 Contacts"_qs << true << QString();
        QTest::newRow("thousands") << 1234 << u"1,234 Contacts"_qs << true << QString();
    }

    void listShape()
    {
        QFETCH(int, count);
        QFETCH(QString, heading);
        QFETCH(bool, search);
        QFETCH(QString, note);
        open(count);
        QCOMPARE(child<QLabel>(page, "contactsHeading")->text(), heading);
        QCOMPARE(child<QLineEdit>(page, "contactSearch")->isVisibleTo(page), search);
        auto* empty = child<ui::EmptyNote>(page, "emptyNote");
        QCOMPARE(empty->isVisibleTo(page) ? empty->text() : QString(), note);
        QCOMPARE(page->shownNumbers().size(), count);
    }

    // A list already stored offline comes back before the page is on the stack; it still shows.
    void storedListShows()
    {
        book = Book::of(3);
        f = std::make_unique<Fixture>();
        serve();
        f->signIn();
        QVERIFY(test::waitUntil([&] { return f->api->cached(u"/contacts"_qs).has_value(); }));
        page = new ContactsPage(f->session.get());
        f->nav->resetTo(page);
        QVERIFY(test::waitUntil([&] { return page->contacts().has_value(); }, 2000));
        QCOMPARE(page->shownNumbers().size(), 3);
    }

    // Among 0771200000 to 0771200007, " 00007 " is trimmed and matches only 0771200007. "999"
    // matches none, and the heading keeps counting all eight contacts rather than the matches.
    void searchFilters()
    {
        open(8);
        auto* search = child<QLineEdit>(page, "contactSearch");
        QTest::keyClicks(search, u" 00007 "_qs);  // trimmed, then an exact substring
        QCOMPARE(page->shownNumbers(), QStringList(u"0771200007"_qs));
        search->setText(u"999"_qs);
        QCOMPARE(page->shownNumbers(), QStringList());
        QCOMPARE(child<ui::EmptyNote>(page, "emptyNote")->text(), u"No numbers match."_qs);
        QCOMPARE(child<QLabel>(page, "contactsHeading")->text(), u"8 Contacts"_qs);
    }

    // With no rows to show, the heading, the search input and the note stand together at the
    // top of the panel, not spread down the page.
    void emptyPanelKeepsItsPartsTogether_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("search");
        QTest::newRow("no contacts") << 0 << QString();
        QTest::newRow("search matches nothing") << 8 << u"999"_qs;
    }
    // Each shown part must be visible, at most one pixel taller than its size hint, and start
    // within 16 px of the previous part's bottom. The panel must end within 40 px of the last
    // part. In the search case, clearing the text brings back all rows and the panel must grow
    // past its empty height.
    void emptyPanelKeepsItsPartsTogether()
    {
        QFETCH(int, count);
        QFETCH(QString, search);
        open(count);
        if (!search.isEmpty())
            child<QLineEdit>(page, "contactSearch")->setText(search);
        QApplication::processEvents();
        auto* panel = child<QWidget>(page, "contactsPanel");
        QList<QWidget*> parts{child<QLabel>(page, "contactsHeading")};
        if (!search.isEmpty())
            parts << child<QLineEdit>(page, "contactSearch");
        parts << child<ui::EmptyNote>(page, "emptyNote");
        int previousBottom = -1;
        for (QWidget* part : parts) {
            QVERIFY(part->isVisibleTo(page));
            // Not stretched either: a part taller than it asks for spreads its content apart.
            QVERIFY2(part->height() <= part->sizeHint().height() + 1,
                     qPrintable(QStringLiteral("%1: %2 px").arg(part->objectName()).arg(part->height())));
            const QRect r(part->mapTo(panel, QPoint(0, 0)), part->size());
            if (previousBottom >= 0)
                QVERIFY2(r.top() - previousBottom <= 16, qPrintable(part->objectName()));
            previousBottom = r.bottom();
        }
        // The panel ends under the note instead of running down the page.
        QVERIFY2(panel->height() - previousBottom <= 40, qPrintable(QString::number(panel->height() - previousBottom)));
        if (search.isEmpty())
            return;
        // With rows again, the panel runs down the page to hold them.
        const int emptyHeight = panel->height();
        child<QLineEdit>(page, "contactSearch")->clear();
        QApplication::processEvents();
        QCOMPARE(page->shownNumbers().size(), count);
        QVERIFY(panel->height() > emptyHeight);
    }

    // A search applies only while its input shows: deleting down to five drops it.
    void searchGoesWithItsInput()
    {
        open(7);
        child<QLineEdit>(page, "contactSearch")->setText(u"00001"_qs);
        QCOMPARE(page->shownNumbers().size(), 1);
        for (int i = 0; i < 2; ++i) {
            clickRemove(0);
            answerDialog(true);
            QVERIFY(test::waitUntil([&] { return page->contacts()->size() == 7 - (i + 1); }));
            if (i == 0)
                child<QLineEdit>(page, "contactSearch")->setText(u"00002"_qs);
        }
        QVERIFY(!child<QLineEdit>(page, "contactSearch")->isVisibleTo(page));
        QVERIFY(child<QLineEdit>(page, "contactSearch")->text().isEmpty());
        QCOMPARE(page->shownNumbers().size(), 5);
    }

    // "07a7" keeps only its digits, "077". Both the 07 local and +94 forms of a ten-digit number
    // are accepted. A third digit 3 and a nine-digit number are refused, which leaves Save
    // inactive and shows the inline error.
    void numberInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("error");
        QTest::newRow("letters dropped") << u"07a7"_qs << u"077"_qs << false << u"Invalid Sri Lankan number."_qs;
        QTest::newRow("local") << u"0771234567"_qs << u"0771234567"_qs << true << QString();
        QTest::newRow("international") << u"+94771234567"_qs << u"+94771234567"_qs << true << QString();
        QTest::newRow("third digit 3") << u"0731234567"_qs << u"0731234567"_qs << false << u"Invalid Sri Lankan number."_qs;
        QTest::newRow("nine digits") << u"077123456"_qs << u"077123456"_qs << false << u"Invalid Sri Lankan number."_qs;
    }

    // The accessible name is the input's caption. The description carries the error when one shows
    // and the placeholder otherwise. Clearing the input hides the error and the description goes
    // back to the placeholder.
    void numberInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, enabled);
        QFETCH(QString, error);
        open(1);
        openAdd();
        auto* input = inSheet<QLineEdit>("contactNumber");
        QTest::keyClicks(input, typed);
        QCOMPARE(input->text(), kept);
        QCOMPARE(inSheet<ui::GradientButton>("saveContact")->isActive(), enabled);
        QCOMPARE(shownError("contactNumberError"), error);
        // Readers hear the input by its caption, with its error.
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(input);
        QCOMPARE(field->text(QAccessible::Name), u"Contact Number"_qs);
        // Without an error, the hint.
        QCOMPARE(field->text(QAccessible::Description), error.isEmpty() ? input->placeholderText() : error);
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        QCOMPARE(shownError("contactNumberError"), QString());
        QCOMPARE(field->text(QAccessible::Description), input->placeholderText());
    }

    // Enter on an invalid number shows the "Enter a valid…" text in place of the live "Invalid…"
    // one, and sends no POST.
    void enterOnInvalidSendsNothing()
    {
        open(1);
        openAdd();
        QTest::keyClicks(inSheet<QLineEdit>("contactNumber"), u"0731"_qs);
        QTest::keyClick(inSheet<QLineEdit>("contactNumber"), Qt::Key_Return);
        QCOMPARE(shownError("contactNumberError"), u"Enter a valid Sri Lankan number."_qs);
        QCOMPARE(f->service.count("POST", at("/contacts")), 0);
    }

    // Two Enters make one request; while it runs the sheet stays; the added number is in the
    // list as soon as the result shows.
    void addOnceAndSeeIt()
    {
        open(2);
        f->service.route("POST", at("/contacts"), [this](const RecordedRequest& r) {
            book.rows.append({book.nextId++, QString::fromStdString(r.json.value("phone_number", ""))});
            return held(FakeResponse::json(201, Json{{"message", "Contact added."}}));
        });
        openAdd();
        auto* input = inSheet<QLineEdit>("contactNumber");
        QTest::keyClicks(input, u" 0771234567"_qs);
        QTest::keyClick(input, Qt::Key_Return);
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        test::spin(50);
        QCOMPARE(f->service.count("POST", at("/contacts")), 1);
        QCOMPARE(f->requestsTo("POST", at("/contacts"))[0].json.value("phone_number", ""), "0771234567");
        QCOMPARE(inSheet<ui::GradientButton>("saveContact")->label(), u"Saving..."_qs);
        // No way out while saving.
        QVERIFY(!f->nav->overlays()->dismissTop());
        QTest::mouseClick(inSheet<QToolButton>("formSheetClose"), Qt::LeftButton);
        QVERIFY(sheet());
        f->service.releaseAll();
        QVERIFY(test::waitUntil([&] { return messageText(*f) == u"Contact added."_qs; }));
        QVERIFY(!sheet());
        QVERIFY(test::waitUntil([&] { return page->shownNumbers().contains(u"0771234567"_qs); }));
    }

    // The 422 answer puts the phone_number error under the input. The two other keys both carry
    // "Group is full.", and the alert box shows that text once. The input is enabled again after
    // the failure so the user can correct it.
    void addFieldErrors()
    {
        open(1);
        f->service.route("POST", at("/contacts"),
                         errorAnswer(422, nullptr, "The phone number has already been taken.",
                                     Json{{"phone_number", {"The phone number has already been taken."}},
                                          {"group", {"Group is full."}},
                                          {"other", {"Group is full."}}}));
        openAdd();
        QTest::keyClicks(inSheet<QLineEdit>("contactNumber"), u"0771234567"_qs);
        QTest::mouseClick(inSheet<QWidget>("saveContact"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return !shownError("contactNumberError").isEmpty(); }));
        QCOMPARE(shownError("contactNumberError"), u"The phone number has already been taken."_qs);
        auto* box = inSheet<ui::AlertBox>("addContactErrors");
        QVERIFY(box->isVisibleTo(sheet()));
        QCOMPARE(box->messageLabel()->text(), u"Group is full."_qs);
        QVERIFY(inSheet<QLineEdit>("contactNumber")->isEnabled());
    }

    // A 401 while adding leads to the login page with the sheet closed and no success or error
    // message left showing.
    void addSessionEnded()
    {
        open(1);
        f->service.route("POST", at("/contacts"), errorAnswer(401, nullptr, "Unauthenticated."));
        openAdd();
        QTest::keyClicks(inSheet<QLineEdit>("contactNumber"), u"0771234567"_qs);
        QTest::keyClick(inSheet<QLineEdit>("contactNumber"), Qt::Key_Return);
        QVERIFY(f->waitFor<ui::LoginPage>());
        QVERIFY(!sheet());
        QVERIFY(messageText(*f).isEmpty());
    }

    void remove_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    // With three contacts, row 1 is 0771200001 at id 2. Confirming sends DELETE /contacts/2 once
    // and leaves 0771200000 and 0771200002. The GET count taken before the click shows the list
    // was updated without reading again. Cancelling sends no DELETE and keeps all three rows.
    void remove()
    {
        QFETCH(bool, confirm);
        open(3);
        const int reads = f->service.count("GET", at("/contacts"));
        clickRemove(1);
        answerDialog(confirm);
        if (confirm) {
            QVERIFY(test::waitUntil([&] { return page->shownNumbers().size() == 2; }));
            QCOMPARE(page->shownNumbers(), (QStringList{u"0771200000"_qs, u"0771200002"_qs}));
            QCOMPARE(messageText(*f), u"Contact removed."_qs);
            QCOMPARE(f->service.count("GET", at("/contacts")), reads);  // no reload
            QCOMPARE(f->requestsTo("DELETE", at("/contacts/2")).size(), size_t(1));
        } else {
            test::spin(50);
            QCOMPARE(f->service.count("DELETE", at("/contacts/2")), 0);
            QCOMPARE(page->shownNumbers().size(), 3);
        }
    }

    // A keyboard user removes a contact: Tab to the list, move to the row, Delete, then
    // "Remove" in the question. The current row moves on to the next row, or the previous one.
    void removeByKeys_data()
    {
        // Each row lists the keys pressed after the list gets focus on row 0, the number they lead
        // to, the numbers left after removal, and the row current afterwards.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("current");
        // Down moves to row 1, 0771200001. Once it is removed, 0771200002 moves up to index 1 and
        // becomes current.
        QTest::newRow("middle row: the next one is current")
            << QList<int>{Qt::Key_Down} << "0771200001" << QStringList{"0771200000", "0771200002"} << 1;
        // End moves to row 2. No row follows it, so the previous row, index 1, becomes current.
        QTest::newRow("last row: the previous one is current")
            << QList<int>{Qt::Key_End} << "0771200002" << QStringList{"0771200000", "0771200001"} << 1;
        // After the Downs, Home returns to row 0. Once 0771200000 is removed, the next row moves
        // up to index 0.
        QTest::newRow("first row, after going past the end and back")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Home} << "0771200000"
            << QStringList{"0771200001", "0771200002"} << 0;
    }
    // Delete opens the question with focus on Cancel. The message's first word is the chosen
    // number. Tab moves to the action button and Return confirms. Exactly one DELETE goes out, and
    // focus comes back to the list at the expected current row.
    void removeByKeys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, removed);
        QFETCH(QStringList, left);
        QFETCH(int, current);
        open(3);
        ui::RowList* list = page->listView();
        QVERIFY(test::tabTo(list));
        QCOMPARE(list->currentRow(), 0);
        for (int key : keys)
            test::keyToFocus(Qt::Key(key));
        test::keyToFocus(Qt::Key_Delete);
        QVERIFY(test::waitUntil([&] { return inSheet<QPushButton>("confirmCancel") == QApplication::focusWidget(); }));
        QCOMPARE(inSheet<QLabel>("confirmMessage")->text().section(u' ', 0, 0), removed);
        test::keyToFocus(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), inSheet<QPushButton>("confirmAction"));
        test::keyToFocus(Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return page->shownNumbers() == left; }));
        QCOMPARE(deletes(), 1);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), current);
    }

    // Escape on the question sends nothing and hands the focus back to the row.
    void removeByKeysCancelled()
    {
        open(3);
        ui::RowList* list = page->listView();
        QVERIFY(test::tabTo(list));
        test::keyToFocus(Qt::Key_Down);
        test::keyToFocus(Qt::Key_Delete);
        QVERIFY(test::waitUntil([&] { return inSheet<QPushButton>("confirmCancel") == QApplication::focusWidget(); }));
        test::keyToFocus(Qt::Key_Return);  // on "Cancel"
        QVERIFY(test::waitUntil([&] { return QApplication::focusWidget() == list; }));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(deletes(), 0);
    }

    // A screen reader sees one row per shown contact, named with its number, whose
    // "Remove contact" button it can press.
    void readerRows()
    {
        open(7);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page->listView());
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->childCount(), 7);
        const QStringList numbers = page->shownNumbers();
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* row = iface->child(i);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::Name), numbers[i]);
            QCOMPARE(iface->indexOfChild(row), i);
            QCOMPARE(row->childCount(), 1);
            QCOMPARE(row->child(0)->text(QAccessible::Name), u"Remove contact"_qs);
            QCOMPARE(row->child(0)->role(), QAccessible::PushButton);
            QCOMPARE(row->child(0)->parent(), row);
        }
        QVERIFY(!test::readerPress(iface->child(2)));  // a contact row itself opens nothing
        // A search renumbers the rows: the reader's rows follow.
        page->findChild<QLineEdit*>(u"contactSearch"_qs)->setText(u"0771200005"_qs);
        QCOMPARE(iface->childCount(), 1);
        QCOMPARE(iface->child(0)->text(QAccessible::Name), u"0771200005"_qs);
        QVERIFY(test::readerPress(iface->child(0)->child(0)));
        QVERIFY(test::waitUntil([&] { return inSheet<QLabel>("confirmMessage") != nullptr; }));
        QVERIFY(inSheet<QLabel>("confirmMessage")->text().startsWith(u"0771200005 "_qs));
        QTest::mouseClick(inSheet<QPushButton>("confirmCancel"), Qt::LeftButton);
    }

    // The focused row is ringed; without the focus nothing is drawn over the rows.
    void focusRing()
    {
        open(3);
        ui::RowList* list = page->listView();
        const QImage before = list->viewport()->grab().toImage();
        QVERIFY(test::tabTo(list));
        test::keyToFocus(Qt::Key_Down);
        QApplication::processEvents();
        const QImage ringed = list->viewport()->grab().toImage();
        if (const QByteArray out = qgetenv("VORNIX_GRAB_DIR"); !out.isEmpty())
            page->grab().save(QString::fromLocal8Bit(out) + u"/contacts_focused_row.png"_qs);
        const QRect row = list->visualRect(list->model()->index(1, 0));
        const QColor ring(0x1A, 0x56, 0xDB);
        auto ringAt = [&](const QImage& image) {
            const qreal dpr = image.devicePixelRatio();
            const QColor c = image.pixelColor(QPoint(row.center().x(), row.top() + 1) * dpr);
            return std::abs(c.red() - ring.red()) < 40 && std::abs(c.green() - ring.green()) < 40
                && std::abs(c.blue() - ring.blue()) < 40;
        };
        QVERIFY(!ringAt(before));
        QVERIFY(ringAt(ringed));
        // Right rings the row's button instead.
        test::keyToFocus(Qt::Key_Right);
        QCOMPARE(list->focusedButton(), 0);
        QApplication::processEvents();
        QVERIFY(!ringAt(list->viewport()->grab().toImage()));
        test::keyToFocus(Qt::Key_Left);
        QCOMPARE(list->focusedButton(), -1);
    }

    // A 3 << 20 byte file is 3,145,728 bytes, over the 2 MB limit, so the pick is refused and
    // "Upload Now" stays inactive. The widget at the message's centre must be the message or
    // inside it, which shows the message is drawn above the open sheet.
    void uploadRefusesLargeFile()
    {
        open(1);
        QFile big(dir.filePath(u"numbers.csv"_qs));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.resize(3 << 20);
        big.close();
        chooser.paths = {big.fileName()};
        QTest::mouseClick(child<QWidget>(page, "bulkUpload"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return inSheet<QWidget>("contactFileBox") != nullptr; }));
        QApplication::processEvents();
        QTest::mouseClick(inSheet<QWidget>("contactFileBox"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return messageText(*f) == u"That file is over 2 MB."_qs; }));
        QVERIFY(!inSheet<ui::GradientButton>("uploadNow")->isActive());
        // Seen over the open sheet, not under it.
        QApplication::processEvents();
        toolkit::Overlay* message = f->nav->overlays()->message();
        QWidget* hit = f->nav->childAt(message->geometry().center());
        QVERIFY(hit == message || message->isAncestorOf(hit));
    }

    // The service may have saved the numbers: the answer is lost, and the file is never sent again.
    void uploadWhoseAnswerIsLostIsSentOnce_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("connection closed") << false;
        QTest::newRow("connection reset") << true;
    }
    // The bulk route drops the connection, closing it or resetting it depending on the row, so no
    // answer arrives. After the connection error shows in the sheet, the 200 ms spin gives any
    // repeat time to happen. Exactly one POST must be on record.
    void uploadWhoseAnswerIsLostIsSentOnce()
    {
        QFETCH(bool, reset);
        open(1);
        FakeResponse lost;
        lost.drop = true;
        lost.reset = reset;
        f->service.route("POST", at("/contacts/bulk"), lost);
        QFile list(dir.filePath(u"numbers.csv"_qs));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("0771234567\n0771234568\n");
        list.close();
        chooser.paths = {list.fileName()};
        QTest::mouseClick(child<QWidget>(page, "bulkUpload"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return inSheet<QWidget>("contactFileBox") != nullptr; }));
        QApplication::processEvents();
        QTest::mouseClick(inSheet<QWidget>("contactFileBox"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return inSheet<ui::GradientButton>("uploadNow")->isActive(); }));
        QTest::mouseClick(inSheet<QWidget>("uploadNow"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] {
            auto* box = inSheet<ui::AlertBox>("bulkUploadErrors");
            return box && box->isVisibleTo(sheet())
                && box->messageLabel()->text() == u"Couldn't reach VORNIX. Check your connection."_qs;
        }));
        test::spin(200);
        QCOMPARE(f->service.count("POST", at("/contacts/bulk")), 1);
    }

    // No routes are served at first, only a GET that answers 500, so the page ends in its error
    // state with no contacts. serve() then adds a GET that answers from a two-row book. Pressing
    // retry loads those two rows.
    void loadFailureShowsRetry()
    {
        f = std::make_unique<Fixture>();
        f->service.route("GET", at("/contacts"), errorAnswer(500, nullptr, "Server error"));
        f->signIn();
        page = new ContactsPage(f->session.get());
        f->nav->resetTo(page);
        auto* state = child<ui::LoadState>(page, "loadState");
        QVERIFY(test::waitUntil([&] { return state->error().has_value(); }));
        QVERIFY(!page->contacts());
        book = Book::of(2);
        serve();
        QApplication::processEvents();
        QTest::mouseClick(child<QWidget>(page, "retryButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->contacts().has_value(); }));
        QCOMPARE(page->shownNumbers().size(), 2);
    }
};

QTEST_MAIN(TestContactsPage)
#include "tst_contacts_page.moc"
