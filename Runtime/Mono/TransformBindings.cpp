/*
 * Serves the script calls that read, set and convert a Transform's pose and walk or change its
 * hierarchy. Each bound function first turns the managed wrapper into the native Transform through
 * TransformOf, which raises when there is none, and only then touches its other arguments.
 * Functions that change the pose next refuse values that are not finite, so nothing is half
 * applied. Results go back through an out pointer for vectors, quaternions and matrices, or as a
 * wrapper for another Transform. The table at the end binds the functions to their managed names.
 */
#include "Runtime/Mono/TransformBindings.h"

#include <atomic>
#include <cmath>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Transform.h"

namespace transformbindings
{
// Raising skips destructors: nothing in these frames has one while a raise
// can still come.
inline Transform* TransformOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Transform>(self); }

// An argument that may be null: a null or destroyed wrapper passes none on.
Transform* TransformOrNull(MonoObject* wrapper)
{
    // A null wrapper is sorted out before its cached pointer is read. A wrapper whose native
    // object is gone yields a null pointer, so callers see one case for both.
    Object* object = wrapper != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
    // The downcast is unchecked: the caller must know that the wrapper belongs to a Transform.
    return static_cast<Transform*>(object);
}

// Turns a missing Transform into a null reference for the script, as for the parent of a root or a
// path that finds nothing.
MonoObject* WrapperOrNull(Transform* transform) { return transform != nullptr ? Scripting::ScriptingWrapperFor(transform) : nullptr; }

// A NaN or infinity would spread through every cached matrix below the
// Transform: the value is refused, and each setter says so once.
#define VELKA_FINITE_OR_RETURN(test, what)                                                                                                \
    VELKA_FINITE_OR_ERROR_RETURN_ONCE(test, , 0, "Transform.%s given a value that is not a finite number; the Transform keeps its value", \
                                      what)

// In this and the other getters the store comes after TransformOf has returned, so a raise leaves
// the caller's value as it was.
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = TransformOf(self)->GetPosition(); }
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value)
{
    // The lookup comes before the finite test, here and in the setters below, so a missing
    // Transform raises even if the value is bad as well. A refused value only logs and returns;
    // the script gets no exception.
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*value), "position");
    transform->SetPosition(*value);
}
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value) { *value = TransformOf(self)->GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value)
{
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*value), "localPosition");
    transform->SetLocalPosition(*value);
}
void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value) { *value = TransformOf(self)->GetLocalEulerAngles(); }
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value)
{
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*value), "localEulerAngles");
    transform->SetLocalEulerAngles(*value);
}
void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = TransformOf(self)->GetRotation(); }
void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value)
{
    Transform* transform = TransformOf(self);
    // One bad component is enough to refuse the whole quaternion, since a rotation cannot be
    // applied in part.
    VELKA_FINITE_OR_RETURN(IsFinite(*value), "rotation");
    transform->SetRotationSafe(*value);
}
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value) { *value = TransformOf(self)->GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value)
{
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*value), "localRotation");
    transform->SetLocalRotationSafe(*value);
}
void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* value) { *value = TransformOf(self)->GetLocalScale(); }
void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value)
{
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*value), "localScale");
    transform->SetLocalScale(*value);
}
// The world scale and the two matrices below can only be read: they have no setter in the table.
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value) { *value = TransformOf(self)->GetWorldScaleLossy(); }
void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value) { *value = TransformOf(self)->GetWorldToLocalMatrix(); }
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value) { *value = TransformOf(self)->GetLocalToWorldMatrix(); }

