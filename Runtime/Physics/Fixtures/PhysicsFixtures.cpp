#include "Runtime/Physics/Fixtures/PhysicsFixtures.h"

#include <cstring>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/StandInObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Three switches work independently here. oldBounceThresholdName changes one field name,
// writeTunables set to false leaves three fields out altogether, and version 1 renames the trigger
// flag. A file can therefore mix them, for example version 2 with the older bounce name.
class PhysicsSettingsStandIn : public StandIn<PhysicsSettingsStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        Vector3fField gravity{data.gravity};
        transfer.Transfer(gravity, "m_Gravity");
        // A default-made reference, so the file names no default material.
        PPtr<PhysicMaterial> material;
        transfer.Transfer(material, "m_DefaultMaterial");
        // The spelling m_BounceTreshold is itself the older stored name. Correcting it would make
        // both cases the same and lose the old one.
        transfer.Transfer(data.bounceThreshold, data.oldBounceThresholdName ? "m_BounceTreshold" : "m_BounceThreshold");
        if (data.writeTunables)
        {
            transfer.Transfer(data.sleepThreshold, "m_SleepThreshold");
            transfer.Transfer(data.defaultContactOffset, "m_DefaultContactOffset");
            transfer.Transfer(data.solverIterationCount, "m_SolverIterationCount");
        }
        transfer.Transfer(data.queriesHitTriggers, data.version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(data.enableAdaptiveForce, "m_EnableAdaptiveForce");
        // Pads after the flags so that the collision matrix starts on an aligned boundary.
        transfer.Align();
        transfer.Transfer(data.layerCollisionMatrix, "m_LayerCollisionMatrix");
    }
    StoredPhysicsSettings data;
};

// No version is set, so the older form shows only in the name bouncyness, which has to keep that
// spelling.
class PhysicMaterialStandIn : public StandIn<PhysicMaterialStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(data.dynamicFriction, "dynamicFriction", kSettingsFlags);
        transfer.Transfer(data.staticFriction, "staticFriction", kSettingsFlags);
        transfer.Transfer(data.bounciness, data.oldBouncinessName ? "bouncyness" : "bounciness", kSettingsFlags);
        transfer.Transfer(data.frictionCombine, "frictionCombine");
        transfer.Transfer(data.bounceCombine, "bounceCombine");
    }
    StoredPhysicMaterial data;
};

// The component's owner, then the collider base with an empty material.
template<class TransferFunction, class Stored>
void TransferColliderBase(TransferFunction& transfer, Stored& data)
{
    // This is the common start of ColliderStandIn and CharacterControllerStandIn, and it needs
    // only isTrigger and enabled from the stored struct. Both references are empty, so the file
    // names neither a game object nor a material. The closing Align pads after the two flags, so
    // callers can go straight on with numbers.
    PPtr<Velka::GameObject> gameObject;
    transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
    PPtr<PhysicMaterial> material;
    transfer.Transfer(material, "m_Material", kSettingsFlags);
    transfer.Transfer(data.isTrigger, "m_IsTrigger", kSettingsFlags);
    transfer.Transfer(data.enabled, "m_Enabled", TransferMetaFlags(257));
    transfer.Align();
}

