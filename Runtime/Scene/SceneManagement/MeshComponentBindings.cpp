/*
 * Serves script calls on mesh filters, mesh renderers, skinned mesh renderers, mesh combining and
 * static batching. Component calls resolve self first, raising if it is gone, then turn the mesh
 * or bone argument into an engine object or an instance ID. The combining calls copy an array of
 * fixed-layout records out of managed memory, resolve the mesh IDs in them and fill
 * CombineInstance entries for the mesh combiner. Static batching takes two calls in order: the
 * first creates a mesh with the combined vertices and returns it, the second adds the indices to
 * it and finishes it. The table at the end ties managed names to these functions.
 */
#include "Runtime/Scene/SceneManagement/MeshComponentBindings.h"

#include <cstring>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshCombiner.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the unity build joins this file with the others.
namespace meshcomponentbindings
{
// These three raise on a self without a native object, so their results are used unchecked. The
// setters call them in a statement of their own, before looking at the argument or building a
// container, since raising skips destructors.
MeshFilter* Filter(MonoObject* self) { return Scripting::GetNativeOrRaise<MeshFilter>(self); }
MeshRenderer* MeshRendererOf(MonoObject* self) { return Scripting::GetNativeOrRaise<MeshRenderer>(self); }
SkinnedMeshRenderer* Skinned(MonoObject* self) { return Scripting::GetNativeOrRaise<SkinnedMeshRenderer>(self); }
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// The argument's engine object of that class; null or destroyed gives none.
template<class T>
T* ObjectOf(MonoObject* wrapper)
{
    // The class check guards the static_cast: a wrapper of an object of some other class gives
    // null too, not a wrongly typed pointer.
    Object* object = Object::IDToPointer(InstanceIDOf(wrapper));
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}
// 0 is none; otherwise the mapped object, else read from its file.
Mesh* MeshOfID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The reference is taken as a plain Object and checked afterwards, because the ID comes from a
    // script and may name something other than a mesh. Unlike ObjectOf, this can load the object.
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}
MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// Records a script passes, copied out by layout.
struct ScriptCombineInstance
{
    // Field order and sizes mirror the managed struct: two 4-byte integers and a 64-byte matrix
    // make 72. The size check below does not notice two swapped fields of equal size, so any
    // reordering has to be made on both sides.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(ScriptCombineInstance) == 72, "the managed CombineInstance");
struct ScriptMeshInstance
{
    int32_t meshInstanceID;
    // The combine call does not read this ID, yet it has to keep its place: without it the fields
    // after it would be read 4 bytes too early. The total is 3 * 4 + 64 + 2 * 16 = 108 bytes.
    int32_t rendererInstanceID;
    int32_t additionalVertexStreamsMeshInstanceID;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
static_assert(sizeof(ScriptMeshInstance) == 108, "the managed mesh-instance record");
struct ScriptSubMeshInstance
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    // Present for the layout alone, like the renderer ID above; the indices call skips it. Four
    // integers and the matrix give 16 + 64 = 80 bytes.
    int32_t gameObjectInstanceID;
    int32_t subMesh;
    Matrix4x4f transform;
};
static_assert(sizeof(ScriptSubMeshInstance) == 80, "the managed sub-mesh-instance record");

// Copies the whole managed array in one block, so T must have exactly the managed element's size
// and hold no object references. Three ScriptSubMeshInstance records, for example, are one copy of
// 240 bytes.
template<class T>
std::vector<T> RecordsOf(MonoArray* array)
{
    std::vector<T> records(size_t(scripting_array_length_safe(array)));
    // A null or empty array has no element 0 to take the address of, and gives an empty vector.
    if (!records.empty())
        std::memcpy(records.data(), scripting_array_element_ptr(array, 0, int(sizeof(T))), records.size() * sizeof(T));
    return records;
}

// VelkaEngine.MeshFilter
MonoObject* Filter_GetMesh(MonoObject* self) { return WrapperOf(Filter(self)->GetInstantiatedMesh()); }
void Filter_SetMesh(MonoObject* self, MonoObject* mesh)
{
    MeshFilter* filter = Filter(self);
    filter->SetInstantiatedMesh(ObjectOf<Mesh>(mesh));
}
MonoObject* Filter_GetSharedMesh(MonoObject* self) { return WrapperOf(Filter(self)->GetSharedMesh()); }
void Filter_SetSharedMesh(MonoObject* self, MonoObject* mesh)
{
    MeshFilter* filter = Filter(self);
    // Only the ID is passed on, with no liveness or class check here, whereas set_mesh resolves
    // its argument to an object first. A mesh that is not in memory thus keeps its reference
    // instead of turning into none.
    filter->SetSharedMesh(PPtr<Mesh>(InstanceIDOf(mesh)));
}

// VelkaEngine.Mesh
void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, bool mergeSubMeshes, bool useMatrices)
{
    // Resolved before the vectors exist, because a raise would skip their destructors and leak
    // their memory.
    Mesh* target = Scripting::GetNativeOrRaise<Mesh>(self);
    const std::vector<ScriptCombineInstance> records = RecordsOf<ScriptCombineInstance>(combine);
    std::vector<CombineInstance> instances(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        instances[i].subMeshIndex = records[i].subMeshIndex;
        instances[i].transform = records[i].transform;
        // An ID that is 0 or does not name a mesh leaves a null mesh in the entry. The entry is
        // still passed on, so instances stay in step with the script's array.
        instances[i].mesh = MeshOfID(records[i].meshInstanceID);
    }
    CombineMeshes(instances, *target, mergeSubMeshes, useMatrices);
}

