/*
 * Ties native objects to their managed wrappers and lets scripts create, find and destroy objects.
 * A tie has three parts: the native pointer and the instance ID written into the wrapper, and the
 * wrapper cached on the object. They are set together under the object-creation lock, so when two
 * threads each make a wrapper, the first one connected stays and both get it. MonoBehaviour
 * objects stand apart: they get their managed side through AssignScript or AssignScriptClass, and
 * ScriptingWrapperFor does not make one for them.
 */
#include "Runtime/Mono/ScriptingWrapper.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RawInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

namespace
{
constexpr int kHideFlagsHideAndDontSave = 4;

// A null wrapper or a negative offset reads as zero, so an instance ID read this way is 0, the
// same as for an unconnected wrapper. WriteField ignores the same two cases.
template<class T>
T ReadField(MonoObject* wrapper, int offset)
{
    T value{};
    if (wrapper != nullptr && offset >= 0)
        std::memcpy(&value, reinterpret_cast<const char*>(wrapper) + offset, sizeof(T));
    return value;
}

template<class T>
void WriteField(MonoObject* wrapper, int offset, T value)
{
    if (wrapper != nullptr && offset >= 0)
        std::memcpy(reinterpret_cast<char*>(wrapper) + offset, &value, sizeof(T));
}

// The manager's own creation is preferred when it has a vtable for the ID; otherwise the class
// table decides, and an ID with no managed class gives null.
MonoObject* CreateWrapperObject(int classID)
{
    if (MonoManager* manager = GetMonoManagerPtr())
        if (manager->GetClassIDVTable(classID) != nullptr)
            return manager->CreateScriptingObjectForClassID(classID);
    MonoClass* klass = Scripting::ClassIDToScriptingClass(classID);
    return klass != nullptr ? scripting_object_new(klass) : nullptr;
}

// The count is read again on each pass, so the index stays in range if disabling a behaviour
// changes the component list.
void DisableBehaviours(Velka::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velka::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.IsDerivedFrom(CLASS_ID(Behaviour)))
            static_cast<Behaviour&>(component).SetEnabled(false);
    }
}

// A new script object made by scripts: run-time instance ID, then bound.
MonoBehaviour* NewScriptObject()
{
    return static_cast<MonoBehaviour*>(Object::Produce(CLASS_ID(MonoBehaviour), 0, kMemBaseObject, kObjectCreationLocked));
}

// A class or script must be assigned before this. Waking comes last so that it runs on reset
// values, and the result is the managed object cached on the behaviour by then.
MonoObject* FinishScriptableObject(MonoBehaviour& behaviour)
{
    behaviour.Reset();
    behaviour.SmartReset();
    behaviour.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour.GetCachedScriptingObject();
}
}

int Scripting::GetInstanceIDFromScriptingWrapper(MonoObject* wrapper)
{
    return ReadField<int32_t>(wrapper, GetScriptingObjectLayout().instanceIDOffset);
}

void Scripting::SetInstanceIDOnScriptingWrapper(MonoObject* wrapper, int instanceID)
{
    WriteField<int32_t>(wrapper, GetScriptingObjectLayout().instanceIDOffset, instanceID);
}

void Scripting::SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, void* pointer)
{
    WriteField<void*>(wrapper, GetScriptingObjectLayout().cachedPtrOffset, pointer);
}

// Callers must go on with the returned wrapper, not the one they passed. If the object already has
// one, that is returned and the new wrapper is left unwritten, so it points at no object.
MonoObject* Scripting::ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object)
{
    if (object == nullptr)
        return nullptr;
    LockObjectCreation();
    MonoObject* inUse = object->GetCachedScriptingObject();
    if (inUse == nullptr && wrapper != nullptr)
    {
        SetCachedPtrOnScriptingWrapper(wrapper, object);
        SetInstanceIDOnScriptingWrapper(wrapper, object->GetInstanceID());
        object->SetCachedScriptingObject(wrapper);
        inUse = wrapper;
    }
    UnlockObjectCreation();
    return inUse;
}

MonoObject* Scripting::ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (MonoObject* cached = object->GetCachedScriptingObject())
        return cached;
    // Only the cached instance counts for a script object; a plain wrapper made from the class ID
    // would not be of the script's own class.
    if (object->GetClassID() == CLASS_ID(MonoBehaviour))
        return nullptr;
    MonoObject* created = CreateWrapperObject(object->GetClassID());
    return created != nullptr ? ConnectScriptingWrapperToObject(created, object) : nullptr;
}

// The cached test is repeated here so that the blocking scope is entered only when a wrapper may
// have to be made.
MonoObject* Scripting::ScriptingWrapperForFromRawCall(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (MonoObject* cached = object->GetCachedScriptingObject())
        return cached;
    RawCallBlockingScope blocking;
    return ScriptingWrapperFor(object);
}

MonoObject* Scripting::ScriptingWrapperForInstanceID(int instanceID) { return ScriptingWrapperFor(PPtr<Object>(instanceID)); }

