/*
 * Answers the scripts' asset-bundle calls by turning managed arguments into native ones, calling
 * the bundle services and wrapping what comes back. An instance call first resolves its native
 * object, then converts its strings, then does the lookup or load. Asynchronous calls obtain a
 * native operation, attach it to a managed request object and drop their own reference; later
 * calls on a create request find the operation again through its m_Ptr field. The functions keep
 * no state between calls and are reached through the two tables at the end.
 */
#include "Runtime/Mono/AssetBundleBindings.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// VelkaEngine.Hash128 as the runtime returns a value of it: four words.
struct BundleScriptingHash128
{
    // Filled word by word, in the same order, from the native hash's four 32-bit words.
    uint32_t u32[4];
};
// The struct is returned by value to managed code, so its size is part of the call's contract: an
// added field or padding would break the layout the runtime expects.
static_assert(sizeof(BundleScriptingHash128) == 16);

// The type of a load: the wrapper's class is the requested one or derives
// from it. A null or unknown type matches nothing.
AssetTypeFilter BundleScriptingTypeFilter(MonoObject* systemType)
{
    // Resolved once per load and captured by value, so the filter carries only the class pointer
    // and no managed reference.
    MonoClass* klass = systemType != nullptr ? scripting_class_from_systemtype(systemType) : nullptr;
    return [klass](Object& object) {
        // Refuses before a wrapper is asked for, so a load without a usable type does no wrapper
        // work at all.
        if (klass == nullptr)
            return false;
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(&object);
        // The order of the arguments matters: the wrapper's class is tested against the requested
        // one. If D derives from B, asking for B accepts a D, while asking for D refuses a plain
        // B.
        return wrapper != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass);
    };
}

// The native operation behind a managed AsyncOperation (its m_Ptr), or null.
AsyncOperation* BundleRequestOperationOf(MonoObject* request)
{
    // The field is looked up on the base AsyncOperation class, not on the request's own class, so
    // one lookup serves the request types derived from it. With a null request or an unknown class
    // the field stays null and the answer is null.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClassField* field = request != nullptr && common != nullptr && common->AsyncOperation != nullptr
                                ? scripting_class_get_field_from_name(common->AsyncOperation, "m_Ptr")
                                : nullptr;
    if (field == nullptr)
        return nullptr;
    AsyncOperation* operation = nullptr;
    // The offset counts from the start of the managed object, so no header size is added: at
    // offset 16 a 64-bit build reads bytes 16 to 23. The pointer is borrowed; no reference is
    // taken, so callers must not release it.
    std::memcpy(&operation, reinterpret_cast<char*>(request) + scripting_field_get_offset(field), sizeof(operation));
    return operation;
}

AssetBundleCreateFromMemoryOperation* BundleCreateOperationOf(MonoObject* request)
{
    // The cast is checked because m_Ptr can hold another kind of operation; that case and a
    // missing operation both come back as null.
    return dynamic_cast<AssetBundleCreateFromMemoryOperation*>(BundleRequestOperationOf(request));
}

MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    AssetBundleCreateFromMemoryOperation* operation = BundleCreateOperationOf(self);
    // A request without a create operation and an operation without a bundle look the same to the
    // script: both give null.
    AssetBundle* bundle = operation != nullptr ? operation->GetAssetBundle() : nullptr;
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    // Does nothing when the request has no create operation behind it.
    if (AssetBundleCreateFromMemoryOperation* operation = BundleCreateOperationOf(self))
        operation->DisableCompatibilityChecks();
}

// The array's bytes; null for a null array.
const void* BundleBytesOf(MonoArray* bytes, size_t& length)
{
    // The length is set on both paths, so a caller never reads a stale value. Elements are one
    // byte wide, so the array length is also the byte count.
    length = bytes != nullptr ? size_t(scripting_array_length(bytes)) : 0;
    return bytes != nullptr ? scripting_array_element_ptr(bytes, 0, 1) : nullptr;
}

