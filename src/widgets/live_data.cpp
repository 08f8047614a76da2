/*
 * Folds the client's data-version rises into one queued reload per burst, run only while the page
 * is mounted. Reloading scopes count the reloads being started, so code run within them can ask
 * reloading whether it is part of one.
 */
#include "widgets/live_data.h"

#include "data/api_client.h"
#include "toolkit/page.h"

namespace vornix::ui {

namespace {
// Reloads being started right now.
int s_reloading = 0;
}

LiveData::LiveData(toolkit::Page* page, data::ApiClient* api, std::function<void()> onDataChanged)
    : LiveData(page, page, api, std::move(onDataChanged))
{
}

LiveData::LiveData(QObject* owner, toolkit::Page* page, data::ApiClient* api, std::function<void()> onDataChanged)
    : QObject(owner)
    , m_page(page)
    , m_onDataChanged(std::move(onDataChanged))
{
    // With this as receiver the connection ends when this object goes.
    connect(api, &data::ApiClient::dataVersionChanged, this, &LiveData::changed);
}

LiveData* LiveData::whileMounted(toolkit::Page* page, data::ApiClient* api, std::function<void()> load)
{
    auto* live = new LiveData(page, api, load);
    page->whenFirstMounted(std::move(load));
    return live;
}

bool LiveData::reloading() { return s_reloading > 0; }

LiveData::Reloading::Reloading(bool on) : m_on(on)
{
    if (m_on)
        ++s_reloading;
}

LiveData::Reloading::~Reloading()
{
    if (m_on)
        --s_reloading;
}

void LiveData::changed()
{
    // Rises before the queued run falls into the same reload.
    if (m_pending)
        return;
    m_pending = true;
    // Runs once the current burst of synchronous rises is over.
    QMetaObject::invokeMethod(this, &LiveData::run, Qt::QueuedConnection);
}

void LiveData::run()
{
    m_pending = false;
    if (!m_page || !m_page->mounted() || !m_onDataChanged)
        return;
    // The count is raised for the call; nested scopes add up, so reloading holds until the
    // outermost ends.
    const Reloading scope(true);
    m_onDataChanged();
}

}
