// The one symbol the Windows program looks for in data\app.so: the app as its engine.
#ifdef _WIN32
#include "app/app_main.h"
#include "app/win32_engine.h"

extern "C" __declspec(dllexport) const VornixEngineApi* vornix_engine_api()
{
    return vornix::ui::win32::engineApi(&vornix::ui::appMain);
}
#endif
