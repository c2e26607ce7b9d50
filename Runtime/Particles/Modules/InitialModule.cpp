#include "Runtime/Particles/Modules/InitialModule.h"

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
uint32_t gRandomSeedCounter = 0x1337u;
std::atomic<bool> gMissingPhysicsWarned{false};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
}

uint32_t NextRandomSeed() { return ++gRandomSeedCounter; }

void ResetMissingPhysicsGravityWarning() { gMissingPhysicsWarned = false; }

InitialModule::InitialModule()
    : ParticleModuleBase(true), m_GravityModifier(0.0f), m_InheritVelocity(0.0f), m_MaxNumParticles(1000), m_Random(0)
{
}

void InitialModule::CheckConsistency()
{
    float lifetime = m_Lifetime.GetScalar();
    // Compared in double, as 0.05f widened; a NaN takes the lower bound.
    if (!(double(lifetime) >= double(0.05f)))
        lifetime = 0.05f;
    if (lifetime > 100000.0f)
        lifetime = 100000.0f;
    m_Lifetime.SetScalar(lifetime);
    const float size = m_Size.GetScalar();
    m_Size.SetScalar(size > 0.0f ? size : 0.0f);
    if (m_MaxNumParticles < 0)
        m_MaxNumParticles = 0;
}

void InitialModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : NextRandomSeed());
}

void InitialModule::Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState&, ParticleSystemParticles& ps,
                          const Matrix4x4f& emitterMatrix, size_t fromIndex, float systemTime)
{
    const float t = systemTime / roState.lengthInSec;
    const Vector3f direction = emitterMatrix.GetAxisZ();
    const Vector3f origin = emitterMatrix.GetPosition();
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        const int b = Rand::GetByteFromInt(m_Random.Get());
        const float r1 = m_Random.GetFloat();
        const float r2 = m_Random.GetFloat();
        const float r3 = m_Random.GetFloat();
        const ColorRGBA32 color = StartColor(t, b);
        float size = m_Size.Evaluate(t, r1);
        if (!(size > 0.0f))
            size = 0.0f;
        float lifetime = m_Lifetime.Evaluate(t, r2);
        if (!(lifetime > 1e-5f))
            lifetime = 1e-5f;
        const float rotation = m_Rotation.Evaluate(t, r3);

        ps.position[i] = origin;
        ps.velocity[i] = direction;
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.agePercent[i] = 0.0f;
        ps.invStartLifetime[i] = 1.0f / lifetime;
        ps.size[i] = size;
        ps.rotation[i] = rotation;
        if (ps.GetUsesRotationalSpeed())
            ps.rotationalSpeed[i] = 0.0f;
        ps.color[i] = color;
        ps.randomSeed[i] = m_Random.Get();
        if (ps.GetUsesAxisOfRotation())
            ps.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
        for (int k = 0; k < ps.GetNumEmitAccumulators(); ++k)
            ps.emitAccumulator[k][i] = 0.0f;
    }
}

void InitialModule::ApplyStartSpeed(const ParticleSystemReadOnlyState& roState, ParticleSystemParticles& ps, size_t fromIndex,
                                    float systemTime, const Vector3f& emitterVelocity) const
{
    const float t = systemTime / roState.lengthInSec;
    const Vector3f inherited = emitterVelocity * m_InheritVelocity;
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        const float speed = m_Speed.Evaluate(t, GenerateRandom(ps.randomSeed[i] + kStartSpeedRandomOffset));
        ps.velocity[i] = ps.velocity[i] * speed + inherited;
    }
}

void InitialModule::StartProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state,
                                    ParticleSystemParticles& ps, const EmissionReplay& replay)
{
    const float t = replay.emissionTime / roState.lengthInSec;
    const Matrix4x4f matrix = roState.moveWithTransform ? Identity() : state.localToWorld;
    const Vector3f direction = matrix.GetAxisZ();
    const Vector3f origin = matrix.GetPosition();
    for (int j = 0; j < replay.count; ++j)
    {
        const int b = Rand::GetByteFromInt(m_Random.Get());
        const float r1 = m_Random.GetFloat();
        const float r2 = m_Random.GetFloat();
        const float r3 = m_Random.GetFloat();
        const float elapsed = replay.elapsed + (j < replay.rateCount ? (float(j) + replay.stepBase) * replay.stepLength : 0.0f);
        const ColorRGBA32 color = StartColor(t, b);
        float size = m_Size.Evaluate(t, r1);
        if (!(size > 0.0f))
            size = 0.0f;
        float lifetime = m_Lifetime.Evaluate(t, r2);
        if (!(lifetime > 0.0f))
            lifetime = 0.0f;
        const float remaining = lifetime - elapsed;
        if (!(remaining > 0.0f))
            continue;
        const size_t i = ps.array_size();
        if (!ps.Resize(i + 1))
            return;
        ps.rotation[i] = m_Rotation.Evaluate(t, r3);
        ps.position[i] = origin;
        ps.velocity[i] = direction;
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.agePercent[i] = (1.0f - remaining / lifetime) * 100.0f;
        ps.invStartLifetime[i] = 1.0f / lifetime;
        ps.size[i] = size;
        if (ps.GetUsesRotationalSpeed())
            ps.rotationalSpeed[i] = 0.0f;
        ps.color[i] = color;
        ps.randomSeed[i] = m_Random.Get();
        if (ps.GetUsesAxisOfRotation())
            ps.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
        for (int k = 0; k < ps.GetNumEmitAccumulators(); ++k)
            ps.emitAccumulator[k][i] = 0.0f;
    }
}

Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state) const
{
    Vector3f g;
    if (state.hasPhysicsGravity)
    {
        g = state.physicsGravity;
    }
    else
    {
        g = Vector3f(0.0f, -9.81f, 0.0f);
        // Several jobs may ask at once; one of them logs.
        if (m_GravityModifier != 0.0f && !gMissingPhysicsWarned.exchange(true))
            WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
                          "gravity. Disable stripping in Player Settings to fix this.");
    }
    g = g * m_GravityModifier;
    if (roState.moveWithTransform)
    {
        Matrix4x4f worldToLocal;
        if (InvertMatrix4x4General3D(state.localToWorld.GetPtr(), worldToLocal.GetPtr()))
            g = worldToLocal.MultiplyVector3(g);
    }
    return g;
}

void InitialModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                           size_t fromIndex, size_t toIndex, float dt) const
{
    // Raw pointers: without strict aliasing every store would reload the
    // arrays' data pointers.
    const Vector3f delta = GetGravity(roState, state) * dt;
    if (SqrMagnitude(delta) > 1e-8f)
    {
        Vector3f* velocity = ps.velocity.data();
        for (size_t i = fromIndex; i < toIndex; ++i)
            velocity[i] += delta;
    }
    Vector3f* animatedVelocity = ps.animatedVelocity.data();
    for (size_t i = fromIndex; i < toIndex; ++i)
        animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    if (ps.GetUsesRotationalSpeed())
    {
        float* rotationalSpeed = ps.rotationalSpeed.data();
        for (size_t i = fromIndex; i < toIndex; ++i)
            rotationalSpeed[i] = 0.0f;
    }
}
