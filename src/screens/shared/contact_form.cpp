/*
 * Base of the contact forms shown in a bottom sheet: the constructor lays out a margin-free column
 * with the error box on top, subclasses add their fields below and implement render(), which calls
 * renderShared() for the box, the file tile and the sheet's busy state. Saves take their busy
 * callback from saving(), which clears old errors as a save starts, and a file pick runs as a
 * coroutine that stores the picked file and redraws.
 */
#include "screens/shared/contact_form.h"

#include "platform/async.h"
#include "screens/shared/page_work.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "widgets/auth_card.h"
#include "widgets/contact_widgets.h"
#include "widgets/sms_widgets.h"

#include <QVBoxLayout>

namespace vornix::ui {

ContactSheetForm::ContactSheetForm(data::Session* session, toolkit::Page* page, const char* name, const char* boxName)
    : m_session(session), m_page(page)
{
    setObjectName(QString::fromLatin1(name));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_box = new AlertBox(false, QString());
    m_box->setObjectName(QString::fromLatin1(boxName));
    m_layout->addWidget(m_box);
}

void ContactSheetForm::addFilePick(const QString& hint, const char* name, const char* what)
{
    m_pickBox = new FilePickBox(hint);
    m_pickBox->setObjectName(QString::fromLatin1(name));
    m_layout->addWidget(new LabeledField(QStringLiteral("Upload File"), m_pickBox));
    // A tap while busy does nothing; otherwise the pick runs detached, holding a QPointer so it
    // stops if the form is gone.
    m_pickBox->setOnPick([this, what] {
        if (!m_busy)
            platform::fireAndForget(runPick(QPointer<ContactSheetForm>(this)), what);
    });
}

void ContactSheetForm::renderShared()
{
    m_box->setVisible(!m_errors.isEmpty());
    const QString errors = m_errors.join(u'\n');
    m_box->setMessage(errors);
    // Each new failure is spoken once, as it appears.
    if (errors != m_announced) {
        m_announced = errors;
        toolkit::Accessibility::announce(m_box, errors);
    }
    if (m_pickBox) {
        m_pickBox->setPicked(m_picked);
        m_pickBox->setEnabled(!m_busy);
    }
    if (auto* sheet = FormSheet::of(this))
        sheet->setBusy(m_busy);
}

std::function<void(bool)> ContactSheetForm::saving(std::function<void()> clearing)
{
    return busyFlag(m_busy, [this, clearing = std::move(clearing)] {
        m_errors.clear();
        if (clearing)
            clearing();
        render();
    });
}

void ContactSheetForm::closeWith(const QString& message, const QString& fallback)
{
    // Stays busy so nothing can be pressed while the sheet closes.
    m_busy = true;
    toolkit::closeOverlay(this, messageOr(message, fallback));
}

QCoro::Task<void> ContactSheetForm::runPick(QPointer<ContactSheetForm> form)
{
    std::optional<data::PickedUpload> file = co_await pickContactFile(form);
    // A cancelled pick gives no file, and a deleted form gives null; either way nothing changes.
    if (!form || !file)
        co_return;
    form->m_picked = std::move(file);
    form->render();
}

}
