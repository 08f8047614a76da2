#pragma once

#include "data/models.h"
#include "platform/async.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vornix::platform {
class SecureStore;
class DeviceInfo;
}

namespace vornix::data {

// The quick sign-in data of this device in the secure store: device id, device secret,
// the account shown on the unlock page and the offline PIN verifier.
// Reads and deletions absorb store failures, except the device id's; the writes of the device
// id, the device secret and the account pass them (platform::SecureStoreError) to the caller.
class DeviceStore {
public:
    DeviceStore(std::shared_ptr<platform::SecureStore> store, std::shared_ptr<platform::DeviceInfo> info);

    // The id of this installation, made on first use (16 lower-case hex digits) and then kept.
    QCoro::Task<QString> deviceId();
    QCoro::Task<std::optional<QString>> secret();
    // Needs both the device secret and a readable account record.
    QCoro::Task<std::optional<SavedAccount>> account();
    QCoro::Task<void> saveAccount(SavedAccount account);
    QCoro::Task<void> saveQuickSignIn(QString secret, SavedAccount account);
    // Deletes secret, account and offline key in this order; stops quietly at a failure.
    QCoro::Task<void> clearQuickSignIn();
    // Deletes the entries of an earlier release; failures are ignored.
    QCoro::Task<void> clearLegacy();
    QCoro::Task<std::optional<OfflineKey>> offlineKey();
    // False when it could not be stored; never throws.
    QCoro::Task<bool> saveOfflineKey(OfflineKey key);
    QCoro::Task<std::optional<QString>> deviceName();

    // The offline PIN verifier: SHA-256 hex of prefix + secret + ":" + user id + ":" + PIN.
    static QString pinHash(const QString& secret, qint64 userId, const QString& pin);

    static constexpr int deviceIdLength = 16;

private:
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<QString> loadDeviceId();

    std::shared_ptr<platform::SecureStore> m_store;
    std::shared_ptr<platform::DeviceInfo> m_info;
    std::optional<QString> m_deviceId;
    platform::SharedTask<QString> m_deviceIdRun;
};

}
