// The internal calls of the scripts' WheelCollider. Registered by the
// physics module's internal-call callback.
#include <cstring>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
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

// The managed WheelHit's fields, found by name in the runtime's layout: the
// collider reference follows fifteen floats, where a 64-bit runtime may pad.
struct WheelHitLayout
{
    MonoClass* klass = nullptr;
    int point = -1, normal = -1, forwardDir = -1, sidewaysDir = -1, force = -1, forwardSlip = -1, sidewaysSlip = -1, collider = -1;
    bool Complete() const
    {
        return point >= 0 && normal >= 0 && forwardDir >= 0 && sidewaysDir >= 0 && force >= 0 && forwardSlip >= 0 && sidewaysSlip >= 0 &&
               collider >= 0;
    }
};
const WheelHitLayout& LayoutOf(MonoObject* self)
{
    static WheelHitLayout layout;
    MonoClass* own = scripting_object_get_class(self);
    MonoClass* klass = own != nullptr ? scripting_class_from_name(scripting_class_get_image(own), "VelkaEngine", "WheelHit") : nullptr;
    if (klass == nullptr || klass == layout.klass)
        return layout;
    // A reloaded domain brings a new class: its offsets are read again.
    auto offset = [klass](const char* name) {
        MonoClassField* field = scripting_class_get_field_from_name(klass, name);
        return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
    };
    layout.klass = klass;
    layout.point = offset("m_Point");
    layout.normal = offset("m_Normal");
    layout.forwardDir = offset("m_ForwardDir");
    layout.sidewaysDir = offset("m_SidewaysDir");
    layout.force = offset("m_Force");
    layout.forwardSlip = offset("m_ForwardSlip");
    layout.sidewaysSlip = offset("m_SidewaysSlip");
    layout.collider = offset("m_Collider");
    return layout;
}
// False (the record untouched) for a wheel without a vehicle or in the air.
bool GetGroundHit(MonoObject* self, char* out)
{
    WheelHit hit;
    if (!Self(self)->GetGroundHit(hit))
        return false;
    const WheelHitLayout& layout = LayoutOf(self);
    if (!layout.Complete())
        return false;
    std::memcpy(out + layout.point, &hit.point, sizeof(Vector3f));
    std::memcpy(out + layout.normal, &hit.normal, sizeof(Vector3f));
    std::memcpy(out + layout.forwardDir, &hit.forwardDir, sizeof(Vector3f));
    std::memcpy(out + layout.sidewaysDir, &hit.sidewaysDir, sizeof(Vector3f));
    std::memcpy(out + layout.force, &hit.force, sizeof(float));
    std::memcpy(out + layout.forwardSlip, &hit.forwardSlip, sizeof(float));
    std::memcpy(out + layout.sidewaysSlip, &hit.sidewaysSlip, sizeof(float));
    scripting_gc_store_object(out + layout.collider, hit.collider != nullptr ? Scripting::ScriptingWrapperFor(hit.collider) : nullptr);
    return true;
}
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
    RegisterInternalCall("VelkaEngine.WheelCollider::GetGroundHit", &GetGroundHit);
}
