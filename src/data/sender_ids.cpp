/*
 * Turns the service's sender-ID and fee JSON into plain records through the jr readers, and builds
 * the multipart fields of a sender-ID request. The shared slip helpers give the upload size limit
 * and the allowed extensions, and fall back to defaults when the service gives none. Fee invoices
 * read their nested objects through the strict readers, while list items and request answers take
 * an invoice only when it is an object.
 */
#include "data/sender_ids.h"

#include <algorithm>

namespace vornix::data {

// ---------------------------------------------------------------- PickedUpload

QString PickedUpload::extension() const {
    // A dot at position 0 still counts, so ".pdf" gives "pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QString();
    return name.mid(dot + 1).toLower();
}

bool PickedUpload::isPdf() const {
    return extension() == QLatin1String("pdf");
}

QString PickedUpload::sizeLabel() const { return data::sizeLabel(bytes.size()); }

QString sizeLabel(qint64 n) {
    // Negative sizes are clamped to 0, so the label never shows a minus sign.
    n = std::max<qint64>(n, 0);
    constexpr qint64 kMiB = 1048576;
    // Adding 512 before the integer division rounds halves up: 1,535 bytes gives 2047 / 1024 = 1,
    // so "1 KB", and 1,048,575 bytes gives "1024 KB".
    if (n < kMiB) return QString::number((n + 512) / 1024) + QStringLiteral(" KB");
    // 1,572,864 bytes gives 1.5, shown as "1.50 MB".
    return QString::number(double(n) / double(kMiB), 'f', 2) + QStringLiteral(" MB");
}

// ---------------------------------------------------------------- shared

QStringList defaultSlipExtensions() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("pdf")};
}

qint64 slipMaxKb(const Json& slipRules) {
    const qint64 maxKb = jr::truncated(slipRules, "max_kb");
    // The truncated read gives 0 for a missing or non-numeric value as well, so all of these fall
    // back to the default.
    return maxKb == 0 ? kDefaultSlipMaxKb : maxKb;
}

QStringList slipExtensions(const Json& slipRules) {
    // Presence is checked before the strict read, so a missing key gives the defaults, while a
    // present list replaces them even when it is empty.
    if (!jr::find(slipRules, "mimes")) return defaultSlipExtensions();
    QStringList out = jr::texts(jr::strictList(slipRules, "mimes"));
    // Lower case matches extension(), which is also lower-cased, so "PDF" from the service still
    // allows "report.pdf".
    for (QString& m : out) m = m.toLower();
    return out;
}

// ---------------------------------------------------------------- FeeInvoiceRef

FeeInvoiceRef FeeInvoiceRef::fromJson(const Json& json) {
    FeeInvoiceRef r;
    r.id = jr::truncated(json, "id");
    r.invoiceNumber = jr::text(json, "invoice_number");
    r.amount = jr::number(json, "amount");
    r.status = jr::text(json, "status");
    return r;
}

bool FeeInvoiceRef::unpaid() const {
    // Only these two exact words count as settled; "", "Paid" or any unknown status counts as
    // unpaid.
    return status != QLatin1String("paid") && status != QLatin1String("cancelled");
}

// ---------------------------------------------------------------- SenderIdItem

namespace {

std::optional<FeeInvoiceRef> invoiceIfObject(const Json& json) {
    const Json* v = jr::find(json, "invoice");
    // A number, text or list in "invoice" is left unread, so it never fails the whole record.
    if (!v || !v->is_object()) return std::nullopt;
    return FeeInvoiceRef::fromJson(*v);
}

} // namespace

SenderIdItem SenderIdItem::fromJson(const Json& json) {
    SenderIdItem s;
    (void)jr::truncated(json, "id"); // read, not kept
    s.senderId = jr::text(json, "sender_id");
    s.type = jr::text(json, "type");
    s.status = jr::text(json, "status", kSenderIdPending.toString());
    s.description = jr::optNonBlankText(json, "description");
    s.nocFileUrl = jr::optText(json, "noc_file_url");
    s.invoice = invoiceIfObject(json);
    s.approvedAt = jr::date(json, "approved_at");
    s.createdAt = jr::date(json, "created_at");
    return s;
}

QList<SenderIdItem> SenderIdItem::list(const Json& value) {
    return jr::readObjects<SenderIdItem>(value, &SenderIdItem::fromJson);
}

bool SenderIdItem::feeDue() const {
    return invoice && invoice->unpaid();
}

// ---------------------------------------------------------------- FeeInfo

