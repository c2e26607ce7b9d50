/*
 * Connects the script class Camera to the native one. A function that acts on one camera resolves
 * the script wrapper with CameraOf, which raises a managed exception when that fails, and then
 * calls the camera's own method. Macros generate the plain getter and setter pairs, one of them
 * refusing values that are not finite, and the conversions between coordinate spaces. The longer
 * functions check counts and copy script arrays into native ones before the camera sees them.
 * Structures travel through pointers, and the table at the end binds each function to its script
 * name.
 */
#include "Runtime/Scene/SceneManagement/CameraBindings.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTargetSetup.h"
#include "Runtime/Textures/RenderTexture.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace camerabindings
{
// Raising skips destructors: the calls keep only plain values and raw
// pointers in their frames when they may raise.
Camera* CameraOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Camera>(self); }

// A NaN or infinity here would reach the projection and every culling plane.
bool IsStored(float value, const char* what)
{
    // The property name fills the placeholder, so a NaN given to fieldOfView is reported as
    // Camera.fieldOfView. The setters store the value only when this returns true.
    return VELKA_FINITE_OR_ERROR(std::isfinite(value), 0, "Camera.%s given a value that is not a finite number; the camera keeps its value",
                                 what);
}

// Goes from the wrapper to its instance ID and from there to the native object. The result is null
// for a null wrapper and for an object of another type. Nothing is raised for a wrong type, so
// each caller decides what null means.
template<class T>
T* ObjectArgument(MonoObject* wrapper)
{
    return wrapper != nullptr ? dynamic_cast<T*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper))) : nullptr;
}

