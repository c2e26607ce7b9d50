/*
 * Connects the animation library to the engine through callbacks handed to the module manager.
 * RegisterModule_Animation does none of the work itself: it queues the registration of classes and
 * internal calls, the set-up steps and the clean-up steps. Set-up creates the binding caches,
 * links the director to the time manager and the player loop, installs the animation interface and
 * arranges the release of script playables. The clean-up callbacks undo the caches, the interface
 * and the playable release.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/binding/CurveBinding.h"
#include "Runtime/Animation/binding/EngineCustomBindings.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/controller/AnimatorOverrideController.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

void RegisterAnimationModuleClasses()
{
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
    RegisterClass_Avatar();
    RegisterClass_RuntimeAnimatorController();
    RegisterClass_AnimatorController();
    RegisterClass_AnimatorOverrideController();
    RegisterClass_Animator();
}

namespace
{
// Only the null that ends a name list, so the table below has no entries.
const char* const kAnimationModuleEmptyNames[] = {nullptr};
} // namespace

// Binds nothing; it keeps its place in the module's order.
const InternalCallTable kAnimationModuleEmptyInternalCalls = {kAnimationModuleEmptyNames, nullptr};

const InternalCallTable* const* GetAnimationModuleInternalCallTables()
{
    // The list ends with a null pointer instead of carrying a count, so a new table must go before
    // it or it will never be registered.
    static const InternalCallTable* const kTables[] = {&kRuntimeAnimatorControllerInternalCalls,
                                                       &kAnimatorInternalCalls,
                                                       &kAnimatorUtilityInternalCalls,
                                                       &kAnimationModuleEmptyInternalCalls,
                                                       &kAnimationClipInternalCalls,
                                                       &kAvatarBuilderInternalCalls,
                                                       &kAvatarInternalCalls,
                                                       &kAnimatorOverrideControllerInternalCalls,
                                                       &kAnimationPlayableInternalCalls,
                                                       &kAnimationMixerPlayableInternalCalls,
                                                       &kAnimationClipPlayableInternalCalls,
                                                       &kAnimatorControllerPlayableInternalCalls,
                                                       nullptr};
    return kTables;
}

void RegisterAnimationModuleInternalCalls()
{
    RegisterAnimationClipInternalCalls();
    // The human trait table answers by bone and muscle name.
    InitializeHumanTraitNames();
    // Walks up to the closing null of the list.
    for (const InternalCallTable* const* table = GetAnimationModuleInternalCallTables(); *table != nullptr; ++table)
        RegisterInternalCallTable(**table);
    RegisterPlayableInternalCalls();
}

void SetupAnimationBindings()
{
    CreateCurveTypeTreeCache();
    CreateGenericBindingCache();
    // Dereferences the cache, so it has to follow the creation above.
    RegisterEngineCustomBindings(*GetGenericBindingCache());
}

void CleanupAnimationBindings()
{
    // Taken down in the reverse order of creation.
    DestroyGenericBindingCache();
    DestroyCurveTypeTreeCache();
}

namespace
{
// Copies the current times by value each time the director asks. Without a time manager the
// snapshot keeps its default values.
director::DirectorTimeSnapshot TimeManagerSnapshot()
{
    director::DirectorTimeSnapshot time;
    if (const TimeManager* manager = GetTimeManagerPtr())
    {
        time.deltaTime = manager->GetDeltaTime();
        time.unscaledDeltaTime = float(manager->GetUnscaledDeltaTime());
        time.fixedDeltaTime = manager->GetFixedDeltaTime();
        time.timeScale = manager->GetTimeScale();
    }
    return time;
}
} // namespace

void WriteDirectorPlayerLoopSlots()
{
    // Set before the hook is tested, so the director has its time source even when there is no
    // player loop to write to.
    director::SetDirectorTimeSource(&TimeManagerSnapshot);
    if (GetAnimationHooks().setPlayerLoopSlot == nullptr)
        return;
    // Each row pairs a player loop slot with its director callback. The hook is read when this
    // runs, so SetAnimationHooks must have been called before set-up or no slot is written.
    for (const director::DirectorLoopSlot& row : director::GetDirectorLoopSlots())
        GetAnimationHooks().setPlayerLoopSlot(row.slot, row.callback);
}

// Script playables go before the objects and the scripting runtime do.
void RegisterScriptPlayableRelease()
{
    // Registered for both events, so leaving play mode releases the playables without waiting for
    // engine clean-up. Both can happen in one run, and the release then runs twice.
    GlobalCallbacks::Get().beforeEngineCleanup.Register(&ReleaseAllScriptPlayables);
    GlobalCallbacks::Get().exitPlayMode.Register(&ReleaseAllScriptPlayables);
}

void UnregisterScriptPlayableRelease()
{
    // Must name the same function and the same two events as the registration; a callback left
    // behind would still be called after the module's clean-up.
    GlobalCallbacks::Get().beforeEngineCleanup.Unregister(&ReleaseAllScriptPlayables);
    GlobalCallbacks::Get().exitPlayMode.Unregister(&ReleaseAllScriptPlayables);
}

void RegisterModule_Animation()
{
    ModuleManager& modules = ModuleManager::Get();
    // The lambda only adapts the signature: the class registration takes no context, so the
    // argument is ignored.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterAnimationModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterAnimationModuleInternalCalls);
    // Added ahead of the interface, whose RegisterCustomBinding looks up the cache created here.
    modules.AddSetupCallback(&SetupAnimationBindings);
    modules.AddSetupCallback(&WriteDirectorPlayerLoopSlots);
    modules.AddSetupCallback(&InstallAnimationInterface);
    // The interface is listed for removal ahead of the bindings, because it forwards to the cache
    // that CleanupAnimationBindings destroys.
    modules.AddCleanupAllModulesCallback(&UninstallAnimationInterface);
    modules.AddCleanupAllModulesCallback(&CleanupAnimationBindings);
    modules.AddSetupCallback(&RegisterScriptPlayableRelease);
    modules.AddCleanupAllModulesCallback(&UnregisterScriptPlayableRelease);
}
