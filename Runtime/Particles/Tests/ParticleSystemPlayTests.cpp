// Playing particle systems on game objects: Play, Stop, Pause, Clear,
// IsAlive and Emit, the module's registration, and the frame driver that
// lists, updates (as jobs), merges and retires the systems.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/IParticleSystem.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Gives each test a scene, the particle module, a job queue and a time manager whose frame time is
// set by hand. Without a player loop, nothing advances until a test calls the driver itself.
class ParticleSystemPlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The systems' renderers join the main thread's update lists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticleSystemModuleClasses});
        InitializeManagerContext();
        SetupParticleSystemModule();
        // Listed and many tests dereference the manager unchecked. A fatal failure here keeps the
        // test body from running without it.
        ASSERT_NE(GetParticleSystemManager(), nullptr);
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        SetDeltaTime(0.02f);
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // A sync on a frame time of 0 leaves the update in flight. A test may have ended with such
        // a time, so a normal one is set before syncing.
        SetDeltaTime(0.02f);
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        DestroyJobQueue();
        ResetScene();
    }

    // Writes straight into the time manager. Both BeginUpdateAll and SyncJobs are affected by the
    // value current at their call, so changing it between them matters.
    void SetDeltaTime(float dt) { TimeManagerTestAccess::SetDeltaTime(*m_Time, dt); }

    // The defaults make the counts predictable. Rate 10 and lifetime 5 give an estimate of 50
    // particles, yet a single 0.02 s frame yields only 0.2 of one, so tests that need particles at
    // once raise the rate or call Emit.
    static ParticleSystem& Make(const char* name = "System", const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(position);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        // Added in a playing world it played on awake: start from stopped.
        system->Stop();
        system->Clear(false);
        // Constant start values; no gravity from a physics module here.
        system->GetInitialModule().GetLifeTimeCurve().SetScalar(5.0f);
        // With no speed, gravity or shape, a particle is born at the emitter's position and stays
        // there.
        system->GetInitialModule().GetSpeedCurve().SetScalar(0.0f);
        system->GetInitialModule().SetGravityModifier(0.0f);
        system->GetEmissionModule().GetRate().SetScalar(10.0f);
        system->GetEmissionModule().SetBurstCount(0);
        system->GetShapeModule().SetEnabled(false);
        return *system;
    }

    // Hands out the manager's own list by reference, so tests see additions and removals as they
    // happen. It may be used only while the module is set up.
    static dynamic_array<ParticleSystem*>& Listed() { return GetParticleSystemManager()->systems; }

    // One frame of the driver, as the player loop's two slots run it.
    static void Frame()
    {
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    TimeManager* m_Time = nullptr;
};

// Runs without the fixture, because it tests the very setup that the fixture performs by hand.
TEST(ParticleSystemModuleTest, TheModuleSetsUpAndCleansUpItsManager)
{
    RunInitCallbacks();
    ModuleManager::Destroy();
    // Every other module is unregistered first, so that InvokeSetup brings up the particle module
    // alone.
    for (int module = 0; module < kModuleCount; ++module)
        SetModuleRegistrationFunction(ModuleIndex(module), nullptr);
    SetModuleRegistrationFunction(kModuleParticleSystem, &RegisterModule_ParticleSystem);
    ModuleManager::Get().InvokeSetup();
    EXPECT_NE(GetParticleSystemManager(), nullptr);
    EXPECT_NE(GetIParticleSystem(), nullptr);
    ModuleManager::Get().InvokeCleanupAllModules();
    EXPECT_EQ(GetParticleSystemManager(), nullptr);
    EXPECT_EQ(GetIParticleSystem(), nullptr);
    // Registrations are shared by the whole process, so the entry is removed again for the tests
    // that follow.
    SetModuleRegistrationFunction(kModuleParticleSystem, nullptr);
    ModuleManager::Destroy();
}

TEST_F(ParticleSystemPlayTest, TheClassIsRegisteredAsAComponent)
{
    // The ID is written as a number on purpose: comparing the class with itself would still pass
    // after a renumbering.
    EXPECT_EQ(CLASS_ID(ParticleSystem), 198);
    EXPECT_TRUE(Object::IsDerivedFromClassID(198, CLASS_ID(Component)));
    EXPECT_STREQ(Object::ClassIDToString(198), "ParticleSystem");
}

