#pragma once

// Reading JSON text into a `Json` value.
//
// Answers of tens of megabytes are read on the UI thread (the offline cache serves them before
// the network does), so this reader takes the text in one pass and builds the values in place.
// It gives exactly what nlohmann's parser gives for the same text: the same values and number
// kinds (non-negative integers unsigned, negative ones signed, integers past 64 bits and every
// number with a fraction or exponent a double), the same refusals (invalid UTF-8 in a string,
// control characters, lone surrogates, comments, trailing text, numbers beyond a double), a
// leading byte-order mark skipped, and of a key given twice the last value at the first key's
// place. Unlike it, finding a key given twice costs no more in an object of 100,000 keys than in
// one of ten.

#include "data/json_read.h"

#include <QByteArray>

#include <string_view>

namespace vornix::data {

// The value of `text`, or a value whose is_discarded() holds when the text is not JSON.
Json parseJson(std::string_view text);
inline Json parseJson(const QByteArray& text)
{
    return parseJson(std::string_view(text.constData(), size_t(text.size())));
}

}
