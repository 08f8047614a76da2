// Started from a console, the GUI program writes its diagnostics there; started without one
// it opens none; output already led to a pipe stays there.
#include "win_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring child()
{
    return binFolder() + L"\\console_child.exe";
}

// Starts the child detached: Wine would otherwise let it inherit this console outright.
DWORD runDetached(HANDLE output = nullptr)
{
    // STARTF_USESTDHANDLES is set only when a handle is passed, and then stdout and stderr both go
    // to that one handle; otherwise the startup info names no standard handles at all.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    // The executable path is quoted so that a folder with spaces still parses as one argument, and
    // it lives in a mutable string because CreateProcessW may write into its command-line buffer.
    std::wstring commandLine = L"\"" + child() + L"\"";
    PROCESS_INFORMATION process = {};
    // Handles are inherited only when an output handle is given, so that the pipe's write end
    // reaches the child. DETACHED_PROCESS keeps the child off this process's console, and
    // 0xFFFFFFFF reports a failed start, which matches neither 0 nor 1 in the tests.
    if (!CreateProcessW(child().c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, DETACHED_PROCESS,
                        nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    // The wait lasts up to 60 seconds; a child still running after that reports STILL_ACTIVE (259)
    // as its exit code, which fails the checks as well.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The text of this process's console, row after row.
std::string consoleText()
{
    // CONOUT$ opens the console's active screen buffer whatever the standard handles point to;
    // with no console attached the open fails and an empty string comes back.
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    std::string text;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info))
        return text;
    // One buffer as wide as the screen buffer is reused for every row, and read says how many
    // cells were actually filled.
    std::wstring row(info.dwSize.X, L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, row.data(), info.dwSize.X, COORD{0, y}, &read);
        std::wstring line = row.substr(0, read);
        // An all-blank row gives npos, and npos + 1 wraps to 0, so the whole row is erased and
        // then skipped below.
        line.erase(line.find_last_not_of(L' ') + 1);
        // Each UTF-16 unit is narrowed to one char, which keeps ASCII markers such as the ones the
        // tests look for.
        if (!line.empty())
            text += std::string(line.begin(), line.end()) + "\n";
    }
    CloseHandle(console);
    return text;
}

TEST(Console, theParentConsoleShowsBothStreams)
{
    // AllocConsole fails while a console is attached, so any inherited one is dropped first and
    // the fresh console then holds only the child's lines.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    // 1 is the exit code expected from the child when it found a console; the next test expects 0
    // when there is none.
    EXPECT_EQ(runDetached(), 1u);
    const std::string text = consoleText();
    EXPECT_NE(text.find("vornix stdout line"), std::string::npos) << text;
    EXPECT_NE(text.find("vornix stderr line"), std::string::npos) << text;
    FreeConsole();
}

TEST(Console, withoutAConsoleNoneIsOpened)
{
    FreeConsole();
    EXPECT_EQ(runDetached(), 0u);
}

TEST(Console, outputLedToAPipeStaysThere)
{
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    // The pipe is created inheritable so its write end can be handed to the child; the read end
    // then loses that flag, so the child holds no copy of it.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    EXPECT_EQ(runDetached(writeEnd), 1u);
    // Once this process's copy of the write end is closed, the pipe has no writer after the child
    // exits, so ReadFile ends the loop at end of data instead of blocking.
    CloseHandle(writeEnd);
    std::string piped;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        piped.append(buffer, read);
    CloseHandle(readEnd);
    EXPECT_NE(piped.find("vornix stdout line"), std::string::npos) << piped;
    EXPECT_NE(piped.find("vornix stderr line"), std::string::npos) << piped;
    // The console made here must not hold the marker, which shows the child's text went only down
    // the pipe.
    EXPECT_EQ(consoleText().find("vornix"), std::string::npos);
    FreeConsole();
}

}

int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