MonoObject* AssetBundle_CreateFromMemory(MonoArray* bytes)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    // Checked before the operation exists, so these early returns leave nothing to release.
    if (bytes == nullptr || common == nullptr || common->AssetBundleCreateRequest == nullptr)
        return nullptr;
    size_t length = 0;
    const void* data = BundleBytesOf(bytes, length);
    // The stream copies the bytes before this returns: the array may move.
    auto* operation = new AssetBundleCreateFromMemoryOperation(data, length);
    MonoObject* request = CreateScriptingAsyncOperation(operation, common->AssetBundleCreateRequest);
    // Drops the reference held here since construction. It runs whether or not a request was made,
    // so a failed request does not leave this reference behind; the operation must not be touched
    // afterwards.
    operation->Release();
    return request;
}

MonoObject* AssetBundle_CreateFromMemoryImmediate(MonoArray* bytes)
{
    if (bytes == nullptr)
        return nullptr;
    size_t length = 0;
    const void* data = BundleBytesOf(bytes, length);
    AssetBundle* bundle = CreateAssetBundleFromMemoryImmediate(data, length, true);
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

MonoObject* AssetBundle_CreateFromFile(ICallString path)
{
    if (path.IsNull())
        return nullptr;
    // The converted path is a temporary that lives until the end of this statement, so its
    // characters stay valid for the whole call but not beyond it.
    AssetBundle* bundle = LoadAssetBundleFromArchiveFile(path.AsUTF8().c_str());
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

// Resolved before anything with a destructor is on the caller's frame:
// raising skips destructors.
AssetBundle& AssetBundleOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<AssetBundle>(self); }

MonoObject* AssetBundle_get_mainAsset(MonoObject* self)
{
    Object* asset = GetMainAsset(AssetBundleOf(self));
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset) : nullptr;
}

bool AssetBundle_Contains(MonoObject* self, ICallString name)
{
    AssetBundle& bundle = AssetBundleOf(self);
    // The range covers the entries stored under the name; equal ends mean there are none. Nothing
    // is loaded to answer this.
    const AssetBundle::Range range = bundle.GetPathRange(name.AsUTF8());
    return range.first != range.second;
}

MonoObject* AssetBundle_LoadAsset_Internal(MonoObject* self, ICallString name, MonoObject* type)
{
    AssetBundle& bundle = AssetBundleOf(self);
    // The filter is run on candidate objects during the load, so an object with the right name but
    // the wrong type is not returned.
    Object* asset = LoadAsset(bundle, name.AsUTF8(), BundleScriptingTypeFilter(type));
    return asset != nullptr ? Scripting::ScriptingWrapperFor(asset) : nullptr;
}

MonoArray* AssetBundle_LoadAssetWithSubAssets_Internal(MonoObject* self, ICallString name, MonoObject* type)
{
    AssetBundle& bundle = AssetBundleOf(self);
    // Looked up before the load, so that no assets are loaded for a result that could not be put
    // in an array.
    MonoClass* objectClass = Scripting::ClassIDToScriptingClass(CLASS_ID(Object));
    if (objectClass == nullptr)
        return nullptr;
    const ObjectArray<Object*> found = LoadAssetWithSubAssets(bundle, name.AsUTF8(), BundleScriptingTypeFilter(type));
    // The element class is the base Object whatever type was asked for. No matches give an array
    // of length 0, not null; three matches give length 3.
    MonoArray* array = scripting_array_new(objectClass, int(sizeof(MonoObject*)), int(found.size()));
    ObjectStdVectorToScriptingArray(array, std::vector<Object*>(found.begin(), found.end()), 0);
    return array;
}

