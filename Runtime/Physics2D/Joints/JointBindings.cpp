// The internal calls of "VelkaEngine.Joint2D", "VelkaEngine.AnchoredJoint2D"
// and the five joints. Motor, limit and suspension records cross as their
// managed value types, field for field; angles and speeds in degrees.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Physics2DBindingCalls.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

// A named namespace: the unity build joins this file with the others.
namespace jointbindings
{
using physics2dcalls::Get;
using physics2dcalls::Self;
using physics2dcalls::Set;
// Records and vectors cross by reference.
template<class T, class V, const V& (T::*get)() const>
void GetRecord(MonoObject* self, V* out)
{
    *out = (Self<T>(self)->*get)();
}
template<class T, class V, void (T::*set)(const V&)>
void SetRecord(MonoObject* self, const V* value)
{
    (Self<T>(self)->*set)(*value);
}
template<class T, float (T::*get)(float) const>
float TimedValue(MonoObject* self, float timeStep)
{
    return (Self<T>(self)->*get)(timeStep);
}

MonoObject* GetConnectedBody(MonoObject* self)
{
    Rigidbody2D* body = Self<Joint2D>(self)->GetConnectedBodyReference();
    return body != nullptr ? Scripting::ScriptingWrapperFor(body) : nullptr;
}
void SetConnectedBody(MonoObject* self, MonoObject* body)
{
    Joint2D* joint = Self<Joint2D>(self);
    auto* native = body != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(body)) : nullptr;
    joint->SetConnectedBody(PPtr<Rigidbody2D>(native != nullptr ? native->GetInstanceID() : 0));
}
void GetAnchor(MonoObject* self, Vector2f* out) { *out = Self<AnchoredJoint2D>(self)->GetAnchor(); }
void SetAnchor(MonoObject* self, const Vector2f* value) { Self<AnchoredJoint2D>(self)->SetAnchor(*value); }
void GetConnectedAnchor(MonoObject* self, Vector2f* out) { *out = Self<AnchoredJoint2D>(self)->GetConnectedAnchor(); }
void SetConnectedAnchor(MonoObject* self, const Vector2f* value) { Self<AnchoredJoint2D>(self)->SetConnectedAnchor(*value); }
void ReactionForce(MonoObject* self, float timeStep, Vector2f* out) { *out = Self<Joint2D>(self)->GetReactionForce(timeStep); }
float ReactionTorque(MonoObject* self, float timeStep) { return Self<Joint2D>(self)->GetReactionTorque(timeStep); }

struct InternalCallRow
{
    const char* name;
    const void* function;
};
#define VELKA_JOINT_ROW(managed, function)                                 \
    {                                                                      \
        "VelkaEngine." managed, reinterpret_cast<const void*>(&(function)) \
    }
