#include "Runtime/Particles/ParticleSystem.h"

#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(ParticleSystem)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

ParticleSystem::~ParticleSystem() = default;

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
