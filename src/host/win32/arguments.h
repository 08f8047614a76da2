#pragma once
// The command line as the engine's UTF-8 entry-point arguments.
#include <string>
#include <vector>

// Empty for no text and for text that is not valid UTF-16; at most the first 32,767 units are
// converted, cut before a surrogate pair that the limit would split.
std::string Utf16ToUtf8(const wchar_t* text);

// The process's arguments after the program name; empty when the command line cannot be split.
std::vector<std::string> ArgumentsAsUtf8();
std::vector<std::string> ArgumentsAsUtf8(const wchar_t* commandLine);