// VelkaEngine.MeshRenderer
MonoObject* MeshRenderer_GetAdditionalVertexStreams(MonoObject* self)
{
    return WrapperOf(MeshRendererOf(self)->GetAdditionalVertexStreams());
}
void MeshRenderer_SetAdditionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    MeshRenderer* renderer = MeshRendererOf(self);
    renderer->SetAdditionalVertexStreams(ObjectOf<Mesh>(mesh));
}

// VelkaEngine.SkinnedMeshRenderer
MonoArray* Skinned_GetBones(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = Skinned(self);
    // Transform is looked up in the image that holds the managed class of self, and a failed
    // lookup returns null before any array is made.
    MonoClass* transformClass =
        scripting_class_from_name(scripting_class_get_image(scripting_object_get_class(self)), "VelkaEngine", "Transform");
    if (transformClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(transformClass, int(sizeof(MonoObject*)), renderer->GetBoneCount());
    PPtrArrayToScriptingArray(array, renderer->GetBones(), 0);
    return array;
}
void Skinned_SetBones(MonoObject* self, MonoArray* bones)
{
    SkinnedMeshRenderer* renderer = Skinned(self);
    dynamic_array<PPtr<Transform>> references;
    const int count = scripting_array_length_safe(bones);
    for (int i = 0; i < count; ++i)
    {
        // The element is a managed reference copied out of the array's storage. A null one becomes
        // a reference with ID 0 and keeps its slot: {A, null, B} gives three references, so B
        // stays at index 2. Dropping it would shift the later bones.
        MonoObject* element = nullptr;
        std::memcpy(&element, scripting_array_element_ptr(bones, i, int(sizeof(MonoObject*))), sizeof(element));
        references.push_back(PPtr<Transform>(InstanceIDOf(element)));
    }
    renderer->SetBones(references);
}
MonoObject* Skinned_GetRootBone(MonoObject* self) { return WrapperOf(Skinned(self)->GetRootBone()); }
void Skinned_SetRootBone(MonoObject* self, MonoObject* bone)
{
    SkinnedMeshRenderer* renderer = Skinned(self);
    // Null, a destroyed object or one that is not a transform clears the root bone, without
    // raising.
    renderer->SetRootBone(ObjectOf<Transform>(bone));
}
int Skinned_GetQuality(MonoObject* self) { return Skinned(self)->GetQuality(); }
void Skinned_SetQuality(MonoObject* self, int quality) { Skinned(self)->SetQuality(quality); }
MonoObject* Skinned_GetSharedMesh(MonoObject* self) { return WrapperOf(Skinned(self)->GetMesh()); }
void Skinned_SetSharedMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer* renderer = Skinned(self);
    renderer->SetMesh(ObjectOf<Mesh>(mesh));
}
bool Skinned_GetUpdateWhenOffscreen(MonoObject* self) { return Skinned(self)->GetUpdateWhenOffscreen(); }
void Skinned_SetUpdateWhenOffscreen(MonoObject* self, bool value) { Skinned(self)->SetUpdateWhenOffscreen(value); }
// Bounds travel by pointer in both directions: the getter writes into the caller's struct and the
// setter reads from it.
void Skinned_GetLocalBounds(MonoObject* self, AABB* out) { *out = Skinned(self)->GetSkinnedMeshLocalAABB(); }
void Skinned_SetLocalBounds(MonoObject* self, const AABB* value) { Skinned(self)->SetLocalAABB(*value); }
void Skinned_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer* renderer = Skinned(self);
    Mesh* target = ObjectOf<Mesh>(mesh);
    // A null wrapper and a destroyed mesh both end up here, as ObjectOf gives null for either. The
    // raise does not return, which is why the dereference below needs no further test.
    if (target == nullptr)
        Scripting::RaiseNullExceptionObject(mesh);
    renderer->BakeMesh(*target);
}
// The cast turns a negative index into a very large one, -1 into 4294967295, so the renderer never
// sees a negative value. The setter below does the same.
float Skinned_GetBlendShapeWeight(MonoObject* self, int index) { return Skinned(self)->GetBlendShapeWeight(unsigned(index)); }
void Skinned_SetBlendShapeWeight(MonoObject* self, int index, float weight) { Skinned(self)->SetBlendShapeWeight(unsigned(index), weight); }

