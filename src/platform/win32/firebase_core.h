#pragma once
// Firebase has no SDK for this build and the app never calls it. It is registered under its
// name all the same, so every platform registers the same services in the same order.
namespace vornix::platform::win32 {

struct FirebaseCorePlaceholder {
    static constexpr const char* reason = "not available in this build";
};

}
