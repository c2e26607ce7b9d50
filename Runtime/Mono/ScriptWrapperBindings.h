#pragma once
// The managed RectOffset, AnimationCurve and GUIStyle each own one
// native value, whose pointer is their first field (right after the object
// header). Their constructors make the value through internal calls (the
// curve's registered here, the style values' by the IMGUI module), their
// finalizers free it.
// Threading: the constructors run on any attached thread, the finalizers on
// the runtime's finalizer thread; a value belongs to its object alone.
// Errors: a null object gives a null value; nothing is logged.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoTypes.h"

struct RectOffset;

// A new managed RectOffset owning a copy of the value; null while the engine
// assembly is not loaded.
MonoObject* NewScriptingRectOffset(const RectOffset& value);

// The curve's constructor and finalizer calls: registered from here in a
// process without the animation module, which otherwise lists them in its
// own table and takes this one over.
void ScriptWrapperAnimationCurveInit(MonoObject* self, MonoArray* keys);
void ScriptWrapperAnimationCurveCleanup(MonoObject* self);
struct InternalCallTable;
extern const InternalCallTable kScriptWrapperAnimationCurveBindings;

// The native value the wrapper object owns; null for a null object or one
// whose constructor has not run.
template<class T>
T* WrapperNativeValue(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + kMonoObjectHeaderSize);
}

// The wrapper object's slot for the native value it owns.
template<class T>
T*& WrapperNativeSlot(MonoObject* wrapper)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + kMonoObjectHeaderSize);
}

// The constructor's call: a new value in the slot (a constructor run twice
// replaces the value it made first); nothing for a null object.
template<class T>
void InitWrapperNativeValue(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return;
    T*& slot = WrapperNativeSlot<T>(wrapper);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = VELKA_NEW(T, kMemMono)();
}

// The finalizer's call: frees the value and empties the slot.
template<class T>
void CleanupWrapperNativeValue(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return;
    T*& slot = WrapperNativeSlot<T>(wrapper);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = nullptr;
}
