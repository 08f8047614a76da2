#include "data/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornix::data {
namespace {

using Members = Json::object_t;

// Objects with more keys than this find a repeated key through an index, not a scan.
constexpr size_t kScanKeys = 16;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// One open array or object, kept per depth. A list's objects are mostly alike, so each new
// container takes at once the room its last sibling at this depth needed.
struct Open {
    Json* value = nullptr;
    size_t lastSize = 0;
    // For an object of many keys, where each key is.
    std::unique_ptr<std::unordered_map<std::string_view, size_t>> keys;
};

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    {
    }

    bool read(Json& root);

private:
    void skipSpace()
    {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }
    bool next(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool word(std::string_view w)
    {
        if (size_t(m_end - m_at) < w.size() || std::string_view(m_at, w.size()) != w)
            return false;
        m_at += w.size();
        return true;
    }
    bool string(std::string_view& out);
    bool escape(std::string& out);
    bool utf8(std::string& out);
    // Skips one digit or more; false when none is there.
    bool digitRun();
    bool number(Json& out);
    bool hex4(uint32_t& out);
    Json& open(Json& value, bool array);
    void close();
    Json& member(Open& object, std::string_view key);

    const char* m_at;
    const char* m_end;
    std::vector<Open> m_open;
    size_t m_depth = 0;
    // Where a text with escapes or non-ASCII characters is put together.
    std::string m_text;
    std::deque<std::string> m_keyStore;
};

bool Reader::read(Json& root)
{
    if (m_at != m_end && uint8_t(*m_at) == 0xEF && !word("\xEF\xBB\xBF"))
        return false;
    Json* slot = &root;
    std::string_view text;
    for (;;) {
        // A value into *slot.
        skipSpace();
        if (m_at == m_end)
            return false;
        bool done = true;
        switch (*m_at) {
        case '{':
        case '[': {
            const bool array = *m_at == '[';
            ++m_at;
            if (next(array ? ']' : '}')) {
                *slot = array ? Json::array() : Json::object();
                break;
            }
            Json& container = open(*slot, array);
            if (array) {
                slot = &container.get_ref<Json::array_t&>().emplace_back();
                continue;
            }
            done = false;
            break;
        }
        case '"':
            if (!string(text))
                return false;
            *slot = Json(Json::value_t::string);
            slot->get_ref<std::string&>().assign(text);
            break;
        case 't':
            if (!word("true"))
                return false;
            *slot = true;
            break;
        case 'f':
            if (!word("false"))
                return false;
            *slot = false;
            break;
        case 'n':
            if (!word("null"))
                return false;
            *slot = nullptr;
            break;
        default:
            if (!number(*slot))
                return false;
        }
        // Then what follows it: a separator, the end of open containers, or the end.
        while (done) {
            skipSpace();
            if (m_depth == 0)
                // nlohmann's reader also takes a null byte for the end of the text.
                return m_at == m_end || *m_at == '\0';
            if (m_at == m_end)
                return false;
            Json& top = *m_open[m_depth - 1].value;
            const bool array = top.is_array();
            if (*m_at == (array ? ']' : '}')) {
                ++m_at;
                close();
                continue;
            }
            if (*m_at != ',')
                return false;
            ++m_at;
            if (array) {
                slot = &top.get_ref<Json::array_t&>().emplace_back();
                break;
            }
            done = false;
        }
        if (done)
            continue;
        // A key and its colon; the value goes to the key's place.
        skipSpace();
        if (m_at == m_end || *m_at != '"' || !string(text))
            return false;
        slot = &member(m_open[m_depth - 1], text);
        if (!next(':'))
            return false;
    }
}

Json& Reader::open(Json& value, bool array)
{
    if (m_depth == m_open.size())
        m_open.emplace_back();
    Open& o = m_open[m_depth++];
    o.value = &value;
    o.keys.reset();
    if (array) {
        value = Json::array();
        value.get_ref<Json::array_t&>().reserve(o.lastSize);
    } else {
        value = Json::object();
        value.get_ref<Members&>().reserve(o.lastSize);
    }
    return value;
}

void Reader::close()
{
    Open& o = m_open[--m_depth];
    const auto fit = [&o](auto& list) {
        o.lastSize = list.size();
        // A guess far too large for this one gives its room back.
        if (list.capacity() > 2 * list.size() + 8)
            list.shrink_to_fit();
    };
    if (o.value->is_array())
        fit(o.value->get_ref<Json::array_t&>());
    else
        fit(o.value->get_ref<Members&>());
    o.keys.reset();
}

// Room for one more member. A growing vector would copy its members, values and all, as their
// keys are const: the values move instead, so a member holding a long list is never copied.
void makeRoom(Members& members)
{
    if (members.size() < members.capacity())
        return;
    Members bigger;
    bigger.reserve(std::max<size_t>(4, 2 * members.size()));
    for (auto& [key, value] : members)
        bigger.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::move(value)));
    members.swap(bigger);
}

Json& Reader::member(Open& object, std::string_view key)
{
    auto& members = object.value->get_ref<Members&>();
    if (!object.keys) {
        for (auto& [k, v] : members)
            if (k == key) {
                v = nullptr;
                return v;
            }
        if (members.size() < kScanKeys) {
            makeRoom(members);
            return members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()).second;
        }
        // The index views copies kept in a deque, whose elements never move.
        object.keys = std::make_unique<std::unordered_map<std::string_view, size_t>>();
        for (size_t i = 0; i < members.size(); ++i)
            object.keys->emplace(m_keyStore.emplace_back(members.begin()[i].first), i);
    }
    const auto found = object.keys->find(key);
    if (found != object.keys->end()) {
        Json& v = members.begin()[found->second].second;
        v = nullptr;
        return v;
    }
    object.keys->emplace(m_keyStore.emplace_back(key), members.size());
    makeRoom(members);
    return members.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple()).second;
}

