/*
 * Implements the managed LODGroup class on top of the native LODGroup component and its manager.
 * Instance calls first turn the managed object into its native group through Group, and most of
 * them then forward one value. GetLODs and SetLODs convert whole arrays instead, using field
 * offsets that ResolveLODLayout looks up by name on each call. The cross-fade duration belongs to
 * the manager and is shared by all groups. The table at the end ties each function to its managed
 * name.
 */
#include "Runtime/Mono/LODGroupBindings.h"

#include <vector>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace lodgroupbindings
{
// Callers use the result without a null check: they rely on the raise to leave the call when the
// managed object has no native group.
LODGroup* Group(MonoObject* self) { return Scripting::GetNativeOrRaise<LODGroup>(self); }

// The managed LOD value: two floats and a renderer array, at the offsets the
// runtime laid out (an element of a value-type array has no object header).
struct ManagedLODLayout
{
    // Element type of the array GetLODs returns; rendererClass is the element type of the array
    // inside each LOD.
    MonoClass* lodClass = nullptr;
    MonoClass* rendererClass = nullptr;
    // Distance in bytes from one LOD to the next in a managed array. The offsets below count from
    // the start of such an element.
    int elementSize = 0;
    int heightOffset = 0;
    int widthOffset = 0;
    int renderersOffset = 0;
};

// Leaves the offset untouched and returns false when the class has no field of that name.
bool FieldOffset(MonoClass* klass, const char* name, int& offset)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field == nullptr)
        return false;
    // The runtime counts field offsets from the start of a boxed object, header included, but
    // array elements are stored without one. With a 16-byte header, for example, a field reported
    // at 24 lies 8 bytes into the element.
    offset = scripting_field_get_offset(field) - kMonoObjectHeaderSize;
    return true;
}

// Found beside the LODGroup class in the engine assembly.
bool ResolveLODLayout(MonoObject* self, ManagedLODLayout& layout)
{
    // Reads the class of self, so self must be a live object; both callers pass it through Group
    // first.
    MonoImage* image = scripting_class_get_image(scripting_object_get_class(self));
    layout.lodClass = scripting_class_from_name(image, "VelkaEngine", "LOD");
    layout.rendererClass = scripting_class_from_name(image, "VelkaEngine", "Renderer");
    if (layout.lodClass == nullptr || layout.rendererClass == nullptr)
        return false;
    // Asks the one-dimensional array class for the size, because LOD values lie inline in the
    // array and are not references.
    layout.elementSize = scripting_array_element_size(scripting_array_class_get(layout.lodClass, 1));
    // Stops at the first missing field, leaving the later offsets at 0, so the layout must not be
    // used after a false result.
    return FieldOffset(layout.lodClass, "screenRelativeTransitionHeight", layout.heightOffset) &&
           FieldOffset(layout.lodClass, "fadeTransitionWidth", layout.widthOffset) &&
           FieldOffset(layout.lodClass, "renderers", layout.renderersOffset);
}

// VelkaEngine.LODGroup
void LODGroup_GetLocalReferencePoint(MonoObject* self, Vector3f* out) { *out = Group(self)->GetLocalReferencePoint(); }
// Vectors cross the boundary by address and scalars by value. The table stores plain pointers, so
// the compiler does not check these signatures against the managed declarations.
void LODGroup_SetLocalReferencePoint(MonoObject* self, const Vector3f* value) { Group(self)->SetLocalReferencePoint(*value); }
float LODGroup_GetSize(MonoObject* self) { return Group(self)->GetSize(); }
void LODGroup_SetSize(MonoObject* self, float value) { Group(self)->SetSize(value); }
int LODGroup_GetLodCount(MonoObject* self) { return Group(self)->GetLODCount(); }
int LODGroup_GetFadeMode(MonoObject* self) { return Group(self)->GetFadeMode(); }
void LODGroup_SetFadeMode(MonoObject* self, int value) { Group(self)->SetFadeMode(value); }
bool LODGroup_GetAnimateCrossFading(MonoObject* self) { return Group(self)->GetAnimateCrossFading(); }
void LODGroup_SetAnimateCrossFading(MonoObject* self, bool value) { Group(self)->SetAnimateCrossFading(value); }
bool LODGroup_GetEnabled(MonoObject* self) { return Group(self)->GetEnabled(); }
void LODGroup_SetEnabled(MonoObject* self, bool value) { Group(self)->SetEnabled(value); }
void LODGroup_RecalculateBounds(MonoObject* self) { Group(self)->RecalculateBounds(); }
void LODGroup_ForceLOD(MonoObject* self, int index) { Group(self)->ForceLOD(index); }