// Stored with the camera's own setter, finite values only.
#define VELKA_CAMERA_CHECKED_FLOAT(name, Getter, Setter)                           \
    float Camera_Get_##name(MonoObject* self) { return CameraOf(self)->Getter(); } \
    void Camera_Set_##name(MonoObject* self, float value)                          \
    {                                                                              \
        Camera* camera = CameraOf(self);                                           \
        if (IsStored(value, #name))                                                \
            camera->Setter(value);                                                 \
    }
// Makes Camera_Get_fieldOfView and Camera_Set_fieldOfView. The setter resolves the camera before
// it tests the value, so a call without a camera raises even when the value would have been
// refused.
VELKA_CAMERA_CHECKED_FLOAT(fieldOfView, GetFov, SetFov)
VELKA_CAMERA_CHECKED_FLOAT(nearClipPlane, GetNear, SetNear)
VELKA_CAMERA_CHECKED_FLOAT(farClipPlane, GetFar, SetFar)
VELKA_CAMERA_CHECKED_FLOAT(orthographicSize, GetOrthographicSize, SetOrthographicSize)
VELKA_CAMERA_CHECKED_FLOAT(aspect, GetAspect, SetAspect)
#undef VELKA_CAMERA_CHECKED_FLOAT

// Stored as given.
#define VELKA_CAMERA_VALUE(name, Type, Native, Getter, Setter)                          \
    Type Camera_Get_##name(MonoObject* self) { return Type(CameraOf(self)->Getter()); } \
    void Camera_Set_##name(MonoObject* self, Type value) { CameraOf(self)->Setter(Native(value)); }
VELKA_CAMERA_VALUE(depthOfView, float, float, GetDepthOfView, SetDepthOfView)
VELKA_CAMERA_VALUE(depthLevel, float, float, GetDepthLevel, SetDepthLevel)
VELKA_CAMERA_VALUE(orthographic, bool, bool, GetOrthographic, SetOrthographic)
VELKA_CAMERA_VALUE(opaqueSortMode, int, int, GetOpaqueSortMode, SetOpaqueSortMode)
VELKA_CAMERA_VALUE(transparencySortMode, int, int, GetTransparencySortMode, SetTransparencySortMode)
VELKA_CAMERA_VALUE(depth, float, float, GetDepth, SetDepth)
VELKA_CAMERA_VALUE(cullingMask, int, uint32_t, GetCullingMask, SetCullingMask)
VELKA_CAMERA_VALUE(eventMask, int, uint32_t, GetEventMask, SetEventMask)
VELKA_CAMERA_VALUE(clearFlags, int, unsigned, GetClearFlags, SetClearFlags)
VELKA_CAMERA_VALUE(stereoSeparation, float, float, GetStereoSeparation, SetStereoSeparation)
VELKA_CAMERA_VALUE(stereoConvergence, float, float, GetStereoConvergence, SetStereoConvergence)
VELKA_CAMERA_VALUE(cameraType, int, int, GetCameraType, SetCameraType)
VELKA_CAMERA_VALUE(stereoMirrorMode, bool, bool, GetStereoMirrorMode, SetStereoMirrorMode)
VELKA_CAMERA_VALUE(targetDisplay, int, unsigned, GetTargetDisplay, SetTargetDisplay)
VELKA_CAMERA_VALUE(useOcclusionCulling, bool, bool, GetUseOcclusionCulling, SetUseOcclusionCulling)
VELKA_CAMERA_VALUE(layerCullSpherical, bool, bool, GetLayerCullSpherical, SetLayerCullSpherical)
VELKA_CAMERA_VALUE(depthTextureMode, int, unsigned, GetDepthTextureMode, SetDepthTextureMode)
VELKA_CAMERA_VALUE(clearStencilAfterLightingPass, bool, bool, GetClearStencilAfterLightingPass, SetClearStencilAfterLightingPass)
#undef VELKA_CAMERA_VALUE

// What the camera draws with, not only what it asks for.
bool Camera_Get_hdr(MonoObject* self) { return CameraOf(self)->CalculateUsingHDR(); }
// Stores the request only. Reading the property back asks CalculateUsingHDR, so the answer may
// differ from what was set here.
void Camera_Set_hdr(MonoObject* self, bool value) { CameraOf(self)->SetHDR(value); }
MonoArray* Camera_GetHDRWarnings(MonoObject* self)
{
    const std::vector<const char*> warnings = CameraOf(self)->GetHDRWarnings();
    // The converter is given engine strings, so the C strings are copied into a second vector
    // first.
    return StringVectorToScriptingArray(std::vector<VelkaStr>(warnings.begin(), warnings.end()));
}
// Takes no wrapper, since the value does not depend on a camera. Layer 31 is the highest one that
// a 32-bit culling mask can hold.
int Camera_Get_PreviewCullingLayer() { return 31; }
bool Camera_IsFiltered(MonoObject* self, MonoObject*)
{
    // Called only for its exception: a missing camera raises, and every other call answers true
    // without reading the second argument.
    CameraOf(self);
    return true;
}
bool Camera_Get_stereoEnabled(MonoObject* self) { return CameraOf(self)->GetStereoEnabled(); }

// Structures are written through a pointer that the script side supplies, and the setters read
// them the same way. The pointer is used without a null test.
void Camera_Get_backgroundColor(MonoObject* self, ColorRGBAf* out) { *out = CameraOf(self)->GetBackgroundColor(); }
void Camera_Set_backgroundColor(MonoObject* self, const ColorRGBAf* value) { CameraOf(self)->SetBackgroundColor(*value); }
// The viewport in normalized units; the pixelRect functions below exchange the same viewport in
// screen units.
void Camera_Get_rect(MonoObject* self, Rectf* out) { *out = CameraOf(self)->GetNormalizedViewportRect(); }
void Camera_Set_rect(MonoObject* self, const Rectf* value) { CameraOf(self)->SetNormalizedViewportRect(*value); }
void Camera_Get_pixelRect(MonoObject* self, Rectf* out) { *out = CameraOf(self)->GetScreenViewportRect(); }
void Camera_Set_pixelRect(MonoObject* self, const Rectf* value) { CameraOf(self)->SetScreenViewportRect(*value); }
// Taken from the integer form of the viewport, so it can differ by rounding from the width that
// pixelRect reports.
int Camera_Get_pixelWidth(MonoObject* self) { return CameraOf(self)->GetScreenViewportRectInt().width; }
int Camera_Get_pixelHeight(MonoObject* self) { return CameraOf(self)->GetScreenViewportRectInt().height; }
void Camera_Get_velocity(MonoObject* self, Vector3f* out) { *out = CameraOf(self)->GetVelocity(); }

MonoObject* Camera_Get_targetTexture(MonoObject* self)
{
    // The wrapper is found by instance ID, so this function does not have to resolve the texture
    // itself.
    return Scripting::ScriptingWrapperForInstanceID(CameraOf(self)->GetTargetTexture().GetInstanceID());
}
void Camera_Set_targetTexture(MonoObject* self, MonoObject* texture)
{
    Camera* camera = CameraOf(self);
    // Null and an object that is not a RenderTexture both reach the camera as a null target.
    camera->SetTargetTexture(ObjectArgument<RenderTexture>(texture));
}

// Shared by the single and the multiple target calls. The count must lie between 0 and
// kMaxSupportedRenderTargets, because the local arrays have that size and nothing here checks it;
// one caller passes 1 and the other tests its count first.
void SetTargetBuffers(Camera& camera, const ScriptingRenderBuffer* colors, int count, const ScriptingRenderBuffer& depth)
{
    RenderSurfaceHandle surfaces[kMaxSupportedRenderTargets];
    // Cleared at the start, so that the places past the count hold null.
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        surfaces[i] = ValidatedRenderBufferSurface(colors[i]);
        // Surfaces and textures run in parallel: entry i of both describes the same colour buffer.
        // An ID that does not lead to a RenderTexture leaves null in the texture list, while the
        // surface is still passed on.
        textures[i] = dynamic_cast<RenderTexture*>(Object::IDToPointer(colors[i].m_RenderTextureInstanceID));
    }
    camera.SetTargetBuffers(count, surfaces, ValidatedRenderBufferSurface(depth), textures);
}
void Camera_SetTargetBuffersImpl(MonoObject* self, const ScriptingRenderBuffer* color, const ScriptingRenderBuffer* depth)
{
    // With a count of 1 the pointer to a single colour buffer serves as an array of one.
    SetTargetBuffers(*CameraOf(self), color, 1, *depth);
}
void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* colors, const ScriptingRenderBuffer* depth)
{
    Camera* camera = CameraOf(self);
    const int count = scripting_array_length_safe(colors);
    // The upper bound protects the fixed arrays here and in SetTargetBuffers, which a longer
    // script array would overrun. A refused count is logged and leaves the camera's targets as
    // they were.
    if (count <= 0 || count > kMaxSupportedRenderTargets)
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // Copied within the array's length before anything is read.
    ScriptingRenderBuffer buffers[kMaxSupportedRenderTargets];
    // Elements are read in steps of the native structure's size, so the script structure must have
    // the same layout as ScriptingRenderBuffer.
    for (int i = 0; i < count; ++i)
        buffers[i] =
            *reinterpret_cast<const ScriptingRenderBuffer*>(scripting_array_element_ptr(colors, i, int(sizeof(ScriptingRenderBuffer))));
    SetTargetBuffers(*camera, buffers, count, *depth);
}

