#pragma once
// The title bar follows the user's light or dark app theme.
#include <windows.h>

// Reads HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize "AppsUseLightTheme"
// (a DWORD only) and sets the window's immersive dark mode attribute from it; changes nothing
// when the value cannot be read.
void ApplySystemTheme(HWND window);

// The desktop window manager call, replaceable by tests.
using SetWindowAttributeFunction = HRESULT (*)(HWND window, DWORD attribute, const void* value, DWORD size);
void SetWindowAttributeForTesting(SetWindowAttributeFunction function);

inline constexpr DWORD immersiveDarkModeAttribute = 20;
