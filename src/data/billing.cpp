/*
 * Turns decoded billing answers into plain records and answers yes/no questions about them. Each
 * fromJson builds a default record and fills it field by field through the jr readers. List
 * members such as "transactions" and "recent" are read by calling the element type's own fromJson
 * on each object the strict reader yields, in the given order. The status tests compare optional
 * texts against the fixed words declared with the records, and the records share no state.
 */
#include "data/billing.h"

namespace vornix::data::billing {

// ---------------------------------------------------------------- Recharge

Recharge Recharge::fromJson(const Json& json) {
    Recharge r;
    r.amount = jr::number(json, "amount");
    r.invoiceNumber = jr::optText(json, "invoice_number");
    r.paymentDate = jr::date(json, "payment_date");
    r.balanceBefore = jr::numberOrNone(json, "balance_before");
    r.balanceAfter = jr::numberOrNone(json, "balance_after");
    r.description = jr::optText(json, "description");
    r.referenceId = jr::optText(json, "reference_id");
    r.createdAt = jr::date(json, "created_at");
    return r;
}

QString Recharge::searchText() const {
    QStringList parts;
    if (invoiceNumber) parts.push_back(*invoiceNumber);
    if (description) parts.push_back(*description);
    if (referenceId) parts.push_back(*referenceId);
    // The amount always comes last, fixed to two decimals whatever its size: 1500 gives "1500.00"
    // and 0.5 gives "0.50".
    parts.push_back(QString::number(amount, 'f', 2));
    // Lowering runs over the whole joined text, so invoice and reference codes lose their case
    // too: "INV-7" searches as "inv-7".
    return parts.join(QLatin1Char(' ')).toLower();
}

// ---------------------------------------------------------------- BillingSummary

BillingSummary BillingSummary::fromJson(const Json& json) {
    BillingSummary b;
    b.balance = jr::number(json, "balance");
    b.accountType = jr::optText(json, "account_type");
    b.status = jr::optText(json, "status");
    b.ratePerSms = jr::numberOrNone(json, "rate_per_sms");
    b.totalRecharged = jr::number(json, "total_recharged");
    // Each yielded pointer is dereferenced and read on its own, and the list keeps the service's
    // order.
    for (const Json* e : jr::strictObjects(json, "transactions")) b.transactions.push_back(Recharge::fromJson(*e));
    return b;
}

bool BillingSummary::active() const {
    // A missing status is not active, and the match is exact: "Active" gives false.
    return status && *status == QLatin1String("active");
}

// ---------------------------------------------------------------- RechargeCheckout

RechargeCheckout RechargeCheckout::fromJson(const Json& json) {
    RechargeCheckout c;
    c.checkoutUrl = jr::text(json, "checkout_url");
    // Kept as a raw Json value rather than converted, so toJson can hand the same fields back.
    c.fields = jr::strictObject(json, "fields"); // member order and values as decoded
    return c;
}

QString RechargeCheckout::orderId() const {
    return jr::text(fields, "order_id");
}

Json RechargeCheckout::toJson() const {
    Json j = Json::object();
    j["checkout_url"] = checkoutUrl.toStdString();
    j["fields"] = fields;
    return j;
}

// ---------------------------------------------------------------- RechargeStatus

RechargeStatus RechargeStatus::fromJson(const Json& json) {
    RechargeStatus s;
    s.status = jr::optText(json, "status");
    s.amount = jr::numberOrNone(json, "amount");
    s.balanceAfter = jr::numberOrNone(json, "balance_after");
    s.invoiceNumber = jr::optText(json, "invoice_number");
    s.gatewayStatusCode = jr::optText(json, "gateway_status_code");
    s.gatewayStatusMessage = jr::optText(json, "gateway_status_message");
    return s;
}

namespace {

bool is(const std::optional<QString>& v, QStringView text) {
    // A missing value equals no text, so every test built on this helper is false when its field
    // is none.
    return v && *v == text;
}

} // namespace

bool RechargeStatus::paid() const {
    return is(status, kStatusPaid);
}

bool RechargeStatus::failed() const {
    return is(status, kStatusFailed) || is(status, kStatusCancelled) || is(gatewayStatusCode, kGatewayCancelled) ||
           is(gatewayStatusCode, kGatewayFailed) || is(gatewayStatusCode, kGatewayChargedBack);
}

bool RechargeStatus::cancelled() const {
    // Every case that makes this true also makes failed() true, since both of its checks appear
    // there too.
    return is(gatewayStatusCode, kGatewayCancelled) || is(status, kStatusCancelled);
}

// ---------------------------------------------------------------- RechargeSlip

RechargeSlip RechargeSlip::fromJson(const Json& json) {
    RechargeSlip s;
    s.amount = jr::number(json, "amount");
    // Status is plain text, not optional, so a slip without one is simply never pending.
    s.status = jr::text(json, "status");
    s.invoiceNumber = jr::optText(json, "invoice_number");
    s.uploadedAt = jr::date(json, "uploaded_at");
    s.reviewNote = jr::optNonBlankText(json, "review_note");
    return s;
}

// ---------------------------------------------------------------- RechargeBankInfo

RechargeBankInfo RechargeBankInfo::fromJson(const Json& json) {
    RechargeBankInfo b;
    b.bankAccount = BankAccount::fromJson(jr::strictObject(json, "bank_account"));
    b.minAmount = jr::number(json, "min_amount");
    b.maxAmount = jr::number(json, "max_amount");
    const Json& rules = jr::strictObject(json, "slip_rules");
    b.maxKb = slipMaxKb(rules);
    b.mimes = slipExtensions(rules);
    for (const Json* e : jr::strictObjects(json, "recent")) b.recent.push_back(RechargeSlip::fromJson(*e));
    return b;
}

bool RechargeBankInfo::hasPending() const {
    // Stops at the first pending slip; an empty list gives false, and "Pending" in another case
    // does not count.
    for (const RechargeSlip& s : recent)
        if (s.status == kSlipPending) return true;
    return false;
}

} // namespace vornix::data::billing
