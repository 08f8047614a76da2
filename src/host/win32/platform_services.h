#pragma once
// The native platform services, registered with the engine in their fixed order: file
// selector, Firebase core, secure storage, local authentication, URL launcher.
#include "win32/engine_api.h"

void RegisterPlatformServices(const VornixEngineApi& api, VornixEngine* engine);