MonoObject* Transform_get_parentInternal(MonoObject* self) { return WrapperOrNull(TransformOf(self)->GetParent()); }
// A refused re-parenting (a cycle, a game object being destroyed) reports
// itself in the Transform and changes nothing.
void Transform_set_parentInternal(MonoObject* self, MonoObject* parent)
{
    // The property form keeps the world position. A null or destroyed parent moves the Transform
    // to the top of the hierarchy and does not raise, because the argument goes through
    // TransformOrNull.
    Transform* transform = TransformOf(self);
    Transform* newParent = TransformOrNull(parent);
    transform->SetParent(newParent, Transform::kWorldPositionStays);
}
// The flag chooses which pose survives the move. Take an object without a parent at x = 12 and a
// new parent at x = 10 with no rotation or scale: with true it stays at world 12 and its local x
// becomes 2; with false its local x stays 12 and it lands at world 22.
void Transform_SetParent(MonoObject* self, MonoObject* parent, bool worldPositionStays)
{
    Transform* transform = TransformOf(self);
    Transform* newParent = TransformOrNull(parent);
    transform->SetParent(newParent, worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

// Scripts pass angles in degrees and the Transform takes radians: 90 becomes about 1.5708. The
// division is done in double and narrowed once.
constexpr float kDegreesToRadians = float(M_PI / 180.0);
// Receives an axis and an angle but no pivot point. Two managed names in the table lead here, so a
// change to the parameters affects both.
void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float degrees)
{
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*axis) && std::isfinite(degrees), "RotateAround");
    transform->RotateAroundSafe(*axis, degrees * kDegreesToRadians);
}
void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float degrees)
{
    Transform* transform = TransformOf(self);
    // Axis and angle are tested together, because either one alone could put a NaN into the
    // rotation.
    VELKA_FINITE_OR_RETURN(IsFinite(*axis) && std::isfinite(degrees), "RotateAroundLocal");
    transform->RotateAroundLocalSafe(*axis, degrees * kDegreesToRadians);
}

// Turns the Transform so that its z axis points at a world position, with worldUp fixing the roll.
// The result is set as a world rotation, so the parent's rotation does not have to be taken out
// here.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform* transform = TransformOf(self);
    VELKA_FINITE_OR_RETURN(IsFinite(*worldPosition) && IsFinite(*worldUp), "LookAt");
    const Vector3f position = transform->GetPosition();
    // The direction runs from the Transform to the target and is not normalised, so its length
    // still tells below whether the two points coincide.
    const Vector3f direction(float(double(worldPosition->x) - double(position.x)), float(double(worldPosition->y) - double(position.y)),
                             float(double(worldPosition->z) - double(position.z)));
    Quaternionf rotation;
    // The usual case: direction and up vector together define a full rotation, and the work ends
    // here.
    if (LookRotationToQuaternion(direction, *worldUp, &rotation))
    {
        transform->SetRotationSafe(rotation);
        return;
    }
    // Zero or along the up vector: turn z onto the direction, or stay.
    const float length = Magnitude(direction);
    // The length test guards the division below. With the Transform at the origin, a target at (0,
    // 5, 0) and up (0, 1, 0), the length is 5 and z is turned onto (0, 1, 0); worldUp plays no
    // part in the roll then. A target at the Transform's own position leaves the rotation alone.
    if (length > Vector3f::epsilon)
    {
        Matrix3x3f turn;
        turn.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length);
        MatrixToQuaternion(turn, rotation);
        transform->SetRotationSafe(rotation);
    }
}

// This and the five conversions after it skip the finite test: they hand a result back and set no
// pose, so a NaN goes only to the script that passed it in.
void Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = TransformOf(self)->TransformDirection(*value);
}
void Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = TransformOf(self)->InverseTransformDirection(*value);
}
void Transform_INTERNAL_CALL_TransformVector(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = TransformOf(self)->TransformVector(*value);
}
void Transform_INTERNAL_CALL_InverseTransformVector(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = TransformOf(self)->InverseTransformVector(*value);
}
void Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = TransformOf(self)->TransformPoint(*value);
}
void Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = TransformOf(self)->InverseTransformPoint(*value);
}

