// PIN set-up, online and offline unlock, and the silent re-authentication after an offline unlock.
#include "tst_session_fixture.h"

using namespace session_test;

// Registers std::optional<QString> with the meta-type system so that data columns such as
// deviceName and code can hold it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The message an offline unlock fails with when it can't be decided on the device: after five
// wrong PINs, without a PIN hash or cached account, or when a re-authentication still finds no
// service.
const QString offlineMessage = QStringLiteral("Couldn't reach VORNIX. Check your connection.");

// Reads the stored wrong-PIN count; a missing "fails" field gives -1, which no expected count
// matches. The entry itself must exist, since the optional is dereferenced.
qint64 storedFails(const Fixture& f)
{
    return f.storedJson("offline_unlock")->value("fails", qint64(-1));
}
}

namespace {
// Awaits a QString task and drops its result, so the re-authenticating addContact call fits the
// same std::optional<QCoro::Task<void>> as the unlock and refresh tasks in lateAnswerAfterLock.
QCoro::Task<void> ignoringTask(QCoro::Task<QString> task)
{
    co_await std::move(task);
}
}

class TestSessionQuick : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows cover a named and an unnamed device that both get a secret, a 422 refusal, and two
    // answers that must count as failure: no device_secret at all and an empty one.
    void setupPin_data()
    {
        QTest::addColumn<std::optional<QString>>("deviceName");
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<bool>("succeeds");
        const auto ok = FakeResponse::json(Json{{"device_secret", "new-secret"}});
        QTest::newRow("named device") << std::optional<QString>(QStringLiteral("DESK-7 (Linux)")) << ok << true;
        QTest::newRow("no device name") << std::optional<QString>() << ok << true;
        QTest::newRow("service refuses") << std::optional<QString>(QStringLiteral("DESK-7 (Linux)"))
                                         << errorAnswer(422, nullptr, "PIN too simple.") << false;
        QTest::newRow("answer without a secret") << std::optional<QString>() << FakeResponse::json(Json::object()) << false;
        QTest::newRow("empty secret") << std::optional<QString>() << FakeResponse::json(Json{{"device_secret", ""}}) << false;
    }

    // Signs in with a password first so that setupPin has the token "tok-1" to send as a bearer
    // header, then checks the one request sent and either everything stored or, on failure,
    // nothing.
    void setupPin()
    {
        QFETCH(std::optional<QString>, deviceName);
        QFETCH(FakeResponse, answer);
        QFETCH(bool, succeeds);
        Fixture f;
        UserSpec u;
        u.registered = false;
        u.biometric = true;  // a stale flag from the service: a new device starts without biometrics
        f.deviceInfo->setName(deviceName);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.service.route("POST", at("/device"), answer);
        QVERIFY(f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw"))));
        // The spy starts after login so only a change emitted by setupPin is counted.
        QSignalSpy changed(f.session.get(), &Session::changed);

        // Any exception counts as failure; the rows only say whether one is expected.
        bool threw = false;
        try {
            f.run(f.session->setupPin(QStringLiteral("2580")));
        } catch (...) {
            threw = true;
        }
        QCOMPARE(threw, !succeeds);
        // Exactly one POST goes out in every row, failing ones included, because each failure lies
        // in the answer; device_name is sent only when the device info has a name.
        const auto sent = f.requestsTo("POST", at("/device"));
        QCOMPARE(sent.size(), size_t(1));
        Json expected = {{"pin", "2580"}};
        if (deviceName)
            expected["device_name"] = deviceName->toStdString();
        QCOMPARE(js(sent[0].json), js(expected));
        QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer tok-1"));

        // A failed set-up leaves none of the three quick sign-in entries, no saved account and the
        // device still unregistered.
        if (!succeeds) {
            QVERIFY(!f.quickSignInStored());
            QVERIFY(!f.session->savedAccount());
            QVERIFY(!f.session->info()->deviceRegistered);
            return;
        }
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.secure->value(QStringLiteral("device_secret")), std::optional<QString>(QStringLiteral("new-secret")));
        // The saved account's biometric flag is false although the sign-in answer said true.
        QCOMPARE(js(*f.storedJson("quick_account")), js(Json{{"name", "Ada Byron"}, {"username", "ada"}, {"biometric", false}}));
        QCOMPARE(js(*f.storedJson("offline_unlock")),
                 js(Json{{"user_id", 42},
                         {"pin_hash", DeviceStore::pinHash(QStringLiteral("new-secret"), 42, QStringLiteral("2580")).toStdString()},
                         {"fails", 0}}));
        QVERIFY(f.session->info()->deviceRegistered);
        QVERIFY(!f.session->info()->biometricEnabled);
        QCOMPARE(f.session->savedAccount()->username, QStringLiteral("ada"));
    }

    void onlineUnlock_data()
    {
        QTest::addColumn<bool>("withPin");
        QTest::addColumn<qint64>("answerUser");
        QTest::addColumn<bool>("verifierKept");
        QTest::newRow("PIN") << true << qint64(42) << true;
        QTest::newRow("biometric, same user") << false << qint64(42) << true;
        QTest::newRow("biometric, another user") << false << qint64(43) << false;
    }

    // Arranges quick sign-in with three earlier wrong PINs and biometrics on, then answers the
    // unlock with the row's user id, token "tok-unlock" and biometrics enabled.
    void onlineUnlock()
    {
        QFETCH(bool, withPin);
        QFETCH(qint64, answerUser);
        QFETCH(bool, verifierKept);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"), 3, true);
        // The Fingerprint kind chooses the prompt wording checked below.
        f.verifier->setKinds({BiometricKind::Fingerprint});
        UserSpec answering = u;
        answering.id = answerUser;
        answering.biometric = true;
        answering.token = QStringLiteral("tok-unlock");
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(answering)));
        // The session is started before either unlock call.
        f.run(f.session->start());

        if (withPin) {
            f.run(f.session->unlockWithPin(QStringLiteral("1234")));
        } else {
            QVERIFY(f.run(f.session->unlockWithBiometric()));
            QCOMPARE(f.verifier->prompts(), QStringList{QStringLiteral("Sign in to VORNIX with Fingerprint")});
        }
        const auto sent = f.requestsTo("POST", at("/auth/unlock"));
        QCOMPARE(sent.size(), size_t(1));
        // The unlock body carries the fixture's device id, the secret from arrangeQuickSignIn and
        // the method; only the PIN row adds the PIN itself.
        Json expected = {{"device_id", deviceId.toStdString()}, {"device_secret", secret.toStdString()},
                         {"method", withPin ? "pin" : "biometric"}};
        if (withPin)
            expected["pin"] = "1234";
        QCOMPARE(js(sent[0].json), js(expected));
        QCOMPARE(f.api->token, std::optional<QString>(QStringLiteral("tok-unlock")));
        QVERIFY(f.session->savedAccount()->biometric);

        // Every online unlock resets the wrong-PIN count; a biometric one keeps the same user's verifier.
        const Json key = *f.storedJson("offline_unlock");
        // The stored user is the one from the answer, so in the "another user" row it becomes 43
        // and the hash made for user 42 is not kept.
        QCOMPARE(key.value("user_id", qint64(0)), answerUser);
        QCOMPARE(key.value("fails", qint64(-1)), qint64(0));
        if (verifierKept)
            QCOMPARE(key.value("pin_hash", ""), DeviceStore::pinHash(secret, 42, QStringLiteral("1234")).toStdString());
        else
            QVERIFY(key["pin_hash"].is_null());
    }

    void unlockFailures_data()
    {
        QTest::addColumn<bool>("withSecret");
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("code");
        // "dropped" tells whether the saved account, and with a secret the quick sign-in entries,
        // are gone after the failure: a wrong PIN checked online keeps them, a locked device or a
        // missing secret loses them.
        QTest::addColumn<bool>("dropped");
        // Here the secret is missing at unlock time, so no request goes out and the error, with
        // code device_unknown, is made on the device.
        QTest::newRow("secret missing")
            << false << FakeResponse::json(Json::object())
            << QStringLiteral("Quick sign-in is not set up on this phone. Sign in with your username and password.")
            << std::optional<QString>(QStringLiteral("device_unknown")) << true;
        QTest::newRow("device locked") << true << errorAnswer(403, "device_locked", "This phone is locked.")
                                       << QStringLiteral("This phone is locked.")
                                       << std::optional<QString>(QStringLiteral("device_locked")) << true;
        QTest::newRow("wrong PIN online") << true << errorAnswer(422, "wrong_pin", "Wrong PIN.") << QStringLiteral("Wrong PIN.")
                                          << std::optional<QString>(QStringLiteral("wrong_pin")) << false;
    }

    void unlockFailures()
    {
        QFETCH(bool, withSecret);
        QFETCH(FakeResponse, answer);
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, code);
        QFETCH(bool, dropped);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        f.run(f.session->start());
        // Erasing after start means the session began with quick sign-in set up and finds the
        // secret missing only when unlocking.
        if (!withSecret)
            f.secure->erase(QStringLiteral("device_secret"));
        f.service.route("POST", at("/auth/unlock"), answer);

        const ApiException e = f.failure(f.session->unlockWithPin(QStringLiteral("1234")));
        QCOMPARE(e.message, message);
        QCOMPARE(e.code, code);
        QVERIFY(!e.offline);
        QCOMPARE(f.session->savedAccount().has_value(), !dropped);
        // No failing row leaves a signed-in session.
        QVERIFY(!f.session->info());
        if (withSecret)
            QCOMPARE(f.quickSignInStored(), !dropped);
        else
            QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).size(), size_t(0));
    }

    // The rows trace a limit of five wrong PINs: attemptsLeft is 5 minus the new count, so from 3
    // fails a wrong PIN stores 4 and says "1 attempt left", singular, and from 4 it stores 5 and
    // asks for a connection instead.
    void offlinePin_data()
    {
        QTest::addColumn<qint64>("failsBefore");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("message");  // empty: unlocked
        QTest::addColumn<std::optional<qint64>>("attemptsLeft");
        QTest::addColumn<qint64>("failsAfter");
        using L = std::optional<qint64>;
        QTest::newRow("first wrong PIN") << qint64(0) << QStringLiteral("9999")
                                         << QStringLiteral("Incorrect PIN. 4 attempts left.") << L(4) << qint64(1);
        QTest::newRow("second wrong PIN") << qint64(1) << QStringLiteral("9999")
                                          << QStringLiteral("Incorrect PIN. 3 attempts left.") << L(3) << qint64(2);
        QTest::newRow("fourth wrong PIN, singular") << qint64(3) << QStringLiteral("9999")
                                                    << QStringLiteral("Incorrect PIN. 1 attempt left.") << L(1) << qint64(4);
        QTest::newRow("fifth wrong PIN") << qint64(4) << QStringLiteral("9999")
                                         << QStringLiteral("Incorrect PIN. Connect to the internet to sign in.") << L(0)
                                         << qint64(5);
        // Once the count is 5 even the right PIN is refused with the offline message and the count
        // stays 5; below five the right PIN resets it to 0, as from 3.
        QTest::newRow("right PIN after five") << qint64(5) << QStringLiteral("1234") << offlineMessage << L() << qint64(5);
        QTest::newRow("right PIN after three") << qint64(3) << QStringLiteral("1234") << QString() << L() << qint64(0);
        QTest::newRow("right PIN") << qint64(0) << QStringLiteral("1234") << QString() << L() << qint64(0);
    }

    void offlinePin()
    {
        QFETCH(qint64, failsBefore);
        QFETCH(QString, pin);
        QFETCH(QString, message);
        QFETCH(std::optional<qint64>, attemptsLeft);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"), failsBefore);
        // Dropping every unlock request forces the offline path for the whole test.
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        QSignalSpy changed(f.session.get(), &Session::changed);

        if (message.isEmpty()) {
            f.run(f.session->unlockWithPin(pin));
            QCOMPARE(changed.size(), 1);
            QVERIFY(f.session->info());
            QCOMPARE(f.session->info()->user.id, u.id);
            QCOMPARE(f.session->info()->companyName, std::optional<QString>(QStringLiteral("Analytical Engines")));
            // An offline unlock gives the client a user id but no token; later requests have to
            // re-authenticate first, as the burst test shows.
            QVERIFY(!f.api->token);
            QCOMPARE(f.api->userId, std::optional<qint64>(u.id));
        } else {
            const ApiException e = f.failure(f.session->unlockWithPin(pin));
            QCOMPARE(e.message, message);
            QCOMPARE(e.attemptsLeft, attemptsLeft);
            // Only the right-PIN-after-five row has no attemptsLeft and is offline; the wrong-PIN
            // rows carry code wrong_pin, and no row has an HTTP status.
            QCOMPARE(e.offline, !attemptsLeft.has_value());
            QCOMPARE(e.code, attemptsLeft ? std::optional<QString>(QStringLiteral("wrong_pin")) : std::nullopt);
            QVERIFY(!e.status);
            QVERIFY(!f.session->info());
            QCOMPARE(changed.size(), 0);
        }
        // QTEST compares against this row's failsAfter column.
        QTEST(storedFails(f), "failsAfter");
        QVERIFY(f.session->savedAccount());
    }

    void offlinePinNeedsVerifierAndCache_data()
    {
        QTest::addColumn<bool>("verifier");
        QTest::addColumn<bool>("cachedMe");
        QTest::newRow("no verifier") << false << true;
        QTest::newRow("no cached account") << true << false;
    }

    // Each row removes one of the two things an offline PIN unlock needs, the stored PIN hash or
    // the cached "/me", and both must fail as offline rather than let the PIN through.
    void offlinePinNeedsVerifierAndCache()
    {
        QFETCH(bool, verifier);
        QFETCH(bool, cachedMe);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        if (!verifier)
            f.secure->put(QStringLiteral("offline_unlock"), QStringLiteral(R"({"user_id":42,"pin_hash":null,"fails":0})"));
        if (!cachedMe)
            f.prefs.remove(QStringLiteral("offline:42:/me"));
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        const ApiException e = f.failure(f.session->unlockWithPin(QStringLiteral("1234")));
        QCOMPARE(e.message, offlineMessage);
        QVERIFY(e.offline);
        QVERIFY(!f.session->info());
    }

    void offlineBiometric_data()
    {
        QTest::addColumn<bool>("biometricOn");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("biometrics on") << true << true;
        QTest::newRow("biometrics off") << false << false;
    }

    // Offline biometric unlock turns on the account's biometric flag alone; the row with it off
    // must fail as offline.
    void offlineBiometric()
    {
        QFETCH(bool, biometricOn);
        QFETCH(bool, unlocked);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"), 2, biometricOn);
        // No verifier to check: a biometric unlock must not need one.
        f.secure->put(QStringLiteral("offline_unlock"), QStringLiteral(R"({"user_id":42,"pin_hash":null,"fails":2})"));
        // The Face kind gives "Face ID" in the prompt.
        f.verifier->setKinds({BiometricKind::Face});
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());

        if (unlocked) {
            QVERIFY(f.run(f.session->unlockWithBiometric()));
            QCOMPARE(f.session->info()->user.id, qint64(42));
            // A successful biometric unlock resets the stored count from 2 to 0.
            QCOMPARE(storedFails(f), qint64(0));
        } else {
            const ApiException e = f.failure(f.session->unlockWithBiometric());
            QVERIFY(e.offline);
            QVERIFY(!f.session->info());
        }
        // The prompt is shown in both rows, so the row with biometrics off fails only after the
        // user was asked.
        QCOMPARE(f.verifier->prompts(), QStringList{QStringLiteral("Sign in to VORNIX with Face ID")});
    }

    // A refused verification returns false rather than throwing, sends no unlock and leaves the
    // session locked.
    void biometricRefusedDoesNothing()
    {
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"), 0, true);
        f.verifier->setVerified(false);
        f.run(f.session->start());
        QVERIFY(!f.run(f.session->unlockWithBiometric()));
        // With no kinds set the prompt names biometrics in general.
        QCOMPARE(f.verifier->prompts(), QStringList{QStringLiteral("Sign in to VORNIX with Biometrics")});
        QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).size(), size_t(0));
        QVERIFY(!f.session->info());
    }

    void burstAfterOfflineUnlockSendsOneUnlock_data()
    {
        QTest::addColumn<bool>("withPin");
        QTest::newRow("PIN") << true;
        QTest::newRow("biometric") << false;
    }

    // After an offline unlock, three requests made at once when the service is back must share one
    // re-authentication, whose answer is held until all three are waiting behind it.
    void burstAfterOfflineUnlockSendsOneUnlock()
    {
        QFETCH(bool, withPin);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"), 0, true);
        f.verifier->setKinds({BiometricKind::Fingerprint});
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        if (withPin)
            f.run(f.session->unlockWithPin(QStringLiteral("1234")));
        else
            QVERIFY(f.run(f.session->unlockWithBiometric()));
        // Both branches end offline-unlocked, holding no token.
        QVERIFY(!f.api->token);

        // The service is back; the unlock answer is held so that the burst piles up behind it.
        UserSpec back = u;
        back.token = QStringLiteral("tok-fresh");
        f.service.route("POST", at("/auth/unlock"), held(authAnswer(back)));
        f.service.route("GET", at("/profile"), FakeResponse::json(Json{{"id", 42}, {"name", "Ada Byron"}}));
        f.service.route("POST", at("/contacts"), FakeResponse::json(Json{{"message", "Contact added."}}));
        // Clearing the log makes the re-authentication the first entry checked below.
        f.service.clearLog();
        // QCoro tasks start running when created, so all three are under way before any is
        // awaited.
        auto first = f.api->profile();
        auto second = f.api->profile();
        auto third = f.api->addContact(QStringLiteral("0771234567"));
        // Profile and contact answers are not held, so a held count staying at one after another
        // 50 ms shows no second unlock went out.
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        vornix::test::spin(50);
        QCOMPARE(f.service.heldCount(), 1);
        f.service.releaseAll();
        f.run(std::move(first));
        f.run(std::move(second));
        f.run(std::move(third));

        const auto& log = f.service.requests();
        QVERIFY(!log.empty());
        QCOMPARE(log.front().path, at("/auth/unlock"));
        // One unlock for three requests.
        QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).size(), size_t(1));
        const Json unlockBody = log.front().json;
        // The re-authentication repeats the method of the offline unlock, with the PIN only in the
        // PIN row.
        QCOMPARE(QString::fromStdString(unlockBody.value("method", "")), withPin ? QStringLiteral("pin") : QStringLiteral("biometric"));
        QCOMPARE(unlockBody.contains("pin"), withPin);
        if (withPin)
            QCOMPARE(unlockBody.value("pin", ""), std::string("1234"));
        // Both reads went out (the warm-up after the re-authentication may add one more).
        QVERIFY(f.requestsTo("GET", at("/profile")).size() >= 2);
        QCOMPARE(f.requestsTo("POST", at("/contacts")).size(), size_t(1));
        // Every request after the unlock, warm-up reads included, carries the fresh token.
        for (const RecordedRequest& r : log)
            if (r.path != at("/auth/unlock"))
                QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-fresh"));
        QCOMPARE(f.api->token, std::optional<QString>(QStringLiteral("tok-fresh")));

        // The PIN is held only until that first re-authentication.
        f.api->token.reset();
        f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(back)));
        // Clearing the token forces a second re-authentication, this time answered at once.
        f.run(f.api->addContact(QStringLiteral("0771234568")));
        const auto unlocks = f.requestsTo("POST", at("/auth/unlock"));
        QCOMPARE(unlocks.size(), size_t(2));
        // In both rows the second one asks for biometric; the arrangement turned biometrics on for
        // the account.
        QCOMPARE(unlocks[1].json.value("method", ""), std::string("biometric"));
    }

    // The status column is what the failed request reports: 401 for every refusal, whatever the
    // unlock answer's own status, and none while the service stays unreachable. dropped marks loss
    // of the quick sign-in data, endedMessage whether the session keeps the refusal's message.
    void reauthFailures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("endedMessage");
        QTest::newRow("account not found")
            << errorAnswer(404, "account_not_found", "This account was closed.") << QStringLiteral("This account was closed.")
            << std::optional<int>(401) << true << true;
        QTest::newRow("device locked") << errorAnswer(403, "device_locked", "This phone is locked.")
                                       << QStringLiteral("This phone is locked.") << std::optional<int>(401) << true << false;
        QTest::newRow("wrong PIN") << errorAnswer(422, "wrong_pin", "Wrong PIN.") << QStringLiteral("Wrong PIN.")
                                   << std::optional<int>(401) << false << false;
        QTest::newRow("still offline") << dropped() << offlineMessage << std::optional<int>() << false << false;
    }

    // An outage during the silent re-authentication fails that request with its own message;
    // the session and its offline state stay. A 401 still ends it.
    void reauthOutageKeepsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ends");
        QTest::newRow("500") << 500 << false;
        QTest::newRow("503") << 503 << false;
        QTest::newRow("429") << 429 << false;
        QTest::newRow("401") << 401 << true;
    }
    void reauthOutageKeepsTheSession()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        // Caching "/billing" lets billing() answer from the store at once while its refresh meets
        // the failing re-authentication.
        f.api->cache().write(42, QStringLiteral("/billing"), Json{{"balance", 1}});
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        // This PIN unlock is offline, so the next request must re-authenticate first.
        f.run(f.session->unlockWithPin(QStringLiteral("1234")));
        f.service.route("POST", at("/auth/unlock"), errorAnswer(status, nullptr, "Down"));
        QSignalSpy ended(f.session.get(), &Session::endedChanged);

        const ApiException e = f.failure(f.api->addContact(QStringLiteral("0771234567")));
        // The outage status passes through as it is instead of becoming 401.
        QCOMPARE(e.status, std::optional<int>(status));
        if (!ends)
            QCOMPARE(e.message, ApiClient::friendlyMessage(status, QStringLiteral("Down"), std::nullopt));
        // A background refresh meets the same answer.
        f.run(f.api->billing());
        // Its answer, and the session end a 401 brings, have come (a loaded machine takes longer than
        // any fixed wait).
        QVERIFY(vornix::test::drain(f.api));
        // Only the 401 row ends the session, and only once although two requests failed.
        QCOMPARE(ended.size(), ends ? 1 : 0);
        QCOMPARE(f.session->info().has_value(), !ends);
        // Even a 401 keeps the quick sign-in data.
        QVERIFY(f.quickSignInStored());
        if (!ends) {
            // The next sync retries with the PIN still held.
            f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(UserSpec{})));
            f.service.route("POST", at("/contacts"), FakeResponse::json(Json{{"message", "Contact added."}}));
            f.run(f.api->addContact(QStringLiteral("0771234567")));
            QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).back().json.value("pin", ""), std::string("1234"));
            // tok-1 is the default UserSpec token from the retried unlock's answer.
            QCOMPARE(f.api->token, std::optional<QString>(QStringLiteral("tok-1")));
        }
    }

    // An answer that arrives after a lock never signs the user back in.
    void lateAnswerAfterLock_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("sign-out while offline-unlocked") << "logout";
        QTest::newRow("lock during re-authentication") << "reauth";
        QTest::newRow("lock during unlock") << "unlock";
        QTest::newRow("lock during refresh") << "refresh";
    }
    void lateAnswerAfterLock()
    {
        QFETCH(QString, during);
        Fixture f(150);
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        // In the refresh row the unlock is answered, so the session holds a token; the logout and
        // reauth rows unlock offline, and the unlock row stays locked.
        if (during == u"refresh") {
            f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(UserSpec{})));
            f.run(f.session->unlockWithPin(QStringLiteral("1234")));
        } else if (during != u"unlock") {
            f.run(f.session->unlockWithPin(QStringLiteral("1234")));  // offline
        }
        UserSpec back;
        back.token = QStringLiteral("tok-late");
        // From here every unlock and "/me" answer is held and carries "tok-late", which must never
        // reach the client.
        f.service.route("POST", at("/auth/unlock"), held(authAnswer(back)));
        f.service.route("GET", at("/me"), held(withoutToken(authAnswer(back))));
        f.service.route("POST", at("/auth/logout"), FakeResponse::json(Json::object()));
        // Clearing the log lets the logout row count only what sign-out sends.
        f.service.clearLog();

        std::optional<QCoro::Task<void>> running;
        if (during == u"logout") {
            f.run(f.session->logout());
            // Nothing to sign out of at the service: no token was held.
            QCOMPARE(f.service.requests().size(), size_t(0));
        } else {
            // Each branch starts a request that waits on a held answer: the re-authentication
            // behind addContact, a fresh PIN unlock, or the refresh.
            if (during == u"reauth")
                running.emplace(ignoringTask(f.api->addContact(QStringLiteral("0771234567"))));
            else if (during == u"unlock")
                running.emplace(f.session->unlockWithPin(QStringLiteral("1234")));
            else {
                // The stored "/me" is served at once, after the revalidation already running;
                // the warm-up's own fetches end first.
                f.service.route("POST", at("/auth/unlock"), FakeResponse::json(authAnswer(UserSpec{})));
                f.service.route("GET", at("/me"), FakeResponse::json(withoutToken(authAnswer(UserSpec{}))));
                // A full sync with answers served at once ends the warm-up before "/me" is held
                // again for the revalidation.
                f.run(f.api->syncNowAndWait());
                f.service.route("GET", at("/me"), held(withoutToken(authAnswer(back))));
                f.service.clearLog();
                f.api->syncNow();
                QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
                running.emplace(f.session->refresh());
            }
            QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
            // The lock comes while exactly one answer is still held.
            f.session->lock();
        }
        f.service.releaseAll();
        if (running) {
            // Only an ApiException is tolerated from the interrupted task; its outcome is not what
            // is checked.
            try {
                f.run(std::move(*running));
            } catch (const ApiException&) {
            }
        }
        // Gives the released answers time to arrive before checking that neither session nor token
        // came back.
        vornix::test::spin(100);
        QVERIFY(!f.session->info());
        QVERIFY(!f.api->token);
    }

    // A wrong PIN that can't be counted must not be guessed again and again.
    void offlineUnlockNeedsTheCount_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::newRow("wrong PIN") << "9999";
        QTest::newRow("right PIN") << "1234";
    }
    void offlineUnlockNeedsTheCount()
    {
        QFETCH(QString, pin);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"), 2);
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        // Every write to "offline_unlock" fails from here on, so no new count can be stored.
        f.secure->setFailWritesOf(QStringLiteral("offline_unlock"));
        // Three tries with either PIN all fail as offline, the right PIN too, and the stored count
        // stays at 2.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const ApiException e = f.failure(f.session->unlockWithPin(pin));
            QVERIFY(e.offline);
            QVERIFY(!f.session->info());
        }
        QCOMPARE(f.storedJson("offline_unlock")->value("fails", -1), 2);
    }

    void reauthFailures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, message);
        QFETCH(std::optional<int>, status);
        QFETCH(bool, dropped);
        QFETCH(bool, endedMessage);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        // Qualified because the QFETCH local named dropped hides the helper function.
        f.service.route("POST", at("/auth/unlock"), ::session_test::dropped());
        f.run(f.session->start());
        // An offline PIN unlock, so addContact must re-authenticate against the routed answer
        // first.
        f.run(f.session->unlockWithPin(QStringLiteral("1234")));
        f.service.route("POST", at("/auth/unlock"), answer);

        const ApiException e = f.failure(f.api->addContact(QStringLiteral("0771234567")));
        QCOMPARE(e.message, message);
        QCOMPARE(e.status, status);
        QCOMPARE(e.offline, !status.has_value());
        // A refusal carries no field errors, even the 422 wrong-PIN one.
        if (status)
            QVERIFY(e.fieldErrors.isEmpty());
        // The contact request never goes out when re-authentication fails.
        QCOMPARE(f.requestsTo("POST", at("/contacts")).size(), size_t(0));
        QCOMPARE(f.quickSignInStored(), !dropped);
        QCOMPARE(f.session->savedAccount().has_value(), !dropped);
        // Only the closed-account row keeps an ended message.
        QCOMPARE(f.session->endedMessage(), endedMessage ? std::optional<QString>(message) : std::nullopt);
        // Locking after a 401 in the foreground is the page's part; the offline state stays too.
        QVERIFY(f.session->info());
        // The client holds no token in any row.
        QVERIFY(!f.api->token);
    }

    void reauthEndsSessionInTheBackground()
    {
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        f.api->cache().write(42, QStringLiteral("/billing"), Json{{"balance", 1}});
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        f.run(f.session->unlockWithPin(QStringLiteral("1234")));
        // The next re-authentication is refused as a closed account.
        f.service.route("POST", at("/auth/unlock"), errorAnswer(404, "account_not_found", "This account was closed."));
        QSignalSpy ended(f.session.get(), &Session::endedChanged);

        // A stored read answers at once; its background refresh meets the end of the session.
        f.run(f.api->billing());
        // The end comes from the background refresh, so it is waited for instead of assumed once
        // billing() returns.
        QVERIFY(vornix::test::waitUntil([&] { return ended.size() == 1; }));
        // ended() counts the ends, here one.
        QCOMPARE(f.session->ended(), qint64(1));
        QVERIFY(!f.session->info());
        QCOMPARE(f.session->endedMessage(), std::optional<QString>(QStringLiteral("This account was closed.")));
    }

    void reauthWithoutSecretOrSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("locked") << false;
        QTest::newRow("secret gone") << true;
    }

    void reauthWithoutSecretOrSession()
    {
        QFETCH(bool, signedIn);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/unlock"), dropped());
        f.run(f.session->start());
        // In the "secret gone" row the user unlocks offline and then the device secret is removed;
        // in "locked" nothing is unlocked.
        if (signedIn) {
            f.run(f.session->unlockWithPin(QStringLiteral("1234")));
            f.secure->erase(QStringLiteral("device_secret"));
        }
        // Counting first leaves out unlock requests from the earlier steps, so the check below
        // shows addContact sent none.
        const size_t unlocksBefore = f.requestsTo("POST", at("/auth/unlock")).size();
        const ApiException e = f.failure(f.api->addContact(QStringLiteral("0771234567")));
        // Both rows fail at once with 401 and a sign-in-again message, with no attempt to
        // re-authenticate and no contact request sent.
        QCOMPARE(e.message, QStringLiteral("Please sign in again."));
        QCOMPARE(e.status, std::optional<int>(401));
        QVERIFY(!e.offline);
        QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).size(), unlocksBefore);
        QCOMPARE(f.requestsTo("POST", at("/contacts")).size(), size_t(0));
    }
};

VORNIX_TEST_ON_BOTH_STORES(TestSessionQuick)
#include "tst_session_quick.moc"