void Camera_Get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f* out) { *out = CameraOf(self)->GetCameraToWorldMatrix(); }
void Camera_Get_worldToCameraMatrix(MonoObject* self, Matrix4x4f* out) { *out = CameraOf(self)->GetWorldToCameraMatrix(); }
void Camera_Set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f* value) { CameraOf(self)->SetWorldToCameraMatrix(*value); }
void Camera_Get_projectionMatrix(MonoObject* self, Matrix4x4f* out) { *out = CameraOf(self)->GetProjectionMatrix(); }
void Camera_Set_projectionMatrix(MonoObject* self, const Matrix4x4f* value) { CameraOf(self)->SetProjectionMatrix(*value); }
void Camera_ResetWorldToCameraMatrix(MonoObject* self) { CameraOf(self)->ResetWorldToCameraMatrix(); }
void Camera_ResetProjectionMatrix(MonoObject* self) { CameraOf(self)->ResetProjectionMatrix(); }
void Camera_ResetAspect(MonoObject* self) { CameraOf(self)->ResetAspect(); }

// Zero stays zero. For a plane with x and y both 0 the point chosen below is therefore the middle
// of the far face, not one of its corners.
float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
// Builds a projection whose near plane is the given plane, by replacing the third row of the
// camera's matrix. The camera itself is not changed, because the work is done on a copy that goes
// to the caller. With an identity projection and the plane (0, 0, 1, 0), q is (0, 0, 1, 1), the
// scale is 2 and the new row is (0, 0, 2, -1): depth 0 maps to -1 and depth 1 stays at 1.
void Camera_CalculateObliqueMatrix(MonoObject* self, const Vector4f* plane, Matrix4x4f* out)
{
    Matrix4x4f projection = CameraOf(self)->GetProjectionMatrix();
    Matrix4x4f inverse;
    // A general inverse is needed, because the last row of a perspective matrix is not that of an
    // ordinary transform.
    InvertMatrix4x4Full(projection.GetPtr(), inverse.GetPtr());
    // The far point in clip space on the side the plane faces, chosen by the signs of x and y. The
    // loop below carries it back through the inverse projection into the space of the plane.
    const float corner[4] = {Sign(plane->x), Sign(plane->y), 1.0f, 1.0f};
    float q[4];
    for (int row = 0; row < 4; ++row)
    {
        q[row] = 0.0f;
        for (int column = 0; column < 4; ++column)
            q[row] += inverse.Get(row, column) * corner[column];
    }
    const float l[4] = {plane->x, plane->y, plane->z, plane->w};
    // The fourth row times q gives 1, the w of the chosen point. A scale of 2 over the dot product
    // therefore makes the new third row times q equal 2 - 1 = 1, which keeps that point on the far
    // plane. The plane must not pass through q, or the divisor is zero.
    const float scale = 2.0f / (l[0] * q[0] + l[1] * q[1] + l[2] * q[2] + l[3] * q[3]);
    // For points on the plane the first term vanishes, so their depth becomes minus w, which is
    // the near limit. The fourth row is only read, so perspective division works as before.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = l[column] * scale - projection.Get(3, column);
    *out = projection;
}

