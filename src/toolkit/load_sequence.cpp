#include "toolkit/load_sequence.h"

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

LoadTicket LoadSequence::next(const Page* page)
{
    return LoadTicket(page, m_newest, ++*m_newest);
}

void LoadSequence::drop()
{
    ++*m_newest;
}

}
