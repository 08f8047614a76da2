#pragma once

#include "data/sender_ids.h"
#include "screens/shared/page_forward.h"
#include "toolkit/completion.h"
#include "toolkit/page.h"
#include "widgets/sms_widgets.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vornix::ui {

class FilePickBox;

// A form of the contact pages in a bottom sheet over `page`: the red box of its errors on top,
// an optional tile that picks a file of numbers, and a busy state that holds the sheet too.
class ContactSheetForm : public QWidget {
protected:
    ContactSheetForm(data::Session* session, toolkit::Page* page, const char* name, const char* boxName);

    // The file tile ("Upload File" over `hint`): a tap picks a .csv or .txt file while the form
    // is not busy, as work named `what`.
    void addFilePick(const QString& hint, const char* name, const char* what);
    // Draws what all the forms have: the box, the file tile, the sheet's busy state.
    void renderShared();
    virtual void render() = 0;
    // The busy state of a save: its start clears the errors the last try showed (`clearing` clears
    // the form's own) and draws.
    std::function<void(bool)> saving(std::function<void()> clearing = {});
    // Closes the sheet with the service's message, else `fallback`; the form stays busy as it goes.
    void closeWith(const QString& message, const QString& fallback);

    data::Session* m_session;
    QPointer<toolkit::Page> m_page;
    QStringList m_errors;
    std::optional<data::PickedUpload> m_picked;
    bool m_busy = false;
    QVBoxLayout* m_layout;
    AlertBox* m_box;
    FilePickBox* m_pickBox = nullptr;

private:
    QString m_announced;
    static QCoro::Task<void> runPick(QPointer<ContactSheetForm> form);
};

// After a form of `page` that wrote: the form's message, then the list loaded again from the
// service (`page` has `load(bool afterWrite)`). Nothing when the form closed without one or the
// page has left the stack.
template <typename P>
QCoro::Task<void> reloadAfter(QPointer<P> page, toolkit::Outcome outcome)
{
    if (!outcome || !page || !page->mounted())
        co_return;
    showResult(page, outcome->toString());
    co_await page->load(true);
}

}
