#pragma once
// Test data for 2D physics: the 2D physics settings, 2D physics materials and
// 2D rigidbodies and box, circle and edge colliders written field by field as any stored version holds them
// (version 1's names, "m_DeleteStopsCallbacks", values outside the valid
// ranges, a layer matrix of any length), in a serialized file of either
// byte order, with or without type trees.
// Used by the 2D physics tests and the serialized-file fuzz seeds.
// Threading: one fixture per thread; the written classes need not be registered.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// Physics2DSettings (class 19). Version 1 names the query switches
// "m_RaycastsHitTriggers" and "m_RaycastsStartInColliders".
struct StoredPhysics2DSettings
{
    int version = 2;
    Vector2f gravity{0.0f, -9.81f};
    int32_t velocityIterations = 8;
    int32_t positionIterations = 3;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f;
    float maxTranslationSpeed = 100.0f;
    float maxRotationSpeed = 360.0f;
    float minPenetrationForPenalty = 0.01f;
    float baumgarteScale = 0.2f;
    float baumgarteTimeOfImpactScale = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f;
    bool queriesHitTriggers = true;
    bool queriesStartInColliders = true;
    bool changeStopsCallbacks = false;
    bool oldChangeStopsCallbacksName = false; // "m_DeleteStopsCallbacks"
    std::vector<uint32_t> layerCollisionMatrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
};

// PhysicsMaterial2D (class 62).
struct StoredPhysicsMaterial2D
{
    VelkaStr name = "Ice";
    float friction = 0.4f;
    float bounciness = 0.0f;
};

// Rigidbody2D (class 50). Version 1 also stores "m_FixedAngle".
struct StoredRigidbody2D
{
    int version = 2;
    float mass = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    float gravityScale = 1.0f;
    bool isKinematic = false;
    uint8_t interpolate = 0;
    uint8_t sleepingMode = 1;
    uint8_t collisionDetection = 0;
    int32_t constraints = 0;
    bool fixedAngle = false;
};

// The Collider2D fields every collider starts with.
struct StoredCollider2D
{
    uint8_t enabled = 1;
    bool isTrigger = false;
    bool usedByEffector = false;
    Vector2f offset{0.0f, 0.0f};
};

// BoxCollider2D (class 61). Version 1 stores the offset as "m_Center" instead.
struct StoredBoxCollider2D
{
    int version = 2;
    StoredCollider2D collider;
    Vector2f size{1.0f, 1.0f};
};

// CircleCollider2D (class 58). Version 1 as the box.
struct StoredCircleCollider2D
{
    int version = 2;
    StoredCollider2D collider;
    float radius = 0.5f;
};

// EdgeCollider2D (class 68): no version of its own.
struct StoredEdgeCollider2D
{
    StoredCollider2D collider;
    std::vector<Vector2f> points{Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
};

// PolygonCollider2D (class 60): no version of its own; older data named the
// paths field "m_Poly".
struct StoredPolygonCollider2D
{
    StoredCollider2D collider;
    std::vector<std::vector<Vector2f>> paths{{Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1), Vector2f(-1, 0)}};
    bool oldFieldName = false;
};

// ConstantForce2D (class 247): no version of its own.
struct StoredConstantForce2D
{
    uint8_t enabled = 1;
    Vector2f force{0.0f, 0.0f};
    Vector2f relativeForce{0.0f, 0.0f};
    float torque = 0.0f;
};

// The Effector2D fields every effector starts with.
struct StoredEffector2D
{
    uint8_t enabled = 1;
    bool useColliderMask = true;
    uint32_t colliderMask = 0xFFFFFFFFu;
};

// AreaEffector2D (class 249), version 2; version 1 named the angle
// "m_ForceDirection" and had no "m_UseGlobalAngle".
struct StoredAreaEffector2D
{
    int version = 2;
    StoredEffector2D effector;
    bool useGlobalAngle = false;
    float forceAngle = 0.0f;
    float forceMagnitude = 10.0f;
    float forceVariation = 0.0f;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    uint8_t forceTarget = 0;
};

// PointEffector2D (class 250): no version of its own.
struct StoredPointEffector2D
{
    StoredEffector2D effector;
    float forceMagnitude = -10.0f;
    float forceVariation = 0.0f;
    float distanceScale = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    uint8_t forceSource = 0;
    uint8_t forceTarget = 0;
    uint8_t forceMode = 0;
};

