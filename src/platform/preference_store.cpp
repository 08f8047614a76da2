#include "platform/preference_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace vornix::platform {
namespace {
constexpr int kindString = 0;
constexpr int kindInt = 1;

[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw StoreError((what + u": "_qs + error.text()).toStdString());
}
}

SqlitePreferenceStore::SqlitePreferenceStore(const QString& path)
    : m_path(path)
    , m_connection(u"prefs-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (m_path.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        m_path = dir + u"/preferences.sqlite"_qs;
    }
}

SqlitePreferenceStore::~SqlitePreferenceStore()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void SqlitePreferenceStore::open()
{
    if (m_open)
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSqlDatabase db = QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false)
                                                           : QSqlDatabase::addDatabase(u"QSQLITE"_qs, m_connection);
    db.setDatabaseName(m_path);
    if (!db.open())
        fail(u"open"_qs, db.lastError());
    QSqlQuery q(db);
    // WAL keeps readers fast; every write is its own transaction, so a crash never tears an entry.
    q.exec(u"PRAGMA journal_mode=WAL"_qs);
    q.exec(u"PRAGMA synchronous=NORMAL"_qs);
    if (!q.exec(u"CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"_qs))
        fail(u"create"_qs, q.lastError());
    m_open = true;
}

QVariant SqlitePreferenceStore::value(const QString& key, int kind)
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(u"SELECT kind, value FROM prefs WHERE key = ?"_qs);
    q.addBindValue(key);
    if (!q.exec())
        fail(u"read"_qs, q.lastError());
    if (!q.next() || q.value(0).toInt() != kind)
        return {};
    return q.value(1);
}

void SqlitePreferenceStore::put(const QString& key, int kind, const QVariant& value)
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(u"INSERT INTO prefs (key, kind, value) VALUES (?, ?, ?) "
              u"ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"_qs);
    q.addBindValue(key);
    q.addBindValue(kind);
    q.addBindValue(value);
    if (!q.exec())
        fail(u"write"_qs, q.lastError());
}

std::optional<QString> SqlitePreferenceStore::getString(const QString& key)
{
    const QVariant v = value(key, kindString);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

void SqlitePreferenceStore::setString(const QString& key, const QString& v)
{
    put(key, kindString, v);
}

std::optional<qint64> SqlitePreferenceStore::getInt(const QString& key)
{
    const QVariant v = value(key, kindInt);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

void SqlitePreferenceStore::setInt(const QString& key, qint64 v)
{
    put(key, kindInt, v);
}

QStringList SqlitePreferenceStore::keys()
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(u"SELECT key FROM prefs ORDER BY key"_qs))
        fail(u"list"_qs, q.lastError());
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void SqlitePreferenceStore::remove(const QString& key)
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(u"DELETE FROM prefs WHERE key = ?"_qs);
    q.addBindValue(key);
    if (!q.exec())
        fail(u"remove"_qs, q.lastError());
}

void SqlitePreferenceStore::removeWithPrefix(const QString& prefix)
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A literal comparison: "%" and "_" in the prefix match only themselves.
    q.prepare(u"DELETE FROM prefs WHERE substr(key, 1, ?) = ?"_qs);
    q.addBindValue(int(prefix.size()));
    q.addBindValue(prefix);
    if (!q.exec())
        fail(u"remove"_qs, q.lastError());
}

void MemoryPreferenceStore::check() const
{
    if (m_failing)
        throw StoreError("preference store unavailable");
}

std::optional<QString> MemoryPreferenceStore::getString(const QString& key)
{
    check();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

void MemoryPreferenceStore::setString(const QString& key, const QString& value)
{
    check();
    ++m_writes;
    m_entries.insert(key, value);
}

std::optional<qint64> MemoryPreferenceStore::getInt(const QString& key)
{
    check();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->typeId() != QMetaType::LongLong)
        return std::nullopt;
    return it->toLongLong();
}

void MemoryPreferenceStore::setInt(const QString& key, qint64 value)
{
    check();
    ++m_writes;
    m_entries.insert(key, QVariant::fromValue<qint64>(value));
}

QStringList MemoryPreferenceStore::keys()
{
    check();
    return m_entries.keys();
}

void MemoryPreferenceStore::remove(const QString& key)
{
    check();
    m_entries.remove(key);
}

void MemoryPreferenceStore::removeWithPrefix(const QString& prefix)
{
    check();
    m_entries.removeIf([&](const auto& it) { return it.key().startsWith(prefix); });
}

}
