#pragma once
// The system's file-open dialog for uploads: one file filtered by extensions, or one photo
// from the pictures folder, re-encoded as JPEG with its longer side at most 2,200 pixels.
// Needs COM initialised on the calling thread (the host's main thread is an apartment).
#include <windows.h>

#include <string>
#include <vector>

struct IFileOpenDialog;

namespace vornix::platform::win32 {

struct PickedFile {
    std::string name;   // UTF-8 file name with its extension, no folder
    std::string bytes;  // read whole
};

struct PickResult {
    enum class Status { Picked, Cancelled, Failed };
    Status status = Status::Cancelled;
    PickedFile file;
};

namespace photo {
inline constexpr unsigned maxSide = 2200;
inline constexpr float quality = 0.85f;
}

// extensions: lower case without dots; empty allows every file.
PickResult pickFile(HWND owner, const std::vector<std::string>& extensions);
PickResult pickPhoto(HWND owner);

// The photo request on a chosen image; false when it cannot be decoded, scaled or encoded
// (the original bytes are never handed on instead).
bool encodePhoto(const std::wstring& path, std::string& jpeg);

// The dialog filter for the extensions: "*.pdf;*.png".
std::wstring filterPattern(const std::vector<std::string>& extensions);

// Called with every dialog after it is set up, just before it is shown: tests drive it.
using DialogHook = void (*)(IFileOpenDialog* dialog, void* context);
void setDialogHookForTesting(DialogHook hook, void* context);

}