// PlatformEffector2D (class 251): no version; older data named the side arc
// "m_SideAngleVariance" and the switches "m_OneWay", "m_SideFriction" and
// "m_SideBounce".
struct StoredPlatformEffector2D
{
    StoredEffector2D effector;
    bool useOneWay = true;
    bool useOneWayGrouping = false;
    float surfaceArc = 180.0f;
    bool useSideFriction = false;
    bool useSideBounce = false;
    float sideArc = 1.0f;
    bool oldFieldNames = false;
};

// SurfaceEffector2D (class 252): no version of its own.
struct StoredSurfaceEffector2D
{
    StoredEffector2D effector;
    float speed = 1.0f;
    float speedVariation = 0.0f;
    float forceScale = 0.1f;
    bool useContactForce = false;
    bool useFriction = true;
    bool useBounce = true;
};

// The Joint2D and AnchoredJoint2D fields every joint starts with; version 3
// names the switch "m_EnableCollision", older data "m_CollideConnected".
struct StoredJoint2D
{
    int version = 3;
    uint8_t enabled = 1;
    bool enableCollision = false;
    Vector2f anchor{0.0f, 0.0f};
    Vector2f connectedAnchor{0.0f, 0.0f};
};

struct StoredDistanceJoint2D
{
    StoredJoint2D joint;
    float distance = 1.0f;
    bool maxDistanceOnly = false;
};

struct StoredSpringJoint2D
{
    StoredJoint2D joint;
    float distance = 1.0f;
    float dampingRatio = 0.0f;
    float frequency = 1.0f;
};

struct StoredHingeJoint2D
{
    StoredJoint2D joint;
    bool useMotor = false;
    float motorSpeed = 0.0f;
    float maximumMotorForce = 10000.0f;
    bool useLimits = false;
    float lowerAngle = 0.0f;
    float upperAngle = 359.0f;
};

struct StoredSliderJoint2D
{
    StoredJoint2D joint;
    float angle = 0.0f;
    bool useMotor = false;
    float motorSpeed = 0.0f;
    float maximumMotorForce = 10000.0f;
    bool useLimits = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
};

// A version-1 suspension stores the axis as the vector "m_LocalAxis".
struct StoredWheelJoint2D
{
    StoredJoint2D joint;
    int suspensionVersion = 2;
    float dampingRatio = 0.7f;
    float frequency = 2.0f;
    float angle = 90.0f;
    Vector2f localAxis{0.0f, 1.0f};
    bool useMotor = false;
    float motorSpeed = 0.0f;
    float maximumMotorForce = 10000.0f;
};

// Each object at local ID 1.
SerializedFileDescription MakePhysics2DSettingsFile(const StoredPhysics2DSettings& settings, bool bigEndian, bool typeTrees);
SerializedFileDescription MakePhysicsMaterial2DFile(const StoredPhysicsMaterial2D& material, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeRigidbody2DFile(const StoredRigidbody2D& body, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeBoxCollider2DFile(const StoredBoxCollider2D& box, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeCircleCollider2DFile(const StoredCircleCollider2D& circle, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeEdgeCollider2DFile(const StoredEdgeCollider2D& edge, bool bigEndian, bool typeTrees);
SerializedFileDescription MakePolygonCollider2DFile(const StoredPolygonCollider2D& polygon, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeConstantForce2DFile(const StoredConstantForce2D& push, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeAreaEffector2DFile(const StoredAreaEffector2D& area, bool bigEndian, bool typeTrees);
SerializedFileDescription MakePointEffector2DFile(const StoredPointEffector2D& point, bool bigEndian, bool typeTrees);
SerializedFileDescription MakePlatformEffector2DFile(const StoredPlatformEffector2D& platform, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeSurfaceEffector2DFile(const StoredSurfaceEffector2D& surface, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeDistanceJoint2DFile(const StoredDistanceJoint2D& joint, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeSpringJoint2DFile(const StoredSpringJoint2D& joint, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeHingeJoint2DFile(const StoredHingeJoint2D& joint, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeSliderJoint2DFile(const StoredSliderJoint2D& joint, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeWheelJoint2DFile(const StoredWheelJoint2D& joint, bool bigEndian, bool typeTrees);