class ColliderStandIn : public StandIn<ColliderStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferColliderBase(transfer, data);
        // Wrapped once before the switch because three cases store it as their last field. The
        // mesh case never passes it on, so center has no effect there.
        Vector3fField center{data.center};
        switch (data.classID)
        {
        case 65:
        {
            transfer.SetVersion(data.version);
            transfer.Align();
            // Version 1 stores half the size under another name. A size of (2, 4, 6) is written as
            // m_Extents (1, 2, 3) at version 1 and as m_Size (2, 4, 6) otherwise, so the caller
            // gives the full size in both cases.
            Vector3f extents = data.size * 0.5f;
            Vector3fField size{data.version == 1 ? extents : data.size};
            transfer.Transfer(size, data.version == 1 ? "m_Extents" : "m_Size", kSettingsFlags);
            transfer.Transfer(center, "m_Center");
            break;
        }
        case 135:
            transfer.SetVersion(data.version);
            transfer.Align();
            transfer.Transfer(data.radius, "m_Radius", kSettingsFlags);
            transfer.Transfer(center, "m_Center");
            break;
        // Unlike the other cases this one sets no version, so data.version has no effect on it.
        case 136:
            transfer.Align();
            transfer.Transfer(data.radius, "m_Radius", kSettingsFlags);
            transfer.Transfer(data.height, "m_Height", kSettingsFlags);
            transfer.Transfer(data.direction, "m_Direction");
            transfer.Transfer(center, "m_Center");
            break;
        default:
        {
            transfer.SetVersion(data.version);
            transfer.Transfer(data.convex, "m_Convex");
            transfer.Align();
            // An empty reference: the file describes a mesh collider without a mesh.
            PPtr<Mesh> mesh;
            transfer.Transfer(mesh, "m_Mesh");
            break;
        }
        }
    }
    StoredCollider data;
};

// The version decides a single field. Version 1 stores m_FreezeRotation and ignores
// data.constraints, while every other version stores m_Constraints and ignores
// data.freezeRotation. A test has to set the one that belongs to its version, since nothing
// converts between them.
class RigidbodyStandIn : public StandIn<RigidbodyStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        transfer.SetVersion(data.version);
        transfer.Transfer(data.mass, "m_Mass", kSettingsFlags);
        transfer.Transfer(data.drag, "m_Drag", kSettingsFlags);
        transfer.Transfer(data.angularDrag, "m_AngularDrag", kSettingsFlags);
        transfer.Transfer(data.useGravity, "m_UseGravity", kSettingsFlags);
        transfer.Transfer(data.isKinematic, "m_IsKinematic");
        transfer.Transfer(data.interpolate, "m_Interpolate");
        transfer.Align();
        if (data.version == 1)
        {
            transfer.Transfer(data.freezeRotation, "m_FreezeRotation");
            // This padding belongs to the old flag alone; the newer branch does without it. The
            // collision detection field follows in both.
            transfer.Align();
        }
        else
            transfer.Transfer(data.constraints, "m_Constraints", TransferMetaFlags(4194305));
        transfer.Transfer(data.collisionDetection, "m_CollisionDetection");
    }
    StoredRigidbody data;
};

struct FrictionCurveField
{
    StoredFrictionCurve& c;
    static constexpr const char* GetTypeString() { return "WheelFrictionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c.extremumSlip, "m_ExtremumSlip", kSettingsFlags);
        transfer.Transfer(c.extremumValue, "m_ExtremumValue", kSettingsFlags);
        transfer.Transfer(c.asymptoteSlip, "m_AsymptoteSlip", kSettingsFlags);
        transfer.Transfer(c.asymptoteValue, "m_AsymptoteValue", kSettingsFlags);
        transfer.Transfer(c.stiffness, "m_Stiffness", kSettingsFlags);
    }
};

// Does not use TransferColliderBase, because the layout differs: there is no trigger flag or
// material here, and the enabled flag comes last instead of near the start.
class WheelColliderStandIn : public StandIn<WheelColliderStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        Vector3fField center{data.center};
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(data.radius, "m_Radius", kSettingsFlags);
        transfer.Transfer(data.suspensionSpring, "m_SuspensionSpring");
        transfer.Transfer(data.suspensionDistance, "m_SuspensionDistance", kSettingsFlags);
        transfer.Transfer(data.forceAppPointDistance, "m_ForceAppPointDistance", kSettingsFlags);
        transfer.Transfer(data.mass, "m_Mass", kSettingsFlags);
        transfer.Transfer(data.wheelDampingRate, "m_WheelDampingRate", kSettingsFlags);
        FrictionCurveField forward{data.forwardFriction};
        transfer.Transfer(forward, "m_ForwardFriction");
        FrictionCurveField sideways{data.sidewaysFriction};
        transfer.Transfer(sideways, "m_SidewaysFriction");
        transfer.Transfer(data.enabled, "m_Enabled", TransferMetaFlags(257));
        transfer.Align();
    }
    StoredWheelCollider data;
};

