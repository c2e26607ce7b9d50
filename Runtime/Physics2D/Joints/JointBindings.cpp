// The internal calls of "VelkaEngine.Joint2D" and "VelkaEngine.AnchoredJoint2D"
// that are more than a stored property; the module's table in
// Physics2DBindings.cpp holds the joints' properties. Motor, limit and
// suspension records cross as their managed value types, field for field;
// angles and speeds in degrees.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Physics2DBindingCalls.h"
#include "Runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

// A named namespace: the unity build joins this file with the others.
namespace jointbindings
{
using physics2dcalls::Self;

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

static_assert(sizeof(JointMotor2D) == 8 && sizeof(JointAngleLimits2D) == 8 && sizeof(JointTranslationLimits2D) == 8 &&
                  sizeof(JointSuspension2D) == 12,
              "the records cross as the managed value types");
} // namespace jointbindings
