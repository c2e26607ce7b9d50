// The internal calls of Rigidbody and ConstantForce.
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/Rigidbody.h"

// Rigidbody and ConstantForce.
namespace rigidbodybindings
{
// Turns the managed wrapper a script calls on into the native component of type T. Each binding in
// this namespace goes through it before it touches native state, so the wrapper is tested ahead of
// the arguments. T has to agree with the managed class the binding is registered for: the Body_
// functions ask for Rigidbody, the Constant_ functions for ConstantForce.
template<class T>
T* Self(MonoObject* self)
{
    // Callers use the result at once with no null test of their own, so they depend on this call
    // not coming back when there is no native object to give.
    return Scripting::GetNativeOrRaise<T>(self);
}

// Floats, ints and bools cross the managed boundary by value, and these pairs pass them straight
// to the component. No clamp or range test happens in this layer: a mass of -1 arrives at SetMass
// as -1, and any limit is up to the component's setter.
float Body_GetMass(MonoObject* self) { return Self<Rigidbody>(self)->GetMass(); }
void Body_SetMass(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMass(value); }
float Body_GetDrag(MonoObject* self) { return Self<Rigidbody>(self)->GetDrag(); }
void Body_SetDrag(MonoObject* self, float value) { Self<Rigidbody>(self)->SetDrag(value); }
float Body_GetAngularDrag(MonoObject* self) { return Self<Rigidbody>(self)->GetAngularDrag(); }
void Body_SetAngularDrag(MonoObject* self, float value) { Self<Rigidbody>(self)->SetAngularDrag(value); }
float Body_GetMaxAngularVelocity(MonoObject* self) { return Self<Rigidbody>(self)->GetMaxAngularVelocity(); }
void Body_SetMaxAngularVelocity(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMaxAngularVelocity(value); }
float Body_GetMaxDepenetrationVelocity(MonoObject* self) { return Self<Rigidbody>(self)->GetMaxDepenetrationVelocity(); }
void Body_SetMaxDepenetrationVelocity(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMaxDepenetrationVelocity(value); }
float Body_GetSleepThreshold(MonoObject* self) { return Self<Rigidbody>(self)->GetSleepThreshold(); }
void Body_SetSleepThreshold(MonoObject* self, float value) { Self<Rigidbody>(self)->SetSleepThreshold(value); }
int Body_GetSolverIterationCount(MonoObject* self) { return Self<Rigidbody>(self)->GetSolverIterationCount(); }
void Body_SetSolverIterationCount(MonoObject* self, int value) { Self<Rigidbody>(self)->SetSolverIterationCount(value); }
// Constraints, like the collision detection mode and the interpolation below, travel as a plain
// int. The number is neither converted nor tested on the way, so managed code and the component
// must agree on what each value stands for; changing the numbering on one side alone would still
// compile here.
int Body_GetConstraints(MonoObject* self) { return Self<Rigidbody>(self)->GetConstraints(); }
void Body_SetConstraints(MonoObject* self, int value) { Self<Rigidbody>(self)->SetConstraints(value); }
int Body_GetCollisionDetectionMode(MonoObject* self) { return Self<Rigidbody>(self)->GetCollisionDetectionMode(); }
void Body_SetCollisionDetectionMode(MonoObject* self, int value) { Self<Rigidbody>(self)->SetCollisionDetectionMode(value); }
int Body_GetInterpolation(MonoObject* self) { return Self<Rigidbody>(self)->GetInterpolation(); }
void Body_SetInterpolation(MonoObject* self, int value) { Self<Rigidbody>(self)->SetInterpolation(value); }
bool Body_GetUseGravity(MonoObject* self) { return Self<Rigidbody>(self)->GetUseGravity(); }
void Body_SetUseGravity(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetUseGravity(value); }
bool Body_GetIsKinematic(MonoObject* self) { return Self<Rigidbody>(self)->GetIsKinematic(); }
void Body_SetIsKinematic(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetIsKinematic(value); }
bool Body_GetFreezeRotation(MonoObject* self) { return Self<Rigidbody>(self)->GetFreezeRotation(); }
void Body_SetFreezeRotation(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetFreezeRotation(value); }
bool Body_GetDetectCollisions(MonoObject* self) { return Self<Rigidbody>(self)->GetDetectCollisions(); }
void Body_SetDetectCollisions(MonoObject* self, bool value) { Self<Rigidbody>(self)->SetDetectCollisions(value); }
// Vectors cross by pointer instead of by value: the caller owns the storage and the getter fills
// it in. The right-hand side is worked out first, so if Self doesn't return, the caller's vector
// isn't written.
void Body_GetVelocity(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetVelocity(); }
void Body_SetVelocity(MonoObject* self, const Vector3f* value)
{
    // Kept in a local because it is needed twice, for the instance ID in the message and for the
    // setter. Fetching it first also means that a bad wrapper is dealt with before the vector is
    // looked at.
    Rigidbody* body = Self<Rigidbody>(self);
    // The setter runs only if the vector passes the test. Refusal covers the whole vector: for
    // (NaN, 2, 3) the y and z parts aren't applied either, and the body keeps its previous
    // velocity. The instance ID lets the message point at the object concerned.
    if (VELKA_FINITE_OR_LOG("Rigidbody.velocity", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetVelocity(*value);
}
void Body_GetAngularVelocity(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetAngularVelocity(); }
void Body_SetAngularVelocity(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // The same gate as for the linear velocity. The two are tested apart, so a refused angular
    // velocity has no effect on a linear velocity set just before it.
    if (VELKA_FINITE_OR_LOG("Rigidbody.angularVelocity", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetAngularVelocity(*value);
}
void Body_GetCenterOfMass(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetCenterOfMass(); }
void Body_SetCenterOfMass(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // The first string is the script-side name of the member, which is what a reader of the log
    // has to go by. A setter copied from this one needs its own string, since nothing ties the
    // text to the function it sits in.
    if (VELKA_FINITE_OR_LOG("Rigidbody.centerOfMass", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetCenterOfMass(*value);
}
void Body_GetInertiaTensor(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetInertiaTensor(); }
void Body_SetInertiaTensor(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetInertiaTensor(*value); }
// Read only: there is no matching setter and the table below has just a get row for it. Scripts
// move the centre of mass through centerOfMass instead.
void Body_GetWorldCenterOfMass(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetWorldCenterOfMass(); }
void Body_GetPosition(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetPosition(); }
void Body_SetPosition(MonoObject* self, const Vector3f* value)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // Tested before the component sees it, so a refused position leaves the body where it was and
    // the script carries on after the message, with no error returned to it.
    if (VELKA_FINITE_OR_LOG("Rigidbody.position", "the rigidbody is left unchanged.", body->GetInstanceID(), *value))
        body->SetPosition(*value);
}
// Quaternions use the same pointer convention as the vectors. The four components are copied as
// they are: this layer neither normalises a rotation nor converts it, in either direction.
void Body_GetInertiaTensorRotation(MonoObject* self, Quaternionf* value) { *value = Self<Rigidbody>(self)->GetInertiaTensorRotation(); }
void Body_SetInertiaTensorRotation(MonoObject* self, const Quaternionf* value) { Self<Rigidbody>(self)->SetInertiaTensorRotation(*value); }
void Body_GetRotation(MonoObject* self, Quaternionf* value) { *value = Self<Rigidbody>(self)->GetRotation(); }
void Body_SetRotation(MonoObject* self, const Quaternionf* value) { Self<Rigidbody>(self)->SetRotation(*value); }
void Body_MovePosition(MonoObject* self, const Vector3f* p)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // Assigning position and calling MovePosition are separate entry points that end in different
    // component methods. A refusal leaves the body alone in both cases, so the name in the message
    // is what tells them apart.
    if (VELKA_FINITE_OR_LOG("Rigidbody.MovePosition", "the rigidbody is left unchanged.", body->GetInstanceID(), *p))
        body->MovePosition(*p);
}
// Reaches the component through MoveRotation, not SetRotation, so the two ways to turn a body stay
// distinct here just as the two ways to place one do.
void Body_MoveRotation(MonoObject* self, const Quaternionf* q) { Self<Rigidbody>(self)->MoveRotation(*q); }
void Body_AddForce(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // Only the vector is tested. The mode is an int, which can't be NaN or infinite, and it is
    // passed on as the script gave it, so an unknown mode is for the component to deal with.
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddForce", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddForce(*v, mode);
}
void Body_AddRelativeForce(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // No change of axes happens here: the vector reaches AddRelativeForce exactly as the script
    // gave it. Turning it beforehand as well would rotate it twice if the component does the
    // conversion.
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddRelativeForce", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddRelativeForce(*v, mode);
}
void Body_AddTorque(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // Has the same shape as AddForce, but with its own message name and component method. When one
    // of these four force and torque bindings is edited, the string, the method and the table row
    // have to change together.
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddTorque", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddTorque(*v, mode);
}
void Body_AddRelativeTorque(MonoObject* self, const Vector3f* v, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddRelativeTorque", "the rigidbody is left unchanged.", body->GetInstanceID(), *v))
        body->AddRelativeTorque(*v, mode);
}
void Body_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // Both vectors go into one test, so one bad vector drops the whole call. A force of (0, 10, 0)
    // at position (NaN, 0, 0) applies nothing at all; it doesn't fall back to a plain push without
    // a position.
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddForceAtPosition", "the rigidbody is left unchanged.", body->GetInstanceID(), *force, *position))
        body->AddForceAtPosition(*force, *position, mode);
}
void Body_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwards, int mode)
{
    Rigidbody* body = Self<Rigidbody>(self);
    // All four floating-point inputs share one test, which takes single floats and vectors side by
    // side. A NaN in upwards alone is enough to cancel the explosion for this body, even if force,
    // position and radius are fine. A new float parameter would have to be added to this list as
    // well as to the call below it.
    if (VELKA_FINITE_OR_LOG("Rigidbody.AddExplosionForce", "the rigidbody is left unchanged.", body->GetInstanceID(), force, *position,
                            radius, upwards))
        body->AddExplosionForce(force, *position, radius, upwards, mode);
}
// A query with an input: point is only read, and the answer goes to the storage behind the last
// pointer. The managed declaration must keep that order, because both arguments are plain vector
// pointers and a swap wouldn't show up as a type error in the table.
void Body_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->GetPointVelocity(*point);
}
// Differs from the binding above only in the component method it asks. Which space the point is
// taken in is therefore settled by the component, as no conversion is made here.
void Body_GetRelativePointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->GetRelativePointVelocity(*point);
}
void Body_ClosestPointOnBounds(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->ClosestPointOnBounds(*point);
}
// Write only: no getter is registered for density, so a script can't read back the value it
// passed. It is bound as a method call, not as a property.
void Body_SetDensity(MonoObject* self, float density) { Self<Rigidbody>(self)->SetDensity(density); }
void Body_Sleep(MonoObject* self) { Self<Rigidbody>(self)->Sleep(); }
void Body_WakeUp(MonoObject* self) { Self<Rigidbody>(self)->WakeUp(); }
// A plain query like the getters, although it is registered among the method calls next to Sleep
// and WakeUp because scripts call it as a method.
bool Body_IsSleeping(MonoObject* self) { return Self<Rigidbody>(self)->IsSleeping(); }
// Retired members: they still test the wrapper.
float Body_GetZero(MonoObject* self)
{
    // The returned pointer is dropped; the call is here for its test. Without it, reading a
    // retired member through a bad wrapper would quietly answer 0 while a live member such as drag
    // would not.
    Self<Rigidbody>(self);
    // The answer is the same whatever was set before: after writing 0.5 to sleepVelocity, a script
    // still reads 0. Since nothing depends on the property, one function can serve both
    // sleepVelocity and sleepAngularVelocity.
    return 0.0f;
}
// The float has no name because it is never read, but it must stay in the signature: the managed
// setter passes an argument, and the native function has to accept the same parameters.
void Body_IgnoreFloat(MonoObject* self, float) { Self<Rigidbody>(self); }
bool Body_GetFalse(MonoObject* self)
{
    Self<Rigidbody>(self);
    // Used for useConeFriction, which reads false even straight after a script has set it to true.
    return false;
}
// A bool version is needed beside the float one, since the native parameter type has to match the
// managed declaration. Binding a bool property to Body_IgnoreFloat would pass the argument in a
// form the function doesn't expect.
void Body_IgnoreBool(MonoObject* self, bool) { Self<Rigidbody>(self); }

// The ConstantForce bindings follow the pointer convention of the Rigidbody vectors but resolve
// the wrapper as a different component. Its four vectors are handled separately: writing force
// goes to SetForce alone and passes nothing to the relative force or to either torque.
void Constant_GetForce(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetForce(); }
void Constant_SetForce(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetForce(*value); }
void Constant_GetRelativeForce(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetRelativeForce(); }
void Constant_SetRelativeForce(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetRelativeForce(*value); }
void Constant_GetTorque(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetTorque(); }
void Constant_SetTorque(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetTorque(*value); }
void Constant_GetRelativeTorque(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetRelativeTorque(); }
void Constant_SetRelativeTorque(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetRelativeTorque(*value); }
} // namespace rigidbodybindings

