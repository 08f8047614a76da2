/*
 * Implements the secure stores. The keychain store builds one QtKeychain job per call with the key
 * prefixed, awaits it, and turns its error into an empty result or a SecureStoreError. The
 * in-memory store answers from a map behind switches that make calls fail. Without QtKeychain,
 * each keychain operation throws instead. Every operation is a coroutine, so failures reach the
 * caller when it awaits the task.
 */
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QObject>
#include <QPointer>

#ifndef VORNIX_NO_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

#include <memory>

namespace vornix::platform {
#ifndef VORNIX_NO_KEYCHAIN
namespace {

// Jobs are released with deleteLater, because the coroutine holding one may resume from within the
// job's own finished signal.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename JobT>
using JobPtr = std::unique_ptr<JobT, LaterDeleter>;

template <typename JobT>
JobPtr<JobT> makeJob(const QString& service, const QString& key)
{
    JobPtr<JobT> job(new JobT(service));
    // Turns off the job's self-deletion, leaving its lifetime to the JobPtr.
    job->setAutoDelete(false);
    // Never a plain-text file in place of the keychain.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it; some backends finish inside start() itself.
QCoro::Task<void> run(QKeychain::Job* job)
{
    // The flag catches a finished signal emitted during start(); awaiting the signal after it had
    // already fired would never resume.
    auto done = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job*) { *done = true; });
    job->start();
    if (!*done)
        co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const char* what, const QKeychain::Job& job)
{
    // The error text of the backend names the failure, never the stored value.
    throw SecureStoreError(std::string("secure store ") + what + " failed (" + std::to_string(int(job.error()))
                           + "): " + job.errorString().toStdString());
}

}

KeychainSecureStore::KeychainSecureStore(QString service, QString keyPrefix)
    : m_service(std::move(service))
    , m_prefix(std::move(keyPrefix))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, m_prefix + key);
    co_await run(job.get());
    // A missing entry is an ordinary answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, m_prefix + key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail("write", *job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, m_prefix + key);
    co_await run(job.get());
    // Removing an absent key counts as success, as SecureStore requires.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("remove", *job);
}
#else
// A build without QtKeychain (the Windows program's: its host stores secrets in the Credential
// Manager and hands that store to the app) has no keychain of its own to fall back on.
KeychainSecureStore::KeychainSecureStore(QString service, QString keyPrefix)
    : m_service(std::move(service))
    , m_prefix(std::move(keyPrefix))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString)
{
    // The throw is in a coroutine body, so the task holds the exception and raises it when the
    // task is awaited.
    throw SecureStoreError("secure store read failed: no keychain in this build");
    co_return std::nullopt;
}

QCoro::Task<void> KeychainSecureStore::write(QString, QString)
{
    throw SecureStoreError("secure store write failed: no keychain in this build");
    co_return;
}

QCoro::Task<void> KeychainSecureStore::remove(QString)
{
    throw SecureStoreError("secure store remove failed: no keychain in this build");
    co_return;
}
#endif

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    // A zero sleep defers the rest to a later turn of the event loop, so callers see the answer
    // arrive asynchronously.
    if (m_later)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (m_failReads)
        throw SecureStoreError("secure store read failed (test switch)");
    co_return value(key);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    if (m_later)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The switches are checked before inserting, so a failed write leaves the old entry and is not
    // counted in m_writes.
    if (m_failWrites || (!m_failWriteKey.isEmpty() && key == m_failWriteKey))
        throw SecureStoreError("secure store write failed (test switch)");
    m_entries.insert(key, value);
    ++m_writes;
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    if (m_later)
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Recorded before the failure switch, so removals lists failed attempts too; removing an
    // absent key from the map raises no error.
    m_removals.append(key);
    if (m_failRemoves)
        throw SecureStoreError("secure store remove failed (test switch)");
    m_entries.remove(key);
    co_return;
}

std::optional<QString> MemorySecureStore::value(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

}
