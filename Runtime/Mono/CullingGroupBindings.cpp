#include "Runtime/Mono/CullingGroupBindings.h"

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace cullinggroupbindings
{
// The native group in the managed object's first field.
inline CullingGroup*& GroupField(MonoObject* self)
{
    return *reinterpret_cast<CullingGroup**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// Raising skips destructors: every call resolves its group first.
inline CullingGroup* Self(MonoObject* self)
{
    CullingGroup* group = self != nullptr ? GroupField(self) : nullptr;
    if (group == nullptr)
        Scripting::RaiseNullException("GetRef");
    return group;
}

// The scripting side of the groups' hooks.
void SendEventsToScript(uint32_t scriptHandle, const CullingGroupEvent* events, int count)
{
    MonoObject* target = scriptHandle != 0 ? scripting_gchandle_get_target(scriptHandle) : nullptr;
    if (target == nullptr || count <= 0)
        return;
    const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr();
    ScriptingMethodMono method = classes != nullptr ? classes->SendEvents : ScriptingMethodMono();
    // Without the scripting manager's table, the method beside the group's class.
    if (method.IsNull())
        method = FindScriptingMethod(scripting_object_get_class(target), "SendEvents", 3, kScriptingDontSearchBaseClasses);
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(target);
    void* pointer = const_cast<CullingGroupEvent*>(events);
    invocation.AddStruct(&pointer);
    invocation.AddInt(count);
    invocation.Invoke();
}

bool ReadPinnedSpheres(uint32_t pinHandle, const Vector4f*& data, int& length)
{
    MonoArray* array = reinterpret_cast<MonoArray*>(scripting_gchandle_get_target(pinHandle));
    if (array == nullptr)
        return false;
    length = scripting_array_length_safe(array);
    data = length > 0 ? reinterpret_cast<const Vector4f*>(scripting_array_element_ptr(array, 0, int(sizeof(Vector4f)))) : nullptr;
    return true;
}

void FreeHandle(uint32_t handle) { scripting_gchandle_free(handle); }

void CullingGroup_Init(MonoObject* self)
{
    if (self == nullptr)
        return;
    // Groups a finalizer handed over go first, on this thread.
    ReleaseQueuedCullingGroups();
    CullingGroup* group = new CullingGroup();
    GroupField(self) = group;
    // Weak: the managed object stays collectable, so a group never disposed
    // still reaches its finalizer.
    group->SetScriptHandle(scripting_gchandle_weak_new(self));
}

void CullingGroup_Dispose(MonoObject* self)
{
    if (self == nullptr)
        return;
    CullingGroup* group = GroupField(self);
    GroupField(self) = nullptr;
    if (group != nullptr)
        group->Dispose();
}

// On the collector's finalizer thread: the culling jobs may be reading the
// group, so it is deleted on the main thread.
void CullingGroup_FinalizerFailure(MonoObject* self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
    if (self == nullptr)
        return;
    CullingGroup* group = GroupField(self);
    GroupField(self) = nullptr;
    QueueCullingGroupRelease(group);
}

bool CullingGroup_get_enabled(MonoObject* self) { return Self(self)->IsEnabled(); }
void CullingGroup_set_enabled(MonoObject* self, bool enabled) { Self(self)->SetEnabled(enabled); }

MonoObject* CullingGroup_get_targetCamera(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(Self(self)->m_TargetCamera.GetInstanceID());
}

void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    Self(self)->m_TargetCamera = PPtr<Camera>(camera != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(camera) : 0);
}

// The count follows the new array's length, so a count set for a longer
// array never outlives the switch.
void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* array)
{
    CullingGroup* group = Self(self);
    if (array == nullptr)
    {
        group->SetBoundingSpheres(nullptr, 0, 0);
        return;
    }
    const uint32_t pin = monoapi::mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 1);
    const Vector4f* data = nullptr;
    int length = 0;
    ReadPinnedSpheres(pin, data, length);
    group->SetBoundingSpheres(data, length, pin);
}

void CullingGroup_SetBoundingSphereCount(MonoObject* self, int count) { Self(self)->SetBoundingSphereCount(count); }
void CullingGroup_EraseSwapBack(MonoObject* self, int index) { Self(self)->EraseSwapBack(index); }

// The window is the result array's length from the first index; matches
// are written only into that array.
int CullingGroup_QueryIndices(MonoObject* self, bool visible, int distanceIndex, int options, MonoArray* result, int firstIndex)
{
    if (firstIndex < 0)
        Scripting::RaiseOutOfRangeException("firstIndex must not be negative.");
    CullingGroup* group = Self(self);
    const int capacity = scripting_array_length_safe(result);
    int* indices =
        result != nullptr && capacity > 0 ? reinterpret_cast<int*>(scripting_array_element_ptr(result, 0, int(sizeof(int)))) : nullptr;
    if (result != nullptr && capacity == 0)
        return 0;
    return group->QueryIndices(visible, distanceIndex, options, indices, firstIndex, capacity);
}

