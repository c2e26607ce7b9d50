#pragma once
// ParticleSystem (class 198): one particle system's stored settings (the
// main block and sixteen module blocks), its run-time state and its two
// particle storages. This part holds the stored form and what loading needs;
// playing, the update step and the script calls build on it.
// Threading: main thread, while no update of the system runs.
// Errors: out-of-range stored values are clamped by the blocks' checks.
#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Scene/GameObject.h"

class ParticleSystem : public Velka::Component
{
    REGISTER_DERIVED_CLASS(ParticleSystem, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);

    // The settings allow recomputing particles from recorded emissions.
    bool SupportsProcedural() const;

    // Playing. Play restarts a stopped system (or resumes a paused one) and
    // lists it with the manager; Stop ends emission and lets the living
    // particles die; Pause keeps everything as it is and unlists it.
    void Play(bool allowPrewarm = true);
    void Stop();
    void Pause();
    void Clear(bool updateBounds = true);
    bool IsAlive() const;
    // Waits for this frame's updates, then stops, empties and unlists it.
    void Deactivate(DeactivateOperation operation) override;
    // Starts count particles now, as a batch of the update step would; the
    // number is limited by the maximum. count <= 0 does nothing.
    void Emit(int count);

    // The frame driver (main thread). BeginUpdateAll prepares the listed
    // systems and schedules their updates as jobs; SyncJobs waits for them
    // and merges their results (a no-op with nothing in flight);
    // EndUpdateAll syncs and retires the systems that have finished.
    static void BeginUpdateAll();
    static void SyncJobs();
    static void EndUpdateAll();
    void AddToManager();
    void RemoveFromManager();
    int GetManagerIndex() const { return m_ManagerIndex; }
    // The particles a system holds at most at once by its settings.
    int EstimateMaxParticles() const;
    // Main thread, before a frame's update: the transform and the gravity.
    void PrepareUpdate(float dt);

    // The update step for dt seconds of frame time; fixedDeltaTime > 0 runs
    // it in steps of that length. Runs on the thread the caller chooses.
    void Update(float dt, float fixedDeltaTime = 0.0f);
    // At most this many sub-steps per update; the rest of the time is
    // carried to the next update.
    static constexpr int kMaxSubStepsPerUpdate = 1000;

    // The cycle clock: wraps a looping system once, holds others at the end.
    static void AdvanceTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& roState, float dt);
    // Ages the particles from first on, removes the dead and moves the rest.
    static void Integrate(ParticleSystemParticles& ps, size_t first, float dt);
    // Makes room for count more particles up to the maximum; the first new
    // index (the count itself when none fit or memory was refused).
    size_t AllocateParticles(ParticleSystemParticles& ps, int count);

    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return m_ReadOnlyState; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return m_ReadOnlyState; }
    const ParticleSystemState& GetState() const { return m_State; }
    ParticleSystemState& GetState() { return m_State; }
    ParticleSystemParticles& GetParticles() { return m_Particles; }
    ParticleSystemParticles& GetSecondaryParticles() { return m_SecondaryParticles; }

    InitialModule& GetInitialModule() { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return m_SizeModule; }
    RotationModule& GetRotationModule() { return m_RotationModule; }
    ColorModule& GetColorModule() { return m_ColorModule; }
    UVModule& GetUVModule() { return m_UVModule; }
    VelocityModule& GetVelocityModule() { return m_VelocityModule; }
    ForceModule& GetForceModule() { return m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return m_CollisionModule; }
    SubModule& GetSubModule() { return m_SubModule; }

protected:
    ~ParticleSystem() override;

private:
    static void UpdateJob(void* system);
    void UpdateSteps(float step);
    void UpdateModules(size_t first, float dt);
    void UpdateModulesPreSimulation(size_t first, size_t end, float dt);
    void EmitBatch(float time, float dt, int rateCount, int count, float timeOffset);
    void StartParticles(const Vector3f& emitterVelocity, const Matrix4x4f& matrix, size_t first, float dt, float time, int rateCount,
                        float timeOffset);

private:
    ParticleSystemParticles m_Particles;
    ParticleSystemParticles m_SecondaryParticles;
    ParticleSystemReadOnlyState m_ReadOnlyState;
    ParticleSystemState m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule m_SizeModule;
    RotationModule m_RotationModule;
    ColorModule m_ColorModule;
    UVModule m_UVModule;
    VelocityModule m_VelocityModule;
    ForceModule m_ForceModule;
    ExternalForcesModule m_ExternalForcesModule;
    ClampVelocityModule m_ClampVelocityModule;
    SizeBySpeedModule m_SizeBySpeedModule;
    RotationBySpeedModule m_RotationBySpeedModule;
    ColorBySpeedModule m_ColorBySpeedModule;
    CollisionModule m_CollisionModule;
    SubModule m_SubModule;
    int m_ManagerIndex = -1;
    float m_JobDeltaTime = 1.0f;
};

void RegisterClass_ParticleSystem();

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_ReadOnlyState.Transfer(transfer);
    // Each block runs its own check at its end.
    transfer.Transfer(m_InitialModule, "InitialModule");
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    transfer.Transfer(m_SizeModule, "SizeModule");
    transfer.Transfer(m_RotationModule, "RotationModule");
    transfer.Transfer(m_ColorModule, "ColorModule");
    transfer.Transfer(m_UVModule, "UVModule");
    transfer.Transfer(m_VelocityModule, "VelocityModule");
    transfer.Transfer(m_ForceModule, "ForceModule");
    transfer.Transfer(m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(m_ClampVelocityModule, "ClampVelocityModule");
    transfer.Transfer(m_SizeBySpeedModule, "SizeBySpeedModule");
    transfer.Transfer(m_RotationBySpeedModule, "RotationBySpeedModule");
    transfer.Transfer(m_ColorBySpeedModule, "ColorBySpeedModule");
    transfer.Transfer(m_CollisionModule, "CollisionModule");
    transfer.Transfer(m_SubModule, "SubModule");
    m_ReadOnlyState.CheckConsistency();
    if (transfer.IsReading())
    {
        m_State.supportsProcedural = SupportsProcedural();
        m_State.proceduralInvalid = true;
    }
}
