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
// Raising skips destructors: every call resolves its group first.
CullingGroup* Self(void* group)
{
    if (group == nullptr)
        Scripting::RaiseNullException("The culling group has been disposed.");
    return static_cast<CullingGroup*>(group);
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

void* CullingGroup_Init(MonoObject* self)
{
    CullingGroup* group = new CullingGroup();
    // Weak: the managed object stays collectable, so a group never disposed
    // still reaches its finalizer.
    group->SetScriptHandle(scripting_gchandle_weak_new(self));
    return group;
}

void CullingGroup_FinalizerFailure()
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
}

void CullingGroup_DisposeInternal(void* group) { delete static_cast<CullingGroup*>(group); }

bool CullingGroup_GetEnabled(void* group) { return Self(group)->IsEnabled(); }
void CullingGroup_SetEnabled(void* group, bool enabled) { Self(group)->SetEnabled(enabled); }

MonoObject* CullingGroup_GetTargetCamera(void* group)
{
    return Scripting::ScriptingWrapperForInstanceID(Self(group)->m_TargetCamera.GetInstanceID());
}

void CullingGroup_SetTargetCamera(void* group, MonoObject* camera)
{
    Self(group)->m_TargetCamera = PPtr<Camera>(camera != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(camera) : 0);
}

void CullingGroup_SetBoundingSpheres(void* group, MonoArray* array)
{
    CullingGroup* self = Self(group);
    if (array == nullptr)
    {
        self->SetBoundingSpheres(nullptr, 0, 0);
        return;
    }
    const uint32_t pin = monoapi::mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 1);
    const Vector4f* data = nullptr;
    int length = 0;
    ReadPinnedSpheres(pin, data, length);
    self->SetBoundingSpheres(data, length, pin);
}

void CullingGroup_SetBoundingSphereCount(void* group, int count) { Self(group)->SetBoundingSphereCount(count); }
void CullingGroup_EraseSwapBack(void* group, int index) { Self(group)->EraseSwapBack(index); }

int CullingGroup_QueryIndices(void* group, bool visible, int distanceIndex, int options, MonoArray* result, int firstIndex)
{
    CullingGroup* self = Self(group);
    const int capacity = scripting_array_length_safe(result);
    int* indices = capacity > 0 ? reinterpret_cast<int*>(scripting_array_element_ptr(result, 0, int(sizeof(int)))) : nullptr;
    return self->QueryIndices(visible, distanceIndex, options, indices, firstIndex, capacity);
}

bool CullingGroup_IsVisible(void* group, int index) { return Self(group)->IsVisible(index); }
int CullingGroup_GetDistance(void* group, int index) { return Self(group)->GetDistance(index); }

void CullingGroup_SetBoundingDistances(void* group, MonoArray* distances)
{
    CullingGroup* self = Self(group);
    const int count = scripting_array_length_safe(distances);
    const float* values =
        count > 0 ? reinterpret_cast<const float*>(scripting_array_element_ptr(distances, 0, int(sizeof(float)))) : nullptr;
    self->SetBoundingDistances(values, count);
}

void CullingGroup_SetReferencePosition(void* group, const Vector3f* point) { Self(group)->SetDistanceReferencePoint(*point); }

void CullingGroup_SetReferenceTransform(void* group, MonoObject* transform)
{
    Self(group)->SetDistanceReferencePoint(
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

#define VELKA_CULLING_GROUP_BINDINGS_LIST(X)                                                                                  \
    X("VelkaEngine.CullingGroup::Init", cullinggroupbindings::CullingGroup_Init)                                              \
    X("VelkaEngine.CullingGroup::FinalizerFailure", cullinggroupbindings::CullingGroup_FinalizerFailure)                      \
    X("VelkaEngine.CullingGroup::DisposeInternal", cullinggroupbindings::CullingGroup_DisposeInternal)                        \
    X("VelkaEngine.CullingGroup::GetEnabled", cullinggroupbindings::CullingGroup_GetEnabled)                                  \
    X("VelkaEngine.CullingGroup::SetEnabled", cullinggroupbindings::CullingGroup_SetEnabled)                                  \
    X("VelkaEngine.CullingGroup::GetTargetCamera", cullinggroupbindings::CullingGroup_GetTargetCamera)                        \
    X("VelkaEngine.CullingGroup::SetTargetCamera", cullinggroupbindings::CullingGroup_SetTargetCamera)                        \
    X("VelkaEngine.CullingGroup::SetBoundingSpheresInternal", cullinggroupbindings::CullingGroup_SetBoundingSpheres)          \
    X("VelkaEngine.CullingGroup::SetBoundingSphereCountInternal", cullinggroupbindings::CullingGroup_SetBoundingSphereCount)  \
    X("VelkaEngine.CullingGroup::EraseSwapBackInternal", cullinggroupbindings::CullingGroup_EraseSwapBack)                    \
    X("VelkaEngine.CullingGroup::QueryIndicesInternal", cullinggroupbindings::CullingGroup_QueryIndices)                      \
    X("VelkaEngine.CullingGroup::IsVisibleInternal", cullinggroupbindings::CullingGroup_IsVisible)                            \
    X("VelkaEngine.CullingGroup::GetDistanceInternal", cullinggroupbindings::CullingGroup_GetDistance)                        \
    X("VelkaEngine.CullingGroup::SetBoundingDistancesInternal", cullinggroupbindings::CullingGroup_SetBoundingDistances)      \
    X("VelkaEngine.CullingGroup::SetDistanceReferencePointPosition", cullinggroupbindings::CullingGroup_SetReferencePosition) \
    X("VelkaEngine.CullingGroup::SetDistanceReferencePointTransform", cullinggroupbindings::CullingGroup_SetReferenceTransform)
VELKA_INTERNAL_CALL_TABLE(kCullingGroupBindings, VELKA_CULLING_GROUP_BINDINGS_LIST)
#undef VELKA_CULLING_GROUP_BINDINGS_LIST
