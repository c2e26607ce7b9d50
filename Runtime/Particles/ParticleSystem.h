#pragma once
// ParticleSystem (class 198): one particle system's stored settings (the
// main block and sixteen module blocks), its run-time state and its two
// particle storages; playing, simulation on demand, the update step with its
// sub-emitters, and what scripts read and replace.
// Threading: main thread, while no update of the system runs, except Update
// and what it calls (the frame driver's jobs; sub-emissions are then queued).
// Errors: out-of-range stored values are clamped by the blocks' checks;
// refused storage growth is logged and stops that emission.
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
    // Registers the mesh messages the shape module's mesh sends.
    static void InitializeClass();
    void MainThreadCleanup() override;

    // Adds the renderer (class 199) the system is drawn with.
    void SmartReset() override;
    // Reseeds the start values and, in a playing world, plays on awake.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The most particles one system holds, whatever its stored or scripted
    // maximum says: its channels stay below about 100 MB. A maximum above it
    // is cut to it by LimitMaxParticles, with one warning for the system.
    static constexpr int kMaxParticleLimit = 1000000;
    // The most particles one step of the update starts (a burst of 65,535
    // fits); the rest of a larger emission is dropped.
    static constexpr int kMaxParticlesEmittedPerStep = 100000;
    // Cuts the initial module's maximum to kMaxParticleLimit; the first cut
    // of a system warns with its game object's name.
    void LimitMaxParticles();
    // The maximum the storage grows to: the module's, at most the limit.
    size_t GetParticleLimit() const;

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
    // Appends one particle given by a script; its remaining lifetime is cut
    // to its start lifetime (written back) and one not above 0 is dropped.
    void Emit(ScriptParticle& particle);
    // The first n particles as records (n at most the particle count).
    void GetParticles(ScriptParticle* records, size_t n);
    // Replaces the particles by n records (remaining lifetimes cut as for
    // Emit, written back); records above 100 % age die at once.
    void SetParticles(ScriptParticle* records, size_t n);

    // Restarts (restart) or continues the system, runs t seconds in fixed
    // steps on this thread and leaves it paused.
    void Simulate(float t, bool restart);
    // The bounds of the particles in simulation space.
    void UpdateBounds();
    const MinMaxAABB& GetBounds() const { return m_State.bounds; }
    // After an update: queued sub-emissions, temporaries, the merge.
    void FinishUpdate();
    // The settings allow the procedural mode, no script broke it and the
    // system is not drawn as stretched quads.
    bool CanBeCulled() const;
    // While the world plays: drops the particles and unlists the system
    // until its renderer is seen again, remembering when.
    void Cull();
    // From the renderer: an invisible system that can be culled is; a
    // culled one seen again is simulated up to now and plays on.
    void RendererBecameInvisible();
    void RendererBecameVisible();
    // The longest time the sub-emitter chain below this system keeps
    // particles alive, counted from base.
    float GetLongestLifetime(float base) const;
    // The resolved sub-emitters of a kind (0 birth, 1 collision, 2 death),
    // in field order; a reference to the system itself is skipped.
    int GetSubEmitters(int kind, ParticleSystem* out[2]) const;

    // The frame driver (main thread). BeginUpdateAll prepares the listed
    // systems and schedules their updates as jobs; SyncJobs waits for them
    // and merges their results (a no-op with nothing in flight);
    // EndUpdateAll syncs, announces the recorded collisions of the systems
    // that ask for messages and retires the systems that have finished.
    static void BeginUpdateAll();
    static void SyncJobs();
    static void EndUpdateAll();
    void AddToManager();
    void RemoveFromManager();
    int GetManagerIndex() const { return m_ManagerIndex; }
    // The particles a system holds at most at once by its settings.
    int EstimateMaxParticles() const;
    // Main thread, before a frame's update: the transform and the gravity.
    void PrepareUpdate(float dt, float fixedDeltaTime = 0.0f);

    // The update step for dt seconds of frame time; fixedDeltaTime > 0 runs
    // it in steps of that length; procedural recomputes the particles from
    // the recorded emissions. Runs on the thread the caller chooses.
    void Update(float dt, float fixedDeltaTime = 0.0f, bool procedural = false, int raycastBudget = 0);
    // At most this many sub-steps per frame update; the rest of the time is
    // carried to the next update.
    static constexpr int kMaxSubStepsPerUpdate = 1000;
    // At most this many fixed steps per simulation on demand; what they leave
    // moves only the clock.
    static constexpr int kMaxSimulateSteps = 50000;
    // The longest span of system time one update simulates (about 11.6
    // days): the longest lifetime with its sub-emitters plus one duration,
    // at most this; earlier time only moves the clock, and a frame's scaled
    // time is at most this too.
    static constexpr double kMaxSimulatedSpan = 1e6;
    // The span an update simulates of a longer time.
    double SimulatedSpan() const;

    // The cycle clock: wraps a looping system once, holds others at the end.
    static void AdvanceTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& roState, float dt);
    // Moves the cycle clock by dt seconds at once (counting the loops of a
    // looping system) without emitting or aging anything.
    static void SkipTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& roState, double dt);
    // Ages the particles from first on, removes the dead (with the death
    // sub-emitters of system, when given) and moves the rest.
    static void Integrate(ParticleSystemParticles& ps, size_t first, float dt, ParticleSystem* system = nullptr);
    // Removes particle i of ps after its death sub-emitters fired.
    void KillParticle(ParticleSystemParticles& ps, size_t i);
    // Fires the collision sub-emitters at particle i of ps.
    void EmitCollisionSubEmitters(ParticleSystemParticles& ps, size_t i);
    // Main thread, once a frame before the updates are scheduled: shares the
    // quality level's raycast budget among the listed systems that collide
    // with the world.
    static void DistributeRaycastBudget();
    int GetRaycastBudget() const { return m_RaycastBudget; }
    // Main thread, after the frame's updates: the events of the last
    // completed update (none while "collisionMessages" is off), and from
    // them the first run whose body belongs to go, as the scripts' 40-byte
    // records into out (room for capacity); answers how many were written.
    size_t GetSafeCollisionEventSize() const;
    size_t CopyCollisionEvents(const Velka::GameObject& go, void* out, size_t capacity) const;
    // Makes room for count more particles up to the maximum; the first new
    // index (the count itself when none fit or memory was refused).
    size_t AllocateParticles(ParticleSystemParticles& ps, int count);

    // Main thread, for the renderer: the frame's colours and sizes of
    // particles [first, end) from the stored ones and the appearance
    // modules, and their sheet frames (allocated for the attributes'
    // capacity with the temporary label when the texture-sheet module is on
    // and the renderer has none yet; the renderer frees it).
    void UpdateRenderAttributes(const ParticleSystemParticles& ps, ParticleRenderAttributes& attributes, size_t first, size_t end) const;
    // 1 × 1 unless the texture-sheet module is enabled.
    void GetNumTiles(int& x, int& y) const;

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
    // After the frame's updates: the recorded collision events become the
    // readable ones and each body they hit hears "OnParticleCollision".
    void SendCollisionMessages();
    void Prewarm();
    bool PrepareSimulate(float t, float& simulated);
    void UpdateSteps(float step, bool procedural, bool capped);
    void UpdateModules(ParticleSystemParticles& ps, size_t first, float dt);
    void UpdateModulesPreSimulation(ParticleSystemParticles& ps, size_t first, size_t end, float dt);
    void EmitBatch(float time, float dt, int rateCount, int count, float timeOffset);
    void StartParticles(ParticleSystemParticles& ps, const ParticleSystemEmissionState& e, const Vector3f& emitterVelocity,
                        const Matrix4x4f& matrix, size_t first, float dt, float time, int rateCount, float timeOffset);
    void RecordEmissionReplay(float dt, int rateCount, int count);
    void UpdateProcedural();
    int EstimateEmission(float dt, float fixedDeltaTime) const;
    // Sub-emitters: the records of this update, the triggers and their
    // emission in the sub-system.
    int BuildSubEmitterData();
    int TriggerSubEmitter(ParticleSystemEmissionState& emission, const SubEmitterData& record, const ParticleSystemParticles& ps, int kind,
                          int index, size_t particle, float t, float dt, float length);
    void EmitBirthSubEmitters(ParticleSystemParticles& ps, size_t first, size_t end, float dt);
    static void EmitFromData(ParticleSystem& system, PendingSubEmission& record, bool intoSecondary);
    void FlushPendingSubEmissions();
    float LongestLifetimeOnPath(float base, const ParticleSystem** path, int depth) const;

private:
    ParticleSystemParticles m_Particles;
    ParticleSystemParticles m_SecondaryParticles;
    ParticleSystemReadOnlyState m_ReadOnlyState;
    ParticleSystemState m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    // Makes the system a user of the shape's mesh.
    ListNode<Object> m_MeshUserNode{this};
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
    bool m_WarnedOfMaxParticles = false;
    float m_JobDeltaTime = 1.0f;
    // The raycast budget's bookkeeping: the quality seen last, the frame
    // interval (4 at low quality), its countdown and this frame's budget.
    int m_RaycastQuality = -1;
    int m_RaycastInterval = 0;
    int m_RaycastCountdown = 0;
    int m_RaycastBudget = 0;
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
