/*
 * Holds the settings of two joint components and carries them to and from serialized data, through
 * one Transfer template per class that serves reading and writing alike. Both templates take the
 * same path: declare the version, let the base class handle the shared head, pass the class's own
 * fields in a fixed order, then hand over to the shared tail. That order and the field names are
 * the stored layout, so moving a line changes what existing data means. CharacterJoint also reads
 * an older layout, while ConfigurableJoint has a single path. Motions and drives sit in plain
 * arrays whose index order differs in places from the stored order.
 */
#pragma once
// The joints on the layer's D6 joint: CharacterJoint (144), a ball and
// socket with a twist range and a swing cone for ragdolls, and
// ConfigurableJoint (153), every linear and angular axis chosen separately
// with limits, springs, drives, targets and projection. Both take the frame
// set-up, breaking and activation of Joint, with an explicit secondary axis.
// Threading: main thread only. Errors: setters clamp as documented; a
// non-finite limit, spring, drive or target is refused with one error and
// the old value kept (a non-finite target rotation becomes the identity).
#include "Runtime/Physics/Joints.h"

// Twist has a low and a high limit that share m_TwistLimitSpring, and the two swing limits share
// m_SwingLimitSpring, so a spring cannot be set for one limit of a pair alone. The destructor is
// protected, so outside code can neither put a joint on the stack nor delete one directly.
class CharacterJoint final : public Joint
{
    REGISTER_DERIVED_CLASS(CharacterJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    CharacterJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    // The reference points at the field itself, so a later change shows through it; copy the value
    // to keep the old one. The other getters that return a const reference behave the same way.
    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    void SetSwingAxis(const Vector3f& axis);
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    bool GetEnableProjection() const { return m_EnableProjection; }
    void SetEnableProjection(bool value);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float value);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float value);

protected:
    ~CharacterJoint() override = default;

private:
    void UpdateTwist(bool low);
    void UpdateSwing(int which);
    void ApplySwingSpring();

    Vector3f m_SwingAxis{0, 1, 0};
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};

// Limits are shared more widely here than the separate motions suggest: one linear limit serves x,
// y and z, angular x has a low and a high limit with their own spring, and angular y and z have a
// limit each but one spring between them.
class ConfigurableJoint final : public Joint
{
    REGISTER_DERIVED_CLASS(ConfigurableJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    ConfigurableJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;

    // Motions in the order x, y, z, angular x, angular y, angular z.
    int GetMotion(int axis) const { return m_Motions[axis]; }
    void SetMotion(int axis, int motion);
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetAngularZLimit(const SoftJointLimit& limit);
    // Drives in the order x, y, z, angular yz, angular x, slerp.
    const JointDrive& GetDrive(int index) const { return m_Drives[index]; }
    void SetDrive(int index, const JointDrive& drive);
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    void SetRotationDriveMode(int mode);
    int GetProjectionMode() const { return m_ProjectionMode; }
    void SetProjectionMode(int mode);
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetPosition(const Vector3f& position);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    void SetTargetVelocity(const Vector3f& velocity);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetSecondaryAxis(const Vector3f& axis);
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetConfiguredInWorldSpace(bool value);
    bool GetSwapBodies() const { return m_SwapBodies; }
    void SetSwapBodies(bool value);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float value);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float value);

protected:
    ~ConfigurableJoint() override = default;

private:
    void ApplyDrivesAndLimits();
    void ApplyIfCreated();

    // GetMotion indexes this array without a range check, so the axis must be 0 to 5. Index 4, for
    // example, is angular y and is stored as m_AngularYMotion. The slot order must agree with the
    // name table in Transfer.
    int m_Motions[6] = {2, 2, 2, 2, 2, 2};
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    // GetDrive does not check its index either, so only 0 to 5 is valid. Slot 3 is angular yz and
    // slot 4 is angular x, the reverse of the order in which Transfer stores them.
    JointDrive m_Drives[6];
    int m_ProjectionMode = 0;
    // These two starting values differ from the zeros in CharacterJoint, so code that handles both
    // joints cannot assume one common default.
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180.0f;
    int m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition{0, 0, 0};
    // The components run x, y, z, w, so this is the identity rotation.
    Quaternionf m_TargetRotation{0, 0, 0, 1};
    Vector3f m_TargetVelocity{0, 0, 0};
    Vector3f m_TargetAngularVelocity{0, 0, 0};
    Vector3f m_SecondaryAxis{0, 1, 0};
};

