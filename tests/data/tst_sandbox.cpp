// Runs the built sandbox service and talks to it over HTTP.

#include "data/build_settings.h"
#include "wait.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

using Json = nlohmann::ordered_json;

namespace {

// Holds the outcome of one HTTP exchange. The status is 0 when no HTTP response arrived, for
// example after a dropped or cancelled connection; in that case error holds Qt's reason and body
// holds whatever was read.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    Json json;  // discarded when the body is not JSON
};

// Suspends until the reply finishes, then copies out the status, error, body and parsed JSON.
// Callers drive it through vornix::test::await with their own timeout.
QCoro::Task<Answer> finish(QNetworkReply* reply)
{
    co_await qCoro(reply).waitForFinished();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    a.body = reply->readAll();
    // Parsing with exceptions off turns a non-JSON body into a discarded value instead of
    // throwing, so checks such as is_object fail the test rather than abort it.
    a.json = Json::parse(a.body.toStdString(), nullptr, false);
    // deleteLater is used because the reply is still in use here; the body has already been read
    // into the Answer.
    reply->deleteLater();
    co_return a;
}

// One file part of a multipart upload: the form field name, the filename sent in
// Content-Disposition, and the raw bytes.
struct FilePart {
    QByteArray field;
    QByteArray fileName;
    QByteArray data;
};

// One running sandbox process and a plain HTTP client for it.
class Sandbox {
public:
    QString site;  // http://127.0.0.1:PORT
    QString appKey, username, password;

    // Launches the program named by VORNIX_SANDBOX and reads its first three stdout lines: the
    // listen URL, a 64-hex-digit app key, and the demo username and password. It returns false if
    // the variable is empty, if the process prints fewer than three lines within 15 seconds or
    // exits first, or if any line fails its pattern. Extra arguments are appended after the fixed
    // ones to select faults or storage.
    bool start(const QStringList& extra = {})
    {
        const QString program = qEnvironmentVariable("VORNIX_SANDBOX");
        if (program.isEmpty())
            return false;
        m_process.setProgram(program);
        // The port is not fixed here; the real one is read back from the first printed line.
        m_process.setArguments(QStringList{u"--port"_qs, u"0"_qs, u"--quiet"_qs} + extra);
        m_process.start();
        QStringList lines;
        // Collects whole lines as they arrive and stops at three lines or once the process is no
        // longer running, so a sandbox that crashes does not hold the test for the full 15
        // seconds.
        vornix::test::waitUntil(
            [&] {
                while (m_process.canReadLine())
                    lines << QString::fromUtf8(m_process.readLine()).trimmed();
                return lines.size() >= 3 || m_process.state() == QProcess::NotRunning;
            },
            15000);
        if (lines.size() < 3)
            return false;
        // The patterns are matched by position, so any extra line printed before the listen line
        // makes start fail.
        const auto listening = QRegularExpression(u"^listening on (http://127\\.0\\.0\\.1:[0-9]+)$"_qs).match(lines[0]);
        const auto key = QRegularExpression(u"^app key: ([0-9a-f]{64})$"_qs).match(lines[1]);
        const auto login = QRegularExpression(u"^demo login: (\\S+) (\\S+)$"_qs).match(lines[2]);
        if (!listening.hasMatch() || !key.hasMatch() || !login.hasMatch())
            return false;
        site = listening.captured(1);
        appKey = key.captured(1);
        username = login.captured(1);
        password = login.captured(2);
        return true;
    }

    // Kills a still-running process and waits up to 5 seconds. Because of this, a Sandbox scoped
    // in a block stops before the next one in the same test starts.
    ~Sandbox()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QNetworkRequest request(const QString& path, const QByteArray& token = {}, bool withKey = true) const
    {
        QNetworkRequest r(QUrl(path.startsWith(u"http") ? path : site + u"/api/app/v1"_qs + path));
        r.setRawHeader("Accept", "application/json");
        if (withKey)
            r.setRawHeader("X-App-Key", appKey.toUtf8());
        if (!token.isEmpty())
            r.setRawHeader("Authorization", "Bearer " + token);
        // Generous: a loaded two-core machine parses a 2 MB upload slowly.
        r.setTransferTimeout(60000);
        return r;
    }

    // Sends any verb through sendCustomRequest. Only when a JSON body is given does it set the
    // JSON content type and send the dumped text; otherwise the body is empty.
    Answer send(const QByteArray& method, const QString& path, const QByteArray& token = {},
                const std::optional<Json>& body = std::nullopt, bool withKey = true)
    {
        QNetworkRequest r = request(path, token, withKey);
        QByteArray data;
        if (body) {
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            data = QByteArray::fromStdString(body->dump());
        }
        // The 90-second wait is longer than the 60-second transfer timeout set in request.
        return vornix::test::await(finish(m_nam.sendCustomRequest(r, method, data)), 90000);
    }

    Answer get(const QString& path, const QByteArray& token = {}) { return send("GET", path, token); }

