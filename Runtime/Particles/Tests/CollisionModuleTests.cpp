// Particle collision: the planes' response (dampen, bounce, radius, energy
// loss, kill speed) against the reflection computed here, local systems
// against world planes, world collision through a raycast double with and
// without the plane cache, the ray windows and the frame budget, the
// events and the cache keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/CollisionPlaneCache.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/TestSupport/RaycastDouble.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// Every frame advances by this step, and the start positions are chosen to suit it: a particle at
// y = 0.015 falling at speed 1 ends the step at -0.005, so it crosses a floor at 0 within a single
// frame.
constexpr float kDt = 0.02f;

// "<receiver> heard <other>" for every OnParticleCollision a game object gets.
std::vector<std::string> g_Heard;
// The cast to Transform holds because SetUp registers this handler for the Transform class. Since
// the objects in these tests carry one Transform, a message sent to a game object adds one entry
// here.
void RecordHeardCollision(Object* receiver, int, MessageData& data)
{
    const Velka::GameObject* other = data.GetPointer<Velka::GameObject>();
    g_Heard.push_back(std::string(static_cast<Transform*>(receiver)->GetGameObjectPtr()->GetName()) + " heard " +
                      (other != nullptr ? other->GetName() : "null"));
}

// The response the module applies: mirrored, damped, normal part by bounce.
Vector3f Reflect(const Vector3f& x, const Vector3f& n, float dampen, float bounce)
{
    // For x = (2, -1, 0), n = (0, 1, 0) and both factors 0.5, the mirror gives (2, 1, 0) and the
    // damping (1, 0.5, 0). The last line then takes half of the normal part away, leaving (1,
    // 0.25, 0). The tests use this both for velocities and for the part of a step that lies beyond
    // the contact.
    const Vector3f m = (x - n * (2.0f * Dot(n, x))) * (1.0f - dampen);
    // Dampen has already shrunk the whole vector, so bounce scales the normal part on top of it
    // while the tangent is left alone. With bounce 1 nothing is subtracted, and with bounce 0 the
    // whole normal part goes.
    return m - n * (Dot(n, m) * (1.0f - bounce));
}

// Compares per component, so a tolerance of 0 demands equal values, and a NaN in either vector
// fails at any tolerance.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Each test gets a fresh scene, its own time and quality managers, a job queue and a raycast
// double. Tests build systems with Make, place particles by hand with Add, advance with Frame and
// then read the particle arrays directly.
class CollisionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The systems' renderers join the main thread's update lists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The object model is emptied before StartScene registers the classes again, so nothing
        // from an earlier test is left when new objects are produced.
        ResetObjectModel();
        SceneStartSteps steps;
        // The handler is passed as a start step, so that StartScene runs it at its own point in
        // the setup instead of the test registering it before or after.
        steps.registerMessageHandlers = [] {
            Velka::GameObject::RegisterMessageHandler(CLASS_ID(Transform), kParticleCollisionEvent, &RecordHeardCollision, 1);
        };
        StartScene(
            {&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterClass_QualitySettings, &RegisterParticleSystemModuleClasses},
            steps);
        // The list is a global and outlives the fixture, so entries from an earlier test would
        // otherwise show up in this one.
        g_Heard.clear();
        InitializeManagerContext();
        SetupParticleSystemModule();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        // Fixes the delta time by hand, so results do not depend on how fast the test runs. One
        // test sets it to 0 to get a frame in which no time passes.
        TimeManagerTestAccess::SetDeltaTime(*m_Time, kDt);
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        // Hands out a pointer to a member of the fixture, which is why TearDown has to set the
        // interface back to null before the fixture is destroyed.
        SetRaycastInterface(&m_World);
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // Comes before everything else in the teardown: update jobs may still use the raycast
        // double, the module and the queue, which the next lines take away.
        ParticleSystem::SyncJobs();
        SetRaycastInterface(nullptr);
        CleanupParticleSystemModule();
        DestroyJobQueue();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        ResetScene();
    }

    // Builds a system that does nothing by itself: no gravity, no emission and no shape, so the
    // particles a test adds are the ones it finds and a changed velocity comes from a collision.
    // The type is 0 for collision with plane transforms and 1 for collision through the raycast
    // interface.
    static ParticleSystem& Make(int type)
    {
        Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        // Stopped and cleared before the settings change, so that no particle emitted under the
        // defaults remains to upset the counts.
        system->Stop();
        system->Clear(false);
        system->GetInitialModule().SetGravityModifier(0.0f);
        system->GetEmissionModule().GetRate().SetScalar(0.0f);
        system->GetEmissionModule().SetBurstCount(0);
        system->GetShapeModule().SetEnabled(false);
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        // The arguments are dampen, bounce, energy loss, kill speed and radius. These values give
        // a lossless bounce, so a test has to set just the factor it is about.
        collision.SetResponse(0.0f, 1.0f, 0.0f, 0.0f, 0.01f);
        // The arguments are the type, a mask with all bits set, the quality (0 high, 1 medium, 2
        // low), the voxel size for the plane cache and whether collision messages are sent.
        collision.SetWorld(type, 0xFFFFFFFFu, 0, 0.5f, false);
        return *system;
    }

    // A collision plane is a plain transform: its position is a point on the plane and its up axis
    // the normal. With the default rotation it is a floor facing +y.
    static Transform& PlaneAt(const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        Velka::GameObject* go = CreateGameObject("Plane", "Transform", nullptr);
        Transform& t = *go->QueryComponentTransform();
        t.SetPositionAndRotation(position, rotation);
        return t;
    }

    // Emits a single particle with exactly this state, past the emission module that Make has
    // silenced. Lifetime and start lifetime are equal, so it begins at age 0, and the default of
    // 10 makes one step cost 0.2 percent of its life.
    static void Add(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity, float lifetime = 10.0f)
    {
        ScriptParticle p = {};
        p.position = position;
        p.velocity = velocity;
        p.size = 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
        p.lifetime = lifetime;
        p.startLifetime = lifetime;
        system.Emit(p);
    }

    // Runs one complete update of all systems, begin and end together. The tests read particle
    // arrays, events and ray counts after it returns, not between the two calls.
    static void Frame()
    {
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    TimeManager* m_Time = nullptr;
    QualitySettings* m_Quality = nullptr;
    // Stands in for the physics scene. It holds the shapes a test adds and counts rays and
    // batches, so tests can check how many casts were made as well as what they hit.
    RaycastDouble m_World;
};
}

