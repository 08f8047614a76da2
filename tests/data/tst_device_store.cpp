/*
 * Checks how DeviceStore keeps the device id, the quick sign-in records and the offline unlock
 * record in a secure store, along with the PIN hash, the device name and Biometrics. Most slots
 * build a Fixture, optionally seed or break the in-memory secure store, run one asynchronous store
 * call to completion through await, and then inspect the returned value, the stored entries and
 * the store's write and removal counters. Data-driven slots pair a _data method, which lists the
 * rows, with a body that QtTest runs once per row. Failure toggles such as setFailReads and
 * setFailWrites stay set until the test turns them off, so their order against the awaited calls
 * matters.
 */
#include "data/biometrics.h"
#include "data/build_settings.h"
#include "data/device_store.h"
#include "platform/biometrics.h"
#include "platform/device_info.h"
#include "platform/secure_store.h"
#include "support/both_stores.h"
#include "support/wait.h"

#include <QRegularExpression>
#include <QTest>

using namespace vornix::data;
using vornix::platform::FixedDeviceInfo;
using vornix::platform::MemorySecureStore;
using vornix::platform::ScriptedBiometricVerifier;
using vornix::platform::SecureStoreError;
using vornix::test::await;

namespace {

// Accepts exactly sixteen lowercase hex characters; for example "00112233aabbccdd" passes, while a
// 17-character value or uppercase letters fail because the pattern is anchored at both ends.
bool isDeviceId(const QString& id)
{
    // Held in a static so the pattern is compiled once per process instead of on every check.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{16}")));
    return pattern.match(id).hasMatch();
}

// Each Fixture gets its own secure store and device info, so two fixtures behave like two separate
// installations sharing nothing.
struct Fixture {
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>(vornix::test::laterSecureStore);
    std::shared_ptr<FixedDeviceInfo> info = std::make_shared<FixedDeviceInfo>(QStringLiteral("DESK-7 (Linux)"));
    // Declared after secure and info because members are initialised in declaration order, so both
    // pointers are set before DeviceStore is built from them.
    DeviceStore store{secure, info};
};

}

