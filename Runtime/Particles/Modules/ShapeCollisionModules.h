#pragma once
// The stored forms and checks of the emission shape and the collision
// module; their behaviour comes with each module. Both hold references to
// other objects (a mesh; up to six plane transforms). Threading and errors
// as for every module (ParticleModule.h).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/CollisionPlaneCache.h"
#include "Runtime/Particles/Modules/ParticleModule.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Misc/Rand.h"

struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
class ParticleSystemParticles;
class ParticleSystem;
class IRaycast;

// One particle's plane for this step: n · x + distance = 0, no plane while
// distance is the largest float. Bit 0 of colliderBits: the plane comes from
// this step's own ray; bits 1-31 the collider's instance ID (0 for the
// module's planes). bodyInstanceID -1 until a hit fills the record.
struct CollisionPlaneRecord
{
    Vector3f normal;
    float distance;
    uint32_t colliderBits;
    int bodyInstanceID;

    int ColliderInstanceID() const { return int32_t(colliderBits) >> 1; }
};

// Three draws (z, then y, then x), each uniform in [-e, e].
Vector3f RandomPointInsideBox(Rand& r, const Vector3f& halfExtents);
// Weights (a, b, 1 - a - b) of a uniform point inside a triangle (two draws).
Vector3f RandomBarycentricCoordinates(Rand& r);
// Weights of a uniform point on one of the three edges, chosen with equal
// chance (three draws); the weight of the opposite corner is 0.
Vector3f RandomBarycentricOnEdge(Rand& r);

struct ShapeVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

struct ShapeTriangle
{
    float area;
    uint16_t indices[3];
};

// One record per triangle: half the length of the edges' cross product and
// the indices in list order. Returns the sum of the areas.
float ComputeTriangleAreas(size_t triangleCount, ShapeTriangle* out, const uint8_t* positions, size_t positionStride,
                           const uint16_t* indices);

class ShapeModule : public ParticleModuleBase
{
public:
    enum
    {
        kShapeSphere = 0,
        kShapeSphereShell = 1,
        kShapeHemisphere = 2,
        kShapeHemisphereShell = 3,
        kShapeCone = 4,
        kShapeBox = 5,
        kShapeMesh = 6,
        kShapeConeShell = 7,
        kShapeConeVolume = 8,
        kShapeConeVolumeShell = 9,
        kShapeCircle = 10,
        kShapeCircleEdge = 11,
        kShapeEdge = 12,
        kShapeTypeCount = 13
    };
    enum
    {
        kPlacementVertex = 0,
        kPlacementEdge = 1,
        kPlacementTriangle = 2
    };

    ShapeModule();
    static const char* GetTypeString() { return "ShapeModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TransferBase(transfer);
        transfer.Transfer(m_Type, "type");
        transfer.Transfer(m_Radius, "radius");
        transfer.Transfer(m_Angle, "angle");
        transfer.Transfer(m_Length, "length");
        transfer.Transfer(m_BoxX, "boxX");
        transfer.Transfer(m_BoxY, "boxY");
        transfer.Transfer(m_BoxZ, "boxZ");
        transfer.Transfer(m_Arc, "arc");
        transfer.Transfer(m_PlacementMode, "placementMode");
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_RandomDirection, "randomDirection");
        transfer.Align();
        // Version 1 cones always left in a random direction.
        if (transfer.IsOldVersion(1) && m_Type == kShapeCone)
            m_RandomDirection = true;
        CheckConsistency();
    }
    void CheckConsistency();

    int GetType() const { return m_Type; }
    float GetRadius() const { return m_Radius; }
    float GetAngle() const { return m_Angle; }
    float GetLength() const { return m_Length; }
    Vector3f GetBox() const { return Vector3f(m_BoxX, m_BoxY, m_BoxZ); }
    float GetArc() const { return m_Arc; }
    int GetPlacementMode() const { return m_PlacementMode; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    bool GetRandomDirection() const { return m_RandomDirection; }
    void SetShape(int type, float radius, float angle, float length, const Vector3f& box, float arc, int placementMode)
    {
        m_Type = type;
        m_Radius = radius;
        m_Angle = angle;
        m_Length = length;
        m_BoxX = box.x;
        m_BoxY = box.y;
        m_BoxZ = box.z;
        m_Arc = arc;
        m_PlacementMode = placementMode;
    }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    void SetRandomDirection(bool value) { m_RandomDirection = value; }

    // The system's seed, or the process counter for seed 0.
    void ResetSeed(const ParticleSystemReadOnlyState& roState);
    // Main thread, no update running: resolves "m_Mesh", makes meshUser
    // (the owning system's node) a user of that mesh, rebuilds the caches
    // and reseeds.
    void AwakeFromLoad(ListNode<Object>& meshUser, const ParticleSystemReadOnlyState& roState);
    // Rebuilds the vertex and triangle caches from the resolved mesh.
    // Triangles naming a vertex beyond the vertex count are skipped; a mesh
    // without 16-bit indices of sub-mesh 0, without float positions or of
    // another topology than triangles or strips is dropped.
    void BuildMeshCache();
    // The mesh was deleted: nothing more is sampled from it.
    void DidDeleteMesh() { m_CachedMesh = nullptr; }
    const Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const dynamic_array<ShapeVertex>& GetVertexCache() const { return m_Vertices; }
    const dynamic_array<ShapeTriangle>& GetTriangleCache() const { return m_Triangles; }
    float GetTotalArea() const { return m_TotalArea; }
    // Places particles [fromIndex, count) on the shape and turns their
    // velocity into its direction, keeping the velocity's length. Mesh
    // shapes emit nothing without a resolved mesh with vertices and
    // triangles; the particles then keep their position and velocity.
    void Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
               const Matrix4x4f& emitterMatrix, size_t fromIndex);
    Rand& GetRandom() { return m_Random; }
    // The box particles can reach from the shape: the shape's own box scaled
    // by emitterScale, grown along the directions it emits in by the
    // smallest and largest travel distance.
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale, float minDistance, float maxDistance) const;

