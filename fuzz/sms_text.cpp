// Segment count and the mobile-number rule on any text: UTF-8 (malformed sequences replaced)
// or, when the first byte is odd, raw UTF-16 with its lone surrogates.
#include "data/sms.h"

#include <cstddef>
#include <cstdint>

using namespace vornix::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QString text;
    if (data[0] & 1)
        text = QString(reinterpret_cast<const QChar*>(data + 1), qsizetype((size - 1) / 2));
    else
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const SmsCount count = SmsCount::of(text);
    const bool knownWidth = count.perPart == 160 || count.perPart == 153 || count.perPart == 70 || count.perPart == 67;
    if (count.parts < 1 || !knownWidth || count.length < 0 || count.length > text.size())
        __builtin_trap();
    (void)isSlPhone(text);
    return 0;
}
