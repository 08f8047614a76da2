/*
 * Shows the account's saved contact numbers in a searchable list and lets the user add one number,
 * upload a file of numbers, or remove a contact. ContactsPage builds the scaffold, buttons and
 * list panel once, then redraws them from m_contacts whenever a load, a search edit or a removal
 * changes what is shown. The add and upload forms open in a sheet through runForm; once the sheet
 * is done the page reloads. A removal asks first, marks the id in m_removing so repeated taps are
 * ignored, drops the row locally on success and sets m_wrote so the next load asks for fresh data.
 */
#include "screens/contacts_page.h"

#include "data/api_client.h"
#include "data/session.h"
#include "data/sms.h"
#include "platform/async.h"
#include "screens/shared/contact_form.h"
#include "screens/shared/nav.h"
#include "screens/shared/page_work.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "widgets/app_drawer.h"
#include "widgets/auth_card.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/common.h"
#include "widgets/formats.h"
#include "widgets/list_panel.h"
#include "widgets/live_data.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace vornix::ui {
namespace {

const QString kPath = QStringLiteral("/contacts");
constexpr int kRowHeight = 62;
constexpr int kTile = 42;
constexpr int kButton = 38;

// Square button of side kButton flush with the row's right edge and centred vertically; for a row
// at top 62, right 399, height 62 this gives x 362, y 74. Both paint and hit-testing use it, so
// the drawn and clickable areas match.
QRect buttonRectIn(const QRect& row)
{
    return QRect(row.right() + 1 - kButton, row.top() + (row.height() - kButton) / 2, kButton, kButton);
}

// One contact: tile, number, remove button; a divider above every row but the first.
class ContactRowDelegate : public ButtonRowDelegate {
public:
    ContactRowDelegate(std::function<void(int)> onRemove, QObject* parent)
        : ButtonRowDelegate(kRowHeight, {QStringLiteral("Remove contact")}, parent), m_onRemove(std::move(onRemove))
    {
    }

    // Lays out left to right: the tile, then the number, then the button. The text box starts 14px
    // after the tile and ends 10px before the button, so in a 400px row from x 0 the number gets x
    // 56 to 352, width 296, and is elided to fit.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        p->save();
        if (index.row() > 0)
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), colors::listRule);
        GradientTile::paint(*p, QRectF(r.left(), r.top() + (r.height() - kTile) / 2.0, kTile, kTile), u"person"_qs,
                            contactColors::indigoBlue);
        const QRect button = buttonRectIn(r);
        const QRect text(r.left() + kTile + 14, r.top(), button.left() - 10 - (r.left() + kTile + 14), r.height());
        p->setFont(pxFont(15, QFont::DemiBold));
        p->setPen(colors::nearBlack);
        const QString number = index.data(Qt::DisplayRole).toString();
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, p->fontMetrics().elidedText(number, Qt::ElideRight, text.width()));
        DangerIconButton::paint(*p, button, u"delete"_qs, contactColors::danger, hovered(option, button));
        p->restore();
    }

protected:
    QRect buttonRect(const QRect& row, int) const override { return buttonRectIn(row); }
    // Only button 0 exists here; any other index is reported as not handled so the base delegate
    // can treat it as an ordinary click.
    bool clicked(int row, int which) override
    {
        if (which != 0)
            return false;
        m_onRemove(row);
        return true;
    }

private:
    std::function<void(int)> m_onRemove;
};

// The add form: one number, checked as typed.
class AddContactForm : public ContactSheetForm {
public:
    // Builds the single number field with its inline error label and the save button, then renders
    // once so the button starts in the state that matches the empty field.
    AddContactForm(data::Session* session, toolkit::Page* page)
        : ContactSheetForm(session, page, "addContactForm", "addContactErrors")
    {
        QVBoxLayout* layout = m_layout;
        m_input = new QLineEdit;
        m_input->setObjectName(QStringLiteral("contactNumber"));
        m_input->setPlaceholderText(QStringLiteral("0771234567 or +94771234567"));
        m_input->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        layout->addWidget(fieldWithError(QStringLiteral("Contact Number"), m_input, "contactNumberError", m_errorLabel));
        layout->addSpacing(20);
        m_save = new GradientButton(QStringLiteral("Save Contact"), u"check"_qs, contactColors::indigoBlue);
        m_save->setObjectName(QStringLiteral("saveContact"));
        layout->addWidget(m_save);
        setFocusProxy(m_input);
        connect(m_input, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
        connect(m_input, &QLineEdit::returnPressed, this, [this] { save(); });
        render();
    }

    void save() { platform::fireAndForget(runSave(QPointer<AddContactForm>(this)), "add contact"); }

private:
    // Only digits and "+" stay, wherever they were typed or pasted.
    void edited(const QString& text)
    {
        // Rebuilds the text from its allowed characters and moves the cursor back one place for
        // each character dropped before it. Typing "07a1" with the cursor at 4 gives "071" with
        // the cursor at 3. The text is only rewritten when something was dropped, so ordinary
        // typing keeps its undo and cursor.
        QString kept;
        int cursor = m_input->cursorPosition();
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if ((c >= u'0' && c <= u'9') || c == u'+')
                kept += c;
            else if (i < m_input->cursorPosition())
                --cursor;
        }
        if (kept != text) {
            m_input->setText(kept);
            m_input->setCursorPosition(std::max(0, cursor));
        }
        // An empty field shows no error; only non-empty text that fails the number check does. Any
        // errors left from the service are cleared because the input they referred to has changed.
        const QString t = kept.trimmed();
        if (!t.isEmpty() && !data::isSlPhone(t))
            m_error = QStringLiteral("Invalid Sri Lankan number.");
        else
            m_error.reset();
        m_errors.clear();
        render();
    }