private:
    // One mesh sample: position, normal and colour (caches non-empty).
    bool SampleMesh(Vector3f& p, Vector3f& d, ColorRGBA32& color);

    int m_Type;
    float m_Radius;
    float m_Angle;
    float m_Length;
    float m_BoxX, m_BoxY, m_BoxZ;
    float m_Arc;
    int m_PlacementMode;
    PPtr<Mesh> m_Mesh;
    bool m_RandomDirection;
    Rand m_Random;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<ShapeVertex> m_Vertices{kMemDynamicArray};
    dynamic_array<ShapeTriangle> m_Triangles{kMemDynamicArray};
    // Running sums of the sorted areas, one per triangle.
    dynamic_array<float> m_AreaSums{kMemDynamicArray};
    float m_TotalArea = 0.0f;
};

class CollisionModule : public ParticleModuleBase
{
public:
    enum
    {
        kMaxNumPlanes = 6
    };

    CollisionModule();
    static const char* GetTypeString() { return "CollisionModule"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kPlaneNames[kMaxNumPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        TransferBase(transfer);
        transfer.Transfer(m_Type, "type");
        for (int i = 0; i < kMaxNumPlanes; ++i)
            transfer.Transfer(m_Planes[i], kPlaneNames[i]);
        transfer.Transfer(m_Dampen, "dampen");
        transfer.Transfer(m_Bounce, "bounce");
        transfer.Transfer(m_EnergyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(m_MinKillSpeed, "minKillSpeed");
        transfer.Transfer(m_ParticleRadius, "particleRadius");
        transfer.Align();
        LayerBits collidesWith{m_CollidesWith};
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(m_Quality, "quality");
        transfer.Align();
        transfer.Transfer(m_VoxelSize, "voxelSize");
        transfer.Transfer(m_CollisionMessages, "collisionMessages");
        CheckConsistency();
    }
    void CheckConsistency();

    int GetType() const { return m_Type; }
    PPtr<Transform> GetPlane(int i) const { return m_Planes[i]; }
    float GetDampen() const { return m_Dampen; }
    float GetBounce() const { return m_Bounce; }
    float GetEnergyLossOnCollision() const { return m_EnergyLossOnCollision; }
    float GetMinKillSpeed() const { return m_MinKillSpeed; }
    float GetParticleRadius() const { return m_ParticleRadius; }
    uint32_t GetCollidesWith() const { return m_CollidesWith; }
    int GetQuality() const { return m_Quality; }
    float GetVoxelSize() const { return m_VoxelSize; }
    bool GetCollisionMessages() const { return m_CollisionMessages; }
    void SetResponse(float dampen, float bounce, float energyLoss, float minKillSpeed, float particleRadius)
    {
        m_Dampen = dampen;
        m_Bounce = bounce;
        m_EnergyLossOnCollision = energyLoss;
        m_MinKillSpeed = minKillSpeed;
        m_ParticleRadius = particleRadius;
    }
    void SetPlane(int i, PPtr<Transform> plane) { m_Planes[i] = plane; }
    void SetWorld(int type, uint32_t collidesWith, int quality, float voxelSize, bool collisionMessages)
    {
        m_Type = type;
        m_CollidesWith = collidesWith;
        m_Quality = quality;
        m_VoxelSize = voxelSize;
        m_CollisionMessages = collisionMessages;
    }

    // Main thread, before the system's update: the planes of the resolved
    // plane transforms, in simulation space, into the state.
    void PreparePlanes(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state) const;
    // Collides particles [first, count) that moved this step of dt seconds,
    // with the response, the kills (through system, which fires the
    // sub-emitters) and the events. World collision asks raycast, or
    // GetRaycastInterface when null; without either nothing collides.
    void Update(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps, size_t first, float dt,
                ParticleSystem& system, const IRaycast* raycast = nullptr);
    CollisionPlaneCache& GetPlaneCache() { return m_PlaneCache; }

private:
    struct LayerBits
    {
        uint32_t& bits;
        static constexpr const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(bits, "m_Bits");
        }
    };

    struct Parameters;
    void CollidePlanes(const Parameters& p, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t first, float dt,
                       ParticleSystem& system) const;
    // The response at contact; true when particle i died (the last one now
    // holds its place).
    bool Respond(const Parameters& p, ParticleSystemParticles& ps, size_t i, const Vector3f& contact, const Vector3f& n, const Vector3f& u,
                 int collider, int body, ParticleSystem& system) const;
    bool CollideWorld(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, const ParticleSystemParticles& ps,
                      size_t first, size_t firstRay, float dt, const IRaycast& raycast, CollisionPlaneRecord* records, int& rays);
    void ResolveCollisions(const Parameters& p, ParticleSystemParticles& ps, size_t first, float dt,
                           dynamic_array<CollisionPlaneRecord>& records, ParticleSystem& system) const;

    int m_Type;
    PPtr<Transform> m_Planes[kMaxNumPlanes];
    float m_Dampen;
    float m_Bounce;
    float m_EnergyLossOnCollision;
    float m_MinKillSpeed;
    float m_ParticleRadius;
    uint32_t m_CollidesWith;
    int m_Quality;
    float m_VoxelSize;
    bool m_CollisionMessages;
    CollisionPlaneCache m_PlaneCache;
};
