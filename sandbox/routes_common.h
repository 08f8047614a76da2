#pragma once

#include "http.h"
#include "state.h"

namespace vornix::sandbox {

// Answer shapes and checks shared by several route families.
Json userJson(const User& user);
Json customerJson(const Customer& customer);
Json sessionInfoJson(State& state, const User& user, const QString& deviceId);
Json profileJson(const Customer& customer, const User& user);
Json bankAccountJson();
Json slipRulesJson();
Json feeInvoiceRefJson(const FeeInvoice& invoice);

bool isEmail(const QString& text);
bool isLocalMobile(const QString& text);  // 07 and eight more digits
QString moneyText(double amount);         // 1,500.00
QString joinedSenderIds(const Customer& customer, qint64 invoiceId);

// Checks an uploaded file: present, an allowed extension and not over `maxKb`.
void checkUpload(const Request& request, const QByteArray& field, const QString& label, const QStringList& extensions,
                 qint64 maxKb, bool required, FieldErrors& errors);

inline const QStringList slipExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("webp"), QStringLiteral("pdf")};
inline constexpr qint64 slipMaxKb = 5120;

}
