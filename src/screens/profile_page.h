#pragma once

#include "data/models.h"
#include "screens/shared/page_forward.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;

namespace vornix::ui {

// snake_case to Title Case: "pending_approval" → "Pending Approval"; none and "" unchanged.
std::optional<QString> titleCase(const std::optional<QString>& text);

// The signed-in user's personal details and, for a customer, the company's, from GET /profile.
class ProfilePage : public toolkit::Page {
    Q_OBJECT
public:
    explicit ProfilePage(data::Session* session, QWidget* parent = nullptr);

    const std::optional<data::Profile>& profile() const { return m_profile; }
    const std::optional<QString>& error() const { return m_error; }
    bool editing() const { return m_editing; }
    SmsScaffold* scaffold() const { return m_scaffold; }

    void load();
    void edit();

private:
    void render();
    QCoro::Task<void> reload();
    static QCoro::Task<void> runEdit(QPointer<ProfilePage> self);

    data::Session* m_session;
    std::optional<data::Profile> m_profile;
    std::optional<QString> m_error;
    bool m_editing = false;
    toolkit::LoadSequence m_loads;
    SmsScaffold* m_scaffold;
    LiveData* m_live;
    QPushButton* m_edit;
};

}
