// The internal calls of WheelCollider.
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/WheelCollider.h"

// WheelCollider.
namespace wheelbindings
{
// Every binding resolves its managed object here before touching the component. Callers
// dereference the result without a null check, so they rely on this call raising instead of
// returning when there is no native wheel behind the object.
WheelCollider* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<WheelCollider>(self); }

// The scripts' struct: five floats in the stored order.
struct ScriptFrictionCurve
{
    // The order is part of the contract with the scripts: the bindings read and write this struct
    // straight through a pointer from managed code. Because all five are floats, swapping two
    // would still compile and would silently exchange, say, a slip with a value.
    float extremumSlip, extremumValue, asymptoteSlip, asymptoteValue, stiffness;
};
// Five floats of 4 bytes give 20, and JointSpring must be 12. These catch a field added or
// removed, or padding, but not a changed order. JointSpring needs its own check because it crosses
// to the scripts directly, without a mirror struct.
static_assert(sizeof(ScriptFrictionCurve) == 20);
static_assert(sizeof(JointSpring) == 12);

// Initialization is by position, so the list must follow the declaration order of
// WheelFrictionCurve. Copying member by member keeps the native curve's layout independent of the
// bytes the scripts see. The numbers pass through unchecked.
WheelFrictionCurve FromScript(const ScriptFrictionCurve& c)
{
    return WheelFrictionCurve{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}
ScriptFrictionCurve ToScript(const WheelFrictionCurve& c)
{
    return ScriptFrictionCurve{c.extremumSlip, c.extremumValue, c.asymptoteSlip, c.asymptoteValue, c.stiffness};
}

// Structs cross through a pointer, plain numbers by value. The pointer is used without a check, so
// the managed side has to pass valid storage.
void GetCenter(MonoObject* self, Vector3f* value) { *value = Self(self)->GetCenter(); }
void SetCenter(MonoObject* self, const Vector3f* value) { Self(self)->SetCenter(*value); }
float GetRadius(MonoObject* self) { return Self(self)->GetRadius(); }
void SetRadius(MonoObject* self, float value) { Self(self)->SetRadius(value); }
// Copies the native struct as it is into the caller's 12 bytes, which is why its size is asserted
// above.
void GetSpring(MonoObject* self, JointSpring* value) { *value = Self(self)->GetSuspensionSpring(); }
void SetSpring(MonoObject* self, const JointSpring* value) { Self(self)->SetSuspensionSpring(*value); }
float GetSuspensionDistance(MonoObject* self) { return Self(self)->GetSuspensionDistance(); }
void SetSuspensionDistance(MonoObject* self, float value) { Self(self)->SetSuspensionDistance(value); }
float GetForceAppPointDistance(MonoObject* self) { return Self(self)->GetForceAppPointDistance(); }
void SetForceAppPointDistance(MonoObject* self, float value) { Self(self)->SetForceAppPointDistance(value); }
float GetMass(MonoObject* self) { return Self(self)->GetMass(); }
// The value is forwarded as received. Any limit is applied in the component's setter, so a script
// should read the property back to learn what was kept.
void SetMass(MonoObject* self, float value) { Self(self)->SetMass(value); }
float GetDampingRate(MonoObject* self) { return Self(self)->GetWheelDampingRate(); }
void SetDampingRate(MonoObject* self, float value) { Self(self)->SetWheelDampingRate(value); }
void GetForward(MonoObject* self, ScriptFrictionCurve* value) { *value = ToScript(Self(self)->GetForwardFriction()); }
// The curve is replaced as a whole. A script that wants to change one number has to read the
// curve, edit its copy and assign it back.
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
// The two step counts are adjacent ints, so exchanging them would compile; the order is below the
// threshold, then above it, as in the component's method.
void ConfigureVehicleSubsteps(MonoObject* self, float threshold, int below, int above)
{
    Self(self)->ConfigureVehicleSubsteps(threshold, below, above);
}
// Both outputs are bound to references, so both pointers must be valid even if the script needs
// only one of them.
void GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation) { Self(self)->GetWorldPose(*position, *rotation); }

