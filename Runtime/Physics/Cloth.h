#pragma once
// Cloth (class 183): simulates the welded vertices of the SkinnedMeshRenderer
// on its game object. The skinning pass hands it the skinned vertices each
// frame; they become motion and separation constraints and the frame's target
// pose; the physics manager's cloth step moves the particles and the result
// is written back into the renderer's skinned copy before it draws.
// Threading: main thread only. Errors: logged with the cloth as context;
// setters clamp out-of-range values; a failed initialization leaves the
// component enabled without simulation.
#include <cfloat>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

namespace physx
{
class PxCloth;
}
class Mesh;
class SkinnedMeshRenderer;
class SphereCollider;
class CapsuleCollider;
class Transform;

struct ClothConstrainCoefficients
{
    // 0 fixes the particle on its skinned position; FLT_MAX leaves it free.
    float maxDistance = FLT_MAX;
    float collisionSphereDistance = FLT_MAX;
    static constexpr const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
    bool operator==(const ClothConstrainCoefficients&) const = default;
};

class Cloth : public Behaviour
{
    REGISTER_DERIVED_CLASS(Cloth, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    using SpherePair = std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>>;

    Cloth(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetEnabled(bool enabled) override;

    void Initialize();
    void Cleanup();
    void ApplySettings();
    void SetupColliders();
    // Skinned vertices at stride bytes; normals may be null. The buffer is
    // the renderer's own copy, which ReadBackParticles overwrites.
    void UpdateFromSkinnedMesh(const void* positions, const void* normals, int stride);
    void ReadBackParticles();
    // One solver step of the cloth (the cloth scene holds no actors).
    void Simulate(float dt);

    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float value);
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float value);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetCollisionMassScale(float value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetUseContinuousCollision(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetUseVirtualParticles(bool value);
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSolverFrequency(uint32_t value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    bool GetUseTethers() const { return m_UseTethers; }
    void SetUseTethers(bool value) { m_UseTethers = value; }
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Refused with an error unless the length matches.
    void SetCoefficients(const ClothConstrainCoefficients* values, size_t count);
    const std::vector<PPtr<CapsuleCollider>>& GetCapsuleColliders() const { return m_CapsuleColliders; }
    void SetCapsuleColliders(const std::vector<PPtr<CapsuleCollider>>& colliders);
    const std::vector<SpherePair>& GetSphereColliders() const { return m_SphereColliders; }
    void SetSphereColliders(const std::vector<SpherePair>& colliders);
    bool GetSelfCollision() const { return false; }
    void SetSelfCollision(bool) {}
    void ClearTransformMotion();
    void SetEnabledFading(bool enabled, float fadeTime);

    // Root-bone space.
    const dynamic_array<Vector3f>& GetVertices() const { return m_Positions; }
    const dynamic_array<Vector3f>& GetNormals() const { return m_Normals; }
    physx::PxCloth* GetPxCloth() const { return m_Cloth; }
    int GetParticleCount() const { return m_ParticleCount; }
    float GetSimulationWeight() const { return m_Weight; }
    // World bounds of the particles at the last read-back (or set-up);
    // false without a simulation.
    bool GetWorldBounds(AABB& out) const;

protected:
    ~Cloth() override;

private:
    SkinnedMeshRenderer* GetRenderer() const;
    Transform& GetRootBone() const;
    void ComputeCollisionSpheres();
    void ApplyVirtualParticles();
    void ChangePauseCount(int delta);
    void RecomputeNormals();
    void UpdateWorldBounds();

    float m_BendingStiffness = 0.0f;
    float m_StretchingStiffness = 1.0f;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    Vector3f m_ExternalAcceleration{0, 0, 0};
    Vector3f m_RandomAcceleration{0, 0, 0};
    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseContinuousCollision = true;
    bool m_UseVirtualParticles = true;
    uint32_t m_SolverFrequency = 120;
    float m_SleepThreshold = 0.1f;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    std::vector<PPtr<CapsuleCollider>> m_CapsuleColliders;
    std::vector<SpherePair> m_SphereColliders;

    AABB m_WorldBounds = AABB::zero;
    std::vector<int> m_ConnectedColliders;
    std::vector<std::pair<Vector3f, float>> m_CollisionSpheres;
    physx::PxCloth* m_Cloth = nullptr;
    PPtr<Mesh> m_CoefficientsMesh;
    int m_ParticleCount = 0;
    int m_VertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_Normals;
    uint8_t* m_OutVertices = nullptr;
    uint8_t* m_OutNormals = nullptr;
    int m_OutStride = 0;
    float m_Weight = 0.0f;
    float m_TargetWeight = 1.0f;
    float m_FadeTime = 0.0f;
    int m_PauseCount = 0;
    bool m_PutToSleep = false;
    bool m_Dirty = false;
    bool m_Teleport = true;
    bool m_HasFixedParticles = false;
    Vector3f m_RootPosition{0, 0, 0};
    Vector3f m_Gravity{0, 0, 0};
    BehaviourListNode m_LateUpdateNode{this};
};

void RegisterClass_Cloth();
// Every cloth with a solver, in creation order.
const std::vector<Cloth*>& GetSimulatedCloths();
// The skinning pass's hand-off (the mesh renderers' hook); refresh reads the
// particles back at once.
void SetClothSkinningInput(Object& cloth, const void* positions, const void* normals, const void* tangents, int stride, bool refresh);
// The mesh renderers' read of a cloth's simulated bounds.
bool GetClothWorldBounds(Object& cloth, AABB& out);

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    Vector3fField external{m_ExternalAcceleration};
    transfer.Transfer(external, "m_ExternalAcceleration");
    Vector3fField random{m_RandomAcceleration};
    transfer.Transfer(random, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    std::vector<ClothConstrainCoefficients> coefficients(m_Coefficients.begin(), m_Coefficients.end());
    transfer.Transfer(coefficients, "m_Coefficients");
    m_Coefficients.assign(coefficients.begin(), coefficients.end());
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}
