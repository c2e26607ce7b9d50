/*
 * Implements the managed VelkaEngine.Renderer properties and methods as thin calls onto the native
 * Renderer. A call first turns its managed self into a native pointer through RendererOf, which
 * raises a managed exception when it can't, and then reads or writes that renderer. Materials,
 * anchors and batch roots are handed to the setters as instance IDs wrapped in PPtr, while
 * vectors, matrices and bounds pass through pointers to the caller's storage. No state is kept
 * here: everything lives on the renderer. The table at the end ties each managed name to its
 * function, and a function missing from it can't be reached from scripts.
 */
#include "Runtime/Scene/SceneManagement/RendererBindings.h"

#include <algorithm>
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ImmediateDrawingBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace rendererbindings
{
// Raising skips destructors: the calls keep only plain values and raw
// pointers in their frames when they may raise.
Renderer* RendererOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Renderer>(self); }

// Maps a managed reference to the ID that a PPtr is built from. Null becomes 0, the empty
// reference, so setters can take null from scripts without a branch of their own and without
// asking for the ID of a null wrapper.
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }
// Looked up by name on each call, with no cached pointer. The result can be null, so the array
// getters test it before they allocate.
MonoClass* MaterialClass() { return scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "Material"); }

// The renderer keeps its own copy; null, or a block already released,
// clears it.
void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* properties)
{
    // Resolved before the block is looked at, so a bad self raises even when properties is null
    // and the call would only have cleared.
    Renderer* renderer = RendererOf(self);
    if (const MaterialPropertyBlock* block = GetScriptMaterialPropertyBlock(properties))
        renderer->SetPropertyBlock(*block);
    else
        renderer->ClearPropertyBlock();
}
// Fills the caller's existing block in place instead of returning a new one. Null is treated
// differently from SetPropertyBlock: there it means clear, here there is nowhere to write, so it
// raises.
void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* dest)
{
    Renderer* renderer = RendererOf(self);
    MaterialPropertyBlock* block = GetScriptMaterialPropertyBlock(dest);
    // The raise does not return, which is what makes the dereference of block below valid.
    if (block == nullptr)
        Scripting::RaiseNullException("dest property block is null");
    renderer->GetPropertyBlock(*block);
}

// The one-line accessors from here on use the result of RendererOf without a null test. They
// depend on it raising instead of returning null.
bool Renderer_Get_enabled(MonoObject* self) { return RendererOf(self)->GetEnabled(); }
void Renderer_Set_enabled(MonoObject* self, bool value) { RendererOf(self)->SetEnabled(value); }
int Renderer_Get_shadowCastingMode(MonoObject* self) { return int(RendererOf(self)->GetShadowCastingMode()); }
// The mode is narrowed to its low 8 bits before it becomes the enum, so 257 arrives as 1. Values
// are not checked against the enum's members here.
void Renderer_Set_shadowCastingMode(MonoObject* self, int mode)
{
    RendererOf(self)->SetShadowCastingMode(ShadowCastingMode(uint8_t(mode)));
}
// Every mode other than 0 reads as true, so the bool can't tell plain casting from the other
// casting modes. Writing back the value just read may therefore change the mode: a renderer in
// mode 3 reads true, and setting true leaves it in mode 1.
bool Renderer_Get_castShadows(MonoObject* self) { return RendererOf(self)->GetShadowCastingMode() != 0; }
// Also from shadows-only: true is plain casting.
void Renderer_Set_castShadows(MonoObject* self, bool value) { RendererOf(self)->SetShadowCastingMode(ShadowCastingMode(value ? 1 : 0)); }
bool Renderer_Get_receiveShadows(MonoObject* self) { return RendererOf(self)->GetReceiveShadows(); }
void Renderer_Set_receiveShadows(MonoObject* self, bool value) { RendererOf(self)->SetReceiveShadows(value); }

