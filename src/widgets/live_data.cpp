#include "widgets/live_data.h"

#include "data/api_client.h"
#include "toolkit/page.h"

namespace vornix::ui {

LiveData::LiveData(toolkit::Page* page, data::ApiClient* api, std::function<void()> onDataChanged)
    : LiveData(page, page, api, std::move(onDataChanged))
{
}

LiveData::LiveData(QObject* owner, toolkit::Page* page, data::ApiClient* api, std::function<void()> onDataChanged)
    : QObject(owner)
    , m_page(page)
    , m_onDataChanged(std::move(onDataChanged))
{
    connect(api, &data::ApiClient::dataVersionChanged, this, &LiveData::changed);
}

LiveData* LiveData::whileMounted(toolkit::Page* page, data::ApiClient* api, std::function<void()> load)
{
    auto* live = new LiveData(page, api, load);
    page->whenFirstMounted(std::move(load));
    return live;
}

void LiveData::changed()
{
    if (m_pending)
        return;
    m_pending = true;
    // Runs once the current burst of synchronous rises is over.
    QMetaObject::invokeMethod(this, &LiveData::run, Qt::QueuedConnection);
}

void LiveData::run()
{
    m_pending = false;
    if (m_page && m_page->mounted() && m_onDataChanged)
        m_onDataChanged();
}

}
