/*
 * resolve stores the first outcome and hands every suspended waiter to the event loop. wait takes
 * the completion by shared_ptr, so it stays alive while the task awaits it.
 */
#include "toolkit/completion.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vornix::toolkit {

void Completion::resolve(Outcome value)
{
    if (m_resolved)
        return;
    m_resolved = true;
    if (value && value->isValid())
        m_value = std::move(value);
    // Clearing after the move leaves the member in a known empty state. Later awaits see
    // m_resolved and do not suspend.
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    QCoreApplication* app = QCoreApplication::instance();
    for (auto h : waiters) {
        // With no application there is no event loop to queue on, so the waiter resumes directly.
        if (app)
            QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
        else
            h.resume();
    }
}

QCoro::Task<Outcome> Completion::wait(std::shared_ptr<Completion> completion)
{
    co_return co_await *completion;
}

}
