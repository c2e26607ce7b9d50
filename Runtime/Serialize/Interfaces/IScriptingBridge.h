#pragma once
// What the object model asks of the scripting bridge: GC handles on managed
// wrappers and the two native fields a wrapper keeps. The bridge installs
// itself when the scripting runtime is up; until then there is no managed
// object, so no wrapper can be attached.
// Threading: main thread only, like the scripting link of Object.
#include <cstdint>

struct MonoObject;

class IScriptingBridge
{
public:
    virtual ~IScriptingBridge() {}

    virtual uint32_t GCHandleNew(MonoObject* object) = 0;     // strong handle
    virtual uint32_t GCHandleWeakNew(MonoObject* object) = 0; // weak handle
    // The handle's target; null once a weak handle's wrapper was collected.
    virtual MonoObject* GCHandleGetTarget(uint32_t handle) = 0;
    virtual void GCHandleFree(uint32_t handle) = 0;
    virtual void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* cachedPtr) = 0;
    virtual void SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID) = 0;
};

// SerializeHooks::scriptingBridge.
IScriptingBridge* GetIScriptingBridge();
