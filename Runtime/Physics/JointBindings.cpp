// The internal calls of the joints: Joint, HingeJoint, SpringJoint,
// CharacterJoint and ConfigurableJoint.
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsBindingsInternal.h"
#include "Runtime/Physics/Rigidbody.h"

// The joints. Records cross byte for byte; the engine's setters clamp.
namespace jointbindings
{
// The getters and setters below copy whole structs through pointers that managed code supplies, so
// each native record has to be exactly as large as its managed twin. JointLimits is 20 bytes, five
// 4-byte fields, and JointMotor and JointSpring are 12 bytes, three fields each. A field added on
// one side only would make a getter write past the caller's struct or a setter read past it; the
// build stops here instead. The checks see size alone, so two swapped fields of equal size would
// pass.
static_assert(sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20 && sizeof(JointSpring) == 12);
// A soft limit and its spring are separate records, 12 and 8 bytes, and cross in separate calls:
// setting a limit through this layer never carries spring values with it. JointDrive at 16 bytes
// is the largest record the configurable joint's calls exchange.
static_assert(sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8 && sizeof(JointDrive) == 16);

// Turns the managed wrapper into its native joint, and is the first step of each call below. The
// type cannot be deduced from a MonoObject, so each caller names it: Joint for what all joints
// share, the concrete class for the rest. Callers dereference the result without a null test, so
// they depend on GetNativeOrRaise not returning when there is no native object. Because the lookup
// comes before any setter call, a failed one leaves the joint unchanged.
template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}