    // Builds a form-data body with the plain fields first and the file part last, sent as
    // octet-stream.
    Answer upload(const QString& path, const QByteArray& token, const QList<QPair<QByteArray, QByteArray>>& fields,
                  const FilePart& file)
    {
        // The multipart object is allocated on the heap because the post keeps reading it after
        // this call returns.
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& [name, value] : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + '"');
            part.setBody(value);
            multi->append(part);
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"" + file.field + "\"; filename=\"" + file.fileName + '"');
        part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        part.setBody(file.data);
        multi->append(part);
        QNetworkReply* reply = m_nam.post(request(path, token), multi);
        // Parenting the multipart object to the reply keeps it alive for the whole upload and
        // deletes it with the reply, which finish releases.
        multi->setParent(reply);
        return vornix::test::await(finish(reply), 90000);
    }

    // Logs in with the current username and password under the given device id. Any non-200
    // status, or a body without a token, yields an empty token, so callers check isEmpty before
    // using it.
    QByteArray signIn(const QString& deviceId)
    {
        const Answer a = send("POST", u"/auth/login"_qs, {},
                              Json{{"username", username.toStdString()},
                                   {"password", password.toStdString()},
                                   {"device_id", deviceId.toStdString()}});
        if (a.status != 200 || !a.json.is_object() || !a.json.contains("token"))
            return {};
        return QByteArray::fromStdString(a.json["token"].get<std::string>());
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_nam;
};

// Checks only the shape of the error envelope: all four keys must be present and message must be a
// string. The types of the other three keys are not checked.
bool isErrorBody(const Json& j)
{
    return j.is_object() && j.contains("message") && j.contains("code") && j.contains("errors")
           && j.contains("attempts_left") && j["message"].is_string();
}

// Returns exactly size bytes. The loop adds 11-byte number lines while at least one byte stays
// free, then newlines fill the rest. For size 100: nine lines make 99 bytes, a tenth would need
// 110, so one newline brings it to 100. A size of 0 gives an empty array.
QByteArray fileOfSize(qsizetype size)
{
    // Valid numbers, padded with blank lines to the exact size.
    QByteArray data;
    const QByteArray line = "0771234567\n";
    while (data.size() + line.size() <= size - 1)
        data += line;
    data.append(size - data.size(), '\n');
    return data;
}

}

// Most slots share box, which initTestCase starts once; slots that need start options or fresh
// state start their own scoped Sandbox. deviceCounter makes every sign-in and phone number in the
// run distinct.
class TestSandbox : public QObject {
    Q_OBJECT
    std::unique_ptr<Sandbox> box;
    int deviceCounter = 0;