// Reading this property can change the renderer: slot 0 goes through
// GetAndAssignInstantiatedMaterial, which may put an instance in place of the material assigned
// there. Use the sharedMaterial getter for a read that leaves the slot alone.
MonoObject* Renderer_Get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(RendererOf(self)->GetAndAssignInstantiatedMaterial(0, true));
}
MonoObject* Renderer_Get_sharedMaterial(MonoObject* self)
{
    Renderer* renderer = RendererOf(self);
    // The count is tested first because slot 0 does not exist on a renderer with no materials;
    // such a renderer answers null. The wrapper is found from the stored ID, and no instance is
    // made.
    return renderer->GetMaterialCount() > 0 ? Scripting::ScriptingWrapperForInstanceID(renderer->GetMaterial(0).GetInstanceID()) : nullptr;
}
// material and sharedMaterial set alike.
void Renderer_Set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Renderer* renderer = RendererOf(self);
    // Grows an empty renderer so that slot 0 exists before it is written. A renderer with three
    // materials keeps its count, and only the first one is replaced.
    if (renderer->GetMaterialCount() < 1)
        renderer->SetMaterialCount(1);
    // A null material gives ID 0, which empties slot 0 but does not remove it.
    renderer->SetMaterial(PPtr<Velka::Material>(InstanceIDOf(material)), 0);
}
// The array form of the material getter, with the same side effect on every slot: after the call
// each slot has been through GetAndAssignInstantiatedMaterial. The returned array is new, so
// changing its elements in script does nothing until it is assigned back.
MonoArray* Renderer_Get_materials(MonoObject* self)
{
    Renderer* renderer = RendererOf(self);
    MonoClass* klass = MaterialClass();
    // Leaves before any slot is touched, so a failed class lookup does not instantiate materials.
    if (klass == nullptr)
        return nullptr;
    const int count = renderer->GetMaterialCount();
    // The elements are references, hence the size of a pointer and not of a Material object.
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), count);
    for (int i = 0; i < count; ++i)
        scripting_array_set_object(array, i, Scripting::ScriptingWrapperFor(renderer->GetAndAssignInstantiatedMaterial(i, true)));
    return array;
}
// Lists the assigned materials without instantiating them. The array has one element per slot, and
// the conversion starts at element 0, so array index and slot index match.
MonoArray* Renderer_Get_sharedMaterials(MonoObject* self)
{
    Renderer* renderer = RendererOf(self);
    MonoClass* klass = MaterialClass();
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), renderer->GetMaterialCount());
    PPtrArrayToScriptingArray(array, renderer->GetMaterialArray(), 0);
    return array;
}
// Every element is read, within the array's length, before the renderer
// changes; a null element is an empty slot.
void SetMaterialsFromIDs(Renderer& renderer, const std::vector<int>& ids)
{
    // The count is set first so that each slot exists when it is written, and it also drops
    // surplus slots. IDs 12, 0, 7 on a renderer with five materials leave three slots, the middle
    // one empty; an empty list leaves none.
    renderer.SetMaterialCount(int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        renderer.SetMaterial(PPtr<Velka::Material>(ids[i]), int(i));
}
// Replaces the whole material list, unlike the single setter, which touches slot 0 only. The
// array's length becomes the new material count.
void Renderer_Set_sharedMaterials(MonoObject* self, MonoArray* materials)
{
    Renderer* renderer = RendererOf(self);
    // This test must stay ahead of the vector below: a raise skips destructors, so raising with
    // the vector alive would leak its storage.
    if (materials == nullptr)
        Scripting::RaiseNullException("material array is null");
    std::vector<int> ids(size_t(scripting_array_length(materials)));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = InstanceIDOf(scripting_array_get_object(materials, int(i)));
    SetMaterialsFromIDs(*renderer, ids);
}

// The world bounds of the game object's first renderer; all zero when empty.
void Renderer_Get_bounds(MonoObject* self, AABB* out)
{
    Renderer* renderer = RendererOf(self);
    // The renderer itself is the fallback, used when it has no game object or the query finds
    // nothing. With several renderers on one object, self may be a later one and still report the
    // first one's bounds.
    Renderer* first = renderer;
    if (Velka::GameObject* go = renderer->GetGameObjectPtr())
        if (auto* found = static_cast<Renderer*>(go->QueryComponentImplementation(CLASS_ID(Renderer))))
            first = found;
    AABB bounds;
    first->GetWorldAABB(bounds);
    // A box without size also loses its position: an empty box centred at (5, 0, 0) is reported
    // with centre (0, 0, 0). A flat box such as extent (1, 0, 1) is not empty and keeps its
    // centre.
    if (bounds.GetExtent() == Vector3f(0, 0, 0))
        bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    *out = bounds;
}

// The lightmap properties come in two sets over the same Renderer accessors. The plain names pass
// kStaticLightmap and the realtime names pass kDynamicLightmap, so the two indices and scale
// offsets are addressed separately.
int Renderer_Get_lightmapIndex(MonoObject* self) { return RendererOf(self)->GetLightmapIndexInt(kStaticLightmap); }
void Renderer_Set_lightmapIndex(MonoObject* self, int index) { RendererOf(self)->SetLightmapIndexInt(index, kStaticLightmap); }
int Renderer_Get_realtimeLightmapIndex(MonoObject* self) { return RendererOf(self)->GetLightmapIndexInt(kDynamicLightmap); }
void Renderer_Set_realtimeLightmapIndex(MonoObject* self, int index) { RendererOf(self)->SetLightmapIndexInt(index, kDynamicLightmap); }
void Renderer_Get_lightmapScaleOffset(MonoObject* self, Vector4f* out) { *out = RendererOf(self)->GetLightmapST(kStaticLightmap); }
void Renderer_Set_lightmapScaleOffset(MonoObject* self, const Vector4f* value) { RendererOf(self)->SetLightmapST(*value, kStaticLightmap); }
void Renderer_Get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* out) { *out = RendererOf(self)->GetLightmapST(kDynamicLightmap); }
void Renderer_Set_realtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    RendererOf(self)->SetLightmapST(*value, kDynamicLightmap);
}

