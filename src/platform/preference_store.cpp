/*
 * Keeps string and integer preferences in one SQLite table tagged by kind, with an in-memory map
 * as the test double. The SQLite store opens lazily: every public call runs open(), which checks
 * the file and tightens its rights. On SQLite's corruption codes it closes the connection, renames
 * the file and its side files aside, and tries once more from an empty file. A value is read back
 * only under the kind it was written with, so a key set as an integer reads as no string.
 */
#include "platform/preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace vornix::platform {
namespace {
// Stored in the kind column; a read asking for the other kind gets nothing back.
constexpr int kindString = 0;
constexpr int kindInt = 1;

// Never returns: each failure leaves as a StoreError naming the step, e.g. "write: " followed by
// SQLite's text.
[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw StoreError((what + u": "_qs + error.text()).toStdString());
}
}

// Qt names connections per process, so each instance gets its own name and two stores on one file
// never share a connection.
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
    // Releases the named connection so Qt keeps no handle on the file once the store is gone.
    close();
}

namespace {
// Only this user may read what the store keeps (contacts, history, names, numbers).
void keepPrivate(const QString& path)
{
    QFileInfo info(path);
    // A missing file is left alone; openOnce creates the database owner-only before calling this.
    if (!info.exists())
        return;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // The User flags are masked out so only owner, group and other bits are written back, and
    // nothing is written when no group or other right is set.
    const QFile::Permissions now = info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    if (now & others)
        QFile::setPermissions(path, now & ~others);
}

// SQLite's own word that the file is not a sound database; anything else (busy, locked,
// read-only, disk full) says nothing about the file and is passed on as it is.
bool isDamage(const QSqlError& error)
{
    bool ok = false;
    // Extended result codes keep the primary code in the low byte, so for instance 267 masks to 11
    // and still counts as damage.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */);
}

struct Damaged {
    QString reason;
};

// Files SQLite keeps beside the database; they get the same rights and move aside with it.
const QStringList& sideFiles()
{
    static const QStringList suffixes{u"-wal"_qs, u"-shm"_qs, u"-journal"_qs};
    return suffixes;
}
}

void SqlitePreferenceStore::open()
{
    // m_open is set only after a successful attempt, so a failed open is tried again by the next
    // call.
    if (m_open)
        return;
    const QString dir = QFileInfo(m_path).absolutePath();
    QDir().mkpath(dir);
    keepPrivate(dir);
    // Each failed attempt closes its connection once its queries are gone, so nothing holds
    // the file when it is moved aside or opened again.
    auto attempt = [this]() -> std::optional<QString> {
        try {
            openOnce();
            return std::nullopt;
        } catch (const Damaged& damaged) {
            close();
            return damaged.reason;
        } catch (...) {
            close();
            throw;
        }
    };
    // Only one fresh start: if the new empty file is refused as well, that becomes a StoreError
    // rather than another rename.
    if (const auto reason = attempt()) {
        moveAside(*reason);
        if (const auto again = attempt())
            throw StoreError(("store still damaged after starting afresh: " + *again).toStdString());
    }
    m_open = true;
}

