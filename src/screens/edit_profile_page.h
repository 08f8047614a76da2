#pragma once

#include "data/models.h"
#include "toolkit/page.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace vornix::data {
class Session;
}

namespace vornix::ui {

class AlertBox;
class PrimaryButton;

// Edits the four personal fields and saves them; closes with the updated profile as result
// (a QVariant holding data::Profile), or with none when the user goes back.
class EditProfilePage : public toolkit::Page {
    Q_OBJECT
public:
    EditProfilePage(data::Session* session, data::Profile profile, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const QMap<QString, QString>& fieldErrors() const { return m_fieldErrors; }

    void save();

private:
    void render();

    data::Session* m_session;
    bool m_busy = false;
    std::optional<QString> m_error;
    QMap<QString, QString> m_fieldErrors;

    AlertBox* m_errorBox = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QLabel*> m_fieldLabels;
    PrimaryButton* m_button = nullptr;
};

}

Q_DECLARE_METATYPE(vornix::data::Profile)
