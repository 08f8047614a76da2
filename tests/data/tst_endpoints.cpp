/*
 * Drives ApiClient against an in-process FakeService and checks, endpoint by endpoint, the HTTP
 * method, path, query, headers and JSON or multipart body it sends, and how it reads answers into
 * values. Lookup tables map a row name to a lambda that makes one client call, so each _data
 * slot's row tags must match a key in jsonCalls, uploadCalls, summaries or lists exactly. init()
 * builds a fresh service, preference store and client for every run of a test body, and gives
 * every route one catch-all JSON answer; individual tests swap in their own answer or add specific
 * routes before calling. Further slots cover malformed answers (RecordError versus the generic
 * ApiException), caching of sign-in answers without the token, paths that must always go to the
 * network, and order ids refused before any request.
 */
#include "data/api_client.h"
#include "fake_service.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QtTest>

#include <functional>
#include <map>

using namespace vornix;
using data::ApiClient;
using data::ApiException;
using data::Json;
using data::PickedUpload;
using data::RecordError;
using test::FakeResponse;
using test::FakeService;

namespace {

// Appended both to the fake service's base URL when the client is built and to every expected
// target, so the rows list only the part after the prefix.
const QString api = u"/api/app/v1"_qs;

// Builds client options for the given base URL; builtRequests also calls it with an empty base
// just to read back the same app key it expects in X-App-Key.
data::ApiClientOptions optionsFor(const QString& base)
{
    data::ApiClientOptions o;
    o.baseUrl = base + api;
    o.appKey = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_qs;
    o.timeoutMs = 3000;
    o.uploadTimeoutMs = 3000;
    o.retryIntervalMs = 60'000;
    return o;
}

// Awaits a task and drops its value, so calls with different result types fit the single Call
// signature; exceptions from the task still reach the caller.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Awaits the task and turns its value into text through a plain function pointer; captureless
// lambdas convert to it, but T cannot be deduced through that conversion, which is why callers
// name T explicitly.
template <typename T>
QCoro::Task<QString> describe(QCoro::Task<T> task, QString (*text)(const T&))
{
    const T value = co_await std::move(task);
    co_return text(value);
}

// Passes a QString result through unchanged so those calls match the Summary signature.
QCoro::Task<QString> asText(QCoro::Task<QString> task)
{
    co_return co_await std::move(task);
}

// The file content is "bytes of " plus the name, which lets uploads() check each file part's data
// against its own file name.
PickedUpload file(const char* name)
{
    return PickedUpload{QString::fromLatin1(name), QByteArray("bytes of ") + name};
}

using Call = std::function<QCoro::Task<void>(ApiClient&)>;

// Every endpoint that sends JSON or nothing, by row name.
const std::map<QString, Call>& jsonCalls()
{
    // Keys must match the row names in builtRequests_data exactly, because builtRequests looks its
    // row tag up here.
    static const std::map<QString, Call> calls = {
        {u"login"_qs, [](ApiClient& c) { return discard(c.login(u"ada"_qs, u"p@ss word"_qs, u"dev-1"_qs)); }},
        {u"unlock with PIN"_qs, [](ApiClient& c) { return discard(c.unlock(u"dev-1"_qs, u"sec"_qs, u"1234"_qs)); }},
        {u"unlock biometric"_qs, [](ApiClient& c) { return discard(c.unlock(u"dev-1"_qs, u"sec"_qs, std::nullopt)); }},
        {u"logout"_qs, [](ApiClient& c) { return discard(c.logout()); }},
        {u"me"_qs, [](ApiClient& c) { return discard(c.me()); }},
        {u"menus"_qs, [](ApiClient& c) { return discard(c.menusRaw()); }},
        {u"register device named"_qs, [](ApiClient& c) { return discard(c.registerDevice(u"Desk"_qs, u"1234"_qs)); }},
        {u"register device unnamed"_qs, [](ApiClient& c) { return discard(c.registerDevice(std::nullopt, u"1234"_qs)); }},
        {u"change PIN"_qs, [](ApiClient& c) { return discard(c.changePin(u"1111"_qs, u"2222"_qs)); }},
        {u"biometric off"_qs, [](ApiClient& c) { return discard(c.setBiometric(false)); }},
        {u"forget device"_qs, [](ApiClient& c) { return discard(c.forgetDevice()); }},
        {u"delete account"_qs, [](ApiClient& c) { return discard(c.deleteAccount()); }},
        {u"register"_qs, [](ApiClient& c) { return discard(c.registerAccount(Json{{"company", "Acme"}, {"package", "basic"}})); }},
        {u"register packages"_qs, [](ApiClient& c) { return discard(c.registerPackages()); }},
        {u"profile"_qs, [](ApiClient& c) { return discard(c.profile()); }},
        {u"update profile"_qs,
         [](ApiClient& c) { return discard(c.updateProfile(u"Ada"_qs, u"ada"_qs, u"a@x.lk"_qs, u"0771234567"_qs)); }},
        {u"change password"_qs, [](ApiClient& c) { return discard(c.changePassword(u"old"_qs, u"new1"_qs, u"new1"_qs)); }},
        {u"integration"_qs, [](ApiClient& c) { return discard(c.integration()); }},
        {u"regenerate key"_qs, [](ApiClient& c) { return discard(c.regenerateApiKey()); }},
        {u"system users"_qs, [](ApiClient& c) { return discard(c.systemUsers()); }},
        {u"new system user"_qs,
         [](ApiClient& c) {
             // A missing id creates a user; this row expects a POST carrying the password and its
             // confirmation.
             return discard(c.saveSystemUser(std::nullopt, u"Bo"_qs, u"bo"_qs, u"b@x.lk"_qs, u"0771234567"_qs, u"Active"_qs,
                                             u"Secret1!"_qs, u"Secret1!"_qs, true));
         }},
        {u"edit system user"_qs,
         [](ApiClient& c) {
             // Passing id 7 targets PUT /system-users/7, and because the password is empty, the
             // expected body leaves out both password fields even though a confirmation is given.
             return discard(c.saveSystemUser(7, u"Bo"_qs, u"bo"_qs, u"b@x.lk"_qs, u"0771234567"_qs, u"Inactive"_qs, QString(),
                                             u"ignored"_qs, false));
         }},
        {u"notifications"_qs, [](ApiClient& c) { return discard(c.notifications()); }},
        {u"overview"_qs, [](ApiClient& c) { return discard(c.dashboardOverview()); }},
        {u"activity"_qs, [](ApiClient& c) { return discard(c.dashboardActivity()); }},
        {u"chart"_qs, [](ApiClient& c) { return discard(c.dashboardChart(30)); }},
        {u"delivery status"_qs, [](ApiClient& c) { return discard(c.deliveryStatus(7)); }},
        {u"analytics"_qs, [](ApiClient& c) { return discard(c.analytics(90)); }},
        {u"senders"_qs, [](ApiClient& c) { return discard(c.senders()); }},
        {u"send promotional"_qs, [](ApiClient& c) { return discard(c.sendSms(u"Hi"_qs, u"0771234567"_qs, true, 5)); }},
        {u"send transactional"_qs, [](ApiClient& c) { return discard(c.sendSms(u"Hi"_qs, u"0771234567"_qs, false, 5)); }},
        {u"schedule meta"_qs, [](ApiClient& c) { return discard(c.scheduleMeta()); }},
        {u"schedule"_qs,
         [](ApiClient& c) { return discard(c.schedule(u"2026-03-01"_qs, 3, u"Hi"_qs, 5, u"09:00"_qs)); }},
        {u"schedules"_qs, [](ApiClient& c) { return discard(c.schedules()); }},
        {u"history search"_qs, [](ApiClient& c) { return discard(c.history(2, u"all"_qs, u"077"_qs)); }},
        {u"history status"_qs, [](ApiClient& c) { return discard(c.history(2, u"all"_qs, QString(), u"Delivered"_qs)); }},
        {u"history encoded"_qs, [](ApiClient& c) { return discard(c.history(1, u"7 days"_qs, u"+94 7&x=1"_qs, u"Sent"_qs)); }},
        {u"contacts"_qs, [](ApiClient& c) { return discard(c.contacts()); }},
        {u"add contact"_qs, [](ApiClient& c) { return discard(c.addContact(u"0771234567"_qs)); }},
        {u"delete contact"_qs, [](ApiClient& c) { return discard(c.deleteContact(9)); }},
        {u"groups"_qs, [](ApiClient& c) { return discard(c.contactGroups()); }},
        {u"group"_qs, [](ApiClient& c) { return discard(c.contactGroup(4)); }},
        {u"create group"_qs, [](ApiClient& c) { return discard(c.createGroup(u"Team"_qs, {1, 2})); }},
        {u"create empty group"_qs, [](ApiClient& c) { return discard(c.createGroup(u"Team"_qs, {})); }},
        {u"delete group"_qs, [](ApiClient& c) { return discard(c.deleteContactGroup(4)); }},
        {u"sender ids"_qs, [](ApiClient& c) { return discard(c.senderIdList()); }},
        {u"fee info"_qs, [](ApiClient& c) { return discard(c.senderIdFeeInfo()); }},
        {u"invoice"_qs, [](ApiClient& c) { return discard(c.senderIdInvoice(12)); }},
        {u"setup fee"_qs, [](ApiClient& c) { return discard(c.setupFee()); }},
        {u"billing"_qs, [](ApiClient& c) { return discard(c.billing()); }},
        {u"packages"_qs, [](ApiClient& c) { return discard(c.rechargePackages()); }},
        {u"checkout"_qs, [](ApiClient& c) { return discard(c.rechargeCheckout(2500)); }},
        {u"recharge status"_qs, [](ApiClient& c) { return discard(c.rechargeStatus(u"ORD 1/2?x"_qs)); }},
        {u"bank info"_qs, [](ApiClient& c) { return discard(c.rechargeBankInfo()); }},
    };
    return calls;
}

// Multipart endpoints.
const std::map<QString, Call>& uploadCalls()
{
    // Keys match the row names in uploads_data. The rows cover an empty description, a padded
    // note, a blank note and a fractional amount, so that trimming, omission and amount formatting
    // are all exercised.
    static const std::map<QString, Call> calls = {
        {u"contacts file"_qs, [](ApiClient& c) { return discard(c.uploadContacts(file("list.csv"))); }},
        {u"group file"_qs, [](ApiClient& c) { return discard(c.createGroupFromFile(u"Team"_qs, file("list.csv"))); }},
        {u"sender id request"_qs,
         [](ApiClient& c) {
             // The second request has an empty description, which the expected parts leave out for
             // index 1.
             QList<data::SenderIdRequest> rows{{u"ACME"_qs, u"Transactional"_qs, u"Alerts"_qs},
                                                {u"SHOP"_qs, u"Promotional"_qs, QString()}};
             return discard(c.requestSenderIds(rows, file("noc.pdf")));
         }},
        {u"sender id slip"_qs, [](ApiClient& c) { return discard(c.uploadSenderIdSlip(12, file("slip.png"), u"  paid  "_qs)); }},
        {u"setup fee slip"_qs, [](ApiClient& c) { return discard(c.uploadSetupFeeSlip(file("slip.png"), QString())); }},
        {u"recharge slip blank note"_qs,
         [](ApiClient& c) { return discard(c.uploadRechargeSlip(file("slip.png"), u"   "_qs, 2500)); }},
        {u"recharge slip with note"_qs,
         [](ApiClient& c) { return discard(c.uploadRechargeSlip(file("slip.png"), u" ref 9 "_qs, 1500.5)); }},
    };
    return calls;
}

using Summary = std::function<QCoro::Task<QString>(ApiClient&)>;

// Endpoints whose answer is read into a value, summarised as text.
const std::map<QString, Summary>& summaries()
{
    // Keys are matched against the text before the first colon of an answers_data row tag, so "me:
    // read" selects the "me" entry.
    static const std::map<QString, Summary> calls = {
        {u"me"_qs,
         [](ApiClient& c) {
             return describe<data::SessionInfo>(c.me(), [](const data::SessionInfo& i) {
                 // Prints the user id, a space and the company name, using "-" when there is no
                 // company, so the answer in the "me: read" row reads "42 Acme".
                 return QString::number(i.user.id) + u' ' + i.companyName.value_or(u"-"_qs);
             });
         }},
        {u"updated profile"_qs,
         [](ApiClient& c) {
             return describe<data::Profile>(c.updateProfile(u"A"_qs, u"a"_qs, u"e"_qs, u"p"_qs),
                                            [](const data::Profile& p) { return p.user.username; });
         }},
        {u"register packages"_qs,
         [](ApiClient& c) {
             return describe<QList<data::RegisterPackage>>(c.registerPackages(), [](const QList<data::RegisterPackage>& l) {
                 QStringList v;
                 for (const auto& p : l)
                     v << p.value;
                 return v.join(u',');
             });
         }},
        {u"api key"_qs, [](ApiClient& c) { return asText(c.regenerateApiKey()); }},
        {u"send"_qs,
         [](ApiClient& c) {
             return describe<data::SendResult>(c.sendSms(u"m"_qs, u"p"_qs, false, 1),
                                               [](const data::SendResult& r) { return r.message; });
         }},
        {u"schedule"_qs, [](ApiClient& c) { return asText(c.schedule(u"d"_qs, 1, u"m"_qs, 1, u"t"_qs)); }},
        {u"add contact"_qs, [](ApiClient& c) { return asText(c.addContact(u"p"_qs)); }},
        {u"contacts file"_qs, [](ApiClient& c) { return asText(c.uploadContacts(file("a.csv"))); }},
        {u"create group"_qs, [](ApiClient& c) { return asText(c.createGroup(u"g"_qs, {1})); }},
        {u"group file"_qs, [](ApiClient& c) { return asText(c.createGroupFromFile(u"g"_qs, file("a.csv"))); }},
        {u"sender id slip"_qs, [](ApiClient& c) { return asText(c.uploadSenderIdSlip(1, file("s.png"), QString())); }},
        {u"setup fee slip"_qs, [](ApiClient& c) { return asText(c.uploadSetupFeeSlip(file("s.png"), QString())); }},
        {u"recharge slip"_qs, [](ApiClient& c) { return asText(c.uploadRechargeSlip(file("s.png"), QString(), 1)); }},
        {u"setup fee"_qs,
         [](ApiClient& c) {
             // Prints the invoice id, or "none" when the answer held no usable invoice object.
             return describe<std::optional<data::FeeInvoice>>(c.setupFee(), [](const std::optional<data::FeeInvoice>& f) {
                 return f ? QString::number(f->invoice.id) : u"none"_qs;
             });
         }},
        {u"packages"_qs,
         [](ApiClient& c) {
             return describe<QList<qint64>>(c.rechargePackages(), [](const QList<qint64>& l) {
                 QStringList v;
                 for (qint64 n : l)
                     v << QString::number(n);
                 return v.join(u',');
             });
         }},
        {u"device secret"_qs, [](ApiClient& c) { return asText(c.registerDevice(std::nullopt, u"1234"_qs)); }},
        {u"sender id request"_qs,
         [](ApiClient& c) {
             // Joins the message and the invoice number with "/", using "-" when there is no
             // invoice.
             return describe<data::SenderIdRequestResult>(
                 c.requestSenderIds({{u"A"_qs, u"Transactional"_qs, QString()}}, file("n.pdf")),
                 [](const data::SenderIdRequestResult& r) {
                     return r.message + u'/' + (r.invoice ? r.invoice->invoiceNumber : u"-"_qs);
                 });
         }},
    };
    return calls;
}

// Lists must be read from the raw answer: a bare list is the usual shape.
const std::map<QString, Summary>& lists()
{
    // Each key is an endpoint path and serves three purposes: the row name, the lookup key and the
    // path the request must hit. Every summary counts the elements read from the answer.
    static const std::map<QString, Summary> calls = {
        {u"/dashboard/activity"_qs,
         [](ApiClient& c) { return describe<QList<data::ActivityRow>>(c.dashboardActivity(), [](const auto& l) { return QString::number(l.size()); }); }},
        {u"/contacts"_qs,
         [](ApiClient& c) { return describe<QList<data::Contact>>(c.contacts(), [](const auto& l) { return QString::number(l.size()); }); }},
        {u"/contact-groups"_qs,
         [](ApiClient& c) { return describe<QList<data::ContactGroupRow>>(c.contactGroups(), [](const auto& l) { return QString::number(l.size()); }); }},
        {u"/sender-ids"_qs,
         [](ApiClient& c) { return describe<QList<data::SenderIdItem>>(c.senderIdList(), [](const auto& l) { return QString::number(l.size()); }); }},
        {u"/sms/schedule"_qs,
         [](ApiClient& c) { return describe<QList<data::ScheduledSms>>(c.schedules(), [](const auto& l) { return QString::number(l.size()); }); }},
        {u"/notifications"_qs,
         [](ApiClient& c) { return describe<QList<data::AppNotice>>(c.notifications(), [](const auto& l) { return QString::number(l.size()); }); }},
    };
    return calls;
}

// Returns true only when the task fails with an exception caught as E; success or any other
// exception gives false.
template <typename E>
bool throwsA(QCoro::Task<void> task)
{
    try {
        test::await(std::move(task));
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

}

// Fields are rebuilt by init() before each run and released by cleanup() afterwards, so no request
// log, route or cache carries over between rows.
class TestEndpoints : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeService> service;
    std::unique_ptr<platform::MemoryPreferenceStore> prefs;
    std::unique_ptr<ApiClient> client;

    // Answers every request under the API prefix, for all four methods, with the same JSON; tests
    // that call it again after init rely on their newer answer being the one served.
    void answerEverything(const Json& answer)
    {
        for (const QByteArray method : {"GET", "POST", "PUT", "DELETE"})
            service->route(method, api + u"/*"_qs, FakeResponse::json(answer));
    }

private Q_SLOTS:
    // A preset token and user id make authenticated calls carry "Bearer tok-1" and key any cache
    // entries to user 42.
    void init()
    {
        service = std::make_unique<FakeService>();
        prefs = std::make_unique<platform::MemoryPreferenceStore>();
        client = std::make_unique<ApiClient>(prefs.get(), optionsFor(service->baseUrl()));
        client->token = u"tok-1"_qs;
        client->userId = 42;
        // Enough for every call, a sign-in included.
        answerEverything(Json{{"device_secret", "sec"}, {"token", "tok-2"}, {"user", {{"id", 42}}}});
    }
    // The client is reset first: it holds a raw pointer to prefs, which stays alive until the next
    // init() replaces it.
    void cleanup()
    {
        client.reset();
        service.reset();
    }

    // The row tags double as jsonCalls keys. login, unlock, register and register packages expect
    // no Authorization header even though init() set a token. Bodies are compared as exact compact
    // text, so the keys must appear in the listed order.
    void builtRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QString>("body");  // compact JSON; empty: no body at all

        // Turns the C-string body into a QString, keeping an empty string to mean that no body is
        // sent.
        const auto row = [](const char* name, const char* method, const QString& target, bool auth, const char* body) {
            QTest::newRow(name) << QByteArray(method) << target << auth << QString::fromUtf8(body);
        };
        row("login", "POST", u"/auth/login"_qs, false, R"({"username":"ada","password":"p@ss word","device_id":"dev-1"})");
        row("unlock with PIN", "POST", u"/auth/unlock"_qs, false,
            R"({"device_id":"dev-1","device_secret":"sec","method":"pin","pin":"1234"})");
        // A biometric unlock sends the method name and no "pin" key at all.
        row("unlock biometric", "POST", u"/auth/unlock"_qs, false,
            R"({"device_id":"dev-1","device_secret":"sec","method":"biometric"})");
        row("logout", "POST", u"/auth/logout"_qs, true, "");
        row("me", "GET", u"/me"_qs, true, "");
        row("menus", "GET", u"/menus"_qs, true, "");
        row("register device named", "POST", u"/device"_qs, true, R"({"pin":"1234","device_name":"Desk"})");
        // Without a name, "device_name" is left out of the body instead of being sent as null.
        row("register device unnamed", "POST", u"/device"_qs, true, R"({"pin":"1234"})");
        row("change PIN", "PUT", u"/device/pin"_qs, true, R"({"current_pin":"1111","pin":"2222"})");
        row("biometric off", "PUT", u"/device/biometric"_qs, true, R"({"enabled":false})");
        row("forget device", "DELETE", u"/device"_qs, true, "");
        row("delete account", "POST", u"/account/delete"_qs, true, R"({"confirm":true})");
        row("register", "POST", u"/register"_qs, false, R"({"company":"Acme","package":"basic"})");
        row("register packages", "GET", u"/register/packages"_qs, false, "");
        row("profile", "GET", u"/profile"_qs, true, "");
        row("update profile", "PUT", u"/profile"_qs, true,
            R"({"name":"Ada","username":"ada","email":"a@x.lk","phone":"0771234567"})");
        row("change password", "PUT", u"/profile/password"_qs, true,
            R"({"current_password":"old","password":"new1","password_confirmation":"new1"})");
        row("integration", "GET", u"/integration"_qs, true, "");
        row("regenerate key", "POST", u"/integration/regenerate-key"_qs, true, "");
        row("system users", "GET", u"/system-users"_qs, true, "");
        row("new system user", "POST", u"/system-users"_qs, true,
            R"({"name":"Bo","username":"bo","email":"b@x.lk","phone":"0771234567","status":"Active",)"
            R"("password":"Secret1!","password_confirmation":"Secret1!","password_reset_required":true})");
        row("edit system user", "PUT", u"/system-users/7"_qs, true,
            R"({"name":"Bo","username":"bo","email":"b@x.lk","phone":"0771234567","status":"Inactive",)"
            R"("password_reset_required":false})");
        row("notifications", "GET", u"/notifications"_qs, true, "");
        row("overview", "GET", u"/dashboard/overview"_qs, true, "");
        row("activity", "GET", u"/dashboard/activity"_qs, true, "");
        // The day count travels in the query string, not in a body.
        row("chart", "GET", u"/dashboard/chart?days=30"_qs, true, "");
        row("delivery status", "GET", u"/dashboard/delivery-status?days=7"_qs, true, "");
        row("analytics", "GET", u"/analytics/overview?days=90"_qs, true, "");
        row("senders", "GET", u"/sms/senders"_qs, true, "");
        row("send promotional", "POST", u"/sms/send/promotional"_qs, true,
            R"({"phone_number":"0771234567","sender_id":5,"message":"Hi"})");
        row("send transactional", "POST", u"/sms/send/transactional"_qs, true,
            R"({"phone_number":"0771234567","sender_id":5,"message":"Hi"})");
        row("schedule meta", "GET", u"/sms/schedule/meta"_qs, true, "");
        row("schedule", "POST", u"/sms/schedule"_qs, true,
            R"({"group_id":3,"sender_id":5,"message":"Hi","sch_date":"2026-03-01","sch_time":"09:00"})");
        row("schedules", "GET", u"/sms/schedule"_qs, true, "");
        // An empty search term is left out of the query, while the status filter is added after
        // range.
        row("history search", "GET", u"/sms/history?page=2&range=all&search=077"_qs, true, "");
        row("history status", "GET", u"/sms/history?page=2&range=all&status=Delivered"_qs, true, "");
        // The query is form-encoded: spaces become "+", and a literal "+", "&" and "=" become %2B,
        // %26 and %3D, so "+94 7&x=1" cannot inject a parameter.
        row("history encoded", "GET", u"/sms/history?page=1&range=7+days&status=Sent&search=%2B94+7%26x%3D1"_qs, true, "");
        row("contacts", "GET", u"/contacts"_qs, true, "");
        row("add contact", "POST", u"/contacts"_qs, true, R"({"phone_number":"0771234567"})");
        row("delete contact", "DELETE", u"/contacts/9"_qs, true, "");
        row("groups", "GET", u"/contact-groups"_qs, true, "");
        row("group", "GET", u"/contact-groups/4"_qs, true, "");
        row("create group", "POST", u"/contact-groups"_qs, true, R"({"name":"Team","contact_ids":[1,2]})");
        row("create empty group", "POST", u"/contact-groups"_qs, true, R"({"name":"Team","contact_ids":[]})");
        row("delete group", "DELETE", u"/contact-groups/4"_qs, true, "");
        row("sender ids", "GET", u"/sender-ids"_qs, true, "");
        row("fee info", "GET", u"/sender-id-fees/info"_qs, true, "");
        row("invoice", "GET", u"/sender-id-fees/invoices/12"_qs, true, "");
        row("setup fee", "GET", u"/setup-fee"_qs, true, "");
        row("billing", "GET", u"/billing"_qs, true, "");
        row("packages", "GET", u"/billing/recharge/packages"_qs, true, "");
        row("checkout", "POST", u"/billing/recharge/checkout"_qs, true, R"({"amount":2500})");
        // The order id is percent-encoded as one path segment: a space becomes %20, "/" becomes
        // %2F and "?" becomes %3F, so "ORD 1/2?x" can neither add a segment nor start a query.
        row("recharge status", "GET", u"/billing/recharge/status/ORD%201%2F2%3Fx"_qs, true, "");
        row("bank info", "GET", u"/billing/recharge/bank"_qs, true, "");
    }
    // Exactly one request per call is expected, so an endpoint that retried or fetched extra data
    // would fail here. Every request must carry the app key and accept JSON.
    void builtRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(bool, auth);
        QFETCH(QString, body);

