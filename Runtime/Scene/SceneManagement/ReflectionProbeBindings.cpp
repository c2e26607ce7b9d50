/*
 * Connects the managed reflection probe, renderer and camera calls to the native objects. A
 * typical function resolves its managed wrapper to a native pointer, which raises if the object is
 * destroyed, then forwards the call and turns any texture result back into a wrapper. No state is
 * kept here; settings live in the probe or camera, and defaults or range checks are left to them.
 * The closest-probe query is the one call that builds a managed array, copying native results into
 * it element by element. Three tables at the end pair the managed method names with these
 * functions, and RegisterInternalCalls.cpp puts each table into its slot.
 */
#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"

#include <cstring>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeSelection.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The managed VelkaEngine.Rendering.ReflectionProbeBlendInfo.
struct ManagedProbeBlendInfo
{
    // The layout must agree byte for byte with the managed struct, because the closest-probe query
    // copies it straight into the managed array's elements: the ID at offset 0, the weight at
    // offset 4, 8 bytes in all. Reordering or widening a field on one side alone would make
    // managed code read wrong values. The probe is given by instance ID, so no object reference is
    // written by that raw copy.
    int probeInstanceID;
    // The second half of the pair the selection library returns, copied unchanged.
    float weight;
};

// The raise happens before the getter or setter is entered, so the accessors built on this never
// call a member on a destroyed probe.
ReflectionProbe* ProbeOf(MonoObject* self) { return Scripting::GetNativeOrRaise<ReflectionProbe>(self); }
// A texture argument: none for null.
Texture* TextureArgument(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetNativeOrRaise<Texture>(wrapper) : nullptr; }

// Setters that only store, or store a changed value (the probe decides).
#define VELKA_PROBE_VALUE(name, Type, Getter, Setter)                                           \
    Type ReflectionProbe_Get_##name(MonoObject* self) { return Type(ProbeOf(self)->Getter()); } \
    void ReflectionProbe_Set_##name(MonoObject* self, Type value) { ProbeOf(self)->Setter(value); }
// Each row makes a getter and a setter. The second column is the type that crosses to managed
// code: the getter casts to it, and the setter hands the managed value on with no range check
// here. The intensity row, for example, makes ReflectionProbe_Get_intensity, which calls
// GetIntensityMultiplier, and ReflectionProbe_Set_intensity, which calls SetIntensityMultiplier.
// The first column is pasted into the function names, so renaming one means changing the binding
// list below as well.
VELKA_PROBE_VALUE(type, int, GetType, SetType)
VELKA_PROBE_VALUE(mode, int, GetMode, SetMode)
VELKA_PROBE_VALUE(refreshMode, int, GetRefreshMode, SetRefreshMode)
VELKA_PROBE_VALUE(timeSlicingMode, int, GetTimeSlicingMode, SetTimeSlicingMode)
VELKA_PROBE_VALUE(resolution, int, GetResolution, SetResolution)
VELKA_PROBE_VALUE(nearClipPlane, float, GetNearClip, SetNearClip)
VELKA_PROBE_VALUE(farClipPlane, float, GetFarClip, SetFarClip)
VELKA_PROBE_VALUE(shadowDistance, float, GetShadowDistance, SetShadowDistance)
VELKA_PROBE_VALUE(clearFlags, int, GetClearFlags, SetClearFlags)
VELKA_PROBE_VALUE(cullingMask, int, GetCullingMask, SetCullingMask)
VELKA_PROBE_VALUE(intensity, float, GetIntensityMultiplier, SetIntensityMultiplier)
VELKA_PROBE_VALUE(blendDistance, float, GetBlendDistance, SetBlendDistance)
VELKA_PROBE_VALUE(hdr, bool, GetHDR, SetHDR)
VELKA_PROBE_VALUE(boxProjection, bool, GetBoxProjection, SetBoxProjection)
VELKA_PROBE_VALUE(importance, int, GetImportance, SetImportance)
#undef VELKA_PROBE_VALUE