bool SqlitePreferenceStore::openNow()
{
    // Only StoreError turns into false; any other exception still propagates.
    try {
        open();
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

void SqlitePreferenceStore::close()
{
    // Does nothing when no attempt added the connection, so close may run twice, e.g. after a
    // failed attempt and again in the destructor.
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void SqlitePreferenceStore::openOnce()
{
    const QFileInfo file(m_path);
    // A folder or other non-file at the path counts as damage, so open() renames it aside instead
    // of failing on every call.
    if (file.exists() && !file.isFile())
        throw Damaged{u"not a file"_qs};
    if (!file.exists()) {
        // Created here, so that it never exists with wider rights; SQLite gives its side
        // files the rights of the database.
        QFile fresh(m_path);
        if (fresh.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
            fresh.close();
    }
    keepPrivate(m_path);
    for (const QString& suffix : sideFiles())
        keepPrivate(m_path + suffix);

    {
        // A retry after close() finds no connection and adds a new one; the block ends db and q
        // before close() can remove the connection.
        QSqlDatabase db = QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false)
                                                               : QSqlDatabase::addDatabase(u"QSQLITE"_qs, m_connection);
        db.setDatabaseName(m_path);
        if (!db.open()) {
            const QSqlError error = db.lastError();
            if (isDamage(error))
                throw Damaged{error.text()};
            fail(u"open"_qs, error);
        }
        QSqlQuery q(db);
        auto run = [&](const QString& sql, const char* what) {
            if (q.exec(sql))
                return;
            const QSqlError error = q.lastError();
            if (isDamage(error))
                throw Damaged{error.text()};
            fail(QString::fromLatin1(what), error);
        };
        run(u"PRAGMA quick_check"_qs, "check");
        const QString verdict = q.next() ? q.value(0).toString() : QString();
        q.finish();
        if (verdict != u"ok")
            throw Damaged{u"quick check failed"_qs};
        // WAL keeps readers fast; every write is its own transaction, so a crash never tears an entry.
        run(u"PRAGMA journal_mode=WAL"_qs, "journal");
        run(u"PRAGMA synchronous=NORMAL"_qs, "synchronous");
        run(u"CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"_qs,
            "create");
        run(u"PRAGMA encoding"_qs, "encoding");
        // getUtf8 returns raw stored bytes only when this is true; other encodings fall back to
        // converting the QString.
        m_utf8 = q.next() && q.value(0).toString() == u"UTF-8";
        q.finish();
    }
    for (const QString& suffix : sideFiles())
        keepPrivate(m_path + suffix);
}

void SqlitePreferenceStore::moveAside(const QString& reason)
{
    // The millisecond stamp keeps two renames close in time apart, giving
    // "<name>.corrupt-<yyyyMMdd-HHmmss-zzz>".
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz"_qs);
    const QString aside = m_path + u".corrupt-"_qs + stamp;
    // Left in place, the file would meet the fresh attempt with the same damage, so a failed
    // rename ends the open.
    if (!QDir().rename(m_path, aside)) {
        throw StoreError(("damaged store could not be moved aside (" + reason + ")").toStdString());
    }
    // Side files follow under the same stamp, so none stays beside the fresh database.
    for (const QString& suffix : sideFiles()) {
        if (QFileInfo::exists(m_path + suffix))
            QFile::rename(m_path + suffix, aside + suffix);
    }
    qWarning("preference store: %s; moved aside to %s and started afresh", qPrintable(reason),
             qPrintable(QFileInfo(aside).fileName()));
}

std::optional<QByteArray> PreferenceStore::getUtf8(const QString& key)
{
    // Default for stores without raw access: the string converted to UTF-8, or none when getString
    // has none.
    const std::optional<QString> text = getString(key);
    if (!text)
        return std::nullopt;
    return text->toUtf8();
}

QVariant SqlitePreferenceStore::value(const QString& key, int kind, bool asBytes)
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // CAST to BLOB returns the stored bytes unconverted, which are UTF-8 only when the file's
    // encoding is.
    q.prepare(asBytes ? u"SELECT kind, CAST(value AS BLOB) FROM prefs WHERE key = ?"_qs
                      : u"SELECT kind, value FROM prefs WHERE key = ?"_qs);
    q.addBindValue(key);
    if (!q.exec())
        fail(u"read"_qs, q.lastError());
    // No row and a row of the other kind both give an invalid QVariant, which callers read as
    // absent.
    if (!q.next() || q.value(0).toInt() != kind)
        return {};
    return q.value(1);
}

void SqlitePreferenceStore::put(const QString& key, int kind, const QVariant& value)
{
    open();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // An upsert: a second write leaves one row whose kind follows it, so setInt after setString
    // makes the string unreadable.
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
    // A stored SQL NULL reads as absent too.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

std::optional<QByteArray> SqlitePreferenceStore::getUtf8(const QString& key)
{
    // Opened first because m_utf8 is only known once openOnce has asked for the encoding.
    open();
    if (!m_utf8)
        return PreferenceStore::getUtf8(key);
    // A text's bytes as the file keeps them.
    const QVariant v = value(key, kindString, true);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toByteArray();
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
    // Sorted by key, as the in-memory store's keys are.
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
    // An empty prefix gives substr(key, 1, 0) = '', which every key matches, so all keys are
    // removed.
    q.addBindValue(int(prefix.size()));
    q.addBindValue(prefix);
    if (!q.exec())
        fail(u"remove"_qs, q.lastError());
}

void MemoryPreferenceStore::check() const
{
    // With the switch on, every operation, reads included, throws as a broken store would.
    if (m_failing)
        throw StoreError("preference store unavailable");
}

std::optional<QVariant> MemoryPreferenceStore::entry(const QString& key, int type)
{
    check();
    const auto it = m_entries.constFind(key);
    // The type must match: setInt stores a LongLong, so getString on an integer key gives nothing,
    // as in the SQLite store.
    if (it == m_entries.cend() || it->typeId() != type)
        return std::nullopt;
    return *it;
}

void MemoryPreferenceStore::put(const QString& key, QVariant value)
{
    check();
    ++m_writes;
    m_entries.insert(key, std::move(value));
}

std::optional<QString> MemoryPreferenceStore::getString(const QString& key)
{
    const std::optional<QVariant> v = entry(key, QMetaType::QString);
    return v ? std::optional(v->toString()) : std::nullopt;
}

void MemoryPreferenceStore::setString(const QString& key, const QString& value)
{
    put(key, value);
}

std::optional<qint64> MemoryPreferenceStore::getInt(const QString& key)
{
    const std::optional<QVariant> v = entry(key, QMetaType::LongLong);
    return v ? std::optional(v->toLongLong()) : std::nullopt;
}

void MemoryPreferenceStore::setInt(const QString& key, qint64 value)
{
    put(key, QVariant::fromValue<qint64>(value));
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
    // As in the SQLite store, an empty prefix matches and removes every entry.
    m_entries.removeIf([&](const auto& it) { return it.key().startsWith(prefix); });
}

}