// Returns null when the managed LOD type cannot be resolved, and an array of length 0 for a group
// without LODs.
MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    LODGroup* group = Group(self);
    ManagedLODLayout layout;
    if (!ResolveLODLayout(self, layout))
        return nullptr;
    // Copied first: making wrappers may load renderers, which may touch the group.
    const std::vector<LOD> lods = group->GetLODs();
    MonoArray* result = scripting_array_new(layout.lodClass, layout.elementSize, int(lods.size()));
    for (size_t i = 0; i < lods.size(); ++i)
    {
        const LOD& lod = lods[i];
        // Renderer is a reference type, so each element is one object pointer wide.
        MonoArray* renderers = scripting_array_new(layout.rendererClass, int(sizeof(MonoObject*)), int(lod.renderers.size()));
        for (size_t r = 0; r < lod.renderers.size(); ++r)
            scripting_array_set_object(renderers, int(r),
                                       Scripting::ScriptingWrapperForInstanceID(lod.renderers[r].renderer.GetInstanceID()));
        // The element is re-read after the allocations: a moving collector may have moved the array.
        char* element = scripting_array_element_ptr(result, int(i), layout.elementSize);
        *reinterpret_cast<float*>(element + layout.heightOffset) = lod.screenRelativeHeight;
        *reinterpret_cast<float*>(element + layout.widthOffset) = lod.fadeTransitionWidth;
        // The renderer array is a managed reference, so it is stored through the collector's own
        // function, which lets the collector know of it. The two floats hold no reference and are
        // written directly.
        scripting_gc_store_object(element + layout.renderersOffset, reinterpret_cast<MonoObject*>(renderers));
    }
    return result;
}

// Converts everything into a native list first and hands it over in one call at the end, so the
// group is not touched when the layout cannot be resolved.
void LODGroup_SetLODs(MonoObject* self, MonoArray* scriptLODs)
{
    LODGroup* group = Group(self);
    ManagedLODLayout layout;
    if (!ResolveLODLayout(self, layout))
        return;
    const int count = scripting_array_length_safe(scriptLODs);
    // Limits the count to 0 from below, because a negative value cast to size_t would ask for a
    // huge vector. With no elements, the group receives an empty list.
    std::vector<LOD> lods(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
    {
        const char* element = scripting_array_element_ptr(scriptLODs, i, layout.elementSize);
        LOD& lod = lods[size_t(i)];
        lod.screenRelativeHeight = *reinterpret_cast<const float*>(element + layout.heightOffset);
        lod.fadeTransitionWidth = *reinterpret_cast<const float*>(element + layout.widthOffset);
        // The element holds a reference to the renderer array, not the renderers themselves, so it
        // is read as a pointer at its offset.
        MonoArray* renderers = *reinterpret_cast<MonoArray* const*>(element + layout.renderersOffset);
        const int rendererCount = scripting_array_length_safe(renderers);
        lod.renderers.resize(size_t(rendererCount > 0 ? rendererCount : 0));
        // Null and destroyed renderers are kept as empty slots (instance ID 0).
        for (int r = 0; r < rendererCount; ++r)
        {
            MonoObject* wrapper = scripting_array_get_object(renderers, r);
            // A wrapper can outlive its native object, so both the wrapper and the pointer cached
            // in it are tested for null.
            auto* native = wrapper != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
            // Stores the instance ID and not the pointer. The positions are kept: {A, null, B}
            // becomes three slots with ID 0 in the middle.
            lod.renderers[size_t(r)].renderer = PPtr<Renderer>(native != nullptr ? native->GetInstanceID() : 0);
        }
    }
    // The list is moved from here and must not be read afterwards.
    group->SetLODsFromScript(std::move(lods));
}

// A static managed property, hence no self argument. It reads 0 when there is no manager.
float LODGroup_GetCrossFadeAnimationDuration()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0f;
}

