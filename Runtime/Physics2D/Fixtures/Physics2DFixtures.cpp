#include "Runtime/Physics2D/Fixtures/Physics2DFixtures.h"

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace
{
class Physics2DSettingsStandIn : public StandIn<Physics2DSettingsStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        Vector2fField gravity{data.gravity};
        transfer.Transfer(gravity, "m_Gravity");
        PPtr<Object> material;
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(data.velocityIterations, "m_VelocityIterations");
        transfer.Transfer(data.positionIterations, "m_PositionIterations");
        transfer.Transfer(data.velocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(data.maxLinearCorrection, "m_MaxLinearCorrection");
        transfer.Transfer(data.maxAngularCorrection, "m_MaxAngularCorrection");
        transfer.Transfer(data.maxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(data.maxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(data.minPenetrationForPenalty, "m_MinPenetrationForPenalty");
        transfer.Transfer(data.baumgarteScale, "m_BaumgarteScale");
        transfer.Transfer(data.baumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
        transfer.Transfer(data.timeToSleep, "m_TimeToSleep");
        transfer.Transfer(data.linearSleepTolerance, "m_LinearSleepTolerance");
        transfer.Transfer(data.angularSleepTolerance, "m_AngularSleepTolerance");
        const bool v1 = data.version == 1;
        transfer.Transfer(data.queriesHitTriggers, v1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(data.queriesStartInColliders, v1 ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        transfer.Transfer(data.changeStopsCallbacks,
                          data.oldChangeStopsCallbacksName ? "m_DeleteStopsCallbacks" : "m_ChangeStopsCallbacks");
        transfer.Align();
        transfer.Transfer(data.layerCollisionMatrix, "m_LayerCollisionMatrix", TransferMetaFlags(1));
    }
    StoredPhysics2DSettings data;
};

class PhysicsMaterial2DStandIn : public StandIn<PhysicsMaterial2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(data.friction, "friction");
        transfer.Transfer(data.bounciness, "bounciness");
    }
    StoredPhysicsMaterial2D data;
};

class Rigidbody2DStandIn : public StandIn<Rigidbody2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        transfer.SetVersion(data.version);
        transfer.Transfer(data.mass, "m_Mass");
        transfer.Transfer(data.linearDrag, "m_LinearDrag");
        transfer.Transfer(data.angularDrag, "m_AngularDrag");
        transfer.Transfer(data.gravityScale, "m_GravityScale");
        transfer.Transfer(data.isKinematic, "m_IsKinematic");
        transfer.Transfer(data.interpolate, "m_Interpolate");
        transfer.Transfer(data.sleepingMode, "m_SleepingMode");
        transfer.Transfer(data.collisionDetection, "m_CollisionDetection");
        transfer.Align();
        transfer.Transfer(data.constraints, "m_Constraints", TransferMetaFlags(0x400001));
        if (data.version == 1)
        {
            transfer.Transfer(data.fixedAngle, "m_FixedAngle");
            transfer.Align();
        }
    }
    StoredRigidbody2D data;
};

// Version 1 colliders keep the offset after their own field as "m_Center".
template<class TransferFunction>
void TransferColliderStart(TransferFunction& transfer, StoredCollider2D& collider, int version)
{
    PPtr<Velka::GameObject> gameObject;
    transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
    transfer.Transfer(collider.enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
    PPtr<Object> material;
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(collider.isTrigger, "m_IsTrigger");
    transfer.Transfer(collider.usedByEffector, "m_UsedByEffector");
    transfer.Align();
    if (version >= 2)
    {
        Vector2fField offset{collider.offset};
        transfer.Transfer(offset, "m_Offset");
    }
}

template<class TransferFunction>
void TransferOldCenter(TransferFunction& transfer, StoredCollider2D& collider, int version)
{
    if (version >= 2)
        return;
    Vector2fField center{collider.offset};
    transfer.Transfer(center, "m_Center");
}

class BoxCollider2DStandIn : public StandIn<BoxCollider2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferColliderStart(transfer, data.collider, data.version);
        transfer.SetVersion(data.version);
        Vector2fField size{data.size};
        transfer.Transfer(size, "m_Size");
        TransferOldCenter(transfer, data.collider, data.version);
    }
    StoredBoxCollider2D data;
};

class CircleCollider2DStandIn : public StandIn<CircleCollider2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferColliderStart(transfer, data.collider, data.version);
        transfer.SetVersion(data.version);
        transfer.Transfer(data.radius, "m_Radius");
        TransferOldCenter(transfer, data.collider, data.version);
    }
    StoredCircleCollider2D data;
};

