/*
 * Implements one ApiClient method per service endpoint. Each builds a JSON body, a query path or
 * multipart fields, passes it to send, sendRaw or upload, and turns the answer into a record
 * through that record's fromJson or list reader. Most methods keep no state of their own. The
 * exceptions are signedIn and updateProfile, which take a fresh ticket from m_fetchTicket and
 * write through storeNewest so an older read answering later cannot overwrite them, and logout,
 * which raises m_writeCount. A 2xx answer that lacks a field the call cannot do without becomes
 * the generic unreadableAnswer failure, and success texts fall back to fixed wording when the
 * answer carries no "message".
 */
#include "data/api_client.h"

namespace vornix::data {

namespace {

// The answer's "message" as text, else `fallback`.
QString messageOr(const Json& answer, const QString& fallback)
{
    // For example, an answer {"message":"Saved."} gives "Saved." and an answer without that key
    // gives `fallback`.
    return jr::optText(answer, "message").value_or(fallback);
}

// Every text placed in a JSON body goes through this, since the Json values here are built from
// std::string.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString idText(qint64 id)
{
    // Plain decimal digits with an optional minus sign need no path encoding, so ids are appended
    // to paths as they are; order ids go through encodePathSegment instead.
    return QString::number(id);
}

// A note field trimmed, and only when something remains.
void addNote(std::vector<std::pair<QString, QString>>& fields, const QString& note)
{
    // A note of only blanks adds no field at all, so the service never receives an empty note.
    const QString trimmed = note.trimmed();
    if (!trimmed.isEmpty())
        fields.emplace_back(u"note"_qs, trimmed);
}

// A 2xx whose body is not the answer the call needs.
ApiException unreadableAnswer()
{
    // Thrown after a 2xx status whose body lacks what the call needs; rechargeStatus throws the
    // same text when it refuses an order id.
    return ApiException(QStringLiteral("Something went wrong. Please try again."));
}

const QString kSlipUploaded = QStringLiteral("Bank slip uploaded.");
const QString kGroupCreated = QStringLiteral("Group created.");

}

// ---- account, device and session ----

AuthResult ApiClient::signedIn(const Json& answer)
{
    // A 2xx page that is not a sign-in (a proxy's or a maintenance page) must not sign in
    // as nobody: no token or no user is the generic failure, and nothing is stored.
    const Json* token = jr::find(answer, "token");
    // The token must be a non-empty string and the answer must name a user, so {"token":""} or a
    // token without a user both fail before anything is cached.
    if (!token || !token->is_string() || token->get_ref<const std::string&>().empty() || !SessionInfo::namesUser(answer))
        throw unreadableAnswer();
    // Parsed only after the checks, so AuthResult never carries an empty token.
    AuthResult result = AuthResult::fromJson(answer);
    // An offline unlock rebuilds the session from this entry; the token never reaches the store.
    Json stored = answer.is_object() ? answer : Json::object();
    stored.erase("token");
    // The entry is keyed by the user id read from the answer. The pre-incremented ticket is above
    // every ticket taken by fetches already running, so a "/me" revalidation that started earlier
    // and answers later is not stored over this entry.
    storeNewest(result.info.user.id, u"/me"_qs, stored, ++m_fetchTicket);
    return result;
}

QCoro::Task<AuthResult> ApiClient::login(QString username, QString password, QString deviceId)
{
    Json body = {{"username", utf8(username)}, {"password", utf8(password)}, {"device_id", utf8(deviceId)}};
    // Sent without auth because no token exists yet; the answer goes through signedIn like
    // unlock's.
    Json answer = co_await send("POST", u"/auth/login"_qs, false, std::move(body));
    co_return signedIn(answer);
}

QCoro::Task<AuthResult> ApiClient::unlock(QString deviceId, QString deviceSecret, std::optional<QString> pin)
{
    Json body = {{"device_id", utf8(deviceId)}, {"device_secret", utf8(deviceSecret)},
                 {"method", pin ? "pin" : "biometric"}};
    if (pin)
        body["pin"] = utf8(*pin);
    Json answer = co_await send("POST", u"/auth/unlock"_qs, false, std::move(body));
    co_return signedIn(answer);
}

QCoro::Task<Json> ApiClient::logout(int timeoutMs)
{
    // Any sign-in refresh already running finishes first. The request is then built directly
    // rather than through send, so dispatch can use this call's own short `timeoutMs`.
    co_await awaitReauth();
    auto out = std::make_shared<Outgoing>();
    out->request = request(u"/auth/logout"_qs, true, false);
    out->method = "POST";
    Json answer = co_await dispatch(out, timeoutMs);
    // Reached only after dispatch has returned an answer, so a failed sign-out throws past this
    // line and leaves the online state as it was.
    setOnline(true);
    ++m_writeCount;
    // Reduced to an empty object when the answer is not an object, as send does.
    co_return answer.is_object() ? answer : Json::object();
}

QCoro::Task<SessionInfo> ApiClient::me()
{
    // As at sign-in: an answer that names no user is a failure, never a user with id 0.
    const Json answer = co_await sendRaw("GET", u"/me"_qs);
    if (!SessionInfo::namesUser(answer))
        throw unreadableAnswer();
    co_return SessionInfo::fromJson(answer);
}

QCoro::Task<Json> ApiClient::menusRaw()
{
    co_return co_await sendRaw("GET", u"/menus"_qs);
}

QCoro::Task<QString> ApiClient::registerDevice(std::optional<QString> deviceName, QString pin)
{
    Json body = {{"pin", utf8(pin)}};
    if (deviceName)
        body["device_name"] = utf8(*deviceName);
    // A device is registered under the current token (auth on), with "device_name" sent only when
    // given.
    Json answer = co_await send("POST", u"/device"_qs, true, std::move(body));
    // Without a secret the device could never unlock: a 2xx answer lacking it is a failure.
    const Json* secret = jr::find(answer, "device_secret");
    // A secret that is missing, not text or empty is refused, so callers never keep an empty
    // secret.
    if (!secret || !secret->is_string() || secret->get_ref<const std::string&>().empty())
        throw unreadableAnswer();
    co_return QString::fromStdString(secret->get<std::string>());
}

QCoro::Task<Json> ApiClient::changePin(QString currentPin, QString pin)
{
    Json body = {{"current_pin", utf8(currentPin)}, {"pin", utf8(pin)}};
    co_return co_await send("PUT", u"/device/pin"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::setBiometric(bool enabled)
{
    Json body = {{"enabled", enabled}};
    co_return co_await send("PUT", u"/device/biometric"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::forgetDevice()
{
    co_return co_await send("DELETE", u"/device"_qs);
}

QCoro::Task<Json> ApiClient::deleteAccount()
{
    Json body = {{"confirm", true}};
    co_return co_await send("POST", u"/account/delete"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::registerAccount(Json body)
{
    co_return co_await send("POST", u"/register"_qs, false, std::move(body));
}

QCoro::Task<QList<RegisterPackage>> ApiClient::registerPackages()
{
    // Sent without auth, since these are offered before an account exists. A missing or non-array
    // "packages" key gives an empty list, and elements that are not objects are skipped.
    Json answer = co_await send("GET", u"/register/packages"_qs, false);
    QList<RegisterPackage> out;
    if (const auto it = answer.find("packages"); it != answer.end() && it->is_array())
        for (const Json& element : *it)
            if (element.is_object())
                out.append(RegisterPackage::fromJson(element));
    co_return out;
}

QCoro::Task<Profile> ApiClient::profile()
{
    co_return Profile::fromJson(co_await send("GET", u"/profile"_qs));
}

QCoro::Task<Profile> ApiClient::updateProfile(QString name, QString username, QString email, QString phone)
{
    Json body = {{"name", utf8(name)}, {"username", utf8(username)}, {"email", utf8(email)}, {"phone", utf8(phone)}};
    const Json answer = co_await send("PUT", u"/profile"_qs, true, std::move(body));
    // Parsed before storing, so the "/me" entry below can take the user as Profile read it.
    Profile profile = Profile::fromJson(answer);
    // Cache-first readers of "/profile" and "/me" would otherwise show the old values until
    // their next revalidation (and a save from them would undo this one).
    // Stored as the newest answer: a read that started before the save and answers after it
    // must not bring the old values back.
    if (userId) {
        // Each store takes its own new ticket, higher than any fetch started before the save.
        storeNewest(*userId, u"/profile"_qs, answer, ++m_fetchTicket);
        // Only an existing cached "/me" object is patched. Its "user" member is replaced and its
        // other keys are kept.
        if (std::optional<Json> me = m_cache.read(*userId, u"/me"_qs); me && me->is_object()) {
            (*me)["user"] = profile.user.toJson();
            storeNewest(*userId, u"/me"_qs, *me, ++m_fetchTicket);
        }
    }
    co_return profile;
}

QCoro::Task<Json> ApiClient::changePassword(QString currentPassword, QString password, QString confirmation)
{
    Json body = {{"current_password", utf8(currentPassword)}, {"password", utf8(password)},
                 {"password_confirmation", utf8(confirmation)}};
    co_return co_await send("PUT", u"/profile/password"_qs, true, std::move(body));
}

QCoro::Task<ApiCredentials> ApiClient::integration()
{
    co_return ApiCredentials::fromJson(co_await send("GET", u"/integration"_qs));
}

QCoro::Task<QString> ApiClient::regenerateApiKey()
{
    Json answer = co_await send("POST", u"/integration/regenerate-key"_qs);
    co_return jr::text(answer, "api_key");
}

QCoro::Task<SystemUserList> ApiClient::systemUsers()
{
    co_return SystemUserList::fromJson(co_await send("GET", u"/system-users"_qs));
}

QCoro::Task<Json> ApiClient::saveSystemUser(std::optional<qint64> id, QString name, QString username, QString email,
                                            QString phone, QString status, QString password, QString confirmation,
                                            bool passwordResetRequired)
{
    Json body = {{"name", utf8(name)}, {"username", utf8(username)}, {"email", utf8(email)},
                 {"phone", utf8(phone)}, {"status", utf8(status)}};
    if (!password.isEmpty()) {
        body["password"] = utf8(password);
        body["password_confirmation"] = utf8(confirmation);
    }
    // Always sent, whether the request creates or updates a user and whether or not a password is
    // given.
    body["password_reset_required"] = passwordResetRequired;
    // An id selects PUT on "/system-users/<id>"; no id selects POST on the collection.
    if (id)
        co_return co_await send("PUT", u"/system-users/"_qs + idText(*id), true, std::move(body));
    co_return co_await send("POST", u"/system-users"_qs, true, std::move(body));
}

QCoro::Task<Json> ApiClient::notificationsRaw()
{
    co_return co_await sendRaw("GET", u"/notifications"_qs);
}

QCoro::Task<QList<AppNotice>> ApiClient::notifications()
{
    // Same request as notificationsRaw, read into notices by AppNotice::list.
    co_return AppNotice::list(co_await sendRaw("GET", u"/notifications"_qs));
}

// ---- dashboard and analytics ----

QCoro::Task<DashboardOverview> ApiClient::dashboardOverview()
{
    co_return DashboardOverview::fromJson(co_await send("GET", u"/dashboard/overview"_qs));
}

QCoro::Task<QList<ActivityRow>> ApiClient::dashboardActivity()
{
    co_return ActivityRow::listFromJson(co_await sendRaw("GET", u"/dashboard/activity"_qs));
}

QCoro::Task<SendChart> ApiClient::dashboardChart(int days)
{
    // `days` is not checked here; for example, 30 gives "/dashboard/chart?days=30".
    co_return SendChart::fromJson(co_await send("GET", u"/dashboard/chart?days="_qs + QString::number(days)));
}

QCoro::Task<DeliveryStatus> ApiClient::deliveryStatus(int days)
{
    co_return DeliveryStatus::fromJson(co_await send("GET", u"/dashboard/delivery-status?days="_qs + QString::number(days)));
}

QCoro::Task<Analytics> ApiClient::analytics(int days)
{
    co_return Analytics::fromJson(co_await send("GET", u"/analytics/overview?days="_qs + QString::number(days)));
}

// ---- SMS ----

QCoro::Task<SenderOptions> ApiClient::senders()
{
    co_return SenderOptions::fromJson(co_await send("GET", u"/sms/senders"_qs));
}

QCoro::Task<SendResult> ApiClient::sendSms(QString message, QString phone, bool promotional, qint64 senderId)
{
    Json body = {{"phone_number", utf8(phone)}, {"sender_id", senderId}, {"message", utf8(message)}};
    // The promotional flag selects the endpoint; the body is the same for both.
    const QString path = promotional ? u"/sms/send/promotional"_qs : u"/sms/send/transactional"_qs;
    co_return SendResult::fromJson(co_await send("POST", path, true, std::move(body)));
}

QCoro::Task<ScheduleMeta> ApiClient::scheduleMeta()
{
    co_return ScheduleMeta::fromJson(co_await send("GET", u"/sms/schedule/meta"_qs));
}

QCoro::Task<QString> ApiClient::schedule(QString date, qint64 groupId, QString message, qint64 senderId, QString timeSlot)
{
    Json body = {{"group_id", groupId}, {"sender_id", senderId}, {"message", utf8(message)},
                 {"sch_date", utf8(date)}, {"sch_time", utf8(timeSlot)}};
    Json answer = co_await send("POST", u"/sms/schedule"_qs, true, std::move(body));
    // The service's "message" is shown when it has one, else the fixed success text.
    co_return messageOr(answer, u"Successfully scheduled."_qs);
}

QCoro::Task<QList<ScheduledSms>> ApiClient::schedules()
{
    co_return ScheduledSms::list(co_await sendRaw("GET", u"/sms/schedule"_qs));
}

QString ApiClient::historyPath(qint64 page, const QString& range, const QString& search,
                               const std::optional<QString>& status)
{
    // Pairs go in a fixed order: page, then range, then status, then search. A status holding an
    // empty text is dropped just like a missing one. Being static, the same path can be built
    // without a request.
    QList<QPair<QString, QString>> pairs{{u"page"_qs, QString::number(page)}, {u"range"_qs, range}};
    if (status && !status->isEmpty())
        pairs.append({u"status"_qs, *status});
    if (!search.isEmpty())
        pairs.append({u"search"_qs, search});
    return u"/sms/history?"_qs + query(pairs);
}

QCoro::Task<HistoryPage> ApiClient::history(qint64 page, QString range, QString search, std::optional<QString> status)
{
    co_return HistoryPage::fromJson(co_await send("GET", historyPath(page, range, search, status)));
}

// ---- contacts and groups ----

QCoro::Task<QList<Contact>> ApiClient::contacts()
{
    co_return Contact::list(co_await sendRaw("GET", u"/contacts"_qs));
}

QCoro::Task<QString> ApiClient::addContact(QString phone)
{
    Json body = {{"phone_number", utf8(phone)}};
    co_return messageOr(co_await send("POST", u"/contacts"_qs, true, std::move(body)), u"Contact added."_qs);
}

QCoro::Task<Json> ApiClient::deleteContact(qint64 id)
{
    co_return co_await send("DELETE", u"/contacts/"_qs + idText(id));
}

QCoro::Task<QString> ApiClient::uploadContacts(PickedUpload file)
{
    // "contact_file" is the multipart field name the service reads; group uploads use the same
    // name.
    FormFiles files{{u"contact_file"_qs, std::move(file)}};
    co_return messageOr(co_await upload(u"/contacts/bulk"_qs, std::move(files)), u"Contacts uploaded."_qs);
}

QCoro::Task<QList<ContactGroupRow>> ApiClient::contactGroups()
{
    co_return ContactGroupRow::list(co_await sendRaw("GET", u"/contact-groups"_qs));
}

QCoro::Task<ContactGroupDetail> ApiClient::contactGroup(qint64 id)
{
    co_return ContactGroupDetail::fromJson(co_await send("GET", u"/contact-groups/"_qs + idText(id)));
}

QCoro::Task<QString> ApiClient::createGroup(QString name, QList<qint64> contactIds)
{
    Json ids = Json::array();
    for (const qint64 id : contactIds)
        ids.push_back(id);
    Json body = {{"name", utf8(name)}, {"contact_ids", std::move(ids)}};
    co_return messageOr(co_await send("POST", u"/contact-groups"_qs, true, std::move(body)), kGroupCreated);
}

QCoro::Task<QString> ApiClient::createGroupFromFile(QString name, PickedUpload file)
{
    // The group name is sent as a plain form field, ahead of the file.
    FormFields fields{{u"name"_qs, std::move(name)}};
    FormFiles files{{u"contact_file"_qs, std::move(file)}};
    co_return messageOr(co_await upload(u"/contact-groups/bulk"_qs, std::move(files), std::move(fields)), kGroupCreated);
}

QCoro::Task<Json> ApiClient::deleteContactGroup(qint64 id)
{
    co_return co_await send("DELETE", u"/contact-groups/"_qs + idText(id));
}

// ---- sender IDs and fees ----

QCoro::Task<QList<SenderIdItem>> ApiClient::senderIdList()
{
    co_return SenderIdItem::list(co_await sendRaw("GET", u"/sender-ids"_qs));
}

QCoro::Task<SenderIdRequestResult> ApiClient::requestSenderIds(QList<SenderIdRequest> requests, PickedUpload nocFile)
{
    FormFields fields;
    // SenderIdRequest::formFields flattens every request into name/value pairs, which are copied
    // into the upload's field list.
    for (const auto& [name, value] : SenderIdRequest::formFields(requests))
        fields.emplace_back(name, value);
    FormFiles files{{u"noc_file"_qs, std::move(nocFile)}};
    co_return SenderIdRequestResult::fromJson(co_await upload(u"/sender-ids"_qs, std::move(files), std::move(fields)));
}

QCoro::Task<FeeInfo> ApiClient::senderIdFeeInfo()
{
    co_return FeeInfo::fromJson(co_await send("GET", u"/sender-id-fees/info"_qs));
}

QCoro::Task<FeeInvoice> ApiClient::senderIdInvoice(qint64 invoiceId)
{
    co_return FeeInvoice::fromJson(co_await send("GET", u"/sender-id-fees/invoices/"_qs + idText(invoiceId)));
}

QCoro::Task<QString> ApiClient::uploadSenderIdSlip(qint64 invoiceId, PickedUpload slip, QString note)
{
    FormFields fields;
    addNote(fields, note);
    FormFiles files{{u"slip"_qs, std::move(slip)}};
    const QString path = u"/sender-id-fees/invoices/"_qs + idText(invoiceId) + u"/slip"_qs;
    co_return messageOr(co_await upload(path, std::move(files), std::move(fields)), kSlipUploaded);
}

QCoro::Task<std::optional<FeeInvoice>> ApiClient::setupFee()
{
    Json answer = co_await send("GET", u"/setup-fee"_qs);
    // No "invoice" object, whether the key is missing or holds another type, means no fee is owed.
    // When one is present, FeeInvoice::fromJson reads the whole answer rather than only that
    // member.
    const auto it = answer.find("invoice");
    if (it == answer.end() || !it->is_object())
        co_return std::nullopt;
    co_return FeeInvoice::fromJson(answer);
}

QCoro::Task<QString> ApiClient::uploadSetupFeeSlip(PickedUpload slip, QString note)
{
    FormFields fields;
    addNote(fields, note);
    FormFiles files{{u"slip"_qs, std::move(slip)}};
    co_return messageOr(co_await upload(u"/setup-fee/slip"_qs, std::move(files), std::move(fields)), kSlipUploaded);
}

// ---- billing and recharge ----

QCoro::Task<BillingSummary> ApiClient::billing()
{
    co_return BillingSummary::fromJson(co_await send("GET", u"/billing"_qs));
}

QCoro::Task<QList<qint64>> ApiClient::rechargePackages()
{
    Json answer = co_await send("GET", u"/billing/recharge/packages"_qs);
    QList<qint64> out;
    const Json* packages = jr::find(answer, "packages");
    // A missing key is an empty offer, but a key that is present and not a list is a RecordError,
    // which callers receive unchanged.
    if (!packages)
        co_return out;
    if (!packages->is_array())
        throw RecordError("\"packages\" is not a list");
    for (const Json& element : *packages) {
        qint64 amount = 0;
        // Whole numbers are read directly; other numbers go through truncateClamped; anything else
        // is read as text, so " 250 " gives 250 and "abc" gives 0.
        if (element.is_number_integer() || element.is_number_unsigned()) {
            amount = jr::toTruncated(element);
        } else if (element.is_number()) {
            amount = jr::truncateClamped(element.get<double>());
        } else {
            bool ok = false;
            const qint64 parsed = jr::textOf(element).trimmed().toLongLong(&ok);
            amount = ok ? parsed : 0;
        }
        // Only positive amounts are kept, so zero, negatives and unreadable entries drop out while
        // the order of the rest is preserved.
        if (amount > 0)
            out.append(amount);
    }
    co_return out;
}

QCoro::Task<RechargeCheckout> ApiClient::rechargeCheckout(qint64 amount)
{
    Json body = {{"amount", amount}};
    co_return RechargeCheckout::fromJson(co_await send("POST", u"/billing/recharge/checkout"_qs, true, std::move(body)));
}

QCoro::Task<RechargeStatus> ApiClient::rechargeStatus(QString orderId)
{
    // The order id comes from the gateway's fields: it must stay one path segment.
    const std::optional<QString> segment = encodePathSegment(orderId);
    if (!segment)
        throw ApiException(u"Something went wrong. Please try again."_qs);
    co_return RechargeStatus::fromJson(co_await send("GET", u"/billing/recharge/status/"_qs + *segment));
}

QCoro::Task<RechargeBankInfo> ApiClient::rechargeBankInfo()
{
    co_return RechargeBankInfo::fromJson(co_await send("GET", u"/billing/recharge/bank"_qs));
}

QCoro::Task<QString> ApiClient::uploadRechargeSlip(PickedUpload slip, QString note, double amount)
{
    // Two fixed decimals, so 1500 is sent as "1500.00" and 99.5 as "99.50".
    FormFields fields{{u"amount"_qs, QString::number(amount, 'f', 2)}};
    addNote(fields, note);
    FormFiles files{{u"slip"_qs, std::move(slip)}};
    co_return messageOr(co_await upload(u"/billing/recharge/slip"_qs, std::move(files), std::move(fields)), kSlipUploaded);
}

}
