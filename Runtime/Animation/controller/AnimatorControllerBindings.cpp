// The internal calls of the scripts' RuntimeAnimatorController. Each raises
// the null-reference exception when the managed object has no native
// controller.
#include <vector>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace controllerbindings
{
// Missing clips stay null entries, so indices match the controller's list.
MonoArray* AnimationClips(MonoObject* self)
{
    const AnimationClipVector& clips = Scripting::GetNativeOrRaise<RuntimeAnimatorController>(self)->GetAnimationClips();
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
        wrappers.push_back(Scripting::ScriptingWrapperFor(static_cast<AnimationClip*>(clip)));
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* clipClass = common != nullptr ? common->AnimationClip : nullptr;
    return clipClass != nullptr ? scripting_array_from_objects(wrappers.data(), int(wrappers.size()), clipClass) : nullptr;
}
} // namespace controllerbindings

#define VELKA_RUNTIME_CONTROLLER_BINDINGS_LIST(X) \
    X("VelkaEngine.RuntimeAnimatorController::get_animationClips", controllerbindings::AnimationClips)
VELKA_INTERNAL_CALL_TABLE(kRuntimeAnimatorControllerInternalCalls, VELKA_RUNTIME_CONTROLLER_BINDINGS_LIST)
#undef VELKA_RUNTIME_CONTROLLER_BINDINGS_LIST

void RegisterRuntimeAnimatorControllerInternalCalls() { RegisterInternalCallTable(kRuntimeAnimatorControllerInternalCalls); }
