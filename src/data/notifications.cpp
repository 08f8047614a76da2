#include "data/notifications.h"

#include "data/api_client.h"
#include "platform/async.h"
#include "platform/preference_store.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vornix::data {

namespace {

constexpr std::array<std::u16string_view, 12> kBillingTypes = {
    u"invoice_created", u"invoice_cancelled", u"payment_received", u"payment_failed",
    u"recharge_success", u"free_credit", u"balance_topup", u"balance_low",
    u"balance_depleted", u"outstanding_reminder", u"slip_received", u"slip_rejected",
};

qint64 highestId(const QList<AppNotice>& notices)
{
    qint64 top = 0;
    for (const AppNotice& n : notices)
        top = std::max(top, n.id);
    return top;
}

}

// ---- AppNotice ----

AppNotice AppNotice::fromJson(const Json& json)
{
    AppNotice n;
    n.id = jr::strictId(json, "id");
    n.type = jr::text(json, "type");
    n.title = jr::text(json, "title");
    n.body = jr::text(json, "body");
    n.data = jr::lenientObject(json, "data");
    if (auto at = jr::date(json, "created_at"))
        n.createdAt = at->toLocalTime();
    return n;
}

QList<AppNotice> AppNotice::list(const Json& answer)
{
    const Json* value = &answer;
    if (answer.is_object()) {
        const auto it = answer.find("data");
        value = it != answer.end() ? &*it : &jr::emptyList();
    }
    return jr::readObjects<AppNotice>(*value, &AppNotice::fromJson);
}

NoticeKind AppNotice::kind() const
{
    if (type == u"offer")
        return NoticeKind::offer;
    if (type.startsWith(u"sender_id"))
        return NoticeKind::senderId;
    if (type.startsWith(u"schedule"))
        return NoticeKind::schedule;
    const std::u16string_view t(reinterpret_cast<const char16_t*>(type.utf16()), size_t(type.size()));
    if (std::find(kBillingTypes.begin(), kBillingTypes.end(), t) != kBillingTypes.end())
        return NoticeKind::billing;
    return NoticeKind::other;
}

QString AppNotice::openPage() const
{
    return jr::text(data, "open");
}

std::optional<QString> AppNotice::image() const
{
    const Json* value = jr::find(data, "image");
    if (!value)
        return std::nullopt;
    const QString address = jr::textOf(*value);
    if (!address.startsWith(u"https://"))
        return std::nullopt;
    return address;
}

bool AppNotice::isWarning() const
{
    return type == u"balance_low" || type == u"outstanding_reminder" || type == u"invoice_created";
}

bool AppNotice::isProblem() const
{
    return type.endsWith(u"failed") || type.endsWith(u"rejected") || type.endsWith(u"suspended")
        || type == u"balance_depleted" || type == u"schedule_partial";
}

// ---- NoticeCenter ----

NoticeCenter::NoticeCenter(ApiClient* api, platform::PreferenceStore* preferences, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_preferences(preferences)
{
    if (api)
        connect(api, &ApiClient::dataVersionChanged, this,
                [this] { platform::fireAndForget(refresh(), "notice refresh"); });
}

QString NoticeCenter::markKey(qint64 userId)
{
    return u"notices_seen_v1:"_qs + QString::number(userId);
}

void NoticeCenter::setUnread(qint64 value)
{
    if (m_unread == value)
        return;
    m_unread = value;
    Q_EMIT unreadChanged(value);
}

void NoticeCenter::setPendingOpen(std::optional<AppNotice> notice)
{
    m_pendingOpen = std::move(notice);
    Q_EMIT pendingOpenChanged();
}

std::optional<AppNotice> NoticeCenter::takePendingOpen()
{
    std::optional<AppNotice> taken = std::move(m_pendingOpen);
    m_pendingOpen.reset();
    if (taken)
        Q_EMIT pendingOpenChanged();
    return taken;
}

QCoro::Task<void> NoticeCenter::refresh()
{
    if (!m_api || !m_api->userId)
        co_return;
    const qint64 uid = *m_api->userId;
    bool storeFailed = false;
    const std::optional<Json> answer = m_api->cache().read(uid, u"/notifications"_qs, &storeFailed);
    // A store that can't be read says nothing about the notices: the badge keeps its count.
    if (storeFailed)
        co_return;
    if (!answer) {
        setUnread(0);
        co_return;
    }
    try {
        const QList<AppNotice> notices = AppNotice::list(*answer);
        const std::optional<qint64> mark = m_preferences->getInt(markKey(uid));
        qint64 count = 0;
        if (!mark) {
            // First run for this user here: what is already there counts as seen.
            m_preferences->setInt(markKey(uid), highestId(notices));
        } else {
            count = std::count_if(notices.begin(), notices.end(), [&](const AppNotice& n) { return n.id > *mark; });
        }
        if (m_api && m_api->userId == uid)
            setUnread(count);
    } catch (const RecordError&) {
        // A malformed cached list leaves the badge as it was.
    } catch (const platform::StoreError&) {
    }
}

QCoro::Task<void> NoticeCenter::markSeen(QList<AppNotice> notices)
{
    if (!m_api || !m_api->userId)
        co_return;
    const qint64 uid = *m_api->userId;
    const qint64 top = highestId(notices);
    try {
        const qint64 mark = m_preferences->getInt(markKey(uid)).value_or(-1);
        if (mark < top)
            m_preferences->setInt(markKey(uid), top);
    } catch (const platform::StoreError&) {
    }
    setUnread(0);
}

}