TEST(CollisionPlaneCache, KeysMeetInTheSameCellAndMainDirection)
{
    struct Case
    {
        const char* what;
        Vector3f a, da, b, db;
        float voxel;
        bool same;
    };
    // With voxel 0.5 a cell is 0.5 wide in x and z and 2 tall in y. So y = 0.1 and 1.9 share a
    // cell while 2.1 lies in the next, and x = 0.1 and 0.6 fall in cells 0 and 1. The case at -0.1
    // needs rounding down: cutting towards zero would put it in cell 0 beside 0.1.
    const Case cases[] = {
        {"same cell, same way", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0.4f, 1.9f, 0.4f}, {3, 1, 2}, 0.5f, true},
        {"y cells are four voxels tall", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0.1f, 2.1f, 0.1f}, {1, 0, 0}, 0.5f, false},
        {"neighbouring x cell", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0.6f, 0.1f, 0.1f}, {1, 0, 0}, 0.5f, false},
        {"below zero is another cell", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {-0.1f, 0.1f, 0.1f}, {1, 0, 0}, 0.5f, false},
        {"+x against -x", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0.1f, 0.1f, 0.1f}, {-1, 0, 0}, 0.5f, false},
        {"+y against +z", {0.1f, 0.1f, 0.1f}, {0, 1, 0}, {0.1f, 0.1f, 0.1f}, {0, 0, 1}, 0.5f, false},
        {"voxel 0 counts as 0.5", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0.4f, 0.1f, 0.4f}, {1, 0, 0}, 0.0f, true},
        {"a negative voxel counts as 0.5", {0.1f, 0.1f, 0.1f}, {1, 0, 0}, {0.6f, 0.1f, 0.4f}, {1, 0, 0}, -3.0f, false},
    };
    for (const Case& c : cases)
    {
        uint64_t ka = 0, kb = 0;
        // Asserted rather than expected, because two failed calls could leave both keys at 0 and
        // the comparison below would then see them as equal.
        ASSERT_TRUE(CollisionPlaneCache::MakeKey(c.a, c.da, c.voxel, ka)) << c.what;
        ASSERT_TRUE(CollisionPlaneCache::MakeKey(c.b, c.db, c.voxel, kb)) << c.what;
        EXPECT_EQ(ka == kb, c.same) << c.what;
    }

    struct Direction
    {
        Vector3f d;
        int code;
    };
    // The code is twice the index of the main axis, plus one when that component is not above
    // zero: +x is 0, -x is 1, up to -z at 5. For (0, 1, -2) the main axis is z and negative, which
    // gives 5.
    const Direction directions[] = {
        {{2, 1, 1}, 0},
        {{-2, 1, 1}, 1},
        {{0, 2, 1}, 2},
        {{0, -2, 1}, 3},
        {{0, 1, 2}, 4},
        {{0, 1, -2}, 5},
        // Ties go to x, then y; an exact 0 and -0 count as negative.
        {{1, 1, 1}, 0},
        {{0, -1, 1}, 3},
        {{0, 0, 0}, 1},
        {{-0.0f, 0, 0}, 1},
        {{0, 0, -0.0f}, 1},
    };
    for (const Direction& d : directions)
        EXPECT_EQ(CollisionPlaneCache::DirectionCode(d.d), d.code) << d.d.x << " " << d.d.y << " " << d.d.z;

    // NaN or far-away points form no key: nothing stored, nothing found.
    uint64_t key = 0;
    // Position and direction are checked separately, since either can spoil the key. The value
    // 1e30 is finite but its cell number is far too large for the key.
    EXPECT_FALSE(CollisionPlaneCache::MakeKey(Vector3f(NAN, 0, 0), Vector3f(1, 0, 0), 0.5f, key));
    EXPECT_FALSE(CollisionPlaneCache::MakeKey(Vector3f(0, 0, 0), Vector3f(NAN, 0, 0), 0.5f, key));
    EXPECT_FALSE(CollisionPlaneCache::MakeKey(Vector3f(1e30f, 0, 0), Vector3f(1, 0, 0), 0.5f, key));
    CollisionPlaneCache cache;
    cache.Insert(Vector3f(NAN, 0, 0), Vector3f(1, 0, 0), Plane(0, 1, 0, 0), 5, 5, 0.5f);
    EXPECT_EQ(cache.Size(), 0u);
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, -1, 0), Plane(0, 1, 0, 2), 5, 6, 0.5f);
    // Falls into the same cell and direction as the insert before it, so it takes over that entry
    // with its plane and both IDs instead of adding a second one.
    cache.Insert(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0, -1, 0), Plane(0, 1, 0, 3), 7, 8, 0.5f);
    CollisionPlaneCache::Entry entry;
    ASSERT_TRUE(cache.Find(Vector3f(0.3f, 0.3f, 0.3f), Vector3f(0, -1, 0), 0.5f, entry));
    EXPECT_EQ(entry.plane.distance, 3.0f) << "the second insert replaced the first";
    EXPECT_EQ(entry.colliderInstanceID, 7);
    EXPECT_EQ(entry.bodyInstanceID, 8);
    // Same cell but the opposite way: a plane found by falling particles must not answer for
    // rising ones.
    EXPECT_FALSE(cache.Find(Vector3f(0.3f, 0.3f, 0.3f), Vector3f(0, 1, 0), 0.5f, entry));
}