// Keeps 0 as 0, so an unset ID becomes an empty reference instead of one to an object with the
// local ID 0.
int Reference(int64_t localID) { return localID != 0 ? FixtureReference(0, localID) : 0; }

// Owns its two floats, unlike FrictionCurveField, since it is filled from pairs and stored in a
// vector that needs elements of this type.
struct ClothCoefficientField
{
    float maxDistance = 0.0f, collisionSphereDistance = 0.0f;
    static constexpr const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

// Scalars go out straight from data, while the three lists at the end are first rebuilt as local
// vectors of the element types the layout needs. The flags come in groups, each group padded once
// before the next number, so a new flag has to join a group ahead of its Align.
class ClothStandIn : public StandIn<ClothStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        // The flag is written as one byte holding 0 or 1, and the Align that follows fills up the
        // rest.
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        transfer.Transfer(data.stretchingStiffness, "m_StretchingStiffness");
        transfer.Transfer(data.bendingStiffness, "m_BendingStiffness");
        transfer.Transfer(data.useTethers, "m_UseTethers");
        transfer.Transfer(data.useGravity, "m_UseGravity");
        transfer.Align();
        transfer.Transfer(data.damping, "m_Damping");
        Vector3fField external{data.externalAcceleration};
        transfer.Transfer(external, "m_ExternalAcceleration");
        Vector3fField random{data.randomAcceleration};
        transfer.Transfer(random, "m_RandomAcceleration");
        transfer.Transfer(data.worldVelocityScale, "m_WorldVelocityScale");
        transfer.Transfer(data.worldAccelerationScale, "m_WorldAccelerationScale");
        transfer.Transfer(data.friction, "m_Friction");
        transfer.Transfer(data.collisionMassScale, "m_CollisionMassScale");
        transfer.Transfer(data.useContinuousCollision, "m_UseContinuousCollision");
        transfer.Transfer(data.useVirtualParticles, "m_UseVirtualParticles");
        transfer.Align();
        transfer.Transfer(data.solverFrequency, "m_SolverFrequency");
        transfer.Transfer(data.sleepThreshold, "m_SleepThreshold");
        // Each pair becomes one nested element: (0.5, 0.1) is stored as maxDistance 0.5 and
        // collisionSphereDistance 0.1. An empty list is still passed on, so the field stays in its
        // place in the layout.
        std::vector<ClothCoefficientField> coefficients;
        for (const auto& [maxDistance, sphereDistance] : data.coefficients)
            coefficients.push_back(ClothCoefficientField{maxDistance, sphereDistance});
        transfer.Transfer(coefficients, "m_Coefficients");
        transfer.Align();
        // The test gives plain local IDs, and Reference turns each into a reference. An ID of 0
        // keeps its place in the list as an empty entry.
        std::vector<PPtr<CapsuleCollider>> capsules;
        for (int64_t id : data.capsuleColliders)
            capsules.push_back(PPtr<CapsuleCollider>(Reference(id)));
        transfer.Transfer(capsules, "m_CapsuleColliders");
        // Either half of a pair may be 0, which leaves that half empty without dropping the pair
        // or shifting the ones after it.
        std::vector<std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>>> spheres;
        for (const auto& [first, second] : data.sphereColliders)
            spheres.emplace_back(PPtr<SphereCollider>(Reference(first)), PPtr<SphereCollider>(Reference(second)));
        transfer.Transfer(spheres, "m_SphereColliders");
    }
    StoredCloth data;
};

class ConstantForceStandIn : public StandIn<ConstantForceStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        // Each relative vector follows its plain counterpart. All four have the same shape, so in
        // a file without type trees only this order tells them apart.
        Vector3fField force{data.force};
        transfer.Transfer(force, "m_Force");
        Vector3fField relativeForce{data.relativeForce};
        transfer.Transfer(relativeForce, "m_RelativeForce");
        Vector3fField torque{data.torque};
        transfer.Transfer(torque, "m_Torque");
        Vector3fField relativeTorque{data.relativeTorque};
        transfer.Transfer(relativeTorque, "m_RelativeTorque");
    }
    StoredConstantForce data;
};