// The object is looked up by ID under the lock, in two separate holds with the creation between
// them. An ID that names no object at either lookup gives null.
MonoObject* Scripting::ScriptingWrapperForInstanceIDThreadSafe(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    MonoObject* cached = object != nullptr ? object->GetCachedScriptingObject() : nullptr;
    const int classID = object != nullptr ? int(object->GetClassID()) : 0;
    UnlockObjectCreation();
    // Another thread may destroy the object once the lock is gone, so from here the pointer is
    // only compared with null; the class ID and the cached wrapper were copied while it was held.
    // The one return serves three cases: null for a missing object, the wrapper of a wrapped one,
    // and null for an unwrapped script object.
    if (object == nullptr || cached != nullptr || classID == CLASS_ID(MonoBehaviour))
        return cached;
    // Made outside the lock (the runtime may collect); the object is looked
    // up again, since another thread may have destroyed or wrapped it.
    MonoObject* created = CreateWrapperObject(classID);
    if (created == nullptr)
        return nullptr;
    LockObjectCreation();
    object = Object::IDToPointer(instanceID);
    MonoObject* inUse = object != nullptr ? object->GetCachedScriptingObject() : nullptr;
    // Bound here and not through ConnectScriptingWrapperToObject, so that the lookup and the three
    // writes share one hold of the lock. If another thread was first, its wrapper is returned and
    // created is simply dropped.
    if (object != nullptr && inUse == nullptr)
    {
        SetCachedPtrOnScriptingWrapper(created, object);
        SetInstanceIDOnScriptingWrapper(created, instanceID);
        object->SetCachedScriptingObject(created);
        inUse = created;
    }
    UnlockObjectCreation();
    return inUse;
}

// Only transfers with the kLoadAndUnloadAssetsDuringBuild flag take the special route. On it, an
// object that is neither in memory nor can be preallocated ends as null.
MonoObject* Scripting::ScriptingWrapperForSerializedReference(int instanceID, unsigned transferFlags)
{
    if ((transferFlags & kLoadAndUnloadAssetsDuringBuild) == 0)
        return ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    // The plain path would wake an object of this load that is already read
    // (taking it out of the load's awake queue) and refuse one not read yet.
    // Every object the load reaches is produced before it is read, so the
    // wrapper binds to the produced object and sees it once it is read.
    if (object == nullptr)
        if (PersistentManager* manager = GetPersistentManagerPtr())
            object = manager->PreallocateObjectThreaded(instanceID);
    return ScriptingWrapperFor(object);
}

// The record starts with a 32-bit GC handle, where 0 means no managed object yet. While the
// handle's target lives, the same object is returned. Once it is gone the handle is freed and
// zeroed before anything is created, so a failed creation leaves 0 and not a freed handle.
MonoObject* Scripting::GetOrCreateTrackedReferenceObject(void* record, MonoClass* klass)
{
    if (record == nullptr)
        return nullptr;
    uint32_t& handle = *static_cast<uint32_t*>(record);
    if (handle != 0)
    {
        if (MonoObject* target = scripting_gchandle_get_target(handle))
            return target;
        scripting_gchandle_free(handle);
        handle = 0;
    }
    MonoObject* created = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (created == nullptr)
        return nullptr;
    handle = scripting_gchandle_new(created);
    // Copies the record's address, not its contents, into the bytes right after the object header.
    // The class must therefore keep its native pointer as its first field.
    std::memcpy(reinterpret_cast<char*>(created) + kMonoObjectHeaderSize, &record, sizeof(record));
    return created;
}

void Scripting::DestroyObjectFromScripting(int instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        VELKA_ERROR_RETURN_VOID("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                                "really want to destroy something in edit mode. Since this will destroy objects permanently.");
    }
    Object* object = PPtr<Object>(instanceID);
    if (object == nullptr)
        return;
    // With no delay, behaviours are switched off now because the destruction itself still goes
    // through the delayed-call manager. A delay of 2.0 skips this and leaves them enabled while
    // the call is pending.
    if (delay <= 0.0f)
    {
        if (object->IsDerivedFrom(CLASS_ID(Behaviour)))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFrom(CLASS_ID(GameObject)))
        {
            Velka::GameObject& gameObject = *static_cast<Velka::GameObject*>(object);
            DisableBehaviours(gameObject);
            // One level only: the direct children, not their children.
            if (Transform* transform = gameObject.QueryComponent<Transform>())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (Velka::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableBehaviours(*child);
        }
    }
    // Without a delayed-call manager the object is destroyed at once, whatever the delay.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        DestroyObjectDelayed(*manager, object, delay);
    else
        DestroyObjectHighLevel(object, false);
}

void Scripting::DestroyImmediateFromScripting(Object* object) { DestroyObjectHighLevel(object, false); }

void Scripting::UnloadAssetFromScripting(Object* object)
{
    if (object == nullptr)
        return;
    // Deleting a scene's objects here would leave dangling references behind.
    if (!object->IsPersistent() || object->IsDerivedFrom(CLASS_ID(GameObject)) || object->IsDerivedFrom(CLASS_ID(Component)))
    {
        // The empty last argument is the macro's return value, left blank because the function
        // returns void.
        VELKA_ERROR_OBJECT_RETURN("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                                  "Components or AssetBundles",
                                  object->GetInstanceID(), );
    }
    DestroySingleObject(object);
}

