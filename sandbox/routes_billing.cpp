// Billing, online recharge through a stand-in of the payment gateway, and bank-transfer slips.

#include "router.h"
#include "routes_common.h"

#include <QCryptographicHash>
#include <QTimer>

#include <cmath>

namespace vornix::sandbox {
namespace {

// Bank-slip limits are compared against a parsed decimal, while the online limits below are whole
// rupees, because checkout rejects fractional amounts before comparing.
constexpr double bankMinAmount = 1000;
constexpr double bankMaxAmount = 500000;
constexpr qint64 onlineMinAmount = 100;
constexpr qint64 onlineMaxAmount = 500000;

// Empty strings become JSON null rather than "", and both balances are rounded to two decimals for
// display, while amount is passed through unrounded.
Json transactionJson(const Transaction& t)
{
    auto textOrNull = [](const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(std8(s)); };
    return Json{{"id", t.id},
                {"amount", t.amount},
                {"invoice_number", textOrNull(t.invoiceNumber)},
                {"payment_date", isoOrNull(t.paymentDate)},
                {"balance_before", round2(t.before)},
                {"balance_after", round2(t.after)},
                {"description", textOrNull(t.description)},
                {"reference_id", textOrNull(t.referenceId)},
                {"created_at", isoOrNull(t.createdAt)}};
}

// Dereferences the call's customer and sums every stored transaction's amount, so total_recharged
// covers the whole history, not a period.
Response billing(Call& call)
{
    const Customer& c = *call.customer;
    double total = 0;
    Json list = Json::array();
    for (const Transaction& t : c.transactions) {
        total += t.amount;
        list.push_back(transactionJson(t));
    }
    return Response::json(Json{{"balance", round2(c.balance)},
                               {"account_type", std8(c.accountType)},
                               {"status", std8(c.status)},
                               {"rate_per_sms", c.package.ratePerSms},
                               {"total_recharged", round2(total)},
                               {"transactions", list}});
}

// Returns a fixed list of suggested amounts; nothing here reads the request or checks them against
// the online limits.
Response packages(Call&)
{
    return Response::json(Json{{"packages", Json::array({500, 1000, 2500, 5000, 10000, 25000})}});
}

// Adds money to the balance as one recharge of the history.
Transaction& credit(State& state, Customer& c, double amount, const QString& description, const QString& reference)
{
    // Builds the record first so balance_before captures the balance before it changes.
    Transaction t;
    t.id = state.newId();
    t.amount = amount;
    t.before = c.balance;
    // The stored balance keeps four decimals, and only the JSON output rounds to two. For example,
    // 10.12345 plus 100 is stored as 110.1235.
    c.balance = round4(c.balance + amount);
    t.after = c.balance;
    t.invoiceNumber = state.newInvoiceNumber(QStringLiteral("INV"));
    t.description = description;
    t.referenceId = reference;
    t.createdAt = QDateTime::currentDateTime();
    t.paymentDate = t.createdAt;
    // Inserting at the front keeps the history newest first, which the bank route's "recent" cut
    // and the billing list rely on.
    c.transactions.insert(c.transactions.begin(), t);
    // Returns the stored copy, not the local one; callers read its invoice number and balance
    // straight away, before the list changes again.
    return c.transactions.front();
}

void completeOrder(State& state, Customer& c, RechargeOrder& order, const QString& result)
{
    // Only a pending order can change, so a second completion attempt is ignored and the balance
    // is credited at most once per order. This covers a repeated post, or a status poll with
    // autoPay after payment.
    if (order.status != u"pending")
        return;
    const QDateTime now = QDateTime::currentDateTime();
    if (result == u"paid") {
        // The reference draws its own fresh id after credit has taken one for the transaction. If
        // that id is 90005, the reference is PH32100005.
        const Transaction& t = credit(state, c, order.amount, QStringLiteral("Online recharge (PayHere)"),
                                      QStringLiteral("PH%1").arg(32100000 + state.newId() - 90000));
        order.status = QStringLiteral("paid");
        order.gatewayCode = QStringLiteral("2");
        order.gatewayMessage = QStringLiteral("Successfully completed the payment.");
        order.invoiceNumber = t.invoiceNumber;
        order.balanceAfter = t.after;
        c.addNotice(state.newId(), QStringLiteral("recharge_success"), QStringLiteral("Recharge successful"),
                    QStringLiteral("LKR %1 was added to your balance.").arg(moneyText(order.amount)), now);
    } else if (result == u"failed") {
        order.status = QStringLiteral("failed");
        order.gatewayCode = QStringLiteral("-2");
        order.gatewayMessage = QStringLiteral("Card declined by the issuing bank.");
        c.addNotice(state.newId(), QStringLiteral("payment_failed"), QStringLiteral("Payment failed"),
                    QStringLiteral("Your online recharge of LKR %1 did not go through.").arg(moneyText(order.amount)), now);
    } else {
        order.status = QStringLiteral("cancelled");
        order.gatewayCode = QStringLiteral("-1");
        order.gatewayMessage = QStringLiteral("Payment cancelled by the customer.");
    }
}

Response checkout(Call& call)
{
    const auto it = call.request.json.find("amount");
    FieldErrors errors;
    qint64 amount = 0;
    // Checks run in order and stop at the first failure. Missing or null gives "required". A
    // non-number, or a value with a fraction such as 250.5, gives "whole number". Only when both
    // pass does the assignment inside the third condition run, so amount stays 0 otherwise.
    if (it == call.request.json.end() || it->is_null())
        errors.add(QStringLiteral("amount"), QStringLiteral("The amount field is required."));
    else if (!it->is_number() || std::floor(it->get<double>()) != it->get<double>())
        errors.add(QStringLiteral("amount"), QStringLiteral("The amount must be a whole number of rupees."));
    else if ((amount = qint64(it->get<double>())) < onlineMinAmount || amount > onlineMaxAmount)
        errors.add(QStringLiteral("amount"), QStringLiteral("The amount must be between LKR %1 and LKR %2.")
                                                 .arg(moneyText(onlineMinAmount), moneyText(onlineMaxAmount)));
    // All field errors are returned together before the account status is looked at, so an
    // inactive account with a bad amount gets the field error, not the 403.
    if (!errors.empty())
        return errors.response();
    Customer& c = *call.customer;
    if (c.status != u"active")
        return Response::error(403, QStringLiteral("This account can't be recharged online. Please contact VORNIX."),
                               "account_inactive");

    // The order is stored on the customer before the browser ever reaches the gateway, so status
    // polling and the gateway pages can find it by id.
    RechargeOrder order;
    order.orderId = call.state.newOrderId();
    order.amount = double(amount);
    order.createdAt = QDateTime::currentDateTime();
    c.orders.push_back(order);

    const QString site = call.state.siteBase;
    // The same two-decimal text, e.g. 2500 becomes "2500.00", feeds both the hash and the amount
    // field, so the two always agree.
    const QString amountText = QString::number(double(amount), 'f', 2);
    const QString names = call.user->name.trimmed();
    // The name is split at its first space: "Ana Maria Silva" gives first name "Ana" and last name
    // "Maria Silva", and a single word leaves the last name empty.
    const qsizetype blank = names.indexOf(u' ');
    // Uppercase hex MD5 of order id, amount text and currency concatenated with no separators.
    const QByteArray hash = QCryptographicHash::hash((order.orderId + amountText + QStringLiteral("LKR")).toUtf8(),
                                                     QCryptographicHash::Md5)
                                .toHex()
                                .toUpper();
    Json fields = Json{{"merchant_id", "1221149"},
                       {"return_url", std8(site + QStringLiteral("/payhere/return"))},
                       {"cancel_url", std8(site + QStringLiteral("/payhere/cancel"))},
                       {"notify_url", std8(call.state.apiBase() + QStringLiteral("/billing/recharge/notify"))},
                       {"order_id", std8(order.orderId)},
                       {"items", "SMS balance top-up"},
                       {"currency", "LKR"},
                       {"amount", std8(amountText)},
                       {"first_name", std8(blank < 0 ? names : names.left(blank))},
                       {"last_name", std8(blank < 0 ? QString() : names.mid(blank + 1))},
                       {"email", std8(call.user->email)},
                       {"phone", std8(call.user->phone)},
                       {"address", std8(c.address)},
                       {"city", "Colombo"},
                       {"country", "Sri Lanka"},
                       {"hash", hash.toStdString()}};
    // The client is expected to post these fields to checkout_url, which is the gatewayCheckout
    // route below on the site base.
    return Response::json(Json{{"checkout_url", std8(site + QStringLiteral("/payhere/checkout"))}, {"fields", fields}});
}

Response status(Call& call)
{
    // Only the signed-in customer's own orders are searched, so another customer's order id
    // reports not found.
    const QString id = call.request.params.value(QStringLiteral("order"));
    for (RechargeOrder& o : call.customer->orders) {
        if (o.orderId != id)
            continue;
        // With autoPay set, polling a pending order completes it as paid; completeOrder ignores
        // orders that are already closed, so repeated polls credit once.
        if (call.state.autoPay)
            completeOrder(call.state, *call.customer, o, QStringLiteral("paid"));
        auto textOrNull = [](const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(std8(s)); };
        return Response::json(Json{{"found", true},
                                   {"status", std8(o.status)},
                                   {"amount", o.amount},
                                   {"balance_after", o.balanceAfter ? Json(round2(*o.balanceAfter)) : Json(nullptr)},
                                   {"invoice_number", textOrNull(o.invoiceNumber)},
                                   {"gateway_status_code", textOrNull(o.gatewayCode)},
                                   {"gateway_status_message", textOrNull(o.gatewayMessage)}});
    }
    // Not found still returns a JSON body with found false and a null status, alongside the 404
    // code.
    return Response::json(Json{{"found", false}, {"message", "No payment with this order id."}, {"status", nullptr}}, 404);
}

Response bank(Call& call)
{
    Json recent = Json::array();
    for (const BankSlip& s : call.customer->bankSlips) {
        // Because new slips are inserted at the front, this keeps the ten most recent.
        if (recent.size() >= 10)
            break;
        recent.push_back(Json{{"amount", s.amount},
                              {"status", std8(s.status)},
                              {"invoice_number", s.invoiceNumber.isEmpty() ? Json(nullptr) : Json(std8(s.invoiceNumber))},
                              {"uploaded_at", isoOrNull(s.uploadedAt)},
                              {"review_note", s.reviewNote.isEmpty() ? Json(nullptr) : Json(std8(s.reviewNote))}});
    }
    return Response::json(Json{{"bank_account", bankAccountJson()},
                               {"min_amount", bankMinAmount},
                               {"max_amount", bankMaxAmount},
                               {"slip_rules", slipRulesJson()},
                               {"recent", recent}});
}

void reviewLater(State* state, qint64 customerId, QDateTime uploadedAt)
{
    // A delay of zero or less turns automatic approval off; the slip then stays pending.
    if (state->reviewDelayMs <= 0)
        return;
    // The timer captures the state pointer, customer id and upload time rather than references to
    // the customer or slip. Those may have moved or been removed by the time it fires, so both are
    // looked up again.
    QTimer::singleShot(state->reviewDelayMs, [state, customerId, uploadedAt] {
        Customer* c = state->customerById(customerId);
        if (!c)
            return;
        for (BankSlip& s : c->bankSlips) {
            // A slip is identified by its upload time; the first pending slip with that time is
            // approved, and already approved slips are skipped so none is credited twice.
            if (s.uploadedAt != uploadedAt || s.status != u"pending")
                continue;
            const Transaction& t = credit(*state, *c, s.amount, QStringLiteral("Bank transfer recharge"),
                                          QStringLiteral("BT-%1").arg(880500 + state->newId() - 90000));
            s.status = QStringLiteral("approved");
            s.invoiceNumber = t.invoiceNumber;
            c->addNotice(state->newId(), QStringLiteral("balance_topup"), QStringLiteral("Bank transfer confirmed"),
                         QStringLiteral("LKR %1 from your bank transfer was added to your balance.").arg(moneyText(s.amount)),
                         QDateTime::currentDateTime());
            // Stops after one slip so a single timer never credits more than once.
            return;
        }
    });
}

Response slip(Call& call)
{
    FieldErrors errors;
    // A missing field and a blank one both end up as an empty string and get the "required"
    // message.
    const QString amountText = call.request.field(QStringLiteral("amount")).value_or(QString()).trimmed();
    bool ok = false;
    const double amount = amountText.toDouble(&ok);
    if (amountText.isEmpty())
        errors.add(QStringLiteral("amount"), QStringLiteral("The amount field is required."));
    else if (!ok || !std::isfinite(amount))
        errors.add(QStringLiteral("amount"), QStringLiteral("The amount must be a number."));
    else if (amount < bankMinAmount || amount > bankMaxAmount)
        errors.add(QStringLiteral("amount"), QStringLiteral("The amount must be between LKR %1 and LKR %2.")
                                                 .arg(moneyText(bankMinAmount), moneyText(bankMaxAmount)));
    const QString note = call.request.field(QStringLiteral("note")).value_or(QString()).trimmed();
    if (note.size() > 500)
        errors.add(QStringLiteral("note"), QStringLiteral("The note must not be greater than 500 characters."));
    // The upload check adds its own errors to the same list, so amount, note and file problems are
    // all reported in one response.
    checkUpload(call.request, "slip", QStringLiteral("slip"), slipExtensions, slipMaxKb, true, errors);
    if (!errors.empty())
        return errors.response();

    BankSlip s;
    // The amount is rounded to cents only after validation, so "1500.456" passes and is stored as
    // 1500.46.
    s.amount = round2(amount);
    s.status = QStringLiteral("pending");
    s.note = note;
    s.uploadedAt = QDateTime::currentDateTime();
    call.customer->bankSlips.insert(call.customer->bankSlips.begin(), s);
    call.customer->addNotice(call.state.newId(), QStringLiteral("slip_received"), QStringLiteral("Bank slip received"),
                             QStringLiteral("We received your slip for LKR %1 and will add it to your balance once confirmed.")
                                 .arg(moneyText(s.amount)),
                             s.uploadedAt);
    // Approval is scheduled only after the slip is stored, since the timer finds it by this same
    // upload time.
    reviewLater(&call.state, call.customer->id, s.uploadedAt);
    return Response::message(QStringLiteral("Bank slip uploaded. Your balance is added once our team confirms it."), 201);
}

// The stand-in of the gateway's hosted checkout.

const char* const pageStyle =
    "<style>body{font-family:system-ui,sans-serif;background:#f1f5f9;color:#0f172a;margin:0;padding:32px}"
    ".card{max-width:420px;margin:0 auto;background:#fff;border-radius:16px;padding:24px;box-shadow:0 4px 16px #0001}"
    "h1{font-size:20px;margin:0 0 4px}p{color:#475569}dl{display:grid;grid-template-columns:auto 1fr;gap:6px 16px}"
    "dt{color:#64748b}dd{margin:0;font-weight:600;text-align:right}button{width:100%;padding:12px;border:0;border-radius:10px;"
    "font-size:15px;margin-top:10px;cursor:pointer}.pay{background:#16a34a;color:#fff}.decline{background:#fee2e2;color:#991b1b}"
    ".cancel{background:#e2e8f0;color:#0f172a}</style>";

// Only the title is escaped here; inner is inserted as raw HTML, so callers escape any value they
// place in it.
Response gatewayPage(const QString& title, const QString& inner, int status = 200)
{
    Response r = Response::html(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                                               "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title>%2</head>"
                                               "<body><div class=\"card\">%3</div></body></html>")
                                    .arg(htmlEscape(title), QString::fromLatin1(pageStyle), inner),
                                status);
    // The policy blocks scripts and outside resources, allows only the inline style block, and
    // lets forms post only to the same origin. The checkout buttons need that last permission.
    r.headers << qMakePair(QByteArray("Content-Security-Policy"),
                           QByteArray("default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"));
    return r;
}

// Searches every customer because the gateway routes run with site access and have no signed-in
// customer. An empty id never matches, even an order whose id is empty.
std::pair<Customer*, RechargeOrder*> findOrder(State& state, const QString& id)
{
    for (Customer& c : state.customers)
        for (RechargeOrder& o : c.orders)
            if (!id.isEmpty() && o.orderId == id)
                return {&c, &o};
    return {nullptr, nullptr};
}

QString orderId(const Request& request)
{
    // A form field wins over the query string; a GET to checkout carries the id in the query, and
    // the buttons' posts carry it in the form.
    if (auto v = request.field(QStringLiteral("order_id")))
        return *v;
    return request.query.value(QStringLiteral("order_id"));
}

Response gatewayCheckout(Call& call)
{
    auto [customer, order] = findOrder(call.state, orderId(call.request));
    if (!order)
        return gatewayPage(QStringLiteral("Payment not found"),
                           QStringLiteral("<h1>Payment not found</h1><p>This payment has expired or does not exist. "
                                          "Go back to VORNIX and start again.</p>"),
                           404);
    // A closed order shows its stored status instead of the buttons, so it can't be paid again
    // from a stale page.
    if (order->status != u"pending")
        return gatewayPage(QStringLiteral("Payment closed"),
                           QStringLiteral("<h1>This payment is closed</h1><p>Its status is %1. You can return to VORNIX.</p>")
                               .arg(htmlEscape(order->status)));
    const QString id = htmlEscape(order->orderId);
    // Each button is its own form posting the order id and one fixed result value to the complete
    // route.
    auto button = [&](const char* result, const char* cls, const char* label) {
        return QStringLiteral("<form method=\"post\" action=\"/payhere/complete\"><input type=\"hidden\" name=\"order_id\" "
                              "value=\"%1\"><input type=\"hidden\" name=\"result\" value=\"%2\"><button class=\"%3\">%4</button></form>")
            .arg(id, QLatin1String(result), QLatin1String(cls), QLatin1String(label));
    };
    const QString inner =
        QStringLiteral("<h1>PayHere (sandbox)</h1><p>A stand-in of the payment gateway. No money moves.</p>"
                       "<dl><dt>Merchant</dt><dd>VORNIX</dd><dt>Customer</dt><dd>%1</dd><dt>Order</dt><dd>%2</dd>"
                       "<dt>Amount</dt><dd>LKR %3</dd></dl>")
            .arg(htmlEscape(customer->companyName), id, htmlEscape(moneyText(order->amount)))
        + button("paid", "pay", "Pay now") + button("failed", "decline", "Decline the card")
        + button("cancelled", "cancel", "Cancel");
    return gatewayPage(QStringLiteral("PayHere checkout"), inner);
}

Response gatewayComplete(Call& call)
{
    auto [customer, order] = findOrder(call.state, orderId(call.request));
    if (!order)
        return gatewayPage(QStringLiteral("Payment not found"), QStringLiteral("<h1>Payment not found</h1>"), 404);
    const QString result = call.request.field(QStringLiteral("result")).value_or(QString());
    // Anything but the three button values is rejected with 400 before the order is touched.
    if (result != u"paid" && result != u"failed" && result != u"cancelled")
        return gatewayPage(QStringLiteral("Payment"), QStringLiteral("<h1>Unknown choice</h1>"), 400);
    completeOrder(call.state, *customer, *order, result);
    // The headline reads the stored status after completion, not the submitted choice. Posting
    // "failed" for an order that is already paid still shows "Payment successful".
    const QString headline = order->status == u"paid"        ? QStringLiteral("Payment successful")
                             : order->status == u"cancelled" ? QStringLiteral("Payment cancelled")
                                                             : QStringLiteral("Payment failed");
    return gatewayPage(headline, QStringLiteral("<h1>%1</h1><p>You can close this page and return to VORNIX.</p>").arg(htmlEscape(headline)));
}

// Serves both the return and cancel addresses and changes no state; an order only closes through
// the complete route or autoPay.
Response gatewayReturn(Call&)
{
    return gatewayPage(QStringLiteral("Back to VORNIX"), QStringLiteral("<h1>Thank you</h1><p>You can return to VORNIX.</p>"));
}

}

