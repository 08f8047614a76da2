#pragma once

// The push messaging front. This platform has no push service: it only reports so.

#include "data/notifications.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace vornix::data {

class Session;

class PushNotifications : public QObject {
    Q_OBJECT
public:
    explicit PushNotifications(Session* session, QObject* parent = nullptr);
    ~PushNotifications() override;

    // The last instance made, for the settings page; null when none lives.
    static PushNotifications* current();

    Session* session() const { return m_session; }
    const QString& status() const { return m_status; }
    bool registered() const { return m_registered; }

    // Set by the root component; never called where push is not available.
    std::function<void(const AppNotice&)> onArrived;
    std::function<void(const AppNotice&)> onOpened;

    QCoro::Task<void> start();
    QCoro::Task<void> retry();
    void dispose();

    static QString startingText();     // "Starting…"
    static QString unavailableText();  // "Not available on this device"

Q_SIGNALS:
    void statusChanged(const QString& status);
    void registeredChanged(bool registered);

private:
    void setStatus(const QString& status);

    Session* m_session;  // lives for the whole run
    QString m_status;
    bool m_registered = false;
};

}
