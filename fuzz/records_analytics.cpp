// The analytics report and its parts.
#include "data/analytics.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

// The part readers run beside the full report, so each part's shape is tried at top level and
// nested.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vornix::fuzz::readAll(data, size, {
        record<analytics::TypeUsage>,
        record<analytics::SenderUsage>,
        record<analytics::Recharge>,
        record<analytics::Analytics>,
    });
}
