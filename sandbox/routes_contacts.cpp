// Contacts and contact groups.

#include "router.h"
#include "routes_common.h"
#include "sms_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <QSet>

namespace vornix::sandbox {
namespace {

// The 2048 KB limit on contact uploads is 2,097,152 bytes once checkUpload scales it.
constexpr qint64 contactFileMaxKb = 2048;
const QStringList contactFileExtensions{QStringLiteral("csv"), QStringLiteral("txt")};

struct ParsedFile {
    // Kept in the order the numbers first appear in the file.
    QStringList numbers;  // valid, local form, without repeats
    // Counts lines that were neither valid numbers nor skipped header lines; an invalid line that
    // repeats is counted every time.
    int invalid = 0;
};

// One number per line; of a CSV line only the first column counts. A header line is skipped.
ParsedFile parseNumbers(QByteArray data)
{
    // Drops a leading UTF-8 byte order mark so the first number is not rejected.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.mid(3);
    ParsedFile out;
    QSet<QString> seen;
    // A 2 MB file has some 190,000 lines: no pattern is matched for a line that is a repeat.
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // Splitting on '\n' alone leaves a '\r' on Windows line endings; trimmed() below removes it.
    const QStringList lines = QString::fromUtf8(data).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString cell = lines[i];
        // The cell ends at the first comma, semicolon or tab, so only the first column is read
        // from CSV, semicolon-separated or tab-separated lines.
        const auto cut = std::find_if(cell.cbegin(), cell.cend(),
                                      [](QChar c) { return c == u',' || c == u';' || c == u'\t'; });
        cell.truncate(cut - cell.cbegin());
        cell = cell.trimmed();
        // One pair of surrounding quotes is removed, then spaces and dashes: "\"077 123-4567\""
        // becomes 0771234567.
        if (cell.size() >= 2 && cell.startsWith(u'"') && cell.endsWith(u'"'))
            cell = cell.mid(1, cell.size() - 2).trimmed();
        cell.remove(u' ');
        cell.remove(u'-');
        if (cell.isEmpty())
            continue;
        QString local = localNumber(cell);
        // A nine-character result starting with 7 gets a leading 0, so 771234567 and 0771234567
        // end up as the same entry.
        if (local.size() == 9 && local.startsWith(u'7'))
            local.prepend(u'0');
        // The repeat check comes before the validity check. Only valid numbers enter `seen`, so a
        // repeated valid number costs one set lookup.
        if (seen.contains(local))
            continue;
        if (!isMobileNumber(local)) {
            // A first line of words is a header, not a bad number.
            if (!(out.numbers.isEmpty() && out.invalid == 0 && !cell.contains(digit)))
                ++out.invalid;
            continue;
        }
        seen.insert(local);
        out.numbers << local;
    }
    return out;
}

Json contactJson(const Contact& c)
{
    return Json{{"id", c.id}, {"phone_number", std8(c.phone)}, {"created_at", isoOrNull(c.createdAt)}};
}

// Both sides go through localNumber, so a stored number and a new one in different forms still
// count as the same contact.
bool hasContact(const Customer& c, const QString& phone)
{
    const QString local = localNumber(phone);
    for (const Contact& contact : c.contacts)
        if (localNumber(contact.phone) == local)
            return true;
    return false;
}

Response contacts(Call& call)
{
    Json out = Json::array();
    const auto& list = call.customer->contacts;
    // Read from the back, so the most recently added contacts come first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        out.push_back(contactJson(*it));
    return Response::json(out);
}

Response addContact(Call& call)
{
    // The number is stored as sent (trimmed), not in normalised form; the repeat check normalises
    // both sides.
    const QString phone = textOr(call.request.json, "phone_number").trimmed();
    FieldErrors errors;
    if (phone.isEmpty())
        errors.add(QStringLiteral("phone_number"), QStringLiteral("The phone number field is required."));
    else if (!isMobileNumber(phone))
        errors.add(QStringLiteral("phone_number"), QStringLiteral("The phone number must be a valid Sri Lankan mobile number."));
    else if (hasContact(*call.customer, phone))
        errors.add(QStringLiteral("phone_number"), QStringLiteral("This number is already in your contacts."));
    // At most one phone_number error is reported, the first that applies.
    if (!errors.empty())
        return errors.response();
    Contact c{call.state.newId(), phone, QDateTime::currentDateTime()};
    call.customer->contacts.push_back(c);
    return Response::json(Json{{"message", "Contact added."}, {"contact", contactJson(c)}}, 201);
}

Response deleteContact(Call& call)
{
    auto& list = call.customer->contacts;
    const qint64 id = call.request.idParam();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Contact& c) { return c.id == id; });
    if (it == list.end())
        return Response::error(404, QStringLiteral("Contact not found."), "not_found");
    list.erase(it);
    return Response::message(QStringLiteral("Contact removed."));
}