// The managed WheelHit's fields, found by name in the runtime's layout: the
// collider reference follows fifteen floats, where a 64-bit runtime may pad.
struct WheelHitLayout
{
    // Doubles as the cache key: LayoutOf compares it with the class it has just looked up, and
    // null means no lookup has succeeded yet.
    MonoClass* klass = nullptr;
    // With -1 here no field can pass the check in Complete(), so a layout that was never filled is
    // refused.
    int size = -1;
    int point = -1, normal = -1, forwardDir = -1, sidewaysDir = -1, force = -1, forwardSlip = -1, sidewaysSlip = -1, collider = -1;
    // Every field present and inside the managed value.
    bool Complete() const
    {
        // Tests both ends: a missing field has offset -1 and fails the first half. For a collider
        // of 8 bytes at offset 64, a value of 72 bytes passes (64 + 8 = 72), while one of 68 bytes
        // fails and would have been written past its end.
        auto inside = [this](int offset, int width) { return offset >= 0 && offset + width <= size; };
        return inside(point, 12) && inside(normal, 12) && inside(forwardDir, 12) && inside(sidewaysDir, 12) && inside(force, 4) &&
               inside(forwardSlip, 4) && inside(sidewaysSlip, 4) && inside(collider, int(sizeof(void*)));
    }
};
// Returns one static layout shared by all wheels and filled on first use. Until a lookup succeeds
// the caller gets the defaults, which Complete() rejects. There is no lock, so calls must stay on
// one thread.
const WheelHitLayout& LayoutOf(MonoObject* self)
{
    static WheelHitLayout layout;
    MonoClass* own = scripting_object_get_class(self);
    // Searches the image that holds the wheel's own managed class, so the struct found belongs to
    // the same loaded assembly as the caller.
    MonoClass* klass = own != nullptr ? scripting_class_from_name(scripting_class_get_image(own), "VelkaEngine", "WheelHit") : nullptr;
    if (klass == nullptr || klass == layout.klass)
        return layout;
    // A reloaded domain brings a new class: its offsets are read again.
    auto offset = [klass](const char* name) {
        MonoClassField* field = scripting_class_get_field_from_name(klass, name);
        // The runtime counts field offsets from the start of a boxed object, but the script passes
        // a pointer to the bare value, so the header is taken off. With a 16-byte header, a field
        // reported at 28 lies at 12.
        return field != nullptr ? scripting_field_get_offset(field) - kMonoObjectHeaderSize : -1;
    };
    // Stored before the fields are looked up, so a class that lacks a field is remembered too and
    // is not searched again on each call.
    layout.klass = klass;
    uint32_t alignment = 0;
    layout.size = monoapi::mono_class_value_size(klass, &alignment);
    // These strings must match the managed field names. Renaming one there leaves its offset at
    // -1, and GetGroundHit then returns false for every hit.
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
    // Filled natively first, so nothing reaches the script's record until both the hit and the
    // layout have been accepted.
    WheelHit hit;
    if (!Self(self)->GetGroundHit(hit))
        return false;
    const WheelHitLayout& layout = LayoutOf(self);
    // A layout that does not match also reports false, so a script cannot tell it from a wheel in
    // the air.
    if (!layout.Complete())
        return false;
    // The sizes copied here must agree with the widths tested in Complete(), 12 for a vector and 4
    // for a float, or the bounds check no longer covers the writes.
    std::memcpy(out + layout.point, &hit.point, sizeof(Vector3f));
    std::memcpy(out + layout.normal, &hit.normal, sizeof(Vector3f));
    std::memcpy(out + layout.forwardDir, &hit.forwardDir, sizeof(Vector3f));
    std::memcpy(out + layout.sidewaysDir, &hit.sidewaysDir, sizeof(Vector3f));
    std::memcpy(out + layout.force, &hit.force, sizeof(float));
    std::memcpy(out + layout.forwardSlip, &hit.forwardSlip, sizeof(float));
    std::memcpy(out + layout.sidewaysSlip, &hit.sidewaysSlip, sizeof(float));
    // The reference goes through the collector's store call, not memcpy, because the record may
    // lie in managed memory and the collector has to learn of the new reference. A hit without a
    // collider stores null, which also clears whatever a reused record held.
    scripting_gc_store_object(out + layout.collider, hit.collider != nullptr ? Scripting::ScriptingWrapperFor(hit.collider) : nullptr);
    return true;
}
} // namespace wheelbindings

