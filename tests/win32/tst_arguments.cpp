// The command line reaches the engine as UTF-8 arguments after the program name.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// name becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P.
struct SplitCase {
    const char* name;
    std::wstring commandLine;
    std::vector<std::string> expected;
};

class Split : public testing::TestWithParam<SplitCase> {
};

TEST_P(Split, givesTheArgumentsAfterTheProgramInUtf8)
{
    EXPECT_EQ(ArgumentsAsUtf8(GetParam().commandLine.c_str()), GetParam().expected);
}

// The cases cover quotes, a doubled backslash before a closing quote, and plain backslashes. A
// lone surrogate yields an empty argument, and a bare program name yields no arguments at all.
INSTANTIATE_TEST_SUITE_P(Arguments, Split, testing::Values(
    SplitCase{"quotedBlank", L"vornix.exe \"a b\" c", {"a b", "c"}},
    SplitCase{"nonAscii", L"vornix.exe \u00fcn\u00ef \u0dc1\u0dca\u200d\u0dbb\u0dd3", {"\xc3\xbcn\xc3\xaf", "\xe0\xb7\x81\xe0\xb7\x8a\xe2\x80\x8d\xe0\xb6\xbb\xe0\xb7\x93"}},
    SplitCase{"empty", L"vornix.exe \"\" x", {"", "x"}},
    SplitCase{"escapedQuote", L"vornix.exe say\\\"hi\\\"", {"say\"hi\""}},
    SplitCase{"backslashesBeforeQuote", L"vornix.exe \"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
    SplitCase{"plainBackslashes", L"vornix.exe C:\\a\\b", {"C:\\a\\b"}},
    SplitCase{"loneSurrogate", L"vornix.exe a \xD800z b", {"a", "", "b"}},
    SplitCase{"programOnly", L"vornix.exe", {}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, noTextGivesEmpty)
{
    // A null pointer and an empty string both give an empty result.
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
    EXPECT_EQ(Utf16ToUtf8(L""), "");
}

TEST(Utf16ToUtf8, cutsAtTheLimit)
{
    const std::wstring longer(40000, L'a');
    // 40,000 ASCII units come out as exactly 32,767 bytes.
    EXPECT_EQ(Utf16ToUtf8(longer.c_str()), std::string(32767, 'a'));
}

TEST(Utf16ToUtf8, cutsBeforeAPairTheLimitWouldSplit)
{
    // The pair takes units 32,767 and 32,768: keeping its first half alone would empty the text.
    std::wstring text(32766, L'a');
    text += L"\xD83D\xDE00tail";
    EXPECT_EQ(Utf16ToUtf8(text.c_str()), std::string(32766, 'a'));
}

TEST(Utf16ToUtf8, keepsAPairThatEndsAtTheLimit)
{
    // Here the pair takes units 32,766 and 32,767, so it fits, and its four UTF-8 bytes are kept.
    std::wstring text(32765, L'a');
    text += L"\xD83D\xDE00tail";
    EXPECT_EQ(Utf16ToUtf8(text.c_str()), std::string(32765, 'a') + "\xF0\x9F\x98\x80");
}

}
