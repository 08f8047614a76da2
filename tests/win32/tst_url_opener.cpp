// Web addresses reach the shell; anything else it would run or open never does.
#include "win32/url_opener.h"
#include "win_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace win32 = vornix::platform::win32;

std::vector<std::wstring> g_opened;

// Takes the place of the shell call, so accepted addresses are recorded instead of opened; openUrl
// gets 42 as the shell's result.
long long recordOpen(const wchar_t* url)
{
    g_opened.push_back(url);
    return 42;
}

struct UrlCase {
    const char* name;
    const char* url;
    bool opens;
};

class Opener : public testing::TestWithParam<UrlCase> {
protected:
    void SetUp() override
    {
        g_opened.clear();
        win32::setShellOpenForTesting(&recordOpen);
    }
    void TearDown() override { win32::setShellOpenForTesting(nullptr); }
};

TEST_P(Opener, handsOnlyWebAddressesToTheShell)
{
    // The result and the record must agree: an accepted address is handed on exactly once, a
    // refused one never.
    EXPECT_EQ(win32::openUrl(GetParam().url), GetParam().opens);
    EXPECT_EQ(g_opened.size(), GetParam().opens ? 1u : 0u);
}

// http passes only for the loopback address and localhost, https for any real host; host
// lookalikes, user info before the host, an empty host, other schemes, UNC and bare paths,
// whitespace or control characters and the empty string are all refused.
INSTANTIATE_TEST_SUITE_P(Url, Opener, testing::Values(
    UrlCase{"https", "https://portal.vornix.lk/sender-ids?x=1#top", true},
    UrlCase{"httpsUpperScheme", "HTTPS://portal.vornix.lk", true},
    UrlCase{"httpsWithPort", "https://portal.vornix.lk:8443/", true},
    UrlCase{"httpLoopback", "http://127.0.0.1:18806/portal", true},
    UrlCase{"httpLocalhost", "http://localhost/x", true},
    UrlCase{"httpRemote", "http://portal.vornix.lk/", false},
    UrlCase{"httpLoopbackLookalike", "http://127.0.0.1.evil.lk/", false},
    UrlCase{"userInfo", "https://portal.vornix.lk@evil.lk/", false},
    UrlCase{"httpsNoHost", "https:///path", false},
    UrlCase{"file", "file:///C:/Windows/System32/calc.exe", false},
    UrlCase{"shell", "shell:startup", false},
    UrlCase{"unc", "\\\\server\\share\\setup.exe", false},
    UrlCase{"backslashHost", "https://\\\\server\\share", false},
    UrlCase{"program", "calc.exe", false},
    UrlCase{"relative", "portal.vornix.lk", false},
    UrlCase{"blank", "https://portal.vornix.lk/a b", false},
    UrlCase{"lineBreak", "https://portal.vornix.lk/\r\ncalc", false},
    UrlCase{"tab", "https://portal.vornix.lk/\t", false},
    UrlCase{"empty", "", false}),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

// Gives an empty string while the file does not exist yet, which the polling loop below relies on.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Through Wine's shell to the browser that its registry names: a recorder.
TEST(OpenerThroughTheShell, reachesTheBrowser)
{
    // Both come from the test's environment, which Wine hands on to the programs it starts.
    const std::string unixLog = environment("VORNIX_BROWSER_LOG");
    ASSERT_FALSE(unixLog.empty());
    const std::string unixRecorder = environment("VORNIX_RECORDER");
    ASSERT_FALSE(unixRecorder.empty());
    HKEY key = nullptr;
    // Wine's browser launcher runs the programs this value names, so the recorder takes the place
    // of a browser.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr), ERROR_SUCCESS);
    const std::wstring browsers(unixRecorder.begin(), unixRecorder.end());
    // The size counts the terminator; the path is widened byte by byte, which holds for ASCII
    // paths.
    RegSetValueExW(key, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(browsers.c_str()),
                   static_cast<DWORD>((browsers.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    const std::string logPath = "Z:" + unixLog;
    // Removing an old log keeps a line from an earlier run from passing the check.
    DeleteFileA(logPath.c_str());
    // A refused address must leave no line in the log.
    EXPECT_FALSE(win32::openUrl("file:///etc/passwd"));
    ASSERT_TRUE(win32::openUrl("https://portal.vornix.lk/sender-ids"));
    std::string recorded;
    // Waits up to 200 × 50 ms = 10 s for the recorder, which runs as a separate process, to write
    // its line.
    for (int i = 0; i < 200 && recorded.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        recorded = readFile(logPath);
    }
    // A further pause lets any later write land, so the exact comparison also shows nothing else
    // reached the browser.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorded = readFile(logPath);
    EXPECT_EQ(recorded, "https://portal.vornix.lk/sender-ids\n");
    DeleteFileA(logPath.c_str());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers");
}

}
