#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace vornix::platform {

// Raised by a preference store that could not read or write; callers absorb it.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strings and integers by key for this user of the computer. Keys may hold "/" and ":".
// Every operation may throw StoreError.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> getString(const QString& key) = 0;
    // The same string in UTF-8, for long values read without a round trip through UTF-16.
    virtual std::optional<QByteArray> getUtf8(const QString& key);
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual std::optional<qint64> getInt(const QString& key) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual QStringList keys() = 0;
    virtual void remove(const QString& key) = 0;
    // Removes every key that begins with `prefix` (taken literally) in one step.
    virtual void removeWithPrefix(const QString& prefix) = 0;
};

// SQLite file in the per-user application-data folder; one key/value table. The folder and
// the files are this user's alone (0700, 0600).
class SqlitePreferenceStore final : public PreferenceStore {
public:
    // An empty path means "preferences.sqlite" in the application-data folder.
    explicit SqlitePreferenceStore(const QString& path = {});
    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    std::optional<QString> getString(const QString& key) override;
    std::optional<QByteArray> getUtf8(const QString& key) override;
    void setString(const QString& key, const QString& value) override;
    std::optional<qint64> getInt(const QString& key) override;
    void setInt(const QString& key, qint64 value) override;
    QStringList keys() override;
    void remove(const QString& key) override;
    void removeWithPrefix(const QString& prefix) override;

    QString path() const { return m_path; }
    // Opens the file now (moving a damaged one aside); false when it can't be opened yet.
    // Every call opens it anyway when needed.
    bool openNow();

private:
    QVariant value(const QString& key, int kind, bool asBytes = false);
    void put(const QString& key, int kind, const QVariant& value);
    // A file that is not a sound database is moved aside ("<name>.corrupt-<time>") and the
    // store starts afresh; other failures (busy, read-only, disk full) raise StoreError.
    void open();
    void openOnce();
    void moveAside(const QString& reason);
    void close();

    QString m_path;
    QString m_connection;
    bool m_open = false;
    bool m_utf8 = false; // the file keeps its texts in UTF-8
};

// For tests: a map, with a switch that makes every call fail.
class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<QString> getString(const QString& key) override;
    void setString(const QString& key, const QString& value) override;
    std::optional<qint64> getInt(const QString& key) override;
    void setInt(const QString& key, qint64 value) override;
    QStringList keys() override;
    void remove(const QString& key) override;
    void removeWithPrefix(const QString& prefix) override;

    void setFailing(bool failing) { m_failing = failing; }
    int writes() const { return m_writes; }
    const QMap<QString, QVariant>& entries() const { return m_entries; }

private:
    void check() const;
    // The value at `key` when it is of `type`.
    std::optional<QVariant> entry(const QString& key, int type);
    void put(const QString& key, QVariant value);
    QMap<QString, QVariant> m_entries;
    bool m_failing = false;
    int m_writes = 0;
};

}