bool Renderer_Get_isVisible(MonoObject* self) { return RendererOf(self)->IsVisibleInScene(); }
// Only mode 1 reads as true; any other light probe mode reads as false, even if it is not 0.
bool Renderer_Get_useLightProbes(MonoObject* self) { return RendererOf(self)->GetLightProbeMode() == 1; }
void Renderer_Set_useLightProbes(MonoObject* self, bool value) { RendererOf(self)->SetUseLightProbes(value); }
MonoObject* Renderer_Get_probeAnchor(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(RendererOf(self)->GetProbeAnchor().GetInstanceID());
}
// A null anchor is stored as ID 0, which removes the current one.
void Renderer_Set_probeAnchor(MonoObject* self, MonoObject* anchor)
{
    RendererOf(self)->SetProbeAnchor(PPtr<Transform>(InstanceIDOf(anchor)));
}
int Renderer_Get_reflectionProbeUsage(MonoObject* self) { return RendererOf(self)->GetReflectionProbeUsage(); }
void Renderer_Set_reflectionProbeUsage(MonoObject* self, int usage) { RendererOf(self)->SetReflectionProbeUsage(usage); }

MonoString* Renderer_Get_sortingLayerName(MonoObject* self)
{
    // If the name comes back as a temporary, it lives until the end of this full expression, so
    // the character pointer stays valid while the managed string is made. Splitting the line must
    // keep the string in a local.
    return scripting_string_new(RendererOf(self)->GetSortingLayerName().c_str());
}
void Renderer_Set_sortingLayerName(MonoObject* self, ICallString name) { RendererOf(self)->SetSortingLayerName(name.AsUTF8()); }
int Renderer_Get_sortingLayerID(MonoObject* self) { return RendererOf(self)->GetSortingLayerID(); }
void Renderer_Set_sortingLayerID(MonoObject* self, int id) { RendererOf(self)->SetSortingLayerID(id); }
int Renderer_Get_sortingOrder(MonoObject* self) { return RendererOf(self)->GetSortingOrder(); }
// Kept in 16 bits: 40000 reads back as -25536.
void Renderer_Set_sortingOrder(MonoObject* self, int order) { RendererOf(self)->SetSortingOrder(int16_t(uint16_t(uint32_t(order)))); }

void Renderer_Get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* out) { *out = RendererOf(self)->GetWorldToLocalMatrix(); }
void Renderer_Get_localToWorldMatrix(MonoObject* self, Matrix4x4f* out) { *out = RendererOf(self)->GetLocalToWorldMatrix(); }

