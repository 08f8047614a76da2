/*
 * Runs the system file-open dialog and reads the chosen file. pick wraps runDialog, which sets
 * options, a single filter and a default known folder, then hands the path to a reader. The reader
 * is readWhole for documents, or encodePhoto, which decodes, scales and re-encodes the image as
 * JPEG. A test hook held in two globals is called on each dialog just before it is shown. A
 * failure after a pick leaves the result Failed with an empty file.
 */
#include "file_dialog.h"

#include "com_ptr.h"
#include "wide_text.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cwctype>

namespace vornix::platform::win32 {
namespace {

// Set only through setDialogHookForTesting and read by each runDialog; null leaves dialogs
// untouched.
DialogHook g_hook = nullptr;
void* g_hookContext = nullptr;

bool readWhole(const std::wstring& path, std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // Files of 2 GiB or more, or whose size cannot be read, are refused.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < (1LL << 31);
    if (ok) {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        size_t done = 0;
        while (ok && done < bytes.size()) {
            DWORD read = 0;
            // Reads at most 1 MiB per call, so a 2.5 MiB file takes reads of 1, 1 and 0.5 MiB. A
            // read returning zero bytes ends in failure, so a file that shrinks mid-read is
            // refused; an empty file skips the loop and succeeds.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
            ok = ReadFile(file, bytes.data() + done, want, &read, nullptr) && read > 0;
            done += read;
        }
    }
    CloseHandle(file);
    return ok;
}

std::wstring fileNameOf(const std::wstring& path)
{
    // Both separators are accepted; a path ending in one gives an empty name, which pick treats as
    // failure.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// Shows the dialog; Picked with the chosen path in `path`.
PickResult::Status runDialog(HWND owner, const std::wstring& label, const std::wstring& pattern,
                             const KNOWNFOLDERID* folder, std::wstring& path)
{
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.putVoid())))
        return PickResult::Status::Failed;
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options)))
        dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    // With no pattern no filter is set, so the dialog lists every file.
    if (!pattern.empty()) {
        const COMDLG_FILTERSPEC filter = {label.c_str(), pattern.c_str()};
        if (FAILED(dialog->SetFileTypes(1, &filter)))
            return PickResult::Status::Failed;
    }
    if (folder) {
        ComPtr<IShellItem> item;
        // A default folder that cannot be found is skipped, and the dialog still opens.
        if (SUCCEEDED(SHGetKnownFolderItem(*folder, KF_FLAG_DEFAULT, nullptr, IID_IShellItem, item.putVoid())))
            dialog->SetDefaultFolder(item.get());
    }
    if (g_hook)
        g_hook(dialog.get(), g_hookContext);
    const HRESULT shown = dialog->Show(owner);
    // Cancellation is reported apart from failures, so it is tested before the general FAILED
    // check.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return PickResult::Status::Cancelled;
    if (FAILED(shown))
        return PickResult::Status::Failed;
    ComPtr<IShellItem> result;
    PWSTR chosen = nullptr;
    if (FAILED(dialog->GetResult(result.put())) || FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &chosen)))
        return PickResult::Status::Failed;
    path = chosen;
    CoTaskMemFree(chosen);
    return PickResult::Status::Picked;
}

// Picks with the dialog and hands the chosen path to `read`.
template <typename Read>
PickResult pick(HWND owner, const std::wstring& label, const std::wstring& pattern, const KNOWNFOLDERID* folder, Read read)
{
    PickResult result;
    std::wstring path;
    result.status = runDialog(owner, label, pattern, folder, path);
    if (result.status != PickResult::Status::Picked)
        return result;
    result.file.name = toUtf8(fileNameOf(path));
    // On a failed read the name and any partial bytes are cleared, so callers never receive them.
    if (result.file.name.empty() || !read(path, result.file.bytes)) {
        result.status = PickResult::Status::Failed;
        result.file = {};
    }
    return result;
}

}

// Joins extensions with semicolons: {"pdf", "png"} gives "*.pdf;*.png", and an empty list gives an
// empty pattern.
std::wstring filterPattern(const std::vector<std::string>& extensions)
{
    std::wstring pattern;
    for (const std::string& e : extensions) {
        if (!pattern.empty())
            pattern += L';';
        pattern += L"*." + toWide(e);
    }
    return pattern;
}

PickResult pickFile(HWND owner, const std::vector<std::string>& extensions)
{
    std::wstring label;
    // Builds the filter label from the upper-cased extensions, so {"pdf", "png"} shows as "PDF,
    // PNG".
    for (const std::string& e : extensions)
        label += (label.empty() ? L"" : L", ") + upper(toWide(e));
    return pick(owner, label, filterPattern(extensions), &FOLDERID_Documents, readWhole);
}

PickResult pickPhoto(HWND owner)
{
    return pick(owner, L"Images", L"*.jpg;*.jpeg;*.png;*.webp;*.bmp;*.gif", &FOLDERID_Pictures, encodePhoto);
}

bool encodePhoto(const std::wstring& path, std::string& jpeg)
{
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, factory.putVoid())))
        return false;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.put()))
        || FAILED(decoder->GetFrame(0, frame.put())))
        return false;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0)
        return false;

    IWICBitmapSource* source = frame.get();
    ComPtr<IWICBitmapScaler> scaler;
    const UINT longest = std::max(width, height);
    // Only images whose longer side exceeds photo::maxSide are scaled, keeping the aspect ratio. A
    // 4400x3000 image gives factor 0.5 and becomes 2200x1500. A 10000x3 strip becomes 2200x1,
    // since each side is kept at least 1.
    if (longest > photo::maxSide) {
        const double factor = double(photo::maxSide) / longest;
        width = std::max<UINT>(1, static_cast<UINT>(std::lround(width * factor)));
        height = std::max<UINT>(1, static_cast<UINT>(std::lround(height * factor)));
        if (FAILED(factory->CreateBitmapScaler(scaler.put()))
            || FAILED(scaler->Initialize(frame.get(), width, height, WICBitmapInterpolationModeFant)))
            return false;
        source = scaler.get();
    }
    ComPtr<IWICFormatConverter> converter;
    // Converts to 24-bit BGR, the pixel format the encoder frame is then asked to take.
    if (FAILED(factory->CreateFormatConverter(converter.put()))
        || FAILED(converter->Initialize(source, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom)))
        return false;

    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> target;
    ComPtr<IPropertyBag2> properties;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))
        || FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.put()))
        || FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))
        || FAILED(encoder->CreateNewFrame(target.put(), properties.put())))
        return false;
    PROPBAG2 option = {};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = photo::quality;
    properties->Write(1, &option, &value);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may substitute another format; anything other than 24-bit BGR is rejected
    // rather than written.
    if (FAILED(target->Initialize(properties.get())) || FAILED(target->SetSize(width, height))
        || FAILED(target->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR
        || FAILED(target->WriteSource(converter.get(), nullptr)) || FAILED(target->Commit())
        || FAILED(encoder->Commit()))
        return false;

    STATSTG stat = {};
    HGLOBAL memory = nullptr;
    // The stream's own size is used, because the memory block behind it may be larger than the
    // data written.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream.get(), &memory)))
        return false;
    const void* data = GlobalLock(memory);
    if (!data)
        return false;
    jpeg.assign(static_cast<const char*>(data), static_cast<size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return !jpeg.empty();
}

void setDialogHookForTesting(DialogHook hook, void* context)
{
    g_hook = hook;
    // The hook stays in place for every later dialog until it is replaced; null turns it off.
    g_hookContext = context;
}

}