#define VELKA_JOINT_PROPERTY(Class, managed, Type, Name)                             \
    VELKA_JOINT_ROW(#Class "::get_" managed, (Get<Class, Type, &Class::Get##Name>)), \
        VELKA_JOINT_ROW(#Class "::set_" managed, (Set<Class, Type, &Class::Set##Name>))
#define VELKA_JOINT_RECORD(Class, managed, Type, Name)                                              \
    VELKA_JOINT_ROW(#Class "::INTERNAL_get_" managed, (GetRecord<Class, Type, &Class::Get##Name>)), \
        VELKA_JOINT_ROW(#Class "::INTERNAL_set_" managed, (SetRecord<Class, Type, &Class::Set##Name>))
#define VELKA_JOINT_REACTIONS(Class)                                                        \
    VELKA_JOINT_ROW(#Class "::" #Class "_CUSTOM_INTERNAL_GetReactionForce", ReactionForce), \
        VELKA_JOINT_ROW(#Class "::INTERNAL_CALL_GetReactionTorque", ReactionTorque)
const InternalCallRow kJointCalls[] = {
    VELKA_JOINT_ROW("Joint2D::get_connectedBody", GetConnectedBody),
    VELKA_JOINT_ROW("Joint2D::set_connectedBody", SetConnectedBody),
    VELKA_JOINT_PROPERTY(Joint2D, "enableCollision", bool, EnableCollision),
    VELKA_JOINT_ROW("AnchoredJoint2D::INTERNAL_get_anchor", GetAnchor),
    VELKA_JOINT_ROW("AnchoredJoint2D::INTERNAL_set_anchor", SetAnchor),
    VELKA_JOINT_ROW("AnchoredJoint2D::INTERNAL_get_connectedAnchor", GetConnectedAnchor),
    VELKA_JOINT_ROW("AnchoredJoint2D::INTERNAL_set_connectedAnchor", SetConnectedAnchor),
    VELKA_JOINT_PROPERTY(SpringJoint2D, "distance", float, Distance),
    VELKA_JOINT_PROPERTY(SpringJoint2D, "dampingRatio", float, DampingRatio),
    VELKA_JOINT_PROPERTY(SpringJoint2D, "frequency", float, Frequency),
    VELKA_JOINT_REACTIONS(SpringJoint2D),
    VELKA_JOINT_PROPERTY(DistanceJoint2D, "distance", float, Distance),
    VELKA_JOINT_PROPERTY(DistanceJoint2D, "maxDistanceOnly", bool, MaxDistanceOnly),
    VELKA_JOINT_REACTIONS(DistanceJoint2D),
    VELKA_JOINT_PROPERTY(HingeJoint2D, "useMotor", bool, UseMotor),
    VELKA_JOINT_PROPERTY(HingeJoint2D, "useLimits", bool, UseLimits),
    VELKA_JOINT_RECORD(HingeJoint2D, "motor", JointMotor2D, Motor),
    VELKA_JOINT_RECORD(HingeJoint2D, "limits", JointAngleLimits2D, Limits),
    VELKA_JOINT_ROW("HingeJoint2D::get_limitState", (Get<HingeJoint2D, int, &HingeJoint2D::GetLimitState>)),
    VELKA_JOINT_ROW("HingeJoint2D::get_referenceAngle", (Get<HingeJoint2D, float, &HingeJoint2D::GetReferenceAngle>)),
    VELKA_JOINT_ROW("HingeJoint2D::get_jointAngle", (Get<HingeJoint2D, float, &HingeJoint2D::GetJointAngle>)),
    VELKA_JOINT_ROW("HingeJoint2D::get_jointSpeed", (Get<HingeJoint2D, float, &HingeJoint2D::GetJointSpeed>)),
    VELKA_JOINT_REACTIONS(HingeJoint2D),
    VELKA_JOINT_ROW("HingeJoint2D::INTERNAL_CALL_GetMotorTorque", (TimedValue<HingeJoint2D, &HingeJoint2D::GetMotorTorque>)),
    VELKA_JOINT_PROPERTY(SliderJoint2D, "angle", float, Angle),
    VELKA_JOINT_PROPERTY(SliderJoint2D, "useMotor", bool, UseMotor),
    VELKA_JOINT_PROPERTY(SliderJoint2D, "useLimits", bool, UseLimits),
    VELKA_JOINT_RECORD(SliderJoint2D, "motor", JointMotor2D, Motor),
    VELKA_JOINT_RECORD(SliderJoint2D, "limits", JointTranslationLimits2D, Limits),
    VELKA_JOINT_ROW("SliderJoint2D::get_limitState", (Get<SliderJoint2D, int, &SliderJoint2D::GetLimitState>)),
    VELKA_JOINT_ROW("SliderJoint2D::get_referenceAngle", (Get<SliderJoint2D, float, &SliderJoint2D::GetReferenceAngle>)),
    VELKA_JOINT_ROW("SliderJoint2D::get_jointTranslation", (Get<SliderJoint2D, float, &SliderJoint2D::GetJointTranslation>)),
    VELKA_JOINT_ROW("SliderJoint2D::get_jointSpeed", (Get<SliderJoint2D, float, &SliderJoint2D::GetJointSpeed>)),
    VELKA_JOINT_ROW("SliderJoint2D::INTERNAL_CALL_GetMotorForce", (TimedValue<SliderJoint2D, &SliderJoint2D::GetMotorForce>)),
    VELKA_JOINT_RECORD(WheelJoint2D, "suspension", JointSuspension2D, Suspension),
    VELKA_JOINT_PROPERTY(WheelJoint2D, "useMotor", bool, UseMotor),
    VELKA_JOINT_RECORD(WheelJoint2D, "motor", JointMotor2D, Motor),
    VELKA_JOINT_ROW("WheelJoint2D::get_jointTranslation", (Get<WheelJoint2D, float, &WheelJoint2D::GetJointTranslation>)),
    VELKA_JOINT_ROW("WheelJoint2D::get_jointSpeed", (Get<WheelJoint2D, float, &WheelJoint2D::GetJointSpeed>)),
    VELKA_JOINT_ROW("WheelJoint2D::INTERNAL_CALL_GetMotorTorque", (TimedValue<WheelJoint2D, &WheelJoint2D::GetMotorTorque>)),
};
#undef VELKA_JOINT_ROW
#undef VELKA_JOINT_PROPERTY
#undef VELKA_JOINT_RECORD
#undef VELKA_JOINT_REACTIONS
static_assert(sizeof(JointMotor2D) == 8 && sizeof(JointAngleLimits2D) == 8 && sizeof(JointTranslationLimits2D) == 8 &&
                  sizeof(JointSuspension2D) == 12,
              "the records cross as the managed value types");
} // namespace jointbindings

void RegisterJoint2DInternalCalls()
{
    for (const jointbindings::InternalCallRow& row : jointbindings::kJointCalls)
        RegisterInternalCall(row.name, row.function);
}
