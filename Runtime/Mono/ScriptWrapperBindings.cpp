/*
 * Makes and frees the native values behind two managed wrapper classes, a RectOffset and an
 * AnimationCurve. The wrapper's first field holds the only pointer to the value, so Adopt and
 * Release both go through that slot and free with the memory label the value was allocated with.
 */
#include "Runtime/Mono/ScriptWrapperBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
template<class T>
T*& PointerSlot(MonoObject* self)
{
    // Returned by reference, so callers can both read the pointer and overwrite it in the object.
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// A constructor run twice on one object replaces the value it made first.
template<class T>
void Adopt(MonoObject* self, T* value)
{
    T*& slot = PointerSlot<T>(self);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = value;
}

template<class T>
void Release(MonoObject* self)
{
    if (self == nullptr)
        return;
    // Emptying the slot after the delete makes a second Release on the same object harmless.
    T*& slot = PointerSlot<T>(self);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = nullptr;
}


} // namespace

MonoObject* NewScriptingRectOffset(const RectOffset& value)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->RectOffset : nullptr;
    // Before the scripting manager's table is filled, from the engine assembly.
    if (klass == nullptr && GetScriptingEngineImage() != nullptr)
        klass = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "RectOffset");
    // Allocating runs no managed constructor, so the slot is still zero and Adopt has nothing to
    // delete.
    MonoObject* wrapper = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (wrapper != nullptr)
        Adopt(wrapper, VELKA_NEW(RectOffset, kMemMono)(value));
    return wrapper;
}

namespace
{
// Keys as the managed Keyframe lays them out: time, value, in and out
// tangents first, then whatever else the struct carries.
void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    // Tested before the curve is allocated, since without an object there would be no slot to own
    // it.
    if (self == nullptr)
        return;
    AnimationCurve* curve = VELKA_NEW(AnimationCurve, kMemMono)();
    const int count = keys != nullptr ? scripting_array_length(keys) : 0;
    // The stride comes from the array's own class: with 20-byte elements key 1 starts at byte 20,
    // and the four bytes after its tangents are skipped.
    const int size = count > 0 ? scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(keys))) : 0;
    // Elements under 16 bytes cannot hold the four floats read below, so the curve then stays
    // empty.
    if (size >= int(4 * sizeof(float)))
        for (int i = 0; i < count; ++i)
        {
            const float* f = reinterpret_cast<const float*>(scripting_array_element_ptr(keys, i, size));
            curve->AddKey(KeyframeTpl<float>(f[0], f[1], f[2], f[3]));
        }
    curve->InvalidateCache();
    // Stored last, so the object receives a curve that already has its keys.
    Adopt(self, curve);
}
} // namespace

void ScriptWrapperAnimationCurveInit(MonoObject* self, MonoArray* keys) { AnimationCurve_Init(self, keys); }
void ScriptWrapperAnimationCurveCleanup(MonoObject* self) { Release<AnimationCurve>(self); }

#define VELKA_SCRIPT_WRAPPER_ANIMATION_CURVE_BINDINGS_LIST(X)              \
    X("VelkaEngine.AnimationCurve::Init", ScriptWrapperAnimationCurveInit) \
    X("VelkaEngine.AnimationCurve::Cleanup", ScriptWrapperAnimationCurveCleanup)
VELKA_INTERNAL_CALL_TABLE(kScriptWrapperAnimationCurveBindings, VELKA_SCRIPT_WRAPPER_ANIMATION_CURVE_BINDINGS_LIST)
#undef VELKA_SCRIPT_WRAPPER_ANIMATION_CURVE_BINDINGS_LIST