struct StoredPoint
{
    float x = 0.0f, y = 0.0f;
    static constexpr const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

class EdgeCollider2DStandIn : public StandIn<EdgeCollider2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferColliderStart(transfer, data.collider, 2);
        std::vector<StoredPoint> points;
        for (const Vector2f& p : data.points)
            points.push_back(StoredPoint{p.x, p.y});
        transfer.Transfer(points, "m_Points", TransferMetaFlags(0x10));
    }
    StoredEdgeCollider2D data;
};

struct StoredPaths
{
    std::vector<std::vector<StoredPoint>> paths;
    static constexpr const char* GetTypeString() { return "Polygon2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(paths, "m_Paths");
    }
};

class PolygonCollider2DStandIn : public StandIn<PolygonCollider2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferColliderStart(transfer, data.collider, 2);
        StoredPaths stored;
        for (const std::vector<Vector2f>& path : data.paths)
        {
            stored.paths.emplace_back();
            for (const Vector2f& p : path)
                stored.paths.back().push_back(StoredPoint{p.x, p.y});
        }
        transfer.Transfer(stored, data.oldFieldName ? "m_Poly" : "m_Points", TransferMetaFlags(0x10));
    }
    StoredPolygonCollider2D data;
};

class ConstantForce2DStandIn : public StandIn<ConstantForce2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        transfer.Transfer(data.enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        Vector2fField force{data.force};
        transfer.Transfer(force, "m_Force");
        Vector2fField relativeForce{data.relativeForce};
        transfer.Transfer(relativeForce, "m_RelativeForce");
        transfer.Transfer(data.torque, "m_Torque");
    }
    StoredConstantForce2D data;
};

// The mask's stored form: a "BitField" of version 2.
struct StoredMaskField
{
    uint32_t& bits;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
    }
};

template<class TransferFunction>
void TransferEffectorStart(TransferFunction& transfer, StoredEffector2D& effector)
{
    PPtr<Velka::GameObject> gameObject;
    transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
    transfer.Transfer(effector.enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
    transfer.Transfer(effector.useColliderMask, "m_UseColliderMask", TransferMetaFlags(1));
    transfer.Align();
    StoredMaskField mask{effector.colliderMask};
    transfer.Transfer(mask, "m_ColliderMask", TransferMetaFlags(1));
}

class AreaEffector2DStandIn : public StandIn<AreaEffector2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEffectorStart(transfer, data.effector);
        transfer.SetVersion(data.version);
        if (data.version >= 2)
        {
            transfer.Transfer(data.useGlobalAngle, "m_UseGlobalAngle");
            transfer.Align();
        }
        transfer.Transfer(data.forceAngle, data.version >= 2 ? "m_ForceAngle" : "m_ForceDirection");
        transfer.Transfer(data.forceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(data.forceVariation, "m_ForceVariation");
        transfer.Transfer(data.drag, "m_Drag");
        transfer.Transfer(data.angularDrag, "m_AngularDrag");
        transfer.Transfer(data.forceTarget, "m_ForceTarget");
        transfer.Align();
    }
    StoredAreaEffector2D data;
};

class PointEffector2DStandIn : public StandIn<PointEffector2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEffectorStart(transfer, data.effector);
        transfer.Transfer(data.forceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(data.forceVariation, "m_ForceVariation");
        transfer.Transfer(data.distanceScale, "m_DistanceScale");
        transfer.Transfer(data.drag, "m_Drag");
        transfer.Transfer(data.angularDrag, "m_AngularDrag");
        transfer.Transfer(data.forceSource, "m_ForceSource");
        transfer.Transfer(data.forceTarget, "m_ForceTarget");
        transfer.Transfer(data.forceMode, "m_ForceMode");
        transfer.Align();
    }
    StoredPointEffector2D data;
};

class PlatformEffector2DStandIn : public StandIn<PlatformEffector2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEffectorStart(transfer, data.effector);
        const bool old = data.oldFieldNames;
        transfer.Transfer(data.useOneWay, old ? "m_OneWay" : "m_UseOneWay");
        transfer.Transfer(data.useOneWayGrouping, "m_UseOneWayGrouping");
        transfer.Align();
        transfer.Transfer(data.surfaceArc, "m_SurfaceArc");
        transfer.Transfer(data.useSideFriction, old ? "m_SideFriction" : "m_UseSideFriction");
        transfer.Transfer(data.useSideBounce, old ? "m_SideBounce" : "m_UseSideBounce");
        transfer.Align();
        transfer.Transfer(data.sideArc, old ? "m_SideAngleVariance" : "m_SideArc");
    }
    StoredPlatformEffector2D data;
};

class SurfaceEffector2DStandIn : public StandIn<SurfaceEffector2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEffectorStart(transfer, data.effector);
        transfer.Transfer(data.speed, "m_Speed");
        transfer.Transfer(data.speedVariation, "m_SpeedVariation");
        transfer.Transfer(data.forceScale, "m_ForceScale");
        transfer.Transfer(data.useContactForce, "m_UseContactForce");
        transfer.Transfer(data.useFriction, "m_UseFriction");
        transfer.Transfer(data.useBounce, "m_UseBounce");
        transfer.Align();
    }
    StoredSurfaceEffector2D data;
};

