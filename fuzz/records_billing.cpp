// Billing records: summary, recharges, checkout, payment status, slips and bank details.
#include "data/billing.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vornix::fuzz::readAll(data, size, {
        record<billing::Recharge>,
        record<billing::BillingSummary>,
        record<billing::RechargeCheckout>,
        record<billing::RechargeStatus>,
        record<billing::RechargeSlip>,
        record<billing::RechargeBankInfo>,
    });
}
