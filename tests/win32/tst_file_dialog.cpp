// The file-open dialog, driven in-process: picking, cancelling, the filter, and the photo
// request (longer side at most 2,200 pixels, JPEG).
#include "win32/com_ptr.h"
#include "win32/file_dialog.h"
#include "win_test.h"

#include <objbase.h>
#include <shobjidl.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace win32 = vornix::platform::win32;
using win32::ComPtr;
using Status = win32::PickResult::Status;

// What the driver does once the dialog is on screen.
struct Driver {
    // Cancel is the default, so a test that sets nothing gets a dismissed dialog.
    enum class Action { Pick, Cancel } action = Action::Cancel;
    std::wstring path;
    // The hook sets this to the dialog that pickFile is about to show; onTimer reads it.
    IFileOpenDialog* dialog = nullptr;
    std::vector<std::wstring> filterTexts = {};  // the file-type choices the dialog showed
    // Set once the dialog has been handled: the timer then acts at most once, and tests can check
    // that a dialog really appeared.
    bool acted = false;
};
// The state is global because the hook and the timer callback get no context pointer of their own;
// SetUp resets it before each test.
Driver g_driver;

// Called for each child window of the dialog, it copies the item texts of every combo box into
// filterTexts. An item of 255 characters or more is skipped, because it would not fit the buffer
// with its terminator.
BOOL CALLBACK collectCombo(HWND child, LPARAM)
{
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (lstrcmpiW(className, L"ComboBox") == 0) {
        const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            if (SendMessageW(child, CB_GETLBTEXTLEN, i, 0) < 255) {
                SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                g_driver.filterTexts.push_back(text);
            }
        }
    }
    return TRUE;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    ComPtr<IOleWindow> ole;
    HWND window = nullptr;
    // Each tick returns early until the dialog object yields a visible window through IOleWindow,
    // so the driver acts only once the dialog is really on screen.
    if (g_driver.acted || !g_driver.dialog
        || FAILED(g_driver.dialog->QueryInterface(IID_IOleWindow, ole.putVoid())) || FAILED(ole->GetWindow(&window))
        || !window || !IsWindowVisible(window))
        return;
    // acted is set and the timer killed before anything is posted, so a later tick cannot act a
    // second time.
    g_driver.acted = true;
    KillTimer(nullptr, timer);
    EnumChildWindows(window, &collectCombo, 0);
    if (g_driver.action == Driver::Action::Pick) {
        // The path goes into the file-name box and IDOK is then posted, as a user's click would
        // be; posting lets the dialog's own modal loop handle it.
        g_driver.dialog->SetFileName(g_driver.path.c_str());
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

// A thread timer with no window, firing every 100 ms, is dispatched by whatever message loop runs
// on this thread, which here is the dialog's modal loop.
void hook(IFileOpenDialog* dialog, void*)
{
    g_driver.dialog = dialog;
    SetTimer(nullptr, 0, 100, &onTimer);
}

std::wstring tempFolder()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

std::wstring writeFile(const std::wstring& name, const std::string& bytes)
{
    const std::wstring path = tempFolder() + name;
    // CREATE_ALWAYS replaces any file left by an earlier run, so each test starts from the exact
    // bytes it passes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// A PNG of the size and pixel format, made with WIC.
std::wstring writeImage(const std::wstring& name, UINT width, UINT height, WICPixelFormatGUID format)
{
    const std::wstring path = tempFolder() + name;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    // Any failing step returns an empty path, which the tests reject with ASSERT_FALSE. The bitmap
    // keeps its freshly created pixels, so only its size and pixel format matter.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, factory.putVoid()))
        || FAILED(factory->CreateBitmap(width, height, format, WICBitmapCacheOnLoad, bitmap.put()))
        || FAILED(factory->CreateStream(stream.put())) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))
        || FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()))
        || FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))
        || FAILED(encoder->CreateNewFrame(frame.put(), nullptr)) || FAILED(frame->Initialize(nullptr))
        || FAILED(frame->SetSize(width, height)) || FAILED(frame->SetPixelFormat(&format))
        || FAILED(frame->WriteSource(bitmap.get(), nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return {};
    return path;
}

struct Decoded {
    UINT width = 0;
    UINT height = 0;
    GUID container = {};
};

Decoded decode(const std::string& bytes)
{
    Decoded out;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    // On any failure the zero sizes and empty container GUID come back, which the tests'
    // expectations then reject.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, factory.putVoid()))
        || FAILED(factory->CreateStream(stream.put()))
        || FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size())))
        || FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put()))
        || FAILED(decoder->GetContainerFormat(&out.container)) || FAILED(decoder->GetFrame(0, frame.put())))
        return out;
    frame->GetSize(&out.width, &out.height);
    return out;
}

class FileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The dialog and WIC are COM objects, so each test sets up a single-threaded apartment
        // here and releases it in TearDown.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        g_driver = Driver{};
        // Every dialog that pickFile opens is routed through hook; TearDown clears the hook so
        // that it does not outlive the fixture.
        win32::setDialogHookForTesting(&hook, nullptr);
    }
    void TearDown() override
    {
        win32::setDialogHookForTesting(nullptr, nullptr);
        CoUninitialize();
    }
};

