#include "Runtime/Particles/Legacy/ParticleAnimator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleAnimator, &ParticleAnimator::InitializeClass, nullptr, &ParticleAnimator::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

Rand ParticleAnimator::gAnimatorRand(2);

namespace legacyparticles
{
void ReseedAnimatorRand() { ParticleAnimator::gAnimatorRand.SetSeed(2); }

// a + (b - a) * w / 256 per channel, two channels at a time.
inline uint32_t BlendColorWords(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t inverse = 256 - w;
    const uint32_t low = (((a & 0x00FF00FFu) * inverse + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t high = ((((a & 0xFF00FF00u) >> 8) * inverse + ((b & 0xFF00FF00u) >> 8) * w)) & 0xFF00FF00u;
    return low | high;
}
}

namespace legacyparticles
{
inline uint32_t ParticleColorWord(const ColorRGBA32 reversedKeys[5], float energy, float startEnergy)
{
    float t = energy * 4.0f / startEnergy;
    // NaN (a zero start energy from a script) reads as death.
    if (!(t >= 0.0f))
        t = 0.0f;
    t = std::min(t, 3.99999f);
    const int k = int(t);
    const uint32_t w = uint32_t(int((t - float(k)) * 255.0f + 0.5f));
    return BlendColorWords(reversedKeys[k].GetUInt32(), reversedKeys[k + 1].GetUInt32(), w);
}
}

ColorRGBA32 LegacyParticleColor(const ColorRGBA32 reversedKeys[5], float energy, float startEnergy)
{
    return ColorRGBA32(legacyparticles::ParticleColorWord(reversedKeys, energy, startEnergy));
}

ParticleAnimator::ParticleAnimator(MemLabelId label, ObjectCreationMode mode) : Component(label, mode)
{
    const uint8_t alphas[kColorKeys] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeys; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

void ParticleAnimator::InitializeClass() { GlobalCallbacks::Get().didLoadScene.Register(&legacyparticles::ReseedAnimatorRand); }

void ParticleAnimator::CleanupClass() { GlobalCallbacks::Get().didLoadScene.Unregister(&legacyparticles::ReseedAnimatorRand); }

float ParticleAnimator::ClampDamping(float value) { return std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f); }

bool ParticleAnimator::WillAutoDestructIfNoParticles(const PrivateParticleInfo& info) const
{
    return m_Autodestruct != 0 && IsWorldPlaying() && (m_Autodestruct == 2 || (info.hadEverEmitted && !info.isEmitting));
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        // Deferred: the emitter walk must not lose the object under it.
        if (WillAutoDestructIfNoParticles(info))
            if (DelayedCallManager* calls = GetDelayedCallManager(); calls != nullptr && GetGameObjectPtr() != nullptr)
                DestroyObjectDelayed(*calls, GetGameObjectPtr(), -100.0f);
        return;
    }
    if (m_Autodestruct == 1)
        m_Autodestruct = 2;
    if (stopSimulation)
        return;
    info.aabb = MinMaxAABB();
    AnimateParticles(particles, info, deltaTime);
    info.maxParticleSize =
        sizeGrow < 0.0f ? info.maxEmitterParticleSize : info.maxEmitterParticleSize * std::pow(1.0f + sizeGrow, info.maxEnergy);
}

namespace legacyparticles
{
struct AnimatorStep
{
    Vector3f forceStep, rndForceStep, axisStep;
    float dt, dampStep, growStep;
    bool animateColor;
};

// One walk over the particles; returns how many survive. Without a rotation
// axis the cross product adds only zeros, which leave a velocity as it is:
// adding the random share (+0 without a random force) has already made any
// -0 a +0. Only a non-finite velocity turns them into NaN, so that case still
// takes the full arithmetic.
template<bool kRandomForce, bool kRotate>
size_t AnimateParticleRun(Particle* data, size_t count, const AnimatorStep& step, const ColorRGBA32 reversedKeys[5], Rand& generator,
                          MinMaxAABB& box)
{
    // Locals for the walk: the colour's byte stores may alias anything,
    // which would reload these per particle.
    Rand rand = generator;
    ColorRGBA32 keys[5];
    for (int j = 0; j < 5; ++j)
        keys[j] = reversedKeys[j];
    const Vector3f forceStep = step.forceStep, rndForceStep = step.rndForceStep, axisStep = step.axisStep;
    const float dt = step.dt, dampStep = step.dampStep, growStep = step.growStep;
    const bool animateColor = step.animateColor;
    Vector3f boxMin = box.m_Min, boxMax = box.m_Max;
    for (size_t i = 0; i < count;)
    {
        Particle& p = data[i];
        p.energy -= dt;
        // NaN energies die too, or they would never leave.
        if (!(p.energy > 0.0f))
        {
            p = data[count - 1];
            --count;
            continue;
        }
        if (animateColor)
            p.color = ColorRGBA32(ParticleColorWord(keys, p.energy, p.startEnergy));
        // Component by component: whole-vector copies go through the stack
        // in halves, and reading them back stalls the store forwarding.
        float vx = p.velocity.x * dampStep + forceStep.x;
        float vy = p.velocity.y * dampStep + forceStep.y;
        float vz = p.velocity.z * dampStep + forceStep.z;
        float rx = 0.0f, ry = 0.0f, rz = 0.0f;
        if constexpr (kRandomForce)
        {
            float u = rand.GetFloat();
            rz = (1.0f - u) * rndForceStep.z - u * rndForceStep.z;
            u = rand.GetFloat();
            ry = (1.0f - u) * rndForceStep.y - u * rndForceStep.y;
            u = rand.GetFloat();
            rx = (1.0f - u) * rndForceStep.x - u * rndForceStep.x;
        }
        vx += rx;
        vy += ry;
        vz += rz;
        bool cross = kRotate;
        if constexpr (!kRotate)
        {
            // Any infinity or NaN makes the sum non-finite; an overflowing
            // sum of finite ones only takes the full path for nothing.
            const float sum = vx + vy + vz;
            cross = !(sum - sum == 0.0f);
        }
        if (cross)
        {
            const float cx = axisStep.y * vz - axisStep.z * vy;
            const float cy = axisStep.z * vx - axisStep.x * vz;
            const float cz = axisStep.x * vy - axisStep.y * vx;
            vx += cx;
            vy += cy;
            vz += cz;
        }
        p.velocity.x = vx;
        p.velocity.y = vy;
        p.velocity.z = vz;
        const float px = p.position.x + vx * dt, py = p.position.y + vy * dt, pz = p.position.z + vz * dt;
        p.position.x = px;
        p.position.y = py;
        p.position.z = pz;
        p.size *= growStep;
        // MinMaxAABB::Encapsulate's comparisons, NaN positions included.
        boxMin.x = boxMin.x < px ? boxMin.x : px;
        boxMin.y = boxMin.y < py ? boxMin.y : py;
        boxMin.z = boxMin.z < pz ? boxMin.z : pz;
        boxMax.x = boxMax.x > px ? boxMax.x : px;
        boxMax.y = boxMax.y > py ? boxMax.y : py;
        boxMax.z = boxMax.z > pz ? boxMax.z : pz;
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    generator = rand;
    box.m_Min = boxMin;
    box.m_Max = boxMax;
    return count;
}
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, PrivateParticleInfo& info, float dt)
{
    legacyparticles::AnimatorStep step;
    step.forceStep = force * dt;
    step.rndForceStep = rndForce * dt;
    Vector3f axis = info.useWorldSpace ? worldRotationAxis : localRotationAxis;
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
        axis = info.useWorldSpace ? transform->TransformDirection(localRotationAxis) + worldRotationAxis
                                  : transform->InverseTransformDirection(worldRotationAxis) + localRotationAxis;
    else
        axis = worldRotationAxis + localRotationAxis;
    step.axisStep = axis * dt;
    step.dt = dt;
    step.dampStep = std::pow(damping, dt);
    step.growStep = std::pow(1.0f + sizeGrow, dt);
    step.animateColor = doesAnimateColor;
    ColorRGBA32 keys[kColorKeys];
    for (int j = 0; j < kColorKeys; ++j)
        keys[j] = colorAnimation[kColorKeys - 1 - j];

    Rand rand = gAnimatorRand;
    MinMaxAABB box = info.aabb;
    // Without a random force each draw's share is +0 whatever it draws: the
    // generator only advances, by three draws a surviving particle.
    const Vector3f& r = step.rndForceStep;
    const bool randomForce = r.x != 0.0f || r.y != 0.0f || r.z != 0.0f;
    const Vector3f& a = step.axisStep;
    const bool rotate = a.x != 0.0f || a.y != 0.0f || a.z != 0.0f;
    Particle* data = particles.begin();
    size_t count = particles.size();
    if (randomForce)
        count = rotate ? legacyparticles::AnimateParticleRun<true, true>(data, count, step, keys, rand, box)
                       : legacyparticles::AnimateParticleRun<true, false>(data, count, step, keys, rand, box);
    else
        count = rotate ? legacyparticles::AnimateParticleRun<false, true>(data, count, step, keys, rand, box)
                       : legacyparticles::AnimateParticleRun<false, false>(data, count, step, keys, rand, box);
    if (!randomForce)
        rand.Advance(uint64_t(count) * 3);
    gAnimatorRand = rand;
    info.aabb = box;
    particles.resize_uninitialized(count);
}
