/*
 * Steps the listed legacy emitters and controls how their particles come into being.
 * UpdateAllParticleEmitters walks an intrusive list; each emitter's step refreshes the shared
 * per-emitter info, emits, and then passes the particle array to the animator and the collider on
 * the same object. Emission decides a count, grows the array uninitialised, works out velocity and
 * rotation, and leaves the new slots to SetupParticles, which can build on the setup helpers here.
 * Scripts can also emit, read and replace particles directly, within kMaxParticleCount.
 */
#include "Runtime/Particles/Legacy/ParticleEmitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParticleEmitter, &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

Rand ParticleEmitter::gEmitterRand(5);

// A named namespace: the unity build joins this file with the others.
namespace legacyparticles
{
constexpr float kMaxEnergyValue = 1e20f;
constexpr float kDegToRad = 2.0f * 3.14159265358979323846f / 360.0f;

ListElementRoot& EmitterList()
{
    static ListElementRoot list;
    return list;
}

void ReseedEmitterRand() { ParticleEmitter::gEmitterRand.SetSeed(5); }

// std::clamp would pass NaN through, because its comparisons are false for it; infinity becomes
// the finite maximum.
float ClampEnergy(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, kMaxEnergyValue); }

uint8_t ChannelToByte(float value)
{
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // Rounds to nearest: 0.5 gives 127.5 and so 128, and 1 gives 255.
    return uint8_t(int(clamped * 255.0f + 0.5f));
}
}

float ClampParticleCountValue(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return std::min(value, float(kMaxParticleCount));
}

int LegacyEmitterCapacity(float maxEnergy, float maxEmission, bool oneShot)
{
    if (oneShot)
        return int(ClampParticleCountValue(maxEmission) + 0.5f);
    // The ceiling is taken in double, where the float product and the
    // tolerance are exact; a value at most one float epsilon (relative) above
    // an integer is that integer, so a product that float rounding pushed just
    // past it reserves no extra particle.
    const double value = ClampParticleCountValue(maxEnergy * maxEmission);
    // 7.5 reserves 8, while 150.000015, the next float above 150, scales to just under 150 and
    // reserves 150.
    return std::min(int(std::ceil(value * (1.0 - double(FLT_EPSILON)))), kMaxParticleCount);
}

ListElementRoot& GetParticleEmitterList() { return legacyparticles::EmitterList(); }

void UpdateAllParticleEmitters()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const float dt = time->GetDeltaTime();
    if (dt < 0.0001f)
        return;
    ListElementRoot& list = legacyparticles::EmitterList();
    // The successor first: an emitter may leave the list during its step.
    for (ListElement* node = list.begin(); node != list.end();)
    {
        ListElement* next = node->GetNext();
        static_cast<ParticleEmitter::ListLink*>(node)->owner->UpdateParticleSystem(dt);
        node = next;
    }
}

ParticleEmitter::ParticleEmitter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_Particles(kMemParticles)
{
    m_Link.owner = this;
}

ParticleEmitter::~ParticleEmitter() { m_Link.RemoveFromList(); }

void ParticleEmitter::InitializeClass() { GlobalCallbacks::Get().didLoadScene.Register(&legacyparticles::ReseedEmitterRand); }

void ParticleEmitter::CleanupClass() { GlobalCallbacks::Get().didLoadScene.Unregister(&legacyparticles::ReseedEmitterRand); }

bool ParticleEmitter::GameObjectActive() const { return GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive(); }

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GameObjectActive())
        ResetEmitterPos();
    // TimedEmit starts a burst only when the array is empty, so a one-shot emitter has to begin
    // without particles.
    if (oneShot)
        ClearParticles();
    UpdateManagerState(GameObjectActive());
}

void ParticleEmitter::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Autodestruct that is set but not yet armed requires this flag, so a reactivated object with
    // no particles has to emit again before it can be destroyed that way.
    m_PrivateInfo.hadEverEmitted = false;
    UpdateManagerState(false);
}

