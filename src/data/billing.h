#pragma once

// Billing records.
//
// Reading rules: number (a JSON number, or numeric text, else 0, as a double);
// number or none (missing or null gives none, anything else read as number, so an
// unparsable text gives 0); text or none; date or none (zone-less local, Z/offsets
// as UTC instants). The nested values "transactions", "fields", "bank_account",
// "slip_rules", "slip_rules.mimes" and "recent" are STRICT: missing or null reads as
// empty, another JSON type throws RecordError; of a list only the object elements
// are read.
//
// The billing `Recharge` is distinct from analytics::Recharge; each
// lives in its own namespace.

#include "data/json_read.h"
#include "data/sender_ids.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vornix::data::billing {

// Recharge-status words of the service, and PayHere's gateway codes for a payment
// that was cancelled, failed or charged back.
inline constexpr QStringView kStatusPaid = u"paid";
inline constexpr QStringView kStatusFailed = u"failed";
inline constexpr QStringView kStatusCancelled = u"cancelled";
inline constexpr QStringView kGatewayCancelled = u"-1";
inline constexpr QStringView kGatewayFailed = u"-2";
inline constexpr QStringView kGatewayChargedBack = u"-3";
// Bank-slip statuses: "pending", "approved", "rejected".
inline constexpr QStringView kSlipPending = u"pending";

// One element of `BillingSummary::transactions` (its "id" is not kept).
struct Recharge {
    double amount = 0;                       // "amount": the rupees added
    std::optional<QString> invoiceNumber;    // "invoice_number"
    std::optional<QDateTime> paymentDate;    // "payment_date"
    std::optional<double> balanceBefore;     // "balance_before"
    std::optional<double> balanceAfter;      // "balance_after"
    std::optional<QString> description;      // "description"
    std::optional<QString> referenceId;      // "reference_id": the payment reference
    std::optional<QDateTime> createdAt;      // "created_at"

    static Recharge fromJson(const Json& json);

    // Invoice number, description and reference (those present), then the amount with
    // two decimals and no separators, joined by single blanks, all in lower case:
    // "inv-7 ph123 1500.00".
    QString searchText() const;
};

// The answer of GET "/billing".
struct BillingSummary {
    double balance = 0;                   // "balance"
    std::optional<QString> accountType;   // "account_type"
    std::optional<QString> status;        // "status" ("active" in good standing)
    std::optional<double> ratePerSms;     // "rate_per_sms"
    double totalRecharged = 0;            // "total_recharged"
    QList<Recharge> transactions;         // "transactions", in the service's order (first is latest)

    static BillingSummary fromJson(const Json& json);
    // `status` is exactly "active" (none is not active).
    bool active() const;
};

// The answer of POST "/billing/recharge/checkout".
struct RechargeCheckout {
    QString checkoutUrl; // "checkout_url", "" when none
    // "fields" (strict object): the gateway's form fields in the service's member order,
    // every value exactly as decoded (text, number, boolean, object, list or null).
    Json fields = Json::object();

    static RechargeCheckout fromJson(const Json& json);
    // The text form of fields["order_id"] (9001 gives "9001"); "" when missing or null.
    QString orderId() const;
    // {"checkout_url": text, "fields": the map as read}, in this order.
    Json toJson() const;
};

// The answer of GET "/billing/recharge/status/{order id}" ("found" is not kept).
struct RechargeStatus {
    std::optional<QString> status;              // "status": "paid", "failed", "cancelled", ...
    std::optional<double> amount;               // "amount"
    std::optional<double> balanceAfter;         // "balance_after"
    std::optional<QString> invoiceNumber;       // "invoice_number"
    std::optional<QString> gatewayStatusCode;   // "gateway_status_code", as text (-2 gives "-2")
    std::optional<QString> gatewayStatusMessage; // "gateway_status_message"

    static RechargeStatus fromJson(const Json& json);
    // status is "paid".
    bool paid() const;
    // status is "failed" or "cancelled", or the gateway code is "-1", "-2" or "-3".
    // `paid` and `failed` can both be true; callers test `paid` first.
    bool failed() const;
    // The gateway code is "-1", or status is "cancelled".
    bool cancelled() const;
};

// One bank slip that this account uploaded earlier.
struct RechargeSlip {
    double amount = 0;                   // "amount"
    QString status;                      // "status", "" when none
    std::optional<QString> invoiceNumber; // "invoice_number"
    std::optional<QDateTime> uploadedAt; // "uploaded_at"
    std::optional<QString> reviewNote;   // none when missing, null or blank; else untrimmed

    static RechargeSlip fromJson(const Json& json);
};

// The answer of GET "/billing/recharge/bank".
struct RechargeBankInfo {
    BankAccount bankAccount;          // "bank_account" (strict object)
    double minAmount = 0;             // "min_amount"
    double maxAmount = 0;             // "max_amount"
    qint64 maxKb = kDefaultSlipMaxKb; // "slip_rules" > "max_kb" (KB of 1,024 bytes), 0 gives 5120
    QStringList mimes;                // "slip_rules" > "mimes": extensions without the dot, lower case
    QList<RechargeSlip> recent;       // "recent"

    static RechargeBankInfo fromJson(const Json& json);
    // Any slip in `recent` has the status exactly "pending".
    bool hasPending() const;
};

} // namespace vornix::data::billing

namespace vornix::data {
// The billing records whose names are unique in the data layer; `Recharge` stays
// qualified (billing::Recharge vs analytics::Recharge).
using billing::BillingSummary;
using billing::RechargeBankInfo;
using billing::RechargeCheckout;
using billing::RechargeSlip;
using billing::RechargeStatus;
} // namespace vornix::data
