#include "Runtime/Particles/ParticleSystem.h"

#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleSystem, &ParticleSystem::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

ParticleSystem::~ParticleSystem()
{
    // A job of this frame may still be updating this system.
    if (m_ManagerIndex >= 0)
        SyncJobs();
    RemoveFromManager();
}

namespace
{
void DidModifyMesh(Object* receiver, int, MessageData&)
{
    auto& system = *static_cast<ParticleSystem*>(receiver);
    // A job of this frame may be sampling the caches.
    ParticleSystem::SyncJobs();
    system.GetShapeModule().BuildMeshCache();
}

void DidDeleteMesh(Object* receiver, int, MessageData&)
{
    ParticleSystem::SyncJobs();
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().DidDeleteMesh();
}
}

void ParticleSystem::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(ParticleSystem), kDidModifyMesh, &DidModifyMesh, kDidModifyMesh.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(ParticleSystem), kDidDeleteMesh, &DidDeleteMesh, kDidDeleteMesh.m_DataType);
}

void ParticleSystem::MainThreadCleanup()
{
    m_MeshUserNode.RemoveFromList();
    Super::MainThreadCleanup();
}

bool ParticleSystem::SupportsProcedural() const
{
    if (!m_ReadOnlyState.moveWithTransform)
        return false;
    const int lifetimeMode = m_InitialModule.GetLifeTimeCurve().GetMode();
    if (lifetimeMode != kMinMaxCurveScalar && lifetimeMode != kMinMaxCurveCurve)
        return false;
    if (m_EmissionModule.GetEmissionType() == EmissionModule::kEmissionTypeDistance)
        return false;
    if (m_ExternalForcesModule.GetEnabled() || m_ClampVelocityModule.GetEnabled() || m_RotationBySpeedModule.GetEnabled() ||
        m_CollisionModule.GetEnabled() || m_SubModule.GetEnabled())
        return false;
    if (m_RotationModule.GetEnabled() && !m_RotationModule.GetCurve().FitsMultiSegmentCurve())
        return false;
    const VelocityModule& velocity = m_VelocityModule;
    if (velocity.GetEnabled() &&
        !(velocity.GetX().FitsMultiSegmentCurve() && velocity.GetY().FitsMultiSegmentCurve() && velocity.GetZ().FitsMultiSegmentCurve()))
        return false;
    const ForceModule& force = m_ForceModule;
    if (force.GetEnabled() &&
        (force.GetRandomizePerFrame() ||
         !(force.GetX().FitsMultiSegmentCurve() && force.GetY().FitsMultiSegmentCurve() && force.GetZ().FitsMultiSegmentCurve())))
        return false;
    return true;
}

void ParticleSystem::Play(bool allowPrewarm)
{
    const Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    ParticleSystemState& state = m_State;
    if (state.isSubEmitter)
    {
        if (state.playing)
            return;
        state.playing = true;
        state.stopped = true;
        AddToManager();
        return;
    }
    state.stopEmitting = false;
    state.playing = true;
    state.firstUpdate = true;
    if (state.stopped)
    {
        if (!m_ReadOnlyState.prewarm)
            state.delayT = m_ReadOnlyState.startDelay;
        else if (allowPrewarm)
            Prewarm();
        state.playing = true;
        state.t = 0.0f;
        state.numLoops = 0;
        state.proceduralInvalid = false;
        state.accumulatedDt = 0.0f;
        state.emission.inverseAmount = 0.0f;
        state.emission.accumulator = 0.0f;
    }
    // Out of sight: stays culled until its renderer is seen.
    if (state.culled && CanBeCulled())
    {
        Cull();
        return;
    }
    AddToManager();
}

void ParticleSystem::Stop()
{
    m_State.stopped = true;
    m_State.stopEmitting = true;
}

void ParticleSystem::Pause()
{
    m_State.playing = false;
    m_State.stopped = false;
    RemoveFromManager();
}

void ParticleSystem::Clear(bool updateBounds)
{
    m_Particles.Resize(0);
    m_SecondaryParticles.Resize(0);
    m_State.emitReplay.clear();
    if (m_State.stopEmitting)
    {
        m_State.playing = false;
        RemoveFromManager();
    }
    if (updateBounds)
    {
        UpdateBounds();
        FinishUpdate();
    }
}

void ParticleSystem::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    SyncJobs();
    m_State.stopped = true;
    m_State.stopEmitting = true;
    m_Particles.Resize(0);
    m_SecondaryParticles.Resize(0);
    m_State.emitReplay.clear();
    m_State.playing = false;
    RemoveFromManager();
}

bool ParticleSystem::IsAlive() const { return m_State.playing || !m_State.stopped || m_Particles.array_size() != 0; }

void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    const Velka::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        m_State.playing = true;
        m_State.stopEmitting = true;
        AddToManager();
    }
    const Matrix4x4f savedLocalToWorld = m_State.localToWorld;
    const Matrix4x4f savedWorldToLocal = m_State.worldToLocal;
    const Vector3f savedScale = m_State.emitterScale;
    if (Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr)
    {
        m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        m_State.worldToLocal = transform->GetWorldToLocalMatrixNoScale();
        m_State.emitterScale = transform->GetWorldScaleLossy();
    }
    EmitBatch(m_State.t, 0.0f, 0, count, 0.0f);
    m_State.localToWorld = savedLocalToWorld;
    m_State.worldToLocal = savedWorldToLocal;
    m_State.emitterScale = savedScale;
}