// GetRoot returns a reference, so unlike the parent this needs no null case.
MonoObject* Transform_get_root(MonoObject* self) { return Scripting::ScriptingWrapperFor(&TransformOf(self)->GetRoot()); }
int Transform_get_childCount(MonoObject* self) { return TransformOf(self)->GetChildrenCount(); }
void Transform_DetachChildren(MonoObject* self)
{
    Transform* transform = TransformOf(self);
    // A refused detach would leave the child in place for ever.
    while (transform->GetChildrenCount() > 0)
    {
        // Takes the first child each time, because a successful detach removes it from the list
        // and moves the next one up. With children A, B and C and a refusal from B, A is detached
        // while B and C both stay.
        Transform& child = transform->GetChild(0);
        if (!child.SetParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}
void Transform_SetAsFirstSibling(MonoObject* self) { TransformOf(self)->SetSiblingIndexInternal(0, true); }
// Passes the largest int as the index, which lies past any real sibling, so the number of siblings
// need not be looked up first.
void Transform_SetAsLastSibling(MonoObject* self) { TransformOf(self)->SetSiblingIndexInternal(2147483647, true); }
void Transform_SetSiblingIndex(MonoObject* self, int index) { TransformOf(self)->SetSiblingIndexInternal(index, true); }
int Transform_GetSiblingIndex(MonoObject* self) { return TransformOf(self)->GetOrder(); }

MonoObject* FindFrom(Transform& transform, ICallString path)
{
    // The converted path lives in a local, because the search works on a bare pointer into it that
    // must stay valid until it returns.
    const VelkaStr text = path.AsUTF8();
    return WrapperOrNull(FindRelativeTransformWithPath(transform, text.c_str()));
}
// TransformOf runs before FindFrom is entered, so its raise comes while the string there does not
// exist yet and cannot leak.
MonoObject* Transform_Find(MonoObject* self, ICallString path) { return FindFrom(*TransformOf(self), path); }

// The candidate parent goes through TransformOf as well, so a null one raises here, whereas
// SetParent accepts it. A Transform counts as a child of itself.
bool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform* transform = TransformOf(self);
    Transform* candidate = TransformOf(parent);
    return IsChildOrSameTransform(*transform, *candidate);
}
bool Transform_get_hasChanged(MonoObject* self) { return TransformOf(self)->GetChangedFlag(); }
void Transform_set_hasChanged(MonoObject* self, bool value) { TransformOf(self)->SetChangedFlag(value); }

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform* transform = TransformOf(self);
    // With three children the valid indices are 0 to 2; with none, every index raises. The raise
    // does not return, so GetChild below is never asked for a child that is not there.
    if (index < 0 || index >= transform->GetChildrenCount())
        Scripting::RaiseMonoException("Transform child out of bounds");
    return Scripting::ScriptingWrapperFor(&transform->GetChild(index));
}
#undef VELKA_FINITE_OR_RETURN
} // namespace transformbindings

