/*
 * Runs the per-frame update of the listed particle systems. BeginUpdateAll drops inactive systems,
 * prepares the others on the calling thread, shares out the raycast budget and schedules one job
 * per system; it waits only for the colliding ones. SyncJobs waits for the rest and finishes every
 * system, and EndUpdateAll then sends collision messages and unlists systems that have run out. A
 * system stores its own position in the list, so entries are added and removed only through
 * AddToManager and RemoveFromManager. Collision events live in two arrays that swap roles when the
 * messages are sent, one being recorded and one readable by scripts.
 */
#include "Runtime/Particles/ParticleSystemManager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{
ParticleSystemManager* s_Manager = nullptr;

// Frames shorter than this schedule no update, and the same bound keeps the emitter velocity from
// being divided by a tiny time step.
constexpr float kMinFrameDeltaTime = 0.0001f;
// Job lists below this many bytes (with the alignment slack) stay on the stack.
constexpr size_t kStackJobListBytes = 2000;
// The most sub-emissions one update may queue.
constexpr size_t kMaxPendingSubEmissions = 1024;

// A player run without a time manager has no frame time: nothing moves.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

bool GameObjectActive(const ParticleSystem& system)
{
    const Velka::GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

// Puts the systems with the most particles first, so that the long jobs start early and the short
// ones fill the remaining time.
void SortByParticleCount(JobDescription* jobs, int count)
{
    std::sort(jobs, jobs + count, [](const JobDescription& a, const JobDescription& b) {
        return static_cast<ParticleSystem*>(a.userData)->GetParticles().array_size() >
               static_cast<ParticleSystem*>(b.userData)->GetParticles().array_size();
    });
}
}

// Room for 32 systems up front; AddToManager doubles it when it runs out.
ParticleSystemManager::ParticleSystemManager() { systems.reserve(32); }

ParticleSystemManager* GetParticleSystemManager() { return s_Manager; }

void CreateParticleSystemManager()
{
    if (s_Manager == nullptr)
        s_Manager = new ParticleSystemManager();
}

// Waits for both job groups, empties the list and only then frees the manager. s_Manager must stay
// set during the loop, because RemoveFromManager does nothing without it.
void DestroyParticleSystemManager()
{
    if (s_Manager == nullptr)
        return;
    // Jobs still in flight point at systems of the list.
    if (!s_Manager->collisionFence.IsEmpty())
        SyncFence(s_Manager->collisionFence);
    if (!s_Manager->otherFence.IsEmpty())
        SyncFence(s_Manager->otherFence);
    // Taking systems from the back resets each one's stored index to -1, so systems that outlive
    // the manager can be listed again in a later one.
    while (!s_Manager->systems.empty())
        s_Manager->systems.back()->RemoveFromManager();
    delete s_Manager;
    s_Manager = nullptr;
}

// Does nothing for a system that is already listed, which its index of 0 or more shows, so no
// system is in the list twice.
void ParticleSystem::AddToManager()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr || m_ManagerIndex >= 0)
        return;
    dynamic_array<ParticleSystem*>& list = manager->systems;
    // Doubling the capacity, say from 32 to 64, keeps repeated additions from reallocating each
    // time.
    if (list.size() == list.capacity())
        list.reserve(list.capacity() > 0 ? list.capacity() * 2 : 1);
    list.push_back(this);
    m_ManagerIndex = int(list.size()) - 1;
    const int estimate = std::min(EstimateMaxParticles(), 50000);
    // Reserves particle storage ahead for the expected peak. An estimate of 200000 is cut to
    // 50000, and with a particle limit of 1000 only 1000 are reserved.
    const int reserve = std::min(int(GetParticleLimit()), estimate);
    if (reserve > 0)
        m_Particles.Reserve(size_t(reserve));
}

// Removes in constant time by moving the last entry into the gap: taking B from A, B, C, D leaves
// A, D, C, with D's index now 1. List order is therefore not stable, and a loop that removes must
// look at the same slot again.
void ParticleSystem::RemoveFromManager()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr || m_ManagerIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& list = manager->systems;
    ParticleSystem* last = list.back();
    list[size_t(m_ManagerIndex)] = last;
    last->m_ManagerIndex = m_ManagerIndex;
    list.pop_back();
    // Has to come after the last entry's index is written: when this system is itself the last,
    // that write would otherwise put the old index back.
    m_ManagerIndex = -1;
}

