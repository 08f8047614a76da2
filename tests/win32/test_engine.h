#pragma once
// A stand-in for the UI engine behind the host's C interface: its view is a plain child window
// that "draws" a frame when asked, and everything the host does to it is recorded.
#include "win32/engine_api.h"

#include <string>
#include <vector>

struct TestEngineState {
    // What the host handed over.
    std::wstring folder;
    std::vector<std::string> arguments;
    int width = 0;
    int height = 0;
    std::vector<std::string> services;      // registrar names, in the order services were published
    std::vector<const void*> serviceTables;
    int fontReloads = 0;
    int frames = 0;
    bool rootVisibleAtFirstFrame = true;
    bool controllerAlive = false;
    int controllersDestroyed = 0;
    HWND view = nullptr;

    // How the engine behaves.
    bool failController = false;
    bool failEngine = false;
    bool failView = false;
    std::vector<UINT> claimedMessages;  // the top-level hook handles these...
    LRESULT claimedResult = 0;          // ...with this result
    bool closeAfterFirstFrame = false;
};

TestEngineState& testEngine();
void resetTestEngine();
const VornixEngineApi* testEngineApi();
