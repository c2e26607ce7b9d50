#pragma once
// MeshParticleEmitter (class 87): starts legacy particles on the vertices of
// a mesh (at random or in order) or at random points of its triangles (lists
// and strips of the first sub-mesh), pushed along the surface normal.
// Threading: main thread only. Ownership: references its mesh.
// Errors: a missing or empty mesh emits from the emitter's origin; triangles
// with indices outside the vertices emit nothing.
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Mesh;

class MeshParticleEmitter final : public ParticleEmitter
{
    REGISTER_DERIVED_CLASS(MeshParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshParticleEmitter(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    int GetSystematicIndex() const { return m_VertexIndex; }

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;

    static Rand gMeshEmitterRand;

protected:
    ~MeshParticleEmitter() override = default;
    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex) override;

private:
    PPtr<Mesh> m_Mesh;
    int m_VertexIndex = 0;
};

void RegisterClass_MeshParticleEmitter();

// The mesh filter's view of the emitter on its object (class 87 or derived).
PPtr<Mesh> GetMeshEmitterMesh(Velka::Component& emitter);
void SetMeshEmitterMesh(Velka::Component& emitter, PPtr<Mesh> mesh);

// [min, max) from one draw; min without a draw when they are equal.
int LegacyRangedRandom(Rand& r, int min, int max);

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
