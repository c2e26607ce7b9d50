// The internal calls of the scripts' AnimatorOverrideController. Each raises
// the null-reference exception when the managed object has no native
// controller; a clip argument that is null names no clip.
#include <vector>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorOverrideController.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace overridecontrollerbindings
{
// The pointer is never null: a missing native controller raises here, so the callers below use the
// result unchecked.
AnimatorOverrideController* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<AnimatorOverrideController>(self); }

// The ID is resolved at call time, so 0 or the ID of a clip that is gone comes back to the script
// as null.
MonoObject* ClipObject(int instanceID)
{
    AnimationClip* clip = PPtr<AnimationClip>(instanceID);
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

// 0 stands for no object throughout these calls, so a null controller or clip passed by a script
// travels on as ID 0.
int InstanceIDOf(MonoObject* object) { return object != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0; }

// The name of a clip argument, or null when it is null or gone.
const char* ClipName(MonoObject* clip)
{
    // Going through the ID rather than a raising lookup lets a null or destroyed clip end as a
    // null name, which the callers treat as nothing to do. The returned text belongs to the clip
    // and is used only within the same call.
    const AnimationClip* native = PPtr<AnimationClip>(InstanceIDOf(clip));
    return native != nullptr ? native->GetName() : nullptr;
}

// Keeps one slot per ID, in order: IDs 12, 0, 15 give an array of three with null in the middle,
// so positions still match the controller's list.
MonoArray* ClipArray(const std::vector<int>& ids)
{
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(ids.size());
    for (int id : ids)
        wrappers.push_back(ClipObject(id));
    // Without the scripting classes there is no element type to make an array of, so the script
    // gets null instead of an empty array.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* clipClass = common != nullptr ? common->AnimationClip : nullptr;
    return clipClass != nullptr ? scripting_array_from_objects(wrappers.data(), int(wrappers.size()), clipClass) : nullptr;
}

void Create(MonoObject* self)
{
    // Does not go through Self, since the managed object has no native controller yet. The
    // defaults are set before the wrapper is connected, and the awake comes last, on an object
    // that already has both.
    auto* controller = static_cast<AnimatorOverrideController*>(
        Object::Produce(CLASS_ID(AnimatorOverrideController), 0, kMemBaseObject, kObjectCreationLocked));
    controller->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, controller);
    controller->AwakeFromLoad(AwakeFromLoadMode(4));
}

MonoObject* GetController(MonoObject* self)
{
    // Gives the direct reference, which may itself be an override controller; the chain is not
    // followed to its end.
    RuntimeAnimatorController* controller = Self(self)->GetControllerReference();
    return controller != nullptr ? Scripting::ScriptingWrapperFor(controller) : nullptr;
}

void SetController(MonoObject* self, MonoObject* controller) { Self(self)->SetController(InstanceIDOf(controller)); }

MonoObject* GetClipByName(MonoObject* self, MonoString* name, UInt8 returnEffectiveClip)
{
    AnimatorOverrideController* controller = Self(self);
    // The converted string is a temporary that lives until the whole expression ends, which covers
    // the lookup reading its characters. Do not store the pointer for later.
    return ClipObject(controller->GetClipByName(scripting_cpp_string_for(name).c_str(), returnEffectiveClip != 0));
}

void SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    AnimatorOverrideController* controller = Self(self);
    controller->SetClipByName(scripting_cpp_string_for(name).c_str(), InstanceIDOf(clip));
}

MonoObject* GetClip(MonoObject* self, MonoObject* originalClip, UInt8 returnEffectiveClip)
{
    // Fetched before the clip is looked at, so a missing native controller raises even when the
    // clip argument is null.
    AnimatorOverrideController* controller = Self(self);
    // The clip only supplies its name: a clip called Run that the controller does not use still
    // finds the controller's own Run.
    const char* name = ClipName(originalClip);
    return name != nullptr ? ClipObject(controller->GetClipByName(name, returnEffectiveClip != 0)) : nullptr;
}

void SetClip(MonoObject* self, MonoObject* originalClip, MonoObject* overrideClip)
{
    AnimatorOverrideController* controller = Self(self);
    // A null or destroyed original changes nothing, while a null override is still passed on, as
    // ID 0.
    if (const char* name = ClipName(originalClip))
        controller->SetClipByName(name, InstanceIDOf(overrideClip));
}

MonoArray* GetOriginalClips(MonoObject* self)
{
    AnimatorOverrideController* controller = Self(self);
    std::vector<int> ids;
    // Reads the clips of the referenced controller, not of this one, so this controller's
    // overrides do not show. If the reference is another override controller, its effective clips
    // count as the originals. Without a reference the list stays empty.
    if (const RuntimeAnimatorController* base = controller->GetControllerReference())
        for (const PPtr<AnimationClip>& clip : base->GetAnimationClips())
            ids.push_back(clip.GetInstanceID());
    return ClipArray(ids);
}

MonoArray* GetOverrideClips(MonoObject* self) { return ClipArray(Self(self)->GetDependencyClips()); }
} // namespace overridecontrollerbindings

// Each entry ties the full managed method name to its function. Internal calls are bound by name,
// so a renamed script method needs the same change here, and a new function is not reachable until
// it is listed.
#define VELKA_OVERRIDE_CONTROLLER_BINDINGS_LIST(X)                                                                        \
    X("VelkaEngine.AnimatorOverrideController::Internal_CreateAnimationSet", overridecontrollerbindings::Create)          \
    X("VelkaEngine.AnimatorOverrideController::get_runtimeAnimatorController", overridecontrollerbindings::GetController) \
    X("VelkaEngine.AnimatorOverrideController::set_runtimeAnimatorController", overridecontrollerbindings::SetController) \
    X("VelkaEngine.AnimatorOverrideController::Internal_GetClipByName", overridecontrollerbindings::GetClipByName)        \
    X("VelkaEngine.AnimatorOverrideController::Internal_SetClipByName", overridecontrollerbindings::SetClipByName)        \
    X("VelkaEngine.AnimatorOverrideController::Internal_GetClip", overridecontrollerbindings::GetClip)                    \
    X("VelkaEngine.AnimatorOverrideController::Internal_SetClip", overridecontrollerbindings::SetClip)                    \
    X("VelkaEngine.AnimatorOverrideController::GetOriginalClips", overridecontrollerbindings::GetOriginalClips)           \
    X("VelkaEngine.AnimatorOverrideController::GetOverrideClips", overridecontrollerbindings::GetOverrideClips)
VELKA_INTERNAL_CALL_TABLE(kAnimatorOverrideControllerInternalCalls, VELKA_OVERRIDE_CONTROLLER_BINDINGS_LIST)
#undef VELKA_OVERRIDE_CONTROLLER_BINDINGS_LIST

void RegisterAnimatorOverrideControllerInternalCalls() { RegisterInternalCallTable(kAnimatorOverrideControllerInternalCalls); }