void ParticleEmitter::UpdateManagerState(bool listed)
{
    if (listed == m_Link.IsInList())
        return;
    if (listed)
        legacyparticles::EmitterList().push_back(m_Link);
    else
        m_Link.RemoveFromList();
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    Velka::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || !m_Enabled)
        return;
    m_PrivateInfo.maxEmitterParticleSize = maxSize;
    m_PrivateInfo.maxParticleSize = maxSize;
    m_PrivateInfo.maxEnergy = legacyparticles::ClampEnergy(maxEnergy);
    m_PrivateInfo.useWorldSpace = useWorldSpace;
    if (m_Emit)
        m_PrivateInfo.hadEverEmitted = true;
    m_PrivateInfo.isEmitting = m_Emit;

    ParticleAnimator* animator = go->QueryComponent<ParticleAnimator>();
    // A spent one-shot emitter waits here for its deferred destruction instead of bursting again.
    // On the first step autodestruct is in state 1 and isEmitting is true, so the burst goes
    // ahead; once the animator has seen particles the state is 2, and an empty array then stops
    // emission.
    if (m_Emit && !(animator != nullptr && oneShot && m_Particles.empty() && animator->WillAutoDestructIfNoParticles(m_PrivateInfo)))
        TimedEmit(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_PrivateInfo, deltaTime);
    if (WorldParticleCollider* collider = go->QueryComponent<WorldParticleCollider>())
        collider->UpdateParticleCollider(m_Particles, m_PrivateInfo, deltaTime);
    if (auto* renderer = static_cast<Renderer*>(go->QueryComponentImplementation(CLASS_ID(ParticleRenderer))))
        renderer->UpdateManagerState(true);
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    const int capacity = LegacyEmitterCapacity(maxEnergy, maxEmission, oneShot);
    if (size_t(capacity) > m_Particles.capacity())
        m_Particles.reserve(size_t(capacity));

    const float r = gEmitterRand.GetFloat();
    float rate = (1.0f - r) * maxEmission + r * minEmission;
    rate = std::min(ClampParticleCountValue(rate), float(capacity));

    int count = 0;
    if (!oneShot)
    {
        float accumulated = rate * deltaTime + m_EmissionFraction;
        // A NaN or huge step adds nothing beyond the cap.
        if (!(accumulated >= 0.0f))
            accumulated = 0.0f;
        accumulated = std::min(accumulated, float(kMaxParticleCount));
        // The remainder carries over: a rate of 10 over steps of 0.25 gives 2.5, emits 2 and keeps
        // 0.5, so the next step reaches 3. Particles cut by the capacity below are not carried.
        count = int(accumulated);
        m_EmissionFraction = accumulated - float(count);
    }
    else if (m_Particles.empty())
        count = int(rate + 0.5f);
    // Can turn negative when scripts have added particles beyond the capacity; the test before
    // Emit covers that.
    count = std::min(count, capacity - int(m_Particles.size()));

    if (useWorldSpace)
    {
        // Runs even when nothing is emitted, so the difference between the two positions spans one
        // step only.
        m_PrevEmitterPos = m_EmitterPos;
        m_EmitterPos = GetGameObject().QueryComponentTransform()->GetPosition();
    }
    else
    {
        m_PrevEmitterPos = Vector3f(0, 0, 0);
        m_EmitterPos = Vector3f(0, 0, 0);
    }
    if (count > 0)
        Emit(count, deltaTime <= 0.00001f ? 1.0f : 1.0f / deltaTime);
}

void ParticleEmitter::Emit(int count, float invDeltaTime)
{
    if (count <= 0)
        return;
    if (m_FirstFrame)
    {
        ResetEmitterPos();
        m_FirstFrame = false;
    }
    const int oldSize = int(m_Particles.size());
    // Summed in 64 bits so that a large count cannot overflow: 16240 particles plus 20 give 16250,
    // ten new ones.
    const int newSize = int(std::min<long long>((long long)oldSize + count, kMaxParticleCount));
    if (newSize == oldSize)
        return;
    m_Particles.resize_uninitialized(size_t(newSize));
    Vector3f velocity;
    Matrix3x3f rotation;
    CalcEmitterFrame(invDeltaTime, velocity, rotation);
    SetupParticles(m_Particles, velocity, rotation, oldSize);
}

void ParticleEmitter::ScriptEmit(int count)
{
    if (count <= 0)
        return;
    // Drops the movement since the last step, so a scripted burst inherits no emitter velocity.
    ResetEmitterPos();
    const float dt = FrameDeltaTime();
    Emit(count, dt > 0.0f ? 1.0f / dt : 0.0f);
}

void ParticleEmitter::CalcEmitterFrame(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (useWorldSpace)
    {
        if (transform != nullptr)
        {
            m_EmitterPos = transform->GetPosition();
            QuaternionToMatrix(transform->GetRotation(), rotation);
        }
        else
            rotation.SetIdentity();
        // The last term turns emitter movement into velocity: 0.5 units in a step of 0.25 seconds
        // is 2 units per second, of which an emitterVelocityScale of 0.5 adds 1.
        velocity = rotation.MultiplyVector3(localVelocity) + worldVelocity +
                   (m_EmitterPos - m_PrevEmitterPos) * invDeltaTime * emitterVelocityScale;
    }
    else
    {
        // In emitter space the axes are already the emitter's own, so no rotation applies and only
        // worldVelocity has to be converted.
        rotation.SetIdentity();
        velocity = localVelocity + (transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity);
    }
}

float ParticleEmitter::FrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

void ParticleEmitter::InitParticleEnergy(Rand& r, Particle& p, float deltaTime) const
{
    const float u = r.GetFloat();
    p.startEnergy = legacyparticles::ClampEnergy((1.0f - u) * maxEnergy + u * minEnergy);
    // An animator runs in the same step and takes deltaTime off at once; the surplus makes up for
    // that. With a start of 3 and a step of 0.02, 3.021 becomes 3.001, and a particle with zero
    // startEnergy survives that first pass.
    p.energy = p.startEnergy + deltaTime + 0.001f;
}