TEST(CollisionPlaneCache, StaysBoundedUnderAMovingEmitter)
{
    CollisionPlaneCache cache;
    size_t largest = 0;
    // An emitter moving along x leaves a new cell behind every step.
    for (int step = 0; step < 200000; ++step)
    {
        // The step of 0.5 equals the voxel size, so each insert gets a key not used before, 200000
        // in all. Without a limit the cache would grow by one entry per step.
        cache.Insert(Vector3f(float(step) * 0.5f, 0.0f, 0.0f), Vector3f(0, -1, 0), Plane(0, 1, 0, 0), 1, 1, 0.5f);
        largest = std::max(largest, cache.Size());
    }
    EXPECT_LE(largest, CollisionPlaneCache::kMaxEntries);
    // The lower bound matters as well: a cache that stored next to nothing would pass the check
    // above.
    EXPECT_GT(largest, CollisionPlaneCache::kMaxEntries / 2);
}

TEST_F(CollisionTest, PlaneResponsesFollowTheReflectionWithDampenAndBounce)
{
    struct Case
    {
        const char* what;
        float dampen, bounce, radius;
        Vector3f position, velocity;
        bool collides;
    };
    // In the first row the particle moves from 0.015 to -0.005. The plane counts as raised by the
    // radius, so contact is at 0.01, and the remaining 0.015 is mirrored to end at 0.025. In the
    // radius row it moves from 0.2 to 0.18, touches at 0.2 and ends at 0.22. The last row lies
    // within the radius but has no motion towards the plane, so it does not collide.
    const Case cases[] = {
        {"head-on, bounce 1: reversed", 0.0f, 1.0f, 0.01f, {0, 0.015f, 0}, {0, -1, 0}, true},
        {"bounce 0: slides", 0.0f, 0.0f, 0.01f, {0, 0.015f, 0}, {1, -1, 0}, true},
        {"dampen 0.5", 0.5f, 1.0f, 0.01f, {0, 0.015f, 0}, {0, -1, 0}, true},
        {"dampen and bounce halve", 0.5f, 0.5f, 0.01f, {0, 0.015f, 0}, {2, -1, 0}, true},
        {"within the radius", 0.0f, 1.0f, 0.2f, {0, 0.2f, 0}, {0, -1, 0}, true},
        {"outside the radius", 0.0f, 1.0f, 0.01f, {0, 0.2f, 0}, {0, -1, 0}, false},
        {"moving along the plane", 0.0f, 1.0f, 0.01f, {0, 0.005f, 0}, {1, 0, 0}, false},
    };
    Transform& floor = PlaneAt(Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        ParticleSystem& system = Make(0);
        system.GetCollisionModule().SetResponse(c.dampen, c.bounce, 0.0f, 0.0f, c.radius);
        system.GetCollisionModule().SetPlane(0, PPtr<Transform>(&floor));
        Add(system, c.position, c.velocity);
        Frame();
        ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_EQ(ps.array_size(), 1u) << c.what;
        const Vector3f n(0, 1, 0);
        const Vector3f moved = c.position + c.velocity * kDt;
        Vector3f position = moved, velocity = c.velocity;
        if (c.collides)
        {
            const Vector3f s = c.velocity * kDt;
            // Measured back from the end of the step, so t is negative: for the first row it is
            // -(-0.005 - 0.01) / -0.02 = -0.75, three quarters of a step before the end.
            const float t = -(Dot(n, moved) - c.radius) / Dot(n, s);
            const Vector3f contact = moved + s * t;
            // What is left of the step after the contact is reflected by the same rule as the
            // velocity, so dampen and bounce also shorten the distance covered after the hit.
            position = contact + Reflect(moved - contact, n, c.dampen, c.bounce);
            velocity = Reflect(c.velocity, n, c.dampen, c.bounce);
        }
        ExpectNear(ps.velocity[0], velocity, 1e-5f, c.what);
        ExpectNear(ps.position[0], position, 1e-5f, c.what);
        // Frame updates all systems, so the finished one is removed before the next case adds its
        // own. The floor is shared and stays.
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
    // The spelled-out ends of the table.
    ParticleSystem& system = Make(0);
    system.GetCollisionModule().SetResponse(0.0f, 0.0f, 0.0f, 0.0f, 0.01f);
    system.GetCollisionModule().SetPlane(0, PPtr<Transform>(&floor));
    Add(system, Vector3f(0, 0.015f, 0), Vector3f(3, -1, 0));
    Frame();
    // A literal result, worked out without Reflect, so an error in the helper could not hide here.
    ExpectNear(system.GetParticles().velocity[0], Vector3f(3, 0, 0), 1e-6f, "bounce 0 keeps the tangent only");
}

TEST_F(CollisionTest, UnresolvedPlanesAreSkippedAndARotatedPlaneFacesItsUp)
{
    ParticleSystem& system = Make(0);
    // A wall at x = 1 facing -x: the plane's up turned a quarter about z.
    Transform& wall = PlaneAt(Vector3f(1, 0, 0), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    Transform& deleted = PlaneAt(Vector3f(0, 100, 0));
    system.GetCollisionModule().SetPlane(0, PPtr<Transform>(&deleted));
    // Slot 3 is used with slots 1 and 2 left empty, which shows that an unresolved slot is passed
    // over and does not end the search through the planes.
    system.GetCollisionModule().SetPlane(3, PPtr<Transform>(&wall));
    // Destroyed after the slot was set, so the slot still refers to an object that no longer
    // exists when the frame runs.
    DestroyObjectHighLevel(deleted.GetGameObjectPtr());
    // One step takes it from 0.995 to 1.015, through the wall at x = 1.
    Add(system, Vector3f(0.995f, 0, 0), Vector3f(1, 0, 0));
    Frame();
    ExpectNear(system.GetParticles().velocity[0], Vector3f(-1, 0, 0), 1e-5f, "bounced off the wall only");
}

TEST_F(CollisionTest, ALocalSystemBouncesOnAWorldPlane)
{
    ParticleSystem& system = Make(0);
    // Local x is world y, the origin 5 above the floor.
    system.GetGameObjectPtr()->QueryComponentTransform()->SetPositionAndRotation(Vector3f(0, 5, 0),
                                                                                 EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    // The particle below is given in local coordinates, which holds just as long as the system
    // moves with its transform. A system simulating in world space would make the numbers
    // meaningless, so the test stops here.
    ASSERT_TRUE(system.GetReadOnlyState().moveWithTransform);
    Transform& floor = PlaneAt(Vector3f(0, 0, 0));
    system.GetCollisionModule().SetPlane(0, PPtr<Transform>(&floor));
    // The quarter turn sends local (x, y) to world (-y, x + 5). This is therefore world (-0.3,
    // 0.015) moving straight down, the same head-on hit as in the plane table.
    Add(system, Vector3f(-4.985f, 0.3f, 0), Vector3f(-1, 0, 0));
    Frame();
    const Vector3f s(0, -kDt, 0);
    const Vector3f movedWorld(-0.3f, 0.015f - kDt, 0);
    const float t = -(movedWorld.y - 0.01f) / s.y;
    const Vector3f contact = movedWorld + s * t;
    const Vector3f world = contact + Reflect(movedWorld - contact, Vector3f(0, 1, 0), 0.0f, 1.0f);
    // Back into local space: world (x, y) is local (y - 5, -x).
    ExpectNear(system.GetParticles().position[0], Vector3f(world.y - 5.0f, -world.x, 0), 1e-4f, "position");
    ExpectNear(system.GetParticles().velocity[0], Vector3f(1, 0, 0), 1e-5f, "velocity");
}

TEST_F(CollisionTest, EnergyLossOfAHalfKillsAtTheSecondHit)
{
    ParticleSystem& system = Make(0);
    // An energy loss of 0.5 adds 50 percent of the lifetime to the age at a hit. The first hit
    // leaves 0.2 + 50 = 50.2 percent, and the second pushes it past 100.
    system.GetCollisionModule().SetResponse(0.0f, 1.0f, 0.5f, 0.0f, 0.01f);
    Transform& floor = PlaneAt(Vector3f(0, 0, 0));
    // A ceiling 0.05 up, facing down.
    Transform& ceiling = PlaneAt(Vector3f(0, 0.05f, 0), EulerToQuaternion(Vector3f(3.1415927f, 0, 0)));
    system.GetCollisionModule().SetPlane(0, PPtr<Transform>(&floor));
    system.GetCollisionModule().SetPlane(1, PPtr<Transform>(&ceiling));
    Add(system, Vector3f(0, 0.015f, 0), Vector3f(0, -1, 0));
    Frame();
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(ps.array_size(), 1u);
    EXPECT_NEAR(ps.agePercent[0], 50.0f + kDt / 10.0f * 100.0f, 1e-3f) << "aged a step, then half its life lost";
    int frames = 1;
    // After the first hit the particle is at 0.025 and rising 0.02 a frame, so the next step
    // reaches 0.045, beyond the ceiling lowered by the radius to 0.04. The limit of 20 keeps the
    // loop from running on if the particle never dies.
    while (ps.array_size() == 1 && frames < 20)
    {
        Frame();
        ++frames;
    }
    EXPECT_EQ(ps.array_size(), 0u) << "dies at the second hit";
    EXPECT_LT(frames, 10);
}

TEST_F(CollisionTest, AKillBySpeedFiresTheCollisionThenTheDeathEmitters)
{
    ParticleSystem& system = Make(0);
    system.GetCollisionModule().SetResponse(0.0f, 1.0f, 0.0f, 2.0f, 0.01f);
    Transform& floor = PlaneAt(Vector3f(0, 0, 0));
    system.GetCollisionModule().SetPlane(0, PPtr<Transform>(&floor));
    ParticleSystem* subs[2] = {&Make(0), &Make(0)};
    for (ParticleSystem* sub : subs)
    {
        // The sub-emitters keep their own collision off and get a burst of 3 at time 0, so their
        // particle counts show how often they were fired.
        sub->GetCollisionModule().SetEnabled(false);
        sub->GetEmissionModule().SetBurstCount(1);
        sub->GetEmissionModule().SetBurst(0, 0.0f, 3);
    }
    system.GetSubModule().SetEnabled(true);
    system.GetSubModule().SetSubEmitterInstanceID(SubModule::kSubEmitterCollision, 0, subs[0]->GetInstanceID());
    system.GetSubModule().SetSubEmitterInstanceID(SubModule::kSubEmitterDeath, 0, subs[1]->GetInstanceID());
    // Fast enough before the hit, too slow after it (damped to 1 < 2).
    system.GetCollisionModule().SetResponse(0.75f, 1.0f, 0.0f, 2.0f, 0.01f);
    // This one steps from 0.05 to -0.03 and hits. Dampen 0.75 cuts its speed from 4 to 1, below
    // the kill speed of 2. The second particle starts 5 up, touches nothing and keeps its speed of
    // 4.
    Add(system, Vector3f(0, 0.05f, 0), Vector3f(0, -4, 0));
    Add(system, Vector3f(0, 5.0f, 0), Vector3f(0, -4, 0));
    Frame();
    EXPECT_EQ(system.GetParticles().array_size(), 1u) << "only the one that hit died";
    // Exactly 3 means the burst came once. The dying particle must fire both emitters, as its
    // death must not swallow the collision event.
    EXPECT_EQ(subs[0]->GetParticles().array_size(), 3u) << "the collision burst";
    EXPECT_EQ(subs[1]->GetParticles().array_size(), 3u) << "the death burst";
}

TEST_F(CollisionTest, WorldContactsSitJustOffTheSurfaceAndRecordEvents)
{
    ParticleSystem& system = Make(1);
    system.GetCollisionModule().SetResponse(0.0f, 1.0f, 0.0f, 0.0f, 0.5f);
    system.GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, 0, 0.5f, true);
    // A body under two colliders, and a collider without a body.
    m_World.Add(RaycastDouble::Box(Vector3f(0, -1, 0), Vector3f(1, 1, 1), 90011, 90010));
    m_World.Add(RaycastDouble::Box(Vector3f(5, -1, 0), Vector3f(1, 1, 1), 90012, 90010));
    m_World.Add(RaycastDouble::Sphere(Vector3f(10, -1, 0), 1.0f, 90013));
    // The sphere's particle is added first, so the events are not recorded in the order expected
    // below and the sort by body has something to do.
    for (float x : {10.0f, 0.0f, 5.0f})
        Add(system, Vector3f(x, 0.015f, 0), Vector3f(0, -1, 0));
    // Within "particleRadius" but not crossing: the world ignores the radius.
    Add(system, Vector3f(2, 0.2f, 0), Vector3f(0, -1, 0));
    Frame();
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(ps.array_size(), 4u);
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        // Comparing floats exactly works here because the particles have no velocity in x, so
        // their x stays as it was added.
        if (ps.position[i].x == 2.0f)
        {
            ExpectNear(ps.velocity[i], Vector3f(0, -1, 0), 1e-6f, "missed");
            continue;
        }
        const Vector3f s(0, -kDt, 0), q(ps.position[i].x, 0.015f, 0);
        // The surface is reached after 0.015 / 0.02 = three quarters of the step, and the contact
        // is then lifted by 0.00001 along the normal. The rest of the step is mirrored about that
        // point, ending near 0.00502.
        const Vector3f contact = q + s * (0.015f / kDt) + Vector3f(0, 0.00001f, 0);
        const Vector3f expected = contact + Reflect(q + s - contact, Vector3f(0, 1, 0), 0.0f, 1.0f);
        ExpectNear(ps.position[i], expected, 1e-5f, "0.00001 off the surface");
        ExpectNear(ps.velocity[i], Vector3f(0, 1, 0), 1e-5f, "reversed");
    }
    // Swapped into the readable array, sorted by body: the body twice, then the sphere.
    const dynamic_array<ParticleCollisionEvent>& events = ps.collisionEvents[ps.currentCollisionEventIndex ^ 1];
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].rigidBodyOrColliderInstanceID, 90010);
    EXPECT_EQ(events[1].rigidBodyOrColliderInstanceID, 90010);
    EXPECT_EQ(events[2].rigidBodyOrColliderInstanceID, 90013);
    // The sphere has no body, so the collider's own ID also serves as the body ID.
    EXPECT_EQ(events[2].colliderInstanceID, 90013);
    ExpectNear(events[2].velocity, Vector3f(0, -1, 0), 1e-6f, "the velocity before the response");
    ExpectNear(events[2].normal, Vector3f(0, 1, 0), 1e-6f, "the surface normal");

    // Messages off: nothing recorded, both arrays freed.
    system.GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, 0, 0.5f, false);
    Frame();
    EXPECT_FALSE(ps.GetUsesCollisionEvents());
    // Capacity is checked rather than size, because clearing the arrays alone would keep their
    // memory.
    EXPECT_EQ(ps.collisionEvents[0].capacity() + ps.collisionEvents[1].capacity(), 0u);
}

