/*
 * Adapts the Win32 service implementations to the C function tables the engine expects. Each table
 * pairs its registration name with plain function pointers. Every function returns
 * VORNIX_SERVICE_OK, VORNIX_SERVICE_NONE or VORNIX_SERVICE_FAILED. Byte results are handed over in
 * malloc'd VornixBytes buffers that the receiver returns through the same table's freeBytes.
 * RegisterPlatformServices publishes all five tables, in order, through the registrar the engine
 * gives for each name.
 */
#include "platform_services.h"

#include "win32/credential_store.h"
#include "win32/file_dialog.h"
#include "win32/firebase_core.h"
#include "win32/local_auth.h"
#include "win32/url_opener.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace win32 = vornix::platform::win32;

namespace {

// The registration names, the same on every platform.
constexpr const char* fileSelectorName = "file_selector";
constexpr const char* firebaseCoreName = "firebase_core";
constexpr const char* secureStorageName = "secure_storage";
constexpr const char* localAuthName = "local_auth";
constexpr const char* urlLauncherName = "url_launcher";

// At least one byte is allocated, so empty text still gets a non-null buffer. Here a null buffer
// signals only an allocation failure, which also resets size to 0.
bool give(const std::string& text, VornixBytes* out)
{
    out->size = text.size();
    out->data = static_cast<char*>(std::malloc(text.empty() ? 1 : text.size()));
    if (!out->data) {
        out->size = 0;
        return false;
    }
    std::memcpy(out->data, text.data(), text.size());
    return true;
}

// The fields are cleared after freeing, so a second call on the same bytes frees nothing.
void freeBytes(VornixBytes* bytes)
{
    if (!bytes)
        return;
    std::free(bytes->data);
    bytes->data = nullptr;
    bytes->size = 0;
}

// A cancelled pick maps to NONE and a failed one to FAILED, and neither touches the outputs. When
// copying the content fails, the name already copied is freed, so FAILED never leaves memory held.
int handOver(const win32::PickResult& result, VornixBytes* name, VornixBytes* content)
{
    switch (result.status) {
    case win32::PickResult::Status::Cancelled:
        return VORNIX_SERVICE_NONE;
    case win32::PickResult::Status::Failed:
        return VORNIX_SERVICE_FAILED;
    case win32::PickResult::Status::Picked:
        break;
    }
    if (!give(result.file.name, name))
        return VORNIX_SERVICE_FAILED;
    if (!give(result.file.bytes, content)) {
        freeBytes(name);
        return VORNIX_SERVICE_FAILED;
    }
    return VORNIX_SERVICE_OK;
}

// The extension array is copied into a vector, and a count of 0 gives an empty filter list.
int pickFile(HWND owner, const char* const* extensions, size_t count, VornixBytes* name, VornixBytes* content)
{
    std::vector<std::string> list(extensions, extensions + count);
    return handOver(win32::pickFile(owner, list), name, content);
}

int pickPhoto(HWND owner, VornixBytes* name, VornixBytes* content)
{
    return handOver(win32::pickPhoto(owner), name, content);
}

// A function-local static creates one store on first use and shares it across every secret call.
win32::CredentialStore& credentials()
{
    static win32::CredentialStore store;
    return store;
}

// Ok copies the value out, Absent gives NONE and leaves value untouched, and Failed gives FAILED.
int readSecret(const char* key, VornixBytes* value)
{
    std::string text;
    switch (credentials().read(key, text)) {
    case win32::CredentialStore::Status::Ok:
        return give(text, value) ? VORNIX_SERVICE_OK : VORNIX_SERVICE_FAILED;
    case win32::CredentialStore::Status::Absent:
        return VORNIX_SERVICE_NONE;
    case win32::CredentialStore::Status::Failed:
        break;
    }
    return VORNIX_SERVICE_FAILED;
}

// The explicit size lets the value contain null bytes.
int writeSecret(const char* key, const char* value, size_t size)
{
    return credentials().write(key, std::string_view(value, size)) ? VORNIX_SERVICE_OK : VORNIX_SERVICE_FAILED;
}

int removeSecret(const char* key)
{
    return credentials().remove(key) ? VORNIX_SERVICE_OK : VORNIX_SERVICE_FAILED;
}

// A fresh LocalAuth is made for each call, so no state carries over between queries or prompts.
unsigned availableKinds()
{
    return win32::LocalAuth().availableKinds();
}

// A null reason becomes an empty string and the window is ignored. A declined check gives NONE,
// never FAILED.
int authenticate(HWND, const char* reason)
{
    return win32::LocalAuth().authenticate(reason ? reason : "") ? VORNIX_SERVICE_OK : VORNIX_SERVICE_NONE;
}

// A null URL gives FAILED without calling the opener.
int openUrl(const char* url)
{
    return url && win32::openUrl(url) ? VORNIX_SERVICE_OK : VORNIX_SERVICE_FAILED;
}

// The tables live at namespace scope for the whole program, so the pointers published to the
// engine never dangle.
const VornixFileSelectorService fileSelector = {fileSelectorName, &pickFile, &pickPhoto, &freeBytes};
const VornixFirebaseCoreService firebaseCore = {firebaseCoreName};
const VornixSecureStorageService secureStorage = {secureStorageName, &readSecret, &writeSecret, &removeSecret, &freeBytes};
const VornixLocalAuthService localAuth = {localAuthName, &availableKinds, &authenticate};
const VornixUrlLauncherService urlLauncher = {urlLauncherName, &openUrl};

// Pairs a name with its table, with the table's type erased so all five fit one array.
struct Service {
    const char* name;
    const void* table;
};

}

void RegisterPlatformServices(const VornixEngineApi& api, VornixEngine* engine)
{
    // This fails to compile unless FirebaseCorePlaceholder is a complete type.
    static_assert(sizeof(win32::FirebaseCorePlaceholder) > 0);
    const Service services[] = {
        {fileSelectorName, &fileSelector},
        {firebaseCoreName, &firebaseCore},
        {secureStorageName, &secureStorage},
        {localAuthName, &localAuth},
        {urlLauncherName, &urlLauncher},
    };
    // Registration follows the array's order, and the registrar is passed to publishService
    // without any check.
    for (const Service& service : services)
        api.publishService(api.registrarForName(engine, service.name), service.table);
}
