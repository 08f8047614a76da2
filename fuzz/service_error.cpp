// The pipeline's mapping of an error answer: the first two bytes pick the status, the rest
// is the body, whatever it holds.
#include "data/api_client.h"

#include <cstddef>
#include <cstdint>

using vornix::data::ApiClient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = 100 + (data[0] << 8 | data[1]) % 500;
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const auto error = ApiClient::errorOfAnswer(status, body);
    (void)error.what();
    (void)error.deviceGone();
    for (const auto& [key, message] : error.fieldErrors)
        (void)error.fieldError(key);
    if (error.message.isEmpty())
        __builtin_trap();  // every failure has a text to show
    return 0;
}
