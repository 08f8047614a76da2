// Sender-ID records: the list, fees, request results, bank accounts and fee invoices.
#include "data/sender_ids.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vornix::fuzz::readAll(data, size, {
        record<FeeInvoiceRef>,
        record<SenderIdItem>,
        [](const Json& v) { (void)SenderIdItem::list(v); },
        record<FeeInfo>,
        record<SenderIdRequestResult>,
        record<BankAccount>,
        record<FeeInvoice>,
    });
}