// Registers std::optional<QString> with Qt's meta-type system, which addColumn and QFETCH need to
// use it as a test column type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestDeviceStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first call must produce a well-formed id, and the next three calls must return that same
    // value.
    void deviceIdStaysTheSameOnEveryCall()
    {
        Fixture f;
        const QString first = vornix::test::await(f.store.deviceId());
        QVERIFY(isDeviceId(first));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(vornix::test::await(f.store.deviceId()), first);
    }

    // In these rows an absent, empty or 12-character value is replaced by a fresh id, while values
    // of 16 or more characters are kept even when they are not hex.
    void deviceId_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("12 characters") << std::optional<QString>(QStringLiteral("0123456789ab")) << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("16 characters") << std::optional<QString>(QStringLiteral("00112233aabbccdd")) << true;
        QTest::newRow("longer, not even hex") << std::optional<QString>(QStringLiteral("legacy-installation-id")) << true;
    }

    void deviceId()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, kept);
        Fixture f;
        // The "absent" row writes nothing, so the store has no entry at all, unlike the "empty"
        // row, which stores an empty string.
        if (stored)
            f.secure->put(QStringLiteral("device_id"), *stored);

        const QString id = await(f.store.deviceId());
        if (kept) {
            QCOMPARE(id, *stored);
            // A kept id must not cause any write back to the store.
            QCOMPARE(f.secure->writes(), 0);
        } else {
            QVERIFY2(isDeviceId(id), qPrintable(id));
            // A replaced id must be persisted under "device_id" so the next run finds it.
            QCOMPARE(f.secure->value(QStringLiteral("device_id")), std::optional<QString>(id));
        }
        // Held for the run: a later change of the store does not change it.
        f.secure->put(QStringLiteral("device_id"), QStringLiteral("ffffffffffffffff"));
        QCOMPARE(await(f.store.deviceId()), id);
    }

    // Both fixtures report the same device name, so differing ids show that each id is generated
    // rather than derived from the device info.
    void deviceIdFreshPerInstallation()
    {
        Fixture a;
        Fixture b;
        QVERIFY(await(a.store.deviceId()) != await(b.store.deviceId()));
    }

    // With writes failing, the SecureStoreError from persisting the new id reaches the caller
    // instead of an unsaved id being returned.
    void deviceIdWriteFailure()
    {
        Fixture f;
        f.secure->setFailWrites(true);
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(f.store.deviceId()));
        // Not held after a failed write: the next call tries again.
        f.secure->setFailWrites(false);
        const QString id = await(f.store.deviceId());
        QVERIFY(isDeviceId(id));
        QCOMPARE(f.secure->value(QStringLiteral("device_id")), std::optional<QString>(id));
    }

    // Only a definite "not found" makes a new id; a failing keychain is an error.
    void deviceIdReadError_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("an id stored") << true;
        QTest::newRow("nothing stored") << false;
    }
    // A read failure must throw whether or not an id is stored, and must never lead to a new id
    // being written over what might be there.
    void deviceIdReadError()
    {
        QFETCH(bool, stored);
        Fixture f;
        if (stored)
            f.secure->put(QStringLiteral("device_id"), QStringLiteral("00112233aabbccdd"));
        f.secure->setFailReads(true);
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(f.store.deviceId()));
        QCOMPARE(f.secure->writes(), 0);
        f.secure->setFailReads(false);
        // Once reads work again, a stored id is returned as it was; the format check also holds
        // for it because the seeded value is sixteen hex characters.
        const QString id = await(f.store.deviceId());
        if (stored)
            QCOMPARE(id, QStringLiteral("00112233aabbccdd"));
        QVERIFY(isDeviceId(id));
    }

    // Both calls start before either is awaited; they must agree on one id and cause exactly one
    // write, so first use is not raced into two ids.
    void deviceIdConcurrentFirstUse()
    {
        Fixture f;
        auto first = f.store.deviceId();
        auto second = f.store.deviceId();
        QCOMPARE(await(std::move(first)), await(std::move(second)));
        QCOMPARE(f.secure->writes(), 1);
    }

    // An account is found only when both "device_secret" and "quick_account" exist, the text
    // parses as a JSON object, and reads succeed; a list, broken JSON or an unreadable store all
    // give nothing.
    void account_data()
    {
        QTest::addColumn<std::optional<QString>>("secret");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<bool>("found");
        const auto valid = std::optional<QString>(QStringLiteral(R"({"name":"Ada Byron","username":"ada","biometric":true})"));
        const auto secret = std::optional<QString>(QStringLiteral("s3cr3t"));
        QTest::newRow("secret and account") << secret << valid << false << true;
        QTest::newRow("no secret") << std::optional<QString>() << valid << false << false;
        QTest::newRow("no account") << secret << std::optional<QString>() << false << false;
        QTest::newRow("not JSON") << secret << std::optional<QString>(QStringLiteral("{name:")) << false << false;
        QTest::newRow("JSON list") << secret << std::optional<QString>(QStringLiteral("[1]")) << false << false;
        QTest::newRow("store unreadable") << secret << valid << true << false;
    }

    void account()
    {
        QFETCH(std::optional<QString>, secret);
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, failReads);
        QFETCH(bool, found);
        Fixture f;
        if (secret)
            f.secure->put(QStringLiteral("device_secret"), *secret);
        if (text)
            f.secure->put(QStringLiteral("quick_account"), *text);
        f.secure->setFailReads(failReads);

        // No exception is expected even in the "store unreadable" row: account() reports failure
        // by returning an empty optional.
        const std::optional<SavedAccount> account = await(f.store.account());
        QCOMPARE(account.has_value(), found);
        if (found) {
            QCOMPARE(account->name, QStringLiteral("Ada Byron"));
            QCOMPARE(account->username, QStringLiteral("ada"));
            QVERIFY(account->biometric);
        }
    }

    // A null "pin_hash" becomes an empty optional, but a "user_id" or "fails" given as a string
    // rejects the whole record instead of being converted.
    void offlineKey_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<std::optional<QString>>("pinHash");
        QTest::addColumn<qint64>("fails");
        QTest::newRow("valid") << std::optional<QString>(QStringLiteral(R"({"user_id":42,"pin_hash":"ab","fails":3})"))
                               << true << qint64(42) << std::optional<QString>(QStringLiteral("ab")) << qint64(3);
        QTest::newRow("null verifier") << std::optional<QString>(QStringLiteral(R"({"user_id":42,"pin_hash":null,"fails":0})"))
                                       << true << qint64(42) << std::optional<QString>() << qint64(0);
        QTest::newRow("absent") << std::optional<QString>() << false << qint64(0) << std::optional<QString>() << qint64(0);
        QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("garbage")) << false << qint64(0)
                                  << std::optional<QString>() << qint64(0);
        QTest::newRow("user id as text") << std::optional<QString>(QStringLiteral(R"({"user_id":"42","pin_hash":"ab"})"))
                                         << false << qint64(0) << std::optional<QString>() << qint64(0);
        QTest::newRow("fails as text") << std::optional<QString>(QStringLiteral(R"({"user_id":42,"fails":"1"})")) << false
                                       << qint64(0) << std::optional<QString>() << qint64(0);
    }

    void offlineKey()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, found);
        Fixture f;
        if (text)
            f.secure->put(QStringLiteral("offline_unlock"), *text);
        const std::optional<OfflineKey> key = await(f.store.offlineKey());
        QCOMPARE(key.has_value(), found);
        if (found) {
            QTEST(key->userId, "userId");
            QTEST(key->pinHash, "pinHash");
            QTEST(key->fails, "fails");
        }
    }

    // saveOfflineKey must complete normally when the write fails, leaving the store empty.
    void saveOfflineKeyIgnoresFailure()
    {
        Fixture f;
        f.secure->setFailWrites(true);
        await(f.store.saveOfflineKey(OfflineKey{42, QStringLiteral("ab"), 1}));
        QVERIFY(f.secure->entries().isEmpty());
        f.secure->setFailWrites(false);
        // An empty pinHash is written as JSON null, with the keys in the order user_id, pin_hash,
        // fails, as the exact text comparison requires.
        await(f.store.saveOfflineKey(OfflineKey{42, std::nullopt, 1}));
        QCOMPARE(f.secure->value(QStringLiteral("offline_unlock")),
                 std::optional<QString>(QStringLiteral(R"({"user_id":42,"pin_hash":null,"fails":1})")));
    }

    // The secret is written before the account; a failure of either write throws, and a failed
    // account write still leaves the secret stored.
    void saveQuickSignIn_data()
    {
        QTest::addColumn<QString>("failingKey");
        QTest::addColumn<bool>("secretWritten");
        QTest::newRow("both written") << QString() << true;
        QTest::newRow("secret write fails") << QStringLiteral("device_secret") << false;
        QTest::newRow("account write fails") << QStringLiteral("quick_account") << true;
    }

    void saveQuickSignIn()
    {
        QFETCH(QString, failingKey);
        QFETCH(bool, secretWritten);
        Fixture f;
        f.secure->setFailWritesOf(failingKey);
        // The account serialises to the compact JSON compared below, with its fields in the order
        // name, username, biometric.
        const SavedAccount account{QStringLiteral("Ada"), QStringLiteral("ada"), false};
        bool threw = false;
        try {
            await(f.store.saveQuickSignIn(QStringLiteral("s3cr3t"), account));
        } catch (const SecureStoreError&) {
            threw = true;
        }
        QCOMPARE(threw, !failingKey.isEmpty());
        QCOMPARE(f.secure->value(QStringLiteral("device_secret")).has_value(), secretWritten);
        // The account is never written after its secret failed.
        QCOMPARE(f.secure->value(QStringLiteral("quick_account")).has_value(), failingKey.isEmpty());
        if (failingKey.isEmpty())
            QCOMPARE(*f.secure->value(QStringLiteral("quick_account")),
                     QStringLiteral(R"({"name":"Ada","username":"ada","biometric":false})"));
    }

    // Removal follows a fixed order, and "device_id" is never among the keys removed.
    void clearQuickSignIn_data()
    {
        QTest::addColumn<bool>("failRemoves");
        QTest::addColumn<QStringList>("removals");
        QTest::newRow("all three, in order")
            << false << QStringList{QStringLiteral("device_secret"), QStringLiteral("quick_account"), QStringLiteral("offline_unlock")};
        // One failing removal must not leave the others behind.
        QTest::newRow("every removal tried despite failures")
            << true << QStringList{QStringLiteral("device_secret"), QStringLiteral("quick_account"), QStringLiteral("offline_unlock")};
    }

    // All four keys are seeded so the test can see which three are removed and that "device_id"
    // survives.
    void clearQuickSignIn()
    {
        QFETCH(bool, failRemoves);
        QFETCH(QStringList, removals);
        Fixture f;
        for (const char* key : {"device_id", "device_secret", "quick_account", "offline_unlock"})
            f.secure->put(QString::fromLatin1(key), QStringLiteral("x"));
        f.secure->setFailRemoves(failRemoves);
        // Even with every removal failing, this await must not throw and all three removals must
        // still be attempted.
        await(f.store.clearQuickSignIn());
        QCOMPARE(f.secure->removals(), removals);
        QVERIFY(f.secure->value(QStringLiteral("device_id")).has_value());
        if (!failRemoves)
            QCOMPARE(f.secure->entries().keys(), QStringList{QStringLiteral("device_id")});
    }

    // Both legacy keys are attempted in order, even when the first removal fails, and no error
    // reaches the caller.
    void clearLegacyTriesBothKeys()
    {
        Fixture f;
        f.secure->setFailRemoves(true);
        await(f.store.clearLegacy());
        QCOMPARE(f.secure->removals(), (QStringList{QStringLiteral("auth_token"), QStringLiteral("auth_user")}));
    }

    // The expected values are fixed digests that apply only under the default
    // BuildSettings::pinPrefix; any change to the hash input changes them all.
    void pinHash_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QStringLiteral("s3cr3t") << qint64(42) << QStringLiteral("1234")
                               << QStringLiteral("330be851f48c108dc1c6f5c90f5a7fc606cc78dacf0c5c4dd98bb3c18a518bbe");
        QTest::newRow("utf-8 secret") << QStringLiteral("sécret-Ω") << qint64(7) << QStringLiteral("0000")
                                      << QStringLiteral("9df76c4b5a76cea03772f372cf955daef363c375ce6ee674f09c74712c470c75");
        // The separators keep user 4 with PIN 21234 apart from user 42 with PIN 1234.
        QTest::newRow("separators") << QStringLiteral("s3cr3t") << qint64(4) << QStringLiteral("21234")
                                    << QStringLiteral("b7db91aae47d80748e06de04c5a09cc5546f2508941c2521ca60c5f8cdaa77e7");
    }

    void pinHash()
    {
        // Skipped rather than failed when the build uses another prefix, because every expected
        // digest depends on it.
        if (BuildSettings::pinPrefix() != QStringLiteral("vornix-pin-v1:lk"))
            QSKIP("the expected digests are for the default verifier prefix");
        QFETCH(QString, secret);
        QFETCH(qint64, userId);
        QFETCH(QString, pin);
        QTEST(DeviceStore::pinHash(secret, userId, pin), "expected");
    }

    void deviceName_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("known") << std::optional<QString>(QStringLiteral("DESK-7 (Linux)"));
        QTest::newRow("unknown") << std::optional<QString>();
    }

    // deviceName() passes the device info's name through unchanged, including the case where no
    // name is known.
    void deviceName()
    {
        QFETCH(std::optional<QString>, name);
        Fixture f;
        f.info->setName(name);
        QCOMPARE(await(f.store.deviceName()), name);
    }

    // Uses the real system device info, so the name must end with " (" plus systemName() plus ")"
    // and must not begin with a space.
    void systemDeviceName()
    {
        const std::optional<QString> name = vornix::platform::SystemDeviceInfo().deviceName();
        if (!name)
            QSKIP("this computer reports no host name");
        QVERIFY2(name->endsWith(QStringLiteral(" (") + vornix::platform::systemName() + QStringLiteral(")")), qPrintable(*name));
        QVERIFY(!name->startsWith(QLatin1Char(' ')));
    }

    // Face outranks Fingerprint, which outranks Other, whatever the order of the enrolled list; a
    // failed availability check gives None, and None and Other share the generic label.
    void biometricKind_data()
    {
        using K = vornix::platform::BiometricKind;
        QTest::addColumn<QList<K>>("enrolled");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("cannot check") << QList<K>{} << false << int(K::None) << QStringLiteral("Biometrics");
        QTest::newRow("face wins") << QList<K>{K::Fingerprint, K::Face} << false << int(K::Face) << QStringLiteral("Face ID");
        QTest::newRow("fingerprint") << QList<K>{K::Other, K::Fingerprint} << false << int(K::Fingerprint)
                                     << QStringLiteral("Fingerprint");
        QTest::newRow("other") << QList<K>{K::Other} << false << int(K::Other) << QStringLiteral("Biometrics");
        QTest::newRow("platform failure") << QList<K>{K::Face} << true << int(K::None) << QStringLiteral("Biometrics");
    }

    void biometricKind()
    {
        using K = vornix::platform::BiometricKind;
        QFETCH(QList<K>, enrolled);
        QFETCH(bool, fail);
        auto verifier = std::make_shared<ScriptedBiometricVerifier>();
        verifier->setKinds(enrolled);
        verifier->setFailAvailable(fail);
        Biometrics biometrics(verifier);
        // The kind and its label are compared as an int and a string because the data columns
        // store them that way.
        const K kind = await(biometrics.available());
        QTEST(int(kind), "kind");
        QTEST(biometricLabel(kind), "label");
    }

    // A failing authentication must yield false instead of an exception, and a verifier with no
    // biometric support reports None.
    void biometricFailureIsNotVerified()
    {
        auto verifier = std::make_shared<ScriptedBiometricVerifier>();
        verifier->setFailAuthenticate(true);
        Biometrics biometrics(verifier);
        QCOMPARE(await(biometrics.authenticate(QStringLiteral("why"))), false);
        QCOMPARE(await(Biometrics(std::make_shared<vornix::platform::NoBiometricVerifier>()).available()),
                 vornix::platform::BiometricKind::None);
    }
};

// The whole test class is passed to VORNIX_TEST_ON_BOTH_STORES.
VORNIX_TEST_ON_BOTH_STORES(TestDeviceStore)
#include "tst_device_store.moc"
