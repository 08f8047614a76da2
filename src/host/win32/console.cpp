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
// "CONOUT$" (or anything else) onto stdout or stderr fails in such a program, since the C
// runtime marked those streams unused; a read-write handle to the console bound to the
// descriptors works, with the streams pointed at the descriptors again.
void bindStream(FILE* stream, int descriptor, int console, DWORD which)
{
    if (_dup2(console, descriptor) != 0)
        return;
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
    if (_fileno(stream) != descriptor) {
#ifndef _UCRT
        if (FILE* opened = _fdopen(descriptor, "w"))
            *stream = *opened;
#endif
    }
    clearerr(stream);
    setvbuf(stream, nullptr, _IONBF, 0);
}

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
    if (!keepOutput)
        bindStream(stdout, 1, descriptor, STD_OUTPUT_HANDLE);
    if (!keepError)
        bindStream(stderr, 2, descriptor, STD_ERROR_HANDLE);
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