void ReflectionProbe_Get_size(MonoObject* self, Vector3f* out) { *out = ProbeOf(self)->GetSize(); }
// Vectors, colours and boxes cross by pointer, unlike the scalars above: a getter fills the
// caller's storage and a setter reads from it. The binding list gives these functions INTERNAL_
// names.
void ReflectionProbe_Set_size(MonoObject* self, const Vector3f* value) { ProbeOf(self)->SetSize(*value); }
void ReflectionProbe_Get_center(MonoObject* self, Vector3f* out) { *out = ProbeOf(self)->GetCenter(); }
void ReflectionProbe_Set_center(MonoObject* self, const Vector3f* value) { ProbeOf(self)->SetCenter(*value); }
void ReflectionProbe_Get_backgroundColor(MonoObject* self, ColorRGBAf* out) { *out = ProbeOf(self)->GetBackgroundColor(); }
void ReflectionProbe_Set_backgroundColor(MonoObject* self, const ColorRGBAf* value) { ProbeOf(self)->SetBackgroundColor(*value); }
// Read only, with no setter in the list. The box is the probe's own global one and is not worked
// out here from size and center.
void ReflectionProbe_Get_bounds(MonoObject* self, AABB* out) { *out = ProbeOf(self)->GetGlobalAABB(); }

// These also mark the probe dirty and refresh its entry in the manager's arrays.
MonoObject* ReflectionProbe_Get_bakedTexture(MonoObject* self) { return Scripting::ScriptingWrapperFor(ProbeOf(self)->GetBakedTexture()); }
void ReflectionProbe_Set_bakedTexture(MonoObject* self, MonoObject* texture)
{
    // Resolving the probe in a statement of its own fixes the order: a destroyed probe raises
    // before the texture argument is looked at.
    ReflectionProbe* probe = ProbeOf(self);
    // A null wrapper reaches the probe as a null texture, while the wrapper of a destroyed texture
    // raises and leaves the probe's setting as it was.
    probe->SetBakedTexture(TextureArgument(texture));
}
MonoObject* ReflectionProbe_Get_customBakedTexture(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ProbeOf(self)->GetCustomBakedTexture());
}
void ReflectionProbe_Set_customBakedTexture(MonoObject* self, MonoObject* texture)
{
    // The same order as for the baked texture: the probe first, then the texture, and the setter
    // only when both have resolved.
    ReflectionProbe* probe = ProbeOf(self);
    probe->SetCustomBakedTexture(TextureArgument(texture));
}

// Uses no probe instance, so there is no self to resolve. The textures are resolved in the order
// src, dst, target, and a destroyed one raises before any blending starts. Nulls and the blend
// factor are passed on unchecked, and the bool is the library's own answer.
bool ReflectionProbe_BlendCubemap(MonoObject* src, MonoObject* dst, float blend, MonoObject* target)
{
    Texture* a = TextureArgument(src);
    Texture* b = TextureArgument(dst);
    // Resolved as a RenderTexture and not through TextureArgument, which would give only a plain
    // Texture pointer.
    RenderTexture* destination = target != nullptr ? Scripting::GetNativeOrRaise<RenderTexture>(target) : nullptr;
    return ReflectionProbe::BlendCubemap(a, b, blend, destination);
}

int ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* target)
{
    // The probe comes before the target, so when both are destroyed it is the probe that raises.
    ReflectionProbe* probe = ProbeOf(self);
    // The target is optional: null is passed on to the probe as a null pointer instead of being
    // refused here.
    RenderTexture* texture = target != nullptr ? Scripting::GetNativeOrRaise<RenderTexture>(target) : nullptr;
    // The number goes back to managed code uninterpreted; IsFinishedRendering below takes a render
    // ID of the same type.
    return probe->RenderProbe(texture);
}
bool ReflectionProbe_IsFinishedRendering(MonoObject* self, int renderID) { return ProbeOf(self)->IsFinishedRendering(renderID); }
// Has no setter. Which texture is answered is decided by GetTexture, separately from the baked and
// custom baked getters above.
MonoObject* ReflectionProbe_Get_texture(MonoObject* self) { return Scripting::ScriptingWrapperFor(ProbeOf(self)->GetTexture()); }

