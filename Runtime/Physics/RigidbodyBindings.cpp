// The internal calls of the scripts' Rigidbody and ConstantForce.
// Registered by the physics module's internal-call callback.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"

// A named namespace: the unity build joins this file with the others.
namespace rigidbodybindings
{
template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

float Body_GetMass(MonoObject* self) { return Self<Rigidbody>(self)->GetMass(); }
void Body_SetMass(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMass(value); }
float Body_GetDrag(MonoObject* self) { return Self<Rigidbody>(self)->GetDrag(); }
void Body_SetDrag(MonoObject* self, float value) { Self<Rigidbody>(self)->SetDrag(value); }
float Body_GetAngularDrag(MonoObject* self) { return Self<Rigidbody>(self)->GetAngularDrag(); }
void Body_SetAngularDrag(MonoObject* self, float value) { Self<Rigidbody>(self)->SetAngularDrag(value); }
float Body_GetMaxAngularVelocity(MonoObject* self) { return Self<Rigidbody>(self)->GetMaxAngularVelocity(); }
void Body_SetMaxAngularVelocity(MonoObject* self, float value) { Self<Rigidbody>(self)->SetMaxAngularVelocity(value); }
float Body_GetSleepThreshold(MonoObject* self) { return Self<Rigidbody>(self)->GetSleepThreshold(); }
void Body_SetSleepThreshold(MonoObject* self, float value) { Self<Rigidbody>(self)->SetSleepThreshold(value); }
int Body_GetSolverIterationCount(MonoObject* self) { return Self<Rigidbody>(self)->GetSolverIterationCount(); }
void Body_SetSolverIterationCount(MonoObject* self, int value) { Self<Rigidbody>(self)->SetSolverIterationCount(value); }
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
void Body_GetVelocity(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetVelocity(); }
void Body_SetVelocity(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetVelocity(*value); }
void Body_GetAngularVelocity(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetAngularVelocity(); }
void Body_SetAngularVelocity(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetAngularVelocity(*value); }
void Body_GetCenterOfMass(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetCenterOfMass(); }
void Body_SetCenterOfMass(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetCenterOfMass(*value); }
void Body_GetInertiaTensor(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetInertiaTensor(); }
void Body_SetInertiaTensor(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetInertiaTensor(*value); }
void Body_GetWorldCenterOfMass(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetWorldCenterOfMass(); }
void Body_GetPosition(MonoObject* self, Vector3f* value) { *value = Self<Rigidbody>(self)->GetPosition(); }
void Body_SetPosition(MonoObject* self, const Vector3f* value) { Self<Rigidbody>(self)->SetPosition(*value); }
void Body_GetInertiaTensorRotation(MonoObject* self, Quaternionf* value) { *value = Self<Rigidbody>(self)->GetInertiaTensorRotation(); }
void Body_SetInertiaTensorRotation(MonoObject* self, const Quaternionf* value) { Self<Rigidbody>(self)->SetInertiaTensorRotation(*value); }
void Body_GetRotation(MonoObject* self, Quaternionf* value) { *value = Self<Rigidbody>(self)->GetRotation(); }
void Body_SetRotation(MonoObject* self, const Quaternionf* value) { Self<Rigidbody>(self)->SetRotation(*value); }
void Body_MovePosition(MonoObject* self, const Vector3f* p) { Self<Rigidbody>(self)->MovePosition(*p); }
void Body_MoveRotation(MonoObject* self, const Quaternionf* q) { Self<Rigidbody>(self)->MoveRotation(*q); }
void Body_AddForce(MonoObject* self, const Vector3f* v, int mode) { Self<Rigidbody>(self)->AddForce(*v, mode); }
void Body_AddRelativeForce(MonoObject* self, const Vector3f* v, int mode) { Self<Rigidbody>(self)->AddRelativeForce(*v, mode); }
void Body_AddTorque(MonoObject* self, const Vector3f* v, int mode) { Self<Rigidbody>(self)->AddTorque(*v, mode); }
void Body_AddRelativeTorque(MonoObject* self, const Vector3f* v, int mode) { Self<Rigidbody>(self)->AddRelativeTorque(*v, mode); }
void Body_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Self<Rigidbody>(self)->AddForceAtPosition(*force, *position, mode);
}
void Body_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwards, int mode)
{
    Self<Rigidbody>(self)->AddExplosionForce(force, *position, radius, upwards, mode);
}
void Body_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->GetPointVelocity(*point);
}
void Body_GetRelativePointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->GetRelativePointVelocity(*point);
}
void Body_ClosestPointOnBounds(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Self<Rigidbody>(self)->ClosestPointOnBounds(*point);
}
void Body_SetDensity(MonoObject* self, float density) { Self<Rigidbody>(self)->SetDensity(density); }
void Body_Sleep(MonoObject* self) { Self<Rigidbody>(self)->Sleep(); }
void Body_WakeUp(MonoObject* self) { Self<Rigidbody>(self)->WakeUp(); }
bool Body_IsSleeping(MonoObject* self) { return Self<Rigidbody>(self)->IsSleeping(); }
float Body_GetZero(MonoObject*) { return 0.0f; }
void Body_IgnoreFloat(MonoObject*, float) {}
bool Body_GetFalse(MonoObject*) { return false; }
void Body_IgnoreBool(MonoObject*, bool) {}

