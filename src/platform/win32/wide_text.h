#pragma once
// UTF-8 and UTF-16 conversions for the Windows calls; invalid text converts to an empty string.
#include <string>
#include <string_view>

namespace vornix::platform::win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

}
