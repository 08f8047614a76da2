/*
 * Reads contact answers into records; each list reader passes the whole value and the element
 * type's fromJson to jr::readObjects, and a group's members come from a strict list turned into
 * texts.
 */
#include "data/contacts.h"

namespace vornix::data {

Contact Contact::fromJson(const Json& json) {
    Contact c;
    c.id = jr::truncated(json, "id");
    c.phoneNumber = jr::text(json, "phone_number");
    return c;
}

QList<Contact> Contact::list(const Json& value) {
    return jr::readObjects<Contact>(value, &Contact::fromJson);
}

ContactGroupRow ContactGroupRow::fromJson(const Json& json) {
    ContactGroupRow r;
    r.id = jr::truncated(json, "id");
    r.name = jr::text(json, "name");
    r.count = jr::truncated(json, "count");
    return r;
}

QList<ContactGroupRow> ContactGroupRow::list(const Json& value) {
    return jr::readObjects<ContactGroupRow>(value, &ContactGroupRow::fromJson);
}

ContactGroupDetail ContactGroupDetail::fromJson(const Json& json) {
    ContactGroupDetail d;
    d.members = jr::texts(jr::strictList(json, "members"));
    return d;
}

} // namespace vornix::data