// Walks one system through its whole life. The point to keep is that pausing and stopping differ:
// a pause unlists the system but leaves stopped false, so the next Play resumes; after a stop,
// Play begins a new cycle.
TEST_F(ParticleSystemPlayTest, PlayStopPauseAndClearMoveThroughTheStates)
{
    ParticleSystem& system = Make();
    system.GetReadOnlyState().startDelay = 0.5f;
    // A reference to the live state, so the checks below see each change without fetching it
    // again.
    const ParticleSystemState& state = system.GetState();
    EXPECT_FALSE(system.IsAlive());
    // An index of -1 means that the system is not in the manager's list.
    EXPECT_EQ(system.GetManagerIndex(), -1);

    system.Play();
    EXPECT_TRUE(state.playing);
    EXPECT_FALSE(state.stopEmitting);
    EXPECT_FLOAT_EQ(state.delayT, 0.5f) << "a restart waits the start delay";
    EXPECT_EQ(system.GetManagerIndex(), 0);
    EXPECT_TRUE(system.IsAlive());

    // A clock other than 0 is needed to tell a resume from a restart.
    system.GetState().t = 1.25f;
    system.Pause();
    EXPECT_FALSE(state.playing);
    EXPECT_FALSE(state.stopped);
    EXPECT_EQ(system.GetManagerIndex(), -1);
    EXPECT_TRUE(system.IsAlive()) << "a paused system is not finished";

    system.Play();
    EXPECT_FLOAT_EQ(state.t, 1.25f) << "a resume keeps the clock";
    EXPECT_EQ(system.GetManagerIndex(), 0);

    // The three particles are what keeps the system playing and listed after the stop.
    system.Emit(3);
    system.Stop();
    EXPECT_TRUE(state.stopped);
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_TRUE(state.playing) << "living particles keep being simulated";
    EXPECT_EQ(system.GetManagerIndex(), 0);
    EXPECT_TRUE(system.IsAlive());

    // Emission has already stopped, so removing the last particles also ends playing and unlists
    // the system at once, without waiting for a frame.
    system.Clear();
    EXPECT_EQ(system.GetParticles().array_size(), 0u);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(system.GetManagerIndex(), -1);
    EXPECT_FALSE(system.IsAlive());

    system.GetState().t = 2.0f;
    system.Play();
    EXPECT_FLOAT_EQ(state.t, 0.0f) << "a stopped system restarts its cycle";
    EXPECT_FLOAT_EQ(state.accumulatedDt, 0.0f);
}

TEST_F(ParticleSystemPlayTest, DeactivatingMidFrameWaitsStopsAndEmpties)
{
    ParticleSystem& system = Make();
    // 1000 a second gives 20 particles in one 0.02 s frame, so there is something to empty.
    system.GetEmissionModule().GetRate().SetScalar(1000.0f);
    system.Play();
    Frame();
    ASSERT_GT(system.GetParticles().array_size(), 0u);
    ParticleSystem::BeginUpdateAll();
    // Deactivation empties particles that a job may be writing, so the running update has to be
    // merged before anything is removed.
    system.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight) << "the update in flight was merged first";
    EXPECT_EQ(system.GetParticles().array_size(), 0u);
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_TRUE(system.GetState().stopped);
    EXPECT_EQ(system.GetManagerIndex(), -1);
    EXPECT_FALSE(system.IsAlive());
    ParticleSystem::EndUpdateAll();
}

// Play on an inactive object must leave no trace, neither the playing flag nor an entry in the
// list.
TEST_F(ParticleSystemPlayTest, AnInactiveObjectDoesNotPlay)
{
    ParticleSystem& system = Make();
    system.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    system.Play();
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_EQ(system.GetManagerIndex(), -1);
}

