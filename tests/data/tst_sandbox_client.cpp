// The app's own service client against the running sandbox: every answer must read into its
// record, and refusals must arrive as the client's exceptions with the service's texts.

#include "data/api_client.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

using namespace vornix;
using data::ApiClient;
using data::ApiException;

namespace {

using Check = std::function<QCoro::Task<QString>(ApiClient*)>;

// Empty text means the check passed; otherwise the label names what was wrong, and `failureOf` and
// `readsEveryAnswer` treat any non-empty text as the failure message.
QString expect(bool ok, const char* what)
{
    return ok ? QString() : QString::fromLatin1(what);
}

// One named read check; the name becomes the data-row tag in `readsEveryAnswer_data`.
struct Reads {
    const char* name;
    Check check;
};

// One entry per read endpoint, with a look at what it gave.
const std::vector<Reads>& reads()
{
    // Built once on first call; both the data function and the test index this same vector, so a
    // row index stays valid between them.
    static const std::vector<Reads> list{
        {"me", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto info = co_await c->me();
             // A positive user id, a present company name and an unlocked account together show
             // the session answer was read in full.
             co_return expect(info.user.id > 0 && info.companyName.has_value() && !info.locked(), "session info");
         }},
        {"menus", [](ApiClient* c) -> QCoro::Task<QString> {
             // The raw menus JSON is parsed here; `size() >= 5` is evaluated first, so
             // `sections[1]` is only read when it exists.
             const auto sections = data::MenuSection::listFromJson(co_await c->menusRaw());
             co_return expect(sections.size() >= 5 && !sections[1].items.isEmpty(), "menu sections");
         }},
        {"profile", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto p = co_await c->profile();
             co_return expect(p.createdAt.has_value() && p.accountType == u"prepaid"_qs, "profile");
         }},
        {"overview", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto o = co_await c->dashboardOverview();
             // These lower bounds hold only for the sandbox's seeded data, not for any account.
             co_return expect(o.balance > 0 && o.totalSmsCount >= 400 && o.transactional > 0 && o.promotional > 0
                                  && o.senderIds.size() >= 5,
                              "overview figures");
         }},
        {"activity", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto rows = co_await c->dashboardActivity();
             // The short-circuit keeps `rows[0]` from being read unless exactly 10 rows came back.
             co_return expect(rows.size() == 10 && rows[0].createdAt.has_value(), "activity rows");
         }},
        {"chart", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto chart = co_await c->dashboardChart(30);
             // Asking for 30 days must give one label and one count per day.
             co_return expect(chart.labels.size() == 30 && chart.counts.size() == 30, "30 chart days");
         }},
        {"delivery status", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto d = co_await c->deliveryStatus(90);
             // The per-status totals must add up to the overall total. For example, totals {300,
             // 90, 10} give 400, and `d.total` must then be 400.
             qint64 sum = 0;
             for (const qint64 n : d.totals)
                 sum += n;
             co_return expect(d.daily.size() == 90 && sum == d.total && d.reported <= d.total && !d.bySender.isEmpty()
                                  && !d.topReferences.isEmpty(),
                              "delivery figures");
         }},
        {"analytics", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto a = co_await c->analytics(7);
             // For a 7-day request there must be 7 daily labels, 24 hourly buckets and 7 weekday
             // labels.
             co_return expect(a.dailyCounts.labels.size() == 7 && a.hourly.size() == 24 && a.weekdayLabels.size() == 7
                                  && a.prepaid() && a.totalContacts > 0 && !a.recentRecharges.isEmpty(),
                              "analytics report");
         }},
        {"senders", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto s = co_await c->senders();
             co_return expect(!s.transactional.isEmpty() && !s.promotional.isEmpty(), "sender options");
         }},
        {"schedule meta", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto m = co_await c->scheduleMeta();
             // The schedule window is fixed at 08:00 to 19:30; the refusal test relies on 21:00
             // falling outside it.
             co_return expect(!m.groups.isEmpty() && m.start == u"08:00"_qs && m.end == u"19:30"_qs, "schedule options");
         }},
        {"schedules", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto list = co_await c->schedules();
             QStringList statuses;
             for (const auto& s : list)
                 statuses << s.status;
             // `list[0]` is reached only if the statuses matched, so an empty list fails without
             // indexing.
             co_return expect(statuses.contains(u"Scheduled"_qs) && statuses.contains(u"Partially Sent"_qs)
                                  && statuses.contains(u"Failed"_qs) && list[0].when().has_value(),
                              "scheduled entries");
         }},
        {"history", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto page = co_await c->history(1, u"all"_qs);
             // Page 1 with filter "all" must be full (20 rows), the message count must match the
             // page total, and there must be six status counts.
             co_return expect(page.rows.size() == 20 && page.lastPage > 5 && page.summary.counts.size() == 6
                                  && page.summary.messages == page.total,
                              "history page");
         }},
        {"contacts", [](ApiClient* c) -> QCoro::Task<QString> {
             co_return expect((co_await c->contacts()).size() >= 40, "contacts");
         }},
        {"groups", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto groups = co_await c->contactGroups();
             // With no groups there is nothing to open, so a failure text is returned before
             // `groups[0]` is touched.
             if (groups.isEmpty())
                 co_return u"no groups"_qs;
             const auto detail = co_await c->contactGroup(groups[0].id);
             // The member list's size is widened to `qint64` to compare with the group's reported
             // count.
             co_return expect(qint64(detail.members.size()) == groups[0].count, "group members");
         }},
        {"sender IDs", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto items = co_await c->senderIdList();
             // Counts the sender IDs whose fee is still due; at least two must be.
             int due = 0;
             for (const auto& i : items)
                 due += i.feeDue() ? 1 : 0;
             co_return expect(items.size() >= 9 && due >= 2, "sender IDs with fees due");
         }},
        {"fee info and invoice", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto info = co_await c->senderIdFeeInfo();
             const auto invoice = co_await c->senderIdInvoice(303);
             // The fee must be positive and the fetched invoice unpaid, with sender IDs attached
             // and the expected upload limit.
             co_return expect(info.feePerSenderId > 0 && invoice.invoice.unpaid() && !invoice.senderIds.isEmpty()
                                  && invoice.maxKb == 5120,
                              "fee invoice");
         }},
        {"setup fee", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto fee = co_await c->setupFee();
             // `has_value()` is checked first, so `fee->` is only dereferenced when a setup fee
             // exists; this fee must already be paid.
             co_return expect(fee.has_value() && !fee->invoice.unpaid() && fee->packageLabel.has_value(), "setup fee");
         }},
        {"billing", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto b = co_await c->billing();
             const auto packages = co_await c->rechargePackages();
             // Two reads are combined here: billing must be active with a rate and at least five
             // transactions, and recharge packages must be offered.
             co_return expect(b.active() && b.ratePerSms.has_value() && b.transactions.size() >= 5 && !packages.isEmpty(),
                              "billing");
         }},
        {"bank info", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto bank = co_await c->rechargeBankInfo();
             co_return expect(!bank.bankAccount.accountNumber.isEmpty() && bank.minAmount > 0 && !bank.recent.isEmpty(),
                              "bank info");
         }},
        {"system users", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto list = co_await c->systemUsers();
             // The account must list at least four users, report a limit of five, and include the
             // caller's own entry.
             co_return expect(list.users.size() >= 4 && list.max == 5 && list.me.has_value(), "system users");
         }},
        {"integration", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto creds = co_await c->integration();
             co_return expect(!creds.userId.isEmpty() && !creds.apiKey.isEmpty(), "API credentials");
         }},
        {"notifications", [](ApiClient* c) -> QCoro::Task<QString> {
             const auto list = co_await c->notifications();
             QSet<int> kinds;
             for (const auto& n : list)
                 kinds.insert(int(n.kind()));
             // The five distinct `kind()` values must all appear, so every notice kind is read.
             co_return expect(kinds.size() == 5, "notices of every kind");
         }},
    };
    return list;
}

}

