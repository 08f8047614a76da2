/*
 * Builds the JSON answer shapes that several route files share, plus small checks they reuse:
 * email and local mobile patterns, money text, the sender IDs billed on an invoice, and upload
 * validation that writes into a FieldErrors collection. Each builder reads model structs and
 * returns a new Json value. Only sessionInfoJson reads State, to look up the user's customer and
 * device. Empty email, phone and address values come out as JSON null rather than an empty string.
 */
#include "routes_common.h"

#include <QLocale>
#include <QRegularExpression>

namespace vornix::sandbox {

Json userJson(const User& user)
{
    return Json{{"id", user.id},
                {"name", std8(user.name)},
                {"username", std8(user.username)},
                {"email", user.email.isEmpty() ? Json(nullptr) : Json(std8(user.email))},
                {"phone", user.phone.isEmpty() ? Json(nullptr) : Json(std8(user.phone))}};
}

Json customerJson(const Customer& c)
{
    return Json{{"id", c.id},
                {"company_name", std8(c.companyName)},
                {"contact_person", std8(c.contactPerson)},
                {"email", std8(c.email)},
                {"phone", std8(c.phone)},
                {"address", c.address.isEmpty() ? Json(nullptr) : Json(std8(c.address))},
                {"account_type", std8(c.accountType)},
                {"status", std8(c.status)},
                {"package", std8(c.package.label)}};
}

// A device counts as registered only when its id is in state.devices, it belongs to this user and
// it is not locked. Otherwise both flags stay false, even for a locked device that has biometrics
// on. A user whose customer is not found gets null for customer and account_status.
Json sessionInfoJson(State& state, const User& user, const QString& deviceId)
{
    const Customer* c = state.customerById(user.customerId);
    bool registered = false;
    bool biometric = false;
    if (const auto it = state.devices.find(deviceId); it != state.devices.end() && it->second.userId == user.id
                                                      && !it->second.locked) {
        registered = true;
        biometric = it->second.biometric;
    }
    return Json{{"user", userJson(user)},
                {"customer", c ? customerJson(*c) : Json(nullptr)},
                {"account_status", c ? Json(std8(c->status)) : Json(nullptr)},
                {"reset_required", user.passwordResetRequired},
                {"device", Json{{"registered", registered}, {"biometric_enabled", biometric}}}};
}

// Extends the userJson shape with the user's status, creation time and the full customer object,
// so profile answers are a superset of the plain user shape.
Json profileJson(const Customer& c, const User& user)
{
    Json out = userJson(user);
    out["status"] = std8(user.status);
    out["created_at"] = isoOrNull(user.createdAt);
    out["customer"] = customerJson(c);
    return out;
}

Json bankAccountJson()
{
    return Json{{"account_name", "Vornix Communications (Pvt) Ltd"},
                {"bank_name", "Commercial Bank of Ceylon"},
                {"branch", "Union Place"},
                {"account_number", "1000 4521 8890"}};
}

Json slipRulesJson()
{
    // The "mimes" list holds the bare extensions from slipExtensions, not MIME type strings.
    Json mimes = Json::array();
    for (const QString& e : slipExtensions)
        mimes.push_back(std8(e));
    return Json{{"max_kb", slipMaxKb}, {"mimes", mimes}};
}

Json feeInvoiceRefJson(const FeeInvoice& invoice)
{
    return Json{{"id", invoice.id},
                {"invoice_number", std8(invoice.number)},
                {"amount", invoice.amount},
                {"status", std8(invoice.status)}};
}

bool isEmail(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@]+@[^\\s@]+\\.[^\\s@]+")));
    return pattern.match(text).hasMatch();
}

bool isLocalMobile(const QString& text)
{
    // Exactly ten digits starting with 07, matched against the whole text: "0771234567" passes,
    // "771234567" (nine digits) fails.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("07[0-9]{8}")));
    return pattern.match(text).hasMatch();
}

QString moneyText(double amount)
{
    // A fixed US English locale keeps the comma grouping and the dot decimal whatever the host
    // locale is, so 1500 gives "1,500.00".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(amount, 'f', 2);
}

// Names come in the order of customer.senders; if no sender carries this invoice id the result is
// an empty string.
QString joinedSenderIds(const Customer& customer, qint64 invoiceId)
{
    QStringList names;
    for (const Sender& s : customer.senders)
        if (s.invoiceId == invoiceId)
            names << s.senderId;
    return names.join(QStringLiteral(", "));
}

void checkUpload(const Request& request, const QByteArray& field, const QString& label, const QStringList& extensions,
                 qint64 maxKb, bool required, FieldErrors& errors)
{
    // The form field name doubles as the error key, so the errors land under the same key the
    // client sent.
    const QString key = QString::fromLatin1(field);
    const Part* part = request.file(field);
    if (!part) {
        if (required)
            errors.add(key, QStringLiteral("The %1 field is required.").arg(label));
        // A missing optional file is not an error; nothing else is checked.
        return;
    }
    const QString name = QString::fromUtf8(part->fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension is whatever follows the last dot, lowercased: "Slip.PDF" gives "pdf", and a
    // name with no dot gives an empty extension that matches no list.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (!extensions.contains(extension))
        errors.add(key, QStringLiteral("The %1 must be a file of type: %2.").arg(label, extensions.join(QStringLiteral(", "))));
    // Both the type error and the size error can be added for one file. The limit is in bytes:
    // 5120 KB allows up to 5,242,880 bytes, and a file of exactly that size passes.
    if (part->data.size() > maxKb * 1024)
        errors.add(key, QStringLiteral("The %1 must not be greater than %2 kilobytes.").arg(label).arg(maxKb));
}

}