void Constant_GetForce(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetForce(); }
void Constant_SetForce(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetForce(*value); }
void Constant_GetRelativeForce(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetRelativeForce(); }
void Constant_SetRelativeForce(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetRelativeForce(*value); }
void Constant_GetTorque(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetTorque(); }
void Constant_SetTorque(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetTorque(*value); }
void Constant_GetRelativeTorque(MonoObject* self, Vector3f* value) { *value = Self<ConstantForce>(self)->GetRelativeTorque(); }
void Constant_SetRelativeTorque(MonoObject* self, const Vector3f* value) { Self<ConstantForce>(self)->SetRelativeTorque(*value); }
} // namespace rigidbodybindings

void RegisterRigidbodyInternalCalls()
{
    using namespace rigidbodybindings;
    RegisterInternalCall("VelkaEngine.Rigidbody::get_mass", &Body_GetMass);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_mass", &Body_SetMass);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_drag", &Body_GetDrag);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_drag", &Body_SetDrag);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_angularDrag", &Body_GetAngularDrag);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_angularDrag", &Body_SetAngularDrag);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_maxAngularVelocity", &Body_GetMaxAngularVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_maxAngularVelocity", &Body_SetMaxAngularVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_sleepThreshold", &Body_GetSleepThreshold);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_sleepThreshold", &Body_SetSleepThreshold);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_solverIterationCount", &Body_GetSolverIterationCount);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_solverIterationCount", &Body_SetSolverIterationCount);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_constraints", &Body_GetConstraints);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_constraints", &Body_SetConstraints);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_collisionDetectionMode", &Body_GetCollisionDetectionMode);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_collisionDetectionMode", &Body_SetCollisionDetectionMode);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_interpolation", &Body_GetInterpolation);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_interpolation", &Body_SetInterpolation);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_useGravity", &Body_GetUseGravity);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_useGravity", &Body_SetUseGravity);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_isKinematic", &Body_GetIsKinematic);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_isKinematic", &Body_SetIsKinematic);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_freezeRotation", &Body_GetFreezeRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_freezeRotation", &Body_SetFreezeRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_detectCollisions", &Body_GetDetectCollisions);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_detectCollisions", &Body_SetDetectCollisions);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_velocity", &Body_GetVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_velocity", &Body_SetVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_angularVelocity", &Body_GetAngularVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_angularVelocity", &Body_SetAngularVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_centerOfMass", &Body_GetCenterOfMass);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_centerOfMass", &Body_SetCenterOfMass);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_inertiaTensor", &Body_GetInertiaTensor);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_inertiaTensor", &Body_SetInertiaTensor);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_worldCenterOfMass", &Body_GetWorldCenterOfMass);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_position", &Body_GetPosition);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_position", &Body_SetPosition);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation", &Body_GetInertiaTensorRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation", &Body_SetInertiaTensorRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_get_rotation", &Body_GetRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_set_rotation", &Body_SetRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_MovePosition", &Body_MovePosition);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_MoveRotation", &Body_MoveRotation);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_AddForce", &Body_AddForce);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce", &Body_AddRelativeForce);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_AddTorque", &Body_AddTorque);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", &Body_AddRelativeTorque);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition", &Body_AddForceAtPosition);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce", &Body_AddExplosionForce);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity", &Body_GetPointVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity", &Body_GetRelativePointVelocity);
    RegisterInternalCall("VelkaEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds", &Body_ClosestPointOnBounds);
    RegisterInternalCall("VelkaEngine.Rigidbody::SetDensity", &Body_SetDensity);
    RegisterInternalCall("VelkaEngine.Rigidbody::Sleep", &Body_Sleep);
    RegisterInternalCall("VelkaEngine.Rigidbody::WakeUp", &Body_WakeUp);
    RegisterInternalCall("VelkaEngine.Rigidbody::IsSleeping", &Body_IsSleeping);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_sleepVelocity", &Body_GetZero);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_sleepVelocity", &Body_IgnoreFloat);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_sleepAngularVelocity", &Body_GetZero);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_sleepAngularVelocity", &Body_IgnoreFloat);
    RegisterInternalCall("VelkaEngine.Rigidbody::get_useConeFriction", &Body_GetFalse);
    RegisterInternalCall("VelkaEngine.Rigidbody::set_useConeFriction", &Body_IgnoreBool);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_get_force", &Constant_GetForce);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_set_force", &Constant_SetForce);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_get_relativeForce", &Constant_GetRelativeForce);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_set_relativeForce", &Constant_SetRelativeForce);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_get_torque", &Constant_GetTorque);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_set_torque", &Constant_SetTorque);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_get_relativeTorque", &Constant_GetRelativeTorque);
    RegisterInternalCall("VelkaEngine.ConstantForce::INTERNAL_set_relativeTorque", &Constant_SetRelativeTorque);
}
