/*
 * Numbers a page's loads on one shared counter: next() and drop() both bump it, so only the ticket
 * holding the current number still applies.
 */
#include "toolkit/load_sequence.h"

#include "toolkit/completion.h"
#include "toolkit/page.h"

namespace vornix::toolkit {

LoadTicket::LoadTicket(const Page* page, std::shared_ptr<const quint64> newest, quint64 number)
    : m_page(page), m_newest(std::move(newest)), m_number(number)
{
}

bool LoadTicket::applies() const
{
    return m_page && m_page->mounted() && m_newest && *m_newest == m_number;
}

LoadTicket LoadSequence::next(const Page* page, bool reload)
{
    const bool first = *m_newest == 0;
    ++*m_newest;
    // Example: the first next() moves the counter from 0 to 1 and marks load 1 joinable; a later
    // plain next() moves it to 2 and clears that mark to 0.
    m_joinable = reload || first ? *m_newest : 0;
    return LoadTicket(page, m_newest, *m_newest);
}

std::shared_ptr<Completion> LoadSequence::join() const
{
    // A load that no longer applies (a drop) will draw nothing: the reload has to ask itself.
    if (m_joinable == 0 || m_joinable != *m_newest || !m_newestEnded || m_newestEnded->isResolved())
        return nullptr;
    return m_newestEnded;
}

void LoadSequence::drop()
{
    ++*m_newest;
}

}
