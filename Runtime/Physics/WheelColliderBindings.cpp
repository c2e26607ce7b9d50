// The internal calls of the scripts' WheelCollider. Registered by the
// physics module's internal-call callback.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/WheelCollider.h"

// A named namespace: the unity build joins this file with the others.
namespace wheelbindings
{
WheelCollider* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<WheelCollider>(self); }

// The scripts' struct: five floats in the stored order.
struct ScriptFrictionCurve
{
    float extremumSlip, extremumValue, asymptoteSlip, asymptoteValue, stiffness;
};
static_assert(sizeof(ScriptFrictionCurve) == 20);
static_assert(sizeof(JointSpring) == 12);

WheelFrictionCurve FromScript(const ScriptFrictionCurve& c)
{
    return WheelFrictionCurve{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}
ScriptFrictionCurve ToScript(const WheelFrictionCurve& c)
{
    return ScriptFrictionCurve{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}

void GetCenter(MonoObject* self, Vector3f* value) { *value = Self(self)->GetCenter(); }
void SetCenter(MonoObject* self, const Vector3f* value) { Self(self)->SetCenter(*value); }
float GetRadius(MonoObject* self) { return Self(self)->GetRadius(); }
void SetRadius(MonoObject* self, float value) { Self(self)->SetRadius(value); }
void GetSpring(MonoObject* self, JointSpring* value) { *value = Self(self)->GetSuspensionSpring(); }
void SetSpring(MonoObject* self, const JointSpring* value) { Self(self)->SetSuspensionSpring(*value); }
float GetSuspensionDistance(MonoObject* self) { return Self(self)->GetSuspensionDistance(); }
void SetSuspensionDistance(MonoObject* self, float value) { Self(self)->SetSuspensionDistance(value); }
float GetForceAppPointDistance(MonoObject* self) { return Self(self)->GetForceAppPointDistance(); }
void SetForceAppPointDistance(MonoObject* self, float value) { Self(self)->SetForceAppPointDistance(value); }
float GetMass(MonoObject* self) { return Self(self)->GetMass(); }
void SetMass(MonoObject* self, float value) { Self(self)->SetMass(value); }
float GetDampingRate(MonoObject* self) { return Self(self)->GetWheelDampingRate(); }
void SetDampingRate(MonoObject* self, float value) { Self(self)->SetWheelDampingRate(value); }
void GetForward(MonoObject* self, ScriptFrictionCurve* value) { *value = ToScript(Self(self)->GetForwardFriction()); }
void SetForward(MonoObject* self, const ScriptFrictionCurve* value) { Self(self)->SetForwardFriction(FromScript(*value)); }
void GetSideways(MonoObject* self, ScriptFrictionCurve* value) { *value = ToScript(Self(self)->GetSidewaysFriction()); }
void SetSideways(MonoObject* self, const ScriptFrictionCurve* value) { Self(self)->SetSidewaysFriction(FromScript(*value)); }
float GetMotorTorque(MonoObject* self) { return Self(self)->GetMotorTorque(); }
void SetMotorTorque(MonoObject* self, float value) { Self(self)->SetMotorTorque(value); }
float GetBrakeTorque(MonoObject* self) { return Self(self)->GetBrakeTorque(); }
void SetBrakeTorque(MonoObject* self, float value) { Self(self)->SetBrakeTorque(value); }
float GetSteerAngle(MonoObject* self) { return Self(self)->GetSteerAngle(); }
void SetSteerAngle(MonoObject* self, float value) { Self(self)->SetSteerAngle(value); }
bool GetIsGrounded(MonoObject* self) { return Self(self)->IsGrounded(); }
float GetRpm(MonoObject* self) { return Self(self)->GetRpm(); }
float GetSprungMass(MonoObject* self) { return Self(self)->GetSprungMass(); }
void ConfigureVehicleSubsteps(MonoObject* self, float threshold, int below, int above)
{
    Self(self)->ConfigureVehicleSubsteps(threshold, below, above);
}
void GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation) { Self(self)->GetWorldPose(*position, *rotation); }
} // namespace wheelbindings

void RegisterWheelColliderInternalCalls()
{
    using namespace wheelbindings;
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_get_center", &GetCenter);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_set_center", &SetCenter);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_radius", &GetRadius);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_radius", &SetRadius);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_get_suspensionSpring", &GetSpring);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_set_suspensionSpring", &SetSpring);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_suspensionDistance", &GetSuspensionDistance);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_suspensionDistance", &SetSuspensionDistance);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_forceAppPointDistance", &GetForceAppPointDistance);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_forceAppPointDistance", &SetForceAppPointDistance);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_mass", &GetMass);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_mass", &SetMass);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_wheelDampingRate", &GetDampingRate);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_wheelDampingRate", &SetDampingRate);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_get_forwardFriction", &GetForward);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_set_forwardFriction", &SetForward);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_get_sidewaysFriction", &GetSideways);
    RegisterInternalCall("VelkaEngine.WheelCollider::INTERNAL_set_sidewaysFriction", &SetSideways);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_motorTorque", &GetMotorTorque);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_motorTorque", &SetMotorTorque);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_brakeTorque", &GetBrakeTorque);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_brakeTorque", &SetBrakeTorque);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_steerAngle", &GetSteerAngle);
    RegisterInternalCall("VelkaEngine.WheelCollider::set_steerAngle", &SetSteerAngle);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_isGrounded", &GetIsGrounded);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_rpm", &GetRpm);
    RegisterInternalCall("VelkaEngine.WheelCollider::get_sprungMass", &GetSprungMass);
    RegisterInternalCall("VelkaEngine.WheelCollider::ConfigureVehicleSubsteps", &ConfigureVehicleSubsteps);
    RegisterInternalCall("VelkaEngine.WheelCollider::GetWorldPose", &GetWorldPose);
}
