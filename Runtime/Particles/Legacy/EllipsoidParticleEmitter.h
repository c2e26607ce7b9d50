#pragma once
// EllipsoidParticleEmitter (class 15): starts legacy particles inside an
// ellipsoid shell around the emitter, with a random and a tangential
// velocity.
// Threading: main thread only.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

class EllipsoidParticleEmitter final : public ParticleEmitter
{
    REGISTER_DERIVED_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()
public:
    EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    // Semi-axes in the emitter's space; the inner share of the shell (0 the
    // whole volume, 1 the surface).
    Vector3f m_Ellipsoid = Vector3f(1, 1, 1);
    float m_MinEmitterRange = 0.0f;

    static Rand gEllipsoidRand;

protected:
    ~EllipsoidParticleEmitter() override = default;
    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex) override;
};

void RegisterClass_EllipsoidParticleEmitter();

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    {
        Vector3fField field{m_Ellipsoid};
        transfer.Transfer(field, "m_Ellipsoid");
    }
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