// A request holding, in field order after the operation, the bundle's
// wrapper, the name string as passed and the type.
MonoObject* BundleLoadAsync(MonoObject* self, MonoString* name, MonoObject* type, bool withSubAssets)
{
    // Shared by both asynchronous calls, which differ only in withSubAssets. The steps run in a
    // fixed order: resolve the bundle, find the request's fields, start the load, make the
    // request, fill in the fields.
    AssetBundle& bundle = AssetBundleOf(self);
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* requestClass = common != nullptr ? common->AssetBundleRequest : nullptr;
    MonoClassField* bundleField = requestClass != nullptr ? scripting_class_get_field_from_name(requestClass, "m_AssetBundle") : nullptr;
    MonoClassField* pathField = requestClass != nullptr ? scripting_class_get_field_from_name(requestClass, "m_Path") : nullptr;
    MonoClassField* typeField = requestClass != nullptr ? scripting_class_get_field_from_name(requestClass, "m_Type") : nullptr;
    // The three fields must be known before the load is started; otherwise a load would run for a
    // request that cannot be completed.
    if (bundleField == nullptr || pathField == nullptr || typeField == nullptr)
        return nullptr;
    // A null name is passed on as an empty string. Unlike the synchronous loads, the type is not
    // given to the load as a filter; it is only recorded in the request below.
    LoadObjectsOperation* operation = LoadAssetAsync(bundle, name != nullptr ? scripting_cpp_string_for(name) : VelkaStr(), withSubAssets);
    MonoObject* request = CreateScriptingAsyncOperation(operation, requestClass);
    // The local reference goes before the null check, so it is dropped on the failure path too.
    operation->Release();
    if (request == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(request);
    // These are references written into a managed object, so they go through the collector's store
    // call; a plain pointer write could go unnoticed by a generational collector. Offsets again
    // count from the start of the request.
    scripting_gc_store_object(base + scripting_field_get_offset(bundleField), self);
    scripting_gc_store_object(base + scripting_field_get_offset(pathField), reinterpret_cast<MonoObject*>(name));
    scripting_gc_store_object(base + scripting_field_get_offset(typeField), type);
    return request;
}

MonoObject* AssetBundle_LoadAssetAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return BundleLoadAsync(self, name, type, false);
}

MonoObject* AssetBundle_LoadAssetWithSubAssetsAsync_Internal(MonoObject* self, MonoString* name, MonoObject* type)
{
    return BundleLoadAsync(self, name, type, true);
}

void AssetBundle_Unload(MonoObject* self, bool unloadAllLoadedObjects) { UnloadAssetBundle(AssetBundleOf(self), unloadAllLoadedObjects); }

MonoArray* AssetBundle_GetAllAssetNames(MonoObject* self) { return StringVectorToScriptingArray(AssetBundleOf(self).GetAllAssetNames()); }

MonoArray* AssetBundle_GetAllScenePaths(MonoObject* self) { return StringVectorToScriptingArray(AssetBundleOf(self).GetAllScenePaths()); }

AssetBundleManifest& AssetBundleManifestOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<AssetBundleManifest>(self); }

MonoArray* AssetBundleManifest_GetAllAssetBundles(MonoObject* self)
{
    return StringVectorToScriptingArray(AssetBundleManifestOf(self).GetAllAssetBundles());
}

MonoArray* AssetBundleManifest_GetAllAssetBundlesWithVariant(MonoObject* self)
{
    return StringVectorToScriptingArray(AssetBundleManifestOf(self).GetAllAssetBundlesWithVariant());
}

BundleScriptingHash128 AssetBundleManifest_GetAssetBundleHash(MonoObject* self, ICallString name)
{
    AssetBundleManifest& manifest = AssetBundleManifestOf(self);
    const Hash128 hash = manifest.GetAssetBundleHash(name.AsUTF8());
    BundleScriptingHash128 out{};
    for (int i = 0; i < 4; ++i)
        out.u32[i] = hash.hashData.u32[i];
    return out;
}