TEST_F(CollisionTest, AStepParallelToAWorldPlaneOnItsOwnRayIsSkipped)
{
    ParticleSystem& system = Make(1);
    // Every ray "hits" a plane whose normal is across the step: N = 0.
    m_World.SetScriptedHit(0.5f, Vector3f(0, 1, 0), 21, 21);
    Add(system, Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    Frame();
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(ps.array_size(), 1u);
    // Tolerance 0: the velocity must not have been through the response at all, not even with a
    // result that comes close.
    ExpectNear(ps.velocity[0], Vector3f(1, 0, 0), 0.0f, "untouched");
    EXPECT_TRUE(std::isfinite(ps.position[0].x) && std::isfinite(ps.position[0].y)) << "no division by zero";
}

TEST_F(CollisionTest, NaNParticlesCastNoRayAndFormNoCacheKey)
{
    m_World.Add(RaycastDouble::Plane(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 41));
    // More than the three particles need, so a missing ray cannot be due to the budget at quality
    // 1.
    QualitySettingsTestAccess::Current(*m_Quality).particleRaycastBudget = 100;
    for (int quality : {0, 1})
    {
        ParticleSystem& system = Make(1);
        system.GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, quality, 0.5f, false);
        Add(system, Vector3f(NAN, 0.015f, 0), Vector3f(0, -1, 0));
        Add(system, Vector3f(0, 0.015f, 0), Vector3f(0, NAN, 0));
        Add(system, Vector3f(0, 0.015f, 0), Vector3f(0, -1, 0));
        m_World.ResetCounts();
        Frame();
        EXPECT_EQ(m_World.RayCount(), 1u) << "quality " << quality << ": only the sound particle";
        EXPECT_LE(system.GetCollisionModule().GetPlaneCache().Size(), 1u) << quality;
        ParticleSystemParticles& ps = system.GetParticles();
        // Particles with NaN are left alone, not killed, so all three are still there.
        ASSERT_EQ(ps.array_size(), 3u);
        int bounced = 0;
        for (size_t i = 0; i < ps.array_size(); ++i)
            bounced += ps.velocity[i].y > 0.0f ? 1 : 0;
        EXPECT_EQ(bounced, 1) << "the sound particle bounced, quality " << quality;
        // The double counts rays from all systems, so the first system must be gone before the
        // second quality is measured.
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

TEST_F(CollisionTest, WithTheCacheRaysRunInWindowsAndTheCacheAnswersTheRest)
{
    ParticleSystem& system = Make(1);
    system.GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, 1, 0.5f, false);
    QualitySettingsTestAccess::Current(*m_Quality).particleRaycastBudget = 3;
    m_World.Add(RaycastDouble::Plane(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 31));
    // Nine particles in one voxel column, all falling on the floor from far
    // enough up that they take several frames.
    for (int i = 0; i < 9; ++i)
        Add(system, Vector3f(0.05f * float(i % 3), 0.5f, 0.05f * float(i / 3)), Vector3f(0, -1, 0));
    // The particles are still near 0.48 after this step, yet the rays already find the floor at 0.
    // With the cache a ray looks beyond the single step, which is how a plane can be stored before
    // any particle arrives.
    Frame();
    EXPECT_EQ(m_World.RayCount(), 3u) << "the budget's window";
    EXPECT_EQ(system.GetState().nextRaycastIndex, 3);
    EXPECT_EQ(system.GetCollisionModule().GetPlaneCache().Size(), 1u) << "every ray hit the same voxel and direction";
    Frame();
    EXPECT_EQ(m_World.RayCount(), 6u);
    EXPECT_EQ(system.GetState().nextRaycastIndex, 6);
    // The static floor is 4 voxels down at most: all of them bounce in time,
    // the ones outside the windows through the cache.
    for (int frame = 0; frame < 40; ++frame)
        Frame();
    // Falling 0.02 a frame from 0.5, the particles need about 25 frames to reach the floor, well
    // within the 42 that have run. All nine must now be above it and rising.
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(ps.array_size(), 9u);
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        EXPECT_GT(ps.velocity[i].y, 0.0f) << i;
        EXPECT_GT(ps.position[i].y, 0.0f) << i;
    }
    // Dynamic colliders are not asked for with the cache, even on a ray of
    // the particle's own.
    QualitySettingsTestAccess::Current(*m_Quality).particleRaycastBudget = 100;
    m_World.ResetCounts();
    RaycastDouble::Shape body = RaycastDouble::Plane(Vector3f(0, 10, 0), Vector3f(0, -1, 0), 32);
    body.isStatic = false;
    m_World.Add(body);
    // One step takes it from 9.99 to 10.01, through the body's plane at 10, so an unchanged upward
    // velocity shows that the non-static shape was not hit.
    Add(system, Vector3f(0, 9.99f, 0), Vector3f(0, 1, 0));
    Frame();
    EXPECT_GE(m_World.RayCount(), 1u) << "the window starts where the last one ended, at the new particle";
    // The nine older particles are all alive, so the new one sits at index 9.
    EXPECT_GT(system.GetParticles().velocity[9].y, 0.0f) << "passed the body";
}