// Returns an object reference directly, unlike the vector and record getters, which fill a struct
// that the caller owns.
MonoObject* Joint_GetConnectedBody(MonoObject* self)
{
    // A joint may have no connected body. Null is then handed back as managed null, and a wrapper
    // is looked up only for a body that exists.
    Rigidbody* body = Self<Joint>(self)->GetConnectedBody();
    return body != nullptr ? Scripting::ScriptingWrapperFor(body) : nullptr;
}
// The body is handed on by instance ID and not by native pointer. It does not go through Self, so
// only the joint itself is subject to that lookup's raise; what an ID without a live Rigidbody
// means is left to the PPtr and to SetConnectedBody.
void Joint_SetConnectedBody(MonoObject* self, MonoObject* body)
{
    // The joint is resolved before the body's wrapper is read, so a bad self ends the call before
    // anything is done with the argument.
    Joint* joint = Self<Joint>(self);
    // Managed null becomes instance ID 0, the null PPtr, which is how a script disconnects the
    // body. The test also keeps a null wrapper from reaching GetInstanceIDFromScriptingWrapper.
    joint->SetConnectedBody(PPtr<Rigidbody>(body != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(body) : 0));
}
// Vectors travel through a pointer in both directions: the getter overwrites all of the caller's
// Vector3f and returns nothing. The pointer itself is not tested, so the managed side must pass
// the address of a real struct. Registered on the base class, this one call serves the derived
// joints too.
void Joint_GetAxis(MonoObject* self, Vector3f* value) { *value = Self<Joint>(self)->GetAxis(); }
// The vector is passed on exactly as given, neither normalised nor tested for zero length here;
// any such treatment has to come from SetAxis.
void Joint_SetAxis(MonoObject* self, const Vector3f* value) { Self<Joint>(self)->SetAxis(*value); }
void Joint_GetAnchor(MonoObject* self, Vector3f* value) { *value = Self<Joint>(self)->GetAnchor(); }
void Joint_SetAnchor(MonoObject* self, const Vector3f* value) { Self<Joint>(self)->SetAnchor(*value); }
// The connected anchor is read and written independently of the auto-configure flag at this level.
// Neither call looks at the flag, so how a value written by hand fares while the flag is on is
// decided inside Joint.
void Joint_GetConnectedAnchor(MonoObject* self, Vector3f* value) { *value = Self<Joint>(self)->GetConnectedAnchor(); }
void Joint_SetConnectedAnchor(MonoObject* self, const Vector3f* value) { Self<Joint>(self)->SetConnectedAnchor(*value); }
bool Joint_GetAutoConfigureConnectedAnchor(MonoObject* self) { return Self<Joint>(self)->GetAutoConfigureConnectedAnchor(); }
// Forwards the flag only. No anchor is computed or passed here, so a change to how the connected
// anchor follows the flag belongs in Joint and not in this call.
void Joint_SetAutoConfigureConnectedAnchor(MonoObject* self, bool value) { Self<Joint>(self)->SetAutoConfigureConnectedAnchor(value); }
// Single floats return by value, with no out pointer, and are therefore registered under the plain
// property name.
float Joint_GetBreakForce(MonoObject* self) { return Self<Joint>(self)->GetBreakForce(); }
// The float is not range-checked on the way through: a negative number, infinity or NaN reaches
// SetBreakForce as the script gave it. The same goes for the other float setters in this list.
void Joint_SetBreakForce(MonoObject* self, float value) { Self<Joint>(self)->SetBreakForce(value); }
float Joint_GetBreakTorque(MonoObject* self) { return Self<Joint>(self)->GetBreakTorque(); }
void Joint_SetBreakTorque(MonoObject* self, float value) { Self<Joint>(self)->SetBreakTorque(value); }
// Flags cross as C++ bool, by value both ways. Keep the type when editing these calls: widening
// one to int on this side alone would put it out of step with the managed declaration.
bool Joint_GetEnableCollision(MonoObject* self) { return Self<Joint>(self)->GetEnableCollision(); }
void Joint_SetEnableCollision(MonoObject* self, bool value) { Self<Joint>(self)->SetEnableCollision(value); }
bool Joint_GetEnablePreprocessing(MonoObject* self) { return Self<Joint>(self)->GetEnablePreprocessing(); }
void Joint_SetEnablePreprocessing(MonoObject* self, bool value) { Self<Joint>(self)->SetEnablePreprocessing(value); }
// Hands out a copy of the whole motor. A script that edits its copy changes nothing in the joint
// until it passes the record back through HingeJoint_SetMotor.
void HingeJoint_GetMotor(MonoObject* self, JointMotor* value) { *value = Self<HingeJoint>(self)->GetMotor(); }
// Replaces the complete 12-byte record, so changing one field takes a get, an edit and a set. A
// script that fills a fresh struct with one value also sends the zeros in the other fields.
void HingeJoint_SetMotor(MonoObject* self, const JointMotor* value) { Self<HingeJoint>(self)->SetMotor(*value); }
void HingeJoint_GetLimits(MonoObject* self, JointLimits* value) { *value = Self<HingeJoint>(self)->GetLimits(); }
// All five limit fields arrive in one call, so SetLimits sees the new minimum and maximum
// together. That differs from the spring joint's distances, which come one at a time.
void HingeJoint_SetLimits(MonoObject* self, const JointLimits* value) { Self<HingeJoint>(self)->SetLimits(*value); }
// Fills a three-field JointSpring. The spring joint's accessor of the same property name returns
// one float, so the two are not interchangeable even though their names in the table differ only
// by class and prefix.
void HingeJoint_GetSpring(MonoObject* self, JointSpring* value) { *value = Self<HingeJoint>(self)->GetSpring(); }
void HingeJoint_SetSpring(MonoObject* self, const JointSpring* value) { Self<HingeJoint>(self)->SetSpring(*value); }
// The three use flags are kept apart from the records they concern. HingeJoint_SetMotor forwards
// the motor alone and HingeJoint_SetUseMotor the flag alone, so a script sets both when it wants
// both changed; limits and spring follow the same pattern.
bool HingeJoint_GetUseMotor(MonoObject* self) { return Self<HingeJoint>(self)->GetUseMotor(); }
void HingeJoint_SetUseMotor(MonoObject* self, bool value) { Self<HingeJoint>(self)->SetUseMotor(value); }
bool HingeJoint_GetUseLimits(MonoObject* self) { return Self<HingeJoint>(self)->GetUseLimits(); }
void HingeJoint_SetUseLimits(MonoObject* self, bool value) { Self<HingeJoint>(self)->SetUseLimits(value); }
bool HingeJoint_GetUseSpring(MonoObject* self) { return Self<HingeJoint>(self)->GetUseSpring(); }
void HingeJoint_SetUseSpring(MonoObject* self, bool value) { Self<HingeJoint>(self)->SetUseSpring(value); }
// Velocity and angle are measurements and have no setter in the table, so to scripts they are
// read-only. Each access asks the native joint again and nothing is cached here.
float HingeJoint_GetVelocity(MonoObject* self) { return Self<HingeJoint>(self)->GetVelocity(); }
float HingeJoint_GetAngle(MonoObject* self) { return Self<HingeJoint>(self)->GetAngle(); }
// Here the spring is one float and the damper a second property with its own calls, where the
// hinge packs both into one record. Two script assignments therefore mean two separate native
// updates.
float SpringJoint_GetSpring(MonoObject* self) { return Self<SpringJoint>(self)->GetSpring(); }
void SpringJoint_SetSpring(MonoObject* self, float value) { Self<SpringJoint>(self)->SetSpring(value); }
float SpringJoint_GetDamper(MonoObject* self) { return Self<SpringJoint>(self)->GetDamper(); }
void SpringJoint_SetDamper(MonoObject* self, float value) { Self<SpringJoint>(self)->SetDamper(value); }
float SpringJoint_GetMinDistance(MonoObject* self) { return Self<SpringJoint>(self)->GetMinDistance(); }
// Minimum and maximum are set by separate calls and are not compared here. Moving a range from
// 1..2 to 5..6 by setting the minimum first passes through a minimum of 5 with a maximum of 2, so
// the native setters have to cope with such a pair between the two calls.
void SpringJoint_SetMinDistance(MonoObject* self, float value) { Self<SpringJoint>(self)->SetMinDistance(value); }
float SpringJoint_GetMaxDistance(MonoObject* self) { return Self<SpringJoint>(self)->GetMaxDistance(); }
void SpringJoint_SetMaxDistance(MonoObject* self, float value) { Self<SpringJoint>(self)->SetMaxDistance(value); }
float SpringJoint_GetTolerance(MonoObject* self) { return Self<SpringJoint>(self)->GetTolerance(); }
// Set apart from the two distances, so a script may write the three in whichever order it likes.
void SpringJoint_SetTolerance(MonoObject* self, float value) { Self<SpringJoint>(self)->SetTolerance(value); }
// The second axis of a character joint, under its own property. The first axis comes from the
// shared Joint_GetAxis, so a script reads the joint's frame through calls of two classes.
void CharacterJoint_GetSwingAxis(MonoObject* self, Vector3f* value) { *value = Self<CharacterJoint>(self)->GetSwingAxis(); }
void CharacterJoint_SetSwingAxis(MonoObject* self, const Vector3f* value) { Self<CharacterJoint>(self)->SetSwingAxis(*value); }
// One spring record covers the twist direction, although twist has two limits, low and high. No
// separate spring exists for each end.
void CharacterJoint_GetTwistLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<CharacterJoint>(self)->GetTwistLimitSpring();
}
// Since the low and high twist limits share this spring, one assignment affects both ends. Only
// the 8-byte spring record is sent; the two limits keep their own calls.
void CharacterJoint_SetTwistLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<CharacterJoint>(self)->SetTwistLimitSpring(*value);
}
// Swing follows the same scheme as twist: swing 1 and swing 2 each have a limit record of their
// own but share this one spring.
void CharacterJoint_GetSwingLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<CharacterJoint>(self)->GetSwingLimitSpring();
}
void CharacterJoint_SetSwingLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<CharacterJoint>(self)->SetSwingLimitSpring(*value);
}
// Twist takes a pair of limits because its range need not be symmetric; a low limit of -20 with a
// high limit of 70 is a valid pair. Each end is a full 12-byte record, not just an angle.
void CharacterJoint_GetLowTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetLowTwistLimit(); }
// The low end is sent without looking at the high end, so an order between the two is not enforced
// at this level. The same is true of the high setter.
void CharacterJoint_SetLowTwistLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<CharacterJoint>(self)->SetLowTwistLimit(*value);
}
void CharacterJoint_GetHighTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetHighTwistLimit(); }
void CharacterJoint_SetHighTwistLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<CharacterJoint>(self)->SetHighTwistLimit(*value);
}
// Each swing direction has a single limit, not a low and high pair, so one record describes the
// whole range about that axis.
void CharacterJoint_GetSwing1Limit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetSwing1Limit(); }
void CharacterJoint_SetSwing1Limit(MonoObject* self, const SoftJointLimit* value) { Self<CharacterJoint>(self)->SetSwing1Limit(*value); }
void CharacterJoint_GetSwing2Limit(MonoObject* self, SoftJointLimit* value) { *value = Self<CharacterJoint>(self)->GetSwing2Limit(); }
void CharacterJoint_SetSwing2Limit(MonoObject* self, const SoftJointLimit* value) { Self<CharacterJoint>(self)->SetSwing2Limit(*value); }
// Projection on a character joint is a plain on or off flag, with distance and angle as separate
// floats. The configurable joint uses an integer mode in its place, so code for the one cannot be
// copied to the other without changing the type.
bool CharacterJoint_GetEnableProjection(MonoObject* self) { return Self<CharacterJoint>(self)->GetEnableProjection(); }
void CharacterJoint_SetEnableProjection(MonoObject* self, bool value) { Self<CharacterJoint>(self)->SetEnableProjection(value); }
float CharacterJoint_GetProjectionDistance(MonoObject* self) { return Self<CharacterJoint>(self)->GetProjectionDistance(); }
void CharacterJoint_SetProjectionDistance(MonoObject* self, float value) { Self<CharacterJoint>(self)->SetProjectionDistance(value); }
float CharacterJoint_GetProjectionAngle(MonoObject* self) { return Self<CharacterJoint>(self)->GetProjectionAngle(); }
void CharacterJoint_SetProjectionAngle(MonoObject* self, float value) { Self<CharacterJoint>(self)->SetProjectionAngle(value); }
// Only the secondary axis is specific to this class. The primary axis and both anchors are reached
// through the Joint calls, which accept a configurable joint as self.
void ConfigurableJoint_GetSecondaryAxis(MonoObject* self, Vector3f* value) { *value = Self<ConfigurableJoint>(self)->GetSecondaryAxis(); }
void ConfigurableJoint_SetSecondaryAxis(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetSecondaryAxis(*value);
}
// The six motion properties share one native accessor and differ only in index: 0, 1 and 2 are the
// linear x, y and z axes, 3, 4 and 5 the angular ones. The mode crosses as a plain int. The order
// agrees with PhysX's PxD6Axis, where twist, the rotation about x, is 3.
int ConfigurableJoint_GetXMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(0); }
// The index is fixed by the call, so a script cannot reach an axis out of range. The mode is
// different: an integer that names no known mode is passed on to SetMotion as it is.
void ConfigurableJoint_SetXMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(0, value); }
int ConfigurableJoint_GetYMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(1); }
void ConfigurableJoint_SetYMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(1, value); }
int ConfigurableJoint_GetZMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(2); }
void ConfigurableJoint_SetZMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(2, value); }
// Angular axes start at 3, so the index is 3 plus the axis number: angular z is 3 + 2 = 5. This
// numbering holds for motions only; the angular drives further down are numbered differently.
int ConfigurableJoint_GetAngularXMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(3); }
void ConfigurableJoint_SetAngularXMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(3, value); }
int ConfigurableJoint_GetAngularYMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(4); }
void ConfigurableJoint_SetAngularYMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(4, value); }
int ConfigurableJoint_GetAngularZMotion(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetMotion(5); }
void ConfigurableJoint_SetAngularZMotion(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetMotion(5, value); }
// One spring serves the linear limit as a whole; there is no separate spring for x, y and z.
void ConfigurableJoint_GetLinearLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<ConfigurableJoint>(self)->GetLinearLimitSpring();
}
void ConfigurableJoint_SetLinearLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<ConfigurableJoint>(self)->SetLinearLimitSpring(*value);
}
// Angular x has a spring of its own, shared by its low and high limits, in the way the character
// joint's twist spring is shared by its two ends.
void ConfigurableJoint_GetAngularXLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularXLimitSpring();
}
void ConfigurableJoint_SetAngularXLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<ConfigurableJoint>(self)->SetAngularXLimitSpring(*value);
}
// Angular y and z share this spring although each has its own limit record. Setting it affects
// both axes, so they cannot be given different springs through this interface.
void ConfigurableJoint_GetAngularYZLimitSpring(MonoObject* self, SoftJointLimitSpring* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularYZLimitSpring();
}
void ConfigurableJoint_SetAngularYZLimitSpring(MonoObject* self, const SoftJointLimitSpring* value)
{
    Self<ConfigurableJoint>(self)->SetAngularYZLimitSpring(*value);
}
// A single limit applies to linear movement, so the three linear axes differ in their motion mode
// but not in their distance.
void ConfigurableJoint_GetLinearLimit(MonoObject* self, SoftJointLimit* value) { *value = Self<ConfigurableJoint>(self)->GetLinearLimit(); }
void ConfigurableJoint_SetLinearLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetLinearLimit(*value);
}
// Angular x is the only axis here with separate low and high limits, and so the only one whose
// range can be lopsided. Angular y and z have one record each.
void ConfigurableJoint_GetLowAngularXLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetLowAngularXLimit();
}
// As with the character joint's twist, the two ends arrive in separate calls and are not compared
// here. A script that moves both passes through a mixed pair of old and new.
void ConfigurableJoint_SetLowAngularXLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetLowAngularXLimit(*value);
}
void ConfigurableJoint_GetHighAngularXLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetHighAngularXLimit();
}
void ConfigurableJoint_SetHighAngularXLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetHighAngularXLimit(*value);
}
// One record bounds rotation about y, and the z calls mirror it. Only the spring is common to the
// two axes.
void ConfigurableJoint_GetAngularYLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularYLimit();
}
void ConfigurableJoint_SetAngularYLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetAngularYLimit(*value);
}
void ConfigurableJoint_GetAngularZLimit(MonoObject* self, SoftJointLimit* value)
{
    *value = Self<ConfigurableJoint>(self)->GetAngularZLimit();
}
void ConfigurableJoint_SetAngularZLimit(MonoObject* self, const SoftJointLimit* value)
{
    Self<ConfigurableJoint>(self)->SetAngularZLimit(*value);
}
void ConfigurableJoint_GetTargetPosition(MonoObject* self, Vector3f* value) { *value = Self<ConfigurableJoint>(self)->GetTargetPosition(); }
// Targets are sent as bare vectors, with no space attached and no conversion made here. The frame
// they are read in is a matter for ConfigurableJoint alone.
void ConfigurableJoint_SetTargetPosition(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetTargetPosition(*value);
}
void ConfigurableJoint_GetTargetVelocity(MonoObject* self, Vector3f* value) { *value = Self<ConfigurableJoint>(self)->GetTargetVelocity(); }
void ConfigurableJoint_SetTargetVelocity(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetTargetVelocity(*value);
}
// Drives go through one indexed accessor as the motions do, with 0, 1 and 2 for linear x, y and z.
// The indices agree with the motions only up to this point.
void ConfigurableJoint_GetXDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(0); }
// Sends all 16 bytes of the drive for this axis and leaves the other five drives alone. To give x,
// y and z the same drive a script makes three calls.
void ConfigurableJoint_SetXDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(0, *value); }
void ConfigurableJoint_GetYDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(1); }
void ConfigurableJoint_SetYDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(1, *value); }
void ConfigurableJoint_GetZDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(2); }
void ConfigurableJoint_SetZDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(2, *value); }
// The quaternion is copied as four floats through the caller's pointer. The size checks at the top
// cover the joint records only, so this copy relies on Quaternionf having the same layout as the
// managed quaternion.
void ConfigurableJoint_GetTargetRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self<ConfigurableJoint>(self)->GetTargetRotation();
}
// The quaternion is not normalised here. A default managed struct arrives as four zeros, which is
// not a rotation, and SetTargetRotation receives it in that form.
void ConfigurableJoint_SetTargetRotation(MonoObject* self, const Quaternionf* value)
{
    Self<ConfigurableJoint>(self)->SetTargetRotation(*value);
}
void ConfigurableJoint_GetTargetAngularVelocity(MonoObject* self, Vector3f* value)
{
    *value = Self<ConfigurableJoint>(self)->GetTargetAngularVelocity();
}
void ConfigurableJoint_SetTargetAngularVelocity(MonoObject* self, const Vector3f* value)
{
    Self<ConfigurableJoint>(self)->SetTargetAngularVelocity(*value);
}
// The mode and the angular drives are separate state at this level: changing the mode sends no
// drive, and setting a drive does not change the mode.
int ConfigurableJoint_GetRotationDriveMode(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetRotationDriveMode(); }
void ConfigurableJoint_SetRotationDriveMode(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetRotationDriveMode(value); }
// Angular x is drive 4 and angular yz is drive 3, the reverse of what the order of the properties
// suggests. PhysX's PxD6Drive has the same order: swing 3, twist 4, slerp 5. Do not carry over the
// motion numbering, in which angular x is 3; with that index this call would return the yz drive.
void ConfigurableJoint_GetAngularXDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(4); }
// Must use the same index as its getter. If the two differed, a script would read back a drive
// other than the one it had just set.
void ConfigurableJoint_SetAngularXDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(4, *value); }
// One drive covers rotation about both y and z, so angular motion has six axes' worth of modes to
// choose from but only this drive and the x drive when slerp is not counted.
void ConfigurableJoint_GetAngularYZDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(3); }
void ConfigurableJoint_SetAngularYZDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(3, *value); }
// Index 5 is the last drive. It is one record for rotation as a whole, in contrast to the split
// between the x drive and the yz drive.
void ConfigurableJoint_GetSlerpDrive(MonoObject* self, JointDrive* value) { *value = Self<ConfigurableJoint>(self)->GetDrive(5); }
void ConfigurableJoint_SetSlerpDrive(MonoObject* self, const JointDrive* value) { Self<ConfigurableJoint>(self)->SetDrive(5, *value); }
int ConfigurableJoint_GetProjectionMode(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetProjectionMode(); }
// The integer is forwarded unchecked, like the motion and rotation drive modes, so a value outside
// the known modes is for SetProjectionMode to handle.
void ConfigurableJoint_SetProjectionMode(MonoObject* self, int value) { Self<ConfigurableJoint>(self)->SetProjectionMode(value); }
float ConfigurableJoint_GetProjectionDistance(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetProjectionDistance(); }
void ConfigurableJoint_SetProjectionDistance(MonoObject* self, float value) { Self<ConfigurableJoint>(self)->SetProjectionDistance(value); }
float ConfigurableJoint_GetProjectionAngle(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetProjectionAngle(); }
void ConfigurableJoint_SetProjectionAngle(MonoObject* self, float value) { Self<ConfigurableJoint>(self)->SetProjectionAngle(value); }
// Reports the flag only. The axis and anchor getters above do not consult it, so they return what
// the joint holds, with no conversion between spaces in this layer.
bool ConfigurableJoint_GetConfiguredInWorldSpace(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetConfiguredInWorldSpace(); }
void ConfigurableJoint_SetConfiguredInWorldSpace(MonoObject* self, bool value)
{
    Self<ConfigurableJoint>(self)->SetConfiguredInWorldSpace(value);
}
bool ConfigurableJoint_GetSwapBodies(MonoObject* self) { return Self<ConfigurableJoint>(self)->GetSwapBodies(); }
// Only the flag is forwarded. The connected body as scripts see it is not exchanged here, and
// Joint_GetConnectedBody makes no allowance for the flag.
void ConfigurableJoint_SetSwapBodies(MonoObject* self, bool value) { Self<ConfigurableJoint>(self)->SetSwapBodies(value); }
} // namespace jointbindings

