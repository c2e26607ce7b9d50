#include "Runtime/Mono/ResourcesBindings.h"

#include <vector>

#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"

namespace
{
// Every wrapper is an Object, which a path-only load asks for; the parent
// chain answers another class, and the runtime's full test, which also
// knows interfaces, the rest.
bool IsInstanceOf(MonoObject* wrapper, MonoClass* klass)
{
    if (klass == GetScriptingObjectLayout().objectClass)
        return true;
    MonoClass* actual = scripting_object_get_class(wrapper);
    for (MonoClass* parent = actual; parent != nullptr; parent = scripting_class_get_parent(parent))
        if (parent == klass)
            return true;
    return scripting_class_is_subclass_of(actual, klass);
}

// One catalogue entry as a script sees it: its dependencies loaded, then the
// object itself, or the component of the type on it when it is a game object.
// Null when the object cannot be loaded or does not match.
MonoObject* MatchEntry(const ResourceManager& resources, int instanceID, MonoClass* klass, MonoObject* systemType)
{
    if (instanceID == 0)
        return nullptr;
    // A loaded object without dependencies is looked up once; anything a load
    // ran may have destroyed it, so after one it is looked up again.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr && !IsObjectLoadedOrLoadable(instanceID))
        return nullptr;
    if (resources.PreloadDependencies(instanceID) || object == nullptr)
        object = InstanceIDToObjectUnchecked(instanceID);
    if (object == nullptr)
        return nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    if (wrapper != nullptr && IsInstanceOf(wrapper, klass))
        return wrapper;
    if (object->IsDerivedFrom(CLASS_ID(GameObject)))
        return GetComponentFastPath(static_cast<Velka::GameObject&>(*object), systemType);
    return nullptr;
}

constexpr int kShortPathLength = 256;

// A short ASCII path, the usual kind, is copied to the caller's buffer,
// with A-Z lowered when asked; the text ends at its first null, as the
// general conversion's does. Negative for any other path.
int ShortAsciiPath(ICallString path, char (&ascii)[kShortPathLength], bool lower)
{
    const int length = path.Length();
    if (length > kShortPathLength)
        return -1;
    const char16_t* units = scripting_string_chars(path.str);
    const char16_t lowerBy = lower ? u'a' - u'A' : 0;
    int end = 0;
    while (end < length && units[end] != 0 && units[end] < 128)
    {
        const char16_t unit = units[end];
        ascii[end] = char(unit >= u'A' && unit <= u'Z' ? unit + lowerBy : unit);
        ++end;
    }
    return end == length || units[end] == 0 ? end : -1;
}

MonoObject* Resources_Load(ICallString path, MonoObject* systemType)
{
    Scripting::RaiseIfNull(systemType);
    if (path.IsNull())
        return nullptr;
    char ascii[kShortPathLength];
    const int length = ShortAsciiPath(path, ascii, false);
    if (length >= 0)
        return Resources::Load(std::string_view(ascii, size_t(length)), systemType);
    return Resources::Load(std::string_view(path.AsUTF8()), systemType);
}

// Registered raw (RawInternalCalls.cpp), so it never loads, never binds a
// wrapper (that takes the object lock) and never runs a component query:
// whatever would need one of them answers false, and Load runs instead.
// Otherwise the answer is Load's, entry by entry.
bool Resources_TryLoadLoaded(ICallString path, MonoObject* systemType, MonoObject** found)
{
    *found = nullptr;
    char ascii[kShortPathLength];
    const int length = path.IsNull() || systemType == nullptr ? -1 : ShortAsciiPath(path, ascii, true);
    MonoClass* klass = length >= 0 ? scripting_class_from_systemtype(systemType) : nullptr;
    const ResourceManager* resources = GetResourceManagerPtr();
    if (klass == nullptr || resources == nullptr)
        return false;
    const ResourceManager::range range = resources->GetLoweredPathRange(std::string_view(ascii, size_t(length)));
    for (auto it = range.first; it != range.second; ++it)
    {
        const int instanceID = it->second.GetInstanceID();
        if (instanceID == 0)
            continue;
        Object* object = Object::IDToPointer(instanceID);
        MonoObject* wrapper = object != nullptr ? object->GetCachedScriptingObject() : nullptr;
        if (wrapper == nullptr || resources->HasDependencies(instanceID))
            return false;
        if (IsInstanceOf(wrapper, klass))
        {
            *found = wrapper;
            return true;
        }
        if (object->IsDerivedFrom(CLASS_ID(GameObject)))
            return false;
    }
    return true;
}

MonoArray* Resources_LoadAll(ICallString path, MonoObject* systemType)
{
    if (path.IsNull())
        Scripting::RaiseArgumentException("Input path is null.");
    Scripting::RaiseIfNull(systemType);
    return Resources::LoadAll(std::string_view(path.AsUTF8()), systemType);
}

MonoArray* Resources_FindObjectsOfTypeAll(MonoObject* type) { return FindObjectsOfTypeFromScripting(type, 2); }

// A ResourceRequest holding the operation, the path string itself and the
// type; its asset is looked up by them once the load is done.
MonoObject* Resources_LoadAsync(MonoString* path, MonoObject* systemType)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* requestClass = common != nullptr ? common->ResourceRequest : nullptr;
    MonoClassField* pathField = requestClass != nullptr ? scripting_class_get_field_from_name(requestClass, "m_Path") : nullptr;
    MonoClassField* typeField = requestClass != nullptr ? scripting_class_get_field_from_name(requestClass, "m_Type") : nullptr;
    if (pathField == nullptr || typeField == nullptr)
        return nullptr;
    LoadObjectsOperation* operation = LoadResourceAsync(path != nullptr ? scripting_cpp_string_for(path) : VelkaStr());
    MonoObject* request = CreateScriptingAsyncOperation(operation, requestClass);
    operation->Release();
    if (request == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(request);
    scripting_gc_store_object(base + scripting_field_get_offset(pathField), reinterpret_cast<MonoObject*>(path));
    scripting_gc_store_object(base + scripting_field_get_offset(typeField), systemType);
    return request;
}

MonoObject* Resources_GetBuiltinResource(MonoObject* systemType, ICallString path)
{
    Scripting::RaiseIfNull(systemType);
    return GetBuiltinResourceForScript(systemType, path.AsUTF8());
}

void Resources_UnloadAsset(MonoObject* asset)
{
    Object* object = Scripting::GetNativeOrRaise<Object>(asset);
    Scripting::UnloadAssetFromScripting(object);
}

MonoObject* Resources_UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(true);
    GetPreloadManager().AddToQueue(operation);
    MonoObject* wrapper = CreateScriptingAsyncOperation(operation);
    operation->Release();
    return wrapper;
}

