// The SQLite preference store on a damaged disk: a broken file is moved aside and the store
// starts afresh, a folder that can't be written fails every call (never a false success) and
// recovers once it can be written again, and only this user may read what it keeps.

#include "platform/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using vornix::platform::SqlitePreferenceStore;
using vornix::platform::StoreError;

namespace {

// A store with enough entries to span several pages, closed so that its WAL is merged.
void seed(const QString& path)
{
    SqlitePreferenceStore store(path);
    for (int i = 0; i < 200; ++i)
        store.setString(u"offline:1:/page/"_qs + QString::number(i), QString(300, QChar(u'a' + i % 26)));
    store.setInt(u"n"_qs, 7);
}

void overwrite(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(at);
    f.write(bytes);
}

int mode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QStringList asideFiles(const QString& dir)
{
    return QDir(dir).entryList({u"p.sqlite.corrupt-*"_qs}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Makes `dir` unwritable, also for root (immutable flag); false where that is not possible.
bool lockFolder(const QString& dir, bool locked)
{
    if (locked) {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(dir + u"/probe"_qs);
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        if (QProcess::execute(u"chattr"_qs, {u"+i"_qs, dir}) != 0)
            return false;
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }
    QProcess::execute(u"chattr"_qs, {u"-i"_qs, dir});
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

}

class TstPreferenceStore : public QObject {
    Q_OBJECT

private slots:
    void damagedFileStartsAfresh_data();
    void damagedFileStartsAfresh();
    void unwritableFolderNeverReportsSuccess();
    void onlyThisUserCanRead();
    void utf8ReadsTheSameText_data();
    void utf8ReadsTheSameText();
};

void TstPreferenceStore::damagedFileStartsAfresh_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("movedAside");
    QTest::addColumn<bool>("keepsData");
    QTest::newRow("truncated") << u"truncated"_qs << true << false;
    QTest::newRow("truncated inside the header") << u"stub"_qs << true << false;
    QTest::newRow("garbage header") << u"header"_qs << true << false;
    QTest::newRow("garbage page") << u"page"_qs << true << false;
    // A WAL whose header does not check out is ignored: the database itself is sound.
    QTest::newRow("garbage WAL") << u"wal"_qs << false << true;
    QTest::newRow("directory in its place") << u"directory"_qs << true << false;
}

void TstPreferenceStore::damagedFileStartsAfresh()
{
    QFETCH(QString, damage);
    QFETCH(bool, movedAside);
    QFETCH(bool, keepsData);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.sqlite"_qs);
    if (damage == u"directory") {
        QVERIFY(QDir().mkpath(path + u"/inside"_qs));
    } else {
        seed(path);
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 8 * 4096);
        if (damage == u"truncated")
            QVERIFY(QFile::resize(path, size / 2));
        else if (damage == u"stub")
            QVERIFY(QFile::resize(path, 50));
        else if (damage == u"header")
            overwrite(path, 0, QByteArray(100, '\x5a'));
        else if (damage == u"page")
            overwrite(path, 4096, QByteArray(3 * 4096, '\xa5'));
        else if (damage == u"wal")
            overwrite(path + u"-wal"_qs, 0, QByteArray(64 * 1024, '\x3c'));
    }

    if (movedAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^preference store: .*moved aside.*"_qs));
    SqlitePreferenceStore store(path);
    QCOMPARE(store.getInt(u"n"_qs), keepsData ? std::optional<qint64>(7) : std::nullopt);
    store.setString(u"after"_qs, u"works"_qs);
    QCOMPARE(store.getString(u"after"_qs).value(), u"works"_qs);
    QCOMPARE(asideFiles(dir.path()).size(), movedAside ? 1 : 0);

    // The fresh store is sound for the next run too.
    SqlitePreferenceStore next(path);
    QCOMPARE(next.getString(u"after"_qs).value(), u"works"_qs);
    QCOMPARE(asideFiles(dir.path()).size(), movedAside ? 1 : 0);
}

void TstPreferenceStore::unwritableFolderNeverReportsSuccess()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"app"_qs);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/p.sqlite"_qs;
    seed(path);
    if (!lockFolder(folder, true)) {
        lockFolder(folder, false);
        QSKIP("this folder can't be made unwritable here");
    }
    {
        SqlitePreferenceStore store(path);
        bool wrote = false;
        try {
            store.setString(u"k"_qs, u"v"_qs);
            wrote = true;
        } catch (const StoreError&) {
        }
        lockFolder(folder, false);
        QVERIFY(!wrote);
        // Writable again: the same store opens, keeps what it had and takes new writes.
        store.setString(u"k"_qs, u"v"_qs);
        QCOMPARE(store.getString(u"k"_qs).value(), u"v"_qs);
        QCOMPARE(store.getInt(u"n"_qs).value(), qint64(7));
    }
    QVERIFY(asideFiles(folder).isEmpty());
}

void TstPreferenceStore::onlyThisUserCanRead()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"app"_qs);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString path = folder + u"/p.sqlite"_qs;
    SqlitePreferenceStore store(path);
    store.setString(u"k"_qs, u"v"_qs);
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(path), 0600);
    QCOMPARE(mode(path + u"-wal"_qs), 0600);
    QCOMPARE(mode(path + u"-shm"_qs), 0600);

    // A store left readable by an older run is narrowed when opened.
    SqlitePreferenceStore older(dir.filePath(u"older.sqlite"_qs));
    older.setString(u"k"_qs, u"v"_qs);
    QFile::setPermissions(dir.filePath(u"older.sqlite"_qs), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                | QFile::ReadOther);
    SqlitePreferenceStore again(dir.filePath(u"older.sqlite"_qs));
    QCOMPARE(again.getString(u"k"_qs).value(), u"v"_qs);
    QCOMPARE(mode(dir.filePath(u"older.sqlite"_qs)), 0600);
}

void TstPreferenceStore::utf8ReadsTheSameText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << u""_qs;
    QTest::newRow("ASCII") << u"{\"a\":1}"_qs;
    QTest::newRow("Sinhala and emoji") << QString::fromUtf8("\u0dc1\u0dca\u200d\u0dbb\u0dd3 \U0001F600");
    QTest::newRow("null character") << QString(u"a\0b"_qs);
}

void TstPreferenceStore::utf8ReadsTheSameText()
{
    // Long answers are read as bytes; they must be the very text that was stored.
    QFETCH(QString, text);
    QTemporaryDir dir;
    SqlitePreferenceStore store(dir.filePath(u"p.sqlite"_qs));
    store.setString(u"k"_qs, text);
    store.setInt(u"n"_qs, 7);
    const std::optional<QString> same = store.getString(u"k"_qs);
    QCOMPARE(store.getUtf8(u"k"_qs), same ? std::optional<QByteArray>(same->toUtf8()) : std::nullopt);
    if (!text.isNull())
        QCOMPARE(store.getUtf8(u"k"_qs), std::optional<QByteArray>(text.toUtf8()));
    QCOMPARE(store.getUtf8(u"n"_qs), std::nullopt);
    QCOMPARE(store.getUtf8(u"missing"_qs), std::nullopt);
}

QTEST_GUILESS_MAIN(TstPreferenceStore)
#include "tst_preference_store.moc"