// Pairs each managed method, written as full class name, two colons and method name, with the
// function that implements it. Calls that pass a vector, quaternion or record by pointer carry the
// INTERNAL_ prefix; those that return a number, flag or object use the plain property name. The
// compiler checks the function but not the string, so a misspelt name still builds. A new property
// needs its function above and its line here, and each line but the last needs the trailing
// backslash.
#define VELKA_JOINT_BINDINGS_LIST(X)                                                                                                  \
    X("VelkaEngine.Joint::get_connectedBody", jointbindings::Joint_GetConnectedBody)                                                  \
    X("VelkaEngine.Joint::set_connectedBody", jointbindings::Joint_SetConnectedBody)                                                  \
    X("VelkaEngine.Joint::INTERNAL_get_axis", jointbindings::Joint_GetAxis)                                                           \
    X("VelkaEngine.Joint::INTERNAL_set_axis", jointbindings::Joint_SetAxis)                                                           \
    X("VelkaEngine.Joint::INTERNAL_get_anchor", jointbindings::Joint_GetAnchor)                                                       \
    X("VelkaEngine.Joint::INTERNAL_set_anchor", jointbindings::Joint_SetAnchor)                                                       \
    X("VelkaEngine.Joint::INTERNAL_get_connectedAnchor", jointbindings::Joint_GetConnectedAnchor)                                     \
    X("VelkaEngine.Joint::INTERNAL_set_connectedAnchor", jointbindings::Joint_SetConnectedAnchor)                                     \
    X("VelkaEngine.Joint::get_autoConfigureConnectedAnchor", jointbindings::Joint_GetAutoConfigureConnectedAnchor)                    \
    X("VelkaEngine.Joint::set_autoConfigureConnectedAnchor", jointbindings::Joint_SetAutoConfigureConnectedAnchor)                    \
    X("VelkaEngine.Joint::get_breakForce", jointbindings::Joint_GetBreakForce)                                                        \
    X("VelkaEngine.Joint::set_breakForce", jointbindings::Joint_SetBreakForce)                                                        \
    X("VelkaEngine.Joint::get_breakTorque", jointbindings::Joint_GetBreakTorque)                                                      \
    X("VelkaEngine.Joint::set_breakTorque", jointbindings::Joint_SetBreakTorque)                                                      \
    X("VelkaEngine.Joint::get_enableCollision", jointbindings::Joint_GetEnableCollision)                                              \
    X("VelkaEngine.Joint::set_enableCollision", jointbindings::Joint_SetEnableCollision)                                              \
    X("VelkaEngine.Joint::get_enablePreprocessing", jointbindings::Joint_GetEnablePreprocessing)                                      \
    X("VelkaEngine.Joint::set_enablePreprocessing", jointbindings::Joint_SetEnablePreprocessing)                                      \
    X("VelkaEngine.HingeJoint::INTERNAL_get_motor", jointbindings::HingeJoint_GetMotor)                                               \
    X("VelkaEngine.HingeJoint::INTERNAL_set_motor", jointbindings::HingeJoint_SetMotor)                                               \
    X("VelkaEngine.HingeJoint::INTERNAL_get_limits", jointbindings::HingeJoint_GetLimits)                                             \
    X("VelkaEngine.HingeJoint::INTERNAL_set_limits", jointbindings::HingeJoint_SetLimits)                                             \
    X("VelkaEngine.HingeJoint::INTERNAL_get_spring", jointbindings::HingeJoint_GetSpring)                                             \
    X("VelkaEngine.HingeJoint::INTERNAL_set_spring", jointbindings::HingeJoint_SetSpring)                                             \
    X("VelkaEngine.HingeJoint::get_useMotor", jointbindings::HingeJoint_GetUseMotor)                                                  \
    X("VelkaEngine.HingeJoint::set_useMotor", jointbindings::HingeJoint_SetUseMotor)                                                  \
    X("VelkaEngine.HingeJoint::get_useLimits", jointbindings::HingeJoint_GetUseLimits)                                                \
    X("VelkaEngine.HingeJoint::set_useLimits", jointbindings::HingeJoint_SetUseLimits)                                                \
    X("VelkaEngine.HingeJoint::get_useSpring", jointbindings::HingeJoint_GetUseSpring)                                                \
    X("VelkaEngine.HingeJoint::set_useSpring", jointbindings::HingeJoint_SetUseSpring)                                                \
    X("VelkaEngine.HingeJoint::get_velocity", jointbindings::HingeJoint_GetVelocity)                                                  \
    X("VelkaEngine.HingeJoint::get_angle", jointbindings::HingeJoint_GetAngle)                                                        \
    X("VelkaEngine.SpringJoint::get_spring", jointbindings::SpringJoint_GetSpring)                                                    \
    X("VelkaEngine.SpringJoint::set_spring", jointbindings::SpringJoint_SetSpring)                                                    \
    X("VelkaEngine.SpringJoint::get_damper", jointbindings::SpringJoint_GetDamper)                                                    \
    X("VelkaEngine.SpringJoint::set_damper", jointbindings::SpringJoint_SetDamper)                                                    \
    X("VelkaEngine.SpringJoint::get_minDistance", jointbindings::SpringJoint_GetMinDistance)                                          \
    X("VelkaEngine.SpringJoint::set_minDistance", jointbindings::SpringJoint_SetMinDistance)                                          \
    X("VelkaEngine.SpringJoint::get_maxDistance", jointbindings::SpringJoint_GetMaxDistance)                                          \
    X("VelkaEngine.SpringJoint::set_maxDistance", jointbindings::SpringJoint_SetMaxDistance)                                          \
    X("VelkaEngine.SpringJoint::get_tolerance", jointbindings::SpringJoint_GetTolerance)                                              \
    X("VelkaEngine.SpringJoint::set_tolerance", jointbindings::SpringJoint_SetTolerance)                                              \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swingAxis", jointbindings::CharacterJoint_GetSwingAxis)                               \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swingAxis", jointbindings::CharacterJoint_SetSwingAxis)                               \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_twistLimitSpring", jointbindings::CharacterJoint_GetTwistLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_twistLimitSpring", jointbindings::CharacterJoint_SetTwistLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swingLimitSpring", jointbindings::CharacterJoint_GetSwingLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swingLimitSpring", jointbindings::CharacterJoint_SetSwingLimitSpring)                 \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_lowTwistLimit", jointbindings::CharacterJoint_GetLowTwistLimit)                       \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_lowTwistLimit", jointbindings::CharacterJoint_SetLowTwistLimit)                       \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_highTwistLimit", jointbindings::CharacterJoint_GetHighTwistLimit)                     \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_highTwistLimit", jointbindings::CharacterJoint_SetHighTwistLimit)                     \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swing1Limit", jointbindings::CharacterJoint_GetSwing1Limit)                           \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swing1Limit", jointbindings::CharacterJoint_SetSwing1Limit)                           \
    X("VelkaEngine.CharacterJoint::INTERNAL_get_swing2Limit", jointbindings::CharacterJoint_GetSwing2Limit)                           \
    X("VelkaEngine.CharacterJoint::INTERNAL_set_swing2Limit", jointbindings::CharacterJoint_SetSwing2Limit)                           \
    X("VelkaEngine.CharacterJoint::get_enableProjection", jointbindings::CharacterJoint_GetEnableProjection)                          \
    X("VelkaEngine.CharacterJoint::set_enableProjection", jointbindings::CharacterJoint_SetEnableProjection)                          \
    X("VelkaEngine.CharacterJoint::get_projectionDistance", jointbindings::CharacterJoint_GetProjectionDistance)                      \
    X("VelkaEngine.CharacterJoint::set_projectionDistance", jointbindings::CharacterJoint_SetProjectionDistance)                      \
    X("VelkaEngine.CharacterJoint::get_projectionAngle", jointbindings::CharacterJoint_GetProjectionAngle)                            \
    X("VelkaEngine.CharacterJoint::set_projectionAngle", jointbindings::CharacterJoint_SetProjectionAngle)                            \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis", jointbindings::ConfigurableJoint_GetSecondaryAxis)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis", jointbindings::ConfigurableJoint_SetSecondaryAxis)                 \
    X("VelkaEngine.ConfigurableJoint::get_xMotion", jointbindings::ConfigurableJoint_GetXMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::set_xMotion", jointbindings::ConfigurableJoint_SetXMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::get_yMotion", jointbindings::ConfigurableJoint_GetYMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::set_yMotion", jointbindings::ConfigurableJoint_SetYMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::get_zMotion", jointbindings::ConfigurableJoint_GetZMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::set_zMotion", jointbindings::ConfigurableJoint_SetZMotion)                                      \
    X("VelkaEngine.ConfigurableJoint::get_angularXMotion", jointbindings::ConfigurableJoint_GetAngularXMotion)                        \
    X("VelkaEngine.ConfigurableJoint::set_angularXMotion", jointbindings::ConfigurableJoint_SetAngularXMotion)                        \
    X("VelkaEngine.ConfigurableJoint::get_angularYMotion", jointbindings::ConfigurableJoint_GetAngularYMotion)                        \
    X("VelkaEngine.ConfigurableJoint::set_angularYMotion", jointbindings::ConfigurableJoint_SetAngularYMotion)                        \
    X("VelkaEngine.ConfigurableJoint::get_angularZMotion", jointbindings::ConfigurableJoint_GetAngularZMotion)                        \
    X("VelkaEngine.ConfigurableJoint::set_angularZMotion", jointbindings::ConfigurableJoint_SetAngularZMotion)                        \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_linearLimitSpring", jointbindings::ConfigurableJoint_GetLinearLimitSpring)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring", jointbindings::ConfigurableJoint_SetLinearLimitSpring)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularXLimitSpring", jointbindings::ConfigurableJoint_GetAngularXLimitSpring)     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularXLimitSpring", jointbindings::ConfigurableJoint_SetAngularXLimitSpring)     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularYZLimitSpring", jointbindings::ConfigurableJoint_GetAngularYZLimitSpring)   \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularYZLimitSpring", jointbindings::ConfigurableJoint_SetAngularYZLimitSpring)   \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_linearLimit", jointbindings::ConfigurableJoint_GetLinearLimit)                     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_linearLimit", jointbindings::ConfigurableJoint_SetLinearLimit)                     \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit", jointbindings::ConfigurableJoint_GetLowAngularXLimit)           \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit", jointbindings::ConfigurableJoint_SetLowAngularXLimit)           \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit", jointbindings::ConfigurableJoint_GetHighAngularXLimit)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit", jointbindings::ConfigurableJoint_SetHighAngularXLimit)         \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularYLimit", jointbindings::ConfigurableJoint_GetAngularYLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularYLimit", jointbindings::ConfigurableJoint_SetAngularYLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularZLimit", jointbindings::ConfigurableJoint_GetAngularZLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularZLimit", jointbindings::ConfigurableJoint_SetAngularZLimit)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetPosition", jointbindings::ConfigurableJoint_GetTargetPosition)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetPosition", jointbindings::ConfigurableJoint_SetTargetPosition)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetVelocity", jointbindings::ConfigurableJoint_GetTargetVelocity)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetVelocity", jointbindings::ConfigurableJoint_SetTargetVelocity)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_xDrive", jointbindings::ConfigurableJoint_GetXDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_xDrive", jointbindings::ConfigurableJoint_SetXDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_yDrive", jointbindings::ConfigurableJoint_GetYDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_yDrive", jointbindings::ConfigurableJoint_SetYDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_zDrive", jointbindings::ConfigurableJoint_GetZDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_zDrive", jointbindings::ConfigurableJoint_SetZDrive)                               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetRotation", jointbindings::ConfigurableJoint_GetTargetRotation)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetRotation", jointbindings::ConfigurableJoint_SetTargetRotation)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity", jointbindings::ConfigurableJoint_GetTargetAngularVelocity) \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity", jointbindings::ConfigurableJoint_SetTargetAngularVelocity) \
    X("VelkaEngine.ConfigurableJoint::get_rotationDriveMode", jointbindings::ConfigurableJoint_GetRotationDriveMode)                  \
    X("VelkaEngine.ConfigurableJoint::set_rotationDriveMode", jointbindings::ConfigurableJoint_SetRotationDriveMode)                  \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularXDrive", jointbindings::ConfigurableJoint_GetAngularXDrive)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularXDrive", jointbindings::ConfigurableJoint_SetAngularXDrive)                 \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive", jointbindings::ConfigurableJoint_GetAngularYZDrive)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive", jointbindings::ConfigurableJoint_SetAngularYZDrive)               \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_get_slerpDrive", jointbindings::ConfigurableJoint_GetSlerpDrive)                       \
    X("VelkaEngine.ConfigurableJoint::INTERNAL_set_slerpDrive", jointbindings::ConfigurableJoint_SetSlerpDrive)                       \
    X("VelkaEngine.ConfigurableJoint::get_projectionMode", jointbindings::ConfigurableJoint_GetProjectionMode)                        \
    X("VelkaEngine.ConfigurableJoint::set_projectionMode", jointbindings::ConfigurableJoint_SetProjectionMode)                        \
    X("VelkaEngine.ConfigurableJoint::get_projectionDistance", jointbindings::ConfigurableJoint_GetProjectionDistance)                \
    X("VelkaEngine.ConfigurableJoint::set_projectionDistance", jointbindings::ConfigurableJoint_SetProjectionDistance)                \
    X("VelkaEngine.ConfigurableJoint::get_projectionAngle", jointbindings::ConfigurableJoint_GetProjectionAngle)                      \
    X("VelkaEngine.ConfigurableJoint::set_projectionAngle", jointbindings::ConfigurableJoint_SetProjectionAngle)                      \
    X("VelkaEngine.ConfigurableJoint::get_configuredInWorldSpace", jointbindings::ConfigurableJoint_GetConfiguredInWorldSpace)        \
    X("VelkaEngine.ConfigurableJoint::set_configuredInWorldSpace", jointbindings::ConfigurableJoint_SetConfiguredInWorldSpace)        \
    X("VelkaEngine.ConfigurableJoint::get_swapBodies", jointbindings::ConfigurableJoint_GetSwapBodies)                                \
    X("VelkaEngine.ConfigurableJoint::set_swapBodies", jointbindings::ConfigurableJoint_SetSwapBodies)
// Expands the list into the table named kJointBindings, so the list has to be defined by this
// point and can be undefined right after. An entry holds just a name and a function, while the
// functions have many different signatures; parameters and return types must therefore be kept in
// step with the managed declarations by hand.
VELKA_INTERNAL_CALL_TABLE(kJointBindings, VELKA_JOINT_BINDINGS_LIST)
#undef VELKA_JOINT_BINDINGS_LIST