#define VELKA_CAMERA_POINT(name) \
    void Camera_##name(MonoObject* self, const Vector3f* position, Vector3f* out) { *out = CameraOf(self)->name(*position); }
// The macro argument is both the camera method to call and the end of the binding's name, so the
// two have to stay the same.
VELKA_CAMERA_POINT(WorldToScreenPoint)
VELKA_CAMERA_POINT(WorldToViewportPoint)
VELKA_CAMERA_POINT(ViewportToWorldPoint)
VELKA_CAMERA_POINT(ScreenToWorldPoint)
VELKA_CAMERA_POINT(ScreenToViewportPoint)
VELKA_CAMERA_POINT(ViewportToScreenPoint)
#undef VELKA_CAMERA_POINT
void Camera_ViewportPointToRay(MonoObject* self, const Vector3f* position, Ray* out)
{
    *out = CameraOf(self)->ViewportPointToRay(Vector2f(position->x, position->y));
}
// Only x and y of the position are used; z has no effect on the ray.
void Camera_ScreenPointToRay(MonoObject* self, const Vector3f* position, Ray* out)
{
    *out = CameraOf(self)->ScreenPointToRay(Vector2f(position->x, position->y));
}

MonoObject* Camera_Get_main() { return Scripting::ScriptingWrapperFor(FindMainCamera()); }
MonoObject* Camera_Get_current()
{
    // There may be no render manager, and then there is no current camera either.
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->GetCurrentCamera()) : nullptr;
}

// On-screen cameras first, each list in its depth order.
std::vector<Camera*> AllCameras()
{
    // A snapshot: each reference is turned into a raw pointer at once, so the result does not
    // follow later changes in the manager's lists. Without a manager it is empty.
    std::vector<Camera*> cameras;
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        for (PPtr<Camera> camera : manager->GetOnscreenCameras())
            cameras.push_back(camera);
        for (PPtr<Camera> camera : manager->GetOffscreenCameras())
            cameras.push_back(camera);
    }
    return cameras;
}
int Camera_Get_allCamerasCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    // Adds up the same two lists that AllCameras joins, so the count fits its result: 2 on screen
    // and 1 off screen give 3. Camera_GetAllCameras relies on this to test the array before it
    // builds the list.
    return manager != nullptr ? int(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size()) : 0;
}
MonoArray* Camera_Get_allCameras()
{
    MonoClass* klass = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "Camera");
    // Without the script class no array can be typed, so the call answers null before it collects
    // anything.
    if (klass == nullptr)
        return nullptr;
    const std::vector<Camera*> cameras = AllCameras();
    // Sized from the collected list itself, so the fill below has exactly one place per camera.
    // The elements are object references, hence the size of a pointer.
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), int(cameras.size()));
    ObjectStdVectorToScriptingArray(array, cameras, 0);
    return array;
}
int Camera_GetAllCameras(MonoArray* array)
{
    // Both checks that can raise come before AllCameras creates its vector, whose memory would
    // otherwise be lost when raising skips the destructor.
    Scripting::RaiseIfNull(array);
    const int count = Camera_Get_allCamerasCount();
    // A longer array is accepted. With 3 cameras and room for 5 the call returns 3, and the caller
    // should read only that many entries.
    if (scripting_array_length(array) < count)
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                                          "Camera.allCamerasCount to get the needed size.");
    ObjectStdVectorToScriptingArray(array, AllCameras(), 0);
    return count;
}

// A script callback of a camera's own rendering asking it to render again
// would recurse without end.
bool CanRenderFromScript(const Camera& camera)
{
    if (!camera.IsCurrentlyRendering())
        return true;
    // Logged rather than raised, so the calling script goes on and only the nested rendering is
    // left out.
    ErrorString("A camera that is rendering cannot be rendered again from its own rendering");
    return false;
}
void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, ICallString tag)
{
    Camera* camera = CameraOf(self);
    // The shader is resolved to a native object for this one rendering. A null wrapper or an
    // object that is not a shader is handed over as null.
    if (CanRenderFromScript(*camera))
        camera->StandaloneRender(kRenderFlagSetRenderTarget, ObjectArgument<Shader>(shader), tag.AsUTF8());
}
void Camera_RenderDontRestore(MonoObject* self)
{
    Camera* camera = CameraOf(self);
    // Differs from Camera_RenderWithShader by the additional standalone flag and by passing no
    // shader. The check against nested rendering is the same.
    if (CanRenderFromScript(*camera))
        camera->StandaloneRender(kRenderFlagSetRenderTarget | kRenderFlagStandalone, nullptr, VelkaStr());
}
void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, ICallString tag)
{
    Camera* camera = CameraOf(self);
    // Unlike Camera_RenderWithShader this hands over an instance ID, with 0 for no shader, so the
    // object is neither resolved nor tested for its type here.
    camera->SetReplacementShader(shader != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(shader) : 0, tag.AsUTF8());
}
void Camera_ResetReplacementShader(MonoObject* self) { CameraOf(self)->ResetReplacementShader(); }
void Camera_SetupCurrent(MonoObject* current)
{
    // Null is a valid argument here and has to be handled before CameraOf, which would raise on
    // it. It means that no camera is current any more.
    if (current == nullptr)
    {
        // The manager may be missing; the active render texture is reset in either case.
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->SetCurrentCamera(nullptr);
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        return;
    }
    CameraOf(current)->StandaloneSetup(GetDefaultPassContext());
}

