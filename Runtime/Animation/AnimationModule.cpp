#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/binding/CurveBinding.h"
#include "Runtime/Animation/binding/EngineCustomBindings.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

void RegisterAnimationModuleClasses()
{
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
}

void RegisterAnimationModuleInternalCalls()
{
    RegisterAnimationClipInternalCalls();
    RegisterAnimationCurveInternalCalls();
    RegisterAnimationStateInternalCalls();
    RegisterAnimationInternalCalls();
    RegisterHumanTraitInternalCalls();
}

void SetupAnimationBindings()
{
    CreateCurveTypeTreeCache();
    CreateGenericBindingCache();
    RegisterEngineCustomBindings(*GetGenericBindingCache());
}

void CleanupAnimationBindings()
{
    DestroyGenericBindingCache();
    DestroyCurveTypeTreeCache();
}

void RegisterModule_Animation()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterAnimationModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterAnimationModuleInternalCalls);
    modules.AddSetupCallback(&SetupAnimationBindings);
    modules.AddCleanupAllModulesCallback(&CleanupAnimationBindings);
}
