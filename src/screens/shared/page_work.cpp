/*
 * Implements the non-template half of the page work helpers. Site decides where a result is
 * reported and whether it may still be shown. FocusKeeper puts the keyboard focus back after a
 * busy action: build it before the busy state goes on, call disabled() right after that, and call
 * restore() once the busy state is off. The free functions turn a captured exception into a
 * service error, a message text or per-field form errors, and they await forced revalidations and
 * the ends of newer loads for the templates in the header.
 */
#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "screens/shared/nav.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "widgets/sms_widgets.h"

#include <QApplication>
#include <QLabel>

namespace vornix::ui::work {

Site::Site(toolkit::Page* page) : m_widget(page), m_page(page), m_form(false) {}

Site::Site(QWidget* form, toolkit::Page* page) : m_widget(form), m_page(page), m_form(true) {}

bool Site::shown() const
{
    if (!m_widget)
        return false;
    // A form counts as shown for as long as its widget lives, while a page counts only while it is
    // mounted.
    return m_form || (m_page && m_page->mounted());
}

bool Site::endedSession(data::Session* session, const std::exception_ptr& failure) const
{
    const std::optional<data::ApiException> e = serviceError(failure);
    // Only a service error with status 401 ends the session; any other status, and any failure
    // that is not the service's, gives false and stays an ordinary failure.
    if (!e || e->status != 401)
        return false;
    // The sheet holding the form is closed before the session is handed on.
    if (m_form && m_widget)
        toolkit::closeOverlay(m_widget);
    if (m_page)
        handleSessionEnded(m_page, session, *e);
    return true;
}

void Site::tell(const QString& message, bool error) const
{
    if (m_widget)
        showResult(m_widget, message, error);
}

FocusKeeper::FocusKeeper(const Site& site)
    : m_root(site.widget())
{
    QWidget* focus = QApplication::focusWidget();
    // Focus is remembered only when it is the site's widget or lies inside it; otherwise m_acting
    // stays null and restore falls back to the tab chain.
    if (focus && m_root && (m_root == focus || m_root->isAncestorOf(focus)))
        m_acting = focus;
}

void FocusKeeper::disabled()
{
    // Records where Qt moved the focus after disabling, so restore can tell that move apart from
    // one the user made.
    m_whileBusy = QApplication::focusWidget();
}

void FocusKeeper::restore()
{
    if (!m_root)
        return;
    QWidget* now = QApplication::focusWidget();
    // The user moved on during the action: that focus stays.
    if (now && now != m_whileBusy && now != m_acting)
        return;
    // The acting control gets the focus back only once it is visible, enabled and takes tab focus
    // again.
    if (m_acting && m_acting->isVisible() && m_acting->isEnabled() && (m_acting->focusPolicy() & Qt::TabFocus)) {
        if (now != m_acting)
            m_acting->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (now && now->isEnabled() && now->isVisible())
        return;
    // In an inactive window, a focus that still exists is kept; only when there is no focus at all
    // does the code fall through to the first control.
    if (!m_root->window()->isActiveWindow() && now)
        return;
    // With an empty tab chain the focus is left as it is.
    const QList<QWidget*> controls = toolkit::tabChain(m_root);
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::OtherFocusReason);
}

void announceShown(const Site& site, const QString& text)
{
    QWidget* root = site.widget();
    if (!root || text.isEmpty())
        return;
    // The first label visible under the root whose text matches exactly is announced; if no label
    // shows the text, nothing is spoken.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && label->text() == text) {
            toolkit::Accessibility::announce(label, text);
            return;
        }
    }
}

QCoro::Task<void> revalidate(data::Session* session, QStringList paths)
{
    // The client outlives every page; a path it can't revalidate leaves the stored answer.
    data::ApiClient* api = &session->api();
    for (const QString& path : paths) {
        try {
            // Paths are revalidated one after another in list order, and one failure does not stop
            // the rest.
            co_await api->revalidateNow(path);
        } catch (...) {
        }
    }
}

QCoro::Task<void> newerLoadsEnded(QPointer<toolkit::Page> page, toolkit::LoadSequence& sequence,
                                  std::shared_ptr<toolkit::Completion> own)
{
    // The sequence is the page's: read only while the page lives.
    while (page) {
        const std::shared_ptr<toolkit::Completion> newest = sequence.newestEnded();
        // Stops when no load is recorded, when this load is still the newest, or when the newest
        // has already ended; after each wait it checks again, because an even newer load may have
        // started meanwhile.
        if (!newest || newest == own || newest->isResolved())
            co_return;
        co_await *newest;
    }
}

QString message(const std::exception_ptr& failure, const QString& fallback)
{
    return failureMessage(failure, fallback);
}

void spreadFailure(const std::exception_ptr& failure, const QStringList& keys, QMap<QString, QString>& placed,
                   std::optional<QString>& box, const QString& fallback, const char* what, UnplacedErrors unplaced)
{
    if (const auto e = serviceError(failure)) {
        spreadFieldErrors(e->fieldErrors, e->message, keys, placed, box, unplaced);
        return;
    }
    qWarning("%s: failed outside the service call", what);
    box = fallback;
}

std::optional<data::ApiException> serviceError(const std::exception_ptr& failure)
{
    try {
        // A null failure rethrows nothing and gives nullopt, like any exception that is not an
        // ApiException.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const data::ApiException& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

}
