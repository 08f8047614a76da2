#pragma once

// Sender-ID records and bank-slip payment, and the picked upload.
//
// Reading rules: texts (missing or null gives the default), lenient numbers
// (identifiers too: a number or numeric text, truncated, else 0), optional texts,
// dates (zone-less local, Z/offsets as UTC instants). FeeInvoice is STRICT about
// "invoice", "bank_account", "slip_rules" (objects) and "mimes" (a list): missing or
// null reads as empty or the default, another JSON type throws RecordError.

#include "data/json_read.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vornix::data {

// The size of `bytes` as an upload shows it: below 1,048,576 bytes, bytes / 1024 with no
// decimals, halves up, then " KB"; from 1,048,576 bytes on, bytes / 1,048,576 with two decimals,
// then " MB". No thousands separators. 1,536 bytes gives "2 KB", 1,048,576 gives "1.00 MB".
QString sizeLabel(qint64 bytes);

// The file that every upload carries, held whole in memory from the
// moment it is picked until the upload that sends it. Never parsed by the client.
struct PickedUpload {
    QString name;     // the file's name with its extension
    QByteArray bytes; // the whole content

    // The text after the last "." of `name`, in lower case; "" when there is no "."
    // (and when the name ends in "."). "Report.Final.CSV" gives "csv".
    QString extension() const;
    // `extension()` equals "pdf".
    bool isPdf() const;
    // `sizeLabel` of the content's size.
    QString sizeLabel() const;
};

// Sender-ID statuses that the service sends ("pending" is also the reader's default).
inline constexpr QStringView kSenderIdActive = u"active";
inline constexpr QStringView kSenderIdPending = u"pending";
inline constexpr QStringView kSenderIdSuspended = u"suspended";
inline constexpr QStringView kSenderIdRejected = u"rejected";

// Sender-ID message types, as sent in a request.
inline constexpr QStringView kSenderTypeTransactional = u"Transactional";
inline constexpr QStringView kSenderTypePromotional = u"Promotional";

// Bank-slip defaults shared with the billing records: the limit in KB
// (of 1,024 bytes) when the service gives 0 or nothing, and the allowed extensions
// when it gives no list.
inline constexpr qint64 kDefaultSlipMaxKb = 5120;
QStringList defaultSlipExtensions(); // "jpg", "jpeg", "png", "webp", "pdf"
// The two members of a "slip_rules" object (already read as an object): "max_kb"
// lenient and truncated, 0 (also missing or unparsable) giving 5120, any other value
// kept; "mimes" a strict list (missing or null gives the defaults, an empty list stays
// empty, a non-list throws RecordError), each element's text form in lower case.
qint64 slipMaxKb(const Json& slipRules);
QStringList slipExtensions(const Json& slipRules);

// A short reference to a fee invoice, inside list items and request answers.
struct FeeInvoiceRef {
    qint64 id = 0;         // "id", lenient, truncated
    QString invoiceNumber; // "invoice_number"
    double amount = 0;     // "amount", rupees
    QString status;        // "status"

    static FeeInvoiceRef fromJson(const Json& json);
    // True unless `status` is exactly "paid" or exactly "cancelled".
    bool unpaid() const;
    bool operator==(const FeeInvoiceRef&) const = default;
};

// One sender ID of the account (GET "/sender-ids"); its "id" is read and not kept.
struct SenderIdItem {
    QString senderId;                    // "sender_id"
    QString type;                        // "type" ("Transactional" or "Promotional")
    QString status = kSenderIdPending.toString(); // "status", "pending" when missing or null
    std::optional<QString> description;  // optional non-blank text, kept untrimmed
    std::optional<QString> nocFileUrl;   // "noc_file_url", none when missing or null
    std::optional<FeeInvoiceRef> invoice; // "invoice", only when a JSON object
    std::optional<QDateTime> approvedAt; // "approved_at"
    std::optional<QDateTime> createdAt;  // "created_at"

    static SenderIdItem fromJson(const Json& json);
    // The whole answer: a list's object elements in order; any other value gives none.
    static QList<SenderIdItem> list(const Json& value);
    // An invoice is present and unpaid.
    bool feeDue() const;
    bool operator==(const SenderIdItem&) const = default;
};

// The account's sender-ID fee terms (GET "/sender-id-fees/info").
struct FeeInfo {
    double feePerSenderId = 0;     // "fee_per_sender_id"
    qint64 freeRemaining = 0;      // "free_remaining", truncated
    std::optional<QString> package; // "package", none when missing or null

    static FeeInfo fromJson(const Json& json);
    // (count - freeRemaining) clamped to 0 .. count, times feePerSenderId.
    double feeFor(qint64 count) const;
};

// One sender ID to request; built by the request page, never read from JSON.
struct SenderIdRequest {
    QString senderId;    // trimmed, as typed
    QString type;        // "Transactional" or "Promotional"
    QString description; // trimmed; may be empty

    // The multipart text fields of a request, in order: for each request i,
    // "sender_ids[i][sender_id]", "sender_ids[i][type]" and, only when the
    // description is not empty, "sender_ids[i][description]". (The NOC document is
    // the file part "noc_file".)
    static QList<QPair<QString, QString>> formFields(const QList<SenderIdRequest>& requests);
};

// The answer of a sender-ID request; "free_count" is read and not kept.
struct SenderIdRequestResult {
    QString message;                      // "message"
    std::optional<FeeInvoiceRef> invoice; // "invoice", only when a JSON object

    static SenderIdRequestResult fromJson(const Json& json);
};

// The service's account for bank transfers.
struct BankAccount {
    QString accountName;   // "account_name"
    QString bankName;      // "bank_name"
    QString branch;        // "branch"
    QString accountNumber; // "account_number"

    static BankAccount fromJson(const Json& json);
    bool operator==(const BankAccount&) const = default;
};

// The bank slip uploaded for an invoice.
struct SlipState {
    QString status;                     // "status"
    std::optional<QDateTime> uploadedAt; // "uploaded_at"
    std::optional<QString> reviewNote;  // optional non-blank text, untrimmed

    bool pending() const;  // status is exactly "pending"
    bool rejected() const; // status is exactly "rejected"
    bool operator==(const SlipState&) const = default;
};

// One fee invoice with what its payment page needs (GET "/sender-id-fees/invoices/"
// and the id, and GET "/setup-fee").
struct FeeInvoice {
    FeeInvoiceRef invoice;              // "invoice" (strict object; missing reads id 0, status "")
    QString senderIds;                  // "invoice" -> "sender_ids"
    BankAccount bankAccount;            // "bank_account" (strict object)
    std::optional<SlipState> slip;      // "slip", only when a JSON object
    qint64 maxKb = kDefaultSlipMaxKb;   // "slip_rules" -> "max_kb", 0 gives 5120
    QStringList mimes;                  // "slip_rules" -> "mimes" (strict list), lower case
    std::optional<QString> packageLabel; // "package" -> "label" when "package" is an object

    static FeeInvoice fromJson(const Json& json);
    bool operator==(const FeeInvoice&) const = default;
};

} // namespace vornix::data
