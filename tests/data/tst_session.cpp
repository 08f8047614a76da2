/*
 * Drives the session object against a fake service and an in-memory secure store, both reached
 * through the fixture from `tst_session_fixture.h`. Each test builds its own `Fixture`, routes
 * canned answers (JSON, errors, dropped connections or held requests) to API paths, runs one
 * session coroutine through `f.run` or `f.failure`, and then checks three things: the fixture's
 * request log, the session's state, and what is left in the secure store and preferences. The
 * cases cover start-up, sign-in, menus and their cache, logout, background session end,
 * biometrics, PIN change, forgetting the device and deleting the account. Several tests first
 * drain the sign-in's background warm-up so that its late answers cannot overwrite what the test
 * sets up.
 */
#include "tst_session_fixture.h"

using namespace session_test;

namespace {
// Builds a one-section menu answer whose section name the tests read back to tell which answer
// reached the session.
Json menusAnswer(const char* sectionName)
{
    return Json::array({Json{{"id", 1}, {"name", sectionName}, {"menus", Json::array({Json{{"id", 5}, {"name", "Send"}, {"path", "/sms/send"}}})}}});
}
}

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void start_data()
    {
        QTest::addColumn<bool>("withSecret");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<bool>("found");
        // Only a device secret together with a saved account counts as a stored quick sign-in.
        QTest::newRow("secret and account") << true << true << true;
        QTest::newRow("account without secret") << false << true << false;
        QTest::newRow("nothing") << false << false << false;
    }

    void start()
    {
        QFETCH(bool, withSecret);
        QFETCH(bool, withAccount);
        Fixture f;
        // A stale token and user are planted so that the test can check `start` discards them.
        f.secure->put(QStringLiteral("auth_token"), QStringLiteral("old"));
        f.secure->put(QStringLiteral("auth_user"), QStringLiteral("{}"));
        if (withSecret)
            f.secure->put(QStringLiteral("device_secret"), secret);
        if (withAccount)
            f.secure->put(QStringLiteral("quick_account"), QStringLiteral(R"({"name":"Ada","username":"ada","biometric":false})"));
        int notified = 0;
        QObject::connect(f.session.get(), &Session::changed, [&] { ++notified; });

        // Both the result of `start` and whether an account was loaded must match the row's
        // `found`.
        QTEST(f.run(f.session->start()), "found");
        QTEST(f.session->savedAccount().has_value(), "found");
        QVERIFY(!f.secure->value(QStringLiteral("auth_token")));
        QVERIFY(!f.secure->value(QStringLiteral("auth_user")));
        // `start` restores state silently; no `changed` signal is emitted in any row.
        QCOMPARE(notified, 0);
    }

    void login_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("secretStored");
        QTest::addColumn<bool>("biometric");
        QTest::addColumn<bool>("needsPin");
        // A PIN is needed when the device is not registered or its secret is gone; only the first
        // row keeps quick sign-in.
        QTest::newRow("known device with its secret") << true << true << true << false;
        QTest::newRow("known device, secret wiped") << true << false << false << true;
        QTest::newRow("device not registered") << false << true << false << true;
    }

    void login()
    {
        QFETCH(bool, registered);
        QFETCH(bool, secretStored);
        QFETCH(bool, biometric);
        QFETCH(bool, needsPin);
        Fixture f;
        UserSpec u;
        u.registered = registered;
        u.biometric = biometric;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"));
        // The secret is wiped after arranging, as if the keychain had lost it while the account
        // record stayed.
        if (!secretStored)
            f.secure->erase(QStringLiteral("device_secret"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));

        QCOMPARE(f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw"))), needsPin);

        const auto sent = f.requestsTo("POST", at("/auth/login"));
        QCOMPARE(sent.size(), size_t(1));
        // The stored device id travels in the login body.
        QCOMPARE(sent[0].json.value("device_id", ""), deviceId.toStdString());
        // Token, user id and session info are applied whether or not a PIN is still needed.
        QCOMPARE(f.api->token, std::optional<QString>(u.token));
        QCOMPARE(f.api->userId, std::optional<qint64>(u.id));
        QVERIFY(f.session->info().has_value());
        QCOMPARE(f.session->info()->user.id, u.id);
        if (needsPin) {
            QVERIFY(!f.session->savedAccount());
            QVERIFY(!f.quickSignInStored());
        } else {
            QVERIFY(f.session->savedAccount());
            QCOMPARE(f.session->savedAccount()->biometric, biometric);
            // The fallback is the opposite of the expected value, so a missing `biometric` key
            // fails the compare.
            QCOMPARE(f.storedJson("quick_account")->value("biometric", !biometric), biometric);
            QCOMPARE(f.secure->value(QStringLiteral("device_secret")), std::optional<QString>(secret));
        }
    }

    void loginFailureChangesNothing_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<bool>("offline");
        // A 401 must carry the service's text, while a dropped connection must be flagged offline.
        QTest::newRow("wrong password") << errorAnswer(401, nullptr, "Invalid username or password.") << false;
        QTest::newRow("unreachable") << dropped() << true;
    }

    void loginFailureChangesNothing()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(bool, offline);
        Fixture f;
        f.arrangeQuickSignIn(UserSpec{}, QStringLiteral("1234"));
        // `start` loads the saved account first, so the test can show that a failed login leaves
        // it in place.
        f.run(f.session->start());
        f.service.route("POST", at("/auth/login"), answer);
        const ApiException e = f.failure(f.session->login(QStringLiteral("ada"), QStringLiteral("bad")));
        QCOMPARE(e.offline, offline);
        if (!offline)
            QCOMPARE(e.message, QStringLiteral("Invalid username or password."));
        QVERIFY(!f.session->info());
        QVERIFY(!f.api->token);
        QVERIFY(f.session->savedAccount());
        QVERIFY(f.quickSignInStored());
    }

    void menusFollowTheUser_data()
    {
        QTest::addColumn<qint64>("secondUser");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same user again") << qint64(42) << true;
        QTest::newRow("another user") << qint64(43) << false;
    }

    void menusFollowTheUser()
    {
        QFETCH(qint64, secondUser);
        QFETCH(bool, kept);
        Fixture f;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(UserSpec{})));
        f.service.route("GET", at("/menus"), FakeResponse::json(menusAnswer("Messaging")));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.run(f.session->syncMenus());
        QVERIFY(f.session->menus());
        QCOMPARE(f.session->menusUserId(), std::optional<qint64>(42));
        // Locking keeps the menus, so they are still there when the next sign-in begins.
        f.session->lock();
        QVERIFY(f.session->menus());

        UserSpec second;
        second.id = secondUser;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(second)));
        // What the drawer sees at the first notification of the new sign-in.
        std::optional<bool> menusAtNotice;
        // Records only the first notification, which is what a listener would render from.
        QObject::connect(f.session.get(), &Session::changed, [&] {
            if (!menusAtNotice)
                menusAtNotice = f.session->menus().has_value();
        });
        f.run(f.session->login(QStringLiteral("other"), QStringLiteral("pw")));
        // In the "another user" row, the menus must already be gone at that first notice, so the
        // previous user's menus are never shown.
        QCOMPARE(menusAtNotice, std::optional<bool>(kept));
        QCOMPARE(f.session->menus().has_value(), kept);
        QCOMPARE(f.session->menusJson().has_value(), kept);
    }

    // As at sign-in, a "/me" that names no user is a failure: the session keeps its user,
    // and no such answer replaces the stored one for a later refresh or offline unlock.
    void refreshKeepsUserWhenMeNamesNone_data()
    {
        // Each answer comes back with status 200 but names no usable user: not JSON, truncated,
        // null, a list, or a user whose id is missing, zero or text.
        QTest::addColumn<FakeResponse>("answer");
        QTest::newRow("HTML page") << FakeResponse::text(200, "<html><body>Maintenance</body></html>", "text/html");
        QTest::newRow("broken JSON") << FakeResponse::text(200, R"({"user":{"id":42,)", "application/json");
        QTest::newRow("null") << FakeResponse::text(200, "null", "application/json");
        QTest::newRow("list") << FakeResponse::json(Json::array({1, 2}));
        QTest::newRow("empty object") << FakeResponse::json(Json::object());
        QTest::newRow("user without id") << FakeResponse::json(Json{{"user", {{"name", "Nobody"}}}});
        QTest::newRow("user id 0") << FakeResponse::json(Json{{"user", {{"id", 0}}}});
        QTest::newRow("user id as text") << FakeResponse::json(Json{{"user", {{"id", "42"}}}});
    }

    void refreshKeepsUserWhenMeNamesNone()
    {
        QFETCH(FakeResponse, answer);
        Fixture f;
        f.service.route("GET", at("/me"), answer);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(UserSpec{})));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        // The warm-up asks "/me" in the background; its answer must not replace the stored one.
        QVERIFY(vornix::test::waitUntil([&] { return f.service.count("GET", at("/me")) >= 1; }));
        f.run(f.api->syncNowAndWait());
        const auto stored = f.api->cached(QStringLiteral("/me"));
        QVERIFY(stored);
        // The stored `/me` still holds user 42 from sign-in; the bad answer did not replace it.
        QCOMPARE(stored->value("user", Json::object()).value("id", 0), 42);

        f.run(f.session->refresh());  // from the stored answer
        QCOMPARE(f.session->info()->user.id, qint64(42));

        // With nothing stored the answer itself is read, and refused.
        f.api->cache().clear();
        const ApiException e = f.failure(f.session->refresh());
        QCOMPARE(e.message, QStringLiteral("Something went wrong. Please try again."));
        QVERIFY(!e.offline);
        QVERIFY(f.session->info());
        QCOMPARE(f.session->info()->user.id, qint64(42));
        QCOMPARE(f.api->userId, std::optional<qint64>(42));
        QVERIFY(!f.api->cached(QStringLiteral("/me")));
    }

    void logout_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::newRow("answered") << FakeResponse::json(Json::object());
        QTest::newRow("server error") << errorAnswer(500, nullptr, "boom");
        QTest::newRow("unreachable") << dropped();
        // A held answer never arrives until `releaseAll`, which covers a service that does not
        // respond.
        QTest::newRow("no answer") << held(Json::object());
    }

    void logout()
    {
        QFETCH(FakeResponse, answer);
        Fixture f(400);
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.service.route("POST", at("/auth/logout"), answer);

        QElapsedTimer clock;
        clock.start();
        // In every row, including the held one, logout must finish within 2 s even though the run
        // allows 3 s.
        f.run(f.session->logout(), 3000);
        QVERIFY2(clock.elapsed() < 2000, "logout must not wait for the service beyond its limit");
        // The network stack may resend once on a dropped connection.
        const auto sent = f.requestsTo("POST", at("/auth/logout"));
        QVERIFY(!sent.empty());
        // The logout request still carries the token that was current before it was cleared.
        QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer ") + u.token.toUtf8());
        QVERIFY(!f.session->info());
        QVERIFY(!f.api->token);
        // Quick sign-in and the user id stay for the unlock page.
        QVERIFY(f.session->savedAccount());
        QVERIFY(f.quickSignInStored());
        QCOMPARE(f.api->userId, std::optional<qint64>(u.id));
        // Waits 700 ms so the abandoned request passes its limit; the client must still report
        // itself online afterwards.
        if (answer.hold) {
            // Past the request's own limit: the abandoned sign-out leaves the client online.
            vornix::test::spin(700);
            QVERIFY(f.api->online());
        }
        // Releases held requests so none outlives the fixture.
        f.service.releaseAll();
    }

    void backgroundSessionEnd_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<qint64>("ended");
        // Only a signed-in session reports an end; a locked one records none.
        QTest::newRow("signed in") << true << qint64(1);
        QTest::newRow("locked") << false << qint64(0);
    }

    void backgroundSessionEnd()
    {
        QFETCH(bool, signedIn);
        QFETCH(qint64, ended);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        // Waits for the sign-in's notifications read, so that later request counts are not mixed
        // with warm-up traffic.
        QVERIFY(vornix::test::waitUntil([&] { return f.requestsTo("GET", at("/notifications")).size() == 1; }));
        if (!signedIn)
            f.session->lock();
        f.service.route("GET", at("/me"), errorAnswer(401, nullptr, "Unauthenticated."));
        QSignalSpy endedSpy(f.session.get(), &Session::endedChanged);
        const size_t meBefore = f.requestsTo("GET", at("/me")).size();

        // A forced background revalidation of every path, as after coming back online.
        f.api->syncNow();
        // Its answers have all come (a loaded machine takes longer than any fixed wait).
        QVERIFY(vornix::test::drain(f.api));

        QCOMPARE(f.session->ended(), ended);
        // The ended count and the number of `endedChanged` signals must agree.
        QCOMPARE(qint64(endedSpy.size()), ended);
        // In both rows the session info is gone while the saved account stays for quick sign-in.
        QVERIFY(!f.session->info());
        QVERIFY(f.session->savedAccount());
        if (!signedIn) {
            // Locked: nothing is sent, not even a re-authentication.
            QCOMPARE(f.requestsTo("GET", at("/me")).size(), meBefore);
            QCOMPARE(f.requestsTo("POST", at("/auth/unlock")).size(), size_t(0));
        }
    }

    void syncMenus_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("shown");  // section name, empty when none
        QTest::addColumn<bool>("fails");
        // Cached menus are served offline; with no cache, offline fails and online shows the fresh
        // answer.
        QTest::newRow("cached, offline") << true << false << QStringLiteral("Cached") << false;
        QTest::newRow("nothing cached, offline") << false << false << QString() << true;
        QTest::newRow("nothing cached, online") << false << true << QStringLiteral("Fresh") << false;
    }

    void syncMenus()
    {
        QFETCH(bool, cached);
        QFETCH(bool, reachable);
        QFETCH(QString, shown);
        QFETCH(bool, fails);
        Fixture f;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(UserSpec{})));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        // The sign-in's warm-up asks for the menus too: it ends before the test sets the cache.
        QVERIFY(vornix::test::drain(f.api));
        f.service.clearLog();
        if (cached)
            f.api->cache().write(42, QStringLiteral("/menus"), menusAnswer("Cached"));
        else
            f.prefs.remove(QStringLiteral("offline:42:/menus"));
        f.service.route("GET", at("/menus"), reachable ? FakeResponse::json(menusAnswer("Fresh")) : dropped());

        bool threw = false;
        // Only the "nothing cached, offline" row throws, and its exception must be marked offline.
        try {
            f.run(f.session->syncMenus());
        } catch (const ApiException& e) {
            threw = true;
            QVERIFY(e.offline);
        }
        QCOMPARE(threw, fails);
        if (shown.isEmpty()) {
            QVERIFY(!f.session->menus());
        } else {
            QVERIFY(f.session->menus());
            QCOMPARE(f.session->menus()->size(), 1);
            QCOMPARE(f.session->menus()->at(0).name, shown);
        }
    }

    void menuChangeArrivesThroughRevalidation()
    {
        Fixture f;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(UserSpec{})));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        // The sign-in's warm-up ends first: its answers, stored later, would be the menus read.
        QVERIFY(vornix::test::drain(f.api));
        f.api->cache().write(42, QStringLiteral("/menus"), menusAnswer("Old"));
        f.service.route("GET", at("/menus"), FakeResponse::json(menusAnswer("New")));
        // `resetFreshness` is called so that the sync below also asks the service, whose "New"
        // answer the wait further down expects.
        f.api->resetFreshness();

        f.run(f.session->syncMenus());
        // `syncMenus` returns the cached "Old" at once; the newer answer arrives later in the
        // background.
        QCOMPARE(f.session->menus()->at(0).name, QStringLiteral("Old"));
        // The background answer differs, the data version rises and the listener applies it.
        QVERIFY(vornix::test::waitUntil([&] { return f.session->menus()->at(0).name == QStringLiteral("New"); }));
    }

    void concurrentMenuSyncsShareOneRequest()
    {
        Fixture f;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(UserSpec{})));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        // The sign-in's warm-up ends first: its answers, stored later, would be the menus read.
        QVERIFY(vornix::test::drain(f.api));
        // With no cached menus, both syncs have to go to the service.
        f.prefs.remove(QStringLiteral("offline:42:/menus"));
        f.service.clearLog();
        f.service.route("GET", at("/menus"), held(menusAnswer("Fresh")));

        // Both syncs are started before either is awaited, so they overlap.
        auto first = f.session->syncMenus();
        auto second = f.session->syncMenus();
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        // A short extra wait shows that no second request arrives late.
        vornix::test::spin(50);
        QCOMPARE(f.service.heldCount(), 1);
        f.service.releaseAll();
        f.run(std::move(first));
        f.run(std::move(second));
        // The service saw a single request, and its answer served both syncs.
        QCOMPARE(f.requestsTo("GET", at("/menus")).size(), size_t(1));
        QCOMPARE(f.session->menus()->at(0).name, QStringLiteral("Fresh"));
    }

    void setBiometric_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QList<BiometricKind>>("kinds");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("sent");
        // Turning biometrics off never prompts; turning it on needs an available kind and a passed
        // check; the prompt text names the kind, with `Other` shown as "Biometrics".
        QTest::newRow("off never prompts") << false << QList<BiometricKind>{BiometricKind::Face} << true << false
                                           << QStringList{} << true;
        QTest::newRow("on without a kind") << true << QList<BiometricKind>{} << true << false << QStringList{} << false;
        QTest::newRow("on, check refused") << true << QList<BiometricKind>{BiometricKind::Fingerprint} << false << false
                                           << QStringList{QStringLiteral("Turn on Fingerprint for VORNIX")} << false;
        QTest::newRow("on, verified") << true << QList<BiometricKind>{BiometricKind::Face} << true << true
                                      << QStringList{QStringLiteral("Turn on Face ID for VORNIX")} << true;
        QTest::newRow("on, other kind") << true << QList<BiometricKind>{BiometricKind::Other} << true << true
                                        << QStringList{QStringLiteral("Turn on Biometrics for VORNIX")} << true;
    }

    void setBiometric()
    {
        QFETCH(bool, on);
        QFETCH(QList<BiometricKind>, kinds);
        QFETCH(bool, verified);
        QFETCH(bool, result);
        QFETCH(QStringList, prompts);
        QFETCH(bool, sent);
        Fixture f;
        UserSpec u;
        // The account starts in the opposite state, so any change is visible.
        u.biometric = !on;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"), 0, !on);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.verifier->setKinds(kinds);
        f.verifier->setVerified(verified);
        f.service.route("PUT", at("/device/biometric"), FakeResponse::json(Json::object()));

        QCOMPARE(f.run(f.session->setBiometric(on)), result);
        QCOMPARE(f.verifier->prompts(), prompts);
        const auto requests = f.requestsTo("PUT", at("/device/biometric"));
        QCOMPARE(requests.size(), size_t(sent ? 1 : 0));
        // If nothing was sent, the old setting stays. For example, "on, check refused" sends
        // nothing, so the setting stays at false.
        const bool inForce = sent ? on : !on;
        if (sent)
            QCOMPARE(js(requests[0].json), js(Json({{"enabled", on}})));
        QCOMPARE(f.session->info()->biometricEnabled, inForce);
        QCOMPARE(f.session->savedAccount()->biometric, inForce);
        // The fallback is the opposite of the expected value, so a missing key fails the compare.
        QCOMPARE(f.storedJson("quick_account")->value("biometric", !inForce), inForce);
    }

    void deviceGoneDropsQuickSignIn_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<bool>("dropped");
        // `device_unknown` and `device_locked` drop quick sign-in; a `wrong_pin` refusal keeps it.
        QTest::newRow("biometric, device unknown") << QStringLiteral("biometric") << errorAnswer(404, "device_unknown", "x") << true;
        QTest::newRow("PIN change, device locked") << QStringLiteral("pin") << errorAnswer(403, "device_locked", "Locked.") << true;
        QTest::newRow("PIN change, wrong PIN") << QStringLiteral("pin") << errorAnswer(422, "wrong_pin", "Wrong PIN.") << false;
    }

    void deviceGoneDropsQuickSignIn()
    {
        QFETCH(QString, operation);
        QFETCH(FakeResponse, answer);
        QFETCH(bool, dropped);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.service.route("PUT", at("/device/biometric"), answer);
        // Both routes get the row's answer, so whichever operation runs meets it.
        f.service.route("PUT", at("/device/pin"), answer);
        const QString offlineKeyBefore = *f.secure->value(QStringLiteral("offline_unlock"));

        ApiException e = operation == u"pin"
                             ? f.failure(f.session->changePin(QStringLiteral("1234"), QStringLiteral("5678")))
                             : f.failure(f.session->setBiometric(false));
        QCOMPARE(e.status, answer.status);
        QCOMPARE(f.quickSignInStored(), !dropped);
        QCOMPARE(f.session->savedAccount().has_value(), !dropped);
        if (!dropped)
            QCOMPARE(*f.secure->value(QStringLiteral("offline_unlock")), offlineKeyBefore);
    }

    void changePinRebuildsOfflineKey()
    {
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"), 2);
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.service.route("PUT", at("/device/pin"), FakeResponse::json(Json::object()));
        f.run(f.session->changePin(QStringLiteral("1234"), QStringLiteral("5678")));
        QCOMPARE(js(f.requestsTo("PUT", at("/device/pin")).at(0).json), js(Json({{"current_pin", "1234"}, {"pin", "5678"}})));
        // The offline record is rebuilt from the device secret, user 42 and the new PIN, with its
        // fail count back at 0.
        QCOMPARE(js(*f.storedJson("offline_unlock")),
                 js(Json({{"user_id", 42}, {"pin_hash", DeviceStore::pinHash(secret, 42, QStringLiteral("5678")).toStdString()}, {"fails", 0}})));
    }

    void updateUserFollowsTheEdit()
    {
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"), 0, true);
        // The account is arranged with biometrics on, and the login answer agrees, so the stored
        // flag must survive the edit.
        u.biometric = true;
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        QSignalSpy changed(f.session.get(), &Session::changed);
        vornix::data::AppUser edited = f.session->info()->user;
        edited.name = QStringLiteral("Ada Lovelace");
        edited.username = QStringLiteral("lovelace");
        f.session->updateUser(edited);
        // `updateUser` notifies once, straight away, while the stored account record is written
        // later, hence the wait.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f.session->info()->user.name, QStringLiteral("Ada Lovelace"));
        QVERIFY(vornix::test::waitUntil([&] { return f.storedJson("quick_account")->value("username", "") == "lovelace"; }));
        QCOMPARE(js(*f.storedJson("quick_account")), js(Json({{"name", "Ada Lovelace"}, {"username", "lovelace"}, {"biometric", true}})));
    }

    void forgetDevice_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::newRow("answered") << FakeResponse::json(Json::object());
        QTest::newRow("unreachable") << dropped();
        QTest::newRow("refused") << errorAnswer(403, nullptr, "No.");
    }

    void forgetDevice()
    {
        QFETCH(FakeResponse, answer);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.service.route("GET", at("/menus"), FakeResponse::json(menusAnswer("Messaging")));
        // A warm-up read still under way when the device is removed.
        f.service.route("GET", at("/dashboard/overview"), held(Json{{"late", true}}));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.run(f.session->syncMenus());
        QVERIFY(vornix::test::waitUntil([&] { return f.service.heldCount() == 1; }));
        // An entry for a different user (7) checks that every offline cache entry is removed, not
        // just user 42's.
        f.api->cache().write(7, QStringLiteral("/billing"), Json::object());
        f.prefs.setString(QStringLiteral("notices_seen_v1:42"), QStringLiteral("9"));
        f.service.route("DELETE", at("/device"), answer);

        f.run(f.session->forgetDevice());
        f.service.releaseAll();
        // Lets the released late answer arrive before the checks.
        vornix::test::spin(200);
        // Whatever the service answered, the local quick sign-in, session, token, menus and
        // offline cache are gone; seen-notice marks and the device id stay.
        QVERIFY(!f.requestsTo("DELETE", at("/device")).empty());
        QVERIFY(!f.quickSignInStored());
        QVERIFY(!f.session->savedAccount());
        QVERIFY(!f.session->info());
        QVERIFY(!f.api->token);
        QVERIFY(!f.session->menus());
        QVERIFY(!f.session->menusJson());
        for (const QString& key : f.prefs.keys())
            QVERIFY2(!key.startsWith(QStringLiteral("offline:")), qPrintable(key));
        QVERIFY(f.prefs.getString(QStringLiteral("notices_seen_v1:42")));
        QVERIFY(f.secure->value(QStringLiteral("device_id")));
    }

    void deleteAccount_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("deleted") << FakeResponse::json(Json::object()) << true;
        // Only a confirmed deletion clears local state; a refusal or a dropped connection throws
        // and leaves everything as it was.
        QTest::newRow("refused") << errorAnswer(422, nullptr, "Settle your invoices first.") << false;
        QTest::newRow("unreachable") << dropped() << false;
    }

    void deleteAccount()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(bool, removed);
        Fixture f;
        UserSpec u;
        f.arrangeQuickSignIn(u, QStringLiteral("1234"));
        f.service.route("POST", at("/auth/login"), FakeResponse::json(authAnswer(u)));
        f.service.route("GET", at("/menus"), FakeResponse::json(menusAnswer("Messaging")));
        f.run(f.session->login(QStringLiteral("ada"), QStringLiteral("pw")));
        f.run(f.session->syncMenus());
        f.service.route("POST", at("/account/delete"), answer);

        bool threw = false;
        try {
            f.run(f.session->deleteAccount());
        } catch (const ApiException&) {
            threw = true;
        }
        QCOMPARE(threw, !removed);
        // The request is checked in every row, so it was sent even when the deletion failed.
        QCOMPARE(js(f.requestsTo("POST", at("/account/delete")).at(0).json), js(Json({{"confirm", true}})));
        QCOMPARE(f.quickSignInStored(), !removed);
        QCOMPARE(f.session->info().has_value(), !removed);
        QCOMPARE(f.session->menus().has_value(), !removed);
        QCOMPARE(f.session->menusUserId().has_value(), !removed);
        // The cached `/me` for user 42 disappears only when the account was removed.
        QCOMPARE(f.api->cache().read(42, QStringLiteral("/me")).has_value(), !removed);
    }
};

VORNIX_TEST_ON_BOTH_STORES(TestSession)
#include "tst_session.moc"