// The managed name on the left and the function on the right need not match. RotateAroundInternal
// shares its function with RotateAround, and GetChildCount shares one with get_childCount, so both
// names of a pair must be kept in mind when that function changes.
#define VELKA_TRANSFORM_BINDINGS_LIST(X)                                                                                                \
    X("VelkaEngine.Transform::INTERNAL_get_position", transformbindings::Transform_INTERNAL_get_position)                               \
    X("VelkaEngine.Transform::INTERNAL_set_position", transformbindings::Transform_INTERNAL_set_position)                               \
    X("VelkaEngine.Transform::INTERNAL_get_localPosition", transformbindings::Transform_INTERNAL_get_localPosition)                     \
    X("VelkaEngine.Transform::INTERNAL_set_localPosition", transformbindings::Transform_INTERNAL_set_localPosition)                     \
    X("VelkaEngine.Transform::INTERNAL_get_localEulerAngles", transformbindings::Transform_INTERNAL_get_localEulerAngles)               \
    X("VelkaEngine.Transform::INTERNAL_set_localEulerAngles", transformbindings::Transform_INTERNAL_set_localEulerAngles)               \
    X("VelkaEngine.Transform::INTERNAL_get_rotation", transformbindings::Transform_INTERNAL_get_rotation)                               \
    X("VelkaEngine.Transform::INTERNAL_set_rotation", transformbindings::Transform_INTERNAL_set_rotation)                               \
    X("VelkaEngine.Transform::INTERNAL_get_localRotation", transformbindings::Transform_INTERNAL_get_localRotation)                     \
    X("VelkaEngine.Transform::INTERNAL_set_localRotation", transformbindings::Transform_INTERNAL_set_localRotation)                     \
    X("VelkaEngine.Transform::INTERNAL_get_localScale", transformbindings::Transform_INTERNAL_get_localScale)                           \
    X("VelkaEngine.Transform::INTERNAL_set_localScale", transformbindings::Transform_INTERNAL_set_localScale)                           \
    X("VelkaEngine.Transform::get_parentInternal", transformbindings::Transform_get_parentInternal)                                     \
    X("VelkaEngine.Transform::set_parentInternal", transformbindings::Transform_set_parentInternal)                                     \
    X("VelkaEngine.Transform::SetParent", transformbindings::Transform_SetParent)                                                       \
    X("VelkaEngine.Transform::INTERNAL_get_worldToLocalMatrix", transformbindings::Transform_INTERNAL_get_worldToLocalMatrix)           \
    X("VelkaEngine.Transform::INTERNAL_get_localToWorldMatrix", transformbindings::Transform_INTERNAL_get_localToWorldMatrix)           \
    X("VelkaEngine.Transform::INTERNAL_CALL_RotateAroundInternal", transformbindings::Transform_INTERNAL_CALL_RotateAround)             \
    X("VelkaEngine.Transform::INTERNAL_CALL_LookAt", transformbindings::Transform_INTERNAL_CALL_LookAt)                                 \
    X("VelkaEngine.Transform::INTERNAL_CALL_TransformDirection", transformbindings::Transform_INTERNAL_CALL_TransformDirection)         \
    X("VelkaEngine.Transform::INTERNAL_CALL_InverseTransformDirection",                                                                 \
      transformbindings::Transform_INTERNAL_CALL_InverseTransformDirection)                                                             \
    X("VelkaEngine.Transform::INTERNAL_CALL_TransformVector", transformbindings::Transform_INTERNAL_CALL_TransformVector)               \
    X("VelkaEngine.Transform::INTERNAL_CALL_InverseTransformVector", transformbindings::Transform_INTERNAL_CALL_InverseTransformVector) \
    X("VelkaEngine.Transform::INTERNAL_CALL_TransformPoint", transformbindings::Transform_INTERNAL_CALL_TransformPoint)                 \
    X("VelkaEngine.Transform::INTERNAL_CALL_InverseTransformPoint", transformbindings::Transform_INTERNAL_CALL_InverseTransformPoint)   \
    X("VelkaEngine.Transform::get_root", transformbindings::Transform_get_root)                                                         \
    X("VelkaEngine.Transform::get_childCount", transformbindings::Transform_get_childCount)                                             \
    X("VelkaEngine.Transform::DetachChildren", transformbindings::Transform_DetachChildren)                                             \
    X("VelkaEngine.Transform::SetAsFirstSibling", transformbindings::Transform_SetAsFirstSibling)                                       \
    X("VelkaEngine.Transform::SetAsLastSibling", transformbindings::Transform_SetAsLastSibling)                                         \
    X("VelkaEngine.Transform::SetSiblingIndex", transformbindings::Transform_SetSiblingIndex)                                           \
    X("VelkaEngine.Transform::GetSiblingIndex", transformbindings::Transform_GetSiblingIndex)                                           \
    X("VelkaEngine.Transform::Find", transformbindings::Transform_Find)                                                                 \
    X("VelkaEngine.Transform::INTERNAL_get_lossyScale", transformbindings::Transform_INTERNAL_get_lossyScale)                           \
    X("VelkaEngine.Transform::IsChildOf", transformbindings::Transform_IsChildOf)                                                       \
    X("VelkaEngine.Transform::get_hasChanged", transformbindings::Transform_get_hasChanged)                                             \
    X("VelkaEngine.Transform::set_hasChanged", transformbindings::Transform_set_hasChanged)                                             \
    X("VelkaEngine.Transform::INTERNAL_CALL_RotateAround", transformbindings::Transform_INTERNAL_CALL_RotateAround)                     \
    X("VelkaEngine.Transform::INTERNAL_CALL_RotateAroundLocal", transformbindings::Transform_INTERNAL_CALL_RotateAroundLocal)           \
    X("VelkaEngine.Transform::GetChild", transformbindings::Transform_GetChild)                                                         \
    X("VelkaEngine.Transform::GetChildCount", transformbindings::Transform_get_childCount)
VELKA_INTERNAL_CALL_TABLE(kTransformBindings, VELKA_TRANSFORM_BINDINGS_LIST)
#undef VELKA_TRANSFORM_BINDINGS_LIST
