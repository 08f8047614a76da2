#pragma once

#include "data/models.h"
#include "screens/shared/account_form.h"
#include "screens/shared/page_forward.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::ui {

class PrimaryButton;

// Edits the four personal fields and saves them; closes with the updated profile as result
// (a QVariant holding data::Profile), or with none when the user goes back.
class EditProfilePage : public AccountForm {
    Q_OBJECT
public:
    EditProfilePage(data::Session* session, data::Profile profile, QWidget* parent = nullptr);

    void save();

private:
    void render();

    QMap<QString, QLineEdit*> m_fields;
};

}

Q_DECLARE_METATYPE(vornix::data::Profile)
