/*
 * Gives the joint components plain structs with defaults and one Transfer template each, which
 * names the fields to a transfer object and so serves reading and writing alike. Nothing here
 * clamps or checks a value: HingeJoint does that for the spring, motor and limits before it hands
 * them to PhysX. JointLimits and JointDrive also adapt older data, in steps that run only while
 * reading and must follow the transfer of the fields they correct.
 */
#pragma once
// The joints' value types as scripts and stored data hold them: springs,
// motors and limits of hinges, soft limits and drives of character and
// configurable joints, each with its stored form. Angles are degrees.
// Plain values: any thread.
#include <cstdint>
#include <limits>

#include "Runtime/Serialize/Transfer/SerializeTypes.h"

// The clamp ceiling of joint setters: one step below the largest float.
inline constexpr float kJointCeiling = 3.4028233e38f;
// Stands for "no limit" in a drive's maximum force and in the break values. A setting clamped to
// kJointCeiling stays below it and so can never equal it.
inline constexpr float kLargestFloat = std::numeric_limits<float>::max();

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
    static constexpr const char* GetTypeString() { return "JointSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", TransferMetaFlags(2048));
        transfer.Transfer(damper, "damper", TransferMetaFlags(2048));
        transfer.Transfer(targetPosition, "targetPosition", TransferMetaFlags(2048));
    }
};

// The hinge turns targetVelocity from degrees per second into radians per second and uses force as
// the drive's force limit, so the default force of 0 gives the motor no strength.
struct JointMotor
{
    float targetVelocity = 0.0f;
    float force = 0.0f;
    // Kept as an integer; the hinge treats any nonzero value as true.
    int32_t freeSpin = 0;
    static constexpr const char* GetTypeString() { return "JointMotor"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", TransferMetaFlags(2048));
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", TransferMetaFlags(256));
    }
};

// min and max may arrive in either order here; HingeJoint swaps them when min is larger. The
// bounce fields go to PhysX as they are, while contactDistance is converted from degrees.
struct JointLimits
{
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;
    static constexpr const char* GetTypeString() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", TransferMetaFlags(2048));
        transfer.Transfer(max, "max", TransferMetaFlags(2048));
        transfer.Transfer(bounciness, "bounciness", TransferMetaFlags(2048));
        // An older layout kept a bounce per side; the larger one wins.
        if (transfer.IsReading() && transfer.IsReadingBackwardsCompatible() && !transfer.DidReadLastProperty())
        {
            // DidReadLastProperty refers to "bounciness", so this block must stay directly after
            // that transfer. With minBounce 0.2 and maxBounce 0.5 the result is 0.5; a side that
            // is absent counts as 0.
            float minBounce = 0.0f, maxBounce = 0.0f;
            transfer.Transfer(minBounce, "minBounce");
            transfer.Transfer(maxBounce, "maxBounce");
            bounciness = minBounce > maxBounce ? minBounce : maxBounce;
        }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", TransferMetaFlags(2048));
        transfer.Transfer(contactDistance, "contactDistance", TransferMetaFlags(2048));
    }
};

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
    static constexpr const char* GetTypeString() { return "SoftJointLimit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", TransferMetaFlags(2048));
        transfer.Transfer(bounciness, "bounciness", TransferMetaFlags(2048));
        transfer.Transfer(contactDistance, "contactDistance", TransferMetaFlags(2048));
    }
};

// The older stored soft limit, which carried its own spring.
struct SoftJointLimitOld
{
    // Compared with SoftJointLimit this has spring and damper, now held by SoftJointLimitSpring,
    // and no contactDistance.
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    static constexpr const char* GetTypeString() { return "SoftJointLimit_Velka4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    static constexpr const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", TransferMetaFlags(2048));
        transfer.Transfer(damper, "damper", TransferMetaFlags(2048));
    }
};

// mode bits: 1 position drive, 2 velocity drive.
struct JointDrive
{
    // The bits combine, so 3 asks for both drives.
    int32_t mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = kLargestFloat;
    static constexpr const char* GetTypeString() { return "JointDrive"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version set here is what the IsOldVersion test below depends on. That test comes
        // last because it needs the mode already read and must overwrite the force already read:
        // version 1 data with mode 1 and force 50 ends at kLargestFloat, while mode 3 keeps 50.
        transfer.SetVersion(2);
        transfer.Transfer(mode, "mode", TransferMetaFlags(2048));
        transfer.Transfer(positionSpring, "positionSpring", TransferMetaFlags(2048));
        transfer.Transfer(positionDamper, "positionDamper", TransferMetaFlags(2048));
        transfer.Transfer(maximumForce, "maximumForce", TransferMetaFlags(2048));
        // Version 1 had no force limit on a pure position drive.
        if (transfer.IsReading() && transfer.IsOldVersion(1) && mode == 1)
            maximumForce = kLargestFloat;
    }
};
