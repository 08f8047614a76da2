/*
 * Builds the hostile variants of a valid answer: an empty object and an empty list stand for the
 * whole answer, then walk visits every member below the root and, for each wrong-typed value
 * wrongFor gives for that member's type, adds a full copy of the answer with just that member
 * swapped. Each row is named by the member's JSON pointer and the kind of swap. For example,
 * {"a":1,"b":[{"c":"x"}]} gives 11 rows: the two empty ones, then 2 for /a, 2 for /b, 3 for /b/0
 * and 2 for /b/0/c.
 */
#include "hostile.h"

namespace vornix::test {
namespace {

using Json = nlohmann::ordered_json;

// The wrong types tried for a value of the given type.
std::vector<std::pair<const char*, Json>> wrongFor(const Json& value)
{
    // Integers, unsigned numbers and floats all take this branch.
    if (value.is_number())
        return {{"text for number", "12abc"}, {"object for number", Json::object()}};
    if (value.is_object())
        return {{"null for object", nullptr}, {"list for object", Json::array({1, 2})}, {"text for object", "x"}};
    if (value.is_array())
        return {{"object for list", Json::object({{"a", 1}})}, {"text for list", "none"}};
    if (value.is_string())
        return {{"number for text", 17}, {"object for text", Json::object()}};
    if (value.is_boolean())
        return {{"text for flag", "true"}, {"number for flag", 1}};
    // Any other kind, such as null, gets an object.
    return {{"object for null", Json::object()}};
}

void walk(const Json& root, const Json::json_pointer& at, const Json& value, std::vector<HostileAnswer>& out)
{
    // The root is skipped here, since hostileVariants already adds the whole-answer replacements.
    if (!at.empty()) {
        for (const auto& [what, wrong] : wrongFor(value)) {
            // Each variant is a fresh copy of the whole answer, so exactly one member is wrong in
            // each.
            Json copy = root;
            copy[at] = wrong;
            out.emplace_back(at.to_string() + ": " + what, std::move(copy));
        }
    }
    // Only the first element of an array is entered, so later elements never get variants.
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            walk(root, at / key, member, out);
    } else if (value.is_array() && !value.empty()) {
        // The first element stands for all of them.
        walk(root, at / 0, value.front(), out);
    }
}

}

std::vector<HostileAnswer> hostileVariants(const Json& valid)
{
    std::vector<HostileAnswer> out;
    out.emplace_back("empty object", Json::object());
    out.emplace_back("empty list", Json::array());
    walk(valid, Json::json_pointer(), valid, out);
    return out;
}

void addHostileRows(const Json& valid, bool addColumn)
{
    if (addColumn)
        QTest::addColumn<Json>("answer");
    for (const auto& [name, answer] : hostileVariants(valid))
        QTest::newRow(name.c_str()) << answer;
}

}
