// The title bar follows the app theme value of the user's registry.
#include "test_engine.h"
#include "theme.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr const wchar_t* personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// One window-attribute call as the hook saw it; value is -1 when the call passed something other
// than a BOOL.
struct Call {
    DWORD attribute;
    BOOL value;
};
std::vector<Call> g_calls;

HRESULT recordAttribute(HWND, DWORD attribute, const void* value, DWORD size)
{
    // Takes the place of the attribute setter and reports success, so the window code sees every
    // call succeed.
    g_calls.push_back({attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
    return S_OK;
}

struct ThemeCase {
    const char* name;
    DWORD type;  // REG_NONE: no value
    DWORD dword;
    std::optional<BOOL> dark;  // none: the attribute is left alone
};

class Theme : public testing::TestWithParam<ThemeCase> {
protected:
    void SetUp() override
    {
        g_calls.clear();
        // The hook and g_calls are shared by all cases, so each starts with an empty record and
        // TearDown removes the hook again.
        SetWindowAttributeForTesting(&recordAttribute);
    }
    void TearDown() override
    {
        SetWindowAttributeForTesting(nullptr);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
    }
    static void setValue(const ThemeCase& c)
    {
        // Deleting first means a REG_NONE case leaves the value absent, and a REG_SZ case stores
        // the text 0 (two characters with the terminator), which would read as dark if text were
        // accepted.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
        if (c.type == REG_DWORD)
            RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &c.dword, sizeof(c.dword));
        else if (c.type == REG_SZ)
            RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_SZ, L"0", 2 * sizeof(wchar_t));
    }
};

TEST_P(Theme, setsDarkModeFromTheValueAtCreation)
{
    setValue(GetParam());
    Win32Window window;
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {200, 200}));
    // The missing and text cases expect creation to leave the attribute alone entirely.
    if (!GetParam().dark) {
        EXPECT_TRUE(g_calls.empty());
        return;
    }
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].attribute, immersiveDarkModeAttribute);
    // AppsUseLightTheme 0 means dark: darkApps must pass TRUE, lightApps FALSE.
    EXPECT_EQ(g_calls[0].value, *GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(Value, Theme, testing::Values(
    ThemeCase{"darkApps", REG_DWORD, 0, TRUE},
    ThemeCase{"lightApps", REG_DWORD, 1, FALSE},
    ThemeCase{"missing", REG_NONE, 0, std::nullopt},
    ThemeCase{"text", REG_SZ, 0, std::nullopt}),
    [](const testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

TEST_F(Theme, followsAColourisationChange)
{
    setValue({"", REG_DWORD, 1, FALSE});
    Win32Window window;
    ASSERT_TRUE(window.Create(L"Vornix", {10, 10}, {200, 200}));
    // Creation recorded FALSE as the first call; only the colourisation message can add the
    // second, read from the value as it is now.
    setValue({"", REG_DWORD, 0, TRUE});
    SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].value, TRUE);
}

}