        // A row tag without a matching lambda fails that row here instead of silently testing
        // nothing.
        const auto call = jsonCalls().find(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(call != jsonCalls().end());
        test::await(call->second(*client));

        QCOMPARE(int(service->requests().size()), 1);
        const auto& r = service->requests().front();
        QCOMPARE(r.method, method);
        QCOMPARE(r.target, api + target);
        QCOMPARE(r.header("X-App-Key"), optionsFor({}).appKey.toUtf8());
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.hasHeader("Authorization"), auth);
        if (auth)
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
        // An empty body column means the request had no body at all; otherwise the JSON content
        // type is required and the parsed body is compared as compact text.
        if (body.isEmpty()) {
            QVERIFY(r.body.isEmpty());
        } else {
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(QString::fromStdString(r.json.dump()), body);
        }
    }

    void uploads_data()
    {
        QTest::addColumn<QString>("target");
        // Parts are compared in sending order, so a field that moved before or after the file
        // would fail the row.
        QTest::addColumn<QStringList>("parts");  // "name=value" for fields, "name@file" for files, in order
        QTest::newRow("contacts file") << u"/contacts/bulk"_qs << QStringList{u"contact_file@list.csv"_qs};
        QTest::newRow("group file") << u"/contact-groups/bulk"_qs
                                    << QStringList{u"name=Team"_qs, u"contact_file@list.csv"_qs};
        QTest::newRow("sender id request")
            << u"/sender-ids"_qs
            << QStringList{u"sender_ids[0][sender_id]=ACME"_qs, u"sender_ids[0][type]=Transactional"_qs,
                           u"sender_ids[0][description]=Alerts"_qs, u"sender_ids[1][sender_id]=SHOP"_qs,
                           u"sender_ids[1][type]=Promotional"_qs, u"noc_file@noc.pdf"_qs};
        QTest::newRow("sender id slip") << u"/sender-id-fees/invoices/12/slip"_qs
                                        << QStringList{u"note=paid"_qs, u"slip@slip.png"_qs};
        QTest::newRow("setup fee slip") << u"/setup-fee/slip"_qs << QStringList{u"slip@slip.png"_qs};
        QTest::newRow("recharge slip blank note") << u"/billing/recharge/slip"_qs
                                                  << QStringList{u"amount=2500.00"_qs, u"slip@slip.png"_qs};
        QTest::newRow("recharge slip with note")
            << u"/billing/recharge/slip"_qs << QStringList{u"amount=1500.50"_qs, u"note=ref 9"_qs, u"slip@slip.png"_qs};
    }
    // Every upload must be an authenticated POST with a multipart content type. Each part is
    // rewritten as "name=value" or "name@file" and the whole list is compared with the row.
    void uploads()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, parts);

        const auto call = uploadCalls().find(QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(call != uploadCalls().end());
        test::await(call->second(*client));

        QCOMPARE(int(service->requests().size()), 1);
        const auto& r = service->requests().front();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, api + target);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(r.header("Content-Type").startsWith("multipart/form-data"));
        QStringList seen;
        for (const auto& p : r.parts) {
            const QString name = QString::fromUtf8(p.name);
            if (p.hasFileName) {
                seen << name + u'@' + QString::fromUtf8(p.fileName);
                // Checks that the file data was sent unchanged, using the content rule from
                // file().
                QCOMPARE(p.data, QByteArray("bytes of ") + p.fileName);
            } else {
                seen << name + u'=' + QString::fromUtf8(p.data);
            }
        }
        QCOMPARE(seen, parts);
    }

    // Tags are built as "call: tag" so answers() can find the summary by the text before the
    // colon. In these rows, "register packages" skips the non-object 7, giving "basic,pro", and
    // "packages" keeps only positive whole values: from [500,"1000","2.5",-100] it keeps 500 and
    // 1000, and 99.9 is truncated to 99.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* tag, const char* call, const char* answer, const QString& expected) {
            QTest::addRow("%s: %s", call, tag) << QByteArray(answer) << expected;
        };
        row("read", "me", R"({"user":{"id":42,"name":"Ada"},"customer":{"company_name":"Acme"}})", u"42 Acme"_qs);
        row("answer read", "updated profile", R"({"id":1,"username":"ada2"})", u"ada2"_qs);
        row("object elements in order", "register packages",
            R"({"packages":[{"value":"basic"},7,{"value":"pro"}]})", u"basic,pro"_qs);
        // A packages value that is not a list yields an empty summary here rather than an error.
        row("not a list", "register packages", R"({"packages":{"value":"basic"}})", QString());
        row("key", "api key", R"({"api_key":"k-9"})", u"k-9"_qs);
        row("no key", "api key", R"({})", QString());
        row("message", "send", R"({"message":"Queued."})", u"Queued."_qs);
        row("message", "schedule", R"({"message":"Set for 9."})", u"Set for 9."_qs);
        row("fallback", "schedule", R"({})", u"Successfully scheduled."_qs);
        row("null message", "schedule", R"({"message":null})", u"Successfully scheduled."_qs);
        row("number message", "add contact", R"({"message":12})", u"12"_qs);
        row("fallback", "add contact", R"({})", u"Contact added."_qs);
        row("fallback", "contacts file", R"({})", u"Contacts uploaded."_qs);
        row("message", "contacts file", R"({"message":"3 added."})", u"3 added."_qs);
        row("fallback", "create group", R"({})", u"Group created."_qs);
        row("fallback", "group file", R"({})", u"Group created."_qs);
        row("fallback", "sender id slip", R"({})", u"Bank slip uploaded."_qs);
        row("fallback", "setup fee slip", R"({})", u"Bank slip uploaded."_qs);
        row("fallback", "recharge slip", R"({})", u"Bank slip uploaded."_qs);
        row("message", "recharge slip", R"({"message":"Got it."})", u"Got it."_qs);
        row("invoice", "setup fee", R"({"invoice":{"id":3,"invoice_number":"SF-3"}})", u"3"_qs);
        row("null invoice", "setup fee", R"({"invoice":null})", u"none"_qs);
        // An invoice given as text rather than an object counts as no invoice.
        row("text invoice", "setup fee", R"({"invoice":"SF-3"})", u"none"_qs);
        row("no invoice", "setup fee", R"({})", u"none"_qs);
        row("mixed", "packages", R"({"packages":[500,"1000","2.5",-100]})", u"500,1000"_qs);
        row("decimals truncate", "packages", R"({"packages":[99.9,0,true,null,{"a":1}]})", u"99"_qs);
        row("missing", "packages", R"({})", QString());
        row("null", "packages", R"({"packages":null})", QString());
        row("given", "device secret", R"({"device_secret":"s-1"})", u"s-1"_qs);
        row("result", "sender id request", R"({"message":"Sent.","invoice":{"invoice_number":"SI-1"}})", u"Sent./SI-1"_qs);
    }
    // The row's answer replaces init()'s catch-all answer before the call is made.
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        const auto call = summaries().find(tag.section(u':', 0, 0));
        QVERIFY(call != summaries().end());
        answerEverything(Json::parse(answer.toStdString()));
        QCOMPARE(test::await(call->second(*client)), expected);
    }

    // Rows tagged "me: ..." still name their call in the call column, and the body uses that
    // column, not the tag.
    void failingAnswers_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("answer");
        // A registration without its secret and a "/me" without a user are the service's
        // generic failure; the rest are record errors.
        QTest::newRow("no device secret") << u"device secret"_qs << QByteArray(R"({})");
        QTest::newRow("empty device secret") << u"device secret"_qs << QByteArray(R"({"device_secret":""})");
        QTest::newRow("null device secret") << u"device secret"_qs << QByteArray(R"({"device_secret":null})");
        QTest::newRow("number device secret") << u"device secret"_qs << QByteArray(R"({"device_secret":1234})");
        QTest::newRow("packages not a list") << u"packages"_qs << QByteArray(R"({"packages":"500"})");
        QTest::newRow("me: user id not a number") << u"me"_qs << QByteArray(R"({"user":{"id":"42"}})");
        QTest::newRow("me: a list") << u"me"_qs << QByteArray(R"([1,2])");
        QTest::newRow("me: null") << u"me"_qs << QByteArray("null");
        QTest::newRow("me: no user") << u"me"_qs << QByteArray(R"({"customer":{"company_name":"Acme"}})");
    }
    // "device secret" and "me" must fail with the generic non-offline ApiException message, while
    // the rest must raise RecordError; a secret that is missing, empty, null or a number is
    // treated the same way.
    void failingAnswers()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, answer);
        answerEverything(Json::parse(answer.toStdString()));
        if (call != u"device secret" && call != u"me") {
            QVERIFY(throwsA<RecordError>(discard(summaries().at(call)(*client))));
            return;
        }
        try {
            test::await(summaries().at(call)(*client));
            QFAIL("expected a failure");
        } catch (const ApiException& e) {
            QCOMPARE(e.message, u"Something went wrong. Please try again."_qs);
            QVERIFY(!e.offline);
        }
    }

    // One row per lists() key, with the path itself as the row name.
    void listsReadBareLists_data()
    {
        QTest::addColumn<QString>("path");
        for (const auto& [path, call] : lists())
            QTest::newRow(qPrintable(path)) << path;
    }
    // The answer is a bare JSON array with one non-object element; every list reader must skip
    // that element and count 2. The request's path, which excludes any query, must be the listed
    // endpoint.
    void listsReadBareLists()
    {
        QFETCH(QString, path);
        answerEverything(Json::parse(R"([{"id":1},{"id":2},"skipped"])"));
        QCOMPARE(test::await(lists().at(path)(*client)), u"2"_qs);
        QCOMPARE(service->requests().front().path, api + path);
    }

    // A route for this exact path is added after init()'s catch-all, and the test needs its 422
    // answer to be the one served.
    void serviceErrorsPassUnchanged()
    {
        service->route("POST", api + u"/sms/send/transactional"_qs,
                       FakeResponse::json(422, {{"message", "Bad"}, {"errors", {{"phone_number", {"Invalid number."}}}}}));
        try {
            test::await(client->sendSms(u"m"_qs, u"x"_qs, false, 1));
            QFAIL("expected a failure");
        } catch (const ApiException& e) {
            QCOMPARE(e.status, 422);
            // The status and the per-field error text must reach the caller as the service sent
            // them.
            QCOMPARE(e.fieldError(u"phone_number"_qs), u"Invalid number."_qs);
        }
    }

    // Sign-in answers become the user's cached "/me", without the token.
    void signInKeepsAnswerWithoutToken_data()
    {
        QTest::addColumn<bool>("viaUnlock");
        QTest::newRow("login") << false;
        QTest::newRow("unlock") << true;
    }
    // Clearing the token and user id makes the client look signed out, as it is before a real
    // sign-in.
    void signInKeepsAnswerWithoutToken()
    {
        QFETCH(bool, viaUnlock);
        client->token.reset();
        client->userId.reset();
        const Json answer = Json::parse(
            R"({"token":"secret-token-77","user":{"id":42,"name":"Ada","username":"ada"},"customer":{"company_name":"Acme"},"device":{"registered":true}})");
        answerEverything(answer);
        const data::AuthResult result =
            viaUnlock ? test::await(client->unlock(u"d"_qs, u"s"_qs, u"1234"_qs)) : test::await(client->login(u"a"_qs, u"p"_qs, u"d"_qs));
        QCOMPARE(result.token, u"secret-token-77"_qs);
        QCOMPARE(result.info.user.id, 42);
        QCOMPARE(result.info.companyName, u"Acme"_qs);

        // The cached "/me" for user 42 must equal the sign-in answer with only the token removed,
        // and no stored preference value may contain the token text anywhere.
        Json expected = answer;
        expected.erase("token");
        const auto stored = client->cache().read(42, u"/me"_qs);
        QVERIFY(stored);
        QCOMPARE(QString::fromStdString(stored->dump()), QString::fromStdString(expected.dump()));
        for (const QVariant& value : prefs->entries())
            QVERIFY(!value.toString().contains(u"secret-token-77"));
    }

    // A rejected login must throw and leave the preference store completely empty.
    void failedSignInStoresNothing()
    {
        client->token.reset();
        client->userId.reset();
        service->route("POST", api + u"/auth/login"_qs, FakeResponse::json(401, {{"message", "Wrong username or password."}}));
        QVERIFY(throwsA<ApiException>(discard(client->login(u"a"_qs, u"p"_qs, u"d"_qs))));
        QVERIFY(prefs->entries().isEmpty());
    }

    // The credentials and the live payment state are never answered from the store.
    void alwaysFromNetwork_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("requests");
        QTest::newRow("integration") << u"/integration"_qs << 2;
        QTest::newRow("recharge status") << u"/billing/recharge/status/A1"_qs << 2;
        // Control: a cacheable path read twice at once is answered from the store.
        QTest::newRow("profile") << u"/profile"_qs << 1;
    }
    // Each endpoint is fetched twice in a row. integration and recharge status must reach the
    // network both times and leave nothing cached, while profile is answered from the cache the
    // second time.
    void alwaysFromNetwork()
    {
        QFETCH(QString, path);
        QFETCH(int, requests);
        // One answer holds the fields that all three readers need: a user id, an API key and a
        // payment status.
        answerEverything(Json{{"user_id", 42}, {"api_key", "k"}, {"status", "paid"}});
        for (int i = 0; i < 2; ++i) {
            if (path == u"/integration")
                QCOMPARE(test::await(client->integration()).apiKey, u"k"_qs);
            else if (path == u"/profile")
                test::await(client->profile());
            else
                QCOMPARE(test::await(client->rechargeStatus(u"A1"_qs)).status, u"paid"_qs);
        }
        QCOMPARE(service->count("GET", api + path), requests);
        if (path != u"/profile")
            QVERIFY(!client->cache().read(42, path));
    }

    void refusedOrderIds_data()
    {
        QTest::addColumn<QString>("orderId");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_qs;
        QTest::newRow("dot dot") << u".."_qs;
    }
    // An empty order id, "." or ".." would otherwise produce an empty or dot path segment, so each
    // must be refused with an ApiException before any request is sent.
    void refusedOrderIds()
    {
        QFETCH(QString, orderId);
        QVERIFY(throwsA<ApiException>(discard(client->rechargeStatus(orderId))));
        QVERIFY(service->requests().empty());
    }
};

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
