#pragma once
// The start values of new particles (lifetime, speed, colour, size,
// rotation), gravity and velocity inheritance, and the particle cap. Draws
// its start values from a generator of its own, reseeded when the system
// restarts. Threading: Start, StartProcedural, ApplyStartSpeed, GetGravity
// and Update run in the system's update job; the rest on the main thread.
// Errors: none reported except the one missing-physics warning.
#include <cstddef>
#include <cstdint>

#include "Runtime/Particles/Modules/MinMaxCurve.h"
#include "Runtime/Particles/Modules/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleModule.h"

struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct EmissionReplay;
class ParticleSystemParticles;

// A process-wide counter (first value handed out 0x1338). Main thread.
uint32_t NextRandomSeed();
// Tests: lets the once-per-process missing-physics warning be given again.
void ResetMissingPhysicsGravityWarning();

class InitialModule : public ParticleModuleBase
{
public:
    InitialModule();

    static const char* GetTypeString() { return "InitialModule"; }

    // Also runs the consistency check.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    void ResetSeed(const ParticleSystemReadOnlyState& roState);
    void AwakeFromLoad(const ParticleSystemReadOnlyState& roState) { ResetSeed(roState); }

    // Fills the start values of [fromIndex, count), which the system appended.
    void Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
               const Matrix4x4f& emitterMatrix, size_t fromIndex, float systemTime);
    // After the shape's start: velocity = direction × start speed + emitter
    // velocity × inheritVelocity.
    void ApplyStartSpeed(const ParticleSystemReadOnlyState& roState, ParticleSystemParticles& ps, size_t fromIndex, float systemTime,
                         const Vector3f& emitterVelocity) const;
    // Appends the survivors of one recorded batch.
    void StartProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                         const EmissionReplay& replay);

    Vector3f GetGravity(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state) const;
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex, float dt) const;

    MinMaxCurve& GetLifeTimeCurve() { return m_Lifetime; }
    MinMaxCurve& GetSpeedCurve() { return m_Speed; }
    MinMaxGradient& GetColor() { return m_Color; }
    MinMaxCurve& GetSizeCurve() { return m_Size; }
    MinMaxCurve& GetRotationCurve() { return m_Rotation; }
    const MinMaxCurve& GetLifeTimeCurve() const { return m_Lifetime; }
    const MinMaxCurve& GetSpeedCurve() const { return m_Speed; }
    const MinMaxCurve& GetSizeCurve() const { return m_Size; }
    float GetGravityModifier() const { return m_GravityModifier; }
    void SetGravityModifier(float value) { m_GravityModifier = value; }
    float GetInheritVelocity() const { return m_InheritVelocity; }
    void SetInheritVelocity(float value) { m_InheritVelocity = value; }
    int GetMaxNumParticles() const { return m_MaxNumParticles; }
    // Stored without clamping (the script setter).
    void SetMaxNumParticles(int value) { m_MaxNumParticles = value; }
    Rand& GetRandom() { return m_Random; }

private:
    ColorRGBA32 StartColor(float t, int b) const { return m_Color.Evaluate(t, b); }

    MinMaxCurve m_Lifetime;
    MinMaxCurve m_Speed;
    MinMaxGradient m_Color;
    MinMaxCurve m_Size;
    MinMaxCurve m_Rotation;
    float m_GravityModifier;
    float m_InheritVelocity;
    int m_MaxNumParticles;
    Rand m_Random;
};

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // A stored false is read, but a block without the field stays enabled.
    m_Enabled = true;
    TransferBase(transfer);
    transfer.Transfer(m_Lifetime, "startLifetime");
    transfer.Transfer(m_Speed, "startSpeed");
    transfer.Transfer(m_Color, "startColor");
    transfer.Transfer(m_Size, "startSize");
    transfer.Transfer(m_Rotation, "startRotation");
    transfer.Transfer(m_GravityModifier, "gravityModifier");
    transfer.Transfer(m_InheritVelocity, "inheritVelocity");
    transfer.Transfer(m_MaxNumParticles, "maxNumParticles");
    CheckConsistency();
}
