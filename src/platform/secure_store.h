#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vornix::platform {

// Raised by a secure store that could not be reached or refused the operation.
// Callers decide whether to absorb it.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Texts by key, encrypted at rest for this user of the computer.
// read gives none for an absent key; every operation throws SecureStoreError on a failure
// of the store itself. Removing an absent key is not a failure.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The platform keychain through QtKeychain: Credential Manager on Windows, the Secret
// Service elsewhere. Never falls back to a plain-text file.
class KeychainSecureStore final : public SecureStore {
public:
    // Windows ignores the service name, so every key is also given `keyPrefix`.
    explicit KeychainSecureStore(QString service = QStringLiteral("vornix"),
                                 QString keyPrefix = QStringLiteral("vornix."));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QString service() const { return m_service; }
    QString keyPrefix() const { return m_prefix; }

private:
    QString m_service;
    QString m_prefix;
};

// For tests: a map, with switches that make reads, writes or removals fail. With
// `answerLater` every operation completes on a later turn of the event loop, as the
// platform keychain does, rather than at once.
class MemorySecureStore final : public SecureStore {
public:
    explicit MemorySecureStore(bool answerLater = false) : m_later(answerLater) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    void setFailReads(bool fail) { m_failReads = fail; }
    void setFailWrites(bool fail) { m_failWrites = fail; }
    void setFailRemoves(bool fail) { m_failRemoves = fail; }
    // Makes only writes of this key fail (empty: none).
    void setFailWritesOf(const QString& key) { m_failWriteKey = key; }

    // Direct access that bypasses the failure switches, for arranging and checking.
    const QMap<QString, QString>& entries() const { return m_entries; }
    std::optional<QString> value(const QString& key) const;
    void put(const QString& key, const QString& value) { m_entries.insert(key, value); }
    void erase(const QString& key) { m_entries.remove(key); }
    int writes() const { return m_writes; }
    // Keys in the order of their removals, failed ones included.
    const QStringList& removals() const { return m_removals; }

private:
    QMap<QString, QString> m_entries;
    QStringList m_removals;
    QString m_failWriteKey;
    bool m_later = false;
    bool m_failReads = false;
    bool m_failWrites = false;
    bool m_failRemoves = false;
    int m_writes = 0;
};

}