TEST_F(CollisionTest, TheBudgetIsSharedByQualityAcrossFrames)
{
    QualitySettingsTestAccess::Current(*m_Quality).particleRaycastBudget = 8;
    ParticleSystem* systems[3];
    for (int q = 0; q < 3; ++q)
    {
        systems[q] = &Make(1);
        systems[q]->GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, q, 0.5f, false);
        // No velocity and a very long life, and the loop below calls just the distribution, not
        // Frame, so the counts stay at 10 and the budgets depend on quality and frame alone.
        for (int i = 0; i < 10; ++i)
            Add(*systems[q], Vector3f(float(i), 100.0f, 0), Vector3f(0, 0, 0), 1000.0f);
    }
    for (int frame = 0; frame <= 10; ++frame)
    {
        ParticleSystem::DistributeRaycastBudget();
        const bool low = frame % 5 == 0;
        EXPECT_EQ(systems[0]->GetRaycastBudget(), 10) << "high quality: every particle, frame " << frame;
        // With the low-quality system in, the 8 are halved; alone, medium takes all 8.
        EXPECT_EQ(systems[1]->GetRaycastBudget(), low ? 4 : 8) << "frame " << frame;
        EXPECT_EQ(systems[2]->GetRaycastBudget(), low ? 4 : 0) << "low quality casts on every fifth frame; frame " << frame;
    }
    systems[0]->GetCollisionModule().SetEnabled(false);
    for (int i = 0; i < 8; ++i)
        systems[1]->GetParticles().KillParticle(0);
    ASSERT_EQ(systems[1]->GetParticles().array_size(), 2u);
    // Extreme budgets stay in range.
    struct Row
    {
        int budget;
        int medium;
    };
    // INT_MAX would overflow if shares were added without care, and a negative budget must end at
    // 0 and not be passed on. With 3 to give, medium still takes no more than its 2 particles
    // need.
    for (const Row& row : {Row{INT_MAX, 2}, Row{-5, 0}, Row{3, 2}})
    {
        QualitySettingsTestAccess::Current(*m_Quality).particleRaycastBudget = row.budget;
        ParticleSystem::DistributeRaycastBudget();
        EXPECT_EQ(systems[1]->GetRaycastBudget(), row.medium) << row.budget;
        EXPECT_GE(systems[2]->GetRaycastBudget(), 0) << row.budget;
        EXPECT_LE(systems[2]->GetRaycastBudget(), 10) << row.budget;
    }
    // The second pass hands on what a small system leaves: 8 split in 4 and
    // 4, medium takes its 2, low the other 2 on top of its 4.
    QualitySettingsTestAccess::Current(*m_Quality).particleRaycastBudget = 8;
    int frames = 0;
    // Low quality takes part in one frame out of five, so this steps on until it does, without
    // relying on how many distributions have run before. The limit ends the loop if it never gets
    // a share.
    do
    {
        ParticleSystem::DistributeRaycastBudget();
    } while (systems[2]->GetRaycastBudget() == 0 && ++frames < 10);
    EXPECT_EQ(systems[1]->GetRaycastBudget(), 2);
    EXPECT_EQ(systems[2]->GetRaycastBudget(), 6);
}

