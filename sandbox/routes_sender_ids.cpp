// Sender IDs, their registration fees, the setup fee and bank slips for fee invoices.

#include "router.h"
#include "routes_common.h"

#include <QRegularExpression>
#include <QTimer>

#include <map>

namespace vornix::sandbox {
namespace {

// Charged in LKR for each requested sender ID beyond the customer's free allowance.
constexpr double feePerSenderId = 1000.0;
constexpr int maxPerRequest = 10;
constexpr qint64 nocMaxKb = 5120;
const QStringList nocExtensions{QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};

Json senderJson(const State& state, const Customer& c, const Sender& s)
{
    // An invoiceId of 0 means the sender has no fee invoice; the null Json stays in that case.
    Json invoice = nullptr;
    for (const FeeInvoice& i : c.invoices)
        if (s.invoiceId != 0 && i.id == s.invoiceId)
            invoice = feeInvoiceRefJson(i);
    return Json{{"id", s.id},
                {"sender_id", std8(s.senderId)},
                {"type", std8(s.type)},
                {"status", std8(s.status)},
                {"description", s.description.isEmpty() ? Json(nullptr) : Json(std8(s.description))},
                {"noc_file_url", s.hasNoc ? Json(std8(state.siteBase + QStringLiteral("/storage/noc/%1.pdf").arg(s.id))) : Json(nullptr)},
                {"invoice", invoice},
                {"approved_at", isoOrNull(s.approvedAt)},
                {"created_at", isoOrNull(s.createdAt)}};
}

Response list(Call& call)
{
    Json out = Json::array();
    for (const Sender& s : call.customer->senders)
        out.push_back(senderJson(call.state, *call.customer, s));
    return Response::json(out);
}

Response feeInfo(Call& call)
{
    return Response::json(Json{{"fee_per_sender_id", feePerSenderId},
                               {"free_remaining", std::max(0, call.customer->freeSenderIdsLeft)},
                               {"package", std8(call.customer->package.label)}});
}

Response requestSenderIds(Call& call)
{
    // Matches field names like sender_ids[3][type]. The index is one to three digits and the key
    // is one of three names; other fields are ignored.
    static const QRegularExpression fieldName(
        QRegularExpression::anchoredPattern(QStringLiteral("sender_ids\\[([0-9]{1,3})\\]\\[(sender_id|type|description)\\]")));
    // std::map keeps rows in numeric index order, so sender_ids[2] comes before sender_ids[10].
    // Indices need not be contiguous, and a later part with the same name overwrites an earlier
    // one.
    std::map<int, std::map<QString, QString>> rows;
    for (const Part& part : call.request.parts) {
        if (part.isFile)
            continue;
        const auto m = fieldName.match(QString::fromUtf8(part.name));
        if (m.hasMatch())
            rows[m.captured(1).toInt()][m.captured(2)] = QString::fromUtf8(part.data);
    }

    Customer& c = *call.customer;
    FieldErrors errors;
    if (rows.empty())
        errors.add(QStringLiteral("sender_ids"), QStringLiteral("Add at least one sender ID."));
    else if (rows.size() > size_t(maxPerRequest))
        errors.add(QStringLiteral("sender_ids"), QStringLiteral("You can request at most %1 sender IDs at once.").arg(maxPerRequest));
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]+")));
    QStringList seen;
    for (const auto& [index, fields] : rows) {
        const QString key = QStringLiteral("sender_ids.%1.").arg(index);
        // A missing sender_id or type reads as empty and fails validation. So by the time rows are
        // stored, both keys exist and the at() calls below do not throw.
        const QString id = fields.count(QStringLiteral("sender_id")) ? fields.at(QStringLiteral("sender_id")).trimmed() : QString();
        const QString type = fields.count(QStringLiteral("type")) ? fields.at(QStringLiteral("type")) : QString();
        const QString description = fields.count(QStringLiteral("description")) ? fields.at(QStringLiteral("description")) : QString();
        if (id.isEmpty())
            errors.add(key + QStringLiteral("sender_id"), QStringLiteral("The sender ID field is required."));
        else if (id.size() > 11)
            errors.add(key + QStringLiteral("sender_id"), QStringLiteral("The sender ID must not be greater than 11 characters."));
        else if (!allowed.match(id).hasMatch())
            errors.add(key + QStringLiteral("sender_id"), QStringLiteral("The sender ID may only contain letters and numbers."));
        else if (seen.contains(id.toLower()))
            errors.add(key + QStringLiteral("sender_id"), QStringLiteral("The sender ID is listed twice."));
        else {
            bool taken = false;
            for (const Sender& s : c.senders)
                taken = taken || (s.senderId.compare(id, Qt::CaseInsensitive) == 0 && s.status != u"rejected");
            if (taken)
                errors.add(key + QStringLiteral("sender_id"), QStringLiteral("The sender ID has already been taken."));
            // Each name that passed the format checks is recorded, even one already taken, so a
            // later repeat in the same request is also flagged.
            seen << id.toLower();
        }
        if (type != u"Transactional" && type != u"Promotional")
            errors.add(key + QStringLiteral("type"), QStringLiteral("The type must be Transactional or Promotional."));
        // The length is checked before trimming; the stored description is trimmed.
        if (description.size() > 255)
            errors.add(key + QStringLiteral("description"), QStringLiteral("The description must not be greater than 255 characters."));
    }
    checkUpload(call.request, "noc_file", QStringLiteral("NOC file"), nocExtensions, nocMaxKb, true, errors);
    // Field errors are reported before the account status is checked, so an inactive account sees
    // validation errors first.
    if (!errors.empty())
        return errors.response();
    if (c.status != u"active")
        return Response::error(403, QStringLiteral("Sender IDs can be requested once your account is active."), "account_inactive");