// VelkaEngine.StaticBatchingUtility
MonoObject* Batching_InternalCombineVertices(MonoArray* meshes, ICallString meshName)
{
    // Nothing from here on raises explicitly, so the vectors can be built straight away.
    const std::vector<ScriptMeshInstance> records = RecordsOf<ScriptMeshInstance>(meshes);
    std::vector<CombineInstance> instances(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        instances[i].mesh = MeshOfID(records[i].meshInstanceID);
        // The ID is 0 for a renderer without additional streams, and MeshOfID then gives null.
        instances[i].additionalMesh = MeshOfID(records[i].additionalVertexStreamsMeshInstanceID);
        instances[i].transform = records[i].transform;
        instances[i].lightmapScaleOffset = records[i].lightmapScaleOffset;
        instances[i].realtimeLightmapScaleOffset = records[i].realtimeLightmapScaleOffset;
    }
    // The new mesh is reset and awakened before the combiner writes to it, so the vertices go into
    // an initialised object. It belongs to no component here; the script gets hold of it through
    // the returned wrapper.
    Mesh* combined = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    combined->Reset();
    combined->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The UTF-8 text needs a named local, since c_str() points into it and must stay valid through
    // the combine call.
    const VelkaStr name = meshName.AsUTF8();
    CombineMeshVertices(instances, name.c_str(), *combined, true);
    return Scripting::ScriptingWrapperFor(combined);
}
void Batching_InternalCombineIndices(MonoArray* subMeshes, MonoObject* combinedMesh)
{
    // Expects the mesh made by InternalCombineVertices. It is checked before the records are
    // copied, so a raise leaves no vector behind.
    Mesh* combined = ObjectOf<Mesh>(combinedMesh);
    if (combined == nullptr)
        Scripting::RaiseNullExceptionObject(combinedMesh);
    const std::vector<ScriptSubMeshInstance> records = RecordsOf<ScriptSubMeshInstance>(subMeshes);
    std::vector<CombineInstance> instances(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        instances[i].mesh = MeshOfID(records[i].meshInstanceID);
        // The managed field is signed and the combiner's is unsigned; offsets from 0 to 2147483647
        // convert unchanged.
        instances[i].vertexOffset = uint32_t(records[i].vertexOffset);
        instances[i].subMeshIndex = records[i].subMesh;
        instances[i].transform = records[i].transform;
    }
    CombineMeshIndices(instances, *combined, false, true);
    // The flags are set after the indices are written and before AwakeFromLoad, so that call sees
    // both the finished index data and the final flags. Moving it up would have it run on the
    // earlier state.
    combined->SetIsReadable(false);
    combined->SetKeepIndices(true);
    combined->AwakeFromLoad(kDefaultAwakeFromLoad);
}
} // namespace meshcomponentbindings