template<class TransferFunction>
void TransferJointStart(TransferFunction& transfer, StoredJoint2D& joint)
{
    PPtr<Velka::GameObject> gameObject;
    transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
    transfer.Transfer(joint.enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
    transfer.SetVersion(joint.version);
    transfer.Transfer(joint.enableCollision, joint.version >= 3 ? "m_EnableCollision" : "m_CollideConnected");
    transfer.Align();
    PPtr<Object> connected;
    transfer.Transfer(connected, "m_ConnectedRigidBody");
    Vector2fField anchor{joint.anchor};
    transfer.Transfer(anchor, "m_Anchor");
    Vector2fField connectedAnchor{joint.connectedAnchor};
    transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
}

constexpr char kMotorType[] = "JointMotor2D";
constexpr char kMotorSpeed[] = "m_MotorSpeed";
constexpr char kMotorMaximum[] = "m_MaximumMotorForce";
constexpr char kAngleLimitsType[] = "JointAngleLimits2D";
constexpr char kLowerAngle[] = "m_LowerAngle";
constexpr char kUpperAngle[] = "m_UpperAngle";
constexpr char kTranslationLimitsType[] = "JointTranslationLimits2D";
constexpr char kLowerTranslation[] = "m_LowerTranslation";
constexpr char kUpperTranslation[] = "m_UpperTranslation";

// A stored record of two floats.
template<const char* Type, const char* First, const char* Second>
struct StoredPairField
{
    float& first;
    float& second;
    static constexpr const char* GetTypeString() { return Type; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, First);
        transfer.Transfer(second, Second);
    }
};
using StoredMotorField = StoredPairField<kMotorType, kMotorSpeed, kMotorMaximum>;

class DistanceJoint2DStandIn : public StandIn<DistanceJoint2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferJointStart(transfer, data.joint);
        transfer.Transfer(data.distance, "m_Distance");
        transfer.Transfer(data.maxDistanceOnly, "m_MaxDistanceOnly");
        transfer.Align();
    }
    StoredDistanceJoint2D data;
};

class SpringJoint2DStandIn : public StandIn<SpringJoint2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferJointStart(transfer, data.joint);
        transfer.Transfer(data.distance, "m_Distance");
        transfer.Transfer(data.dampingRatio, "m_DampingRatio");
        transfer.Transfer(data.frequency, "m_Frequency");
    }
    StoredSpringJoint2D data;
};

class HingeJoint2DStandIn : public StandIn<HingeJoint2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferJointStart(transfer, data.joint);
        transfer.Transfer(data.useMotor, "m_UseMotor");
        transfer.Align();
        StoredMotorField motor{data.motorSpeed, data.maximumMotorForce};
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(data.useLimits, "m_UseLimits");
        transfer.Align();
        StoredPairField<kAngleLimitsType, kLowerAngle, kUpperAngle> limits{data.lowerAngle, data.upperAngle};
        transfer.Transfer(limits, "m_AngleLimits");
    }
    StoredHingeJoint2D data;
};

class SliderJoint2DStandIn : public StandIn<SliderJoint2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferJointStart(transfer, data.joint);
        transfer.Transfer(data.angle, "m_Angle");
        transfer.Transfer(data.useMotor, "m_UseMotor");
        transfer.Align();
        StoredMotorField motor{data.motorSpeed, data.maximumMotorForce};
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(data.useLimits, "m_UseLimits");
        transfer.Align();
        StoredPairField<kTranslationLimitsType, kLowerTranslation, kUpperTranslation> limits{data.lowerTranslation, data.upperTranslation};
        transfer.Transfer(limits, "m_TranslationLimits");
    }
    StoredSliderJoint2D data;
};

struct StoredSuspensionField
{
    StoredWheelJoint2D& wheel;
    static constexpr const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(wheel.suspensionVersion);
        transfer.Transfer(wheel.dampingRatio, "m_DampingRatio");
        transfer.Transfer(wheel.frequency, "m_Frequency");
        if (wheel.suspensionVersion >= 2)
        {
            transfer.Transfer(wheel.angle, "m_Angle");
            return;
        }
        Vector2fField axis{wheel.localAxis};
        transfer.Transfer(axis, "m_LocalAxis");
    }
};

class WheelJoint2DStandIn : public StandIn<WheelJoint2DStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferJointStart(transfer, data.joint);
        StoredSuspensionField suspension{data};
        transfer.Transfer(suspension, "m_Suspension");
        transfer.Transfer(data.useMotor, "m_UseMotor");
        transfer.Align();
        StoredMotorField motor{data.motorSpeed, data.maximumMotorForce};
        transfer.Transfer(motor, "m_Motor");
    }
    StoredWheelJoint2D data;
};