// Writes the fields shared by the joints and, between the anchors and the break values, the part
// that belongs to one class. classID steers every choice: 59 adds the hinge part, 144 and 153 the
// parts of CharacterJoint and ConfigurableJoint, and 145 five plain floats. The shared fields
// before and after match what those joints pass through TransferHead and TransferTail.
class JointStandIn : public StandIn<JointStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        const int id = data.classID;
        // 145 and 153 are always marked version 2. Only 144 takes its version from the data,
        // because its part is the only one here that changes with data.version.
        if (id == 145 || id == 153)
            transfer.SetVersion(2);
        if (id == 144)
            transfer.SetVersion(data.version);
        // Zero stands for no connected body and must not go through FixtureReference, the same
        // rule that Reference applies to the cloth colliders.
        PPtr<Rigidbody> body(data.connectedBody != 0 ? FixtureReference(0, data.connectedBody) : 0);
        transfer.Transfer(body, "m_ConnectedBody");
        // 138 has no anchors, no axis and no part of its own, so its file goes straight from
        // m_ConnectedBody to m_BreakForce.
        const bool anchors = id != 138;
        if (anchors)
        {
            Vector3fField anchor{data.anchor};
            transfer.Transfer(anchor, "m_Anchor", kSettingsFlags);
        }
        // The axis is stored between the two anchor fields, which is why the anchors are handled
        // in two separate blocks instead of one.
        if (id == 59 || id == 144 || id == 153)
        {
            Vector3fField axis{data.axis};
            transfer.Transfer(axis, "m_Axis", kSettingsFlags);
        }
        if (anchors)
        {
            transfer.Transfer(data.autoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kSettingsFlags);
            transfer.Align();
            Vector3fField connected{data.connectedAnchor};
            transfer.Transfer(connected, "m_ConnectedAnchor", kSettingsFlags);
        }
        if (id == 59)
            TransferHinge(transfer);
        if (id == 144)
            TransferCharacter(transfer);
        if (id == 153)
            TransferConfigurable(transfer);
        if (id == 145)
        {
            // springJoint is a bare array, so the position gives the meaning: index 2 is
            // m_MinDistance and index 3 is m_MaxDistance. Names and values must keep the same
            // order.
            const char* names[5] = {"m_Spring", "m_Damper", "m_MinDistance", "m_MaxDistance", "m_Tolerance"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(data.springJoint[i], names[i], kSettingsFlags);
        }
        transfer.Transfer(data.breakForce, "m_BreakForce");
        transfer.Transfer(data.breakTorque, "m_BreakTorque");
        transfer.Transfer(data.enableCollision, "m_EnableCollision");
        transfer.Transfer(data.enablePreprocessing, "m_EnablePreprocessing");
    }
    StoredJoint data;

