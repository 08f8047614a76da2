#pragma once

// Hostile variants of a valid service answer, for the loaders' tables: every member in turn
// replaced by a value of the wrong JSON type (a text for a number, null or a list for an
// object, an object for a list, a number for a text), plus an empty object and an empty list
// in place of the whole answer. A page's test adds them to its _data() with one call:
//
//     vornix::test::addHostileRows(validAnswer);   // column "answer" of nlohmann::ordered_json
//
// and its test function checks that each row ends in the page's failure text or in a sound
// result, never in a crash or in zeros shown as success.

#include <QTest>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace vornix::test {

using HostileAnswer = std::pair<std::string, nlohmann::ordered_json>;

std::vector<HostileAnswer> hostileVariants(const nlohmann::ordered_json& valid);

// Adds a column "answer" (nlohmann::ordered_json) unless the test adds it itself, and one row
// per hostile variant.
void addHostileRows(const nlohmann::ordered_json& valid, bool addColumn = true);

}

Q_DECLARE_METATYPE(nlohmann::ordered_json)
