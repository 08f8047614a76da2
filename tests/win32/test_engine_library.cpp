// The test engine as data\app.so for the real program: on its first frame it prints what the
// host handed over, for the end-to-end test to read.
#include "test_engine.h"

#include <cstdio>

namespace {

VornixEngineApi g_api;

void report()
{
    const TestEngineState& state = testEngine();
    std::printf("arguments: %zu\n", state.arguments.size());
    for (const std::string& argument : state.arguments)
        std::printf("argument: %s\n", argument.c_str());
    std::printf("services:");
    for (const std::string& name : state.services)
        std::printf(" %s", name.c_str());
    std::printf("\nview: %dx%d\n", state.width, state.height);
    std::printf("awareness: %d\n", static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())));
    std::fflush(stdout);
}

}

extern "C" __declspec(dllexport) const VornixEngineApi* vornix_engine_api()
{
    g_api = *testEngineApi();
    // The report rides on the host's own first-frame callback.
    g_api.setNextFrameCallback = [](VornixEngine* engine, VornixCallback callback, void* context) {
        static VornixCallback hostCallback = nullptr;
        static void* hostContext = nullptr;
        hostCallback = callback;
        hostContext = context;
        testEngineApi()->setNextFrameCallback(engine, [](void*) {
            report();
            hostCallback(hostContext);
        }, nullptr);
    };
    return &g_api;
}
