#pragma once
// ParticleEmitter (class 88, abstract): the legacy emitter. It owns the
// particles of its game object, emits at a rate or in one-shot bursts, and
// once a step hands them to the game object's animator and collider and asks
// its renderer to refresh. The listed emitters are stepped once a frame by
// UpdateAllParticleEmitters; the concrete emitters (ellipsoid, mesh) decide
// where new particles start.
// Threading: main thread only. The static generators are unsynchronised.
// Errors: bad ranges from scripts are logged and change nothing; counts from
// stored or script floats are clamped before they become ints.
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ListElement.h"
#include "Runtime/Serialize/Misc/Rand.h"

class ParticleAnimator;

class ParticleEmitter : public Velka::Component
{
    REGISTER_DERIVED_CLASS(ParticleEmitter, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct ListLink : ListElement
    {
        ParticleEmitter* owner = nullptr;
    };

    ParticleEmitter(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // One step of dt seconds: emission, then the animator, the collider and
    // the renderer of the game object.
    void UpdateParticleSystem(float deltaTime);
    void Emit(int count, float invDeltaTime);
    // A script's burst: from the emitter's current position, at the frame's
    // delta time.
    void ScriptEmit(int count);
    // Script emission: rotation in degrees, angular velocity in degrees per
    // second. Silent when full.
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
                      float rotation, float angularVelocity);
    void ClearParticles();
    // Copies [start, start + count) into the script form.
    void ReadParticles(ScriptLegacyParticle* out, int start, int count) const;
    void WriteParticles(const ScriptLegacyParticle* in, int count);
    void ResetEmitterPos();
    void SetEmit(bool emit);
    bool IsEmitting() const { return m_Emit; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetEnabled() const { return m_Enabled; }
    // Joins (true) or leaves the emitter list; no change when already so.
    void UpdateManagerState(bool listed);
    bool IsListed() const { return m_Link.IsInList(); }

    int GetParticleCount() const { return int(m_Particles.size()); }
    ParticleArray& GetParticles() { return m_Particles; }
    const PrivateParticleInfo& GetPrivateInfo() const { return m_PrivateInfo; }
    PrivateParticleInfo& GetPrivateInfo() { return m_PrivateInfo; }
    float GetEmissionFraction() const { return m_EmissionFraction; }

    // Serialized settings.
    float minSize = 0.1f;
    float maxSize = 0.1f;
    float minEnergy = 3.0f;
    float maxEnergy = 3.0f;
    float minEmission = 50.0f;
    float maxEmission = 50.0f;
    Vector3f worldVelocity = Vector3f(0, 0, 0);
    Vector3f localVelocity = Vector3f(0, 0, 0);
    Vector3f rndVelocity = Vector3f(0, 0, 0);
    float emitterVelocityScale = 0.05f;
    Vector3f tangentVelocity = Vector3f(0, 0, 0);
    float angularVelocity = 0.0f;
    float rndAngularVelocity = 0.0f;
    bool rndRotation = false;
    bool useWorldSpace = true;
    bool oneShot = false;

    static Rand gEmitterRand;

protected:
    ~ParticleEmitter() override;

    // Sets up the particles from firstIndex to the end of the array, given
    // the start velocity and the emitter rotation.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex) = 0;

    // Energy and its extra frame for a new particle, from r.
    void InitParticleEnergy(Rand& r, Particle& p, float deltaTime) const;
    // The rules both concrete emitters share (see the .cpp).
    void SetupCommonStart(Rand& r, Particle& p, const Vector3f& velocity, float deltaTime) const;
    void SetupCommonRotation(Rand& r, Particle& p) const;
    void SetupCommonColorAndSize(Rand& r, Particle& p) const;
    // The frame's delta time from the time manager (0 without one).
    static float FrameDeltaTime();

    Vector3f m_EmitterPos = Vector3f(0, 0, 0);
    Vector3f m_PrevEmitterPos = Vector3f(0, 0, 0);
    PrivateParticleInfo m_PrivateInfo;

private:
    void TimedEmit(float deltaTime);
    void CalcEmitterFrame(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation);
    bool GameObjectActive() const;

    bool m_Enabled = true;
    bool m_Emit = true;
    ParticleArray m_Particles;
    float m_EmissionFraction = 0.0f;
    bool m_FirstFrame = true;
    ListLink m_Link;
};

void RegisterClass_ParticleEmitter();

// The per-frame step of every listed emitter, in joining order; nothing
// below a delta time of 0.0001.
void UpdateAllParticleEmitters();
// The emitters of the frame step, for tests and the module.
ListElementRoot& GetParticleEmitterList();

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Emit, "m_Emit");
    transfer.Align();
    transfer.Transfer(minSize, "minSize");
    transfer.Transfer(maxSize, "maxSize");
    transfer.Transfer(minEnergy, "minEnergy");
    transfer.Transfer(maxEnergy, "maxEnergy");
    transfer.Transfer(minEmission, "minEmission");
    transfer.Transfer(maxEmission, "maxEmission");
    {
        Vector3fField field{worldVelocity};
        transfer.Transfer(field, "worldVelocity");
    }
    {
        Vector3fField field{localVelocity};
        transfer.Transfer(field, "localVelocity");
    }
    {
        Vector3fField field{rndVelocity};
        transfer.Transfer(field, "rndVelocity");
    }
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    // Version 1 stored the scale 40 times larger.
    if (transfer.IsOldVersion(1))
        emitterVelocityScale /= 40.0f;
    {
        Vector3fField field{tangentVelocity};
        transfer.Transfer(field, "tangentVelocity");
    }
    transfer.Transfer(angularVelocity, "angularVelocity");
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(rndRotation, "rndRotation");
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(oneShot, "m_OneShot");
}