TEST_F(CollisionTest, EachBodyIsAnnouncedOnceAFrameAndScriptsReadTheFirstRun)
{
    ParticleSystem& system = Make(1);
    system.GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, 0, 0.5f, true);
    system.GetGameObjectPtr()->SetName("Sparks");
    // Loose has two colliders of its own and no body; Body one body over
    // two colliders.
    Velka::GameObject* loose = CreateGameObject("Loose", "Transform", nullptr);
    Velka::GameObject* body = CreateGameObject("Body", "Transform", nullptr);
    VelkaStr error;
    // Added after Body was created, so that its ID lands beyond Body's. The system serves merely
    // as a second component with its own ID on the same game object, and the assertions below
    // check the order.
    Velka::Component* second = AddComponentWithRequirements(*loose, CLASS_ID(ParticleSystem), nullptr, &error);
    ASSERT_NE(second, nullptr) << error;
    const int loose1 = loose->QueryComponentTransform()->GetInstanceID();
    const int bodyID = body->QueryComponentTransform()->GetInstanceID();
    const int loose2 = second->GetInstanceID();
    // Events sort by body ID: Body's fall between Loose's two runs.
    const int firstLoose = std::min(loose1, loose2);
    ASSERT_LT(firstLoose, bodyID);
    ASSERT_LT(bodyID, std::max(loose1, loose2));
    m_World.Add(RaycastDouble::Box(Vector3f(0, -1, 0), Vector3f(0.5f, 1, 0.5f), 901, bodyID));
    m_World.Add(RaycastDouble::Box(Vector3f(2, -1, 0), Vector3f(0.5f, 1, 0.5f), 902, bodyID));
    // Without a body ID, the component's ID stands for both the collider and the body. That gives
    // Loose two separate body IDs.
    m_World.Add(RaycastDouble::Box(Vector3f(4, -1, 0), Vector3f(0.5f, 1, 0.5f), loose1));
    m_World.Add(RaycastDouble::Box(Vector3f(6, -1, 0), Vector3f(0.5f, 1, 0.5f), loose2));
    // One particle falls on each of Body's boxes and two on each of Loose's, which makes six
    // events in three runs of two, one run per body ID.
    for (float x : {0.0f, 2.0f, 4.0f, 4.1f, 6.0f, 6.1f})
        Add(system, Vector3f(x, 0.015f, 0), Vector3f(0, -1, 0));
    Frame();

    std::vector<std::string> heard = g_Heard;
    // Sorted because the test fixes which messages arrive and how many, not their order.
    std::sort(heard.begin(), heard.end());
    const std::vector<std::string> expected = {"Body heard Sparks", "Loose heard Sparks", "Loose heard Sparks",
                                               "Sparks heard Body", "Sparks heard Loose", "Sparks heard Loose"};
    EXPECT_EQ(heard, expected) << "one message each way per body ID";
    EXPECT_EQ(system.GetSafeCollisionEventSize(), 6u);

    struct ScriptEvent
    {
        Vector3f intersection, normal, velocity;
        int collider;
    };
    static_assert(sizeof(ScriptEvent) == 40, "the managed layout");
    ScriptEvent out[8];
    ASSERT_EQ(system.CopyCollisionEvents(*body, out, 8), 2u);
    // The events are sorted by body, which says nothing about the order of two colliders under one
    // body, so the test accepts either.
    EXPECT_EQ(std::min(out[0].collider, out[1].collider), 901);
    EXPECT_EQ(std::max(out[0].collider, out[1].collider), 902);
    ExpectNear(out[0].intersection, Vector3f(out[0].collider == 901 ? 0.0f : 2.0f, 0.00001f, 0), 1e-5f, "world contact");
    // Copying stops at the first event of another object, so the second run of Loose, behind
    // Body's, is not reached.
    ASSERT_EQ(system.CopyCollisionEvents(*loose, out, 8), 2u) << "the first run only: Body's events lie between Loose's two";
    EXPECT_EQ(out[0].collider, firstLoose);
    EXPECT_EQ(out[1].collider, firstLoose);
    EXPECT_EQ(system.CopyCollisionEvents(*loose, out, 1), 1u) << "no more than the array holds";
    // The system's own game object was not hit by anything, so there is no run to copy.
    EXPECT_EQ(system.CopyCollisionEvents(*system.GetGameObjectPtr(), out, 8), 0u);

    // A frame without time updates nothing: the events were announced once.
    g_Heard.clear();
    TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.0f);
    // Nothing is announced a second time, and the events of the frame before can no longer be
    // read.
    Frame();
    EXPECT_TRUE(g_Heard.empty());
    EXPECT_EQ(system.GetSafeCollisionEventSize(), 0u);
    TimeManagerTestAccess::SetDeltaTime(*m_Time, kDt);
}