MonoArray* AssetBundleManifest_GetDirectDependencies(MonoObject* self, ICallString name)
{
    AssetBundleManifest& manifest = AssetBundleManifestOf(self);
    return StringVectorToScriptingArray(manifest.GetDirectDependencies(name.AsUTF8()));
}

MonoArray* AssetBundleManifest_GetAllDependencies(MonoObject* self, ICallString name)
{
    AssetBundleManifest& manifest = AssetBundleManifestOf(self);
    return StringVectorToScriptingArray(manifest.GetAllDependencies(name.AsUTF8()));
}
} // namespace

// clang-format off
#define VELKA_ASSET_BUNDLE_BINDINGS_LIST(X) \
    X("VelkaEngine.AssetBundleCreateRequest::get_assetBundle", AssetBundleCreateRequest_get_assetBundle) \
    X("VelkaEngine.AssetBundleCreateRequest::DisableCompatibilityChecks", AssetBundleCreateRequest_DisableCompatibilityChecks) \
    X("VelkaEngine.AssetBundle::CreateFromMemory", AssetBundle_CreateFromMemory) \
    X("VelkaEngine.AssetBundle::CreateFromMemoryImmediate", AssetBundle_CreateFromMemoryImmediate) \
    X("VelkaEngine.AssetBundle::CreateFromFile", AssetBundle_CreateFromFile) \
    X("VelkaEngine.AssetBundle::get_mainAsset", AssetBundle_get_mainAsset) \
    X("VelkaEngine.AssetBundle::Contains", AssetBundle_Contains) \
    X("VelkaEngine.AssetBundle::Load", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.AssetBundle::LoadAsync", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.AssetBundle::LoadAll", SharedInternalCall::ReturnZero) \
    X("VelkaEngine.AssetBundle::LoadAsset_Internal", AssetBundle_LoadAsset_Internal) \
    X("VelkaEngine.AssetBundle::LoadAssetAsync_Internal", AssetBundle_LoadAssetAsync_Internal) \
    X("VelkaEngine.AssetBundle::LoadAssetWithSubAssets_Internal", AssetBundle_LoadAssetWithSubAssets_Internal) \
    X("VelkaEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal", AssetBundle_LoadAssetWithSubAssetsAsync_Internal) \
    X("VelkaEngine.AssetBundle::Unload", AssetBundle_Unload) \
    X("VelkaEngine.AssetBundle::GetAllAssetNames", AssetBundle_GetAllAssetNames) \
    X("VelkaEngine.AssetBundle::GetAllScenePaths", AssetBundle_GetAllScenePaths)
// Load, LoadAsync and LoadAll are bound to the shared zero-returning call, so they reach none of
// the loaders above. The manifest's calls have a table of their own below.
VELKA_INTERNAL_CALL_TABLE(kAssetBundleBindings, VELKA_ASSET_BUNDLE_BINDINGS_LIST)
#undef VELKA_ASSET_BUNDLE_BINDINGS_LIST

#define VELKA_ASSET_BUNDLE_MANIFEST_BINDINGS_LIST(X) \
    X("VelkaEngine.AssetBundleManifest::GetAllAssetBundles", AssetBundleManifest_GetAllAssetBundles) \
    X("VelkaEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant", AssetBundleManifest_GetAllAssetBundlesWithVariant) \
    X("VelkaEngine.AssetBundleManifest::GetAssetBundleHash", AssetBundleManifest_GetAssetBundleHash) \
    X("VelkaEngine.AssetBundleManifest::GetDirectDependencies", AssetBundleManifest_GetDirectDependencies) \
    X("VelkaEngine.AssetBundleManifest::GetAllDependencies", AssetBundleManifest_GetAllDependencies)
VELKA_INTERNAL_CALL_TABLE(kAssetBundleManifestBindings, VELKA_ASSET_BUNDLE_MANIFEST_BINDINGS_LIST)
#undef VELKA_ASSET_BUNDLE_MANIFEST_BINDINGS_LIST
// clang-format on
