#pragma once

#include "data/sender_ids.h"
#include "widgets/dashboard/common.h"
#include "widgets/upload_picker.h"

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace vornix::ui {

class PrimaryButton;
class SlipNoteField;
class UploadBox;

// The slip upload of a bank-transfer payment, in a panel ("uploadPanel"): "Upload bank slip" over
// `subtitle`, the fields a page adds, the slip box ("slipBox") with the hint of the files it
// takes and their size limit, the optional note and the upload button ("uploadSlip"). It holds
// the chosen slip and the errors it shows; the page runs the upload.
class SlipUploadPanel : public DashPanel {
    Q_OBJECT
public:
    explicit SlipUploadPanel(const QString& subtitle, QWidget* parent = nullptr);

    // Puts `field` above the slip box.
    void addField(QWidget* field);
    // The service's slip rules: the extensions a slip may have (none: the built-in ones) and its
    // limit in KB, for the picker and the hint under the box. No slip is picked before these are
    // known.
    void setRules(const QStringList& mimes, qint64 maxKb);
    void setOnUpload(std::function<void()> upload);

    const std::optional<data::PickedUpload>& slip() const { return m_slip; }
    const std::optional<QString>& slipError() const { return m_slipError; }
    void setSlipError(std::optional<QString> error);
    void setNoteError(std::optional<QString> error);
    QString note() const;
    // After an upload: no slip, no slip error, no note.
    void clearSent();
    // While busy nothing can be picked or removed and the note can't be edited.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    QWidget* uploadButton() const;

private:
    void pick();
    void render();
    void wire(UploadBox* box);
    void orderTabs();

    std::optional<QStringList> m_extensions;
    std::optional<data::PickedUpload> m_slip;
    std::optional<QString> m_slipError;
    std::optional<QString> m_noteError;
    bool m_busy = false;
    UploadChooser m_chooser;

    QList<QWidget*> m_fields;
    UploadBox* m_box;
    SlipNoteField* m_note;
    PrimaryButton* m_button;
};

}
