// Messaging records: senders, send results, schedules, history, system users.
#include "data/sms.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each list reader runs alongside the reader of its element record. Because members one level
    // down are fed too, an array input reaches both the list reader and the element readers.
    return vornix::fuzz::readAll(data, size, {
        record<Sender>,
        [](const Json& v) { (void)Sender::list(v); },
        record<SenderOptions>,
        record<SendResult>,
        record<ContactGroup>,
        record<ScheduleMeta>,
        record<ScheduledSms>,
        [](const Json& v) { (void)ScheduledSms::list(v); },
        record<SmsLog>,
        record<HistorySummary>,
        record<HistoryPage>,
        record<SystemUser>,
        record<SystemUserList>,
    });
}
