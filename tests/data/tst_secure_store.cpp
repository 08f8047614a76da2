// The keychain store against a real Secret Service (scripts/test starts one in a private
// session bus); skipped where none can be reached.
#include "platform/secure_store.h"
#include "support/wait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using vornix::platform::KeychainSecureStore;
using vornix::test::await;

namespace {

// Why the Secret Service cannot be used here, or empty when it can.
QString unreachableReason()
{
    // Without a session bus address there is no bus to ask.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no D-Bus session bus (run through scripts/test to get one with a keyring)");
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (dbusSend.isEmpty())
        return QStringLiteral("dbus-send is not installed, cannot look for a Secret Service");
    // Only a running service counts: activating one could wait on an unlock prompt.
    QProcess probe;
    // `NameHasOwner` only asks whether the secrets name is owned; unlike a method call on that
    // name, it does not start the service.
    probe.start(dbusSend, {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                           QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                           QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                           QStringLiteral("string:org.freedesktop.secrets")});
    // A probe that hangs past 5 s or exits with an error counts as a silent bus.
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        return QStringLiteral("the D-Bus session bus does not answer");
    // The printed reply contains "boolean true" only when the name has an owner.
    if (!probe.readAllStandardOutput().contains("boolean true"))
        return QStringLiteral("no Secret Service on the session bus (start gnome-keyring-daemon --unlock --components=secrets)");
    return {};
}

QString uniqueKey(const char* name)
{
    // A fresh UUID per call keeps rows and repeated runs from meeting items left behind in a
    // persistent keyring.
    return QStringLiteral("test.%1.%2").arg(QString::fromLatin1(name), QUuid::createUuid().toString(QUuid::Id128));
}

}

class TestSecureStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function, so each one is skipped separately when no service answers.
    void init()
    {
        const QString reason = unreachableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The rows cover a plain id, JSON with quotes and non-ASCII text, and a 600-character
        // secret followed by a short one.
        QTest::newRow("hex id") << QStringLiteral("0123456789abcdef") << QStringLiteral("fedcba9876543210");
        QTest::newRow("json with quotes and non-ASCII")
            << QStringLiteral(R"({"name":"Ädå “Ōne” — ’s","username":"ada","biometric":true})")
            << QStringLiteral(R"({"name":"x","username":"y","biometric":false})");
        QTest::newRow("long secret") << QString(600, QLatin1Char('s')) << QStringLiteral("short");
    }

    void roundTrip()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        KeychainSecureStore store;
        const QString key = uniqueKey("roundtrip");

        await(store.write(key, first), 20000);
        QCOMPARE(await(store.read(key), 20000), std::optional<QString>(first));
        // The second write must replace the first value, not add a second item.
        await(store.write(key, second), 20000);
        QCOMPARE(await(store.read(key), 20000), std::optional<QString>(second));
        await(store.remove(key), 20000);
        // After removal, a read gives an empty optional rather than an error.
        QCOMPARE(await(store.read(key), 20000), std::optional<QString>());
    }

    void absentKeyIsNoneAndRemovable()
    {
        KeychainSecureStore store;
        const QString key = uniqueKey("absent");
        QCOMPARE(await(store.read(key), 20000), std::optional<QString>());
        // Removing a key that was never written must also complete without throwing.
        await(store.remove(key), 20000);
    }

    // The prefix is what keeps keys apart where the service name is ignored.
    void prefixSeparatesKeys()
    {
        // Both stores share the service name and differ only in the prefix they put before keys.
        KeychainSecureStore mine(QStringLiteral("vornix"), QStringLiteral("vornix.test-a."));
        KeychainSecureStore other(QStringLiteral("vornix"), QStringLiteral("vornix.test-b."));
        const QString key = uniqueKey("prefix");
        await(mine.write(key, QStringLiteral("a")), 20000);
        // The same key written through one prefix is invisible through the other, yet readable
        // through its own.
        QCOMPARE(await(other.read(key), 20000), std::optional<QString>());
        QCOMPARE(await(mine.read(key), 20000), std::optional<QString>(QStringLiteral("a")));
        // Removes the item so the keyring is left as it was found.
        await(mine.remove(key), 20000);
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
