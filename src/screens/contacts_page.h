#pragma once

#include "data/contacts.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/page_frame.h"
#include "widgets/row_list.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace vornix::ui {

class ContactListModel;
class FilePickBox;
class GradientButton;
class ListPanel;
class RowList;

// The account's saved numbers: search, add one, upload a file of them, remove one.
class ContactsPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit ContactsPage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<QList<data::Contact>>& contacts() const { return m_contacts; }
    const std::optional<QString>& error() const { return m_error; }
    // The numbers the list shows, in order.
    QStringList shownNumbers() const;
    // Where the remove button of shown row `row` sits, in the list's viewport.
    QRect removeButtonRect(int row) const;
    RowList* listView() const { return m_list; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }

    // Loads the list; `afterWrite` asks the service again first (after the page's own write).
    QCoro::Task<void> load(bool afterWrite = false);

private:
    void build();
    void render();
    void add();
    void bulk();
    void remove(data::Contact contact);
    static QCoro::Task<void> runForm(QPointer<ContactsPage> page, bool upload);
    static QCoro::Task<bool> confirmRemove(QPointer<ContactsPage> page, qint64 id, QString message);

    data::Session* m_session;
    std::optional<QList<data::Contact>> m_contacts;
    std::optional<QString> m_error;
    toolkit::LoadSequence m_loads;
    bool m_wrote = false;  // a removal since the last load: the next one asks the service
    QSet<qint64> m_removing;

    PageFrame m_frame;
    QVBoxLayout* m_contentLayout = nullptr;
    ListPanel* m_panel = nullptr;
    GradientButton* m_addButton = nullptr;
    GradientButton* m_bulkButton = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_clearSearch = nullptr;
    RowList* m_list = nullptr;
    ContactListModel* m_model = nullptr;
};

}