// Adds the steady emission, longest lifetime times highest rate, to the largest group of bursts
// alive together. With lifetime 5, rate 10 and bursts of 30, 20 and 40 at 0, 2 and 8 seconds, the
// steady part is 50, the peak is 30 + 20 = 50, and the result is 100.
int ParticleSystem::EstimateMaxParticles() const
{
    // Curves may give NaN or huge values: clamp before every conversion.
    const auto toCount = [](double v) {
        // Written as a negated comparison because NaN fails every comparison; this way NaN becomes
        // 0 just like negative values.
        if (!(v > 0.0))
            return 0.0;
        return v < 2147483647.0 ? v : 2147483647.0;
    };
    const float lifetime = m_InitialModule.GetLifeTimeCurve().FindMinMax().y;
    const float rate = m_EmissionModule.GetRate().FindMinMax().y;
    const double base = toCount(std::round(double(lifetime) * double(rate)));
    const EmissionModule& emission = m_EmissionModule;
    double burstPeak = 0.0;
    const int bursts = emission.GetBurstCount();
    for (int i = 0; i < bursts; ++i)
    {
        double sum = emission.GetBurstParticleCount(i);
        // Stops at the first burst outside the lifetime window, so it counts on bursts being
        // ordered by time.
        for (int j = i + 1; j < bursts && emission.GetBurstTime(j) <= emission.GetBurstTime(i) + lifetime; ++j)
            sum += emission.GetBurstParticleCount(j);
        burstPeak = std::max(burstPeak, sum);
    }
    return int(toCount(base + burstPeak));
}

// Gathers on the calling thread what the job will need, such as the transform, wind and planes, so
// that UpdateJob can work on its own system alone.
void ParticleSystem::PrepareUpdate(float dt, float fixedDeltaTime)
{
    ParticleSystemState& state = m_State;
    // The old position must be read before the matrix is overwritten; the emitter velocity is the
    // difference between the two.
    Vector3f previous = state.localToWorld.GetPosition();
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr)
    {
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        // A matrix that cannot be inverted leaves the identity instead of unusable values.
        if (!InvertMatrix4x4General3D(state.localToWorld.GetPtr(), state.worldToLocal.GetPtr()))
            state.worldToLocal.SetIdentity();
        state.emitterScale = transform->GetWorldScaleLossy();
    }
    const Vector3f current = state.localToWorld.GetPosition();
    // On the first update there is no earlier position, so the current one stands in and the
    // velocity comes out as zero rather than as a jump.
    if (state.firstUpdate)
    {
        previous = current;
        state.delayT = m_ReadOnlyState.startDelay;
        state.firstUpdate = false;
    }
    // Moving 0.5 units in 0.02 seconds gives 25 units per second. Particles that move with the
    // transform already follow the emitter, so they get zero.
    if (state.playing && dt > kMinFrameDeltaTime)
        state.emitterVelocity = m_ReadOnlyState.moveWithTransform ? Vector3f(0.0f, 0.0f, 0.0f) : (current - previous) / dt;
    MergeParticleStorage(m_Particles, m_SecondaryParticles);
    if (m_RotationModule.GetEnabled() || m_RotationBySpeedModule.GetEnabled())
    {
        if (!m_Particles.GetUsesRotationalSpeed())
            m_Particles.SetUsesRotationalSpeed();
        if (!m_SecondaryParticles.GetUsesRotationalSpeed())
            m_SecondaryParticles.SetUsesRotationalSpeed();
    }
    ParticleSystem* births[2];
    const int birthCount = m_SubModule.GetEnabled() ? GetSubEmitters(SubModule::kSubEmitterBirth, births) : 0;
    if (birthCount > 0)
    {
        m_Particles.SetNumEmitAccumulators(birthCount);
        m_SecondaryParticles.SetNumEmitAccumulators(birthCount);
    }
    state.chainLifetime = m_SubModule.GetEnabled() ? GetLongestLifetime(m_InitialModule.GetLifeTimeCurve().FindMinMax().y) : 0.0f;
    const int records = BuildSubEmitterData();
    if (state.deferSubEmissions && records > 0)
    {
        // Multiplied as doubles so a large product cannot overflow before the cap: 300 emissions
        // with 4 records want 1200 and get 1024. If the reservation fails, the capacity is 0.
        const double wanted = double(EstimateEmission(dt, fixedDeltaTime)) * double(records);
        state.pendingCapacity = size_t(std::min(wanted, double(kMaxPendingSubEmissions)));
        if (!state.pendingSubEmissions.reserve(state.pendingCapacity))
            state.pendingCapacity = 0;
    }
    RefreshPhysicsGravity(state);
    if (m_CollisionModule.GetEnabled())
        m_CollisionModule.PreparePlanes(m_ReadOnlyState, state);
    if (m_ExternalForcesModule.GetEnabled())
    {
        const TimeManager* time = GetTimeManagerPtr();
        ExternalForcesModule::PrepareWindZones(state, time != nullptr ? time->GetTimeSinceLevelLoad() : 0.0);
    }
}