Response uploadContacts(Call& call)
{
    FieldErrors errors;
    // The file is required, so when no errors are recorded the file lookup below returns a part.
    checkUpload(call.request, "contact_file", QStringLiteral("contact file"), contactFileExtensions, contactFileMaxKb, true, errors);
    if (!errors.empty())
        return errors.response();
    const ParsedFile parsed = parseNumbers(call.request.file("contact_file")->data);
    // A file with only a header or only bad lines is refused as a whole, and no contacts are
    // added.
    if (parsed.numbers.isEmpty()) {
        errors.add(QStringLiteral("contact_file"), QStringLiteral("The file holds no valid mobile numbers."));
        return errors.response();
    }
    int added = 0, skipped = 0;
    // Saved numbers are normalised once into a set so each parsed number costs one lookup instead
    // of a pass over every contact.
    QSet<QString> saved;
    for (const Contact& contact : call.customer->contacts)
        saved.insert(localNumber(contact.phone));
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& n : parsed.numbers) {
        if (saved.contains(n)) {
            ++skipped;
            continue;
        }
        saved.insert(n);
        call.customer->contacts.push_back({call.state.newId(), n, now});
        ++added;
    }
    // With 1 added, 2 already saved and 1 bad line the message reads "1 contact added. 2 already
    // saved. 1 line skipped as not a valid number."
    QString message = QStringLiteral("%1 contact%2 added.").arg(added).arg(added == 1 ? "" : "s");
    if (skipped > 0)
        message += QStringLiteral(" %1 already saved.").arg(skipped);
    if (parsed.invalid > 0)
        message += QStringLiteral(" %1 line%2 skipped as not a valid number.").arg(parsed.invalid).arg(parsed.invalid == 1 ? "" : "s");
    return Response::json(Json{{"message", std8(message)}, {"added", added}, {"skipped", skipped}, {"invalid", parsed.invalid}});
}