void RegisterClass_CharacterJoint();
void RegisterClass_ConfigurableJoint();

// Data is always written as version 2. Version 1 differs only in the limits and springs, so
// everything outside the branch below is common to both.
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The base class's part comes first in the stored order, so nothing of this class may be
    // passed before it.
    TransferHead(transfer, true, true);
    // The wrapper stands for the member itself: a read through it fills m_SwingAxis, which is why
    // no copy back follows.
    Vector3fField swingAxis{m_SwingAxis};
    transfer.Transfer(swingAxis, "m_SwingAxis");
    // Writing must not enter this branch, since the old limits are only locals filled by a read.
    // The four limit names are the same in both layouts while their contents differ, so only the
    // version tells which type to read.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        // The older limits carried their own springs: the larger of each
        // pair's values becomes the shared spring.
        SoftJointLimitOld low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        // Copies just these two values. The old spring and damper are left for the merge below,
        // because the new limit type no longer carries them.
        auto take = [](SoftJointLimit& to, const SoftJointLimitOld& from) {
            to.limit = from.limit;
            to.bounciness = from.bounciness;
        };
        take(m_LowTwistLimit, low);
        take(m_HighTwistLimit, high);
        take(m_Swing1Limit, swing1);
        take(m_Swing2Limit, swing2);
        // Spring and damper are chosen separately and may come from different limits: low with
        // spring 5 and damper 3, and high with spring 8 and damper 1, give a shared spring of 8
        // and damper of 3.
        m_TwistLimitSpring.spring = low.spring > high.spring ? low.spring : high.spring;
        m_TwistLimitSpring.damper = low.damper > high.damper ? low.damper : high.damper;
        m_SwingLimitSpring.spring = swing1.spring > swing2.spring ? swing1.spring : swing2.spring;
        m_SwingLimitSpring.damper = swing1.damper > swing2.damper ? swing1.damper : swing2.damper;
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    // Pads after the bool so that the floats start on an aligned boundary. Without it every later
    // field would be read from the wrong place.
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTail(transfer);
}

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferHead(transfer, true, true);
    Vector3fField secondary{m_SecondaryAxis};
    transfer.Transfer(secondary, "m_SecondaryAxis");
    // Entry i names m_Motions[i], so the table and the array must be reordered together or not at
    // all.
    const char* motions[6] = {"m_XMotion", "m_YMotion", "m_ZMotion", "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(m_Motions[i], motions[i]);
    transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    Vector3fField targetPosition{m_TargetPosition};
    transfer.Transfer(targetPosition, "m_TargetPosition");
    Vector3fField targetVelocity{m_TargetVelocity};
    transfer.Transfer(targetVelocity, "m_TargetVelocity");
    // The slots are not stored in index order or in one run: 0, 1 and 2 come here, then the
    // rotation targets and the drive mode, then 4, 3 and 5. Sorting these lines by index would
    // swap the angular x and angular yz drives in data stored without field names.
    transfer.Transfer(m_Drives[0], "m_XDrive");
    transfer.Transfer(m_Drives[1], "m_YDrive");
    transfer.Transfer(m_Drives[2], "m_ZDrive");
    QuaternionfField targetRotation{m_TargetRotation};
    transfer.Transfer(targetRotation, "m_TargetRotation");
    Vector3fField targetAngular{m_TargetAngularVelocity};
    transfer.Transfer(targetAngular, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_Drives[4], "m_AngularXDrive");
    transfer.Transfer(m_Drives[3], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[5], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    // The two flags are packed together and padded once, so the Align belongs after the second,
    // not between them.
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    transfer.Align();
    TransferTail(transfer);
}