private:
    template<class TransferFunction>
    void TransferCharacter(TransferFunction& transfer)
    {
        // Only the limits come from the test's data. The swing axis, the version 2 springs and the
        // projection values are fixed here, so changing them in StoredJoint is not possible for
        // this class.
        Vector3f swingAxis(0, 1, 0);
        Vector3fField swing{swingAxis};
        transfer.Transfer(swing, "m_SwingAxis");
        if (data.version == 1)
        {
            // These reuse the four names of the newer layout for the old limit values, matching
            // the version 1 branch of CharacterJoint::Transfer. That branch then reduces the
            // springs of each pair to the larger one.
            transfer.Transfer(data.oldLow, "m_LowTwistLimit");
            transfer.Transfer(data.oldHigh, "m_HighTwistLimit");
            transfer.Transfer(data.oldSwing1, "m_Swing1Limit");
            transfer.Transfer(data.oldSwing2, "m_Swing2Limit");
        }
        else
        {
            // One default-made spring is written under both names, so at version 2 the twist and
            // swing springs are always equal.
            SoftJointLimitSpring spring;
            transfer.Transfer(spring, "m_TwistLimitSpring");
            transfer.Transfer(data.low, "m_LowTwistLimit");
            transfer.Transfer(data.high, "m_HighTwistLimit");
            transfer.Transfer(spring, "m_SwingLimitSpring");
            transfer.Transfer(data.swing1, "m_Swing1Limit");
            transfer.Transfer(data.swing2, "m_Swing2Limit");
        }
        bool projection = false;
        transfer.Transfer(projection, "m_EnableProjection");
        transfer.Align();
        float distance = 0.1f, angle = 180.0f;
        transfer.Transfer(distance, "m_ProjectionDistance");
        transfer.Transfer(angle, "m_ProjectionAngle");
    }
    // A drive written at the fixture's drive version.
    struct DriveField
    {
        // Refers to the stored drive, so the same data can be written under several names without
        // copies.
        JointDrive& d;
        int version;
        static constexpr const char* GetTypeString() { return "JointDrive"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Called inside the nested Transfer, so it marks the drive and not the joint around
            // it. The joint stays at version 2 while its drives may carry an older one. The four
            // fields below are the same for every drive version.
            transfer.SetVersion(version);
            transfer.Transfer(d.mode, "mode", kSettingsFlags);
            transfer.Transfer(d.positionSpring, "positionSpring", kSettingsFlags);
            transfer.Transfer(d.positionDamper, "positionDamper", kSettingsFlags);
            transfer.Transfer(d.maximumForce, "maximumForce", kSettingsFlags);
        }
    };
    template<class TransferFunction>
    void TransferConfigurable(TransferFunction& transfer)
    {
        // The order must follow ConfigurableJoint::Transfer field by field. Only the secondary
        // axis and the drive come from the test's data; the rest are fixed values written to fill
        // the layout.
        Vector3fField secondary{data.secondaryAxis};
        transfer.Transfer(secondary, "m_SecondaryAxis");
        const char* motions[6] = {"m_XMotion", "m_YMotion", "m_ZMotion", "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
        // All six motions are stored as 2, the value each slot of m_Motions starts with.
        int32_t motion = 2;
        for (const char* name : motions)
            transfer.Transfer(motion, name);
        // One spring and one limit, both default-made, stand in for all three springs and all five
        // limits.
        SoftJointLimitSpring spring;
        SoftJointLimit limit;
        transfer.Transfer(spring, "m_LinearLimitSpring");
        transfer.Transfer(limit, "m_LinearLimit");
        transfer.Transfer(spring, "m_AngularXLimitSpring");
        transfer.Transfer(limit, "m_LowAngularXLimit");
        transfer.Transfer(limit, "m_HighAngularXLimit");
        transfer.Transfer(spring, "m_AngularYZLimitSpring");
        transfer.Transfer(limit, "m_AngularYLimit");
        transfer.Transfer(limit, "m_AngularZLimit");
        // A single zero vector is enough for the target position, velocity and angular velocity,
        // since each is stored in the same form.
        Vector3f zero(0, 0, 0);
        Vector3fField targetPosition{zero};
        transfer.Transfer(targetPosition, "m_TargetPosition");
        transfer.Transfer(targetPosition, "m_TargetVelocity");
        // The same drive is written six times, so a reader should find equal values in every slot
        // of m_Drives. The last three go out as angular x, angular yz and slerp, the stored order
        // used by ConfigurableJoint::Transfer, not the slot order.
        DriveField drive{data.drive, data.driveVersion};
        transfer.Transfer(drive, "m_XDrive");
        transfer.Transfer(drive, "m_YDrive");
        transfer.Transfer(drive, "m_ZDrive");
        Quaternionf identity(0, 0, 0, 1);
        QuaternionfField rotation{identity};
        transfer.Transfer(rotation, "m_TargetRotation");
        transfer.Transfer(targetPosition, "m_TargetAngularVelocity");
        // This one zero serves as both the rotation drive mode and, further down, the projection
        // mode.
        int32_t mode = 0;
        transfer.Transfer(mode, "m_RotationDriveMode");
        transfer.Transfer(drive, "m_AngularXDrive");
        transfer.Transfer(drive, "m_AngularYZDrive");
        transfer.Transfer(drive, "m_SlerpDrive");
        transfer.Transfer(mode, "m_ProjectionMode");
        float distance = 0.1f, angle = 180.0f;
        transfer.Transfer(distance, "m_ProjectionDistance");
        transfer.Transfer(angle, "m_ProjectionAngle");
        bool world = false, swap = false;
        transfer.Transfer(world, "m_ConfiguredInWorldSpace");
        transfer.Transfer(swap, "m_SwapBodies");
        transfer.Align();
    }
    template<class TransferFunction>
    void TransferHinge(TransferFunction& transfer)
    {
        // Spring, motor and limits repeat one pattern: a flag, padding, then a nested struct. The
        // padding after each flag keeps the numbers of the struct that follows on an aligned
        // boundary. The structs are declared further down in the class, which works because member
        // function bodies are compiled once the class is complete.
        transfer.Transfer(data.useSpring, "m_UseSpring");
        transfer.Align();
        SpringField spring{data};
        transfer.Transfer(spring, "m_Spring");
        transfer.Transfer(data.useMotor, "m_UseMotor");
        transfer.Align();
        MotorField motor{data};
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(data.useLimits, "m_UseLimits");
        transfer.Align();
        LimitsField limits{data};
        transfer.Transfer(limits, "m_Limits");
    }
    // Refers to the whole StoredJoint and picks out its spring array by position: 0 is the spring,
    // 1 the damper and 2 the target position. MotorField and LimitsField wrap the joint in the
    // same way, so each is valid only while the joint exists.
    struct SpringField
    {
        StoredJoint& d;
        static constexpr const char* GetTypeString() { return "JointSpring"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(d.spring[0], "spring", kSettingsFlags);
            transfer.Transfer(d.spring[1], "damper", kSettingsFlags);
            transfer.Transfer(d.spring[2], "targetPosition", kSettingsFlags);
        }
    };
    struct MotorField
    {
        StoredJoint& d;
        static constexpr const char* GetTypeString() { return "JointMotor"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(d.motorTargetVelocity, "targetVelocity", kSettingsFlags);
            transfer.Transfer(d.motorForce, "force");
            transfer.Transfer(d.motorFreeSpin, "freeSpin", TransferMetaFlags(256));
        }
    };
    // limits[0] and limits[1] are the range, and later slots hold the bounce and contact values.
    // With limits of {-30, 45, 0.2, 1, 3} the newer form stores min -30, max 45, bounciness 0.2,
    // bounceMinVelocity 1 and contactDistance 3.
    struct LimitsField
    {
        StoredJoint& d;
        static constexpr const char* GetTypeString() { return "JointLimits"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(d.limits[0], "min", kSettingsFlags);
            transfer.Transfer(d.limits[1], "max", kSettingsFlags);
            // The older form has two bounce values where the newer one has one, so limits[2] is
            // ignored when oldLimits is set. No version is set in either form, and the fields
            // after the branch are common to both.
            if (d.oldLimits)
            {
                transfer.Transfer(d.minBounce, "minBounce");
                transfer.Transfer(d.maxBounce, "maxBounce");
            }
            else
                transfer.Transfer(d.limits[2], "bounciness", kSettingsFlags);
            transfer.Transfer(d.limits[3], "bounceMinVelocity", kSettingsFlags);
            transfer.Transfer(d.limits[4], "contactDistance", kSettingsFlags);
        }
    };
};

