#pragma once
// Test data for 3D physics: the physics settings, physic materials, the
// four collider kinds, rigidbodies, constant forces, joints, character controllers, wheel colliders and cloths written field by field as any stored version holds
// them (old field names, values outside the valid ranges, a layer matrix of
// any length, the tunables left out), in a serialized file of either byte
// order, with or without type trees; and live meshes for mesh colliders
// (a cube as triangles or as a strip, quads, lines, a non-readable one).
// Used by the physics tests and the cooking fuzz seeds.
// Threading: one fixture per thread; the written classes need not be registered.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/JointTypes.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

class Mesh;

struct StoredPhysicsSettings
{
    int version = 2;
    Vector3f gravity{0.0f, -9.81f, 0.0f};
    float bounceThreshold = 2.0f;
    bool oldBounceThresholdName = false; // "m_BounceTreshold"
    bool writeTunables = true;           // false leaves sleep, contact offset and iterations out
    float sleepThreshold = 0.005f;
    float defaultContactOffset = 0.01f;
    int32_t solverIterationCount = 6;
    bool queriesHitTriggers = true; // version 1 names it "m_RaycastsHitTriggers"
    bool enableAdaptiveForce = false;
    std::vector<uint32_t> layerCollisionMatrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
};

struct StoredPhysicMaterial
{
    VelkaStr name = "Rubber";
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    bool oldBouncinessName = false; // "bouncyness"
    int32_t frictionCombine = 0;
    int32_t bounceCombine = 0;
};

// One stored collider of class 64, 65, 135 or 136; the fields of other kinds are ignored.
struct StoredCollider
{
    int classID = 65;
    int version = 2; // box 1 stores "m_Extents", half the size
    bool isTrigger = false;
    bool enabled = true;
    Vector3f center{0, 0, 0};
    Vector3f size{1, 1, 1};
    float radius = 0.5f;
    float height = 1.0f;
    int32_t direction = 1;
    bool convex = false;
};

// One stored Rigidbody (class 54); version 1 keeps "m_FreezeRotation"
// instead of the constraint bits.
// A wheel's five friction-curve floats, in stored order.
struct StoredFrictionCurve
{
    float extremumSlip = 0.4f, extremumValue = 1.0f, asymptoteSlip = 0.8f, asymptoteValue = 0.5f, stiffness = 1.0f;
};

struct StoredWheelCollider
{
    bool enabled = true;
    Vector3f center{0, 0, 0};
    float radius = 0.5f;
    JointSpring suspensionSpring{35000.0f, 4500.0f, 0.5f};
    float suspensionDistance = 0.3f;
    float forceAppPointDistance = 0.0f;
    float mass = 20.0f;
    float wheelDampingRate = 0.25f;
    StoredFrictionCurve forwardFriction;
    StoredFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
};

// A stored Cloth (class 183, no version of its own). Collider references
// are local object IDs in the same file (0 for none).
struct StoredCloth
{
    bool enabled = true;
    float stretchingStiffness = 1.0f;
    float bendingStiffness = 0.0f;
    bool useTethers = true;
    bool useGravity = true;
    float damping = 0.0f;
    Vector3f externalAcceleration{0, 0, 0};
    Vector3f randomAcceleration{0, 0, 0};
    float worldVelocityScale = 0.5f;
    float worldAccelerationScale = 1.0f;
    float friction = 0.5f;
    float collisionMassScale = 0.0f;
    bool useContinuousCollision = true;
    bool useVirtualParticles = true;
    uint32_t solverFrequency = 120;
    float sleepThreshold = 0.1f;
    std::vector<std::pair<float, float>> coefficients; // max distance, collision-sphere distance
    std::vector<int64_t> capsuleColliders;
    std::vector<std::pair<int64_t, int64_t>> sphereColliders;
};

struct StoredRigidbody
{
    int version = 2;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    uint8_t interpolate = 0;
    int32_t constraints = 0;
    bool freezeRotation = false;
    int32_t collisionDetection = 0;
};

// One stored ConstantForce (class 75).
struct StoredConstantForce
{
    bool enabled = true;
    Vector3f force{0, 0, 0};
    Vector3f relativeForce{0, 0, 0};
    Vector3f torque{0, 0, 0};
    Vector3f relativeTorque{0, 0, 0};
};