TextAsset& TextOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<TextAsset>(self); }

// A script's text ends at the first zero byte; the bytes are all of it.
MonoString* TextAsset_get_text(MonoObject* self) { return scripting_string_new(TextOf(self).GetScriptText().c_str()); }

MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const VelkaStr& text = TextOf(self).GetScriptText();
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common == nullptr || common->Byte == nullptr)
        return nullptr;
    MonoArray* bytes = scripting_array_new(common->Byte, 1, int(text.size()));
    if (bytes != nullptr && !text.empty())
        std::memcpy(scripting_array_element_ptr(bytes, 0, 1), text.data(), text.size());
    return bytes;
}
} // namespace

MonoObject* Resources::Load(std::string_view path, MonoObject* systemType)
{
    MonoClass* klass = scripting_class_from_systemtype(systemType);
    const ResourceManager* resources = GetResourceManagerPtr();
    if (klass == nullptr || resources == nullptr)
        return nullptr;
    const ResourceManager::range range = resources->GetPathRange(path);
    MonoObject* found = nullptr;
    for (auto it = range.first; it != range.second && found == nullptr; ++it)
        found = MatchEntry(*resources, it->second.GetInstanceID(), klass, systemType);
    // A procedural texture comes back generated, not with its pending pixels.
    WaitForProceduralGenerations();
    return found;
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
    WaitForProceduralGenerations();
    MonoArray* array = scripting_array_new(objectClass, int(sizeof(MonoObject*)), int(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        scripting_array_set_object(array, int(i), Scripting::ScriptingWrapperForInstanceID(kept[i]));
    return array;
}

LoadObjectsOperation* LoadResourceAsync(const VelkaStr& path)
{
    LoadObjectsOperation* operation = new LoadObjectsOperation();
    ResourceManager* resources = GetResourceManagerPtr();
    ResourceManager::range entries;
    if (resources != nullptr)
        entries = path.empty() ? resources->GetAll() : resources->GetPathRange(std::string_view(path.c_str(), path.size()));
    if (resources == nullptr || entries.first == entries.second)
    {
        operation->CompleteWithoutLoading();
        return operation;
    }
    std::vector<int> instanceIDs;
    for (auto it = entries.first; it != entries.second; ++it)
    {
        instanceIDs.clear();
        resources->GetDependencies(it->second.GetInstanceID(), instanceIDs);
        for (int instanceID : instanceIDs)
            operation->AddInstanceID(instanceID);
    }
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

MonoObject* GetBuiltinResourceForScript(MonoObject* systemType, const VelkaStr& path)
{
    if (path.empty())
    {
        Scripting::RaiseArgumentException("Invalid path");
        return nullptr;
    }
    MonoClass* klass = systemType != nullptr ? scripting_class_from_systemtype(systemType) : nullptr;
    if (klass == nullptr)
        return nullptr;
    Object* resource = GetBuiltinResourceManager().GetResource(Scripting::NativeClassIDForScriptingClass(klass), path);
    if (resource == nullptr)
        return nullptr;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(resource);
    if (wrapper == nullptr || !scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass))
        return nullptr;
    return wrapper;
}

// clang-format off
#define VELKA_RESOURCES_BINDINGS_LIST(X) \
    X("VelkaEngine.Resources::FindObjectsOfTypeAll", Resources_FindObjectsOfTypeAll) \
    X("VelkaEngine.Resources::Load", Resources_Load) \
    X("VelkaEngine.Resources::LoadAsync", Resources_LoadAsync) \
    X("VelkaEngine.Resources::LoadAll", Resources_LoadAll) \
    X("VelkaEngine.Resources::GetBuiltinResource", Resources_GetBuiltinResource) \
    X("VelkaEngine.Resources::UnloadAsset", Resources_UnloadAsset) \
    X("VelkaEngine.Resources::UnloadUnusedAssets", Resources_UnloadUnusedAssets) \
    X("VelkaEngine.Resources::TryLoadLoaded", Resources_TryLoadLoaded)
VELKA_INTERNAL_CALL_TABLE(kResourcesBindings, VELKA_RESOURCES_BINDINGS_LIST)
#undef VELKA_RESOURCES_BINDINGS_LIST

#define VELKA_TEXT_ASSET_BINDINGS_LIST(X) \
    X("VelkaEngine.TextAsset::get_text", TextAsset_get_text) \
    X("VelkaEngine.TextAsset::get_bytes", TextAsset_get_bytes)
VELKA_INTERNAL_CALL_TABLE(kTextAssetBindings, VELKA_TEXT_ASSET_BINDINGS_LIST)
#undef VELKA_TEXT_ASSET_BINDINGS_LIST
// clang-format on
