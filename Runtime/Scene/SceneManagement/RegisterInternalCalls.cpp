#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Scene/SceneManagement/DynamicGIBindings.h"
#include "Runtime/Scene/SceneManagement/LightBindings.h"
#include "Runtime/Scene/SceneManagement/LightmapBindings.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"
#include "Runtime/Scene/SceneManagement/RenderersBindings.h"
#include "Runtime/Scene/SceneManagement/SpriteBindings.h"

namespace
{
// One entry per generated binding file, in their order, as they are built.
constexpr int kCoreRegistrarCount = 6;
const InternalCallRegistrar kCoreRegistrars[kCoreRegistrarCount] = {&RegisterLightInternalCalls,    &RegisterReflectionProbeInternalCalls,
                                                                    &RegisterLightmapInternalCalls, &RegisterDynamicGIInternalCalls,
                                                                    &RegisterSpriteInternalCalls,   &RegisterRenderersInternalCalls};
} // namespace

const InternalCallRegistrar* GetCoreInternalCallRegistrars(int& count)
{
    count = kCoreRegistrarCount;
    return kCoreRegistrars;
}

void RegisterAllInternalCalls()
{
    int count = 0;
    const InternalCallRegistrar* registrars = GetCoreInternalCallRegistrars(count);
    for (int i = 0; i < count; ++i)
        registrars[i]();
    ModuleManager& modules = ModuleManager::Get();
    modules.Load();
    modules.InvokeRegisterICalls();
}

void AddRegisterAllInternalCallsToScriptingRuntime() { AddInternalCallRegistration(&RegisterAllInternalCalls); }