void addBillingRoutes(Router& r)
{
    // Routes under /billing need a signed-in customer; the /payhere pages below use site access,
    // which is why they locate orders across all customers.
    r.add("GET", QStringLiteral("/billing"), Access::Signed, billing);
    r.add("GET", QStringLiteral("/billing/recharge/packages"), Access::Signed, packages);
    r.add("POST", QStringLiteral("/billing/recharge/checkout"), Access::Signed, checkout);
    r.add("GET", QStringLiteral("/billing/recharge/status/{order}"), Access::Signed, status);
    r.add("GET", QStringLiteral("/billing/recharge/bank"), Access::Signed, bank);
    r.add("POST", QStringLiteral("/billing/recharge/slip"), Access::Signed, slip);
    // Checkout is registered for both GET and POST, so the page opens from a link or from posting
    // the checkout fields.
    r.add("GET", QStringLiteral("/payhere/checkout"), Access::Site, gatewayCheckout);
    r.add("POST", QStringLiteral("/payhere/checkout"), Access::Site, gatewayCheckout);
    r.add("POST", QStringLiteral("/payhere/complete"), Access::Site, gatewayComplete);
    r.add("GET", QStringLiteral("/payhere/return"), Access::Site, gatewayReturn);
    r.add("GET", QStringLiteral("/payhere/cancel"), Access::Site, gatewayReturn);
}

}
