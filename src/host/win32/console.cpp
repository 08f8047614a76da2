#include "console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace {

bool leadsToFileOrPipe(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// A GUI program starts without standard streams, and attaching a console does not give it
// any: bind descriptors 1 and 2 and the standard handles to the console's output. Reopening
// "CONOUT$" as a stream fails in such a program, a read-write handle to it does not.
void bindToConsole(bool keepOutput, bool keepError)
{
    if (keepOutput && keepError)
        return;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(console);
        return;
    }
    if (!keepOutput && _dup2(descriptor, 1) == 0) {
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
        setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (!keepError && _dup2(descriptor, 2) == 0) {
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
        setvbuf(stderr, nullptr, _IONBF, 0);
    }
    if (descriptor > 2)
        _close(descriptor);
    // Streams that failed while nothing was behind them stay failed until cleared.
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
}

}

bool AttachDebugConsole()
{
    const bool keepOutput = leadsToFileOrPipe(STD_OUTPUT_HANDLE);
    const bool keepError = leadsToFileOrPipe(STD_ERROR_HANDLE);
    if (!AllocConsole())
        return false;
    bindToConsole(keepOutput, keepError);
    return true;
}

bool AttachConsoleForDiagnostics()
{
    const bool keepOutput = leadsToFileOrPipe(STD_OUTPUT_HANDLE);
    const bool keepError = leadsToFileOrPipe(STD_ERROR_HANDLE);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        bindToConsole(keepOutput, keepError);
        return true;
    }
    return IsDebuggerPresent() && AttachDebugConsole();
}
