/*
 * Shared helpers for the Windows tests, which run under Wine. They read the environment the test
 * runner sets, turn its Linux paths into Z: drive paths, pump this thread's message queue until a
 * condition holds, run a child program while collecting its output and exit code, and find the
 * test program's own path. binFolder is built from environment and windowsPath; the other helpers
 * stand alone.
 */
#pragma once
// Helpers of the Windows tests.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

// A Linux path given through the environment, as Wine sees it (drive Z: is /).
inline std::wstring windowsPath(const std::string& unixPath)
{
    std::wstring out = L"Z:";
    for (char c : unixPath)
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

inline std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable gives an empty string, which callers treat as absent.
    return value ? value : "";
}

// The build's bin folder (vornix.exe and data\app.so).
inline std::wstring binFolder()
{
    return windowsPath(environment("VORNIX_BIN"));
}

// Dispatches this thread's messages until `done` or the time-out.
template <typename Done>
bool pumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // A condition already true returns at once without pumping; the time limit is only checked
    // between rounds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Waits up to 10 ms or until new input arrives, so the loop neither spins nor leaves
        // posted messages waiting long.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Runs a program with a command line and gives its exit code and standard output.
struct ProcessResult {
    // All ones remains when the process could not be started, so a caller asserting exit code 0
    // fails.
    DWORD code = 0xFFFFFFFF;
    std::string output;
};

inline ProcessResult runProcess(const std::wstring& program, const std::wstring& arguments, DWORD flags = 0)
{
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return result;
    // Only the write end is inherited, and the parent closes its own copy once the child is
    // started, so ReadFile fails with a broken pipe after the child exits and the loop ends.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    // The program path is quoted for spaces; CreateProcessW may modify the command line, hence the
    // writable buffer.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        // Output is drained before waiting, so a child filling the pipe is not left blocked while
        // the parent waits.
        while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
            result.output.append(buffer, read);
        // After 60 s the exit code reads STILL_ACTIVE instead.
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &result.code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return result;
}

inline std::wstring ownProgram()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, length);
}