    void render() override
    {
        renderShared();
        m_errorLabel->setVisible(m_error.has_value());
        m_errorLabel->setText(m_error.value_or(QString()));
        toolkit::Accessibility::describeError(m_input, m_error.value_or(QString()));
        m_input->setEnabled(!m_busy);
        m_save->setBusy(m_busy);
        m_save->setLabel(m_busy ? QStringLiteral("Saving...") : QStringLiteral("Save Contact"));
        // The button only gets a press handler while the trimmed text is a valid number, so an
        // invalid entry cannot reach runSave from the button.
        if (data::isSlPhone(m_input->text().trimmed()))
            m_save->setOnPressed([this] { save(); });
        else
            m_save->setOnPressed({});
    }

    // The QPointer guard stops a run after the form is gone or while a save is already running.
    // The number is checked again because Return also calls save, and the Return path does not go
    // through the button's check.
    static QCoro::Task<void> runSave(QPointer<AddContactForm> form)
    {
        if (!form || form->m_busy)
            co_return;
        // The number and the API pointer are taken out by value so the call lambda does not read
        // the input field later.
        const QString number = form->m_input->text().trimmed();
        if (!data::isSlPhone(number)) {
            form->m_error = QStringLiteral("Enter a valid Sri Lankan number.");
            form->render();
            co_return;
        }
        data::ApiClient* api = &form->m_session->api();
        AddContactForm* f = form;
        // Named before the co_await (the g++ 12 note in platform/async.h).
        Action<QString> action{
            .call = [api, number] { return api->addContact(number); },
            .busy = f->saving([f] { f->m_error.reset(); }),
            .done = [f](QString message) { f->closeWith(message, QStringLiteral("Contact added.")); },
            .failed = [f](std::exception_ptr failure) {
                // A service error keyed "phone_number" goes to the inline label under the field.
                // Any other message goes to the shared error list, with the fixed text used as a
                // fallback.
                const FormErrors errors = formErrors(failure, QStringList(QStringLiteral("phone_number")),
                                                     QStringLiteral("phone_number"), QStringLiteral("Failed to add contact."));
                if (errors.byKey.contains(u"phone_number"_qs))
                    f->m_error = errors.byKey.value(u"phone_number"_qs);
                f->m_errors = errors.others;
                f->render();
            },
        };
        co_await act<QString>(work::Site(f, form->m_page), form->m_session, std::move(action));
    }

    std::optional<QString> m_error;
    QLineEdit* m_input;
    QLabel* m_errorLabel;
    GradientButton* m_save;
};

// The upload form: one .csv or .txt file of numbers.
class BulkUploadForm : public ContactSheetForm {
public:
    // Only a file pick area and the upload button; the picked file is kept by the shared form base
    // in m_picked.
    BulkUploadForm(data::Session* session, toolkit::Page* page)
        : ContactSheetForm(session, page, "bulkUploadForm", "bulkUploadErrors")
    {
        QVBoxLayout* layout = m_layout;
        addFilePick(QStringLiteral("One phone number per line, max 2MB"), "contactFileBox", "pick contact file");
        layout->addSpacing(20);
        m_upload = new GradientButton(QStringLiteral("Upload Now"), u"cloud_upload"_qs, contactColors::pinkRose);
        m_upload->setObjectName(QStringLiteral("uploadNow"));
        layout->addWidget(m_upload);
        setFocusProxy(m_pickBox);
        render();
    }

private:
    void render() override
    {
        renderShared();
        m_upload->setBusy(m_busy);
        m_upload->setLabel(m_busy ? QStringLiteral("Uploading...") : QStringLiteral("Upload Now"));
        // Upload can only be pressed once a file has been picked. The handler starts a new run
        // each time and holds the form through a QPointer.
        if (m_picked)
            m_upload->setOnPressed([this] { platform::fireAndForget(runUpload(QPointer<BulkUploadForm>(this)),
                                                                    "upload contacts"); });
        else
            m_upload->setOnPressed({});
    }