// Starts with the same base as the colliders, so it also carries a trigger flag and an empty
// material. The version is set only after that base and changes nothing in the layout, since no
// field below depends on it.
class CharacterControllerStandIn : public StandIn<CharacterControllerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferColliderBase(transfer, data);
        transfer.SetVersion(data.version);
        transfer.Transfer(data.height, "m_Height", kSettingsFlags);
        transfer.Transfer(data.radius, "m_Radius", kSettingsFlags);
        transfer.Transfer(data.slopeLimit, "m_SlopeLimit", kSettingsFlags);
        transfer.Transfer(data.stepOffset, "m_StepOffset", kSettingsFlags);
        transfer.Transfer(data.skinWidth, "m_SkinWidth", kSettingsFlags);
        transfer.Transfer(data.minMoveDistance, "m_MinMoveDistance");
        Vector3fField center{data.center};
        transfer.Transfer(center, "m_Center");
    }
    StoredCharacterController data;
};

// Corner c of the cube: bit 0 x, bit 1 y, bit 2 z.
Vector3f Corner(int c) { return Vector3f(c & 1 ? 0.5f : -0.5f, c & 2 ? 0.5f : -0.5f, c & 4 ? 0.5f : -0.5f); }

// Each face's four corners in strip order (0 1 2 3 = two triangles 012, 213).
constexpr int kFaces[6][4] = {{0, 2, 1, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 6, 3, 7}, {0, 4, 2, 6}, {1, 3, 5, 7}};
} // namespace