MonoArray* Camera_Get_layerCullDistances(MonoObject* self)
{
    // The camera's distances are read through a bare pointer, which must cover 32 floats, one for
    // each layer.
    const float* distances = CameraOf(self)->GetLayerCullDistances();
    MonoClass* single = scripting_class_from_name(scripting_get_corlib(), "System", "Single");
    // Each call makes a new array. Changing an element in the script has no effect on the camera
    // until the whole array is assigned through the setter.
    MonoArray* array = scripting_array_new(single, int(sizeof(float)), 32);
    for (int i = 0; i < 32; ++i)
        *reinterpret_cast<float*>(scripting_array_element_ptr(array, i, int(sizeof(float)))) = distances[i];
    return array;
}
void Camera_Set_layerCullDistances(MonoObject* self, MonoArray* array)
{
    Camera* camera = CameraOf(self);
    // The null test has to come before the length is read. The order of the checks is camera,
    // null, length, and nothing is stored unless all three pass.
    Scripting::RaiseIfNull(array);
    // The length must match exactly: a shorter array would be read past its end by the loop below,
    // and the values of a longer one would be ignored without notice.
    if (scripting_array_length(array) != 32)
        Scripting::RaiseMonoException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    // A plain array on the stack, which needs no destructor. The camera receives this copy instead
    // of a pointer into memory that the garbage collector manages.
    float distances[32];
    for (int i = 0; i < 32; ++i)
        distances[i] = *reinterpret_cast<const float*>(scripting_array_element_ptr(array, i, int(sizeof(float))));
    camera->SetLayerCullDistances(distances);
}

void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    // The source is resolved before the receiver. If both are missing, the call logs the error and
    // returns without raising.
    Camera* source = ObjectArgument<Camera>(other);
    // Also reached when the argument is a live object of another type, since ObjectArgument
    // answers null for that as well.
    if (source == nullptr)
    {
        ErrorString("Camera to copy from must not be null");
        return;
    }
    CameraOf(self)->CopyFrom(*source);
}

// Below this a cast finds nothing worth an event.
constexpr float kMinimumRayDistance = 1.1920929e-7f;
// The shortest direction that still counts as one; dividing by a smaller length would give a
// meaningless or infinite direction.
constexpr float kDirectionEpsilon = 1e-5f;
// Prepares a ray for both event casts. It returns false for a distance that is too short, negative
// ones included, and for a direction without usable length. The output is written only on success,
// so callers must not read it after false.
bool NormalizedEventRay(const Ray& ray, float distance, Ray& out)
{
    if (distance < kMinimumRayDistance)
        return false;
    const float length = Magnitude(ray.m_Direction);
    if (length <= kDirectionEpsilon)
        return false;
    // The direction (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The distance is not scaled
    // along with it, so it counts in units of length and not in multiples of the given direction.
    out = Ray(ray.m_Origin, ray.m_Direction / length);
    return true;
}
// Layer 2 never takes mouse events.
uint32_t EventMaskOf(const Camera& camera) { return camera.GetCullingMask() & camera.GetEventMask() & ~4u; }

