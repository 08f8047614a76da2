/*
 * Keeps one process-wide pointer to the newest instance, and a status text that emits
 * statusChanged only when it really changes. Starting at once reports push as unavailable; retry
 * and dispose do nothing, and registered stays false.
 */
#include "data/push.h"

#include "data/session.h"

#include <QDebug>
#include <QLoggingCategory>

namespace vornix::data {

namespace {
PushNotifications* g_current = nullptr;
// Off unless asked for: QT_LOGGING_RULES="vornix.push.debug=true".
Q_LOGGING_CATEGORY(lcPush, "vornix.push", QtInfoMsg)
}

PushNotifications::PushNotifications(Session* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_status(startingText())
{
    g_current = this;
}

PushNotifications::~PushNotifications()
{
    // Only the instance that the pointer still names clears it, so destroying an older instance
    // leaves the newer one reachable.
    if (g_current == this)
        g_current = nullptr;
}

PushNotifications* PushNotifications::current()
{
    return g_current;
}

QString PushNotifications::startingText()
{
    return QStringLiteral("Starting\u2026");
}

QString PushNotifications::unavailableText()
{
    return QStringLiteral("Not available on this device");
}

void PushNotifications::setStatus(const QString& status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

QCoro::Task<void> PushNotifications::start()
{
    setStatus(unavailableText());
    qCDebug(lcPush).noquote() << u"push: "_qs + unavailableText();
    co_return;
}

QCoro::Task<void> PushNotifications::retry()
{
    co_return;
}

void PushNotifications::dispose()
{
    // No message subscriptions are held here.
}

}
