#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

void RegisterAnimationModuleClasses()
{
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
}

void RegisterModule_Animation()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterAnimationModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterAnimationClipInternalCalls);
    modules.AddRegisterICallsCallback(&RegisterHumanTraitInternalCalls);
}
