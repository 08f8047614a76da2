// vornix.exe's icon and version block, and the DPI awareness its manifest puts in force.
#include "win_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#pragma pack(push, 2)
// Mirrors one entry of an icon group resource with 2-byte packing, so each entry is 14 bytes (four
// bytes, two words, a DWORD, a word) rather than the 16 that natural alignment would give; id is
// the resource number of the RT_ICON image it describes.
struct IconDirectoryEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
// The group header is three words, followed by count entries back to back; entries[1] only lets
// the code index the first of them.
struct IconDirectory {
    WORD reserved;
    WORD type;
    WORD count;
    IconDirectoryEntry entries[1];
};
#pragma pack(pop)

std::wstring program()
{
    return binFolder() + L"\\vornix.exe";
}

TEST(Resources, iconIsOne256Pixel32BitImage)
{
    // Loaded as a data file and image resource, the program's resources can be read without
    // running any of its code.
    HMODULE module = LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const IconDirectory*>(LockResource(LoadResource(module, group)));
    ASSERT_EQ(directory->count, 1);
    EXPECT_EQ(directory->entries[0].width, 0);  // 0 stands for 256
    EXPECT_EQ(directory->entries[0].height, 0);
    EXPECT_EQ(directory->entries[0].bitCount, 32);
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(directory->entries[0].id), RT_ICON);
    ASSERT_NE(image, nullptr);
    // An icon image is stored as a bitmap whose height counts the colour rows and the mask rows
    // together, so a 256-pixel image reads 256 wide and 2 × 256 = 512 high.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, image)));
    EXPECT_EQ(header->biWidth, 256);
    EXPECT_EQ(header->biHeight, 512);
    EXPECT_EQ(header->biBitCount, 32);
    FreeLibrary(module);
}

std::wstring versionValue(const std::string& block, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    // String values live under a language and code page block; the lookup fails, or gives zero
    // length, when either the block or the name is absent, and the caller then sees a plain
    // mismatch.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0)
        return L"<missing>";
    // For string values the length counts characters including the terminator, so a count of seven
    // for FileDescription yields the six letters compared.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(Resources, versionBlockNamesTheRelease)
{
    const DWORD size = GetFileVersionInfoSizeW(program().c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // The block must stay alive while the pointers VerQueryValueW hands back into it are read.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(program().c_str(), 0, size, block.data()));
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"FileDescription", L"Vornix"}, {L"FileVersion", L"1.0.1+2"}, {L"InternalName", L"vornix"},
        {L"OriginalFilename", L"vornix.exe"}, {L"ProductName", L"Vornix"}, {L"ProductVersion", L"1.0.1+2"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(versionValue(block, name), text) << std::string(name, name + wcslen(name));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(2, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(2, 1));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    EXPECT_EQ(translation->language, 0x409);
    EXPECT_EQ(translation->codePage, 1252);
}

// This test program carries the same manifest as vornix.exe.
TEST(Resources, manifestPutsPerMonitorAwarenessInForce)
{
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

}
