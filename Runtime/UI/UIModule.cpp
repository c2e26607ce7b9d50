#include "Runtime/UI/UIModule.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBindings.h"

namespace uimodule
{
// The module has nothing to set up or tear down beyond its classes.
void Nothing() {}

constexpr HookRow kUIHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderLoop.updateCanvasesForStandaloneRender, &CanvasUpdateForStandaloneRender),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.emitCanvasGeometryForStandaloneRender, &CanvasSubmitForStandaloneRender),
};
} // namespace uimodule

std::span<const HookRow> UIHookRows() { return HookRows(uimodule::kUIHookRows); }

void RegisterUIModuleClasses()
{
    RegisterClass_CanvasRenderer();
    RegisterClass_CanvasGroup();
    RegisterClass_Canvas();
}

void RegisterUIInternalCalls()
{
    RegisterCanvasGroupInternalCalls();
    RegisterCanvasRendererInternalCalls();
    RegisterCanvasInternalCalls();
    RegisterRectTransformUtilityInternalCalls();
}

void RegisterModule_UI()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddSetupCallback(&uimodule::Nothing);
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterUIModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterUIInternalCalls);
    modules.AddCleanupAllModulesCallback(&uimodule::Nothing);
}
