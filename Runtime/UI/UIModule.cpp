#include "Runtime/UI/UIModule.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/SceneHooks.h"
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

// A rect transform woke or was deactivated: the layout scripts that drive
// its values set them again, through the managed
// RectTransform.SendReapplyDrivenProperties. Without the scripting manager
// no script can drive anything.
void SendReapplyDrivenProperties(RectTransform& rect)
{
    if (GetScriptingManager() == nullptr)
        return;
    // Looked up once per engine image: the runtime loads it once per process.
    static MonoImage* s_Image = nullptr;
    static ScriptingMethodMono s_Method;
    MonoImage* engine = GetScriptingEngineImage();
    if (engine == nullptr)
        return;
    if (engine != s_Image)
    {
        s_Image = engine;
        MonoClass* klass = scripting_class_from_name(engine, "VelkaEngine", "RectTransform");
        s_Method = klass != nullptr ? scripting_method_from_class(klass, "SendReapplyDrivenProperties", 1) : ScriptingMethodMono{};
    }
    if (s_Method.method == nullptr)
        return;
    // A throw is logged by the call; the transform stays as it is.
    Scripting::CallStaticMethodWithObject(s_Method, &rect);
}

constexpr HookRow kUIHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderLoop.updateCanvasesForStandaloneRender, &CanvasUpdateForStandaloneRender),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.emitCanvasGeometryForStandaloneRender, &CanvasSubmitForStandaloneRender),
    VELKA_HOOK_ROW(SceneHooks, reapplyDrivenProperties, &SendReapplyDrivenProperties),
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