TEST_F(ParticleSystemPlayTest, EmitStartsTheCountUpToTheMaximum)
{
    ParticleSystem& system = Make("Emitter", Vector3f(3, 0, 0));
    system.GetReadOnlyState().moveWithTransform = false;
    system.GetInitialModule().SetMaxNumParticles(8);
    // Zero and negative counts return before anything changes: the system is neither started nor
    // listed.
    for (int count : {0, -3})
    {
        system.Emit(count);
        EXPECT_EQ(system.GetParticles().array_size(), 0u) << count;
        EXPECT_FALSE(system.GetState().playing) << count;
        EXPECT_EQ(system.GetManagerIndex(), -1) << count;
    }
    // Unlike the transform's, so that the restore shows.
    system.GetState().localToWorld.SetIdentity();
    // The particles must appear at x = 3 although the stored matrix is the identity. Emit
    // therefore takes the transform's matrix for the emission and puts the stored one back
    // afterwards.
    system.Emit(5);
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(ps.array_size(), 5u);
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.GetState().stopEmitting) << "emitting by hand does not start the rate";
    EXPECT_EQ(system.GetManagerIndex(), 0);
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        // World space: born at the emitter, not aged by a step of 0.
        EXPECT_NEAR(ps.position[i].x, 3.0f, 1e-5f) << i;
        EXPECT_FLOAT_EQ(ps.agePercent[i], 0.0f) << i;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(system.GetState().localToWorld.m_Data[i], identity.m_Data[i]) << "the saved matrix comes back";

    // Only 3 of the 20 fit, because 5 are alive and the maximum is 8. The rest are dropped without
    // an error.
    system.Emit(20);
    EXPECT_EQ(ps.array_size(), 8u);
}

TEST_F(ParticleSystemPlayTest, TheListStartsWithRoomFor32AndDoubles)
{
    EXPECT_EQ(Listed().capacity(), 32u);
    std::vector<ParticleSystem*> systems;
    // The 33rd system is the first that does not fit, which makes the list double from 32 to 64.
    for (int i = 0; i < 33; ++i)
    {
        systems.push_back(&Make());
        systems.back()->Play();
    }
    EXPECT_EQ(Listed().size(), 33u);
    EXPECT_EQ(Listed().capacity(), 64u);

    // The last entry moves into the freed slot.
    systems[0]->RemoveFromManager();
    EXPECT_EQ(systems[0]->GetManagerIndex(), -1);
    EXPECT_EQ(systems[32]->GetManagerIndex(), 0);
    EXPECT_EQ(Listed()[0], systems[32]);
    EXPECT_EQ(Listed().size(), 32u);
    systems[0]->RemoveFromManager();
    EXPECT_EQ(Listed().size(), 32u) << "unlisting twice changes nothing";
    // The rule behind constant-time removal: each listed system's index is its position in the
    // list.
    for (size_t i = 0; i < Listed().size(); ++i)
        EXPECT_EQ(Listed()[i]->GetManagerIndex(), int(i));
}

TEST_F(ParticleSystemPlayTest, AFrameUpdatesTheListedSystemsAsJobs)
{
    // More systems than fit a job list on the stack, one of them colliding.
    std::vector<ParticleSystem*> systems;
    // The rates run from 50 to 199, so the systems do not all end with the same count. The one at
    // 99 emits 1 particle (1.98 rounded down) and the last emits 3 (3.98 rounded down).
    for (int i = 0; i < 150; ++i)
    {
        systems.push_back(&Make());
        systems.back()->GetEmissionModule().GetRate().SetScalar(float(50 + i));
        systems.back()->Play();
    }
    systems[7]->GetCollisionModule().SetEnabled(true);
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(GetParticleSystemManager()->updateInFlight);
    ParticleSystem::EndUpdateAll();
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight);
    for (size_t i = 0; i < systems.size(); ++i)
    {
        // One 0.02 s step at rate r emits floor(r × 0.02) particles.
        const size_t expected = size_t(std::floor(float(50 + i) * 0.02f));
        EXPECT_EQ(systems[i]->GetParticles().array_size(), expected) << i;
        EXPECT_FLOAT_EQ(systems[i]->GetState().t, 0.02f) << i;
    }
}

TEST_F(ParticleSystemPlayTest, AFrameBelowTheThresholdDoesNothing)
{
    ParticleSystem& system = Make();
    system.GetEmissionModule().GetRate().SetScalar(100.0f);
    system.Play();
    // Both times are too short for a step: no job is scheduled, no particle is born and the clock
    // stays at 0. EndUpdateAll must accept a frame that began nothing.
    for (float dt : {0.0f, 0.00009f})
    {
        SetDeltaTime(dt);
        ParticleSystem::BeginUpdateAll();
        EXPECT_FALSE(GetParticleSystemManager()->updateInFlight) << dt;
        ParticleSystem::EndUpdateAll();
        EXPECT_EQ(system.GetParticles().array_size(), 0u) << dt;
        EXPECT_FLOAT_EQ(system.GetState().t, 0.0f) << dt;
    }

    // A player without a time manager has no frame time.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    Frame();
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight);
    EXPECT_EQ(system.GetParticles().array_size(), 0u);
    SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);

    // A sync on a frame of 0 leaves the update in flight for the next one.
    SetDeltaTime(0.02f);
    ParticleSystem::BeginUpdateAll();
    SetDeltaTime(0.0f);
    ParticleSystem::SyncJobs();
    EXPECT_TRUE(GetParticleSystemManager()->updateInFlight);
    SetDeltaTime(0.02f);
    ParticleSystem::SyncJobs();
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight);
    // The step was taken when the update was scheduled, with 0.02 s at rate 100, so it gives 2
    // particles. The zero frame in between neither loses nor repeats it.
    EXPECT_EQ(system.GetParticles().array_size(), 2u);
    ParticleSystem::SyncJobs();
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight) << "nothing in flight: a no-op";
}