// The job interface passes one pointer only, so the time step and ray budget travel in the
// system's own fields, set before scheduling.
void ParticleSystem::UpdateJob(void* system)
{
    ParticleSystem& ps = *static_cast<ParticleSystem*>(system);
    ps.Update(ps.m_JobDeltaTime, 0.0f, false, ps.m_RaycastBudget);
}

void ParticleSystem::BeginUpdateAll()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    const float dt = FrameDeltaTime();
    if (dt < kMinFrameDeltaTime)
        return;
    dynamic_array<ParticleSystem*>& list = manager->systems;
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        if (!GameObjectActive(system))
        {
            // The last entry moves into this slot and is examined next.
            system.RemoveFromManager();
            continue;
        }
        // Set before PrepareUpdate, which sizes the pending sub-emission storage only when this
        // flag is on. SyncJobs turns it off again.
        system.m_State.deferSubEmissions = true;
        system.PrepareUpdate(dt);
        ++i;
    }
    // Placed after the loop, when inactive systems are gone and the particle storages are merged,
    // and before scheduling, as each job reads its budget.
    DistributeRaycastBudget();
    manager->updateInFlight = true;

    const size_t count = list.size();
    if (count == 0)
        return;
    // Each list has room for every system.
    const size_t listBytes = count * sizeof(JobDescription) + 15;
    alignas(16) unsigned char stackBuffer[2 * kStackJobListBytes];
    void* heap = nullptr;
    JobDescription* collisionJobs = reinterpret_cast<JobDescription*>(stackBuffer);
    // If a description takes 16 bytes, 124 systems need 1999 bytes with the slack and stay on the
    // stack, while 125 need 2015 and go to the heap.
    if (listBytes >= kStackJobListBytes)
    {
        heap = VELKA_MALLOC(kMemTempAlloc, 2 * count * sizeof(JobDescription));
        collisionJobs = static_cast<JobDescription*>(heap);
    }
    // The second list starts a full count further on, so neither can run into the other however
    // the systems divide.
    JobDescription* otherJobs = collisionJobs + count;
    int collisionCount = 0;
    int otherCount = 0;
    for (ParticleSystem* system : list)
    {
        system->m_JobDeltaTime = dt;
        const JobDescription job = {&ParticleSystem::UpdateJob, system};
        if (system->m_CollisionModule.GetEnabled())
            collisionJobs[collisionCount++] = job;
        else
            otherJobs[otherCount++] = job;
    }
    SortByParticleCount(collisionJobs, collisionCount);
    SortByParticleCount(otherJobs, otherCount);
    if (collisionCount > 0)
        ScheduleDifferentJobsWithFence(manager->collisionFence, collisionJobs, collisionCount, JobQueue::kHighJobPriority);
    if (otherCount > 0)
        ScheduleDifferentJobsWithFence(manager->otherFence, otherJobs, otherCount, JobQueue::kNormalJobPriority);
    // Colliding systems finish before LateUpdate; the others may still run.
    if (!manager->collisionFence.IsEmpty())
        SyncFence(manager->collisionFence);
    if (heap != nullptr)
        VELKA_FREE(kMemTempAlloc, heap);
}

// Finishes the frame's update on first use; later calls return at once because updateInFlight is
// cleared. Only otherFence is waited for, as BeginUpdateAll has already waited for the colliding
// group.
void ParticleSystem::SyncJobs()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr || !manager->updateInFlight)
        return;
    if (!manager->otherFence.IsEmpty())
        SyncFence(manager->otherFence);
    if (FrameDeltaTime() < kMinFrameDeltaTime)
        return;
    // Flushing lists the sub-systems that receive their first particles.
    for (size_t i = 0; i < manager->systems.size(); ++i)
    {
        // The size is read again on each pass, so systems that FinishUpdate appends to the list
        // are visited too.
        ParticleSystem* system = manager->systems[i];
        system->m_State.deferSubEmissions = false;
        system->FinishUpdate();
    }
    manager->updateInFlight = false;
}

