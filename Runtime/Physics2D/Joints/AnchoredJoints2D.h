/*
 * Declares the setting records and the five components that hold them, along with the template
 * bodies that load and save them. Each component's Transfer runs its base's first and then its own
 * fields in a fixed order, which is the stored format; older data is converted only while reading.
 * The base class Joint2D drives the rest: it calls DestroyJoint and then Create whenever the
 * solver joint has to be built anew, so a Create here can rely on the stored fields alone. The
 * two-way link to the solver is the inherited m_Joint, which is null while nothing is built.
 */
#pragma once
// The five 2D joint components: DistanceJoint2D (class 232; a rope joint when
// only the maximum distance holds), SpringJoint2D (231), HingeJoint2D (233),
// SliderJoint2D (234) and WheelJoint2D (235). Lengths, springs, motors and
// limits are written into the live solver joint; geometry changes rebuild
// it. The hinge and slider keep their reference angle across rebuilds that
// do not forget it. Angles cross in degrees, the solver keeps radians.
#include "Runtime/Physics2D/Joints/Joint2D.h"

// Shared by hinge, slider and wheel. The record is copied as raw fields to a managed value type,
// so the order and the 8-byte size are fixed; a static_assert in JointBindings.cpp stops the build
// if the size changes.
struct JointMotor2D
{
    float motorSpeed = 0;
    float maximumMotorForce = 10000;
    static constexpr const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(motorSpeed, "m_MotorSpeed");
        transfer.Transfer(maximumMotorForce, "m_MaximumMotorForce");
    }
};

struct JointAngleLimits2D
{
    float lowerAngle = 0;
    // The default span of 0 to 359 stops one degree short of a full turn. It matters only once
    // m_UseLimits is set, which starts out false.
    float upperAngle = 359;
    static constexpr const char* GetTypeString() { return "JointAngleLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lowerAngle, "m_LowerAngle");
        transfer.Transfer(upperAngle, "m_UpperAngle");
    }
};

struct JointTranslationLimits2D
{
    // Both limits start at 0, so a slider whose limits are switched on without setting them has no
    // range to travel in.
    float lowerTranslation = 0;
    float upperTranslation = 0;
    static constexpr const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lowerTranslation, "m_LowerTranslation");
        transfer.Transfer(upperTranslation, "m_UpperTranslation");
    }
};