TEST_F(FileDialog, picksOneFileAndReadsItWhole)
{
    // The content is 17 bytes with an embedded zero and a CR LF, so the file must be read as
    // binary and whole.
    const std::string content("%PDF-1.4\0binary\r\n", 17);
    g_driver = Driver{Driver::Action::Pick, writeFile(L"vornix-noc.pdf", content)};
    const win32::PickResult result = win32::pickFile(nullptr, {"pdf", "png"});
    ASSERT_EQ(result.status, Status::Picked);
    EXPECT_EQ(result.file.name, "vornix-noc.pdf");
    EXPECT_EQ(result.file.bytes, content);
}

TEST_F(FileDialog, offersOnlyTheAllowedExtensions)
{
    // Cancelling still lets collectCombo run first, so the filter texts can be checked without
    // picking anything.
    g_driver.action = Driver::Action::Cancel;
    win32::pickFile(nullptr, {"pdf", "png"});
    ASSERT_TRUE(g_driver.acted);
    bool found = false;
    for (const std::wstring& text : g_driver.filterTexts) {
        // No entry may offer all files, and some entry must list the extensions upper-cased and
        // joined, as in PDF, PNG.
        EXPECT_EQ(text.find(L"*.*"), std::wstring::npos);
        found = found || text.find(L"PDF, PNG") != std::wstring::npos;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(win32::filterPattern({"pdf", "png"}), L"*.pdf;*.png");
}

TEST_F(FileDialog, cancellingGivesNone)
{
    g_driver.action = Driver::Action::Cancel;
    const win32::PickResult result = win32::pickFile(nullptr, {"pdf"});
    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_TRUE(result.file.bytes.empty());
}

TEST_F(FileDialog, aFileThatCannotBeReadIsAnError)
{
    const std::wstring path = writeFile(L"vornix-locked.pdf", "x");
    // Share mode 0 makes every other open of the file fail while lock is held, so pickFile gets a
    // path it cannot read.
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    g_driver = Driver{Driver::Action::Pick, path};
    const win32::PickResult result = win32::pickFile(nullptr, {"pdf"});
    CloseHandle(lock);
    EXPECT_EQ(result.status, Status::Failed);
}

TEST_F(FileDialog, aPickedPhotoComesScaledAsJpeg)
{
    g_driver = Driver{Driver::Action::Pick, writeImage(L"vornix-slip.png", 3000, 2000, GUID_WICPixelFormat24bppBGR)};
    const win32::PickResult result = win32::pickPhoto(nullptr);
    ASSERT_EQ(result.status, Status::Picked);
    EXPECT_EQ(result.file.name, "vornix-slip.png");
    const Decoded image = decode(result.file.bytes);
    EXPECT_EQ(image.container, GUID_ContainerFormatJpeg);
    // The longer side, 3000, becomes 2200, and the height becomes 2000 × 2200 / 3000 = 1466.67,
    // rounded to 1467; the name is still the source file's.
    EXPECT_EQ(image.width, 2200u);
    EXPECT_EQ(image.height, 1467u);
}

struct PhotoCase {
    const char* name;
    UINT width;
    UINT height;
    UINT expectedWidth;
    UINT expectedHeight;
};

class Photo : public FileDialog, public testing::WithParamInterface<PhotoCase> {
};

TEST_P(Photo, keepsTheLongerSideWithinTheLimit)
{
    const PhotoCase& c = GetParam();
    const std::wstring path = writeImage(L"vornix-photo.png", c.width, c.height, GUID_WICPixelFormat24bppBGR);
    ASSERT_FALSE(path.empty());
    std::string jpeg;
    ASSERT_TRUE(win32::encodePhoto(path, jpeg));
    const Decoded image = decode(jpeg);
    EXPECT_EQ(image.container, GUID_ContainerFormatJpeg);
    EXPECT_EQ(image.width, c.expectedWidth);
    EXPECT_EQ(image.height, c.expectedHeight);
}

// Portrait 1000 x 4400 is scaled by 2200 / 4400 to 500 x 2200. A longer side exactly at 2200, or
// below it, leaves the size unchanged.
INSTANTIATE_TEST_SUITE_P(Size, Photo, testing::Values(
    PhotoCase{"landscape", 3000, 2000, 2200, 1467},
    PhotoCase{"portrait", 1000, 4400, 500, 2200},
    PhotoCase{"atTheLimit", 2200, 100, 2200, 100},
    PhotoCase{"small", 800, 600, 800, 600}),
    [](const testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

TEST_F(FileDialog, imagesThatCannotBeDecodedOrScaledAreErrors)
{
    std::string jpeg = "left alone";
    // A file whose bytes are not an image must make encodePhoto return false.
    EXPECT_FALSE(win32::encodePhoto(writeFile(L"vornix-not-an-image.png", "not an image"), jpeg));
    // Wine cannot scale 16-bit channels: an error, never the original bytes.
    const std::wstring deep = writeImage(L"vornix-deep.png", 2400, 10, GUID_WICPixelFormat64bppRGBA);
    ASSERT_FALSE(deep.empty());
    std::string out;
    if (win32::encodePhoto(deep, out)) {
        const Decoded image = decode(out);  // where it can, it must still be the scaled JPEG
        EXPECT_EQ(image.container, GUID_ContainerFormatJpeg);
        // 2400 x 10 scales to 2200 wide; the height, about 9.17, is not checked.
        EXPECT_EQ(image.width, 2200u);
    }
}

}
