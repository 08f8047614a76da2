// A GUI program that takes the host's console step and writes one line to each stream; its
// exit code says whether a console was attached.
#include "console.h"

#include <windows.h>

#include <cstdio>
#include <iostream>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    const bool attached = AttachConsoleForDiagnostics();
    std::cout << "vornix stdout line" << std::endl;
    std::fputs("vornix stderr line\n", stderr);
    std::fflush(stderr);
    return attached ? 1 : 0;
}