// The list starts as a, b, c. Unlisting a moves c into slot 0, so the driver must look at that
// slot again before going on; stepping straight to slot 1 would leave the inactive c listed.
TEST_F(ParticleSystemPlayTest, InactiveSystemsAreUnlistedAndTheMovedEntryIsExamined)
{
    ParticleSystem& a = Make("A");
    ParticleSystem& b = Make("B");
    ParticleSystem& c = Make("C");
    // Deactivation unlists a system itself; these were listed while their
    // objects were already inactive (as a parent's sub-emission may).
    a.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    c.GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    // AddToManager lists a system without the check for an active object that Play makes.
    a.AddToManager();
    b.Play();
    c.AddToManager();
    ASSERT_EQ(Listed().size(), 3u);
    ASSERT_EQ(Listed()[0], &a);
    Frame();
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(Listed()[0], &b);
    EXPECT_EQ(a.GetManagerIndex(), -1);
    EXPECT_EQ(c.GetManagerIndex(), -1);
    EXPECT_EQ(a.GetParticles().array_size(), 0u) << "an unlisted system is not updated";
}

TEST_F(ParticleSystemPlayTest, PreparingTakesTheTransformAndTheGravity)
{
    ParticleSystem& system = Make("Moved", Vector3f(1, 2, 3));
    system.Play();
    // Stale values are planted so that the test can see the frame's preparation clear the flag.
    system.GetState().hasPhysicsGravity = true;
    system.GetState().physicsGravity = Vector3f(5, 5, 5);
    Frame();
    // Without a physics module there is no physics gravity.
    EXPECT_FALSE(system.GetState().hasPhysicsGravity);
    EXPECT_FLOAT_EQ(system.GetState().localToWorld.GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(system.GetState().localToWorld.GetPosition().z, 3.0f);
    // The inverse of a pure translation negates it, so a y of 2 becomes -2.
    EXPECT_FLOAT_EQ(system.GetState().worldToLocal.GetPosition().y, -2.0f);
}

// A system retires only when it has stopped emitting and has no particles left. One of the three
// meets both conditions, one still has particles, and the running one has not been stopped, which
// keeps it listed even while it is empty.
TEST_F(ParticleSystemPlayTest, FinishedSystemsRetireAtTheEndOfTheFrame)
{
    ParticleSystem& finished = Make("Finished");
    ParticleSystem& dying = Make("Dying");
    ParticleSystem& running = Make("Running");
    for (ParticleSystem* s : {&finished, &dying, &running})
        s->Play();
    dying.Emit(2);
    finished.Stop();
    dying.Stop();
    Frame();
    EXPECT_FALSE(finished.GetState().playing);
    EXPECT_EQ(finished.GetManagerIndex(), -1);
    EXPECT_TRUE(dying.GetState().playing) << "its particles still live";
    // Only the sign is checked, because a retiring system may move another entry to a new slot.
    EXPECT_GE(dying.GetManagerIndex(), 0);
    EXPECT_GE(running.GetManagerIndex(), 0);
    EXPECT_EQ(Listed().size(), 2u);

    // Emptied by hand, since waiting for the 5 s lifetime would take some 250 frames.
    dying.GetParticles().Resize(0);
    Frame();
    EXPECT_FALSE(dying.GetState().playing);
    EXPECT_EQ(dying.GetManagerIndex(), -1);
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(Listed()[0], &running);
}

// The estimate is rate × lifetime plus the largest sum of bursts that can be alive together. In
// the third case that is 10 × 5 = 50 and 30 + 20 = 50, so 100.
TEST_F(ParticleSystemPlayTest, TheEstimateCountsTheRateAndTheBurstPeak)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float lifetime, rate;
        int bursts;
        float times[4];
        uint16_t counts[4];
        int expected;
    } cases[] = {
        {5.0f, 10.0f, 0, {}, {}, 50},
        {2.5f, 3.0f, 0, {}, {}, 8},
        // Within 5 s of the first: 30 + 20; the third stands alone.
        {5.0f, 10.0f, 3, {0.0f, 1.0f, 10.0f}, {30, 20, 5}, 100},
        // The sum stops at the first later burst beyond the window: from 0
        // the one at 3 ends it (skipping it would count 10 + 10); from 3 the
        // ones at 1 and 4 both count.
        {2.0f, 0.0f, 4, {0.0f, 3.0f, 1.0f, 4.0f}, {10, 1, 10, 1}, 12},
        {5.0f, nan, 1, {0.0f}, {7}, 7},
        {100000.0f, 1e30f, 0, {}, {}, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Make();
        system.GetInitialModule().GetLifeTimeCurve().SetScalar(c.lifetime);
        system.GetEmissionModule().GetRate().SetScalar(c.rate);
        // The count is set first, so that the burst indices written below exist.
        system.GetEmissionModule().SetBurstCount(c.bursts);
        for (int i = 0; i < c.bursts; ++i)
            system.GetEmissionModule().SetBurst(i, c.times[i], c.counts[i]);
        EXPECT_EQ(system.EstimateMaxParticles(), c.expected) << c.lifetime << " " << c.rate << " " << c.bursts;
    }
}