template<class T, class Data>
SerializedFileDescription WriteOne(int classID, const Data& data, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    T* object = MakeStandIn<T>(classID);
    object->data = data;
    AddObjectToDescription(description, *object, 1);
    DeleteObjectUnlocked(object);
    return description;
}
} // namespace

SerializedFileDescription MakePhysics2DSettingsFile(const StoredPhysics2DSettings& settings, bool bigEndian, bool typeTrees)
{
    return WriteOne<Physics2DSettingsStandIn>(19, settings, bigEndian, typeTrees);
}

SerializedFileDescription MakePhysicsMaterial2DFile(const StoredPhysicsMaterial2D& material, bool bigEndian, bool typeTrees)
{
    return WriteOne<PhysicsMaterial2DStandIn>(62, material, bigEndian, typeTrees);
}

SerializedFileDescription MakeRigidbody2DFile(const StoredRigidbody2D& body, bool bigEndian, bool typeTrees)
{
    return WriteOne<Rigidbody2DStandIn>(50, body, bigEndian, typeTrees);
}

SerializedFileDescription MakeBoxCollider2DFile(const StoredBoxCollider2D& box, bool bigEndian, bool typeTrees)
{
    return WriteOne<BoxCollider2DStandIn>(61, box, bigEndian, typeTrees);
}

SerializedFileDescription MakeCircleCollider2DFile(const StoredCircleCollider2D& circle, bool bigEndian, bool typeTrees)
{
    return WriteOne<CircleCollider2DStandIn>(58, circle, bigEndian, typeTrees);
}

SerializedFileDescription MakeEdgeCollider2DFile(const StoredEdgeCollider2D& edge, bool bigEndian, bool typeTrees)
{
    return WriteOne<EdgeCollider2DStandIn>(68, edge, bigEndian, typeTrees);
}

SerializedFileDescription MakePolygonCollider2DFile(const StoredPolygonCollider2D& polygon, bool bigEndian, bool typeTrees)
{
    return WriteOne<PolygonCollider2DStandIn>(60, polygon, bigEndian, typeTrees);
}

SerializedFileDescription MakeConstantForce2DFile(const StoredConstantForce2D& push, bool bigEndian, bool typeTrees)
{
    return WriteOne<ConstantForce2DStandIn>(247, push, bigEndian, typeTrees);
}

SerializedFileDescription MakeAreaEffector2DFile(const StoredAreaEffector2D& area, bool bigEndian, bool typeTrees)
{
    return WriteOne<AreaEffector2DStandIn>(249, area, bigEndian, typeTrees);
}

SerializedFileDescription MakePointEffector2DFile(const StoredPointEffector2D& point, bool bigEndian, bool typeTrees)
{
    return WriteOne<PointEffector2DStandIn>(250, point, bigEndian, typeTrees);
}

SerializedFileDescription MakePlatformEffector2DFile(const StoredPlatformEffector2D& platform, bool bigEndian, bool typeTrees)
{
    return WriteOne<PlatformEffector2DStandIn>(251, platform, bigEndian, typeTrees);
}

SerializedFileDescription MakeSurfaceEffector2DFile(const StoredSurfaceEffector2D& surface, bool bigEndian, bool typeTrees)
{
    return WriteOne<SurfaceEffector2DStandIn>(252, surface, bigEndian, typeTrees);
}

SerializedFileDescription MakeDistanceJoint2DFile(const StoredDistanceJoint2D& joint, bool bigEndian, bool typeTrees)
{
    return WriteOne<DistanceJoint2DStandIn>(232, joint, bigEndian, typeTrees);
}

SerializedFileDescription MakeSpringJoint2DFile(const StoredSpringJoint2D& joint, bool bigEndian, bool typeTrees)
{
    return WriteOne<SpringJoint2DStandIn>(231, joint, bigEndian, typeTrees);
}

SerializedFileDescription MakeHingeJoint2DFile(const StoredHingeJoint2D& joint, bool bigEndian, bool typeTrees)
{
    return WriteOne<HingeJoint2DStandIn>(233, joint, bigEndian, typeTrees);
}

SerializedFileDescription MakeSliderJoint2DFile(const StoredSliderJoint2D& joint, bool bigEndian, bool typeTrees)
{
    return WriteOne<SliderJoint2DStandIn>(234, joint, bigEndian, typeTrees);
}

SerializedFileDescription MakeWheelJoint2DFile(const StoredWheelJoint2D& joint, bool bigEndian, bool typeTrees)
{
    return WriteOne<WheelJoint2DStandIn>(235, joint, bigEndian, typeTrees);
}
