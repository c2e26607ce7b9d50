#include "Runtime/Mono/ResourcesBindings.h"

#include <vector>

#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace
{
// One catalogue entry as a script sees it: its dependencies loaded, then the
// object itself, or the component of the type on it when it is a game object.
// Null when the object cannot be loaded or does not match.
MonoObject* MatchEntry(const ResourceManager& resources, int instanceID, MonoClass* klass, MonoObject* systemType)
{
    if (instanceID == 0 || !IsObjectLoadedOrLoadable(instanceID))
        return nullptr;
    resources.PreloadDependencies(instanceID);
    Object* object = InstanceIDToObjectUnchecked(instanceID);
    if (object == nullptr)
        return nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    if (wrapper != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass))
        return wrapper;
    if (object->IsDerivedFrom(CLASS_ID(GameObject)))
        return GetComponentFastPath(static_cast<Velka::GameObject&>(*object), systemType);
    return nullptr;
}

MonoObject* Resources_Load(ICallString path, MonoObject* systemType)
{
    Scripting::RaiseIfNull(systemType);
    if (path.IsNull())
        return nullptr;
    return Resources::Load(std::string_view(path.AsUTF8()), systemType);
}

MonoArray* Resources_LoadAll(ICallString path, MonoObject* systemType)
{
    if (path.IsNull())
        Scripting::RaiseArgumentException("Input path is null.");
    Scripting::RaiseIfNull(systemType);
    return Resources::LoadAll(std::string_view(path.AsUTF8()), systemType);
}
} // namespace

MonoObject* Resources::Load(std::string_view path, MonoObject* systemType)
{
    MonoClass* klass = scripting_class_from_systemtype(systemType);
    const ResourceManager* resources = GetResourceManagerPtr();
    if (klass == nullptr || resources == nullptr)
        return nullptr;
    const ResourceManager::range range = resources->GetPathRange(path);
    for (auto it = range.first; it != range.second; ++it)
        if (MonoObject* found = MatchEntry(*resources, it->second.GetInstanceID(), klass, systemType))
            return found;
    return nullptr;
}

MonoArray* Resources::LoadAll(std::string_view path, MonoObject* systemType)
{
    MonoClass* objectClass = Scripting::ClassIDToScriptingClass(CLASS_ID(Object));
    if (objectClass == nullptr)
        return nullptr;
    MonoClass* klass = scripting_class_from_systemtype(systemType);
    const ResourceManager* resources = GetResourceManagerPtr();
    // Instance IDs, not managed references: the collector does not see this
    // vector, and an object's wrapper is pinned by the object itself.
    std::vector<int> kept;
    if (klass != nullptr && resources != nullptr)
    {
        const ResourceManager::range all = resources->GetAll();
        for (auto it = all.first; it != all.second; ++it)
        {
            if (!ResourcePathMatches(std::string_view(it->first), path))
                continue;
            if (MonoObject* found = MatchEntry(*resources, it->second.GetInstanceID(), klass, systemType))
                kept.push_back(Scripting::GetInstanceIDFromScriptingWrapper(found));
        }
    }
    MonoArray* array = scripting_array_new(objectClass, int(sizeof(MonoObject*)), int(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        scripting_array_set_object(array, int(i), Scripting::ScriptingWrapperForInstanceID(kept[i]));
    return array;
}

#define VELKA_RESOURCES_BINDINGS_LIST(X)             \
    X("VelkaEngine.Resources::Load", Resources_Load) \
    X("VelkaEngine.Resources::LoadAll", Resources_LoadAll)
VELKA_INTERNAL_CALL_TABLE(kResourcesBindings, VELKA_RESOURCES_BINDINGS_LIST)
#undef VELKA_RESOURCES_BINDINGS_LIST