// Each row ties a managed method's full name to its function. The name is only a string, so the
// compiler cannot notice a misspelling or a signature that differs from the managed declaration. A
// row added at the end needs a backslash on the row before it.
#define VELKA_WHEEL_COLLIDER_BINDINGS_LIST(X)                                                          \
    X("VelkaEngine.WheelCollider::INTERNAL_get_center", wheelbindings::GetCenter)                      \
    X("VelkaEngine.WheelCollider::INTERNAL_set_center", wheelbindings::SetCenter)                      \
    X("VelkaEngine.WheelCollider::get_radius", wheelbindings::GetRadius)                               \
    X("VelkaEngine.WheelCollider::set_radius", wheelbindings::SetRadius)                               \
    X("VelkaEngine.WheelCollider::get_suspensionDistance", wheelbindings::GetSuspensionDistance)       \
    X("VelkaEngine.WheelCollider::set_suspensionDistance", wheelbindings::SetSuspensionDistance)       \
    X("VelkaEngine.WheelCollider::INTERNAL_get_suspensionSpring", wheelbindings::GetSpring)            \
    X("VelkaEngine.WheelCollider::INTERNAL_set_suspensionSpring", wheelbindings::SetSpring)            \
    X("VelkaEngine.WheelCollider::get_forceAppPointDistance", wheelbindings::GetForceAppPointDistance) \
    X("VelkaEngine.WheelCollider::set_forceAppPointDistance", wheelbindings::SetForceAppPointDistance) \
    X("VelkaEngine.WheelCollider::get_mass", wheelbindings::GetMass)                                   \
    X("VelkaEngine.WheelCollider::set_mass", wheelbindings::SetMass)                                   \
    X("VelkaEngine.WheelCollider::get_wheelDampingRate", wheelbindings::GetDampingRate)                \
    X("VelkaEngine.WheelCollider::set_wheelDampingRate", wheelbindings::SetDampingRate)                \
    X("VelkaEngine.WheelCollider::INTERNAL_get_forwardFriction", wheelbindings::GetForward)            \
    X("VelkaEngine.WheelCollider::INTERNAL_set_forwardFriction", wheelbindings::SetForward)            \
    X("VelkaEngine.WheelCollider::INTERNAL_get_sidewaysFriction", wheelbindings::GetSideways)          \
    X("VelkaEngine.WheelCollider::INTERNAL_set_sidewaysFriction", wheelbindings::SetSideways)          \
    X("VelkaEngine.WheelCollider::get_motorTorque", wheelbindings::GetMotorTorque)                     \
    X("VelkaEngine.WheelCollider::set_motorTorque", wheelbindings::SetMotorTorque)                     \
    X("VelkaEngine.WheelCollider::get_brakeTorque", wheelbindings::GetBrakeTorque)                     \
    X("VelkaEngine.WheelCollider::set_brakeTorque", wheelbindings::SetBrakeTorque)                     \
    X("VelkaEngine.WheelCollider::get_steerAngle", wheelbindings::GetSteerAngle)                       \
    X("VelkaEngine.WheelCollider::set_steerAngle", wheelbindings::SetSteerAngle)                       \
    X("VelkaEngine.WheelCollider::get_isGrounded", wheelbindings::GetIsGrounded)                       \
    X("VelkaEngine.WheelCollider::ConfigureVehicleSubsteps", wheelbindings::ConfigureVehicleSubsteps)  \
    X("VelkaEngine.WheelCollider::get_sprungMass", wheelbindings::GetSprungMass)                       \
    X("VelkaEngine.WheelCollider::GetGroundHit", wheelbindings::GetGroundHit)                          \
    X("VelkaEngine.WheelCollider::GetWorldPose", wheelbindings::GetWorldPose)                          \
    X("VelkaEngine.WheelCollider::get_rpm", wheelbindings::GetRpm)
// Expands the list into the table, so it has to come before the #undef that drops the macro.
VELKA_INTERNAL_CALL_TABLE(kWheelColliderBindings, VELKA_WHEEL_COLLIDER_BINDINGS_LIST)
#undef VELKA_WHEEL_COLLIDER_BINDINGS_LIST