// Each row pairs a managed method name with its native function, and X decides what becomes of the
// pair. The compiler can't check the strings, so they must match the managed class and method to
// the letter. Scalar properties use get_ and set_, vectors and quaternions passed by pointer use
// INTERNAL_get_ and INTERNAL_set_, and methods use INTERNAL_CALL_. Each row but the last needs its
// trailing backslash; a row added after the last one means giving that one a backslash too.
#define VELKA_RIGIDBODY_BINDINGS_LIST(X)                                                                                 \
    X("VelkaEngine.Rigidbody::INTERNAL_get_velocity", rigidbodybindings::Body_GetVelocity)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_set_velocity", rigidbodybindings::Body_SetVelocity)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_get_angularVelocity", rigidbodybindings::Body_GetAngularVelocity)                 \
    X("VelkaEngine.Rigidbody::INTERNAL_set_angularVelocity", rigidbodybindings::Body_SetAngularVelocity)                 \
    X("VelkaEngine.Rigidbody::get_drag", rigidbodybindings::Body_GetDrag)                                                \
    X("VelkaEngine.Rigidbody::set_drag", rigidbodybindings::Body_SetDrag)                                                \
    X("VelkaEngine.Rigidbody::get_angularDrag", rigidbodybindings::Body_GetAngularDrag)                                  \
    X("VelkaEngine.Rigidbody::set_angularDrag", rigidbodybindings::Body_SetAngularDrag)                                  \
    X("VelkaEngine.Rigidbody::get_mass", rigidbodybindings::Body_GetMass)                                                \
    X("VelkaEngine.Rigidbody::set_mass", rigidbodybindings::Body_SetMass)                                                \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_SetDensity", rigidbodybindings::Body_SetDensity)                             \
    X("VelkaEngine.Rigidbody::get_useGravity", rigidbodybindings::Body_GetUseGravity)                                    \
    X("VelkaEngine.Rigidbody::set_useGravity", rigidbodybindings::Body_SetUseGravity)                                    \
    X("VelkaEngine.Rigidbody::get_maxDepenetrationVelocity", rigidbodybindings::Body_GetMaxDepenetrationVelocity)        \
    X("VelkaEngine.Rigidbody::set_maxDepenetrationVelocity", rigidbodybindings::Body_SetMaxDepenetrationVelocity)        \
    X("VelkaEngine.Rigidbody::get_isKinematic", rigidbodybindings::Body_GetIsKinematic)                                  \
    X("VelkaEngine.Rigidbody::set_isKinematic", rigidbodybindings::Body_SetIsKinematic)                                  \
    X("VelkaEngine.Rigidbody::get_freezeRotation", rigidbodybindings::Body_GetFreezeRotation)                            \
    X("VelkaEngine.Rigidbody::set_freezeRotation", rigidbodybindings::Body_SetFreezeRotation)                            \
    X("VelkaEngine.Rigidbody::get_constraints", rigidbodybindings::Body_GetConstraints)                                  \
    X("VelkaEngine.Rigidbody::set_constraints", rigidbodybindings::Body_SetConstraints)                                  \
    X("VelkaEngine.Rigidbody::get_collisionDetectionMode", rigidbodybindings::Body_GetCollisionDetectionMode)            \
    X("VelkaEngine.Rigidbody::set_collisionDetectionMode", rigidbodybindings::Body_SetCollisionDetectionMode)            \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddForce", rigidbodybindings::Body_AddForce)                                 \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce", rigidbodybindings::Body_AddRelativeForce)                 \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddTorque", rigidbodybindings::Body_AddTorque)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", rigidbodybindings::Body_AddRelativeTorque)               \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition", rigidbodybindings::Body_AddForceAtPosition)             \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce", rigidbodybindings::Body_AddExplosionForce)               \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds", rigidbodybindings::Body_ClosestPointOnBounds)         \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity", rigidbodybindings::Body_GetRelativePointVelocity) \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity", rigidbodybindings::Body_GetPointVelocity)                 \
    X("VelkaEngine.Rigidbody::INTERNAL_get_centerOfMass", rigidbodybindings::Body_GetCenterOfMass)                       \
    X("VelkaEngine.Rigidbody::INTERNAL_set_centerOfMass", rigidbodybindings::Body_SetCenterOfMass)                       \
    X("VelkaEngine.Rigidbody::INTERNAL_get_worldCenterOfMass", rigidbodybindings::Body_GetWorldCenterOfMass)             \
    X("VelkaEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation", rigidbodybindings::Body_GetInertiaTensorRotation)     \
    X("VelkaEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation", rigidbodybindings::Body_SetInertiaTensorRotation)     \
    X("VelkaEngine.Rigidbody::INTERNAL_get_inertiaTensor", rigidbodybindings::Body_GetInertiaTensor)                     \
    X("VelkaEngine.Rigidbody::INTERNAL_set_inertiaTensor", rigidbodybindings::Body_SetInertiaTensor)                     \
    X("VelkaEngine.Rigidbody::get_detectCollisions", rigidbodybindings::Body_GetDetectCollisions)                        \
    X("VelkaEngine.Rigidbody::set_detectCollisions", rigidbodybindings::Body_SetDetectCollisions)                        \
    X("VelkaEngine.Rigidbody::get_useConeFriction", rigidbodybindings::Body_GetFalse)                                    \
    X("VelkaEngine.Rigidbody::set_useConeFriction", rigidbodybindings::Body_IgnoreBool)                                  \
    X("VelkaEngine.Rigidbody::INTERNAL_get_position", rigidbodybindings::Body_GetPosition)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_set_position", rigidbodybindings::Body_SetPosition)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_get_rotation", rigidbodybindings::Body_GetRotation)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_set_rotation", rigidbodybindings::Body_SetRotation)                               \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_MovePosition", rigidbodybindings::Body_MovePosition)                         \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_MoveRotation", rigidbodybindings::Body_MoveRotation)                         \
    X("VelkaEngine.Rigidbody::get_interpolation", rigidbodybindings::Body_GetInterpolation)                              \
    X("VelkaEngine.Rigidbody::set_interpolation", rigidbodybindings::Body_SetInterpolation)                              \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_Sleep", rigidbodybindings::Body_Sleep)                                       \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_IsSleeping", rigidbodybindings::Body_IsSleeping)                             \
    X("VelkaEngine.Rigidbody::INTERNAL_CALL_WakeUp", rigidbodybindings::Body_WakeUp)                                     \
    X("VelkaEngine.Rigidbody::get_solverIterationCount", rigidbodybindings::Body_GetSolverIterationCount)                \
    X("VelkaEngine.Rigidbody::set_solverIterationCount", rigidbodybindings::Body_SetSolverIterationCount)                \
    X("VelkaEngine.Rigidbody::get_sleepVelocity", rigidbodybindings::Body_GetZero)                                       \
    X("VelkaEngine.Rigidbody::set_sleepVelocity", rigidbodybindings::Body_IgnoreFloat)                                   \
    X("VelkaEngine.Rigidbody::get_sleepAngularVelocity", rigidbodybindings::Body_GetZero)                                \
    X("VelkaEngine.Rigidbody::set_sleepAngularVelocity", rigidbodybindings::Body_IgnoreFloat)                            \
    X("VelkaEngine.Rigidbody::get_sleepThreshold", rigidbodybindings::Body_GetSleepThreshold)                            \
    X("VelkaEngine.Rigidbody::set_sleepThreshold", rigidbodybindings::Body_SetSleepThreshold)                            \
    X("VelkaEngine.Rigidbody::get_maxAngularVelocity", rigidbodybindings::Body_GetMaxAngularVelocity)                    \
    X("VelkaEngine.Rigidbody::set_maxAngularVelocity", rigidbodybindings::Body_SetMaxAngularVelocity)                    \
    X("VelkaEngine.ConstantForce::INTERNAL_get_force", rigidbodybindings::Constant_GetForce)                             \
    X("VelkaEngine.ConstantForce::INTERNAL_set_force", rigidbodybindings::Constant_SetForce)                             \
    X("VelkaEngine.ConstantForce::INTERNAL_get_relativeForce", rigidbodybindings::Constant_GetRelativeForce)             \
    X("VelkaEngine.ConstantForce::INTERNAL_set_relativeForce", rigidbodybindings::Constant_SetRelativeForce)             \
    X("VelkaEngine.ConstantForce::INTERNAL_get_torque", rigidbodybindings::Constant_GetTorque)                           \
    X("VelkaEngine.ConstantForce::INTERNAL_set_torque", rigidbodybindings::Constant_SetTorque)                           \
    X("VelkaEngine.ConstantForce::INTERNAL_get_relativeTorque", rigidbodybindings::Constant_GetRelativeTorque)           \
    X("VelkaEngine.ConstantForce::INTERNAL_set_relativeTorque", rigidbodybindings::Constant_SetRelativeTorque)
// Hands the list over by name to build the kRigidbodyBindings table, so the list must still be
// defined at this point and can be dropped right after. A binding written above but left out of
// the list compiles without complaint and has no entry in this table.
VELKA_INTERNAL_CALL_TABLE(kRigidbodyBindings, VELKA_RIGIDBODY_BINDINGS_LIST)
#undef VELKA_RIGIDBODY_BINDINGS_LIST
