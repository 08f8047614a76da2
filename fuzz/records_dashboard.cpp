// Dashboard records: overview, activity, send chart and delivery status.
#include "data/dashboard.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // List readers run beside their element readers. StatusCounts is read with "label" as its key
    // argument, the only reader here taking one.
    return vornix::fuzz::readAll(data, size, {
        record<SenderIdUsage>,
        record<DashboardOverview>,
        record<ActivityRow>,
        [](const Json& v) { (void)ActivityRow::listFromJson(v); },
        record<SendChart>,
        [](const Json& v) { (void)StatusCounts::fromJson(v, "label"); },
        record<DeliveryStatus>,
    });
}
