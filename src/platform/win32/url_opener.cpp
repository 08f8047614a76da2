/*
 * Checks that a text is a plain web address and only then hands it, converted to UTF-16, to the
 * shell's open verb. isOpenableUrl refuses control characters, blanks and backslashes, lowercases
 * the text, splits off scheme, authority, host and port, then allows https to a name-like host or
 * [::1], and http only to a loopback host. The shell call goes through g_shellOpen, which tests
 * can replace and reset.
 */
#include "url_opener.h"

#include "wide_text.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace vornix::platform::win32 {
namespace {

long long shellOpen(const wchar_t* url)
{
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL));
}

// The default shell call; setShellOpenForTesting swaps it, and passing null restores this one.
ShellOpenFunction g_shellOpen = &shellOpen;

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isHostName(std::string_view host)
{
    // A leading dot or hyphen is refused, as is any character other than letters, digits, dots and
    // hyphens, so brackets, colons and percent signs never pass.
    if (host.empty() || host.front() == '.' || host.front() == '-')
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
}

bool isLoopback(const std::string& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    if (host.rfind("127.", 0) != 0)
        return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

}

bool isOpenableUrl(std::string_view url)
{
    // Checked before any parsing; bytes from 0x20 down cover the blank and the control characters,
    // while bytes above 0x7f pass here.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\')
            return false;
    const std::string text = lower(url);
    bool https = false;
    std::string_view rest;
    if (text.rfind("https://", 0) == 0) {
        https = true;
        rest = std::string_view(text).substr(8);
    } else if (text.rfind("http://", 0) == 0) {
        rest = std::string_view(text).substr(7);
    } else {
        return false;
    }
    // The authority ends at the first slash, question mark or hash; when there is none it runs to
    // the end of the text.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Any @ in the authority refuses the address, so user info never passes.
    if (authority.find('@') != std::string_view::npos)
        return false;
    std::string host(authority);
    std::string_view port;
    // A bracketed host keeps its brackets and its port starts right after the closing one:
    // [::1]:8080 gives host [::1] and port :8080, and anything else after ] fails the port check
    // below.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        port = std::string_view(authority).substr(close + 1);
        host = host.substr(0, close + 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        port = std::string_view(authority).substr(colon);
        host = host.substr(0, colon);
    }
    if (!port.empty()) {
        // A port must be a colon and one to five digits: :443 passes, while a bare colon and
        // :123456 do not.
        if (port.front() != ':' || port.size() == 1 || port.size() > 6)
            return false;
        if (!std::all_of(port.begin() + 1, port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
    }
    if (!https)
        return isLoopback(host);
    // [::1] is the only bracketed host https allows; any other IPv6 form fails isHostName on its
    // bracket.
    return host == "[::1]" || isHostName(host);
}

bool openUrl(std::string_view url)
{
    if (!isOpenableUrl(url))
        return false;
    const std::wstring wide = toWide(url);
    // Text that is not valid UTF-8 converts to empty and is refused here.
    if (wide.empty())
        return false;
    // Results of 32 and below are the shell's error codes.
    return g_shellOpen(wide.c_str()) > 32;
}

void setShellOpenForTesting(ShellOpenFunction function)
{
    g_shellOpen = function ? function : &shellOpen;
}

}