FeeInfo FeeInfo::fromJson(const Json& json) {
    FeeInfo f;
    f.feePerSenderId = jr::number(json, "fee_per_sender_id");
    f.freeRemaining = jr::truncated(json, "free_remaining");
    f.package = jr::optText(json, "package");
    return f;
}

// Example: count 5, freeRemaining 2 and a fee of 100 give 3 × 100 = 300; count 2 with
// freeRemaining 5 gives -3, clamped to 0, so 0.
double FeeInfo::feeFor(qint64 count) const {
    const qint64 hi = std::max<qint64>(count, 0);
    // Saturating subtraction: count and freeRemaining are both 64-bit service values.
    qint64 billable = 0;
    // On overflow, a positive freeRemaining means that count was far below zero, so nothing is
    // billable; otherwise freeRemaining is negative and the true difference is above the range, so
    // all of count is billed.
    if (__builtin_sub_overflow(count, freeRemaining, &billable))
        billable = freeRemaining > 0 ? 0 : hi;
    // The upper bound hi is count floored at 0, so a negative count always bills 0.
    billable = std::clamp<qint64>(billable, 0, hi);
    return double(billable) * feePerSenderId;
}

// ---------------------------------------------------------------- SenderIdRequest

QList<QPair<QString, QString>> SenderIdRequest::formFields(const QList<SenderIdRequest>& requests) {
    QList<QPair<QString, QString>> out;
    // Three fields per request is the most that any request adds.
    out.reserve(requests.size() * 3);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // The index comes from the list position, so the fields of one request share it: request 0
        // gives "sender_ids[0][sender_id]".
        const QString prefix = QStringLiteral("sender_ids[") + QString::number(i) + QStringLiteral("][");
        const SenderIdRequest& r = requests.at(i);
        out.push_back({prefix + QStringLiteral("sender_id]"), r.senderId});
        out.push_back({prefix + QStringLiteral("type]"), r.type});
        // An empty description is left out entirely rather than sent as an empty field.
        if (!r.description.isEmpty()) out.push_back({prefix + QStringLiteral("description]"), r.description});
    }
    return out;
}

// ---------------------------------------------------------------- SenderIdRequestResult

SenderIdRequestResult SenderIdRequestResult::fromJson(const Json& json) {
    SenderIdRequestResult r;
    r.message = jr::text(json, "message");
    r.invoice = invoiceIfObject(json);
    (void)jr::truncated(json, "free_count"); // read, not kept
    return r;
}

// ---------------------------------------------------------------- BankAccount

BankAccount BankAccount::fromJson(const Json& json) {
    BankAccount b;
    b.accountName = jr::text(json, "account_name");
    b.bankName = jr::text(json, "bank_name");
    b.branch = jr::text(json, "branch");
    b.accountNumber = jr::text(json, "account_number");
    return b;
}

// ---------------------------------------------------------------- SlipState

bool SlipState::pending() const { return status == QLatin1String("pending"); }
bool SlipState::rejected() const { return status == QLatin1String("rejected"); }

// ---------------------------------------------------------------- FeeInvoice

FeeInvoice FeeInvoice::fromJson(const Json& json) {
    FeeInvoice f;
    const Json& invoice = jr::strictObject(json, "invoice");
    f.invoice = FeeInvoiceRef::fromJson(invoice);
    // The sender IDs are read from the same "invoice" object as the reference.
    f.senderIds = jr::text(invoice, "sender_ids");
    f.bankAccount = BankAccount::fromJson(jr::strictObject(json, "bank_account"));

    // A missing or non-object "slip" leaves slip empty, which stands for no upload yet.
    if (const Json* slip = jr::find(json, "slip"); slip && slip->is_object()) {
        SlipState s;
        s.status = jr::text(*slip, "status");
        s.uploadedAt = jr::date(*slip, "uploaded_at");
        s.reviewNote = jr::optNonBlankText(*slip, "review_note");
        f.slip = s;
    }

    // The rules object is read strictly, and both helpers then read from it, so a wrong "mimes"
    // type still throws.
    const Json& rules = jr::strictObject(json, "slip_rules");
    f.maxKb = slipMaxKb(rules);
    f.mimes = slipExtensions(rules);

    // A "package" that is not an object leaves packageLabel empty instead of failing.
    if (const Json* pkg = jr::find(json, "package"); pkg && pkg->is_object())
        f.packageLabel = jr::optText(*pkg, "label");
    return f;
}

} // namespace vornix::data