// Starts the sandbox once for the whole class, signs in once, and shares that signed-in client
// across all test functions.
class TestSandboxClient : public QObject {
    Q_OBJECT
    QProcess process;
    // The client is given `prefs.get()`, so `prefs` must outlive it; it is declared before
    // `client` and therefore destroyed after it.
    std::unique_ptr<platform::MemoryPreferenceStore> prefs;
    std::unique_ptr<ApiClient> client;
    // The same device id is sent at login and at unlock, which lets the registered device match in
    // `quickSignInThroughTheClient`.
    QString deviceId = u"0f1e2d3c4b5a6978"_qs;

    // Runs a check with a 15 s limit and turns the client's and standard exceptions into text, so
    // `QVERIFY2` reports them instead of aborting.
    QString failureOf(QCoro::Task<QString> task)
    {
        try {
            return test::await(std::move(task), 15000);
        } catch (const ApiException& e) {
            return u"ApiException: "_qs + e.message;
        } catch (const std::exception& e) {
            return u"error: "_qs + QString::fromUtf8(e.what());
        }
    }

    template <typename T>
    ApiException refusal(QCoro::Task<T> task)
    {
        try {
            test::await(std::move(task), 15000);
        } catch (const ApiException& e) {
            return e;
        }
        throw std::runtime_error("expected the service to refuse");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without the sandbox path every test in the class is skipped.
        const QString program = qEnvironmentVariable("VORNIX_SANDBOX");
        if (program.isEmpty())
            QSKIP("VORNIX_SANDBOX is not set");
        // Port 0 leaves the port choice to the sandbox; the test reads the three lines it prints:
        // the base URL, the app key, and the sign-in line.
        process.start(program, {u"--port"_qs, u"0"_qs, u"--quiet"_qs});
        QStringList lines;
        // Stops once three lines have arrived or the process has exited; in the second case the
        // comparison below fails.
        test::waitUntil([&] {
            while (process.canReadLine())
                lines << QString::fromUtf8(process.readLine()).trimmed();
            return lines.size() >= 3 || process.state() == QProcess::NotRunning;
        }, 15000);
        QCOMPARE(lines.size(), 3);
        // Drops any text before the URL on the first line.
        const QString base = lines[0].mid(lines[0].indexOf(u"http"));
        const QStringList login = lines[2].split(u' ');

        prefs = std::make_unique<platform::MemoryPreferenceStore>();
        data::ApiClientOptions o;
        o.baseUrl = base + u"/api/app/v1"_qs;
        // `section(' ', 2)` keeps the third space-separated word and everything after it. For
        // example, "app key K1" gives "K1".
        o.appKey = lines[1].section(u' ', 2);
        // 10 s is below the 15 s the test waits, so the client's own timeout fires first and
        // surfaces as its exception.
        o.timeoutMs = 10000;
        o.uploadTimeoutMs = 10000;
        client = std::make_unique<ApiClient>(prefs.get(), o);
        // The third and fourth words of the sign-in line are passed as username and password.
        const data::AuthResult signedIn = test::await(client->login(login[2], login[3], deviceId), 15000);
        QVERIFY(!signedIn.token.isEmpty());
        // Set by hand so that every later call in the class runs signed in.
        client->token = signedIn.token;
    }
    void cleanupTestCase()
    {
        // The client goes before the process, while `prefs` it points at is still alive.
        client.reset();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void readsEveryAnswer_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < reads().size(); ++i)
            QTest::newRow(reads()[i].name) << int(i);
    }
    void readsEveryAnswer()
    {
        QFETCH(int, index);
        // The row's index selects the same check from the static list.
        const QString failure = failureOf(reads()[size_t(index)].check(client.get()));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void refusalsCarryTheServiceText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        // Each row names a call the service must refuse and the field key its error must be
        // reported under.
        QTest::newRow("wrong current password") << u"password"_qs << u"current_password"_qs;
        QTest::newRow("number that is no mobile") << u"contact"_qs << u"phone_number"_qs;
        QTest::newRow("schedule outside the window") << u"schedule"_qs << u"sch_time"_qs;
        // The second row (index 1) is reported because its name repeats the first except for
        // letter case.
        QTest::newRow("sender ID listed twice") << u"senderIds"_qs << u"sender_ids.1.sender_id"_qs;
    }
    void refusalsCarryTheServiceText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        // Default-built, then replaced by whichever refusal the row selects.
        ApiException e;
        if (kind == u"password") {
            // The new password and its confirmation match, so only the current password is wrong.
            e = refusal(client->changePassword(u"not-the-password"_qs, u"secret99"_qs, u"secret99"_qs));
        } else if (kind == u"contact") {
            e = refusal(client->addContact(u"0112345678"_qs));
        } else if (kind == u"schedule") {
            // Tomorrow's date keeps the day valid, so only the 21:00 time, past the 19:30 window
            // end, is refused.
            const QString tomorrow = QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_qs);
            e = refusal(client->schedule(tomorrow, 601, u"Offer"_qs, 203, u"21:00"_qs));
        } else {
            const QList<data::SenderIdRequest> rows{{u"NewName"_qs, u"Promotional"_qs, {}},
                                                    {u"newname"_qs, u"Promotional"_qs, {}}};
            // The upload carries only a PDF header, enough to be accepted as a file while the
            // duplicate name is refused.
            e = refusal(client->requestSenderIds(rows, data::PickedUpload{u"noc.pdf"_qs, QByteArray("%PDF-1.4")}));
        }
        QCOMPARE(e.status, 422);
        QVERIFY2(!e.fieldError(field).isEmpty(), qPrintable(e.message));
        // The exception's message must be the text of its first field error.
        QCOMPARE(e.message, e.fieldErrors.first().second);
    }

    void quickSignInThroughTheClient()
    {
        // Registers this device with PIN 1357 and receives the device secret used by every unlock
        // below.
        const QString secret = test::await(client->registerDevice(u"TESTPC (Windows)"_qs, u"1357"_qs), 15000);
        QVERIFY(!secret.isEmpty());
        // After one wrong PIN the service reports four attempts left, with the code, count and
        // text all carried in the exception.
        const ApiException wrong = refusal(client->unlock(deviceId, secret, u"0000"_qs));
        QCOMPARE(wrong.code, u"wrong_pin"_qs);
        QCOMPARE(wrong.attemptsLeft, 4);
        QVERIFY(!wrong.deviceGone());
        QCOMPARE(wrong.message, u"Incorrect PIN. 4 attempts left."_qs);
        const data::AuthResult again = test::await(client->unlock(deviceId, secret, u"1357"_qs), 15000);
        QVERIFY(again.info.deviceRegistered);
        // The unlock's token replaces the current one before the signed-in biometric call.
        client->token = again.token;
        test::await(client->setBiometric(true), 15000);
        // Once biometrics is on, an unlock without any PIN (`nullopt`) is accepted.
        QVERIFY(test::await(client->unlock(deviceId, secret, std::nullopt), 15000).info.biometricEnabled);
        // A secret the service does not know marks the device as gone rather than as a wrong PIN.
        const ApiException gone = refusal(client->unlock(deviceId, u"some-other-secret"_qs, u"1357"_qs));
        QVERIFY(gone.deviceGone());
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestSandboxClient)
#include "tst_sandbox_client.moc"