// Returns a pointer into c.groups. Any insert into or erase from that list can invalidate it, so
// it must not be kept across those calls.
Group* findGroup(Customer& c, qint64 id)
{
    for (Group& g : c.groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

Response groups(Call& call)
{
    Json out = Json::array();
    for (const Group& g : call.customer->groups)
        out.push_back(Json{{"id", g.id}, {"name", std8(g.name)}, {"count", qint64(g.members.size())}, {"status", "active"}});
    return Response::json(out);
}

Response group(Call& call)
{
    const Group* g = findGroup(*call.customer, call.request.idParam());
    if (!g)
        return Response::error(404, QStringLiteral("Group not found."), "not_found");
    Json members = Json::array();
    for (const QString& m : g->members)
        members.push_back(std8(m));
    return Response::json(Json{{"id", g->id}, {"name", std8(g->name)}, {"members", members}});
}

// Adds at most one name error. The duplicate check ignores case, so "Team" is refused when "team"
// exists.
void checkGroupName(const Customer& c, const QString& name, FieldErrors& errors)
{
    if (name.isEmpty())
        errors.add(QStringLiteral("name"), QStringLiteral("The name field is required."));
    else if (name.size() > 50)
        errors.add(QStringLiteral("name"), QStringLiteral("The name must not be greater than 50 characters."));
    else
        for (const Group& g : c.groups)
            if (g.name.compare(name, Qt::CaseInsensitive) == 0) {
                errors.add(QStringLiteral("name"), QStringLiteral("A group with this name already exists."));
                break;
            }
}

Response addGroup(Customer& c, State& state, const QString& name, const QStringList& members)
{
    Group g;
    g.id = state.newId();
    g.name = name;
    g.members = members;
    g.createdAt = QDateTime::currentDateTime();
    // Inserted at the front, so the group list reads newest first without reversing it.
    c.groups.insert(c.groups.begin(), g);
    return Response::json(Json{{"message", std8(QStringLiteral("Group \"%1\" created with %2 contact%3.")
                                                     .arg(name)
                                                     .arg(members.size())
                                                     .arg(members.size() == 1 ? "" : "s"))},
                               {"id", g.id}},
                          201);
}

Response createGroup(Call& call)
{
    const Json& body = call.request.json;
    const QString name = textOr(body, "name").trimmed();
    FieldErrors errors;
    checkGroupName(*call.customer, name, errors);
    QStringList members;
    const auto ids = body.find("contact_ids");
    // The list must be a JSON array with at least one entry; a missing, non-array or empty value
    // gives a single error.
    if (ids == body.end() || !ids->is_array() || ids->empty()) {
        errors.add(QStringLiteral("contact_ids"), QStringLiteral("Select at least one contact."));
    } else {
        for (size_t i = 0; i < ids->size(); ++i) {
            const Json& id = (*ids)[i];
            const Contact* found = nullptr;
            // Only JSON integers are looked up; a numeric string such as "12" is reported invalid
            // under its position key, such as contact_ids.0.
            if (id.is_number_integer())
                for (const Contact& c : call.customer->contacts)
                    if (c.id == id.get<qint64>())
                        found = &c;
            // Members are stored as phone numbers, not contact ids. Two ids whose contacts share a
            // phone add that number once.
            if (!found)
                errors.add(QStringLiteral("contact_ids.%1").arg(i), QStringLiteral("The selected contact is invalid."));
            else if (!members.contains(found->phone))
                members << found->phone;
        }
    }
    if (!errors.empty())
        return errors.response();
    return addGroup(*call.customer, call.state, name, members);
}

Response createGroupFromFile(Call& call)
{
    // This route reads the name from a multipart field, where createGroup reads it from the JSON
    // body.
    const QString name = call.request.field(QStringLiteral("name")).value_or(QString()).trimmed();
    FieldErrors errors;
    checkGroupName(*call.customer, name, errors);
    checkUpload(call.request, "contact_file", QStringLiteral("contact file"), contactFileExtensions, contactFileMaxKb, true, errors);
    ParsedFile parsed;
    // The file is parsed only when checkUpload recorded nothing for it, which guarantees the part
    // exists. A name error alone still lets the file be checked, so both errors are reported
    // together.
    if (!errors.has(QStringLiteral("contact_file"))) {
        parsed = parseNumbers(call.request.file("contact_file")->data);
        if (parsed.numbers.isEmpty())
            errors.add(QStringLiteral("contact_file"), QStringLiteral("The file holds no valid mobile numbers."));
    }
    if (!errors.empty())
        return errors.response();
    // Numbers from the file become members directly and need not already be saved contacts.
    return addGroup(*call.customer, call.state, name, parsed.numbers);
}

Response deleteGroup(Call& call)
{
    auto& list = call.customer->groups;
    const qint64 id = call.request.idParam();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Group& g) { return g.id == id; });
    if (it == list.end())
        return Response::error(404, QStringLiteral("Group not found."), "not_found");
    list.erase(it);
    return Response::message(QStringLiteral("Group deleted."));
}

}

void addContactRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/contacts"), Access::Signed, contacts);
    r.add("POST", QStringLiteral("/contacts"), Access::Signed, addContact);
    r.add("POST", QStringLiteral("/contacts/bulk"), Access::Signed, uploadContacts);
    r.add("DELETE", QStringLiteral("/contacts/{id}"), Access::Signed, deleteContact);
    r.add("GET", QStringLiteral("/contact-groups"), Access::Signed, groups);
    r.add("POST", QStringLiteral("/contact-groups"), Access::Signed, createGroup);
    r.add("POST", QStringLiteral("/contact-groups/bulk"), Access::Signed, createGroupFromFile);
    r.add("GET", QStringLiteral("/contact-groups/{id}"), Access::Signed, group);
    r.add("DELETE", QStringLiteral("/contact-groups/{id}"), Access::Signed, deleteGroup);
}

}
