/*
 * Splits the process's Windows command line into arguments and turns each one from UTF-16 into a
 * UTF-8 string. Utf16ToUtf8 calls WideCharToMultiByte twice: first with no buffer to learn the
 * byte count, then to fill a string of exactly that size.
 */
#include "arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr size_t maxUnits = 32767;

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}

std::string Utf16ToUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    size_t length = wcsnlen(text, maxUnits);
    // Cutting between the halves of a pair would leave a lone surrogate, which fails the whole
    // conversion: cut before the pair instead.
    if (length == maxUnits && isHighSurrogate(text[length - 1]) && isLowSurrogate(text[length]))
        --length;
    if (length == 0)
        return {};
    const int units = static_cast<int>(length);
    // With WC_ERR_INVALID_CHARS, a lone surrogate anywhere makes this return 0, so invalid text
    // gives an empty string rather than replacement characters.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, out.data(), size, nullptr, nullptr) == 0)
        return {};
    return out;
}

std::vector<std::string> ArgumentsAsUtf8(const wchar_t* commandLine)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return {};
    std::vector<std::string> out;
    // Starting at 1 skips the program name. An argument that fails to convert stays in the list as
    // an empty string, so later arguments keep their positions.
    for (int i = 1; i < count; ++i)
        out.push_back(Utf16ToUtf8(arguments[i]));
    // The array comes from CommandLineToArgvW as one allocation and is released only after every
    // argument has been copied out.
    LocalFree(arguments);
    return out;
}

std::vector<std::string> ArgumentsAsUtf8()
{
    return ArgumentsAsUtf8(GetCommandLineW());
}
