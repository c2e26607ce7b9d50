#pragma once
// ParticleAnimator (class 12): ages the particles of the legacy emitter on its
// game object, animates their colour through five keys, applies damping,
// forces and a rotation of the velocity, moves and grows them, recomputes the
// emitter's bounds and largest size, and destroys the game object (deferred)
// when its particles are gone and autodestruct is set.
// Threading: main thread only.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Misc/Rand.h"

class ParticleAnimator : public Velka::Component
{
    REGISTER_DERIVED_CLASS(ParticleAnimator, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kColorKeys = 5;

    ParticleAnimator(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void UpdateAnimator(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);
    // The game object is about to be destroyed once its particles are gone.
    bool WillAutoDestructIfNoParticles(const PrivateParticleInfo& info) const;
    void AnimateParticles(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);

    bool GetAutodestruct() const { return m_Autodestruct != 0; }
    void SetAutodestruct(bool value) { m_Autodestruct = value ? (m_Autodestruct == 0 ? 1 : m_Autodestruct) : 0; }
    // 0 off, 1 set, 2 armed (particles have existed since it was set).
    int GetAutodestructState() const { return m_Autodestruct; }
    void SetDamping(float value) { damping = ClampDamping(value); }
    float GetDamping() const { return damping; }

    bool doesAnimateColor = true;
    ColorRGBA32 colorAnimation[kColorKeys];
    Vector3f worldRotationAxis = Vector3f(0, 0, 0);
    Vector3f localRotationAxis = Vector3f(0, 0, 0);
    float sizeGrow = 0.0f;
    Vector3f rndForce = Vector3f(0, 0, 0);
    Vector3f force = Vector3f(0, 0, 0);
    bool stopSimulation = false;

    static Rand gAnimatorRand;

protected:
    ~ParticleAnimator() override = default;

private:
    static float ClampDamping(float value);

    float damping = 1.0f;
    int m_Autodestruct = 0;
};

void RegisterClass_ParticleAnimator();

// The five-key colour of a particle at energy of startEnergy, keys given
// from death (0) to birth (4).
ColorRGBA32 LegacyParticleColor(const ColorRGBA32 reversedKeys[5], float energy, float startEnergy);

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    transfer.Transfer(colorAnimation[0], "colorAnimation[0]");
    transfer.Transfer(colorAnimation[1], "colorAnimation[1]");
    transfer.Transfer(colorAnimation[2], "colorAnimation[2]");
    transfer.Transfer(colorAnimation[3], "colorAnimation[3]");
    transfer.Transfer(colorAnimation[4], "colorAnimation[4]");
    {
        Vector3fField field{worldRotationAxis};
        transfer.Transfer(field, "worldRotationAxis");
    }
    {
        Vector3fField field{localRotationAxis};
        transfer.Transfer(field, "localRotationAxis");
    }
    transfer.Transfer(sizeGrow, "sizeGrow");
    {
        Vector3fField field{rndForce};
        transfer.Transfer(field, "rndForce");
    }
    {
        Vector3fField field{force};
        transfer.Transfer(field, "force");
    }
    transfer.Transfer(damping, "damping");
    transfer.Transfer(stopSimulation, "stopSimulation");
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
        SetAutodestruct(autodestruct);
    damping = ClampDamping(damping);
}