    static QCoro::Task<void> runUpload(QPointer<BulkUploadForm> form)
    {
        // Checks again for a picked file and for a running upload because the handler can fire
        // before the next render changes the button.
        if (!form || form->m_busy || !form->m_picked)
            co_return;
        data::ApiClient* api = &form->m_session->api();
        // The picked file is copied before the await so the request does not depend on the form's
        // field later.
        const data::PickedUpload file = *form->m_picked;
        BulkUploadForm* f = form;
        // Named before the co_await (the g++ 12 note in platform/async.h).
        Action<QString> action{
            .call = [api, file] { return api->uploadContacts(file); },
            .busy = f->saving(),
            .done = [f](QString message) { f->closeWith(message, QStringLiteral("Contacts uploaded.")); },
            .failed = [f](std::exception_ptr failure) {
                // No field here accepts a keyed error, so every service error goes to the shared
                // list.
                f->m_errors = formErrors(failure, QStringList(), QString(), QStringLiteral("Failed to upload contacts.")).others;
                f->render();
            },
        };
        co_await act<QString>(work::Site(f, form->m_page), form->m_session, std::move(action));
    }

    GradientButton* m_upload;
};

}

// build must run before render because render uses the frame, search box, model and panel that
// build creates. LiveData starts a load whenever the page is mounted.
ContactsPage::ContactsPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ContactsPage"));
    build();
    render();
    LiveData::whileMounted(this, &m_session->api(), [this] { platform::fireAndForget(load(), "contacts load"); });
}

void ContactsPage::build()
{
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, kPath, QStringLiteral("Contacts"),
                                 QStringLiteral("A list of all your saved contact numbers"));
    // Pull-to-refresh and the retry button of the loading body both go through load, so they share
    // its sequence and its stale-data rule.
    m_frame.scaffold->setRefreshAction([this] { return load(); });

    const LoadingBody body = loadingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                         "contacts retry");

    m_addButton = new GradientButton(QStringLiteral("Add Contact"), u"person_add"_qs, contactColors::indigoBlue);
    m_addButton->setObjectName(QStringLiteral("addContact"));
    m_addButton->setOnPressed([this] { add(); });
    m_bulkButton = new GradientButton(QStringLiteral("Bulk Upload"), u"cloud_upload"_qs, contactColors::pinkRose);
    m_bulkButton->setObjectName(QStringLiteral("bulkUpload"));
    m_bulkButton->setOnPressed([this] { bulk(); });

    m_search = numberSearch(&m_clearSearch);
    connect(m_search, &QLineEdit::textChanged, this, [this] { render(); });
    m_panel = new ListPanel({.name = "contactsPanel",
                             .icon = u"people"_qs,
                             .heading = "contactsHeading",
                             .list = "contactList",
                             .emptyIcon = u"contacts"_qs,
                             .emptyText = QStringLiteral("No contacts yet — add one or bulk upload a CSV above.")},
                            m_search);
    m_model = new ContactListModel(this);
    m_list = m_panel->list();
    m_list->setModel(m_model);
    // The bounds check ignores clicks on rows that a newer render has already removed from the
    // model.
    auto* rows = new ContactRowDelegate(
        [this](int row) {
            if (row >= 0 && row < m_model->rowCount())
                remove(m_model->contactAt(row));
        },
        m_list);
    m_list->setItemDelegate(rows);
    rows->attach(m_list, 0, false);
    m_frame.content = listContent("contactsContent", m_addButton, m_bulkButton, m_panel);
    // Assumes listContent gives the content a QVBoxLayout; render later changes the panel's
    // stretch in it.
    m_contentLayout = static_cast<QVBoxLayout*>(m_frame.content->layout());
    // Takes the room under a panel that has no rows to show, which then keeps its own height.
    m_contentLayout->addStretch(0);
    body.layout->addWidget(m_frame.content, 1);
    m_frame.scaffold->setBody(body.widget);
}

// Lists only the rows the model holds after filtering by the current search, not every loaded
// contact.
QStringList ContactsPage::shownNumbers() const
{
    QStringList out;
    for (int i = 0; i < m_model->rowCount(); ++i)
        out << m_model->contactAt(i).phoneNumber;
    return out;
}

// Uses visualRect, so the result is in viewport coordinates and is empty for a row that is not
// laid out.
QRect ContactsPage::removeButtonRect(int row) const
{
    return buttonRectIn(m_list->visualRect(m_model->index(row)));
}