// The list stands outside the namespace, so every native function needs its qualifier. A new call
// needs its pair here as well as its function, or the managed method has nothing to bind to.
#define VELKA_MESH_COMPONENT_GRAPHICS_BINDINGS_LIST(X)                                                                         \
    X("VelkaEngine.MeshFilter::get_mesh", meshcomponentbindings::Filter_GetMesh)                                               \
    X("VelkaEngine.MeshFilter::set_mesh", meshcomponentbindings::Filter_SetMesh)                                               \
    X("VelkaEngine.MeshFilter::get_sharedMesh", meshcomponentbindings::Filter_GetSharedMesh)                                   \
    X("VelkaEngine.MeshFilter::set_sharedMesh", meshcomponentbindings::Filter_SetSharedMesh)                                   \
    X("VelkaEngine.Mesh::CombineMeshes", meshcomponentbindings::Mesh_CombineMeshes)                                            \
    X("VelkaEngine.SkinnedMeshRenderer::get_bones", meshcomponentbindings::Skinned_GetBones)                                   \
    X("VelkaEngine.SkinnedMeshRenderer::set_bones", meshcomponentbindings::Skinned_SetBones)                                   \
    X("VelkaEngine.SkinnedMeshRenderer::get_rootBone", meshcomponentbindings::Skinned_GetRootBone)                             \
    X("VelkaEngine.SkinnedMeshRenderer::set_rootBone", meshcomponentbindings::Skinned_SetRootBone)                             \
    X("VelkaEngine.SkinnedMeshRenderer::get_quality", meshcomponentbindings::Skinned_GetQuality)                               \
    X("VelkaEngine.SkinnedMeshRenderer::set_quality", meshcomponentbindings::Skinned_SetQuality)                               \
    X("VelkaEngine.SkinnedMeshRenderer::get_sharedMesh", meshcomponentbindings::Skinned_GetSharedMesh)                         \
    X("VelkaEngine.SkinnedMeshRenderer::set_sharedMesh", meshcomponentbindings::Skinned_SetSharedMesh)                         \
    X("VelkaEngine.SkinnedMeshRenderer::get_updateWhenOffscreen", meshcomponentbindings::Skinned_GetUpdateWhenOffscreen)       \
    X("VelkaEngine.SkinnedMeshRenderer::set_updateWhenOffscreen", meshcomponentbindings::Skinned_SetUpdateWhenOffscreen)       \
    X("VelkaEngine.SkinnedMeshRenderer::INTERNAL_get_localBounds", meshcomponentbindings::Skinned_GetLocalBounds)              \
    X("VelkaEngine.SkinnedMeshRenderer::INTERNAL_set_localBounds", meshcomponentbindings::Skinned_SetLocalBounds)              \
    X("VelkaEngine.SkinnedMeshRenderer::BakeMesh", meshcomponentbindings::Skinned_BakeMesh)                                    \
    X("VelkaEngine.SkinnedMeshRenderer::GetBlendShapeWeight", meshcomponentbindings::Skinned_GetBlendShapeWeight)              \
    X("VelkaEngine.SkinnedMeshRenderer::SetBlendShapeWeight", meshcomponentbindings::Skinned_SetBlendShapeWeight)              \
    X("VelkaEngine.MeshRenderer::get_additionalVertexStreams", meshcomponentbindings::MeshRenderer_GetAdditionalVertexStreams) \
    X("VelkaEngine.MeshRenderer::set_additionalVertexStreams", meshcomponentbindings::MeshRenderer_SetAdditionalVertexStreams) \
    X("VelkaEngine.StaticBatchingUtility::InternalCombineVertices", meshcomponentbindings::Batching_InternalCombineVertices)   \
    X("VelkaEngine.StaticBatchingUtility::InternalCombineIndices", meshcomponentbindings::Batching_InternalCombineIndices)
// The expansion has to come before the #undef below, which in turn keeps the list macro from
// leaking into the files that a unity build joins after this one.
VELKA_INTERNAL_CALL_TABLE(kMeshComponentGraphicsBindings, VELKA_MESH_COMPONENT_GRAPHICS_BINDINGS_LIST)
#undef VELKA_MESH_COMPONENT_GRAPHICS_BINDINGS_LIST
