#pragma once

// Shared driver of the record-reader targets: the input is decoded as the request pipeline
// decodes an answer (malformed UTF-8 replaced, then JSON), and every reader gets the value and
// each of its members one level down, so the readers of nested records see every shape too.
// A RecordError is a reader's way to refuse and is fine; anything else is a finding.

#include "data/json_read.h"
#include "data/json_text.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace vornix::fuzz {

using Reader = void (*)(const data::Json&);

template <class Record>
void record(const data::Json& value)
{
    (void)Record::fromJson(value);
}

inline int readAll(const uint8_t* bytes, size_t size, std::initializer_list<Reader> readers)
{
    const std::string text =
        QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(size)).toStdString();
    const data::Json value = data::parseJson(text);
    if (value.is_discarded())
        return 0;
    auto feed = [&](const data::Json& v) {
        for (Reader reader : readers) {
            try {
                reader(v);
            } catch (const data::RecordError&) {
            }
        }
    };
    feed(value);
    if (value.is_structured())
        for (const data::Json& member : value)
            feed(member);
    return 0;
}

}
