// The answer reader against nlohmann's parser: the same text gives the same value, with the
// same number kinds and member order, or both refuse it.
#include "data/json_text.h"

#include <cstddef>
#include <cmath>
#include <cstdint>

using vornix::data::Json;

namespace {

bool same(const Json& a, const Json& b)
{
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !same(*x, *y))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_number_float())
        return a.get<double>() == b.get<double>() && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    return a.is_discarded() || a == b;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json ours = vornix::data::parseJson(text);
    const Json theirs = Json::parse(text, nullptr, false);
    if (!same(ours, theirs))
        __builtin_trap();
    return 0;
}
