#pragma once
// The program's window: hosts the engine's view as its only child.
#include "win32/engine_api.h"
#include "win32_window.h"

#include <string>
#include <vector>

struct ProjectSettings {
    std::wstring folder;                 // relative folders are taken from the program's folder
    std::vector<std::string> arguments;  // the engine's UTF-8 entry-point arguments
};

class HostWindow : public Win32Window {
public:
    HostWindow(const VornixEngineApi& engine, ProjectSettings project);
    ~HostWindow() override;

    bool HasViewController() const { return m_controller != nullptr; }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    void releaseController();

    const VornixEngineApi& m_engine;
    ProjectSettings m_project;
    std::vector<const char*> m_argumentPointers;
    VornixViewController* m_controller = nullptr;
};

// From COM to the end of the message loop, with the engine given: the window "Vornix" on the
// project folder "data". Gives the exit code: 1 when the window or the engine's view could not
// be made, else 0 once the window was closed.
int RunHost(const VornixEngineApi& engine, std::vector<std::string> arguments);