// A text: a view of the input when it is plain ASCII without escapes, as most are, else of the
// text put together in m_text. The view lasts until the next text is read.
bool Reader::string(std::string_view& out)
{
    ++m_at; // the opening quote
    const char* run = m_at;
    for (bool plain = true;;) {
        while (m_at != m_end) {
            const auto c = uint8_t(*m_at);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        const auto c = uint8_t(*m_at);
        if (plain && c == '"') {
            out = std::string_view(run, size_t(m_at - run));
            ++m_at;
            return true;
        }
        if (plain) {
            m_text.assign(run, size_t(m_at - run));
            plain = false;
        } else {
            m_text.append(run, size_t(m_at - run));
        }
        if (c == '"') {
            ++m_at;
            out = m_text;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c == '\\' ? !escape(m_text) : !utf8(m_text))
            return false;
        run = m_at;
    }
}

bool Reader::hex4(uint32_t& out)
{
    if (m_end - m_at < 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(m_at[i]);
        if (h < 0)
            return false;
        out = (out << 4) | uint32_t(h);
    }
    m_at += 4;
    return true;
}

bool Reader::escape(std::string& out)
{
    ++m_at; // the backslash
    if (m_at == m_end)
        return false;
    const char c = *m_at++;
    switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
    }
    uint32_t cp = 0;
    if (!hex4(cp))
        return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        uint32_t low = 0;
        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, cp);
    return true;
}

// The well-formed UTF-8 sequences by lead byte, as RFC 3629 has them (no overlong forms, no
// surrogates, nothing above U+10FFFF): how many bytes follow, and the range of the first of them.
struct Utf8Lead {
    uint8_t from, to;
    int tail;
    uint8_t low, high;
};
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

// One UTF-8 sequence.
bool Reader::utf8(std::string& out)
{
    const auto lead = uint8_t(*m_at);
    const auto* rule = std::find_if(std::begin(kUtf8Leads), std::end(kUtf8Leads),
                                    [lead](const Utf8Lead& r) { return lead >= r.from && lead <= r.to; });
    if (rule == std::end(kUtf8Leads))
        return false;
    const int tail = rule->tail;
    if (m_end - m_at <= tail)
        return false;
    for (int i = 1; i <= tail; ++i) {
        const auto c = uint8_t(m_at[i]);
        if (c < (i == 1 ? rule->low : 0x80) || c > (i == 1 ? rule->high : 0xBF))
            return false;
    }
    out.append(m_at, size_t(tail + 1));
    m_at += tail + 1;
    return true;
}

bool Reader::digitRun()
{
    if (m_at == m_end || !isDigit(*m_at))
        return false;
    while (m_at != m_end && isDigit(*m_at))
        ++m_at;
    return true;
}

bool Reader::number(Json& out)
{
    const char* start = m_at;
    const bool negative = *m_at == '-';
    if (negative)
        ++m_at;
    if (m_at == m_end || !isDigit(*m_at))
        return false;
    const char* digits = m_at;
    if (*m_at == '0')
        ++m_at;
    else
        while (m_at != m_end && isDigit(*m_at))
            ++m_at;
    const char* digitsEnd = m_at;
    bool whole = true;
    if (m_at != m_end && *m_at == '.') {
        ++m_at;
        if (!digitRun())
            return false;
        whole = false;
    }
    if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
        ++m_at;
        if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
            ++m_at;
        if (!digitRun())
            return false;
        whole = false;
    }
    if (whole) {
        uint64_t magnitude = 0;
        bool fits = true;
        for (const char* d = digits; d != digitsEnd && fits; ++d) {
            const auto digit = uint64_t(*d - '0');
            fits = magnitude <= (std::numeric_limits<uint64_t>::max() - digit) / 10;
            magnitude = magnitude * 10 + digit;
        }
        if (fits && !negative) {
            out = Json::number_unsigned_t(magnitude);
            return true;
        }
        constexpr auto lowest = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
        if (fits && magnitude <= lowest) {
            out = magnitude == lowest ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
            return true;
        }
        // Past 64 bits: a double, as with any other reader.
    }
    double value = 0;
    const auto [end, error] = std::from_chars(start, m_at, value);
    if (error == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is refused.
        long exponent = 0;
        for (const char* e = start; e != m_at; ++e)
            if (*e == 'e' || *e == 'E') {
                const char* x = e + 1 + (e[1] == '+' || e[1] == '-');
                for (; x != m_at && exponent < 100000; ++x)
                    exponent = exponent * 10 + (*x - '0');
                if (e[1] == '-')
                    exponent = -exponent;
                break;
            }
        // The position of the first significant digit relative to the decimal point.
        long lead = long(digitsEnd - digits);
        if (digitsEnd - digits == 1 && *digits == '0') {
            lead = 0;
            for (const char* f = digitsEnd + 1; f < m_at && *f == '0'; ++f)
                --lead;
        }
        if (lead + exponent > 0)
            return false;
        value = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != m_at || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

}

Json parseJson(std::string_view text)
{
    Json value;
    if (!Reader(text).read(value))
        return Json(Json::value_t::discarded);
    return value;
}

}