MonoObject* Renderer_Get_staticBatchRootTransform(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(RendererOf(self)->GetStaticBatchRoot().GetInstanceID());
}
// Stores only the root reference. The batch index is separate, so clearing the root with null does
// not itself alter what isPartOfStaticBatch answers.
void Renderer_Set_staticBatchRootTransform(MonoObject* self, MonoObject* root)
{
    RendererOf(self)->SetStaticBatchRoot(PPtr<Transform>(InstanceIDOf(root)));
}
int Renderer_Get_staticBatchIndex(MonoObject* self) { return RendererOf(self)->GetStaticBatchIndex(); }
// Index 0 stands for no batch, so membership is derived from the index and is not stored as a
// flag.
bool Renderer_Get_isPartOfStaticBatch(MonoObject* self) { return RendererOf(self)->GetStaticBatchIndex() != 0; }
void Renderer_SetSubsetIndex(MonoObject* self, int index, int subset)
{
    Renderer* renderer = RendererOf(self);
    // Tested before the count is computed, so a negative index changes nothing. It still comes
    // after RendererOf, so a bad self raises first.
    if (index < 0)
        return;
    // Makes room for the slot without ever shrinking the list: with two materials, index 4 raises
    // the count to 5, while index 0 leaves it at 2.
    renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), index + 1));
    renderer->SetSubsetIndex(index, subset);
}
} // namespace rendererbindings

