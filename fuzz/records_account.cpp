// Account records: user, session, sign-in answer, profile, menus, credentials, packages,
// the saved quick sign-in account and the offline key.
#include "data/models.h"
#include "fuzz_json.h"

using namespace vornix::data;
using vornix::fuzz::record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vornix::fuzz::readAll(data, size, {
        record<AppUser>,
        record<SessionInfo>,
        record<AuthResult>,
        record<Profile>,
        record<MenuItem>,
        record<MenuSection>,
        [](const Json& v) { (void)MenuSection::listFromJson(v); },
        record<ApiCredentials>,
        record<RegisterPackage>,
        record<SavedAccount>,
        record<OfflineKey>,
    });
}