// Messages go out before finished systems are unlisted, so a system whose last particle died on
// impact still reports that collision.
void ParticleSystem::EndUpdateAll()
{
    SyncJobs();
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->systems;
    // A script's message may change the list: examined by index.
    for (size_t i = 0; i < list.size(); ++i)
    {
        ParticleSystem& system = *list[i];
        if (GameObjectActive(system) && system.m_CollisionModule.GetCollisionMessages())
            system.SendCollisionMessages();
    }
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        // Being empty is not enough: a system that may still emit stays listed until stopEmitting
        // is set.
        if (system.m_Particles.array_size() == 0 && system.m_State.playing && system.m_State.stopEmitting)
        {
            system.m_State.playing = false;
            system.RemoveFromManager();
            continue;
        }
        ++i;
    }
}

void ParticleSystem::SendCollisionMessages()
{
    ParticleSystemParticles& ps = m_Particles;
    if (!ps.GetUsesCollisionEvents())
        return;
    // The events this frame's update recorded become the readable ones.
    ps.currentCollisionEventIndex ^= 1;
    // If the index was 0 it is now 1: array 1 is emptied for the next update, and array 0, just
    // recorded, becomes the readable one.
    ps.collisionEvents[ps.currentCollisionEventIndex].clear();
    dynamic_array<ParticleCollisionEvent>& readable = ps.collisionEvents[ps.currentCollisionEventIndex ^ 1];
    // Grouped by body, so that each body is announced once.
    std::stable_sort(readable.begin(), readable.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
        // The stable sort keeps a body's events in the order they were recorded.
        // CopyCollisionEvents also depends on this grouping.
        return a.rigidBodyOrColliderInstanceID < b.rigidBodyOrColliderInstanceID;
    });
    const int self = GetInstanceID();
    // Ids are copied out first, since a receiver may destroy this system and its event arrays with
    // it. From the first message on, the loop uses only local values.
    std::vector<int> bodies;
    for (size_t i = 0; i < readable.size(); ++i)
    {
        // Takes the first event of each run, so ids 7, 7, 9 give the bodies 7 and 9.
        if (i == 0 || readable[i].rigidBodyOrColliderInstanceID != readable[i - 1].rigidBodyOrColliderInstanceID)
            bodies.push_back(readable[i].rigidBodyOrColliderInstanceID);
    }
    // A receiver may destroy either side: both are looked up before each send.
    const auto lookUp = [](int id) -> Velka::GameObject* {
        auto* component = dynamic_cast<Velka::Component*>(Object::IDToPointer(id));
        return component != nullptr ? component->GetGameObjectPtr() : nullptr;
    };
    for (int body : bodies)
    {
        Velka::GameObject* go = lookUp(self);
        Velka::GameObject* otherGo = lookUp(body);
        if (go == nullptr || otherGo == nullptr)
            continue;
        MessageData toSystem;
        toSystem.SetPointer(otherGo, kParticleCollisionEvent.m_DataType);
        go->SendMessageAny(kParticleCollisionEvent, toSystem);
        go = lookUp(self);
        otherGo = lookUp(body);
        if (go == nullptr || otherGo == nullptr)
            continue;
        MessageData toOther;
        toOther.SetPointer(go, kParticleCollisionEvent.m_DataType);
        otherGo->SendMessageAny(kParticleCollisionEvent, toOther);
    }
}