    const QDateTime now = QDateTime::currentDateTime();
    // With 2 free left and 5 rows: free = 2, charged = 3, the invoice is LKR 3000 and the
    // allowance drops to 0. With 7 free and 5 rows nothing is charged and 2 remain.
    const int free = std::min(std::max(0, c.freeSenderIdsLeft), int(rows.size()));
    const int charged = int(rows.size()) - free;
    c.freeSenderIdsLeft -= free;
    FeeInvoice* invoice = nullptr;
    if (charged > 0) {
        FeeInvoice i;
        i.id = call.state.newId();
        i.number = call.state.newInvoiceNumber(QStringLiteral("SID"));
        i.amount = charged * feePerSenderId;
        i.status = QStringLiteral("unpaid");
        i.createdAt = now;
        c.invoices.push_back(i);
        // Taken after push_back, so it points at the stored invoice; it is read for the rest of
        // this call.
        invoice = &c.invoices.back();
    }
    int position = 0;
    QStringList names;
    for (const auto& [index, fields] : rows) {
        Sender s;
        s.id = call.state.newId();
        s.senderId = fields.at(QStringLiteral("sender_id")).trimmed();
        s.type = fields.at(QStringLiteral("type"));
        s.status = QStringLiteral("pending");
        s.description = fields.count(QStringLiteral("description")) ? fields.at(QStringLiteral("description")).trimmed() : QString();
        // The first `free` rows, in index order, cost nothing. Each later row is tied to the new
        // invoice, and its name is listed in the notice.
        s.invoiceId = (invoice && position >= free) ? invoice->id : 0;
        s.createdAt = now;
        c.senders.push_back(s);
        if (s.invoiceId)
            names << s.senderId;
        ++position;
    }
    if (invoice)
        c.addNotice(call.state.newId(), QStringLiteral("invoice_created"), QStringLiteral("Registration fee invoice"),
                    QStringLiteral("Invoice %1 of LKR %2 covers %3.").arg(invoice->number, moneyText(invoice->amount), names.join(QStringLiteral(", "))),
                    now, Json{{"invoice_id", invoice->id}});
    else
        c.addNotice(call.state.newId(), QStringLiteral("sender_id_submitted"), QStringLiteral("Sender ID request received"),
                    QStringLiteral("We'll review your request and let you know."), now);
    return Response::json(Json{{"message", invoice ? "Sender ID request submitted. Pay the registration fee to get it reviewed."
                                                   : "Sender ID request submitted. We will notify you upon approval."},
                               {"invoice", invoice ? feeInvoiceRefJson(*invoice) : Json(nullptr)},
                               {"free_count", free}},
                          201);
}

Json feeInvoiceJson(const Customer& c, const FeeInvoice& i)
{
    Json invoice = feeInvoiceRefJson(i);
    // Setup-fee invoices cover no sender IDs, so their list is an empty string. They carry the
    // package label instead, and other invoices get null there.
    invoice["sender_ids"] = std8(i.setupFee ? QString() : joinedSenderIds(c, i.id));
    invoice["created_at"] = isoOrNull(i.createdAt);
    Json slip = nullptr;
    if (i.slip)
        slip = Json{{"status", std8(i.slip->status)},
                    {"uploaded_at", isoOrNull(i.slip->uploadedAt)},
                    {"review_note", i.slip->reviewNote.isEmpty() ? Json(nullptr) : Json(std8(i.slip->reviewNote))}};
    return Json{{"invoice", invoice},
                {"bank_account", bankAccountJson()},
                {"slip", slip},
                {"slip_rules", slipRulesJson()},
                {"package", i.setupFee ? Json{{"label", std8(c.package.label)}} : Json(nullptr)}};
}

Response invoice(Call& call)
{
    const FeeInvoice* i = call.customer->invoice(call.request.idParam());
    // Setup-fee invoices are hidden here behind a 404; they are reached only through the setup-fee
    // routes.
    if (!i || i->setupFee)
        return Response::error(404, QStringLiteral("Invoice not found."), "not_found");
    return Response::json(feeInvoiceJson(*call.customer, *i));
}

Response setupFee(Call& call)
{
    const FeeInvoice* i = call.customer->invoice(call.customer->setupInvoiceId);
    // A customer with no setup invoice gets a 200 answer with a null invoice, not an error.
    if (!i)
        return Response::json(Json{{"invoice", nullptr}});
    return Response::json(feeInvoiceJson(*call.customer, *i));
}

// Staff confirm a fee slip some time after its upload (only when the sandbox was asked to).
void reviewLater(State* state, qint64 customerId, qint64 invoiceId)
{
    // With no positive delay, the slip stays pending and no timer is started.
    if (state->reviewDelayMs <= 0)
        return;
    QTimer::singleShot(state->reviewDelayMs, [state, customerId, invoiceId] {
        // The customer and invoice are looked up again by id when the timer fires, so a missing
        // one, or a slip no longer pending, ends the callback without any change.
        Customer* c = state->customerById(customerId);
        FeeInvoice* i = c ? c->invoice(invoiceId) : nullptr;
        if (!i || !i->slip || i->slip->status != u"pending")
            return;
        const QDateTime now = QDateTime::currentDateTime();
        i->slip->status = QStringLiteral("approved");
        i->status = QStringLiteral("paid");
        // Paying the setup fee also activates an account that is still pending; other statuses are
        // left alone.
        if (i->setupFee && c->status == u"pending")
            c->status = QStringLiteral("active");
        c->addNotice(state->newId(), QStringLiteral("payment_received"), QStringLiteral("Payment received"),
                     QStringLiteral("Your payment of LKR %1 for invoice %2 was confirmed.").arg(moneyText(i->amount), i->number), now);
    });
}

Response uploadSlip(Call& call, FeeInvoice* i)
{
    FieldErrors errors;
    checkUpload(call.request, "slip", QStringLiteral("slip"), slipExtensions, slipMaxKb, true, errors);
    const QString note = call.request.field(QStringLiteral("note")).value_or(QString()).trimmed();
    if (note.size() > 500)
        errors.add(QStringLiteral("note"), QStringLiteral("The note must not be greater than 500 characters."));
    if (!errors.empty())
        return errors.response();
    // Invoice state is checked only after the upload and note are valid. A slip that is no longer
    // pending, for example rejected, can be replaced by a new upload.
    if (i->status == u"paid")
        return Response::error(422, QStringLiteral("This invoice is already paid."), "invoice_paid");
    if (i->status == u"cancelled")
        return Response::error(422, QStringLiteral("This invoice was cancelled. Nothing to pay."), "invoice_cancelled");
    if (i->slip && i->slip->status == u"pending")
        return Response::error(422, QStringLiteral("Your slip for this invoice is already under review."), "slip_pending");
    // The slip is required and no errors were recorded, so the part is present.
    const Part* file = call.request.file("slip");
    const QDateTime now = QDateTime::currentDateTime();
    // The new slip starts pending with an empty review note, which is what reviewLater looks for.
    i->slip = Slip{QStringLiteral("pending"), now, QString(), note, QString::fromUtf8(file->fileName), file->data.size()};
    call.customer->addNotice(call.state.newId(), QStringLiteral("slip_received"), QStringLiteral("Bank slip received"),
                             QStringLiteral("We received your slip for invoice %1 and will confirm it shortly.").arg(i->number), now);
    reviewLater(&call.state, call.customer->id, i->id);
    return Response::message(QStringLiteral("Bank slip uploaded. We'll confirm your payment shortly."));
}

Response invoiceSlip(Call& call)
{
    FeeInvoice* i = call.customer->invoice(call.request.idParam());
    if (!i || i->setupFee)
        return Response::error(404, QStringLiteral("Invoice not found."), "not_found");
    return uploadSlip(call, i);
}

Response setupFeeSlip(Call& call)
{
    FeeInvoice* i = call.customer->invoice(call.customer->setupInvoiceId);
    // Unlike invoiceSlip's 404, a missing setup invoice answers 422.
    if (!i)
        return Response::error(422, QStringLiteral("No setup fee is due for this account."), "no_setup_fee");
    return uploadSlip(call, i);
}

// A small valid PDF standing in for a signed NOC letter.
Response nocFile(Call&)
{
    // Served for every {file} value, whatever the sender.
    const QByteArray pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
        "4 0 obj<</Length 58>>stream\nBT /F1 18 Tf 72 760 Td (No objection letter - sample) Tj ET\nendstream endobj\n"
        "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    return Response::bytes(pdf, "application/pdf");
}

}

void addSenderIdRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/sender-ids"), Access::Signed, list);
    r.add("POST", QStringLiteral("/sender-ids"), Access::Signed, requestSenderIds);
    r.add("GET", QStringLiteral("/sender-id-fees/info"), Access::Signed, feeInfo);
    r.add("GET", QStringLiteral("/sender-id-fees/invoices/{id}"), Access::Signed, invoice);
    r.add("POST", QStringLiteral("/sender-id-fees/invoices/{id}/slip"), Access::Signed, invoiceSlip);
    r.add("GET", QStringLiteral("/setup-fee"), Access::Signed, setupFee);
    r.add("POST", QStringLiteral("/setup-fee/slip"), Access::Signed, setupFeeSlip);
    r.add("GET", QStringLiteral("/storage/noc/{file}"), Access::Site, nocFile);
}

}