// One stored joint of class 138 (fixed), 59 (hinge), 145 (spring), 144
// (character) or 153 (configurable); the
// fields a kind does not store are ignored. The connected body is a local
// object ID in the same file (0 for none).
struct StoredJoint
{
    int classID = 59;
    int64_t connectedBody = 0;
    Vector3f anchor{0, 0, 0};
    Vector3f axis{1, 0, 0};
    bool autoConfigureConnectedAnchor = true;
    Vector3f connectedAnchor{0, 0, 0};
    float breakForce = 3.4028235e38f;
    float breakTorque = 3.4028235e38f;
    bool enableCollision = false;
    bool enablePreprocessing = true;
    // hinge
    bool useSpring = false;
    float spring[3] = {0, 0, 0}; // spring, damper, targetPosition
    bool useMotor = false;
    float motorTargetVelocity = 0.0f;
    float motorForce = 0.0f;
    int32_t motorFreeSpin = 0;
    bool useLimits = false;
    float limits[5] = {0, 0, 0, 0.2f, 0}; // min, max, bounciness, bounceMinVelocity, contactDistance
    bool oldLimits = false;               // "minBounce" and "maxBounce" instead of "bounciness"
    float minBounce = 0.0f, maxBounce = 0.0f;
    // spring joint
    float springJoint[5] = {10.0f, 0.2f, 0.0f, 0.0f, 0.025f}; // spring, damper, min, max, tolerance
    // character joint: version 1 stores the older soft limits with springs
    int version = 2;
    SoftJointLimitOld oldLow, oldHigh, oldSwing1, oldSwing2;
    SoftJointLimit low{-20, 0, 0}, high{70, 0, 0}, swing1{40, 0, 0}, swing2{40, 0, 0};
    // configurable joint: every drive written with this value and version
    Vector3f secondaryAxis{0, 1, 0};
    JointDrive drive;
    int driveVersion = 2;
};

// One stored CharacterController (class 143); version 1 data has its slope
// limit cut to 45 by the type-tree reader.
struct StoredCharacterController
{
    int version = 2;
    bool isTrigger = false;
    bool enabled = true;
    float height = 2.0f;
    float radius = 0.3f;
    float slopeLimit = 45.0f;
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.001f;
    Vector3f center{0, 0, 0};
};

// Each object at local ID 1.
SerializedFileDescription MakePhysicsSettingsFile(const StoredPhysicsSettings& settings, bool bigEndian, bool typeTrees);
SerializedFileDescription MakePhysicMaterialFile(const StoredPhysicMaterial& material, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeColliderFile(const StoredCollider& collider, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeRigidbodyFile(const StoredRigidbody& body, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeConstantForceFile(const StoredConstantForce& force, bool bigEndian, bool typeTrees);
// A wheel collider (class 146, no version of its own): the component, its
// settings and the enabled flag, no material or trigger flag.
SerializedFileDescription MakeWheelColliderFile(const StoredWheelCollider& wheel, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeClothFile(const StoredCloth& cloth, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeJointFile(const StoredJoint& joint, bool bigEndian, bool typeTrees);
SerializedFileDescription MakeCharacterControllerFile(const StoredCharacterController& controller, bool bigEndian, bool typeTrees);

enum class CollisionMeshShape
{
    kCubeTriangles, // 8 corners of the unit cube around the origin, 24 vertices, 12 triangles
    kCubeStrip,     // the same 24 vertices, each face a 4-index strip
    kQuads,         // one sub-mesh of quads
    kLines,         // one sub-mesh of lines
    kTwoSubMeshes,  // the cube's triangles split over two sub-meshes
};
// A live mesh from code (class 43 must be registered).
Mesh* MakeCollisionMesh(CollisionMeshShape shape, bool readable = true, const char* name = "Collision");

class Mesh;
// A flat square of side x side vertices spacing apart in the x-z plane,
// row 0 at z = 0, two triangles per cell (positions and normals only), for
// a skinned renderer under a cloth. The Mesh class must be registered.
Mesh* MakeClothQuadMesh(int side, float spacing);
