#pragma once

// In-app notices of the account and the unread count behind the notification badges.

#include "data/json_read.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vornix::platform {
class PreferenceStore;
}

namespace vornix::data {

class ApiClient;

enum class NoticeKind { billing, senderId, schedule, offer, other };

// One element of the "/notifications" answer.
struct AppNotice {
    qint64 id = 0;                      // "id": strict number or missing, truncated
    QString type;                       // "type", "" when missing or null
    QString title;                      // "title"
    QString body;                       // "body"
    Json data = Json::object();         // "data" when it is an object
    std::optional<QDateTime> createdAt; // "created_at", local time

    static AppNotice fromJson(const Json& json);
    // A list, or an object whose "data" is one: its object elements in order; else none.
    static QList<AppNotice> list(const Json& answer);

    NoticeKind kind() const;
    // data["open"] as text: the page an offer leads to.
    QString openPage() const;
    // data["image"] only when it is an https address.
    std::optional<QString> image() const;
    bool isWarning() const;
    bool isProblem() const;
};

// Counts the notices newer than the user's seen mark, from the cached notice list only,
// so the badge is right offline too. One per session.
class NoticeCenter : public QObject {
    Q_OBJECT
public:
    // Refreshes whenever the client's data version changes.
    NoticeCenter(ApiClient* api, platform::PreferenceStore* preferences, QObject* parent = nullptr);

    static QString markKey(qint64 userId);

    qint64 unread() const { return m_unread; }
    const std::optional<AppNotice>& pendingOpen() const { return m_pendingOpen; }
    void setPendingOpen(std::optional<AppNotice> notice);
    // The parked notice, cleared.
    std::optional<AppNotice> takePendingOpen();

    QCoro::Task<void> refresh();
    // The notices the user has now seen; the mark is never lowered.
    QCoro::Task<void> markSeen(QList<AppNotice> notices);

Q_SIGNALS:
    void unreadChanged(qint64 unread);
    void pendingOpenChanged();

private:
    void setUnread(qint64 value);

    QPointer<ApiClient> m_api;
    platform::PreferenceStore* m_preferences;
    qint64 m_unread = 0;
    std::optional<AppNotice> m_pendingOpen;
};

}