TEST_F(CollisionTest, FiftyCollidingSystemsCastThroughTheDoubleFromTheWorkers)
{
    m_World.Add(RaycastDouble::Plane(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 950));
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 50; ++s)
    {
        ParticleSystem& system = Make(1);
        system.GetCollisionModule().SetWorld(1, 0xFFFFFFFFu, 0, 0.5f, true);
        // The heights run from 0.05 to 0.2875, so at 0.02 a frame the hits spread from about frame
        // 3 to frame 15. In the frames left the particles only rise, so none meets the floor
        // twice.
        for (int i = 0; i < 20; ++i)
            Add(system, Vector3f(float(s), 0.05f + 0.0125f * float(i), float(i)), Vector3f(0, -1, 0));
        systems.push_back(&system);
    }
    size_t events = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame();
        // Between frames the main thread reads what the workers recorded.
        for (ParticleSystem* system : systems)
            events += system->GetSafeCollisionEventSize();
    }
    EXPECT_EQ(events, 50u * 20u) << "every particle hit the floor once";
    // At least one batch per system in 15 of the 30 frames, which shows that the rays did pass
    // through the double.
    EXPECT_GE(m_World.BatchCount(), 50u * 15u);
    for (ParticleSystem* system : systems)
    {
        ParticleSystemParticles& ps = system->GetParticles();
        ASSERT_EQ(ps.array_size(), 20u);
        for (size_t i = 0; i < ps.array_size(); ++i)
            EXPECT_GT(ps.velocity[i].y, 0.0f);
    }
}
