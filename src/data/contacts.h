#pragma once

// Contact records. Identifiers and counts are read LENIENTLY (a number
// or numeric text, truncated, else 0); the only strict value is the "members" list of
// ContactGroupDetail (missing or null is empty, another non-list throws RecordError).

#include "data/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vornix::data {

// One saved contact number.
struct Contact {
    qint64 id = 0;       // "id", lenient, truncated
    QString phoneNumber; // "phone_number", default ""

    static Contact fromJson(const Json& json);
    // The whole GET "/contacts" answer: a list's object elements in order; any other
    // value (an object with a "data" list too) gives an empty list.
    static QList<Contact> list(const Json& value);
};

// One row of the group list. The row's "status" is read and not kept.
struct ContactGroupRow {
    qint64 id = 0;    // "id", lenient, truncated
    QString name;     // "name", default ""
    qint64 count = 0; // "count": the number of contacts in the group

    static ContactGroupRow fromJson(const Json& json);
    static QList<ContactGroupRow> list(const Json& value);
};

// The members of one group (the answer's "name" is not kept).
struct ContactGroupDetail {
    // "members", strict list: each element's text form (a number in decimal, null
    // gives "null"), in the service's order.
    QStringList members;

    static ContactGroupDetail fromJson(const Json& json);
};

} // namespace vornix::data
