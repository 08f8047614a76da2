// The Windows program: attaches to a console for diagnostics, loads the engine from
// data\app.so beside the program and runs the window until it is closed.
#include "arguments.h"
#include "console.h"
#include "host_window.h"
#include "win32/engine_api.h"
#include "win32/program_folder.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The engine's operations, or none when the library is missing or not a usable engine.
const VornixEngineApi* loadEngine()
{
    const std::wstring folder = vornix::win32::programFolder();
    if (folder.empty())
        return nullptr;
    // By full path, so no other folder on the search path can supply the library; what it
    // needs comes from its own folder, the program's folder (Qt's DLLs) or the system's.
    const std::wstring path = folder + L"\\data\\app.so";
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library)
        return nullptr;
    auto entry = reinterpret_cast<VornixEngineApiEntry>(reinterpret_cast<void*>(GetProcAddress(library, VORNIX_ENGINE_API_ENTRY)));
    const VornixEngineApi* api = entry ? entry() : nullptr;
    const bool usable = api && api->version == VORNIX_ENGINE_API_VERSION && api->createViewController
        && api->destroyViewController && api->controllerEngine && api->controllerView && api->viewWindow
        && api->handleTopLevelMessage && api->reloadSystemFonts && api->setNextFrameCallback && api->forceRedraw
        && api->registrarForName && api->publishService && api->reloadOutputStreams && api->monitorDpi;
    if (!usable) {
        FreeLibrary(library);
        return nullptr;
    }
    return api;
}

}

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    const bool console = AttachConsoleForDiagnostics();
    const VornixEngineApi* engine = loadEngine();
    if (!engine) {
        std::fputs("vornix: the engine data\\app.so is missing or cannot be loaded\n", stderr);
        return 1;
    }
    if (console)
        engine->reloadOutputStreams();
    // The library stays loaded until the process ends: its code runs to the last message.
    return RunHost(*engine, ArgumentsAsUtf8());
}
