// Notices of the notice centre.
#include "data/notifications.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A notice and the notice list are tried on the same input.
    return vornix::fuzz::readAll(data, size, {
        record<AppNotice>,
        [](const Json& v) { (void)AppNotice::list(v); },
    });
}