// The common table's once the scripting manager filled it; before that (a
// runtime without the manager) the engine assembly's, found through the
// renderer's own class.
MonoClass* BlendInfoClass(MonoObject* rendererWrapper)
{
    // The table and its entry are tested separately, since the table can be there while this entry
    // is still empty.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->ReflectionProbeBlendInfo != nullptr)
        return common->ReflectionProbeBlendInfo;
    // The lookup searches the image that defines the wrapper's class, by namespace and name.
    // Without an image the answer is null, which the caller must test before it creates an array.
    MonoImage* engine = scripting_class_get_image(scripting_object_get_class(rendererWrapper));
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine.Rendering", "ReflectionProbeBlendInfo") : nullptr;
}

// Answers one element for each probe found, in the order the selection gave them. Null comes back
// when the renderer's probe usage is 0 or the element class cannot be found; a search that finds
// nothing gives an array of length 0 instead, so managed code has to expect both.
MonoArray* Renderer_GetClosestReflectionProbesInternal(MonoObject* self)
{
    // The wrapper is resolved as a Renderer, but the pointer is held as BaseRenderer, which offers
    // the usage, anchor and transform data needed below.
    BaseRenderer* renderer = Scripting::GetNativeOrRaise<Renderer>(self);
    const int usage = renderer->GetReflectionProbeUsage();
    if (usage == 0)
        return nullptr;
    // Looked up before the search, so the selection work is skipped when its result could not be
    // returned.
    MonoClass* klass = BlendInfoClass(self);
    if (klass == nullptr)
        return nullptr;
    std::vector<ReflectionProbeWeight> found;
    const Transform* anchor = renderer->GetProbeAnchor();
    // Selection works on the renderer's world bounds, the anchor and the usage. It fills the
    // vector with pairs, the probe in first and its weight in second.
    GetClosestReflectionProbes(renderer->GetTransformInfo().worldAABB, anchor, usage, found);
    // The element size given here has to equal the managed struct's size, because the same number
    // is the stride for the copies below. Three probes take 3 * 8 = 24 bytes of element data.
    MonoArray* array = scripting_array_new(klass, int(sizeof(ManagedProbeBlendInfo)), int(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
    {
        // The probe pointer is dereferenced without a test, so the selection must not return null
        // probes. A probe with ID 1234 and weight 0.75 becomes {1234, 0.75}.
        const ManagedProbeBlendInfo info{found[i].first->GetInstanceID(), found[i].second};
        // The element is addressed by index times struct size, so element 2 starts 16 bytes after
        // element 0.
        std::memcpy(scripting_array_element_ptr(array, int(i), int(sizeof(info))), &info, sizeof(info));
    }
    return array;
}
// VelkaEngine.Camera's rendering on demand.
Camera* RenderingCameraOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Camera>(self); }
void Camera_Render(MonoObject* self)
{
    // Resolved before the recursion test, so a destroyed camera raises instead of being asked for
    // its state.
    Camera* camera = RenderingCameraOf(self);
    // From a callback of the camera's own rendering this would recurse without end.
    if (camera->IsCurrentlyRendering())
    {
        // The refusal is only logged: managed code gets no exception, and the rendering already
        // under way goes on.
        ErrorString("A camera that is rendering cannot be rendered again from its own rendering");
        return;
    }
    // The flag, the null and the empty string are fixed here, so managed code has no say in them
    // through this call.
    camera->StandaloneRender(kRenderFlagSetRenderTarget, nullptr, VelkaStr());
}
// Answers the path as it was set on the camera. The path really drawn with can differ and comes
// from Camera_GetActualRenderingPath.
int Camera_GetRenderingPath(MonoObject* self) { return RenderingCameraOf(self)->GetRenderingPath(); }
void Camera_SetRenderingPath(MonoObject* self, int path) { RenderingCameraOf(self)->SetRenderingPath(path); }
// The path the camera draws with: the player's when it asks for that, forward where deferred is unavailable.
int Camera_GetActualRenderingPath(MonoObject* self) { return RenderingCameraOf(self)->CalculateRenderingPath(); }
// The target is checked before the camera.
bool CubemapGiven(MonoObject* cubemap)
{
    if (cubemap != nullptr)
        return true;
    // Logged and not raised: both cubemap calls then return false, so the managed caller sees an
    // error message and a false result.
    ErrorString("Cubemap must not be null");
    return false;
}
bool Camera_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    // With a null cubemap and a destroyed camera together, this test wins: the error is logged and
    // false returned, with no exception.
    if (!CubemapGiven(cubemap))
        return false;
    Camera* camera = RenderingCameraOf(self);
    // Null was turned away above, so the texture here is either live or raises as destroyed. The
    // face mask is passed on as given.
    return camera->StandaloneRenderToCubemap(TextureArgument(cubemap), faceMask);
}
// Takes the same steps as Camera_RenderToCubemapTexture under a second managed name. The target is
// again resolved as a plain Texture, so nothing here treats a render texture differently.
bool Camera_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int faceMask)
{
    if (!CubemapGiven(cubemap))
        return false;
    Camera* camera = RenderingCameraOf(self);
    return camera->StandaloneRenderToCubemap(TextureArgument(cubemap), faceMask);
}
} // namespace