SerializedFileDescription MakePhysicsSettingsFile(const StoredPhysicsSettings& settings, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<PhysicsSettingsStandIn>(55, settings, bigEndian, typeTrees);
}

SerializedFileDescription MakeRigidbodyFile(const StoredRigidbody& body, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<RigidbodyStandIn>(54, body, bigEndian, typeTrees);
}

SerializedFileDescription MakeConstantForceFile(const StoredConstantForce& force, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<ConstantForceStandIn>(75, force, bigEndian, typeTrees);
}

SerializedFileDescription MakeWheelColliderFile(const StoredWheelCollider& wheel, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<WheelColliderStandIn>(146, wheel, bigEndian, typeTrees);
}

SerializedFileDescription MakeClothFile(const StoredCloth& cloth, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<ClothStandIn>(183, cloth, bigEndian, typeTrees);
}

SerializedFileDescription MakeCharacterControllerFile(const StoredCharacterController& controller, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<CharacterControllerStandIn>(143, controller, bigEndian, typeTrees);
}

// The ID comes from the data, and JointStandIn::Transfer branches on the same value, so the class
// of the file and its fields always go together.
SerializedFileDescription MakeJointFile(const StoredJoint& joint, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<JointStandIn>(joint.classID, joint, bigEndian, typeTrees);
}

SerializedFileDescription MakePhysicMaterialFile(const StoredPhysicMaterial& material, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<PhysicMaterialStandIn>(134, material, bigEndian, typeTrees);
}

// The ID is taken from the data here too. One that ColliderStandIn does not list still yields a
// file under that ID, with the mesh fields in it.
SerializedFileDescription MakeColliderFile(const StoredCollider& collider, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<ColliderStandIn>(collider.classID, collider, bigEndian, typeTrees);
}