// Spreads the particles of one step over its time and path, so they do not bunch up at one point.
// It overwrites the position, so callers add their shape offset afterwards.
void ParticleEmitter::SetupCommonStart(Rand& r, Particle& p, const Vector3f& velocity, float deltaTime) const
{
    p.position = m_PrevEmitterPos;
    p.position += velocity * ((1.0f - r.GetFloat()) * deltaTime);
    p.position += (m_EmitterPos - m_PrevEmitterPos) * r.GetFloat();
}

void ParticleEmitter::SetupCommonRotation(Rand& r, Particle& p) const
{
    p.rotation = rndRotation ? (1.0f - r.GetFloat()) * 2.0f * 3.14159265358979323846f : 0.0f;
    const float u = r.GetFloat();
    // The random part runs from +rndAngularVelocity at u = 0 to -rndAngularVelocity at u = 1: with
    // u = 0.25, a random share of 90 and a base of 10, the result is 45 + 10 = 55 degrees, about
    // 0.96 radians, per second.
    p.angularVelocity =
        ((1.0f - u) * rndAngularVelocity - u * rndAngularVelocity + angularVelocity) / 360.0f * 2.0f * 3.14159265358979323846f;
}

void ParticleEmitter::SetupCommonColorAndSize(Rand& r, Particle& p) const
{
    p.color = ColorRGBA32(255, 255, 255, 255);
    const float u = r.GetFloat();
    p.size = (1.0f - u) * maxSize + u * minSize;
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
                                   float rotation, float angularVel)
{
    if (int(m_Particles.size()) >= kMaxParticleCount)
        return;
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = rotation * legacyparticles::kDegToRad;
    p.angularVelocity = angularVel * legacyparticles::kDegToRad;
    p.energy = energy;
    p.startEnergy = energy;
    p.color = color;
    m_Particles.push_back(p);
    m_PrivateInfo.aabb.Encapsulate(position);
    UpdateManagerState(GameObjectActive());
}

void ParticleEmitter::ClearParticles()
{
    // An empty array also lets a one-shot emitter that is still emitting burst again on a later
    // step.
    m_Particles.clear();
    UpdateManagerState(GameObjectActive());
}

void ParticleEmitter::ReadParticles(ScriptLegacyParticle* out, int start, int count) const
{
    // The sum is taken in 64 bits, so a large start and count cannot wrap past the test; on
    // failure out is left untouched.
    if (start < 0 || count < 0 || (long long)start + count > (long long)m_Particles.size())
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const Particle& p = m_Particles[size_t(start + i)];
        ScriptLegacyParticle& s = out[i];
        s.position = p.position;
        s.velocity = p.velocity;
        s.size = p.size;
        s.rotation = p.rotation * 0.5f / 3.14159265358979323846f * 360.0f;
        s.angularVelocity = p.angularVelocity * 0.5f / 3.14159265358979323846f * 360.0f;
        s.energy = p.energy;
        s.startEnergy = p.startEnergy;
        for (int c = 0; c < 4; ++c)
            s.color[c] = float(p.color[c]) / 255.0f;
    }
}

void ParticleEmitter::WriteParticles(const ScriptLegacyParticle* in, int count)
{
    if (count > kMaxParticleCount)
    {
        ErrorString(Format("You are assigning more than %d particles", kMaxParticleCount).c_str());
        count = kMaxParticleCount;
    }
    count = std::max(count, 0);
    m_PrivateInfo.aabb = MinMaxAABB();
    m_Particles.resize_uninitialized(size_t(count));
    size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const ScriptLegacyParticle& s = in[i];
        m_PrivateInfo.aabb.Encapsulate(s.position);
        // A NaN energy is not above 0: dropped like a dead one.
        if (!(s.energy > 0.0f))
            continue;
        Particle& p = m_Particles[kept++];
        p.position = s.position;
        p.velocity = s.velocity;
        p.size = s.size;
        p.rotation = s.rotation * legacyparticles::kDegToRad;
        p.angularVelocity = s.angularVelocity * legacyparticles::kDegToRad;
        p.energy = s.energy;
        // Keeps energy / startEnergy at most 1, the range the colour keys cover: a start of 2 with
        // an energy of 5 is stored as 5.
        p.startEnergy = std::max(s.startEnergy, s.energy);
        p.color = ColorRGBA32(legacyparticles::ChannelToByte(s.color[0]), legacyparticles::ChannelToByte(s.color[1]),
                              legacyparticles::ChannelToByte(s.color[2]), legacyparticles::ChannelToByte(s.color[3]));
    }
    m_Particles.resize_uninitialized(kept);
}

void ParticleEmitter::ResetEmitterPos()
{
    if (useWorldSpace && GetGameObjectPtr() != nullptr)
        m_EmitterPos = GetGameObject().QueryComponentTransform()->GetPosition();
    else
        m_EmitterPos = Vector3f(0, 0, 0);
    m_PrevEmitterPos = m_EmitterPos;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    UpdateManagerState(GameObjectActive());
    // The stored position goes stale while emission is off, as TimedEmit does not run; without the
    // reset the first new particles would be strewn along the whole path travelled meanwhile.
    if (emit)
        ResetEmitterPos();
}