// This query has a table of its own because a table is placed in the core list as a whole: this
// one goes in slot 9, the probe's own calls in slot 10 and the camera's in slot 18.
#define VELKA_REFLECTION_PROBE_GRAPHICS_BINDINGS_LIST(X) \
    X("VelkaEngine.Renderer::GetClosestReflectionProbesInternal", Renderer_GetClosestReflectionProbesInternal)
// Expands the list into the table. Each row holds the managed name and its function together, so a
// new call needs one more row and no second list to keep in step.
VELKA_INTERNAL_CALL_TABLE(kReflectionProbeGraphicsBindings, VELKA_REFLECTION_PROBE_GRAPHICS_BINDINGS_LIST)
#undef VELKA_REFLECTION_PROBE_GRAPHICS_BINDINGS_LIST

#define VELKA_REFLECTION_PROBE_BINDINGS_LIST(X)                                                         \
    X("VelkaEngine.ReflectionProbe::get_type", ReflectionProbe_Get_type)                                \
    X("VelkaEngine.ReflectionProbe::set_type", ReflectionProbe_Set_type)                                \
    X("VelkaEngine.ReflectionProbe::get_mode", ReflectionProbe_Get_mode)                                \
    X("VelkaEngine.ReflectionProbe::set_mode", ReflectionProbe_Set_mode)                                \
    X("VelkaEngine.ReflectionProbe::get_refreshMode", ReflectionProbe_Get_refreshMode)                  \
    X("VelkaEngine.ReflectionProbe::set_refreshMode", ReflectionProbe_Set_refreshMode)                  \
    X("VelkaEngine.ReflectionProbe::get_timeSlicingMode", ReflectionProbe_Get_timeSlicingMode)          \
    X("VelkaEngine.ReflectionProbe::set_timeSlicingMode", ReflectionProbe_Set_timeSlicingMode)          \
    X("VelkaEngine.ReflectionProbe::get_resolution", ReflectionProbe_Get_resolution)                    \
    X("VelkaEngine.ReflectionProbe::set_resolution", ReflectionProbe_Set_resolution)                    \
    X("VelkaEngine.ReflectionProbe::get_nearClipPlane", ReflectionProbe_Get_nearClipPlane)              \
    X("VelkaEngine.ReflectionProbe::set_nearClipPlane", ReflectionProbe_Set_nearClipPlane)              \
    X("VelkaEngine.ReflectionProbe::get_farClipPlane", ReflectionProbe_Get_farClipPlane)                \
    X("VelkaEngine.ReflectionProbe::set_farClipPlane", ReflectionProbe_Set_farClipPlane)                \
    X("VelkaEngine.ReflectionProbe::get_shadowDistance", ReflectionProbe_Get_shadowDistance)            \
    X("VelkaEngine.ReflectionProbe::set_shadowDistance", ReflectionProbe_Set_shadowDistance)            \
    X("VelkaEngine.ReflectionProbe::get_clearFlags", ReflectionProbe_Get_clearFlags)                    \
    X("VelkaEngine.ReflectionProbe::set_clearFlags", ReflectionProbe_Set_clearFlags)                    \
    X("VelkaEngine.ReflectionProbe::get_cullingMask", ReflectionProbe_Get_cullingMask)                  \
    X("VelkaEngine.ReflectionProbe::set_cullingMask", ReflectionProbe_Set_cullingMask)                  \
    X("VelkaEngine.ReflectionProbe::get_intensity", ReflectionProbe_Get_intensity)                      \
    X("VelkaEngine.ReflectionProbe::set_intensity", ReflectionProbe_Set_intensity)                      \
    X("VelkaEngine.ReflectionProbe::get_blendDistance", ReflectionProbe_Get_blendDistance)              \
    X("VelkaEngine.ReflectionProbe::set_blendDistance", ReflectionProbe_Set_blendDistance)              \
    X("VelkaEngine.ReflectionProbe::get_hdr", ReflectionProbe_Get_hdr)                                  \
    X("VelkaEngine.ReflectionProbe::set_hdr", ReflectionProbe_Set_hdr)                                  \
    X("VelkaEngine.ReflectionProbe::get_boxProjection", ReflectionProbe_Get_boxProjection)              \
    X("VelkaEngine.ReflectionProbe::set_boxProjection", ReflectionProbe_Set_boxProjection)              \
    X("VelkaEngine.ReflectionProbe::get_importance", ReflectionProbe_Get_importance)                    \
    X("VelkaEngine.ReflectionProbe::set_importance", ReflectionProbe_Set_importance)                    \
    X("VelkaEngine.ReflectionProbe::get_bakedTexture", ReflectionProbe_Get_bakedTexture)                \
    X("VelkaEngine.ReflectionProbe::set_bakedTexture", ReflectionProbe_Set_bakedTexture)                \
    X("VelkaEngine.ReflectionProbe::get_customBakedTexture", ReflectionProbe_Get_customBakedTexture)    \
    X("VelkaEngine.ReflectionProbe::set_customBakedTexture", ReflectionProbe_Set_customBakedTexture)    \
    X("VelkaEngine.ReflectionProbe::INTERNAL_get_size", ReflectionProbe_Get_size)                       \
    X("VelkaEngine.ReflectionProbe::INTERNAL_set_size", ReflectionProbe_Set_size)                       \
    X("VelkaEngine.ReflectionProbe::INTERNAL_get_center", ReflectionProbe_Get_center)                   \
    X("VelkaEngine.ReflectionProbe::INTERNAL_set_center", ReflectionProbe_Set_center)                   \
    X("VelkaEngine.ReflectionProbe::INTERNAL_get_backgroundColor", ReflectionProbe_Get_backgroundColor) \
    X("VelkaEngine.ReflectionProbe::INTERNAL_set_backgroundColor", ReflectionProbe_Set_backgroundColor) \
    X("VelkaEngine.ReflectionProbe::INTERNAL_get_bounds", ReflectionProbe_Get_bounds)                   \
    X("VelkaEngine.ReflectionProbe::BlendCubemap", ReflectionProbe_BlendCubemap)                        \
    X("VelkaEngine.ReflectionProbe::RenderProbe", ReflectionProbe_RenderProbe)                          \
    X("VelkaEngine.ReflectionProbe::IsFinishedRendering", ReflectionProbe_IsFinishedRendering)          \
    X("VelkaEngine.ReflectionProbe::get_texture", ReflectionProbe_Get_texture)
VELKA_INTERNAL_CALL_TABLE(kReflectionProbeBindings, VELKA_REFLECTION_PROBE_BINDINGS_LIST)
#undef VELKA_REFLECTION_PROBE_BINDINGS_LIST

#define VELKA_REFLECTION_PROBE_CAMERA_BINDINGS_LIST(X)                                      \
    X("VelkaEngine.Camera::Render", Camera_Render)                                          \
    X("VelkaEngine.Camera::get_renderingPath", Camera_GetRenderingPath)                     \
    X("VelkaEngine.Camera::set_renderingPath", Camera_SetRenderingPath)                     \
    X("VelkaEngine.Camera::get_actualRenderingPath", Camera_GetActualRenderingPath)         \
    X("VelkaEngine.Camera::Internal_RenderToCubemapTexture", Camera_RenderToCubemapTexture) \
    X("VelkaEngine.Camera::Internal_RenderToCubemapRT", Camera_RenderToCubemapRT)
VELKA_INTERNAL_CALL_TABLE(kReflectionProbeCameraBindings, VELKA_REFLECTION_PROBE_CAMERA_BINDINGS_LIST)
#undef VELKA_REFLECTION_PROBE_CAMERA_BINDINGS_LIST
