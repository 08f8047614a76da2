#pragma once

#include "data/contacts.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/contact_widgets.h"
#include "widgets/page_frame.h"
#include "widgets/row_list.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

class QAbstractListModel;
class QPushButton;

namespace vornix::ui {

class EmptyNote;
class GradientButton;
class ListPanel;
class RowList;

// The account's contact groups: view one's numbers, delete one, create one from chosen contacts
// or from a file.
class ContactGroupsPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit ContactGroupsPage(data::Session* session, QWidget* parent = nullptr);

    // The list model's role of a row's size badge text.
    static constexpr int kBadgeRole = Qt::UserRole + 1;

    const std::optional<QList<data::ContactGroupRow>>& groups() const { return m_groups; }
    const std::optional<QString>& error() const { return m_error; }
    RowList* listView() const { return m_list; }
    SmsScaffold* scaffold() const { return m_frame.scaffold; }
    // Where the view (0) or delete (1) button of row `row` sits, in the list's viewport.
    QRect rowButtonRect(int row, int which) const;

    QCoro::Task<void> load(bool afterWrite = false);

private:
    void build();
    void render();
    void view(data::ContactGroupRow group);
    void remove(data::ContactGroupRow group);
    static QCoro::Task<void> runManual(QPointer<ContactGroupsPage> page);
    static QCoro::Task<void> runBulk(QPointer<ContactGroupsPage> page);
    static QCoro::Task<void> runView(QPointer<ContactGroupsPage> page, data::ContactGroupRow group);

    data::Session* m_session;
    std::optional<QList<data::ContactGroupRow>> m_groups;
    std::optional<QString> m_error;
    toolkit::LoadSequence m_loads;
    bool m_wrote = false;
    QSet<qint64> m_removing;

    PageFrame m_frame;
    ListPanel* m_panel = nullptr;
    RowList* m_list = nullptr;
    QAbstractListModel* m_model = nullptr;
};

// Ticks saved contacts into a new group. Pushed by the groups page; closes with the service's
// message once the group was created, with nothing otherwise.
class CreateGroupPage : public toolkit::Page {
    Q_OBJECT
public:
    explicit CreateGroupPage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<QList<data::Contact>>& contacts() const { return m_contacts; }
    const ContactSelection& selection() const { return m_selection; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    bool isBusy() const { return m_busy; }
    QStringList shownNumbers() const;
    RowList* listView() const { return m_list; }
    // Ticks or unticks shown row `row`, as a click on it does.
    void toggleRow(int row);

    // Refused while a save runs: a late answer would add the group unseen.
    bool canPop() override { return !m_busy; }

    QCoro::Task<void> load();

private:
    void build();
    void render();
    void selectAll();
    void clearSelection();
    void save();

    data::Session* m_session;
    std::optional<QList<data::Contact>> m_contacts;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    std::optional<QString> m_nameError;
    ContactSelection m_selection;
    bool m_busy = false;
    toolkit::LoadSequence m_loads;

    PageFrame m_frame;
    AlertBox* m_errorBox = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameErrorLabel = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clear = nullptr;
    QLineEdit* m_search = nullptr;
    EmptyNote* m_empty = nullptr;
    RowList* m_list = nullptr;
    ContactListModel* m_model = nullptr;
    GradientButton* m_saveButton = nullptr;
};

}
