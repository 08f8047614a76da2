#pragma once
// User verification. Windows Hello needs interfaces that this toolchain has no headers for and
// that Wine does not provide, so this computer offers no biometrics, as on Linux: nothing is
// enrolled and no prompt ever verifies.
#include <string_view>

namespace vornix::platform::win32 {

class LocalAuth {
public:
    // Bit mask of enrolled kinds (1 face, 2 fingerprint, 4 other).
    unsigned availableKinds() const { return 0; }
    bool authenticate(std::string_view reason) const { return false; }
};

}