MonoObject* CreateScriptableObjectFromType(MonoObject* systemType)
{
    MonoClass* klass = scripting_class_from_systemtype(systemType);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return nullptr;
    // No managed instance exists yet, hence the null; CreateScriptableObjectForManagedObject
    // passes the one it was given.
    behaviour->AssignScriptClass(klass, nullptr);
    return FinishScriptableObject(*behaviour);
}

MonoObject* CreateScriptableObjectByName(const char* className)
{
    ScriptingManager* manager = GetScriptingManager();
    MonoScript* script = manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(VelkaStr(className)) : nullptr;
    if (script == nullptr)
    {
        VELKA_ERROR_FORMAT_RETURN(nullptr, "Instance of %s couldn't be created because there is no script with that name.", className);
    }
    const int type = script->GetScriptType();
    // Both conditions are needed to create. A script of the right type whose class is null gets
    // the compile message below, and a script of another type gets the one about deriving from
    // ScriptableObject.
    if (type == kScriptTypeScriptableObjectDerived && script->GetClass() != nullptr)
    {
        MonoBehaviour* behaviour = NewScriptObject();
        if (behaviour == nullptr)
            return nullptr;
        behaviour->AssignScript(PPtr<MonoScript>(script), nullptr);
        return FinishScriptableObject(*behaviour);
    }
    if (type == kScriptTypeScriptableObjectDerived)
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className).c_str());
    else
        ErrorString(
            Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className).c_str());
    return nullptr;
}

// An instance ID other than 0 shows that the instance is already tied to a native object, so
// nothing is done. Otherwise the warning does not stop the work: a native object is still made
// around the given instance.
void CreateScriptableObjectForManagedObject(MonoObject* instance)
{
    if (instance == nullptr || Scripting::GetInstanceIDFromScriptingWrapper(instance) != 0)
        return;
    MonoClass* klass = scripting_object_get_class(instance);
    const VelkaStr nameSpace = scripting_class_get_namespace(klass);
    const char* name = scripting_class_get_name(klass);
    // The separator is dropped for an empty namespace: Foo in Game prints as Game.Foo, and Foo
    // without a namespace as plain Foo.
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                         nameSpace.c_str(), nameSpace.empty() ? "" : ".", name, name)
                      .c_str());
    MonoBehaviour* behaviour = NewScriptObject();
    if (behaviour == nullptr)
        return;
    behaviour->AssignScriptClass(klass, instance);
    FinishScriptableObject(*behaviour);
}

bool IsSceneObjectActive(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(CLASS_ID(GameObject)))
        return static_cast<Velka::GameObject&>(object).IsActive();
    if (!object.IsDerivedFrom(CLASS_ID(Component)))
        return true;
    // A ScriptableObject is a component by native type but has no GameObject, so it has to be
    // answered here; the owner test below would call it inactive.
    if (MonoBehaviour* behaviour = ToMonoBehaviour(&object))
        if (behaviour->GetScriptType() == kScriptTypeScriptableObjectDerived)
            return true;
    Velka::GameObject* owner = static_cast<Velka::Component&>(object).GetGameObjectPtr();
    return owner != nullptr && owner->IsActive();
}

// Mode 2 keeps everything found, mode 1 drops hidden and inactive objects, and other modes drop
// only hidden ones. An object with hide flags 5 has 5 & 4 = 4 and is skipped unless the mode is 2.
MonoArray* FindObjectsOfTypeFromScripting(MonoObject* systemType, int mode)
{
    MonoClass* klass = scripting_class_from_systemtype(systemType);
    if (klass == nullptr)
    {
        VELKA_ERROR_RETURN("FindAllObjectsOfType: Invalid Type", nullptr);
    }
    const int classID = Scripting::NativeClassIDForScriptingClass(klass);
    if (classID < 0 || uint32_t(classID) >= Object::ms_MaxClassID)
    {
        VELKA_ERROR_RETURN((VelkaStr("FindAllObjectsOfType: The type has to be derived from VelkaEngine.Object. Type is ") +
                            scripting_class_get_name(klass) + ".")
                               .c_str(),
                           nullptr);
    }
    ObjectArray<Object*> found;
    Object::FindObjectsOfType(classID, found, true);
    std::vector<MonoObject*> kept;
    kept.reserve(found.size());
    for (Object* object : found)
    {
        if (mode != 2 && (object->GetHideFlags() & kHideFlagsHideAndDontSave) != 0)
            continue;
        if (mode == 1 && !IsSceneObjectActive(*object))
            continue;
        // The native search is coarser than the request: a script type maps to MonoBehaviour, so
        // scripts of other classes turn up too and the managed class check sorts them out. Objects
        // without a wrapper get one here where possible, and those that still have none are left
        // out.
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        if (wrapper != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass))
            kept.push_back(wrapper);
    }
    return scripting_array_from_objects(kept.data(), int(kept.size()), klass);
}