// Splits the ray budget evenly, then hands what small systems left over to the others in list
// order. With a total of 100 and systems of 10, 200 and 30 particles, the share is 33; the first
// pass gives 10, 33 and 30, and the second adds the remaining 27 to the large one, making 60.
void ParticleSystem::DistributeRaycastBudget()
{
    ParticleSystemManager* manager = s_Manager;
    if (manager == nullptr)
        return;
    const dynamic_array<ParticleSystem*>& list = manager->systems;
    const QualitySettings* quality = GetQualitySettingsPtr();
    long long total = quality != nullptr ? std::max(quality->GetCurrent().particleRaycastBudget, 0) : 0;
    long long counted = 0;
    const auto qualifies = [](const ParticleSystem& system) {
        const CollisionModule& collision = system.m_CollisionModule;
        return GameObjectActive(system) && collision.GetEnabled() && collision.GetType() == 1 && system.m_RaycastCountdown == 0;
    };
    for (ParticleSystem* system : list)
    {
        const int q = system->m_CollisionModule.GetQuality();
        if (q != system->m_RaycastQuality)
        {
            system->m_RaycastInterval = q == 2 ? 4 : 0;
            // A system seen for the first time casts at once.
            system->m_RaycastCountdown = system->m_RaycastQuality < 0 ? 0 : system->m_RaycastInterval;
            system->m_RaycastQuality = q;
        }
        // Cleared every frame, so a system that does not qualify casts no rays from an old budget.
        system->m_RaycastBudget = 0;
        if (!qualifies(*system))
            continue;
        const long long particles = (long long)system->m_Particles.array_size();
        // Quality 0 gets one ray per particle and takes nothing from the shared total.
        if (q == 0)
            system->m_RaycastBudget = int(std::min<long long>(particles, 0x7FFFFFFF));
        else
            ++counted;
    }
    if (counted > 0)
    {
        const long long share = total / counted;
        for (ParticleSystem* system : list)
        {
            if (!qualifies(*system) || system->m_CollisionModule.GetQuality() == 0)
                continue;
            const long long given = std::min<long long>(share, (long long)system->m_Particles.array_size());
            system->m_RaycastBudget = int(std::min<long long>(given, 0x7FFFFFFF));
            total = std::max<long long>(total - given, 0);
        }
        for (ParticleSystem* system : list)
        {
            if (!qualifies(*system) || system->m_CollisionModule.GetQuality() == 0)
                continue;
            const long long more = std::min<long long>((long long)system->m_Particles.array_size() - system->m_RaycastBudget, total);
            if (more <= 0)
                continue;
            system->m_RaycastBudget = int(std::min<long long>((long long)system->m_RaycastBudget + more, 0x7FFFFFFF));
            total -= more;
        }
    }
    // A countdown at 0 is a casting frame and restarts at the interval. An interval of 4 thus
    // casts on every fifth frame, an interval of 0 on each one.
    for (ParticleSystem* system : list)
        system->m_RaycastCountdown = system->m_RaycastCountdown != 0 ? system->m_RaycastCountdown - 1 : system->m_RaycastInterval;
}

namespace
{
Velka::GameObject* BodyGameObject(int bodyInstanceID)
{
    auto* component = dynamic_cast<Velka::Component*>(Object::IDToPointer(bodyInstanceID));
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}
}

size_t ParticleSystem::GetSafeCollisionEventSize() const
{
    const ParticleSystemParticles& ps = m_Particles;
    return ps.GetUsesCollisionEvents() ? ps.collisionEvents[ps.currentCollisionEventIndex ^ 1].size() : 0;
}

// Copies the first unbroken run of events whose body belongs to the game object. For bodies A, A,
// B, B, B, a request for B with capacity 2 skips two events, writes two and returns 2.
size_t ParticleSystem::CopyCollisionEvents(const Velka::GameObject& go, void* out, size_t capacity) const
{
    constexpr size_t kScriptEventSize = 40;
    // Only the leading 40 bytes, up to and including colliderInstanceID, are copied to the script,
    // so fields added to the native event must come after it.
    static_assert(offsetof(ParticleCollisionEvent, colliderInstanceID) + sizeof(int) == kScriptEventSize, "the managed event's layout");
    const ParticleSystemParticles& ps = m_Particles;
    if (!ps.GetUsesCollisionEvents())
        return 0;
    // The array the frame's end swapped out, not the one the next update fills.
    const dynamic_array<ParticleCollisionEvent>& readable = ps.collisionEvents[ps.currentCollisionEventIndex ^ 1];
    size_t i = 0;
    while (i < readable.size() && BodyGameObject(readable[i].rigidBodyOrColliderInstanceID) != &go)
        ++i;
    size_t written = 0;
    for (; i < readable.size() && written < capacity && BodyGameObject(readable[i].rigidBodyOrColliderInstanceID) == &go; ++i, ++written)
        std::memcpy(static_cast<char*>(out) + written * kScriptEventSize, &readable[i], kScriptEventSize);
    return written;
}