void ContactsPage::render()
{
    // Returns while there is nothing loaded yet, or when showContent takes the loading or error
    // view instead.
    if (!m_frame.showContent(m_contacts.has_value(), m_error))
        return;
    const QList<data::Contact>& all = *m_contacts;
    // The heading counts every loaded contact, for example "1 Contact" or "3 Contacts", whatever
    // the search hides; the panel gets both this total and the filtered row count.
    const qint64 n = all.size();
    limitSearch(m_search, n);
    const QString search = m_search->text().trimmed();
    m_clearSearch->setVisible(!search.isEmpty());
    m_model->set(all, search);
    const bool none = m_model->rowCount() == 0;
    m_panel->show(fmtCount(n) + (n == 1 ? QStringLiteral(" Contact") : QStringLiteral(" Contacts")), n,
                  m_model->rowCount());
    // Only the rows stretch the panel down the page; without them it keeps the height of its
    // parts, which stay together at its top.
    QSizePolicy policy = m_panel->sizePolicy();
    // With no rows the panel shrinks to its parts and gives up its stretch, so the stretch added
    // in build takes the spare height.
    policy.setVerticalPolicy(none ? QSizePolicy::Maximum : QSizePolicy::Preferred);
    m_panel->setSizePolicy(policy);
    m_contentLayout->setStretchFactor(m_panel, none ? 0 : 1);
}

QCoro::Task<void> ContactsPage::load(bool afterWrite)
{
    data::ApiClient* api = &m_session->api();
    // Asks the loader to revalidate kPath after a write: either the caller says so, or a removal
    // set m_wrote. Because of short-circuiting, m_wrote is only consumed when afterWrite is false;
    // otherwise it stays set for a later load.
    const QStringList stale = afterWrite || std::exchange(m_wrote, false) ? QStringList{kPath} : QStringList{};
    return ui::load<QList<data::Contact>>(m_loads, this, m_session,
                                          {.call = [api] { return api->contacts(); },
                                           .revalidate = stale,
                                           .failure = QStringLiteral("Failed to load contacts.")},
                                          {.value = m_contacts, .error = m_error, .render = [this] { render(); }});
}

void ContactsPage::add()
{
    platform::fireAndForget(runForm(QPointer<ContactsPage>(this), false), "add contact");
}

void ContactsPage::bulk()
{
    platform::fireAndForget(runForm(QPointer<ContactsPage>(this), true), "bulk upload");
}

// The form is created with the page as parent and shown in a sheet. Once the sheet settles,
// reloadAfter decides from its outcome whether to refresh.
QCoro::Task<void> ContactsPage::runForm(QPointer<ContactsPage> page, bool upload)
{
    QWidget* form = upload ? static_cast<QWidget*>(new BulkUploadForm(page->m_session, page))
                           : static_cast<QWidget*>(new AddContactForm(page->m_session, page));
    const toolkit::Outcome outcome = co_await showFormSheet(
        page, form, upload ? QStringLiteral("Bulk Upload Contacts") : QStringLiteral("Add New Contact"));
    co_await reloadAfter(page, outcome);
}

void ContactsPage::remove(data::Contact contact)
{
    // A contact already waiting for confirmation or deletion is skipped, so repeated taps start
    // only one flow.
    if (m_removing.contains(contact.id))
        return;
    const qint64 id = contact.id;
    const QString message = contact.phoneNumber
        + QStringLiteral(" will be removed from your contacts. Groups that already include it keep their copy.");
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(act<void>(this, m_session, {
        .confirm = [this, id, message] { return confirmRemove(this, id, message); },
        .call = [api, id] { return api->deleteContact(id); },
        .busy = [this, id](bool on) { on ? void(m_removing.insert(id)) : void(m_removing.remove(id)); },
        .success = QStringLiteral("Contact removed."),
        .failure = QStringLiteral("Failed to remove contact."),
        .done = [this, id] {
            // Removes the row locally at once so the list updates without waiting for a reload,
            // and flags the next load to revalidate.
            m_wrote = true;
            if (m_contacts)
                m_contacts->removeIf([&](const data::Contact& c) { return c.id == id; });
            render();
        },
    }), "remove contact");
}

QCoro::Task<bool> ContactsPage::confirmRemove(QPointer<ContactsPage> page, qint64 id, QString message)
{
    // The contact counts as being removed while the question is open: a second tap asks nothing.
    page->m_removing.insert(id);
    const bool confirmed = co_await confirmDelete(page, message, QStringLiteral("Remove contact?"), QStringLiteral("Remove"));
    // A declined question, or a page unmounted while the question was open, clears the mark. When
    // confirmed and mounted, the id stays marked, and remove's busy callback then takes it off
    // when the busy state ends.
    if (page && (!confirmed || !page->mounted()))
        page->m_removing.remove(id);
    co_return confirmed;
}

}
