#pragma once

#include <windows.h>

#include <string>

namespace vornix::win32 {

// The folder of the running program's .exe, without a trailing separator; empty when Windows
// can't say. Used by the program and by its engine, which takes relative folders from it.
inline std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}