// Version 2; version 1 gave the axis as the vector "m_LocalAxis".
struct JointSuspension2D
{
    float dampingRatio = 0.7f;
    float frequency = 2;
    // Degrees from the x axis: 90 points along y, the same value SuspensionAngleFromAxis falls
    // back to.
    float angle = 90;
    static constexpr const char* GetTypeString() { return "JointSuspension2D"; }
    // Defined further down, because its body needs SuspensionAngleFromAxis to be declared first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class DistanceJoint2D final : public AnchoredJoint2D
{
    REGISTER_DERIVED_CLASS(DistanceJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    DistanceJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool only);

protected:
    // Protected, so outside code can neither delete a component directly nor put one on the stack.
    // The default body is enough because the Joint2D destructor releases the solver joint.
    ~DistanceJoint2D() override = default;

private:
    float m_Distance = 1;
    // Decides which kind of solver joint stands behind m_Joint, so code that downcasts m_Joint
    // must know which one was built.
    bool m_MaxDistanceOnly = false;
};

class SpringJoint2D final : public AnchoredJoint2D
{
    REGISTER_DERIVED_CLASS(SpringJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

protected:
    ~SpringJoint2D() override = default;

private:
    float m_Distance = 1;
    float m_DampingRatio = 0;
    // Cycles per second. Box2D takes a frequency of 0 as no softness at all, which turns the
    // spring into a rigid rod.
    float m_Frequency = 1;
};

class HingeJoint2D final : public AnchoredJoint2D
{
    REGISTER_DERIVED_CLASS(HingeJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    // The base version frees the solver joint and nulls m_Joint, so a reference angle to be kept
    // has to be read before calling it. The Joint2D destructor calls the base version by name, so
    // this override does not run during destruction.
    void DestroyJoint(bool forgetReference) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    // Stored in the order given; the solver gets them sorted.
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);
    // 0 inactive, 1 at lower, 2 at upper, 3 equal limits.
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

protected:
    ~HingeJoint2D() override = default;

private:
    JointMotor2D m_Motor;
    JointAngleLimits2D m_AngleLimits;
    bool m_UseMotor = false;
    bool m_UseLimits = false;
    // Tells whether the angle below holds a value, since 0 is itself a valid angle. Neither field
    // is in Transfer, so a newly loaded hinge starts without a remembered reference.
    bool m_ReferenceRemembered = false;
    float m_RememberedReferenceAngle = 0;
};

class SliderJoint2D final : public AnchoredJoint2D
{
    REGISTER_DERIVED_CLASS(SliderJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    SliderJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    // Receives true when the connected body changes, because the old relative rotation means
    // nothing for a new pair of bodies, and false for anchor or collision changes, where the pair
    // stays the same.
    void DestroyJoint(bool forgetReference) override;

    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

protected:
    ~SliderJoint2D() override = default;

private:
    // Degrees; data of version 1 is shifted by 90 in Transfer.
    float m_Angle = 0;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    bool m_UseMotor = false;
    bool m_UseLimits = false;
    // As in the hinge, this marks the angle below as valid and is not serialized.
    bool m_ReferenceRemembered = false;
    float m_RememberedReferenceAngle = 0;
};

class WheelJoint2D final : public AnchoredJoint2D
{
    REGISTER_DERIVED_CLASS(WheelJoint2D, AnchoredJoint2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    WheelJoint2D(MemLabelId label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    // Needs a connected rigidbody.
    void Create() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    // Stored unclamped until the next CheckConsistency.
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

protected:
    ~WheelJoint2D() override = default;

private:
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor = false;
};

void RegisterClass_DistanceJoint2D();
void RegisterClass_SpringJoint2D();
void RegisterClass_HingeJoint2D();
void RegisterClass_SliderJoint2D();
void RegisterClass_WheelJoint2D();

// atan2 of a version-1 axis in degrees; 90 for an axis that is not finite.
float SuspensionAngleFromAxis(const Vector2f& axis);

template<class TransferFunction>
void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    // The record has its own version, separate from the 3 that Joint2D::Transfer sets for the
    // component around it.
    transfer.SetVersion(2);
    transfer.Transfer(dampingRatio, "m_DampingRatio");
    transfer.Transfer(frequency, "m_Frequency");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        Vector2f axis(1, 0);
        // The wrapper has to write through to axis itself, because the angle is computed from axis
        // afterwards. A stored axis of (0, 1) gives 90 degrees and (1, 0) gives 0.
        Vector2fField axisField{axis};
        transfer.Transfer(axisField, "m_LocalAxis");
        angle = SuspensionAngleFromAxis(axis);
    }
    else
    {
        transfer.Transfer(angle, "m_Angle");
    }
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    // Pads after the one-byte bool so that whatever follows starts on an aligned offset.
    transfer.Align();
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    // Without this padding the motor's floats would be read from just behind the single byte of
    // the bool. Moving or dropping it changes the stored layout.
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    // Converts on reading only; doing it on writing too would shift the values with every save.
    // The version tested is the one set by Joint2D::Transfer through the Super call, so data saved
    // now is version 3 and skips both steps.
    if (transfer.IsReading())
    {
        // Version 1 measured the angle from the y axis; up to version 2 the
        // motor speed was in degrees.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Angle -= 90.0f;
        // Not an else branch: version 1 data needs both conversions, version 2 data only this one.
        // A stored speed of 180 becomes about 3.14.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_Motor.motorSpeed *= 0.017453292f;
    }
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A version 1 suspension is converted inside its own Transfer, so the wheel needs no version
    // check here.
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}