// Casts a ray for mouse events through the raycast interface and returns the game object that was
// hit, or null. The unnamed integer is not used: the layers come from the camera's own masks.
MonoObject* Camera_RaycastTry(MonoObject* self, const Ray* ray, float distance, int, int queryTriggerInteraction)
{
    const IRaycast* raycast = GetRaycastInterface();
    Ray normalized;
    // Tested before the camera is resolved, so a call without a raycast interface or with an
    // unusable ray answers null and never raises for a missing camera.
    if (raycast == nullptr || !NormalizedEventRay(*ray, distance, normalized))
        return nullptr;
    // A layer must be both drawn and open to events. With a culling mask of 7 and all event bits
    // set the result is 3, as bit 2 is taken out.
    const uint32_t mask = EventMaskOf(*CameraOf(self));
    RaycastHit hit;
    // The hit is used only after a successful cast.
    if (!raycast->Raycast(normalized, distance, mask, queryTriggerInteraction, hit))
        return nullptr;
    return Scripting::ScriptingWrapperFor(raycast->GetHitGameObject(hit));
}
// The 2D counterpart goes through a hook, which is null when nothing has installed it. The hook's
// result is wrapped directly, so there is no separate hit record and no setting for triggers.
MonoObject* Camera_RaycastTry2D(MonoObject* self, const Ray* ray, float distance, int)
{
    const auto raycast = GetSceneManagementHooks().physics2DEventRaycast;
    Ray normalized;
    if (raycast == nullptr || !NormalizedEventRay(*ray, distance, normalized))
        return nullptr;
    const int mask = int(EventMaskOf(*CameraOf(self)));
    return Scripting::ScriptingWrapperFor(raycast(normalized, distance, mask));
}
} // namespace camerabindings

