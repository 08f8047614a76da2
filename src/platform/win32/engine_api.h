#pragma once
// What the Windows host program asks of the UI engine, as a plain C interface: the engine
// library (data\app.so beside the program) exports one function that gives a table of these
// operations. The host knows the engine only through this table, so a test can hand in its own.
// It is the contract between the host (src/host/win32) and the app's engine (src/app), so it
// sits below both, here in platform.
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VornixViewController VornixViewController;
typedef struct VornixEngine VornixEngine;
typedef struct VornixView VornixView;
typedef struct VornixRegistrar VornixRegistrar;

// The project the engine runs: a folder holding the compiled app, its assets and the ICU data.
// A relative folder is taken from the program's own folder.
typedef struct VornixProject {
    const wchar_t* folder;
    const char* const* arguments;  // UTF-8 entry-point arguments, in order
    size_t argumentCount;
} VornixProject;

typedef void (*VornixCallback)(void* context);

#define VORNIX_ENGINE_API_VERSION 1u

typedef struct VornixEngineApi {
    uint32_t version;
    // Starts the engine on the project with a view of width x height physical pixels.
    // Gives none when the engine could not be started.
    VornixViewController* (*createViewController)(int width, int height, const VornixProject* project);
    // Stops the engine and releases the view.
    void (*destroyViewController)(VornixViewController* controller);
    VornixEngine* (*controllerEngine)(VornixViewController* controller);
    VornixView* (*controllerView)(VornixViewController* controller);
    HWND (*viewWindow)(VornixView* view);
    // Offers a top-level window message to the engine first. Nonzero when the engine handled
    // it; *result then holds the message's result.
    int (*handleTopLevelMessage)(VornixViewController* controller, HWND window, UINT message,
                                 WPARAM wparam, LPARAM lparam, LRESULT* result);
    void (*reloadSystemFonts)(VornixEngine* engine);
    // Calls back once, on the main thread, when the next frame has been drawn.
    void (*setNextFrameCallback)(VornixEngine* engine, VornixCallback callback, void* context);
    void (*forceRedraw)(VornixViewController* controller);
    // The registrar through which the named platform service reaches the engine.
    VornixRegistrar* (*registrarForName)(VornixEngine* engine, const char* name);
    // Hands the engine a service's operation table (one of the tables below); it must outlive
    // the engine.
    void (*publishService)(VornixRegistrar* registrar, const void* service);
    // Makes the engine's own output streams follow the process's standard handles again.
    void (*reloadOutputStreams)(void);
    UINT (*monitorDpi)(HMONITOR monitor);
} VornixEngineApi;

typedef const VornixEngineApi* (*VornixEngineApiEntry)(void);
#define VORNIX_ENGINE_API_ENTRY "vornix_engine_api"

// Bytes handed from a service to the engine; the engine gives them back through the
// service's freeBytes.
typedef struct VornixBytes {
    char* data;
    size_t size;
} VornixBytes;

// Outcomes of the services' operations.
#define VORNIX_SERVICE_FAILED (-1)
#define VORNIX_SERVICE_NONE 0
#define VORNIX_SERVICE_OK 1

// Every service table starts with its registration name.
typedef struct VornixFileSelectorService {
    const char* name;
    // One file filtered by extensions (lower case, no dot), or one photo from the pictures
    // folder scaled to the upload size; OK with the file's UTF-8 name and its bytes, NONE when
    // cancelled, FAILED when the dialog could not open or the file could not be read.
    int (*pickFile)(HWND owner, const char* const* extensions, size_t count, VornixBytes* name, VornixBytes* content);
    int (*pickPhoto)(HWND owner, VornixBytes* name, VornixBytes* content);
    void (*freeBytes)(VornixBytes* bytes);
} VornixFileSelectorService;

// Registered so every platform registers the same services; the app never calls it.
typedef struct VornixFirebaseCoreService {
    const char* name;
} VornixFirebaseCoreService;

typedef struct VornixSecureStorageService {
    const char* name;
    // OK with the value, NONE when absent, FAILED when the store failed.
    int (*read)(const char* key, VornixBytes* value);
    int (*write)(const char* key, const char* value, size_t size);
    // Removing an absent key is OK.
    int (*remove)(const char* key);
    void (*freeBytes)(VornixBytes* bytes);
} VornixSecureStorageService;

typedef struct VornixLocalAuthService {
    const char* name;
    // Bit mask of the enrolled kinds (1 face, 2 fingerprint, 4 other); 0 when none.
    unsigned (*availableKinds)(void);
    // OK only when the user was verified.
    int (*authenticate)(HWND owner, const char* reason);
} VornixLocalAuthService;

typedef struct VornixUrlLauncherService {
    const char* name;
    // OK when the address was handed to its handler.
    int (*open)(const char* url);
} VornixUrlLauncherService;

#ifdef __cplusplus
}
#endif
