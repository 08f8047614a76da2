#include "data/device_store.h"

#include "data/build_settings.h"
#include "data/json_text.h"
#include "platform/device_info.h"
#include "platform/secure_store.h"

namespace vornix::data {
namespace {
const QString keyDeviceId = QStringLiteral("device_id");
const QString keySecret = QStringLiteral("device_secret");
const QString keyAccount = QStringLiteral("quick_account");
const QString keyOfflineKey = QStringLiteral("offline_unlock");
const QString keyLegacyToken = QStringLiteral("auth_token");
const QString keyLegacyUser = QStringLiteral("auth_user");

// The record a stored text holds; none when the text is no JSON object or T cannot read it.
template <class T>
std::optional<T> storedRecord(const QString& text)
{
    try {
        const Json value = parseJson(text.toStdString());
        if (value.is_discarded() || !value.is_object())
            return std::nullopt;
        return T::fromJson(value);
    } catch (...) {
        return std::nullopt;
    }
}

// Each on its own: one failed removal must not leave the others behind.
QCoro::Task<void> removeEach(std::shared_ptr<platform::SecureStore> store, QStringList keys)
{
    for (const QString& key : keys) {
        try {
            co_await store->remove(key);
        } catch (...) {
        }
    }
}
}

DeviceStore::DeviceStore(std::shared_ptr<platform::SecureStore> store, std::shared_ptr<platform::DeviceInfo> info)
    : m_store(std::move(store))
    , m_info(std::move(info))
{
}

QCoro::Task<std::optional<QString>> DeviceStore::read(QString key)
{
    try {
        co_return co_await m_store->read(key);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> DeviceStore::deviceId()
{
    if (m_deviceId)
        co_return QString(*m_deviceId);  // a copy: QCoro moves a returned member out
    // Two first callers at once must not make two different ids.
    QCoro::Task<QString> run = platform::SharedTask<QString>::join(m_deviceIdRun, [this] { return loadDeviceId(); });
    co_return co_await std::move(run);
}

QCoro::Task<QString> DeviceStore::loadDeviceId()
{
    // A read error passes on: only a definite "not found" may make a new id, or a passing
    // keychain failure would replace this installation's id.
    std::optional<QString> stored = co_await m_store->read(keyDeviceId);
    if (m_deviceId)
        co_return QString(*m_deviceId);  // a copy: QCoro moves a returned member out
    QString id;
    if (stored && stored->size() >= deviceIdLength) {
        id = *stored;
    } else {
        id = platform::secureRandomHex(deviceIdLength);
        co_await m_store->write(keyDeviceId, id);
    }
    m_deviceId = id;
    co_return id;
}

QCoro::Task<std::optional<QString>> DeviceStore::secret()
{
    co_return co_await read(keySecret);
}

QCoro::Task<std::optional<SavedAccount>> DeviceStore::account()
{
    const std::optional<QString> secret = co_await read(keySecret);
    const std::optional<QString> text = co_await read(keyAccount);
    if (!secret || !text)
        co_return std::nullopt;
    co_return storedRecord<SavedAccount>(*text);
}

QCoro::Task<void> DeviceStore::saveAccount(SavedAccount account)
{
    const QString text = QString::fromStdString(account.toJson().dump());
    co_await m_store->write(keyAccount, text);
}

QCoro::Task<void> DeviceStore::saveQuickSignIn(QString secret, SavedAccount account)
{
    co_await m_store->write(keySecret, secret);
    co_await saveAccount(account);
}

QCoro::Task<void> DeviceStore::clearQuickSignIn()
{
    return removeEach(m_store, {keySecret, keyAccount, keyOfflineKey});
}

QCoro::Task<void> DeviceStore::clearLegacy()
{
    return removeEach(m_store, {keyLegacyToken, keyLegacyUser});
}

QCoro::Task<std::optional<OfflineKey>> DeviceStore::offlineKey()
{
    const std::optional<QString> text = co_await read(keyOfflineKey);
    if (!text)
        co_return std::nullopt;
    co_return storedRecord<OfflineKey>(*text);
}

QCoro::Task<bool> DeviceStore::saveOfflineKey(OfflineKey key)
{
    try {
        const QString text = QString::fromStdString(key.toJson().dump());
        co_await m_store->write(keyOfflineKey, text);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> DeviceStore::deviceName()
{
    try {
        co_return m_info ? m_info->deviceName() : std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

QString DeviceStore::pinHash(const QString& secret, qint64 userId, const QString& pin)
{
    const QString material = BuildSettings::pinPrefix() + secret + QLatin1Char(':') + QString::number(userId)
                             + QLatin1Char(':') + pin;
    return platform::sha256Hex(material.toUtf8());
}

}