    // Counter 7 gives "a1b2c3d4e5f60007"; the four-digit padding keeps ids the same length up to
    // 9999.
    QString newDeviceId() { return u"a1b2c3d4e5f6%1"_qs.arg(++deviceCounter, 4, 10, QLatin1Char('0')); }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips every slot, since all of them need a sandbox program.
        if (qEnvironmentVariableIsEmpty("VORNIX_SANDBOX"))
            QSKIP("VORNIX_SANDBOX is not set");
        box = std::make_unique<Sandbox>();
        QVERIFY2(box->start(), "the sandbox did not print its three lines");
        // The key printed by the sandbox must equal the one built into the client.
        QCOMPARE(box->appKey, vornix::data::BuildSettings::appKey());
    }
    void cleanupTestCase() { box.reset(); }

    void refusesWithoutKeyOrToken_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("code");
        // The missing-key row also sends no token, and it expects the key to be the reason given.
        QTest::newRow("no app key") << false << QByteArray() << u"invalid_app_key"_qs;
        QTest::newRow("no token") << true << QByteArray() << u"unauthenticated"_qs;
        QTest::newRow("unknown token") << true << QByteArray("vx_not-a-token") << u"unauthenticated"_qs;
    }
    void refusesWithoutKeyOrToken()
    {
        QFETCH(bool, withKey);
        QFETCH(QByteArray, token);
        QFETCH(QString, code);
        // Every row calls GET /me, so only the key and token differ between rows.
        const Answer a = box->send("GET", u"/me"_qs, token, std::nullopt, withKey);
        QCOMPARE(a.status, 401);
        QVERIFY(isErrorBody(a.json));
        QCOMPARE(QString::fromStdString(a.json["code"].get<std::string>()), code);
    }

    void signIn_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<int>("status");
        QTest::newRow("demo login") << true << 200;
        QTest::newRow("wrong password") << false << 401;
    }
    void signIn()
    {
        QFETCH(bool, rightPassword);
        QFETCH(int, status);
        // The wrong-password row still uses a fresh device id, so only the password decides the
        // outcome.
        const Answer a = box->send("POST", u"/auth/login"_qs, {},
                                   Json{{"username", box->username.toStdString()},
                                        {"password", rightPassword ? box->password.toStdString() : "not-it"},
                                        {"device_id", newDeviceId().toStdString()}});
        QCOMPARE(a.status, status);
        if (status != 200) {
            QVERIFY(isErrorBody(a.json));
            return;
        }
        QVERIFY(!a.json["token"].get<std::string>().empty());
        QCOMPARE(a.json["user"]["username"].get<std::string>(), box->username.toStdString());
        QCOMPARE(a.json["account_status"].get<std::string>(), std::string("active"));
        // A device id seen for the first time is not yet registered.
        QCOMPARE(a.json["device"]["registered"].get<bool>(), false);
        // The token opens the account.
        const Answer me = box->get(u"/me"_qs, QByteArray::fromStdString(a.json["token"].get<std::string>()));
        QCOMPARE(me.status, 200);
        // The JSON values are compared directly, so the id must match in type as well as value.
        QCOMPARE(me.json["user"]["id"], a.json["user"]["id"]);
    }

    void refusesInvalidWrites_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        // Each row sends a body that should fail validation on exactly the named field; a fresh
        // token is made per row.
        QTest::newRow("contact with a landline") << QByteArray("POST") << u"/contacts"_qs
                                                 << QByteArray(R"({"phone_number":"0112345678"})") << u"phone_number"_qs;
        QTest::newRow("SMS without text") << QByteArray("POST") << u"/sms/send/transactional"_qs
                                          << QByteArray(R"({"phone_number":"0771234567","sender_id":201,"message":" "})")
                                          << u"message"_qs;
        QTest::newRow("SMS from a pending sender") << QByteArray("POST") << u"/sms/send/promotional"_qs
                                                   << QByteArray(R"({"phone_number":"0771234567","sender_id":204,"message":"Hi"})")
                                                   << u"sender_id"_qs;
        QTest::newRow("recharge below the minimum") << QByteArray("POST") << u"/billing/recharge/checkout"_qs
                                                    << QByteArray(R"({"amount":50})") << u"amount"_qs;
        QTest::newRow("short system-user password")
            << QByteArray("POST") << u"/system-users"_qs
            << QByteArray(R"({"name":"Amal","username":"amal","email":"amal@example.lk","phone":"0771112223","status":"Active","password":"abc","password_confirmation":"abc","password_reset_required":false})")
            << u"password"_qs;
        QTest::newRow("PIN of three digits") << QByteArray("POST") << u"/device"_qs << QByteArray(R"({"pin":"123"})")
                                             << u"pin"_qs;
    }
    void refusesInvalidWrites()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        const QByteArray token = box->signIn(newDeviceId());
        QVERIFY(!token.isEmpty());
        // The row's raw text is parsed into JSON first, so send attaches it with the JSON content
        // type.
        const Answer a = box->send(method, path, token, Json::parse(body.toStdString()));
        QCOMPARE(a.status, 422);
        QVERIFY(isErrorBody(a.json));
        const Json& messages = a.json["errors"][field.toStdString()];
        // The named field's errors must be a non-empty array whose first entry is a string.
        QVERIFY(messages.is_array() && !messages.empty() && messages[0].is_string());
        // The top-level message must begin with the first message of the first errors entry;
        // ordered_json keeps the server's key order, so "first" means first as sent.
        QVERIFY(QString::fromStdString(a.json["message"].get<std::string>())
                    .startsWith(QString::fromStdString(a.json["errors"].begin()->at(0).get<std::string>())));
    }

    // Registers a device with PIN 2468 and gets a secret of at least 32 characters. Unlocking
    // needs the device id, that secret and a PIN, and no token.
    void wrongPinCountsDownThenLocks()
    {
        const QString device = newDeviceId();
        const QByteArray token = box->signIn(device);
        QVERIFY(!token.isEmpty());
        const Answer reg = box->send("POST", u"/device"_qs, token, Json{{"pin", "2468"}, {"device_name", "TEST (Windows)"}});
        QVERIFY2(reg.status == 200 || reg.status == 201, reg.body.constData());
        const std::string secret = reg.json["device_secret"].get<std::string>();
        QVERIFY(secret.size() >= 32);
        QCOMPARE(box->get(u"/me"_qs, token).json["device"]["registered"].get<bool>(), true);

        auto unlock = [&](const char* pin) {
            return box->send("POST", u"/auth/unlock"_qs, {},
                             Json{{"device_id", device.toStdString()}, {"device_secret", secret}, {"method", "pin"}, {"pin", pin}});
        };
        // A right PIN resets the count of wrong ones.
        QCOMPARE(unlock("1111").json["attempts_left"].get<int>(), 4);
        QCOMPARE(unlock("2468").status, 200);
        for (int left = 4; left >= 1; --left) {
            const Answer a = unlock("1111");
            QCOMPARE(a.status, 401);
            QCOMPARE(a.json["code"].get<std::string>(), std::string("wrong_pin"));
            QCOMPARE(a.json["attempts_left"].get<int>(), left);
        }
        const Answer locked = unlock("1111");
        QVERIFY(isErrorBody(locked.json));
        QCOMPARE(locked.json["code"].get<std::string>(), std::string("device_locked"));
        // Locked stays locked, even for the right PIN.
        QCOMPARE(unlock("2468").json["code"].get<std::string>(), std::string("device_locked"));
        // And a wrong secret is not this device at all.
        const Answer stranger = box->send("POST", u"/auth/unlock"_qs, {},
                                          Json{{"device_id", device.toStdString()}, {"device_secret", "guess"}, {"method", "biometric"}});
        QCOMPARE(stranger.json["code"].get<std::string>(), std::string("device_unknown"));
    }

    // The demo's 90 days read like a real account's: the dashboard and analytics show rhythm,
    // campaigns, trouble and reasons rather than flat noise.
    void seededTrafficLooksLikeARealAccount()
    {
        const QByteArray token = box->signIn(newDeviceId());
        QVERIFY(!token.isEmpty());
        const Answer status = box->get(u"/dashboard/delivery-status?days=90"_qs, token);
        const Answer chart = box->get(u"/dashboard/chart?days=90"_qs, token);
        const Answer stats = box->get(u"/analytics/overview?days=90"_qs, token);
        const Answer activity = box->get(u"/dashboard/activity"_qs, token);
        const Answer billing = box->get(u"/billing"_qs, token);
        QCOMPARE(status.status, 200);
        // At least 3000 sends over the 90 days are expected.
        QVERIFY(status.json["total"].get<qint64>() >= 3000);

        // Weekday rhythm: Sunday is the quietest day of the week on average.
        const Json& daily = status.json["daily"];
        QCOMPARE(qsizetype(daily.size()), 90);
        // The arrays are indexed by QDate::dayOfWeek, from 1 (Monday) to 7 (Sunday); index 0 stays
        // unused.
        double perWeekday[8] = {};
        int daysOf[8] = {};
        for (const Json& row : daily) {
            const QDate d = QDate::fromString(QString::fromStdString(row["date"].get<std::string>()), Qt::ISODate);
            perWeekday[d.dayOfWeek()] += row["total"].get<double>();
            ++daysOf[d.dayOfWeek()];
        }
        // Sunday's mean per day must be below every other weekday's mean. The divisions rely on
        // every weekday appearing in the 90 days, which gives 12 or 13 of each.
        for (int wd = 1; wd <= 6; ++wd)
            QVERIFY2(perWeekday[7] / daysOf[7] < perWeekday[wd] / daysOf[wd], qPrintable(QString::number(wd)));

        // Every reported status in every week, and one day when most sends failed.
        static const char* const reported[] = {"Delivered", "Expired", "Undelivered", "Failed", "Rejected"};
        // Walks back from the end of daily in 7-day windows. For 90 days, end goes 90, 83, ... 13,
        // 6, giving twelve full weeks and a first window of 6 days. The min keeps end from
        // wrapping below zero.
        for (size_t end = daily.size(); end > 0; end -= std::min<size_t>(end, 7)) {  // weeks ending today
            for (const char* s : reported) {
                qint64 n = 0;
                for (size_t i = end - std::min<size_t>(end, 7); i < end; ++i)
                    n += daily[i][s].get<qint64>();
                QVERIFY2(n > 0, qPrintable(u"%1 in the week up to day %2"_qs.arg(QLatin1String(s)).arg(end)));
            }
        }
        // A bad day has more than 10 sends and more failures than half its total: a total of 40
        // with 21 failed counts, with 20 failed it does not. Exactly one such day must exist.
        const auto badDays = std::count_if(daily.begin(), daily.end(), [](const Json& row) {
            return row["total"].get<qint64>() > 10 && row["Failed"].get<qint64>() * 2 > row["total"].get<qint64>();
        });
        QCOMPARE(badDays, 1);

        // References are the network's reasons, one of them long.
        const Json& refs = status.json["top_references"];
        QVERIFY(refs.size() >= 3);
        bool longOne = false;
        for (const Json& r : refs) {
            const QString text = QString::fromStdString(r["reference"].get<std::string>());
            // Each reference must be over 12 characters and contain a space, and at least one must
            // be 80 characters or more.
            QVERIFY2(text.size() > 12 && text.contains(u' '), qPrintable(text));
            longOne = longOne || text.size() >= 80;
        }
        QVERIFY(longOne);

        // Campaign days stand out against the median day.
        std::vector<qint64> counts = chart.json["counts"].get<std::vector<qint64>>();
        std::vector<qint64> sorted = counts;
        std::sort(sorted.begin(), sorted.end());
        // For an even count this takes the upper of the two middle values; at least four days must
        // reach three times that median.
        const qint64 median = sorted[sorted.size() / 2];
        QVERIFY(std::count_if(counts.begin(), counts.end(), [&](qint64 n) { return n >= 3 * median; }) >= 4);

        // Office hours: less than a tenth of all sends between midnight and six.
        const auto hourly = stats.json["hourly_distribution"].get<std::vector<qint64>>();
        const qint64 all = std::accumulate(hourly.begin(), hourly.end(), qint64(0));
        // The first six buckets are hours 0 to 5, so their sum times ten must stay below the
        // total, meaning under 10 percent.
        QVERIFY(std::accumulate(hourly.begin(), hourly.begin() + 6, qint64(0)) * 10 < all);
        QStringList senders;
        for (const Json& s : stats.json["sender_breakdown"])
            senders << QString::fromStdString(s["sender_id"].get<std::string>());
        // Each of these sender names must appear in the breakdown.
        for (const QString& active : {u"LankaSpice"_qs, u"SpiceAlert"_qs, u"SpiceDeals"_qs})
            QVERIFY2(senders.contains(active), qPrintable(active));
        const Json& growth = stats.json["contacts"]["growth_trend"]["counts"];
        // The last contact count in the growth series must exceed the first.
        QVERIFY(growth.back().get<qint64>() > growth.front().get<qint64>());

        // The newest send is minutes old.
        const QDateTime newest = QDateTime::fromString(
            QString::fromStdString(activity.json[0]["created_at"].get<std::string>()), Qt::ISODate);
        QVERIFY(newest.secsTo(QDateTime::currentDateTime()) < 15 * 60);

        // A recharge about every two weeks, and the balance never below zero.
        QVERIFY(billing.json["balance"].get<double>() > 0);
        QList<QDateTime> recharges;
        // Every transaction must leave a positive balance. Those dated within 90 days are
        // collected in the order given, with no filter on type.
        for (const Json& t : billing.json["transactions"]) {
            QVERIFY(t["balance_after"].get<double>() > 0);
            const QDateTime at = QDateTime::fromString(QString::fromStdString(t["created_at"].get<std::string>()), Qt::ISODate);
            if (at.daysTo(QDateTime::currentDateTime()) <= 90)
                recharges << at;
        }
        QVERIFY(recharges.size() >= 6);
        // Neighbouring entries must be at most 16 days apart. This reads the list as newest first,
        // so the older entry's daysTo the newer one is positive.
        for (qsizetype i = 1; i < recharges.size(); ++i)
            QVERIFY(recharges[i].daysTo(recharges[i - 1]) <= 16);
    }

    void writesAreKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sent SMS in the history") << u"sms"_qs;
        QTest::newRow("added contact in the list") << u"contact"_qs;
        QTest::newRow("recharge slip in the recent slips") << u"slip"_qs;
    }
    void writesAreKept()
    {
        QFETCH(QString, kind);
        const QByteArray token = box->signIn(newDeviceId());
        QVERIFY(!token.isEmpty());
        // Built after signIn has bumped the counter: counter 12 gives 0778100012. The number is
        // unique in the run, so the history search and the duplicate check see only this row's
        // number.
        const std::string number = "0778" + QString::number(100000 + deviceCounter).toStdString();
        if (kind == u"sms") {
            const double before = box->get(u"/billing"_qs, token).json["balance"].get<double>();
            const Answer sent = box->send("POST", u"/sms/send/transactional"_qs, token,
                                          Json{{"phone_number", number}, {"sender_id", 201}, {"message", "Your order is ready."}});
            QCOMPARE(sent.status, 200);
            const Answer h = box->get(u"/sms/history?page=1&range=today&search="_qs + QString::fromStdString(number), token);
            QCOMPARE(h.status, 200);
            // Searching today's history for the number must find exactly one row, carrying the
            // ref_id that send returned.
            QCOMPARE(h.json["meta"]["total"].get<int>(), 1);
            const Json& row = h.json["data"][0];
            QCOMPARE(row["phone_number"].get<std::string>(), number);
            QCOMPARE(row["ref_id"], sent.json["ref_id"]);
            const double after = box->get(u"/billing"_qs, token).json["balance"].get<double>();
            // The send must have lowered the balance.
            QVERIFY(after < before);
        } else if (kind == u"contact") {
            QCOMPARE(box->send("POST", u"/contacts"_qs, token, Json{{"phone_number", number}}).status, 201);
            const Answer list = box->get(u"/contacts"_qs, token);
            // The contact list body is read as a JSON array of contacts.
            QVERIFY(std::any_of(list.json.begin(), list.json.end(),
                                [&](const Json& c) { return c["phone_number"] == number; }));
            // The same number twice is refused.
            QCOMPARE(box->send("POST", u"/contacts"_qs, token, Json{{"phone_number", number}}).status, 422);
        } else {
            // Uploads a 2 KB slip with amount and note fields; the newest recent entry must show
            // that amount as pending.
            const Answer up = box->upload(u"/billing/recharge/slip"_qs, token, {{"amount", "2750.00"}, {"note", "Test transfer"}},
                                          {"slip", "slip.png", QByteArray(2048, 'x')});
            QVERIFY2(up.status == 200 || up.status == 201, up.body.constData());
            const Json recent = box->get(u"/billing/recharge/bank"_qs, token).json["recent"];
            QVERIFY(!recent.empty());
            QCOMPARE(recent[0]["amount"].get<double>(), 2750.0);
            QCOMPARE(recent[0]["status"].get<std::string>(), std::string("pending"));
        }
    }

    void uploadLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("accepted");
        // The 2 MB limit is inclusive: 2097152 bytes pass and 2097153 fail. The .xlsx row is
        // small, so only its type can cause the refusal.
        QTest::newRow("contact file at 2 MB") << u"/contacts/bulk"_qs << QByteArray("contact_file") << QByteArray("list.csv")
                                              << qsizetype(2 * 1024 * 1024) << true;
        QTest::newRow("contact file one byte over") << u"/contacts/bulk"_qs << QByteArray("contact_file")
                                                    << QByteArray("list.csv") << qsizetype(2 * 1024 * 1024 + 1) << false;
        QTest::newRow("contact file of another type") << u"/contacts/bulk"_qs << QByteArray("contact_file")
                                                      << QByteArray("list.xlsx") << qsizetype(100) << false;
        QTest::newRow("slip one byte over 5 MB") << u"/setup-fee/slip"_qs << QByteArray("slip") << QByteArray("slip.pdf")
                                                 << qsizetype(5 * 1024 * 1024 + 1) << false;
    }
    void uploadLimits()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, fileName);
        QFETCH(qsizetype, size);
        QFETCH(bool, accepted);
        const QByteArray token = box->signIn(newDeviceId());
        // No extra form fields are sent. The file is valid number lines from fileOfSize, so a
        // refusal can only come from size or file type.
        const Answer a = box->upload(path, token, {}, {field, fileName, fileOfSize(size)});
        if (accepted) {
            QVERIFY2(a.status == 200 || a.status == 201, a.body.constData());
            return;
        }
        QCOMPARE(a.status, 422);
        // The refusal must list errors under the file's own field name.
        QVERIFY(a.json["errors"][field.toStdString()].is_array());
    }

    // The checkout returns gateway form fields that include an order id. The status endpoint
    // reports pending until a form post to /payhere/complete at the site root, outside the API
    // prefix, marks the order paid.
    void onlinePaymentCompletesAtTheGateway()
    {
        const QByteArray token = box->signIn(newDeviceId());
        const double before = box->get(u"/billing"_qs, token).json["balance"].get<double>();
        const Answer checkout = box->send("POST", u"/billing/recharge/checkout"_qs, token, Json{{"amount", 2500}});
        QCOMPARE(checkout.status, 200);
        const QString order = QString::fromStdString(checkout.json["fields"]["order_id"].get<std::string>());
        // The order id is percent-encoded so it stays a single path segment.
        const QString status = u"/billing/recharge/status/"_qs + QString::fromUtf8(QUrl::toPercentEncoding(order));
        QCOMPARE(box->get(status, token).json["status"].get<std::string>(), std::string("pending"));

        // The customer pays on the gateway's page (a form post, as a browser sends it).
        QNetworkRequest pay(QUrl(box->site + u"/payhere/complete"_qs));
        pay.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // A separate manager with no app key or token, as a browser would post the form.
        QNetworkAccessManager nam;
        const Answer page = vornix::test::await(
            finish(nam.post(pay, "order_id=" + QUrl::toPercentEncoding(order) + "&result=paid")), 15000);
        QCOMPARE(page.status, 200);

        const Answer done = box->get(status, token);
        QCOMPARE(done.json["status"].get<std::string>(), std::string("paid"));
        // The paid status must report the same balance that /billing now shows.
        QCOMPARE(done.json["balance_after"].get<double>(), box->get(u"/billing"_qs, token).json["balance"].get<double>());
        // The service keeps the balance to four places and shows two, so the shown
        // balances may each have been rounded the other way: a cent either side.
        const double after = box->get(u"/billing"_qs, token).json["balance"].get<double>();
        // The bound is slightly over one cent so that the error in double arithmetic does not fail
        // a difference of exactly one cent.
        QVERIFY2(std::abs(after - (before + 2500)) < 0.0101,
                 qPrintable(u"before %1, after %2"_qs.arg(before, 0, 'f', 2).arg(after, 0, 'f', 2)));
    }

    // A new recharge's invoice number follows the seeded ones instead of counting up into them.
    void rechargeInvoiceFollowsSeededOnes()
    {
        // Takes invoice numbers from the billing transactions that have a string one.
        // section(u'-', 2) keeps everything from the third dash-separated field on, so "A-B-0042"
        // gives 42; a non-numeric tail gives 0.
        const QByteArray token = box->signIn(newDeviceId());
        auto invoices = [&] {
            QStringList out;
            const Answer billing = box->get(u"/billing"_qs, token);
            for (const Json& t : billing.json["transactions"])
                if (t["invoice_number"].is_string())
                    out << QString::fromStdString(t["invoice_number"].get<std::string>());
            return out;
        };
        const QStringList before = invoices();
        QVERIFY(!before.isEmpty());
        int highest = 0;
        for (const QString& number : before)
            highest = std::max(highest, number.section(u'-', 2).toInt());
        const Answer checkout = box->send("POST", u"/billing/recharge/checkout"_qs, token, Json{{"amount", 500}});
        // The checkout status is not checked; a missing order id fails when it is read.
        const QByteArray order = QUrl::toPercentEncoding(QString::fromStdString(checkout.json["fields"]["order_id"].get<std::string>()));
        QNetworkRequest pay(QUrl(box->site + u"/payhere/complete"_qs));
        pay.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkAccessManager nam;
        QCOMPARE(vornix::test::await(finish(nam.post(pay, "order_id=" + order + "&result=paid")), 15000).status, 200);
        const QStringList after = invoices();
        // Exactly one new invoice must appear, listed first, numbered one above the highest seeded
        // one.
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY(!before.contains(after.first()));
        QCOMPARE(after.first().section(u'-', 2).toInt(), highest + 1);
    }

    // A slip under review stays pending (checked where slips are never reviewed: a review that
    // comes after a fixed time may come before the checks on a loaded machine); once it is
    // approved, the account opens.
    void pendingAccountOpensOnceTheSetupFeeIsConfirmed()
    {
        // Replaces the sandbox's stored credentials with the newco login before signing in, so
        // later signIn calls on that sandbox also use newco.
        const auto signInNewco = [&](Sandbox& s) {
            s.username = u"newco"_qs;  // the seeded account awaiting approval
            s.password = u"newco1234"_qs;
            return s.signIn(newDeviceId());
        };
        {
            // The first sandbox runs without --review-delay-ms; its block ends, killing it before
            // the second one starts.
            Sandbox s;
            QVERIFY(s.start());
            const QByteArray token = signInNewco(s);
            QVERIFY(!token.isEmpty());
            QCOMPARE(s.get(u"/me"_qs, token).json["account_status"].get<std::string>(), std::string("pending"));
            const Answer fee = s.get(u"/setup-fee"_qs, token);
            QCOMPARE(fee.json["invoice"]["status"].get<std::string>(), std::string("unpaid"));
            QVERIFY(fee.json["slip"].is_null());
            // Nothing can be sent before approval.
            const Answer refused = s.send("POST", u"/sms/send/transactional"_qs, token,
                                          Json{{"phone_number", "0771234567"}, {"sender_id", 201}, {"message", "Hi"}});
            QCOMPARE(refused.status, 403);
            QVERIFY(isErrorBody(refused.json));

            const Answer up = s.upload(u"/setup-fee/slip"_qs, token, {{"note", "Paid at the Kandy branch"}},
                                       {"slip", "slip.jpg", QByteArray(4096, 'j')});
            QVERIFY2(up.status == 200 || up.status == 201, up.body.constData());
            QCOMPARE(s.get(u"/setup-fee"_qs, token).json["slip"]["status"].get<std::string>(), std::string("pending"));
            // A second slip while the first is under review is refused.
            QCOMPARE(s.upload(u"/setup-fee/slip"_qs, token, {}, {"slip", "again.jpg", QByteArray(10, 'j')}).status, 422);
        }

        Sandbox s;
        // A fresh process with a 1 ms review delay starts newco over as pending with no slip; /me
        // is polled for up to 10 seconds until the account is active.
        QVERIFY(s.start({u"--review-delay-ms"_qs, u"1"_qs}));
        const QByteArray token = signInNewco(s);
        QVERIFY(!token.isEmpty());
        const Answer up = s.upload(u"/setup-fee/slip"_qs, token, {{"note", "Paid at the Kandy branch"}},
                                   {"slip", "slip.jpg", QByteArray(4096, 'j')});
        QVERIFY2(up.status == 200 || up.status == 201, up.body.constData());
        QVERIFY(vornix::test::waitUntil(
            [&] { return s.get(u"/me"_qs, token).json["account_status"] == "active"; }, 10000));
        QCOMPARE(s.get(u"/setup-fee"_qs, token).json["invoice"]["status"].get<std::string>(), std::string("paid"));
        QCOMPARE(s.get(u"/setup-fee"_qs, token).json["slip"]["status"].get<std::string>(), std::string("approved"));
    }

    void releaseFeedMatchesItsInstaller_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QByteArray>("installer");
        QTest::newRow("current build") << false << QByteArray();
        QTest::newRow("newer build") << true << QByteArray();
        // The length is passed explicitly so the bytes after the embedded NUL are kept in the
        // installer.
        QTest::newRow("newer build, installer given") << true << QByteArray("MZ a real installer\r\n\0 with a NUL", 34);
    }
    void releaseFeedMatchesItsInstaller()
    {
        QFETCH(bool, newer);
        QFETCH(QByteArray, installer);
        QTemporaryDir dir;
        const QString installerPath = dir.filePath(u"VornixSetup.exe"_qs);
        // other starts only for the newer rows; the current-build row reads the feed from the
        // shared box.
        Sandbox other;
        Sandbox* s = box.get();
        if (newer) {
            QStringList arguments{u"--newer-release"_qs};
            if (!installer.isEmpty()) {
                QFile file(installerPath);
                // The file is written and closed before the sandbox starts, so the process reads
                // the complete installer.
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(installer) == installer.size());
                file.close();
                arguments << u"--installer"_qs << installerPath;
            }
            QVERIFY(other.start(arguments));
            s = &other;
        }
        // The feed is fetched by absolute URL without an app key.
        const Answer feed = s->send("GET", s->site + u"/windows/latest.json?t=1"_qs, {}, std::nullopt, false);
        QCOMPARE(feed.status, 200);
        const int build = feed.json["build"].get<int>();
        if (newer) {
            QVERIFY(build > vornix::data::BuildSettings::buildNumber());
        } else {
            QCOMPARE(build, vornix::data::BuildSettings::buildNumber());
            QCOMPARE(QString::fromStdString(feed.json["version"].get<std::string>()), vornix::data::BuildSettings::version());
        }
        const QString url = QString::fromStdString(feed.json["url"].get<std::string>());
        // The download must come from the same sandbox. Its byte count and SHA-256 must match the
        // feed, and a given installer must come back byte for byte.
        QVERIFY(url.startsWith(s->site + u"/"_qs));
        const Answer file = s->send("GET", url, {}, std::nullopt, false);
        QCOMPARE(file.status, 200);
        QCOMPARE(qint64(file.body.size()), feed.json["size"].get<qint64>());
        QCOMPARE(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex().toStdString(),
                 feed.json["sha256"].get<std::string>());
        if (!installer.isEmpty())
            QCOMPARE(file.body, installer);
    }

    void passwordChangeEndsOtherSessions()
    {
        // Two sessions are opened under different device ids.
        const QByteArray caller = box->signIn(newDeviceId());
        const QByteArray other = box->signIn(newDeviceId());
        QVERIFY(!caller.isEmpty() && !other.isEmpty());
        const auto change = [&](const QString& from, const QString& to) {
            return box->send("PUT", u"/profile/password"_qs, caller,
                             Json{{"current_password", from.toStdString()},
                                  {"password", to.toStdString()},
                                  {"password_confirmation", to.toStdString()}});
        };
        // After the change, the session that made it keeps working while the other one gets 401.
        QCOMPARE(change(box->password, u"changed-once"_qs).status, 200);
        QCOMPARE(box->get(u"/me"_qs, caller).status, 200);
        QCOMPARE(box->get(u"/me"_qs, other).status, 401);
        // Put back for the tests that follow.
        QCOMPARE(change(u"changed-once"_qs, box->password).status, 200);
        QCOMPARE(box->get(u"/me"_qs, caller).status, 200);
    }

    // With --devices, a device registered before a restart still unlocks with its PIN and keeps
    // its count of wrong PINs; the file holds no secret and no PIN.
    void devicesFileKeepsDevicesAcrossStarts()
    {
        // The first sandbox registers a device and is killed when its block ends. The file must
        // then name the device but contain neither the secret nor the PIN.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(u"devices.json"_qs);
        const QString device = newDeviceId();
        std::string secret;
        {
            Sandbox first;
            QVERIFY(first.start({u"--devices"_qs, file}));
            const QByteArray token = first.signIn(device);
            QVERIFY(!token.isEmpty());
            const Answer reg = first.send("POST", u"/device"_qs, token, Json{{"pin", "2468"}, {"device_name", "TEST (Linux)"}});
            QVERIFY2(reg.status == 200 || reg.status == 201, reg.body.constData());
            secret = reg.json["device_secret"].get<std::string>();
        }
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY(text.contains(device.toUtf8()));
        QVERIFY(!text.contains(QByteArray::fromStdString(secret)));
        QVERIFY(!text.contains("2468"));
        // Neither group nor others may read the file.
        QCOMPARE(saved.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

        auto unlock = [&](Sandbox& s, const char* pin) {
            return s.send("POST", u"/auth/unlock"_qs, {},
                          Json{{"device_id", device.toStdString()}, {"device_secret", secret}, {"method", "pin"}, {"pin", pin}});
        };
        {
            Sandbox second;
            QVERIFY(second.start({u"--devices"_qs, file}));
            // One wrong PIN on the second start leaves 4. On the third start the next wrong one
            // leaves 3, so the count survived the restart, and the right PIN still unlocks.
            QCOMPARE(unlock(second, "1111").json["attempts_left"].get<int>(), 4);
        }
        {
            Sandbox third;
            QVERIFY(third.start({u"--devices"_qs, file}));
            QCOMPARE(unlock(third, "1112").json["attempts_left"].get<int>(), 3);
            QCOMPARE(unlock(third, "2468").status, 200);
        }
        // Without --devices, a new sandbox does not know the device.
        Sandbox forgetful;
        QVERIFY(forgetful.start());
        QCOMPARE(unlock(forgetful, "2468").json["code"].get<std::string>(), std::string("device_unknown"));
    }

    // --hold answers nothing on its paths until the client gives up; the others answer.
    void holdLeavesItsPathsUnanswered()
    {
        Sandbox s;
        // Only /me is held; other paths stay served.
        QVERIFY(s.start({u"--hold"_qs, u"--fault-path"_qs, u"/me"_qs}));
        QNetworkAccessManager nam;
        QNetworkRequest held = s.request(u"/me"_qs);
        held.setTransferTimeout(300);  // the client gives up: no answer either way, however slow the machine
        // The 30-second await is only a backstop; the 300 ms transfer timeout makes Qt abort
        // first, giving status 0 and OperationCanceledError.
        const Answer unanswered = vornix::test::await(finish(nam.get(held)), 30000);
        QCOMPARE(unanswered.status, 0);
        QCOMPARE(unanswered.error, QNetworkReply::OperationCanceledError);
        // A path outside the held prefix still answers, sent with the app key and no token.
        QCOMPARE(s.get(u"/register/packages"_qs).status, 200);
    }

    void faultsChosenAtStart_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        // --fault-path matches as a prefix, so /register also catches /register/packages. --drop
        // closes the connection without a response, so the status is 0 and the error is
        // RemoteHostClosedError.
        QTest::newRow("failure on a path prefix")
            << QStringList{u"--fail-status"_qs, u"503"_qs, u"--fault-path"_qs, u"/register"_qs}
            << u"/register/packages"_qs << 503 << int(QNetworkReply::ServiceUnavailableError);
        QTest::newRow("other paths answer normally")
            << QStringList{u"--fail-status"_qs, u"503"_qs, u"--fault-path"_qs, u"/me"_qs}
            << u"/register/packages"_qs << 200 << int(QNetworkReply::NoError);
        QTest::newRow("dropped connection") << QStringList{u"--drop"_qs} << u"/register/packages"_qs << 0
                                            << int(QNetworkReply::RemoteHostClosedError);
    }
    void faultsChosenAtStart()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, error);
        Sandbox s;
        QVERIFY(s.start(options));
        const Answer a = s.get(path);
        QCOMPARE(a.status, status);
        QCOMPARE(int(a.error), error);
        // Only error statuses must carry the error envelope; a dropped connection has no body.
        if (status >= 400)
            QVERIFY(isErrorBody(a.json));
    }
};

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_sandbox.moc"
