#pragma once
// Managed wrappers of engine objects and the object-level script services
// that need both sides. Every engine Object that scripts see has at most one
// wrapper (a VelkaEngine.Object): after the runtime's object header it holds
// the instance ID and the native pointer, whose offsets are resolved by name
// when the engine assembly is set. The object caches its wrapper under a
// pinned GC handle; clearing it zeroes the wrapper's pointer and frees the
// handle. A script component's wrapper is its script instance, so the
// generic factory never makes one for class 114.
//
// Threading: binding a wrapper takes the global object lock, so two threads
// wrapping one object end with one wrapper; everything else is main-thread
// work, except serialized references read inside a load.
// Errors: bad input from scripts is logged and answered with null or
// nothing done.
#include <cstring>

#include "Runtime/Mono/MonoTypes.h"

class Object;
class MonoBehaviour;

// The wrapper fields' offsets, resolved by name when the engine image is
// set (-1 before), and the wrappers' base class VelkaEngine.Object.
struct ScriptingObjectLayout
{
    int instanceIDOffset = -1;
    int cachedPtrOffset = -1;
    MonoClass* objectClass = nullptr;
};
namespace scriptingwrapperdetail
{
// Written by SetScriptingEngineImage only. Inline so that every internal
// call reads a wrapper's pointer without a call.
inline ScriptingObjectLayout s_ObjectLayout;
}
inline const ScriptingObjectLayout& GetScriptingObjectLayout() { return scriptingwrapperdetail::s_ObjectLayout; }

namespace Scripting
{
[[noreturn]] void RaiseNullExceptionObject(MonoObject* object);

int GetInstanceIDFromScriptingWrapper(MonoObject* wrapper);
inline void* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper)
{
    void* pointer = nullptr;
    const int offset = GetScriptingObjectLayout().cachedPtrOffset;
    if (wrapper != nullptr && offset >= 0)
        std::memcpy(&pointer, reinterpret_cast<const char*>(wrapper) + offset, sizeof(pointer));
    return pointer;
}
void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID);
void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* pointer);
// The engine object behind a wrapper an internal call received; a null
// wrapper or a destroyed object raises the managed null-reference exception.
// Raising skips destructors: callers resolve before anything with one exists
// on their frame.
inline Object* GetNativeObjectOrRaise(MonoObject* wrapper)
{
    void* native = GetCachedPtrFromScriptingWrapper(wrapper);
    if (native == nullptr) [[unlikely]]
        RaiseNullExceptionObject(wrapper);
    return static_cast<Object*>(native);
}
template<class T>
T* GetNativeOrRaise(MonoObject* wrapper)
{
    return static_cast<T*>(GetNativeObjectOrRaise(wrapper));
}

// The wrapper in use afterwards: the object's cached one when it already has
// one (the offered wrapper is dropped), else the offered one, now bound.
MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object);
MonoObject* ScriptingWrapperFor(Object* object);
// The same in the body of a raw internal call (RawInternalCalls.h): binding
// a new wrapper takes the object-creation lock, which a thread may hold while
// it calls into the runtime, so that part runs outside the unsafe mode.
MonoObject* ScriptingWrapperForFromRawCall(Object* object);
MonoObject* ScriptingWrapperForInstanceID(int instanceID);
// From any attached thread: the wrapper of the loaded object with the ID,
// bound under the object lock if it has none; null for none, for an
// object not loaded (nothing is loaded) and for a script component.
MonoObject* ScriptingWrapperForInstanceIDThreadSafe(int instanceID);
// For references read by a transfer with those instruction flags. A read
// inside a load (kLoadAndUnloadAssetsDuringBuild) may run on the loading
// thread and never loads or wakes anything: an object of the load is taken
// as produced, read or not, and only gets its wrapper bound.
MonoObject* ScriptingWrapperForSerializedReference(int instanceID, unsigned transferFlags);

// A record whose first word is a GC handle (0 = none); its managed object
// keeps the record's address in its first field.
MonoObject* GetOrCreateTrackedReferenceObject(void* record, MonoClass* klass);

void DestroyObjectFromScripting(int instanceID, float delay);
void DestroyImmediateFromScripting(Object* object);
// Only assets (persistent objects that are no game object or component)
// are unloaded; anything else is refused with an error.
void UnloadAssetFromScripting(Object* object);
}

MonoObject* CreateScriptableObjectFromType(MonoObject* systemType);
MonoObject* CreateScriptableObjectByName(const char* className);
void CreateScriptableObjectForManagedObject(MonoObject* instance);

// Modes: 0 everything, 1 active scene objects, 2 everything with hidden ones.
MonoArray* FindObjectsOfTypeFromScripting(MonoObject* systemType, int mode);
bool IsSceneObjectActive(Object& object);
