#pragma once

namespace vornix::platform {
struct HostContext;
}

namespace vornix::ui {

// The app's entry point: creates the client, the session and the push service and runs the
// root component in the host's window. Reads none of the host's arguments. 0 on success.
int appMain(const platform::HostContext& host);

}
