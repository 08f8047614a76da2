// The updater's release feed: only an object reaches the reader, as in the update check.
#include "data/windows_updater.h"
#include "fuzz_json.h"

using namespace vornix::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vornix::fuzz::readAll(data, size, {
        [](const Json& v) {
            if (!v.is_object())
                return;
            const WindowsRelease release = WindowsRelease::fromJson(v);
            (void)WindowsUpdater::installerFileName(release.version, release.build);
        },
    });
}