// A negative index raises before the group is looked at. (Inline, like the
// two above: without it each call through them is a call.)
inline CullingGroup* SphereOwner(MonoObject* self, int index)
{
    if (index < 0)
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
    CullingGroup* group = Self(self);
    if (index >= group->GetBoundingSphereCount())
        Scripting::RaiseOutOfRangeException("Sphere index is out of range.");
    return group;
}

// The index is checked by then, so the state is read directly.
bool CullingGroup_IsVisible(MonoObject* self, int index)
{
    return (SphereOwner(self, index)->GetStates()[index] & kCullingGroupVisibleBit) != 0;
}
int CullingGroup_GetDistance(MonoObject* self, int index) { return SphereOwner(self, index)->GetStates()[index] & kCullingGroupBandMask; }

void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    CullingGroup* group = Self(self);
    const int count = scripting_array_length_safe(distances);
    const float* values =
        count > 0 ? reinterpret_cast<const float*>(scripting_array_element_ptr(distances, 0, int(sizeof(float)))) : nullptr;
    group->SetBoundingDistances(values, count);
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* point)
{
    Self(self)->SetDistanceReferencePoint(*point);
}

void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    Self(self)->SetDistanceReferencePoint(
        PPtr<Transform>(transform != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(transform) : 0));
}
} // namespace cullinggroupbindings

namespace cullinggroupbindings
{
constexpr HookRow kCullingGroupScriptingHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, cullingGroupScripting.sendEvents, &SendEventsToScript),
    VELKA_HOOK_ROW(CameraHooks, cullingGroupScripting.readPinnedSpheres, &ReadPinnedSpheres),
    VELKA_HOOK_ROW(CameraHooks, cullingGroupScripting.releasePin, &FreeHandle),
    VELKA_HOOK_ROW(CameraHooks, cullingGroupScripting.releaseScriptHandle, &FreeHandle),
};
} // namespace cullinggroupbindings

std::span<const HookRow> CullingGroupScriptingHookRows() { return HookRows(cullinggroupbindings::kCullingGroupScriptingHookRows); }

// clang-format off
#define VELKA_CULLING_GROUP_BINDINGS_LIST(X) \
    X("VelkaEngine.CullingGroup::Dispose", cullinggroupbindings::CullingGroup_Dispose) \
    X("VelkaEngine.CullingGroup::get_enabled", cullinggroupbindings::CullingGroup_get_enabled) \
    X("VelkaEngine.CullingGroup::set_enabled", cullinggroupbindings::CullingGroup_set_enabled) \
    X("VelkaEngine.CullingGroup::get_targetCamera", cullinggroupbindings::CullingGroup_get_targetCamera) \
    X("VelkaEngine.CullingGroup::set_targetCamera", cullinggroupbindings::CullingGroup_set_targetCamera) \
    X("VelkaEngine.CullingGroup::SetBoundingSpheres", cullinggroupbindings::CullingGroup_SetBoundingSpheres) \
    X("VelkaEngine.CullingGroup::SetBoundingSphereCount", cullinggroupbindings::CullingGroup_SetBoundingSphereCount) \
    X("VelkaEngine.CullingGroup::EraseSwapBack", cullinggroupbindings::CullingGroup_EraseSwapBack) \
    X("VelkaEngine.CullingGroup::QueryIndices", cullinggroupbindings::CullingGroup_QueryIndices) \
    X("VelkaEngine.CullingGroup::IsVisible", cullinggroupbindings::CullingGroup_IsVisible) \
    X("VelkaEngine.CullingGroup::GetDistance", cullinggroupbindings::CullingGroup_GetDistance) \
    X("VelkaEngine.CullingGroup::SetBoundingDistances", cullinggroupbindings::CullingGroup_SetBoundingDistances) \
    X("VelkaEngine.CullingGroup::INTERNAL_CALL_SetDistanceReferencePoint", cullinggroupbindings::CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint) \
    X("VelkaEngine.CullingGroup::SetDistanceReferencePoint", cullinggroupbindings::CullingGroup_SetDistanceReferencePoint) \
    X("VelkaEngine.CullingGroup::Init", cullinggroupbindings::CullingGroup_Init) \
    X("VelkaEngine.CullingGroup::FinalizerFailure", cullinggroupbindings::CullingGroup_FinalizerFailure)
VELKA_INTERNAL_CALL_TABLE(kCullingGroupBindings, VELKA_CULLING_GROUP_BINDINGS_LIST)
#undef VELKA_CULLING_GROUP_BINDINGS_LIST
// clang-format on
