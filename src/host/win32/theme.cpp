/*
 * Matches a window's title bar to the user's app theme by reading the registry and setting the DWM
 * dark mode attribute. The call goes through a pointer that tests can replace.
 */
#include "theme.h"

#include <dwmapi.h>

namespace {

HRESULT setWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size)
{
    return DwmSetWindowAttribute(window, attribute, value, size);
}

SetWindowAttributeFunction g_setAttribute = &setWindowAttribute;

}

void ApplySystemTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    // Only 0 means dark, and any other value counts as light.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    g_setAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

void SetWindowAttributeForTesting(SetWindowAttributeFunction function)
{
    // Passing null restores the real DWM call.
    g_setAttribute = function ? function : &setWindowAttribute;
}
