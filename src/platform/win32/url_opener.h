#pragma once
// Opens web addresses in the user's browser through the shell. The shell also runs programs,
// opens folders and follows file:, shell: and UNC names, so only plain web addresses reach it.
#include <string_view>

namespace vornix::platform::win32 {

// An absolute https address with a host, or http to a loopback host (the local sandbox);
// no user info, no control characters, blanks or backslashes.
bool isOpenableUrl(std::string_view url);

// False for an address that isOpenableUrl refuses or that the shell could not hand on.
bool openUrl(std::string_view url);

// The shell call, replaceable by tests; gives the ShellExecuteW result as an integer.
using ShellOpenFunction = long long (*)(const wchar_t* url);
void setShellOpenForTesting(ShellOpenFunction function);

}