// Makes a cube of side 1 centred on the origin, with 24 vertices because faces share none. The
// vertices are the same for every shape; only the index list and its primitive type differ.
// Nothing here destroys the mesh, so that is left to the caller, who gets a plain pointer.
Mesh* MakeCollisionMesh(CollisionMeshShape shape, bool readable, const char* name)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    mesh->SetName(name);
    std::vector<Vector3f> vertices;
    // Puts face f at vertices f * 4 to f * 4 + 3, which all index arithmetic below relies on. The
    // corner order in kFaces makes the triangles wind outwards: face 0 starts with corners 0, 2
    // and 1, whose right-hand normal points along -z, away from the centre.
    for (const auto& face : kFaces)
        for (int c : face)
            vertices.push_back(Corner(c));
    mesh->SetVertices(vertices.data(), vertices.size());
    std::vector<uint16_t> triangles, strip, quads, lines;
    for (uint16_t f = 0; f < 6; ++f)
    {
        const uint16_t b = uint16_t(f * 4);
        // Face 1, with b = 4, gives 4 5 6 and 6 5 7. The second triangle runs along the shared
        // edge in the opposite direction, which keeps both facing the same way.
        const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        triangles.insert(triangles.end(), tri, tri + 6);
        // A quad lists its corners around the edge, while the vertices are in zigzag strip order,
        // so the last two are exchanged. Taking b to b + 3 in sequence would make the outline
        // cross itself.
        const uint16_t quad[4] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
        quads.insert(quads.end(), quad, quad + 4);
        // One edge per face, 12 indices in all: enough for a line mesh, though not a full
        // wireframe.
        const uint16_t line[2] = {b, uint16_t(b + 1)};
        lines.insert(lines.end(), line, line + 2);
    }
    switch (shape)
    {
    case CollisionMeshShape::kCubeTriangles: mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles); break;
    case CollisionMeshShape::kCubeStrip:
        // One strip over all faces, joined by repeated indices.
        for (uint16_t f = 0; f < 6; ++f)
        {
            const uint16_t b = uint16_t(f * 4);
            // After face 0 the strip is 0 1 2 3. Repeating 3 and adding 4 before face 1 gives 0 1
            // 2 3 3 4 4 5 6 7. Each triangle across the join uses some index twice and so has no
            // area, and face 1 begins at position 6. Triangles that start at even positions keep
            // the strip's first winding, so the face still points outwards.
            if (f > 0)
            {
                strip.push_back(strip.back());
                strip.push_back(b);
                // Keeps each face's winding on an even start.
                if (strip.size() % 2 == 1)
                    strip.push_back(b);
            }
            for (uint16_t i = 0; i < 4; ++i)
                strip.push_back(uint16_t(b + i));
        }
        mesh->SetIndices(strip.data(), uint32_t(strip.size()), 0, kPrimitiveTriangleStrip);
        break;
    case CollisionMeshShape::kQuads: mesh->SetIndices(quads.data(), uint32_t(quads.size()), 0, kPrimitiveQuads); break;
    case CollisionMeshShape::kLines: mesh->SetIndices(lines.data(), uint32_t(lines.size()), 0, kPrimitiveLines); break;
    case CollisionMeshShape::kTwoSubMeshes:
        // The second submesh has to exist before index 1 is filled. The 36 triangle indices are
        // then split in half: the first 18 cover faces 0 to 2 and the rest faces 3 to 5. Both
        // halves refer to the same 24 vertices, so no index needs shifting.
        mesh->SetSubMeshCount(2, false);
        mesh->SetIndices(triangles.data(), 18, 0, kPrimitiveTriangles);
        mesh->SetIndices(triangles.data() + 18, uint32_t(triangles.size() - 18), 1, kPrimitiveTriangles);
        break;
    }
    mesh->SetIsReadable(readable);
    return mesh;
}

// Makes a flat grid in the xz plane with side vertices along each edge, so side counts vertices
// and not cells. The indices are 16 bits wide, which limits side to 256: 256 * 256 vertices end at
// index 65535. With side 1 there is one vertex and no triangle.
Mesh* MakeClothQuadMesh(int side, float spacing)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetName("ClothQuad");
    const uint32_t count = uint32_t(side * side);
    // Sizes the buffer for positions and normals only. It must come before the loop, which writes
    // through pointers into that storage.
    mesh->ResizeVertices(count, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
        {
            // Vertices are numbered row by row: with side 3, row 1 and column 2 give vertex 5,
            // placed at (2 * spacing, 0, spacing).
            const uint32_t v = uint32_t(row * side + column);
            const float p[3] = {float(column) * spacing, 0.0f, float(row) * spacing};
            const float n[3] = {0.0f, 1.0f, 0.0f};
            // Copies three raw floats into the vertex buffer, so this relies on both channels
            // being stored as three 32-bit floats.
            std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, v), p, sizeof p);
            std::memcpy(mesh->GetChannelPointer(kShaderChannelNormal, v), n, sizeof n);
        }
    std::vector<uint16_t> indices;
    // Stops one short of the last row and column, as each cell reaches to the next one. The grid
    // has (side - 1) * (side - 1) cells with six indices each.
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column)
        {
            // The cell's corners are a and b on this row, and c and d on the next. With side 3 the
            // first cell has a = 0, b = 1, c = 3 and d = 4, giving 0 3 1 and 1 3 4. Both triangles
            // have a right-hand normal along +y, in agreement with the stored normals.
            const uint16_t a = uint16_t(row * side + column), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    // A single index list makes a single submesh. The bounds are worked out after it, when
    // positions and triangles are both in place, because the raw writes above set only the vertex
    // data.
    mesh->SetSubMeshes({indices}, {kPrimitiveTriangles});
    // Not uploaded: the physics tests run without a graphics device.
    mesh->RecalculateBounds();
    return mesh;
}
