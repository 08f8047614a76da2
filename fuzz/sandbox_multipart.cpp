// The sandbox's multipart parser: the first line is the content type, the rest the body.
#include "http.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype eol = input.indexOf('\n');
    if (eol < 0)
        return 0;
    const auto parts = vornix::sandbox::parseMultipart(input.left(eol), input.mid(eol + 1));
    for (const auto& part : parts)
        if (part.data.size() > input.size())
            __builtin_trap();
    return 0;
}
