/*
 * UI tests for a contact-groups list page and the create-group page opened from it, each run
 * against a fake service. Each test calls open(), which stores its groups and contacts, builds a
 * fresh Fixture, routes reads of groups, contacts and single groups to this object's Json fields,
 * signs in, shows the page and waits until its groups have loaded. Tests then add their own POST,
 * DELETE or single-group routes, drive the pages by mouse, keyboard or accessibility interface,
 * and check the visible text and the recorded requests. cleanup() drops the fixture and the member
 * answers after every test, so no state carries over.
 */
#include "screens/contact_groups_page.h"

#include "support/page_fixture.h"
#include "support/keyboard.h"
#include "screens/login_page.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/contact_widgets.h"
#include "widgets/row_list.h"
#include "widgets/sms_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QAccessible>
#include <QtTest>

using namespace page_test;
using namespace vornix;
using ui::ContactGroupsPage;
using ui::CreateGroupPage;

namespace {

// Builds n contacts with ids 1..n and numbers "07712" plus the index padded to five digits, so i =
// 6 gives id 7 and "0771200006". The index equal to skip is left out: contactList(4, 1) yields ids
// 1, 3 and 4. The default of -1 skips nothing.
Json contactList(int n, int skip = -1)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        if (i != skip)
            list.push_back({{"id", i + 1}, {"phone_number", QStringLiteral("07712%1").arg(i, 5, 10, QLatin1Char('0')).toStdString()}});
    return list;
}

// Returns an empty string when no message overlay or label is present, so waitUntil can poll it
// before the message appears without a null check.
QString messageText(const Fixture& f)
{
    auto* m = f.nav->overlays()->message();
    auto* label = m ? m->findChild<QLabel*>(u"messageText"_qs) : nullptr;
    return label ? label->text() : QString();
}

}

class TestContactGroupsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    // The body of GET /contact-groups, read at request time. A test that changes it, as the POST
    // handlers and membersSheet401StaysInSheet do, changes what the next read returns.
    Json groups = Json::array();
    // The body of GET /contacts, read at request time. staleChoiceDropped replaces it to simulate
    // a deleted contact.
    Json contacts = Json::array();
    Json members = Json::object();  // group id as text → the answer of its GET /contact-groups/{id}
    // Guarded pointer to the page under test; the Fixture's navigation owns the page once resetTo
    // has been called.
    QPointer<ContactGroupsPage> page;

    // Registers the three read routes. The lambdas capture this, so each answer reflects the
    // fields as they are when the request arrives, not when the route was set.
    void serve()
    {
        // The sign-in's warm-up reads each cached group too: it gets the same answers as the page.
        f->service.route("GET", at("/contact-groups/*"), [this](const RecordedRequest& r) {
            // The last path segment is the group id key. A group with no entry in members gets an
            // empty object.
            const std::string id = r.path.section(u'/', -1).toStdString();
            return FakeResponse::json(members.contains(id) ? members[id] : Json::object());
        });
        f->service.route("GET", at("/contact-groups"), [this](const RecordedRequest&) { return FakeResponse::json(groups); });
        f->service.route("GET", at("/contacts"), [this](const RecordedRequest&) { return FakeResponse::json(contacts); });
    }

    // The fields are set before the Fixture is built and the routes registered, because signIn's
    // warm-up already reads groups, contacts and each group's members.
    void open(Json g, Json c = contactList(3))
    {
        groups = std::move(g);
        contacts = std::move(c);
        f = std::make_unique<Fixture>();
        serve();
        f->signIn();
        page = new ContactGroupsPage(f->session.get());
        f->nav->resetTo(page);
        // Waits until the page holds a loaded group list. The events are then processed so that
        // row geometry and the accessible children exist before any test clicks or queries rows.
        QVERIFY(test::waitUntil([&] { return page->groups().has_value(); }));
        QApplication::processEvents();
    }

    // The sign-in's warm-up ends: its late reads would count as the page's own, and a group read
    // of its that met a test's 401 would end the session.
    void warmedUp() { QVERIFY(test::drain(f->api.get())); }

    // Opens the create page through its add button and waits for its contact list to load. Returns
    // null if the page never appears, which the callers check with QVERIFY.
    CreateGroupPage* openCreate()
    {
        QTest::mouseClick(child<QWidget>(page, "addGroupManual"), Qt::LeftButton);
        auto* create = f->waitFor<CreateGroupPage>();
        if (create)
            test::waitUntil([&] { return create->contacts().has_value(); });
        QApplication::processEvents();
        return create;
    }

    // The topmost modal overlay, such as the confirm dialog or members sheet, or null when none is
    // shown.
    toolkit::Overlay* top() const { return f->nav->overlays()->topModal(); }
    // Finds a child of the top modal by object name. Returns null when no modal is open, so
    // waitUntil can poll it safely.
    template <typename T = QWidget>
    T* inTop(const char* name) const
    {
        return top() ? top()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // Text of the create page's "SELECT CONTACTS · x of y" counter.
    static QString counter(CreateGroupPage* p) { return child<QLabel>(p, "selectionCounter")->text(); }
    static ui::GradientButton* saveButton(CreateGroupPage* p) { return child<ui::GradientButton>(p, "saveGroup"); }

private Q_SLOTS:
    void initTestCase() { initTestEnvironment(); }
    // Runs after every test and data row. members is reset here because open() never assigns it.
    void cleanup()
    {
        f.reset();
        members = Json::object();
    }

    // The 1500 row shows that the heading prints the count without a thousands separator, while
    // the badge checked in headings uses "1,500".
    void headings_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("heading");
        QTest::newRow("one") << 1 << u"1 Group"_qs;
        QTest::newRow("no separator") << 1500 << u"1500 Groups"_qs;
        QTest::newRow("none") << 0 << u"0 Groups"_qs;
    }

    void headings()
    {
        QFETCH(int, count);
        QFETCH(QString, heading);
        Json g = Json::array();
        for (int i = 0; i < count; ++i)
            g.push_back({{"id", i + 1}, {"name", "G"}, {"count", i == 0 ? 1500 : 1}});
        open(g);
        QCOMPARE(child<QLabel>(page, "groupsHeading")->text(), heading);
        if (count > 0) {
            auto* model = page->listView()->model();
            QCOMPARE(model->index(0, 0).data(ContactGroupsPage::kBadgeRole).toString(), u"1,500 contacts"_qs);
            if (count > 1)
                QCOMPARE(model->index(1, 0).data(ContactGroupsPage::kBadgeRole).toString(), u"1 contact"_qs);
        } else {
            QCOMPARE(child<ui::EmptyNote>(page, "emptyNote")->text(),
                     u"No groups yet — create one to use with Schedule SMS."_qs);
        }
    }

    // Search, "Select All" takes the shown ones only; the ids go in the order of ticking.
    void createFromChosenContacts()
    {
        // Seven contacts with ids 1..7, enough that the search field is visible. With the three
        // used elsewhere it stays hidden.
        open(Json::array(), contactList(7));
        // The handler appends the new group to groups, so the page's reload after saving finds one
        // group.
        f->service.route("POST", at("/contact-groups"), [this](const RecordedRequest&) {
            groups.push_back({{"id", 9}, {"name", "Friends & Family"}, {"count", 3}});
            return FakeResponse::json(201, Json{{"message", "Group created."}});
        });
        auto* create = openCreate();
        QVERIFY(create);
        QVERIFY(child<QLineEdit>(create, "contactSearch")->isVisibleTo(create));
        // Ticks id 7 first, so it leads the id order.
        create->toggleRow(6);  // 0771200006
        child<QLineEdit>(create, "contactSearch")->setText(u"0000"_qs);
        child<QLineEdit>(create, "contactSearch")->setText(u"120000"_qs);
        // Only 0771200001, id 2, matches this last search, so Select All below ticks just that row
        // after id 7.
        child<QLineEdit>(create, "contactSearch")->setText(u"0771200001"_qs);
        QTest::mouseClick(child<QPushButton>(create, "selectAll"), Qt::LeftButton);
        // Clearing the search shows all seven rows again, while the ticks made under the earlier
        // filters remain.
        child<QLineEdit>(create, "contactSearch")->clear();
        QCOMPARE(create->shownNumbers().size(), 7);
        QCOMPARE(create->selection().ids(), (QList<qint64>{7, 2}));
        QCOMPARE(counter(create), u"SELECT CONTACTS · 2 of 7"_qs);
        QCOMPARE(saveButton(create)->label(), u"Save Group (2)"_qs);
        // The name is typed with surrounding spaces; the POST body checked below carries it
        // trimmed.
        QTest::keyClicks(child<QLineEdit>(create, "groupName"), u"  Friends & Family "_qs);
        QTest::mouseClick(saveButton(create), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return messageText(*f) == u"Group created."_qs; }));
        const auto posts = f->requestsTo("POST", at("/contact-groups"));
        QCOMPARE(posts.size(), size_t(1));
        QCOMPARE(posts[0].json["name"], "Friends & Family");
        QCOMPARE(posts[0].json["contact_ids"], (Json{7, 2}));
        // After a successful save the create page is gone and the groups page is on top again.
        QCOMPARE(f->top(), page.data());
        QVERIFY(test::waitUntil([&] { return page->groups()->size() == 1; }));
    }

    // Readers hear whether each contact row is ticked; Space on the current row ticks it.
    void checklistRowsSayTicked()
    {
        open(Json::array(), contactList(3));
        auto* create = openCreate();
        QVERIFY(create);
        // The checklist has one accessible child per contact, each reporting checkable, and
        // checked only when ticked.
        auto* list = child<ui::RowList>(create, "contactChecklist");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QVERIFY(iface && iface->childCount() == 3);
        create->toggleRow(1);
        for (int row = 0; row < 3; ++row) {
            QVERIFY(iface->child(row)->state().checkable);
            QCOMPARE(bool(iface->child(row)->state().checked), row == 1);
        }
        // Tabbing into the list makes row 0 current, so Space ticks row 0 and leaves row 1 as it
        // was.
        QVERIFY(test::tabTo(list));
        test::keyToFocus(Qt::Key_Space);
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(iface->child(0)->state().checked);
    }

    void nothingSelectedOrNoName()
    {
        open(Json::array());
        auto* create = openCreate();
        QVERIFY(create);
        QVERIFY(!child<QLineEdit>(create, "contactSearch")->isVisibleTo(create));  // 3 contacts
        // Save stays inactive while the name is empty or only spaces. A real name enables it even
        // with no contact chosen.
        QVERIFY(!saveButton(create)->isActive());
        QTest::keyClicks(child<QLineEdit>(create, "groupName"), u"   "_qs);
        QVERIFY(!saveButton(create)->isActive());
        QTest::keyClicks(child<QLineEdit>(create, "groupName"), u"Team"_qs);
        QVERIFY(saveButton(create)->isActive());
        QTest::mouseClick(saveButton(create), Qt::LeftButton);
        // With a name but no ticked contact, saving shows this error and sends no request.
        QCOMPARE(create->saveError(), std::optional<QString>(u"Please select at least one contact."_qs));
        QCOMPARE(f->service.count("POST", at("/contact-groups")), 0);
        create->toggleRow(0);
        // Ticking a contact clears the earlier error.
        QVERIFY(!create->saveError());
        QCOMPARE(child<QLineEdit>(create, "groupName")->maxLength(), 50);
    }

    // While the save runs the page can't be left; a late answer would add the group unseen.
    void backRefusedWhileSaving()
    {
        open(Json::array());
        // held() keeps the POST answer back until releaseAll, so the page stays in its saving
        // state.
        f->service.route("POST", at("/contact-groups"), held(FakeResponse::json(201, Json{{"message", ""}})));
        auto* create = openCreate();
        create->toggleRow(1);
        QTest::keyClicks(child<QLineEdit>(create, "groupName"), u"Team"_qs);
        QTest::keyClick(child<QLineEdit>(create, "groupName"), Qt::Key_Return);
        // The second Return arrives while saving. heldCount staying at 1 shows it started no
        // second request.
        QTest::keyClick(child<QLineEdit>(create, "groupName"), Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return f->service.heldCount() == 1; }));
        QCOMPARE(saveButton(create)->label(), u"Saving..."_qs);
        // Neither the navigation's pop nor the back button leaves the page while the save is
        // pending.
        QVERIFY(!f->nav->maybePop());
        QTest::mouseClick(child<QWidget>(create, "backButton"), Qt::LeftButton);
        QCOMPARE(f->top(), static_cast<toolkit::Page*>(create));
        f->service.releaseAll();
        // A blank message reads as the default.
        QVERIFY(test::waitUntil([&] { return messageText(*f) == u"Group created."_qs; }));
        // Exactly one POST was sent despite the two Returns.
        QCOMPARE(f->service.count("POST", at("/contact-groups")), 1);
    }

    // A reload drops chosen contacts that are gone, keeping the others' order.
    void staleChoiceDropped()
    {
        open(Json::array(), contactList(4));
        f->service.route("POST", at("/contact-groups"), FakeResponse::json(201, Json{{"message", "Group created."}}));
        auto* create = openCreate();
        create->toggleRow(2);
        create->toggleRow(1);
        create->toggleRow(0);
        // Index 1, id 2, is removed. The ticks were made in the order 3, 2, 1, so only 3 and 1
        // should remain, in that order.
        contacts = contactList(4, 1);  // id 2 deleted elsewhere
        // Freshness is reset so the prefetch reads the service again; the open create page
        // receives the new list through the client's data change.
        f->api->resetFreshness();
        test::await(f->api->prefetch(QStringList(u"/contacts"_qs)));
        QVERIFY(test::waitUntil([&] { return create->contacts()->size() == 3; }));
        QCOMPARE(create->selection().ids(), (QList<qint64>{3, 1}));
        QCOMPARE(counter(create), u"SELECT CONTACTS · 2 of 3"_qs);
        QTest::keyClicks(child<QLineEdit>(create, "groupName"), u"Team"_qs);
        QTest::mouseClick(saveButton(create), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return f->service.count("POST", at("/contact-groups")) == 1; }));
        QCOMPARE(f->requestsTo("POST", at("/contact-groups"))[0].json["contact_ids"], (Json{3, 1}));
    }

    void fieldErrors()
    {
        open(Json::array());
        // A 422 with two field errors. The name error shows under the name field, the
        // contact_ids.0 error becomes the page's save error, and the page stops being busy.
        f->service.route("POST", at("/contact-groups"),
                         errorAnswer(422, nullptr, "The name has already been taken.",
                                     Json{{"name", {"The name has already been taken."}},
                                          {"contact_ids.0", {"The selected contact is invalid."}}}));
        auto* create = openCreate();
        create->toggleRow(0);
        QTest::keyClicks(child<QLineEdit>(create, "groupName"), u"Team"_qs);
        QTest::mouseClick(saveButton(create), Qt::LeftButton);
        auto* nameError = child<QLabel>(create, "groupNameError");
        QVERIFY(test::waitUntil([&] { return nameError->isVisibleTo(create); }));
        QCOMPARE(nameError->text(), u"The name has already been taken."_qs);
        QCOMPARE(create->saveError(), std::optional<QString>(u"The selected contact is invalid."_qs));
        QVERIFY(!create->isBusy());
    }

    void deleteGroup()
    {
        open(Json{{{"id", 4}, {"name", "Friends & Family"}, {"count", 1500}}, {{"id", 5}, {"name", "Team"}, {"count", 2}}});
        f->service.route("DELETE", at("/contact-groups/4"), FakeResponse::json(Json{{"message", "Deleted"}}));
        // The warm-up reads are drained first so that the read count taken next includes only
        // reads made by the page.
        warmedUp();
        const int reads = f->service.count("GET", at("/contact-groups"));
        // Button 1 of a row is "Delete group", as readerRows shows; row 0 is group 4 with 1500
        // contacts.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->rowButtonRect(0, 1).center());
        QVERIFY(test::waitUntil([&] { return inTop<QLabel>("confirmMessage") != nullptr; }));
        QCOMPARE(inTop<QLabel>("confirmTitle")->text(), u"Delete group?"_qs);
        QCOMPARE(inTop<QLabel>("confirmMessage")->text(),
                 u"\"Friends & Family\" and its 1,500 number(s) will be deleted. This can't be undone."_qs);
        QCOMPARE(inTop<QPushButton>("confirmAction")->text(), u"Delete"_qs);
        QTest::mouseClick(inTop<QPushButton>("confirmAction"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return page->groups()->size() == 1; }));
        QCOMPARE(messageText(*f), u"Group deleted."_qs);
        // The deleted row is removed without another read of the group list.
        QCOMPARE(f->service.count("GET", at("/contact-groups")), reads);
    }

    // From the keyboard alone: Enter views the current group, Right moves to its buttons, Delete
    // or the ringed delete button asks before deleting. The focus comes back to the list.
    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("opens");  // "members" or "confirm"
        QTest::addColumn<QString>("group");  // whose sheet or question
        // Rows start at group 4. Down moves to Team. Right focuses the row's buttons: the first
        // Right reaches View and a second reaches Delete. End jumps to the last row, Team.
        QTest::newRow("Enter views the row") << QList<int>{Qt::Key_Down, Qt::Key_Return} << "members" << "Team";
        QTest::newRow("Right, Enter: the view button") << QList<int>{Qt::Key_Right, Qt::Key_Return} << "members"
                                                        << "Friends & Family";
        QTest::newRow("Right, Right, Space: the delete button")
            << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Space} << "confirm" << "Friends & Family";
        QTest::newRow("Delete") << QList<int>{Qt::Key_End, Qt::Key_Delete} << "confirm" << "Team";
    }
    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, opens);
        QFETCH(QString, group);
        // Both groups have members, so whichever sheet a key sequence opens has content.
        members = Json{{"4", {{"members", {"0771234567"}}}}, {"5", {{"members", {"0771234568"}}}}};
        open(Json{{{"id", 4}, {"name", "Friends & Family"}, {"count", 1}}, {{"id", 5}, {"name", "Team"}, {"count", 1}}});
        // The wildcard route answers the deletion of either group.
        f->service.route("DELETE", at("/contact-groups/*"), FakeResponse::json(Json{{"message", "Deleted"}}));
        warmedUp();
        ui::RowList* list = page->listView();
        QVERIFY(test::tabTo(list));
        for (int key : keys)
            test::keyToFocus(Qt::Key(key));
        if (opens == u"members"_qs) {
            QVERIFY(test::waitUntil([&] { return inTop<QLabel>("membersTitle") != nullptr; }));
            QCOMPARE(inTop<QLabel>("membersTitle")->text(), u"Group: "_qs + group);
            QApplication::processEvents();
            test::keyToFocus(Qt::Key_Escape);
            QVERIFY(test::waitUntil([&] { return !top(); }));
            QVERIFY(test::waitUntil([&] { return QApplication::focusWidget() == list; }));
            QCOMPARE(page->groups()->size(), 2);
            return;
        }
        // The confirm dialog first focuses Cancel. Tab then moves to the confirm action and Return
        // deletes.
        QVERIFY(test::waitUntil([&] { return inTop<QPushButton>("confirmCancel") == QApplication::focusWidget(); }));
        QVERIFY(inTop<QLabel>("confirmMessage")->text().startsWith(u"\""_qs + group + u"\""_qs));
        test::keyToFocus(Qt::Key_Tab);
        test::keyToFocus(Qt::Key_Return);
        QVERIFY(test::waitUntil([&] { return page->groups()->size() == 1; }));
        QCOMPARE(messageText(*f), u"Group deleted."_qs);
        // After the deletion the focus returns to the list, its current row is 0, and that row
        // names the group that was not deleted.
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->rowText(0).section(u',', 0, 0), group == u"Team"_qs ? u"Friends & Family"_qs : u"Team"_qs);
    }

    // A screen reader reads each group with its size, opens it by pressing the row or "View
    // group", and deletes it with "Delete group".
    void readerRows()
    {
        // Only group 4 needs members, because for group 5 the test opens just the delete question.
        members = Json{{"4", {{"members", {"0771234567"}}}}};
        open(Json{{{"id", 4}, {"name", "Friends & Family"}, {"count", 1}}, {{"id", 5}, {"name", "Team"}, {"count", 1500}}});
        warmedUp();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(page->listView());
        QVERIFY(iface);
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(test::accessibleName(iface->child(0)), u"Friends & Family, 1 contact"_qs);
        QCOMPARE(test::accessibleName(iface->child(1)), u"Team, 1,500 contacts"_qs);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(iface->child(i)->childCount(), 2);
            QCOMPARE(test::accessibleName(iface->child(i)->child(0)), u"View group"_qs);
            QCOMPARE(test::accessibleName(iface->child(i)->child(1)), u"Delete group"_qs);
        }
        // Presses the target through the accessibility interface, waits for the named widget in
        // the top modal, then closes it with Escape. Returns false at the first step that fails.
        const auto pressShows = [&](QAccessibleInterface* target, const char* name) {
            if (!test::readerPress(target))
                return false;
            if (!test::waitUntil([&] { return inTop<QWidget>(name) != nullptr; }))
                return false;
            QApplication::processEvents();
            test::keyToFocus(Qt::Key_Escape);
            return test::waitUntil([&] { return !top(); });
        };
        // Pressing the row itself and pressing its View child both open the members sheet.
        QVERIFY(pressShows(iface->child(0), "groupMembersSheet"));
        QVERIFY(pressShows(iface->child(0)->child(0), "groupMembersSheet"));
        QVERIFY(pressShows(iface->child(1)->child(1), "confirmMessage"));
        // Escape dismissed the delete question, so both groups remain.
        QCOMPARE(page->groups()->size(), 2);
    }

    void membersSheet()
    {
        // Group 4 lists one member as a JSON number and one as a string; the sheet shows the
        // number's digits as text. Group 5 has no members.
        members = Json{{"4", {{"name", "x"}, {"members", {94771234567LL, "0771234567"}}}}, {"5", {{"members", Json::array()}}}};
        open(Json{{{"id", 4}, {"name", "Friends & Family"}, {"count", 2}}, {{"id", 5}, {"name", "Empty"}, {"count", 0}}});
        // A tap on the row, off its buttons, views the group.
        const QRect row = page->listView()->visualRect(page->listView()->model()->index(0, 0));
        // 80 pixels in from the row's left edge lands off its buttons.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 80, row.center().y()));
        QVERIFY(test::waitUntil([&] { return inTop<QLabel>("membersCount") && inTop<QLabel>("membersCount")->isVisibleTo(top()); }));
        QCOMPARE(inTop<QLabel>("membersTitle")->text(), u"Group: Friends & Family"_qs);
        QCOMPARE(inTop<QLabel>("membersCount")->text(), u"2 numbers"_qs);
        QCOMPARE(inTop<QListView>("membersList")->model()->index(0, 0).data().toString(), u"94771234567"_qs);

        // New members reach the open sheet through the client's data change.
        f->service.route("GET", at("/contact-groups/4"),
                         FakeResponse::json(Json{{"members", {"0771111111", "0772222222", "0773333333"}}}));
        f->api->resetFreshness();
        test::await(f->api->prefetch(QStringList(u"/contact-groups/4"_qs)));
        QVERIFY(test::waitUntil([&] { return inTop<QLabel>("membersCount")->text() == u"3 numbers"_qs; }));
        QTest::mouseClick(inTop<QToolButton>("membersClose"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return !top(); }));

        // Button 0 of row 1 is View for the empty group.
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->rowButtonRect(1, 0).center());
        QVERIFY(test::waitUntil([&] { return inTop<QLabel>("membersCount") && inTop<QLabel>("membersCount")->isVisibleTo(top()); }));
        QCOMPARE(inTop<QLabel>("membersCount")->text(), u"0 numbers"_qs);
        QCOMPARE(inTop<ui::EmptyNote>("emptyNote")->text(), u"No contacts in this group."_qs);
    }

    // A group that was never stored is read from the service; its 401 shows in the sheet and
    // leaves the session to the client.
    void membersSheet401StaysInSheet()
    {
        // The page opens with no groups, so the warm-up stores no group reads, and warmedUp
        // ensures none is still pending.
        open(Json::array());
        warmedUp();
        // The group appears only after reload, so its members are requested fresh when the sheet
        // opens.
        groups = Json{{{"id", 4}, {"name", "G"}, {"count", 2}}};
        f->service.route("GET", at("/contact-groups/4"), errorAnswer(401, nullptr, "Unauthenticated."));
        // load(true) makes the page fetch the new group list before the row is clicked.
        test::await(page->load(true));
        QApplication::processEvents();
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->rowButtonRect(0, 0).center());
        QVERIFY(test::waitUntil([&] { return inTop<ui::LoadState>("membersLoadState") && inTop<ui::LoadState>("membersLoadState")->error(); }));
        QVERIFY(!inTop<ui::LoadState>("membersLoadState")->error()->isEmpty());
        // The 401 is shown in the sheet's load state, while the groups page stays on top and the
        // session still has its info.
        QCOMPARE(f->top(), page.data());
        QVERIFY(f->session->info());
    }
};

QTEST_MAIN(TestContactGroupsPage)
#include "tst_contact_groups_page.moc"