void LODGroup_SetCrossFadeAnimationDuration(float seconds)
{
    // Written as a negation so that NaN is rejected as well, which "seconds <= 0" would let
    // through. It comes before the manager lookup, so a bad value raises even without a manager.
    if (!(seconds > 0))
        Scripting::RaiseArgumentException("Duration must be positive.");
    // Without a manager, a valid duration is dropped without an error.
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->SetCrossFadeAnimationDuration(seconds);
}
} // namespace lodgroupbindings

// Each row pairs a managed name with its function, and the macro below expands the same list into
// both arrays, so the two cannot get out of step. The names must match the managed declarations
// letter for letter.
#define VELKA_LOD_GROUP_BINDINGS_LIST(X)                                                                                \
    X("VelkaEngine.LODGroup::INTERNAL_get_localReferencePoint", lodgroupbindings::LODGroup_GetLocalReferencePoint)      \
    X("VelkaEngine.LODGroup::INTERNAL_set_localReferencePoint", lodgroupbindings::LODGroup_SetLocalReferencePoint)      \
    X("VelkaEngine.LODGroup::get_size", lodgroupbindings::LODGroup_GetSize)                                             \
    X("VelkaEngine.LODGroup::set_size", lodgroupbindings::LODGroup_SetSize)                                             \
    X("VelkaEngine.LODGroup::get_lodCount", lodgroupbindings::LODGroup_GetLodCount)                                     \
    X("VelkaEngine.LODGroup::get_fadeMode", lodgroupbindings::LODGroup_GetFadeMode)                                     \
    X("VelkaEngine.LODGroup::set_fadeMode", lodgroupbindings::LODGroup_SetFadeMode)                                     \
    X("VelkaEngine.LODGroup::get_animateCrossFading", lodgroupbindings::LODGroup_GetAnimateCrossFading)                 \
    X("VelkaEngine.LODGroup::set_animateCrossFading", lodgroupbindings::LODGroup_SetAnimateCrossFading)                 \
    X("VelkaEngine.LODGroup::get_enabled", lodgroupbindings::LODGroup_GetEnabled)                                       \
    X("VelkaEngine.LODGroup::set_enabled", lodgroupbindings::LODGroup_SetEnabled)                                       \
    X("VelkaEngine.LODGroup::RecalculateBounds", lodgroupbindings::LODGroup_RecalculateBounds)                          \
    X("VelkaEngine.LODGroup::GetLODs", lodgroupbindings::LODGroup_GetLODs)                                              \
    X("VelkaEngine.LODGroup::SetLODs", lodgroupbindings::LODGroup_SetLODs)                                              \
    X("VelkaEngine.LODGroup::ForceLOD", lodgroupbindings::LODGroup_ForceLOD)                                            \
    X("VelkaEngine.LODGroup::get_crossFadeAnimationDuration", lodgroupbindings::LODGroup_GetCrossFadeAnimationDuration) \
    X("VelkaEngine.LODGroup::set_crossFadeAnimationDuration", lodgroupbindings::LODGroup_SetCrossFadeAnimationDuration)
VELKA_INTERNAL_CALL_TABLE(kLODGroupBindings, VELKA_LOD_GROUP_BINDINGS_LIST)
#undef VELKA_LOD_GROUP_BINDINGS_LIST
