// Contact records: contacts, group rows and a group with its members.
#include "data/contacts.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vornix::fuzz::readAll(data, size, {
        record<Contact>,
        [](const Json& v) { (void)Contact::list(v); },
        record<ContactGroupRow>,
        [](const Json& v) { (void)ContactGroupRow::list(v); },
        record<ContactGroupDetail>,
    });
}
