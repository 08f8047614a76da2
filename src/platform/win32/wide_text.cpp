/*
 * Converts between UTF-8 and UTF-16 through the Win32 calls, each in two steps: one call measures
 * the result, a second fills a buffer of exactly that size.
 */
#include "wide_text.h"

#include <windows.h>

#include <climits>

namespace vornix::platform::win32 {

std::wstring toWide(std::string_view utf8)
{
    // Empty input and lengths that do not fit the int the API takes give empty; the error flag
    // also makes any invalid sequence fail and give empty.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring out(static_cast<size_t>(length), L'\0');
    // A fill that writes a different count from the one measured counts as a failure and gives
    // empty.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), length) != length)
        return {};
    return out;
}

std::string toUtf8(std::wstring_view wide)
{
    // Same rules in the other direction: empty or oversized input, or an unpaired surrogate
    // rejected by the flag, gives an empty string.
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string out(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, out.data(), length, nullptr, nullptr) != length)
        return {};
    return out;
}

}