// Playing lists the system and reserves memory up front. The reservation is the smallest of the
// estimate, the system's maximum and 50000. The upper bounds below are loose, because a container
// may hold more than was asked for.
TEST_F(ParticleSystemPlayTest, ListingReservesTheEstimateCappedByTheMaximum)
{
    ParticleSystem& small = Make();
    small.GetInitialModule().SetMaxNumParticles(20);
    small.Play();
    EXPECT_GE(small.GetParticles().position.capacity(), 20u);
    EXPECT_LT(small.GetParticles().position.capacity(), 50u) << "the maximum caps the estimate of 50";

    ParticleSystem& huge = Make();
    huge.GetInitialModule().SetMaxNumParticles(1000000);
    // The estimate would be 1e9 × 5, far above the maximum of 1000000, so only the fixed cap keeps
    // the reservation small.
    huge.GetEmissionModule().GetRate().SetScalar(1e9f);
    huge.Play();
    EXPECT_GE(huge.GetParticles().position.capacity(), 50000u);
    EXPECT_LT(huge.GetParticles().position.capacity(), 100000u) << "the reservation is capped at 50000";
    EXPECT_EQ(huge.GetParticles().array_size(), 0u) << "nothing is resized";
}

TEST_F(ParticleSystemPlayTest, ADestroyedSystemLeavesTheList)
{
    ParticleSystem& a = Make("A");
    ParticleSystem& b = Make("B");
    a.Play();
    b.Play();
    ParticleSystem::BeginUpdateAll();
    // The object goes while its update is in flight, so its system must leave the list before the
    // memory does. The other system moves from slot 1 to slot 0, and the frame must still end
    // normally.
    DestroyObjectHighLevel(a.GetGameObjectPtr());
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(Listed()[0], &b);
    EXPECT_EQ(b.GetManagerIndex(), 0);
    ParticleSystem::EndUpdateAll();
}
}

namespace
{
TEST_F(ParticleSystemPlayTest, TheCoreReachesTheFrameDriverThroughItsInterfaceAndTheSceneLoad)
{
    ParticleSystem& system = Make();
    system.Play();
    // A scene load runs one whole update.
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight);
    EXPECT_GT(system.GetState().t, 0.0f);
    // Copied by value, because the state's clock moves on with the next update.
    const float t = system.GetState().t;
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(GetParticleSystemManager()->updateInFlight);
    ASSERT_NE(GetIParticleSystem(), nullptr);
    // The interface's sync must do the same work as the static one: merge the update and advance
    // the clock before EndUpdateAll is reached.
    GetIParticleSystem()->SyncJobs();
    EXPECT_FALSE(GetParticleSystemManager()->updateInFlight) << "the renderers never see a job running";
    EXPECT_GT(system.GetState().t, t);
    ParticleSystem::EndUpdateAll();
}
}