// Each entry pairs a full managed name with its function. Mono finds internal calls by that name
// and calls them through a raw pointer, so a name or signature that differs from the managed
// declaration is not caught when this compiles. The names with INTERNAL_ are those that pass a
// struct by pointer. Every line but the last needs its trailing backslash.
#define VELKA_RENDERER_GRAPHICS_BINDINGS_LIST(X)                                                                                    \
    X("VelkaEngine.Renderer::get_staticBatchRootTransform", rendererbindings::Renderer_Get_staticBatchRootTransform)                \
    X("VelkaEngine.Renderer::set_staticBatchRootTransform", rendererbindings::Renderer_Set_staticBatchRootTransform)                \
    X("VelkaEngine.Renderer::get_staticBatchIndex", rendererbindings::Renderer_Get_staticBatchIndex)                                \
    X("VelkaEngine.Renderer::SetSubsetIndex", rendererbindings::Renderer_SetSubsetIndex)                                            \
    X("VelkaEngine.Renderer::get_isPartOfStaticBatch", rendererbindings::Renderer_Get_isPartOfStaticBatch)                          \
    X("VelkaEngine.Renderer::INTERNAL_get_worldToLocalMatrix", rendererbindings::Renderer_Get_worldToLocalMatrix)                   \
    X("VelkaEngine.Renderer::INTERNAL_get_localToWorldMatrix", rendererbindings::Renderer_Get_localToWorldMatrix)                   \
    X("VelkaEngine.Renderer::get_enabled", rendererbindings::Renderer_Get_enabled)                                                  \
    X("VelkaEngine.Renderer::set_enabled", rendererbindings::Renderer_Set_enabled)                                                  \
    X("VelkaEngine.Renderer::get_shadowCastingMode", rendererbindings::Renderer_Get_shadowCastingMode)                              \
    X("VelkaEngine.Renderer::set_shadowCastingMode", rendererbindings::Renderer_Set_shadowCastingMode)                              \
    X("VelkaEngine.Renderer::get_castShadows", rendererbindings::Renderer_Get_castShadows)                                          \
    X("VelkaEngine.Renderer::set_castShadows", rendererbindings::Renderer_Set_castShadows)                                          \
    X("VelkaEngine.Renderer::get_receiveShadows", rendererbindings::Renderer_Get_receiveShadows)                                    \
    X("VelkaEngine.Renderer::set_receiveShadows", rendererbindings::Renderer_Set_receiveShadows)                                    \
    X("VelkaEngine.Renderer::get_material", rendererbindings::Renderer_Get_material)                                                \
    X("VelkaEngine.Renderer::set_material", rendererbindings::Renderer_Set_sharedMaterial)                                          \
    X("VelkaEngine.Renderer::get_sharedMaterial", rendererbindings::Renderer_Get_sharedMaterial)                                    \
    X("VelkaEngine.Renderer::set_sharedMaterial", rendererbindings::Renderer_Set_sharedMaterial)                                    \
    X("VelkaEngine.Renderer::get_materials", rendererbindings::Renderer_Get_materials)                                              \
    X("VelkaEngine.Renderer::set_materials", rendererbindings::Renderer_Set_sharedMaterials)                                        \
    X("VelkaEngine.Renderer::get_sharedMaterials", rendererbindings::Renderer_Get_sharedMaterials)                                  \
    X("VelkaEngine.Renderer::set_sharedMaterials", rendererbindings::Renderer_Set_sharedMaterials)                                  \
    X("VelkaEngine.Renderer::INTERNAL_get_bounds", rendererbindings::Renderer_Get_bounds)                                           \
    X("VelkaEngine.Renderer::get_lightmapIndex", rendererbindings::Renderer_Get_lightmapIndex)                                      \
    X("VelkaEngine.Renderer::set_lightmapIndex", rendererbindings::Renderer_Set_lightmapIndex)                                      \
    X("VelkaEngine.Renderer::get_realtimeLightmapIndex", rendererbindings::Renderer_Get_realtimeLightmapIndex)                      \
    X("VelkaEngine.Renderer::set_realtimeLightmapIndex", rendererbindings::Renderer_Set_realtimeLightmapIndex)                      \
    X("VelkaEngine.Renderer::INTERNAL_get_lightmapScaleOffset", rendererbindings::Renderer_Get_lightmapScaleOffset)                 \
    X("VelkaEngine.Renderer::INTERNAL_set_lightmapScaleOffset", rendererbindings::Renderer_Set_lightmapScaleOffset)                 \
    X("VelkaEngine.Renderer::INTERNAL_get_realtimeLightmapScaleOffset", rendererbindings::Renderer_Get_realtimeLightmapScaleOffset) \
    X("VelkaEngine.Renderer::INTERNAL_set_realtimeLightmapScaleOffset", rendererbindings::Renderer_Set_realtimeLightmapScaleOffset) \
    X("VelkaEngine.Renderer::get_isVisible", rendererbindings::Renderer_Get_isVisible)                                              \
    X("VelkaEngine.Renderer::get_useLightProbes", rendererbindings::Renderer_Get_useLightProbes)                                    \
    X("VelkaEngine.Renderer::set_useLightProbes", rendererbindings::Renderer_Set_useLightProbes)                                    \
    X("VelkaEngine.Renderer::get_probeAnchor", rendererbindings::Renderer_Get_probeAnchor)                                          \
    X("VelkaEngine.Renderer::set_probeAnchor", rendererbindings::Renderer_Set_probeAnchor)                                          \
    X("VelkaEngine.Renderer::get_reflectionProbeUsage", rendererbindings::Renderer_Get_reflectionProbeUsage)                        \
    X("VelkaEngine.Renderer::set_reflectionProbeUsage", rendererbindings::Renderer_Set_reflectionProbeUsage)                        \
    X("VelkaEngine.Renderer::SetPropertyBlock", rendererbindings::Renderer_SetPropertyBlock)                                        \
    X("VelkaEngine.Renderer::GetPropertyBlock", rendererbindings::Renderer_GetPropertyBlock)                                        \
    X("VelkaEngine.Renderer::get_sortingLayerName", rendererbindings::Renderer_Get_sortingLayerName)                                \
    X("VelkaEngine.Renderer::set_sortingLayerName", rendererbindings::Renderer_Set_sortingLayerName)                                \
    X("VelkaEngine.Renderer::get_sortingLayerID", rendererbindings::Renderer_Get_sortingLayerID)                                    \
    X("VelkaEngine.Renderer::set_sortingLayerID", rendererbindings::Renderer_Set_sortingLayerID)                                    \
    X("VelkaEngine.Renderer::get_sortingOrder", rendererbindings::Renderer_Get_sortingOrder)                                        \
    X("VelkaEngine.Renderer::set_sortingOrder", rendererbindings::Renderer_Set_sortingOrder)
// Expands the list into the table kRendererGraphicsBindings. The list macro is needed only for
// this and is dropped right after, which keeps it from leaking into files joined by the unity
// build.
VELKA_INTERNAL_CALL_TABLE(kRendererGraphicsBindings, VELKA_RENDERER_GRAPHICS_BINDINGS_LIST)
#undef VELKA_RENDERER_GRAPHICS_BINDINGS_LIST
