/*
 * Gathers the binding tables with their slots in the core registrar list and joins them to the
 * scripting runtime's set-up. At start-up the tables are placed and RegisterAllInternalCalls is
 * handed to the runtime. When that runs, it settles which library supplies the animation curve
 * calls, registers the core list and then lets the modules add theirs. The slots must be filled
 * before the core list is registered, or these tables would be left out.
 */
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Scene/SceneManagement/ApplicationLevelBindings.h"
#include "Runtime/Scene/SceneManagement/CameraBindings.h"
#include "Runtime/Scene/SceneManagement/DynamicGIBindings.h"
#include "Runtime/Scene/SceneManagement/GeometryBindings.h"
#include "Runtime/Scene/SceneManagement/LightBindings.h"
#include "Runtime/Scene/SceneManagement/LightmapBindings.h"
#include "Runtime/Scene/SceneManagement/MeshComponentBindings.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/ObjectSceneBindings.h"
#include "Runtime/Scene/SceneManagement/ProceduralBindings.h"
#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"
#include "Runtime/Scene/SceneManagement/RenderSettingsBindings.h"
#include "Runtime/Scene/SceneManagement/RendererBindings.h"
#include "Runtime/Scene/SceneManagement/RenderersBindings.h"
#include "Runtime/Scene/SceneManagement/ScreenBindings.h"
#include "Runtime/Scene/SceneManagement/SpriteBindings.h"
#include "Runtime/UI/GUIElements/GUIElementsBindings.h"

namespace
{
// One row a line, in slot order.
// clang-format off
const SceneManagementInternalCallTable kTables[] = {
    {9, &kLightGraphicsBindings},
    {9, &kLightmapGraphicsBindings},
    {9, &kReflectionProbeGraphicsBindings},
    {9, &kRenderersGraphicsBindings},
    {9, &kMeshComponentGraphicsBindings},
    {9, &kRenderSettingsGraphicsBindings},
    {9, &kRendererGraphicsBindings},
    {9, &kGeometryGraphicsBindings},
    {9, &kScreenGraphicsBindings},
    {9, &kGUIElementsGraphicsBindings},
    {10, &kReflectionProbeBindings},
    {11, &kSpriteTextureBindings},
    {12, &kGUIElementsBindings},
    {17, &kObjectSceneBindings},
    {18, &kReflectionProbeCameraBindings},
    {18, &kCameraBindings},
    {30, &kLightBindings},
    {31, &kDynamicGIBindings},
    {32, &kGIDebugVisualisationBindings},
    {35, &kApplicationSceneBindings},
    {35, &kApplicationLevelBindings},
    {36, &kSpriteBindings},
    {40, &kRenderersBillboardBindings},
    {51, &kProceduralBindings},
};
// clang-format on
} // namespace

const SceneManagementInternalCallTable* GetSceneManagementInternalCallTables(int& count)
{
    // Taken from the array itself, so a new row needs no other change. The returned rows are
    // static and stay owned by this code.
    count = int(sizeof(kTables) / sizeof(kTables[0]));
    return kTables;
}

void AddSceneManagementInternalCallTables()
{
    // Rows that share a slot, such as the ten in slot 9, are added in row order.
    for (const SceneManagementInternalCallTable& entry : kTables)
        AddCoreInternalCallTable(entry.slot, entry.table);
}

void RegisterSceneManagementInternalCalls()
{
    // Goes by row order alone; the slot numbers play no part on this path.
    for (const SceneManagementInternalCallTable& entry : kTables)
        RegisterInternalCallTable(*entry.table);
}

void RegisterAllInternalCalls()
{
    // Repeats the start-up step, so the slots are also filled when this function is reached
    // without it.
    AddSceneManagementInternalCallTables();
    // The animation module's own table lists the curve's constructor and
    // finalizer calls; without the module the scripting library's do.
    if (GetModuleRegistrationFunction(kModuleAnimation) != nullptr)
        TakeOverScriptingModuleClassTable(&kScriptWrapperAnimationCurveBindings);
    else
        ReturnScriptingModuleClassTable(&kScriptWrapperAnimationCurveBindings);
    // Comes after the curve table's owner is chosen, so that the choice counts in this
    // registration.
    RegisterCoreInternalCalls();
    ModuleManager& modules = ModuleManager::Get();
    // Loading must come first: it runs the modules' registration functions, and the callbacks they
    // add are what the next line invokes.
    modules.Load();
    modules.InvokeRegisterICalls();
}

void AddRegisterAllInternalCallsToScriptingRuntime()
{
    AddSceneManagementInternalCallTables();
    AddInternalCallRegistration(&RegisterAllInternalCalls);
}