// Each entry pairs a script method name with its function. The text says nothing about the
// arguments, so a changed parameter list must be changed on the script side too. Properties that
// hold structures use the INTERNAL_get_ and INTERNAL_set_ names and pass pointers; simple values
// use get_ and set_.
#define VELKA_CAMERA_BINDINGS_LIST(X)                                                                                    \
    X("VelkaEngine.Camera::get_fieldOfView", camerabindings::Camera_Get_fieldOfView)                                     \
    X("VelkaEngine.Camera::set_fieldOfView", camerabindings::Camera_Set_fieldOfView)                                     \
    X("VelkaEngine.Camera::get_nearClipPlane", camerabindings::Camera_Get_nearClipPlane)                                 \
    X("VelkaEngine.Camera::set_nearClipPlane", camerabindings::Camera_Set_nearClipPlane)                                 \
    X("VelkaEngine.Camera::get_farClipPlane", camerabindings::Camera_Get_farClipPlane)                                   \
    X("VelkaEngine.Camera::set_farClipPlane", camerabindings::Camera_Set_farClipPlane)                                   \
    X("VelkaEngine.Camera::get_depthOfView", camerabindings::Camera_Get_depthOfView)                                     \
    X("VelkaEngine.Camera::set_depthOfView", camerabindings::Camera_Set_depthOfView)                                     \
    X("VelkaEngine.Camera::get_depthLevel", camerabindings::Camera_Get_depthLevel)                                       \
    X("VelkaEngine.Camera::set_depthLevel", camerabindings::Camera_Set_depthLevel)                                       \
    X("VelkaEngine.Camera::get_hdr", camerabindings::Camera_Get_hdr)                                                     \
    X("VelkaEngine.Camera::set_hdr", camerabindings::Camera_Set_hdr)                                                     \
    X("VelkaEngine.Camera::GetHDRWarnings", camerabindings::Camera_GetHDRWarnings)                                       \
    X("VelkaEngine.Camera::get_orthographicSize", camerabindings::Camera_Get_orthographicSize)                           \
    X("VelkaEngine.Camera::set_orthographicSize", camerabindings::Camera_Set_orthographicSize)                           \
    X("VelkaEngine.Camera::get_orthographic", camerabindings::Camera_Get_orthographic)                                   \
    X("VelkaEngine.Camera::set_orthographic", camerabindings::Camera_Set_orthographic)                                   \
    X("VelkaEngine.Camera::get_opaqueSortMode", camerabindings::Camera_Get_opaqueSortMode)                               \
    X("VelkaEngine.Camera::set_opaqueSortMode", camerabindings::Camera_Set_opaqueSortMode)                               \
    X("VelkaEngine.Camera::get_transparencySortMode", camerabindings::Camera_Get_transparencySortMode)                   \
    X("VelkaEngine.Camera::set_transparencySortMode", camerabindings::Camera_Set_transparencySortMode)                   \
    X("VelkaEngine.Camera::get_depth", camerabindings::Camera_Get_depth)                                                 \
    X("VelkaEngine.Camera::set_depth", camerabindings::Camera_Set_depth)                                                 \
    X("VelkaEngine.Camera::get_aspect", camerabindings::Camera_Get_aspect)                                               \
    X("VelkaEngine.Camera::set_aspect", camerabindings::Camera_Set_aspect)                                               \
    X("VelkaEngine.Camera::get_cullingMask", camerabindings::Camera_Get_cullingMask)                                     \
    X("VelkaEngine.Camera::set_cullingMask", camerabindings::Camera_Set_cullingMask)                                     \
    X("VelkaEngine.Camera::get_PreviewCullingLayer", camerabindings::Camera_Get_PreviewCullingLayer)                     \
    X("VelkaEngine.Camera::get_eventMask", camerabindings::Camera_Get_eventMask)                                         \
    X("VelkaEngine.Camera::set_eventMask", camerabindings::Camera_Set_eventMask)                                         \
    X("VelkaEngine.Camera::INTERNAL_get_backgroundColor", camerabindings::Camera_Get_backgroundColor)                    \
    X("VelkaEngine.Camera::INTERNAL_set_backgroundColor", camerabindings::Camera_Set_backgroundColor)                    \
    X("VelkaEngine.Camera::INTERNAL_get_rect", camerabindings::Camera_Get_rect)                                          \
    X("VelkaEngine.Camera::INTERNAL_set_rect", camerabindings::Camera_Set_rect)                                          \
    X("VelkaEngine.Camera::INTERNAL_get_pixelRect", camerabindings::Camera_Get_pixelRect)                                \
    X("VelkaEngine.Camera::INTERNAL_set_pixelRect", camerabindings::Camera_Set_pixelRect)                                \
    X("VelkaEngine.Camera::get_targetTexture", camerabindings::Camera_Get_targetTexture)                                 \
    X("VelkaEngine.Camera::set_targetTexture", camerabindings::Camera_Set_targetTexture)                                 \
    X("VelkaEngine.Camera::SetTargetBuffersImpl", camerabindings::Camera_SetTargetBuffersImpl)                           \
    X("VelkaEngine.Camera::SetTargetBuffersMRTImpl", camerabindings::Camera_SetTargetBuffersMRTImpl)                     \
    X("VelkaEngine.Camera::get_pixelWidth", camerabindings::Camera_Get_pixelWidth)                                       \
    X("VelkaEngine.Camera::get_pixelHeight", camerabindings::Camera_Get_pixelHeight)                                     \
    X("VelkaEngine.Camera::INTERNAL_get_cameraToWorldMatrix", camerabindings::Camera_Get_cameraToWorldMatrix)            \
    X("VelkaEngine.Camera::INTERNAL_get_worldToCameraMatrix", camerabindings::Camera_Get_worldToCameraMatrix)            \
    X("VelkaEngine.Camera::INTERNAL_set_worldToCameraMatrix", camerabindings::Camera_Set_worldToCameraMatrix)            \
    X("VelkaEngine.Camera::INTERNAL_CALL_ResetWorldToCameraMatrix", camerabindings::Camera_ResetWorldToCameraMatrix)     \
    X("VelkaEngine.Camera::INTERNAL_get_projectionMatrix", camerabindings::Camera_Get_projectionMatrix)                  \
    X("VelkaEngine.Camera::INTERNAL_set_projectionMatrix", camerabindings::Camera_Set_projectionMatrix)                  \
    X("VelkaEngine.Camera::INTERNAL_CALL_ResetProjectionMatrix", camerabindings::Camera_ResetProjectionMatrix)           \
    X("VelkaEngine.Camera::INTERNAL_CALL_ResetAspect", camerabindings::Camera_ResetAspect)                               \
    X("VelkaEngine.Camera::INTERNAL_get_velocity", camerabindings::Camera_Get_velocity)                                  \
    X("VelkaEngine.Camera::get_clearFlags", camerabindings::Camera_Get_clearFlags)                                       \
    X("VelkaEngine.Camera::set_clearFlags", camerabindings::Camera_Set_clearFlags)                                       \
    X("VelkaEngine.Camera::get_stereoEnabled", camerabindings::Camera_Get_stereoEnabled)                                 \
    X("VelkaEngine.Camera::get_stereoSeparation", camerabindings::Camera_Get_stereoSeparation)                           \
    X("VelkaEngine.Camera::set_stereoSeparation", camerabindings::Camera_Set_stereoSeparation)                           \
    X("VelkaEngine.Camera::get_stereoConvergence", camerabindings::Camera_Get_stereoConvergence)                         \
    X("VelkaEngine.Camera::set_stereoConvergence", camerabindings::Camera_Set_stereoConvergence)                         \
    X("VelkaEngine.Camera::get_cameraType", camerabindings::Camera_Get_cameraType)                                       \
    X("VelkaEngine.Camera::set_cameraType", camerabindings::Camera_Set_cameraType)                                       \
    X("VelkaEngine.Camera::get_stereoMirrorMode", camerabindings::Camera_Get_stereoMirrorMode)                           \
    X("VelkaEngine.Camera::set_stereoMirrorMode", camerabindings::Camera_Set_stereoMirrorMode)                           \
    X("VelkaEngine.Camera::get_targetDisplay", camerabindings::Camera_Get_targetDisplay)                                 \
    X("VelkaEngine.Camera::set_targetDisplay", camerabindings::Camera_Set_targetDisplay)                                 \
    X("VelkaEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", camerabindings::Camera_WorldToScreenPoint)                 \
    X("VelkaEngine.Camera::INTERNAL_CALL_WorldToViewportPoint", camerabindings::Camera_WorldToViewportPoint)             \
    X("VelkaEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint", camerabindings::Camera_ViewportToWorldPoint)             \
    X("VelkaEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", camerabindings::Camera_ScreenToWorldPoint)                 \
    X("VelkaEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint", camerabindings::Camera_ScreenToViewportPoint)           \
    X("VelkaEngine.Camera::INTERNAL_CALL_ViewportToScreenPoint", camerabindings::Camera_ViewportToScreenPoint)           \
    X("VelkaEngine.Camera::INTERNAL_CALL_ViewportPointToRay", camerabindings::Camera_ViewportPointToRay)                 \
    X("VelkaEngine.Camera::INTERNAL_CALL_ScreenPointToRay", camerabindings::Camera_ScreenPointToRay)                     \
    X("VelkaEngine.Camera::get_main", camerabindings::Camera_Get_main)                                                   \
    X("VelkaEngine.Camera::get_current", camerabindings::Camera_Get_current)                                             \
    X("VelkaEngine.Camera::get_allCameras", camerabindings::Camera_Get_allCameras)                                       \
    X("VelkaEngine.Camera::get_allCamerasCount", camerabindings::Camera_Get_allCamerasCount)                             \
    X("VelkaEngine.Camera::GetAllCameras", camerabindings::Camera_GetAllCameras)                                         \
    X("VelkaEngine.Camera::RenderWithShader", camerabindings::Camera_RenderWithShader)                                   \
    X("VelkaEngine.Camera::SetReplacementShader", camerabindings::Camera_SetReplacementShader)                           \
    X("VelkaEngine.Camera::INTERNAL_CALL_ResetReplacementShader", camerabindings::Camera_ResetReplacementShader)         \
    X("VelkaEngine.Camera::get_useOcclusionCulling", camerabindings::Camera_Get_useOcclusionCulling)                     \
    X("VelkaEngine.Camera::set_useOcclusionCulling", camerabindings::Camera_Set_useOcclusionCulling)                     \
    X("VelkaEngine.Camera::RenderDontRestore", camerabindings::Camera_RenderDontRestore)                                 \
    X("VelkaEngine.Camera::SetupCurrent", camerabindings::Camera_SetupCurrent)                                           \
    X("VelkaEngine.Camera::get_layerCullDistances", camerabindings::Camera_Get_layerCullDistances)                       \
    X("VelkaEngine.Camera::set_layerCullDistances", camerabindings::Camera_Set_layerCullDistances)                       \
    X("VelkaEngine.Camera::get_layerCullSpherical", camerabindings::Camera_Get_layerCullSpherical)                       \
    X("VelkaEngine.Camera::set_layerCullSpherical", camerabindings::Camera_Set_layerCullSpherical)                       \
    X("VelkaEngine.Camera::CopyFrom", camerabindings::Camera_CopyFrom)                                                   \
    X("VelkaEngine.Camera::get_depthTextureMode", camerabindings::Camera_Get_depthTextureMode)                           \
    X("VelkaEngine.Camera::set_depthTextureMode", camerabindings::Camera_Set_depthTextureMode)                           \
    X("VelkaEngine.Camera::get_clearStencilAfterLightingPass", camerabindings::Camera_Get_clearStencilAfterLightingPass) \
    X("VelkaEngine.Camera::set_clearStencilAfterLightingPass", camerabindings::Camera_Set_clearStencilAfterLightingPass) \
    X("VelkaEngine.Camera::IsFiltered", camerabindings::Camera_IsFiltered)                                               \
    X("VelkaEngine.Camera::INTERNAL_CALL_RaycastTry", camerabindings::Camera_RaycastTry)                                 \
    X("VelkaEngine.Camera::INTERNAL_CALL_RaycastTry2D", camerabindings::Camera_RaycastTry2D)                             \
    X("VelkaEngine.Camera::INTERNAL_CALL_CalculateObliqueMatrix", camerabindings::Camera_CalculateObliqueMatrix)
// Turns the list into the table kCameraBindings. A function missing from the list still compiles
// but cannot be reached from scripts through this table.
VELKA_INTERNAL_CALL_TABLE(kCameraBindings, VELKA_CAMERA_BINDINGS_LIST)
#undef VELKA_CAMERA_BINDINGS_LIST
