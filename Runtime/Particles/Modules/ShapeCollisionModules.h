#pragma once
// The stored forms and checks of the emission shape and the collision
// module; their behaviour comes with each module. Both hold references to
// other objects (a mesh; up to six plane transforms). Threading and errors
// as for every module (ParticleModule.h).
#include <cstdint>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Modules/ParticleModule.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Misc/Rand.h"

struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
class ParticleSystemParticles;

// Three draws (z, then y, then x), each uniform in [-e, e].
Vector3f RandomPointInsideBox(Rand& r, const Vector3f& halfExtents);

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
    // Places particles [fromIndex, count) on the shape and turns their
    // velocity into its direction, keeping the velocity's length. Mesh
    // shapes leave the particles as they are until mesh sampling lands.
    void Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
               const Matrix4x4f& emitterMatrix, size_t fromIndex);
    Rand& GetRandom() { return m_Random; }

private:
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
};
