// Simulation on demand and prewarming, the component's awake, the particles
// scripts read and replace, the procedural mode against the closed form, and
// sub-emitters: the chain's lifetime and triggers queued by the jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Misc/QuitRequest.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/WindZones.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Runs particle systems by hand with a fixed clock and compares counts, ages, positions and bounds
// with values worked out from rate, lifetime and speed. Frame goes the way of a running player:
// BeginUpdateAll starts the update jobs and EndUpdateAll waits for them and applies what they
// queued. Simulate and Update instead run on the calling thread. Both delta times start at 0.02 s,
// so one Frame is one fixed step. The derived fixtures add links between systems and recorded
// collision messages. The clock, the module and the job queue must exist before a system is
// updated.
class ParticleSimulateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The systems' renderers join the main thread's update lists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticleSystemModuleClasses}, Steps());
        InitializeManagerContext();
        SetupParticleSystemModule();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        m_Time->SetFixedDeltaTime(0.02f);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.02f);
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // The jobs use the systems and run on the queue, so they are waited for before the module,
        // the queue and the scene are taken down, in this order.
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        DestroyJobQueue();
        ResetScene();
    }

    // Gravity, bursts and the shape are switched off, so a particle starts at the system's origin,
    // moves along +z at the given speed and lives for the given lifetime. The population settles
    // at rate times lifetime: the defaults give 50. The system is returned stopped and empty.
    static ParticleSystem& Make(float rate = 10.0f, float lifetime = 5.0f, float speed = 0.0f)
    {
        Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        system->Stop();
        system->Clear(false);
        system->GetInitialModule().GetLifeTimeCurve().SetScalar(lifetime);
        system->GetInitialModule().GetSpeedCurve().SetScalar(speed);
        system->GetInitialModule().SetGravityModifier(0.0f);
        system->GetEmissionModule().GetRate().SetScalar(rate);
        system->GetEmissionModule().SetBurstCount(0);
        system->GetShapeModule().SetEnabled(false);
        return *system;
    }

    // Runs one update of the listed systems with the manager's delta time. Results are valid after
    // EndUpdateAll; between the two calls jobs may still be writing.
    static void Frame()
    {
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    // SetUp calls this on the finished object, so an override in a derived fixture takes effect
    // and can add steps to the scene start.
    virtual SceneStartSteps Steps() { return {}; }

    // Age is stored as a percentage of the lifetime, the lifetime as its inverse. Age 50 with an
    // inverse of 0.25 gives 0.5 / 0.25 = 2 s of a 4 s life.
    static float AgeSeconds(ParticleSystemParticles& ps, size_t i) { return ps.agePercent[i] * 0.01f / ps.invStartLifetime[i]; }

    TimeManager* m_Time = nullptr;
};

TEST_F(ParticleSimulateTest, ARestartingSimulationRunsOnlyTheLastLifetimeAndEndsPaused)
{
    ParticleSystem& system = Make(10.0f, 5.0f);
    system.GetReadOnlyState().lengthInSec = 3.0f;
    system.Play();
    // Of the 31 s, the clock has to show the remainder of the 3 s cycles, 1 s, although the early
    // part need not be simulated: particles born then are dead by the end.
    system.Simulate(31.0f, true);
    const ParticleSystemState& state = system.GetState();
    EXPECT_NEAR(state.t, std::fmod(31.0f, 3.0f), 1e-3f) << "the clock ends where 31 s would have left it";
    EXPECT_FALSE(state.playing);
    EXPECT_FALSE(state.stopped) << "paused, not stopped";
    EXPECT_EQ(system.GetManagerIndex(), -1);
    ParticleSystemParticles& ps = system.GetParticles();
    // A full population of 5 s at 10 per second, none older than its lifetime.
    EXPECT_GE(ps.array_size(), 49u);
    EXPECT_LE(ps.array_size(), 50u);
    float oldest = 0.0f;
    for (size_t i = 0; i < ps.array_size(); ++i)
        oldest = std::max(oldest, AgeSeconds(ps, i));
    EXPECT_GT(oldest, 4.8f);
    EXPECT_LE(oldest, 5.0f + 1e-3f);

    // Continuing adds time to the same particles and leaves it paused again.
    const float t = state.t;
    // The clock was copied above because state is a reference and changes with this call; 1 + 0.5
    // stays within the 3 s cycle.
    system.Simulate(0.5f, false);
    EXPECT_NEAR(state.t, std::fmod(t + 0.5f, 3.0f), 1e-3f);
    EXPECT_FALSE(state.playing);
    EXPECT_FALSE(state.stopped);
}

TEST_F(ParticleSimulateTest, SimulatingPastTheLifeOfAOneShotSystemLeavesItStoppedAndEmpty)
{
    ParticleSystem& system = Make(10.0f, 1.0f);
    system.GetReadOnlyState().looping = false;
    system.GetReadOnlyState().lengthInSec = 2.0f;
    LogCapture log;
    // The last particles are born at 2 s and live 1 s, so at 3.5 s nothing is left; at 2.5 s,
    // simulated further down, those born after 1.5 s are still there.
    system.Simulate(3.5f, true);
    EXPECT_EQ(system.GetParticles().array_size(), 0u);
    EXPECT_TRUE(system.GetState().stopped);
    EXPECT_FALSE(system.GetState().playing);
    EXPECT_TRUE(log.Messages().empty()) << "no message";
    system.Simulate(2.5f, true);
    EXPECT_GT(system.GetParticles().array_size(), 0u) << "within duration plus lifetime some still live";
}

TEST_F(ParticleSimulateTest, PrewarmStartsLoopingSystemsFullAndOthersEmpty)
{
    struct Case
    {
        bool looping;
        size_t minimum;
        size_t maximum;
        bool waits;
    };
    // The prewarmed system has lived through its delay already.
    for (const Case& c : {Case{true, 19, 20, false}, Case{false, 0, 0, true}})
    {
        ParticleSystem& system = Make(10.0f, 2.0f);
        // Prewarming applies to looping systems. The looping one starts with 10 × 2 = 20 particles
        // and its delay used up; the other starts empty in spite of the flag and still waits its 1
        // s.
        system.GetReadOnlyState().prewarm = true;
        system.GetReadOnlyState().looping = c.looping;
        system.GetReadOnlyState().startDelay = 1.0f;
        system.Play();
        const ParticleSystemState& state = system.GetState();
        EXPECT_GE(system.GetParticles().array_size(), c.minimum) << c.looping;
        EXPECT_LE(system.GetParticles().array_size(), c.maximum) << c.looping;
        EXPECT_FLOAT_EQ(state.t, 0.0f) << c.looping;
        EXPECT_TRUE(state.playing) << c.looping;
        EXPECT_EQ(system.GetManagerIndex(), 0) << c.looping;
        Frame();
        // One frame takes 0.02 s off the delay of 1 s and leaves 0.98, well above the 0.9 that
        // separates waiting from started.
        EXPECT_EQ(state.delayT > 0.9f, c.waits) << c.looping;
        if (c.waits)
        {
            EXPECT_EQ(system.GetParticles().array_size(), 0u) << "nothing is emitted while the delay runs";
        }
        // Removed so that the next case's system is again the first on the manager's list, where
        // index 0 is expected.
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleSimulateTest, APrewarmTheClockCannotAdvanceIsRefusedWithItsMessage)
{
    ParticleSystem& system = Make(10.0f, 100000.0f);
    system.GetReadOnlyState().lengthInSec = 100000.0f;
    system.GetReadOnlyState().prewarm = true;
    // Near 100000 neighbouring floats lie about 0.0078 apart, so adding a step of 0.001 gives the
    // same number again and a float clock would never get to the end.
    m_Time->SetFixedDeltaTime(0.001f);
    LogCapture log;
    // A time of 0 still prewarms, because the call restarts the system; the refusal leaves it
    // stopped and empty rather than half filled.
    system.Simulate(0.0f, true);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.");
    EXPECT_EQ(system.GetParticles().array_size(), 0u);
    EXPECT_TRUE(system.GetState().stopped);
}

// However fast the system plays, simulating ten durations ends: the time
// before the last lifetime and cycle only moves the clock, the steps stay
// within the limit, and the system holds the full population it would have.
TEST_F(ParticleSimulateTest, SimulatingAtAnySpeedEndsWithinTheStepLimitAndAFullPopulation)
{
    // The time asked for is ten cycles, 50 s, and the speed multiplies it: at 1e9 it is 5e10 s,
    // far more than could be stepped through. The expected population does not depend on the
    // speed, since the last 5 s of system time alone decide it.
    for (const float speed : {1.0f, 10.0f, 1e3f, 1e5f, 1e7f, 1e8f, 1e9f})
    {
        SCOPED_TRACE(speed);
        ParticleSystem& system = Make(10.0f, 5.0f);
        ParticleSystemReadOnlyState& ro = system.GetReadOnlyState();
        ro.lengthInSec = 5.0f;
        ro.speed = speed;
        system.Simulate(10.0f * ro.lengthInSec, true);
        const ParticleSystemState& state = system.GetState();
        EXPECT_GT(state.lastStepCount, 0);
        EXPECT_LE(state.lastStepCount, ParticleSystem::kMaxSimulateSteps);
        // What the steps did not use is carried over and may not exceed the span that decides the
        // population; otherwise later updates would start with a growing debt.
        EXPECT_LE(double(state.accumulatedDt), system.SimulatedSpan());
        EXPECT_GE(state.t, 0.0f);
        EXPECT_LE(state.t, ro.lengthInSec);
        EXPECT_GE(system.GetParticles().array_size(), 49u);
        EXPECT_LE(system.GetParticles().array_size(), 50u);

        // A frame at that speed ends too and carries at most the span.
        system.Play();
        // At speed 1e9 one 0.02 s frame is 2e7 s of system time, so a normal frame needs a limit
        // on its sub-steps as well.
        system.Update(0.02f);
        EXPECT_LE(state.lastStepCount, ParticleSystem::kMaxSubStepsPerUpdate);
        EXPECT_LE(double(state.accumulatedDt), system.SimulatedSpan());
        EXPECT_LE(system.GetParticles().array_size(), 1000u);
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

// A looping system skipped far ahead keeps its clock within the cycle and
// counts the loops; a one-shot system skipped past its end stops there.
TEST_F(ParticleSimulateTest, SkippingTimeMovesTheClockByWholeCycles)
{
    // An expectedT below 0 means the exact clock is not checked, just its range: at 1e30 the
    // remainder within a cycle has no meaningful value.
    const struct
    {
        bool looping;
        float t;
        double skipped;
        float expectedT;
        int expectedLoops;
    } cases[] = {
        {true, 1.0f, 10.5, 1.5f, 2}, {true, 0.0f, 5e9, 0.0f, 1000000000}, {true, 2.0f, 1e30, -1.0f, std::numeric_limits<int>::max()},
        {false, 1.0f, 3.0, 4.0f, 0}, {false, 1.0f, 1e12, 5.0f, 0},
    };
    // For the first case 1 + 10.5 = 11.5 is two cycles of 5 s and 1.5 s over. 5e9 s are exactly
    // 1e9 loops; 1e30 s would be more loops than an int holds, so the count stops at the largest
    // int. The one-shot clock stops at 5 and counts no loops.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skipped);
        ParticleSystemState state;
        ParticleSystemReadOnlyState ro;
        ro.looping = c.looping;
        ro.lengthInSec = 5.0f;
        state.t = c.t;
        ParticleSystem::SkipTime(state, ro, c.skipped);
        if (c.expectedT >= 0.0f)
        {
            EXPECT_NEAR(state.t, c.expectedT, 1e-5f);
        }
        EXPECT_GE(state.t, 0.0f);
        EXPECT_LE(state.t, ro.lengthInSec);
        EXPECT_EQ(state.numLoops, c.expectedLoops);
    }
}

// A quit asked for from the terminal ends a long simulation at once.
TEST_F(ParticleSimulateTest, AQuitRequestEndsALongSimulation)
{
    ParticleSystem& system = Make(10.0f, 1000.0f);
    // The simulated 1000 s fit into one lifetime and one cycle, so no part can be skipped by
    // moving the clock; the whole time would have to be stepped.
    system.GetReadOnlyState().lengthInSec = 2000.0f;
    // Raised before the call, so the loop should stop before its first step and leave a step count
    // of 0.
    RaiseExternalQuitRequest();
    system.Simulate(1000.0f, true);
    ClearExternalQuitRequest();
    EXPECT_EQ(system.GetState().lastStepCount, 0);
    EXPECT_EQ(system.GetParticles().array_size(), 0u) << "nothing was simulated";

    system.Simulate(1000.0f, true);
    EXPECT_GT(system.GetState().lastStepCount, 1000);
    EXPECT_GT(system.GetParticles().array_size(), 900u) << "without the request the whole time is simulated";
}

// A stored maximum above the limit is cut to it with one warning naming the
// system; a huge rate or huge bursts then fill the storage step by step up
// to the limit, the channels growing by half at least.
TEST_F(ParticleSimulateTest, HugeMaximaAreCutToTheLimitAndHugeEmissionsFillUpToIt)
{
    const struct
    {
        const char* name;
        float rate;
        int maxParticles;
        uint16_t burst; // four in every 0.1 s cycle, one a frame; 0 for none
    } cases[] = {
        {"rate 1e9, maximum 1e8", 1e9f, 100000000, 0},
        {"bursts of 65535, maximum 0x7fffffff", 0.0f, 0x7fffffff, 65535},
    };
    const size_t limit = size_t(ParticleSystem::kMaxParticleLimit);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = Make(c.rate, 100.0f);
        system.GetInitialModule().SetMaxNumParticles(c.maxParticles);
        if (c.burst > 0)
        {
            system.GetReadOnlyState().lengthInSec = 0.1f;
            system.GetEmissionModule().SetBurstCount(4);
            // The bursts at 0.01, 0.03, 0.05 and 0.07 s fall into separate frames of 0.02 s; the
            // fifth frame of the 0.1 s cycle has none.
            for (int i = 0; i < 4; ++i)
                system.GetEmissionModule().SetBurst(i, 0.01f + 0.02f * float(i), c.burst);
        }
        {
            LogCapture log;
            // Both calls may cut the maximum; whichever comes second finds it within the limit and
            // has to stay silent.
            system.AwakeFromLoad(kDefaultAwakeFromLoad);
            system.LimitMaxParticles();
            const std::vector<std::string> warnings = log.Messages(LogType_Warning);
            ASSERT_EQ(warnings.size(), 1u) << "once for the system";
            EXPECT_EQ(warnings[0], "ParticleSystem 'System': the maximum of " + std::to_string(c.maxParticles) +
                                       " particles is above the limit of 1000000; the system holds at most 1000000.");
        }
        EXPECT_EQ(system.GetInitialModule().GetMaxNumParticles(), ParticleSystem::kMaxParticleLimit);

        system.Play();
        ParticleSystemParticles& ps = system.GetParticles();
        int reallocations = 0;
        size_t capacity = ps.position.capacity();
        // Frames until the storage is full, with a deadline.
        int frame = 0;
        for (; frame < 60 && ps.array_size() < limit; ++frame)
        {
            // With a lifetime of 100 s nothing dies in at most 60 frames, 1.2 s, so the difference
            // cannot go below zero and wrap.
            const size_t before = ps.array_size();
            system.Update(0.02f);
            ASSERT_LE(ps.array_size() - before, size_t(ParticleSystem::kMaxParticlesEmittedPerStep));
            ASSERT_LE(ps.position.capacity(), limit + 64);
            // A changed capacity stands for one reallocation. Growing by half each time, nine of
            // them multiply the storage by about 38; growing just by the step's emission could
            // need one in every frame.
            if (ps.position.capacity() != capacity)
                ++reallocations;
            capacity = ps.position.capacity();
        }
        EXPECT_EQ(ps.array_size(), limit) << "full after " << frame << " frames";
        EXPECT_LE(reallocations, 9) << "by half at least, not by each step's emission";
        system.Update(0.02f);
        EXPECT_EQ(ps.array_size(), limit) << "a full system starts no more";
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleSimulateTest, AwakeningPlaysOnAwakeUnlessInstantiatedOrSwitchedOff)
{
    struct Case
    {
        bool playOnAwake;
        int mode;
        bool plays;
    };
    // The value 4 starts playback if playOnAwake is set; with 16 added, or with 0, the system
    // stays stopped and unlisted in spite of the flag.
    for (const Case& c : {Case{true, 4, true}, Case{false, 4, false}, Case{true, 4 | 16, false}, Case{true, 0, false}})
    {
        ParticleSystem& system = Make();
        system.GetReadOnlyState().playOnAwake = c.playOnAwake;
        system.AwakeFromLoad(AwakeFromLoadMode(c.mode));
        EXPECT_EQ(system.GetState().playing, c.plays) << c.mode << " " << c.playOnAwake;
        EXPECT_EQ(system.GetManagerIndex() >= 0, c.plays) << c.mode << " " << c.playOnAwake;
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

// remaining is the time left and start the whole lifetime, so the age is start less remaining: 2
// of 4 s is half spent, and a negative remaining is past the end.
ScriptParticle Record(float remaining, float start, const Vector3f& position = Vector3f(1, 2, 3))
{
    ScriptParticle p = {};
    p.position = position;
    p.velocity = Vector3f(0, 1, 0);
    p.axisOfRotation = Vector3f(0, 0, 1);
    p.size = 0.5f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    p.randomSeed = 77;
    p.lifetime = remaining;
    p.startLifetime = start;
    return p;
}

TEST_F(ParticleSimulateTest, ScriptsReadAndReplaceParticles)
{
    ParticleSystem& system = Make();
    // In order: half spent, more time left than the lifetime, past the end, and fresh. The second
    // is cut to 3 and has age 0; the third would be 3 s into a 2 s life, 150 %, and is dropped,
    // which leaves three.
    std::vector<ScriptParticle> records = {Record(2.0f, 4.0f), Record(9.0f, 3.0f), Record(-1.0f, 2.0f), Record(1.0f, 1.0f)};
    system.SetParticles(records.data(), records.size());
    EXPECT_FLOAT_EQ(records[1].lifetime, 3.0f) << "a remaining lifetime above the start lifetime is cut, written back";
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(ps.array_size(), 3u) << "the record past 100 % died at once";
    EXPECT_TRUE(ps.GetUsesAxisOfRotation());
    EXPECT_EQ(ps.GetNumEmitAccumulators(), 2);

    std::vector<ScriptParticle> back(2);
    system.GetParticles(back.data(), back.size());
    EXPECT_NEAR(back[0].lifetime, 2.0f, 1e-5f);
    EXPECT_NEAR(back[0].startLifetime, 4.0f, 1e-5f);
    EXPECT_EQ(back[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(back[0].randomSeed, 77u);
    EXPECT_EQ(back[0].axisOfRotation, Vector3f(0, 0, 1));
    EXPECT_NEAR(back[1].lifetime, 3.0f, 1e-5f) << "the cut record, age 0";
    // The bounds hold every particle, grown by the size margin.
    EXPECT_LE(system.GetBounds().m_Min.x, 1.0f - 0.5f);
    EXPECT_GE(system.GetBounds().m_Max.z, 3.0f + 0.5f);

    // A record at NaN stays a particle but never reaches the bounds.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ScriptParticle> odd = {Record(1.0f, 2.0f, Vector3f(nan, 0, 0)), Record(1.0f, 2.0f, Vector3f(5, 5, 5))};
    // One record is bad in its position, the other in its size. The second still has to widen the
    // box to x 5, while its NaN size must not reach the margin.
    odd[1].size = nan;
    system.SetParticles(odd.data(), odd.size());
    EXPECT_EQ(system.GetParticles().array_size(), 2u);
    for (float v : {system.GetBounds().m_Min.x, system.GetBounds().m_Min.y, system.GetBounds().m_Max.x, system.GetBounds().m_Max.z})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(system.GetBounds().m_Max.x, 5.0f);
}

TEST_F(ParticleSimulateTest, EmittingOneParticleCutsItsLifetimeAndDropsTheSpent)
{
    ParticleSystem& system = Make();
    // No time left means age 100 %, so the record is dropped and the call does not start the
    // system either.
    ScriptParticle spent = Record(0.0f, 2.0f);
    system.Emit(spent);
    EXPECT_EQ(system.GetParticles().array_size(), 0u);
    EXPECT_FALSE(system.GetState().playing);
    ScriptParticle longLived = Record(7.0f, 2.0f);
    // The cut from 7 to 2 is written back into the caller's record, and the particle starts at age
    // 0.
    system.Emit(longLived);
    EXPECT_FLOAT_EQ(longLived.lifetime, 2.0f);
    ASSERT_EQ(system.GetParticles().array_size(), 1u);
    EXPECT_FLOAT_EQ(system.GetParticles().agePercent[0], 0.0f);
    // Emitting by hand plays the system so that its particles age, but sets stopEmitting, so its
    // own rate adds nothing.
    EXPECT_TRUE(system.GetState().playing);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_EQ(system.GetManagerIndex(), 0);
}

TEST_F(ParticleSimulateTest, PositionsFollowTheClosedFormInBothModes)
{
    const float speed = 3.0f;
    for (bool gravity : {false, true})
    {
        ParticleSystem& system = Make(20.0f, 2.0f, speed);
        system.GetInitialModule().SetGravityModifier(gravity ? 1.0f : 0.0f);
        // With this off the expected pull is the fixed 9.81 along -y used below.
        system.GetState().hasPhysicsGravity = false;
        // Confirms that the closed form applies; a stepped simulation under gravity would drift
        // from it by more than the tolerance.
        ASSERT_TRUE(system.CanBeCulled());
        // Procedural: the restarting simulation recomputes from the replays.
        system.Simulate(1.3f, true);
        ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_GT(ps.array_size(), 20u);
        const Vector3f g = gravity ? Vector3f(0.0f, -9.81f, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            // Position is speed times age along z plus half the pull times age squared: at age 1 s
            // that is z 3 and y -4.905, with a y velocity of -9.81.
            const float a = AgeSeconds(ps, i);
            const Vector3f expected = Vector3f(0.0f, 0.0f, speed * a) + g * (0.5f * a * a);
            EXPECT_NEAR(ps.position[i].y, expected.y, 1e-4f) << i << " gravity " << gravity;
            EXPECT_NEAR(ps.position[i].z, expected.z, 1e-4f) << i << " gravity " << gravity;
            EXPECT_NEAR(ps.velocity[i].y, g.y * a, 1e-4f) << i;
        }
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
    // Stepped, without gravity, the same relation holds exactly.
    ParticleSystem& system = Make(20.0f, 2.0f, speed);
    system.Play();
    for (int frame = 0; frame < 12; ++frame)
        Frame();
    ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_GT(ps.array_size(), 3u);
    for (size_t i = 0; i < ps.array_size(); ++i)
        EXPECT_NEAR(ps.position[i].z, speed * AgeSeconds(ps, i), 1e-4f) << i;
}

TEST_F(ParticleSimulateTest, MotionModulesActInTheStepAndInTheClosedForm)
{
    const float speed = 3.0f;
    for (bool procedural : {true, false})
    {
        ParticleSystem& system = Make(20.0f, 2.0f, speed);
        // The x curve keeps its default, which the expected animated velocity of 1, 0, 0 relies
        // on; y and z are set to 0.
        system.GetVelocityModule().SetEnabled(true);
        system.GetVelocityModule().GetY().SetScalar(0.0f);
        system.GetVelocityModule().GetZ().SetScalar(0.0f);
        system.GetForceModule().SetEnabled(true);
        system.GetForceModule().GetX().SetScalar(0.0f);
        system.GetForceModule().GetY().SetScalar(2.0f);
        system.GetForceModule().GetZ().SetScalar(0.0f);
        if (procedural)
        {
            ASSERT_TRUE(system.CanBeCulled());
            system.Simulate(1.3f, true);
        }
        else
        {
            system.Play();
            for (int frame = 0; frame < 12; ++frame)
                Frame();
        }
        ParticleSystemParticles& ps = system.GetParticles();
        ASSERT_GT(ps.array_size(), 3u);
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            const float a = AgeSeconds(ps, i);
            EXPECT_NEAR(ps.position[i].x, a, 1e-4f) << i << " procedural " << procedural;
            EXPECT_NEAR(ps.position[i].z, speed * a, 1e-4f) << i;
            // A force of 2 along y gives a velocity of 2a and, integrated again, a height of a².
            // Stepped with 0.02 s the height comes out as about a² + 0.02a, which is why that mode
            // gets a wider tolerance.
            EXPECT_NEAR(ps.velocity[i].y, 2.0f * a, 1e-4f) << i;
            EXPECT_EQ(ps.animatedVelocity[i], Vector3f(1, 0, 0)) << i;
            // Stepping integrates after each push, so it runs at most one step ahead.
            EXPECT_NEAR(ps.position[i].y, a * a, procedural ? 1e-4f : 2.0f * a * 0.02f + 1e-4f) << i;
        }
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleSimulateTest, RenderAttributesTakeTheAppearanceModules)
{
    ParticleSystem& system = Make(20.0f, 2.0f, 0.0f);
    system.GetColorModule().SetEnabled(true);
    system.GetColorModule().GetGradient().maxColor = ColorRGBA32(128, 128, 128, 255);
    system.GetSizeModule().SetEnabled(true);
    // A factor of -1 must end as size 0, not as a negative size, which would turn a quad inside
    // out.
    system.GetSizeModule().GetCurve().SetScalar(-1.0f);
    system.Simulate(0.5f, true);
    ParticleSystemParticles& ps = system.GetParticles();
    const size_t n = ps.array_size();
    ASSERT_GT(n, 2u);
    std::vector<ColorRGBA32> colors(n);
    std::vector<float> sizes(n);
    ParticleRenderAttributes attributes;
    // The caller provides the colour and size buffers, with room for capacity entries; the sheet
    // frames are allocated by the call when the texture-sheet module needs them.
    attributes.color = colors.data();
    attributes.size = sizes.data();
    attributes.capacity = n;
    system.UpdateRenderAttributes(ps, attributes, 0, n);
    EXPECT_EQ(attributes.sheetFrame, nullptr) << "no sheet without the texture-sheet module";
    for (size_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(colors[i], ColorRGBA32(128, 128, 128, 255)) << i;
        EXPECT_EQ(sizes[i], 0.0f) << i;
        EXPECT_EQ(ps.color[i], ColorRGBA32(255, 255, 255, 255)) << "stored colours stay";
    }
    int x = 0, y = 0;
    system.GetNumTiles(x, y);
    EXPECT_EQ(x * 10 + y, 11);
    system.GetUVModule().SetEnabled(true);
    system.GetUVModule().SetTiles(4, 2);
    system.GetSizeModule().SetEnabled(false);
    system.GetNumTiles(x, y);
    EXPECT_EQ(x * 10 + y, 42);
    // The range now starts at 1, so entry 0 lies outside it but still has to be initialised in the
    // newly allocated sheet.
    system.UpdateRenderAttributes(ps, attributes, 1, n);
    ASSERT_NE(attributes.sheetFrame, nullptr);
    EXPECT_EQ(attributes.sheetFrame[0], 0.0f) << "entries before the range start at 0";
    for (size_t i = 1; i < n; ++i)
    {
        EXPECT_TRUE(attributes.sheetFrame[i] >= 0.0f && attributes.sheetFrame[i] < 1.0f) << i;
        EXPECT_EQ(sizes[i], ps.size[i]) << "the size module off again restores the stored size";
    }
    // The sheet came from the call's temporary allocation, so it has to be freed here with the
    // same label.
    VELKA_FREE(kMemTempAlloc, attributes.sheetFrame);
}

namespace
{
// A wind zone registered for just as long as the object lives. It has to outlive the frames that
// use it, so a test declares it before the systems run and lets it go at the end of its scope.
class DirectionalStandInZone : public WindZoneSource
{
public:
    DirectionalStandInZone() { RegisterWindZone(this); }
    ~DirectionalStandInZone() override { UnregisterWindZone(this); }
    WindZoneSettings GetWindZoneSettings() const override
    {
        WindZoneSettings s;
        s.forward = Vector3f(0, 0, 1);
        // Steady wind of 5 along +z; with no pulse its push does not vary, so a lower bound for
        // the speed can be given.
        s.windMain = 5.0f;
        s.windPulseMagnitude = 0.0f;
        return s;
    }
};
}

TEST_F(ParticleSimulateTest, EveryModuleRunsInTheUpdateJobsWithAWindZone)
{
    DirectionalStandInZone zone;
    constexpr int kSystems = 40;
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < kSystems; ++i)
    {
        ParticleSystem& system = Make(100.0f, 1.0f, 1.0f);
        system.GetRotationModule().SetEnabled(true);
        system.GetRotationBySpeedModule().SetEnabled(true);
        system.GetVelocityModule().SetEnabled(true);
        system.GetForceModule().SetEnabled(true);
        system.GetForceModule().SetRandomizePerFrame(true);
        system.GetExternalForcesModule().SetEnabled(true);
        system.GetClampVelocityModule().SetEnabled(true);
        // The limit lies far above the speeds reached, so the clamp module runs without changing
        // the result.
        system.GetClampVelocityModule().GetMagnitude().SetScalar(1000.0f);
        system.GetColorModule().SetEnabled(true);
        system.GetColorBySpeedModule().SetEnabled(true);
        system.GetSizeModule().SetEnabled(true);
        system.GetSizeBySpeedModule().SetEnabled(true);
        system.GetUVModule().SetEnabled(true);
        system.Play();
        systems.push_back(&system);
    }
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    for (ParticleSystem* system : systems)
    {
        ParticleSystemParticles& ps = system->GetParticles();
        ASSERT_GT(ps.array_size(), 0u);
        EXPECT_TRUE(system->GetState().windZones.empty()) << "released after the jobs";
        ASSERT_TRUE(ps.GetUsesRotationalSpeed());
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            EXPECT_TRUE(std::isfinite(ps.position[i].x) && std::isfinite(ps.position[i].y) && std::isfinite(ps.position[i].z));
            // Start speed 1 along z, then the wind (5 per second) on top.
            EXPECT_GE(ps.velocity[i].z, 1.0f + 5.0f * AgeSeconds(ps, i) - 1e-3f) << i;
            EXPECT_GT(ps.rotationalSpeed[i], 0.0f) << i;
        }
    }
}

TEST_F(ParticleSimulateTest, ExtremeModuleValuesKeepTheBoundsFreeOfNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ParticleSystem& system = Make(50.0f, 2.0f, 1.0f);
    system.GetShapeModule().SetEnabled(true);
    system.GetShapeModule().SetShape(ShapeModule::kShapeBox, 1.0f, nan, 1.0f, Vector3f(1e30f, 1e30f, 1e30f), 360.0f, 0);
    // Repairs the shape's settings before they are used; the infinite force and the NaN velocity
    // set below get no such call.
    system.GetShapeModule().CheckConsistency();
    system.GetForceModule().SetEnabled(true);
    system.GetForceModule().GetY().SetScalar(inf);
    system.GetVelocityModule().SetEnabled(true);
    system.GetVelocityModule().GetX().SetScalar(nan);
    system.GetClampVelocityModule().SetEnabled(true);
    system.GetUVModule().SetEnabled(true);
    system.GetUVModule().SetTiles(2147483647, 2147483647);
    system.Play();
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    const MinMaxAABB& bounds = system.GetState().bounds;
    for (int a = 0; a < 3; ++a)
    {
        // NaN is ruled out, infinity is not: an endless force may well give an endless box. NaN
        // would make comparisons with the box false without any notice.
        EXPECT_FALSE(std::isnan(bounds.m_Min[a])) << a;
        EXPECT_FALSE(std::isnan(bounds.m_Max[a])) << a;
    }
    ASSERT_GT(system.GetParticles().array_size(), 0u);
}

TEST_F(ParticleSimulateTest, ProceduralBoundsHoldEveryParticleOfTheShapeAndMotionModules)
{
    struct Case
    {
        const char* what;
        int shape;
        bool randomDirection;
        bool velocity;
        bool force;
        bool rotated;
    };
    const Case cases[] = {
        {"sphere", ShapeModule::kShapeSphere, false, false, false, false},
        {"hemisphere shell", ShapeModule::kShapeHemisphereShell, false, false, false, false},
        {"cone", ShapeModule::kShapeCone, false, false, false, false},
        {"cone volume", ShapeModule::kShapeConeVolume, false, false, false, false},
        {"box", ShapeModule::kShapeBox, false, false, false, false},
        {"box, random direction", ShapeModule::kShapeBox, true, false, false, false},
        {"circle", ShapeModule::kShapeCircle, false, false, false, false},
        {"edge", ShapeModule::kShapeEdge, false, false, false, false},
        {"sphere with velocity", ShapeModule::kShapeSphere, false, true, false, false},
        {"cone with force", ShapeModule::kShapeCone, false, false, true, false},
        {"world-space velocity and force on a rotated system", ShapeModule::kShapeCone, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Make(40.0f, 1.5f, 2.0f);
        ShapeModule& shape = system.GetShapeModule();
        shape.SetEnabled(true);
        shape.SetShape(c.shape, 3.0f, 30.0f, 2.0f, Vector3f(2.0f, 4.0f, 6.0f), 360.0f, 0);
        shape.SetRandomDirection(c.randomDirection);
        if (c.velocity)
        {
            system.GetVelocityModule().SetEnabled(true);
            system.GetVelocityModule().GetX().SetScalar(1.5f);
            system.GetVelocityModule().GetY().SetScalar(-1.0f);
            system.GetVelocityModule().GetZ().SetScalar(0.0f);
            system.GetVelocityModule().SetInWorldSpace(c.rotated);
        }
        if (c.force)
        {
            system.GetForceModule().SetEnabled(true);
            system.GetForceModule().GetX().SetScalar(0.0f);
            system.GetForceModule().GetY().SetScalar(-3.0f);
            system.GetForceModule().GetZ().SetScalar(2.0f);
            system.GetForceModule().SetInWorldSpace(c.rotated);
        }
        // A quarter turn about z and a shift make the local and the world frame differ, so a world
        // vector used as a local one would put particles outside the box.
        if (c.rotated)
            system.GetGameObjectPtr()->QueryComponentTransform()->SetLocalPositionAndRotation(
                Vector3f(10.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, 1.5707964f)));
        // Makes sure the box comes from the formulas and not from a pass over the particles, which
        // would hold them trivially.
        ASSERT_TRUE(system.CanBeCulled()) << c.what;
        system.Play();
        size_t checked = 0;
        // 90 frames are 1.8 s, longer than the 1.5 s lifetime, so particles of ages up to the full
        // lifetime are compared.
        for (int frame = 0; frame < 90; ++frame)
        {
            Frame();
            const MinMaxAABB& bounds = system.GetBounds();
            ParticleSystemParticles& ps = system.GetParticles();
            // checked runs on across frames; the count at the end shows that the bounds were
            // really tried and the loop did not pass for lack of particles.
            for (size_t i = 0; i < ps.array_size(); ++i, ++checked)
            {
                for (int a = 0; a < 3; ++a)
                {
                    ASSERT_GE(ps.position[i][a], bounds.m_Min[a] - 1e-3f) << c.what << " frame " << frame << " axis " << a;
                    ASSERT_LE(ps.position[i][a], bounds.m_Max[a] + 1e-3f) << c.what << " frame " << frame << " axis " << a;
                }
            }
        }
        EXPECT_GT(checked, 1000u) << c.what;
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}

TEST_F(ParticleSimulateTest, ProceduralBoundsOfABoxAreItsHalfSizesAndTheLongestTravelAlongZ)
{
    ParticleSystem& system = Make(10.0f, 2.0f, 3.0f);
    system.GetShapeModule().SetEnabled(true);
    system.GetShapeModule().SetShape(ShapeModule::kShapeBox, 1.0f, 0.0f, 0.0f, Vector3f(2.0f, 4.0f, 6.0f), 360.0f, 0);
    system.GetShapeModule().SetRandomDirection(false);
    system.Play();
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    ASSERT_GT(system.GetParticles().array_size(), 0u);
    // A square quad turned by 45 degrees reaches half its diagonal, 0.7071 of its side; 0.71
    // covers that for the largest size.
    const float m = system.GetInitialModule().GetSizeCurve().FindMinMax().y * 0.71f;
    // Half of 2, 4, 6 gives 1, 2, 3. Speed 3 over 2 s adds 6 on the +z side alone, as nothing
    // flies backwards. The box covers the whole lifetime, not just the 0.2 s simulated so far.
    EXPECT_EQ(system.GetBounds(), MinMaxAABB(Vector3f(-1.0f - m, -2.0f - m, -3.0f - m), Vector3f(1.0f + m, 2.0f + m, 3.0f + 6.0f + m)));

    // The size module's largest value scales the margin.
    system.GetSizeModule().SetEnabled(true);
    system.GetSizeModule().GetCurve().SetScalar(2.0f);
    // Called by hand, since no frame runs after the module was switched on. The factor 2 doubles
    // the margin and leaves the half size of 1 alone.
    system.UpdateBounds();
    EXPECT_FLOAT_EQ(system.GetBounds().m_Max.x, 1.0f + 2.0f * m);
}

TEST_F(ParticleSimulateTest, WorldSpaceDisplacementBoxesTurnIntoTheSystemWithoutItsTranslation)
{
    Matrix4x4f localToWorld;
    // The large translation would show up at once if a displacement were treated as a point.
    localToWorld.SetTRS(Vector3f(10.0f, 20.0f, 30.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, 1.5707964f)), Vector3f(1.0f, 1.0f, 1.0f));
    VelocityModule velocity;
    velocity.GetX().SetScalar(2.0f);
    velocity.GetY().SetScalar(0.0f);
    velocity.GetZ().SetScalar(-1.0f);
    ForceModule force;
    force.GetX().SetScalar(2.0f);
    force.GetY().SetScalar(0.0f);
    force.GetZ().SetScalar(-1.0f);
    // Numbers for T = 3: the velocity reaches 2 × 3 = 6 and -3, the force 2 / 2 × 9 = 9 and -4.5.
    // The boxes also contain 0, as a displacement starts there.
    const float T = 3.0f;
    for (bool world : {false, true})
    {
        velocity.SetInWorldSpace(world);
        force.SetInWorldSpace(world);
        MinMaxAABB v, f;
        velocity.CalculateProceduralBounds(v, localToWorld, T);
        force.GetBounds(f, localToWorld, T);
        // Constant curves: the integral reaches value × T, the double
        // integral value / 2 × T².
        const Vector3f vx(2.0f * T, 0.0f, 0.0f), fx(T * T, 0.0f, 0.0f);
        // A quarter turn about z takes world +x to local -y.
        const MinMaxAABB expectV = world ? MinMaxAABB(Vector3f(0.0f, -vx.x, -T), Vector3f(0.0f, 0.0f, 0.0f))
                                         : MinMaxAABB(Vector3f(0.0f, 0.0f, -T), Vector3f(vx.x, 0.0f, 0.0f));
        const MinMaxAABB expectF = world ? MinMaxAABB(Vector3f(0.0f, -fx.x, -0.5f * T * T), Vector3f(0.0f, 0.0f, 0.0f))
                                         : MinMaxAABB(Vector3f(0.0f, 0.0f, -0.5f * T * T), Vector3f(fx.x, 0.0f, 0.0f));
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(v.m_Min[a], expectV.m_Min[a], 1e-4f) << "world " << world << " axis " << a;
            EXPECT_NEAR(v.m_Max[a], expectV.m_Max[a], 1e-4f) << "world " << world << " axis " << a;
            EXPECT_NEAR(f.m_Min[a], expectF.m_Min[a], 1e-4f) << "world " << world << " axis " << a;
            EXPECT_NEAR(f.m_Max[a], expectF.m_Max[a], 1e-4f) << "world " << world << " axis " << a;
        }
    }
}

// Builds chains of systems on top of the base fixture. Link switches the parent's module on and
// stores the sub-system's instance ID in the slot, not a pointer.
class SubEmitterTest : public ParticleSimulateTest
{
protected:
    static void Link(ParticleSystem& parent, int kind, int slot, const ParticleSystem& sub)
    {
        parent.GetSubModule().SetEnabled(true);
        parent.GetSubModule().SetSubEmitterInstanceID(kind, slot, sub.GetInstanceID());
    }
};

TEST_F(SubEmitterTest, TheLongestLifetimeAddsUpTheChainAndIgnoresSelfAndCycles)
{
    ParticleSystem& s1 = Make(10.0f, 1.0f);
    ParticleSystem& s2 = Make(10.0f, 2.0f);
    ParticleSystem& s3 = Make(10.0f, 3.0f);
    // S1 lasts 1 s, S2 2 s and S3 3 s, so the chain takes 6 s; birth and death links both count,
    // and the link from S1 to itself adds nothing.
    Link(s1, SubModule::kSubEmitterBirth, 0, s2);
    Link(s2, SubModule::kSubEmitterDeath, 1, s3);
    Link(s1, SubModule::kSubEmitterCollision, 0, s1);
    EXPECT_FLOAT_EQ(s1.GetLongestLifetime(1.0f), 6.0f);
    ParticleSystem* found[2];
    EXPECT_EQ(s1.GetSubEmitters(SubModule::kSubEmitterCollision, found), 0) << "a self-reference is skipped";
    EXPECT_EQ(s2.GetSubEmitters(SubModule::kSubEmitterDeath, found), 1) << "only the second slot: index 0";
    EXPECT_EQ(found[0], &s3);
    // S3 -> S1 closes a loop; the walk stops where the path repeats.
    Link(s3, SubModule::kSubEmitterDeath, 0, s1);
    EXPECT_FLOAT_EQ(s1.GetLongestLifetime(1.0f), 6.0f);
}

TEST_F(SubEmitterTest, DeathBurstsQueuedByAJobAppearAfterTheSync)
{
    ParticleSystem& parent = Make(0.0f, 0.05f);
    ParticleSystem& sub = Make(0.0f, 5.0f);
    sub.GetEmissionModule().SetBurstCount(1);
    sub.GetEmissionModule().SetBurst(0, 0.0f, 10);
    // In its own space, moved after its awake.
    sub.GetGameObjectPtr()->QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    Link(parent, SubModule::kSubEmitterDeath, 0, sub);
    // The parent's particles live in world space, so they die at x 4, where the parent stands when
    // it emits; seen from the sub-system at x 10 that is -6.
    parent.GetReadOnlyState().moveWithTransform = false;
    parent.GetGameObjectPtr()->QueryComponentTransform()->SetPosition(Vector3f(4, 0, 0));
    parent.Emit(3);
    ASSERT_EQ(parent.GetParticles().array_size(), 3u);

    // 0.1 s is twice the lifetime, so the three particles die within this one update.
    TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.1f);
    ParticleSystem::BeginUpdateAll();
    EXPECT_EQ(sub.GetParticles().array_size(), 0u) << "nothing reaches the sub-system from the worker";
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(parent.GetParticles().array_size(), 0u);
    ParticleSystemParticles& ps = sub.GetParticles();
    ASSERT_EQ(ps.array_size(), 30u) << "ten for each death";
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        EXPECT_NEAR(ps.position[i].x, 4.0f - 10.0f, 1e-4f) << i << ": the world position in the sub-system's space";
        // Advanced by whole fixed steps of the time the request waited.
        const float steps = AgeSeconds(ps, i) / 0.02f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << i;
        // The request came from a death partway through the update, so the new particles are
        // younger than the 0.1 s of the frame.
        EXPECT_LT(AgeSeconds(ps, i), 0.1f) << i;
    }
    EXPECT_TRUE(sub.GetState().playing);
    EXPECT_TRUE(sub.GetState().isSubEmitter);
    EXPECT_TRUE(sub.GetState().stopEmitting) << "a sub-system never emits by itself";
    EXPECT_GE(sub.GetManagerIndex(), 0);
}

TEST_F(SubEmitterTest, BirthSubEmittersFollowTheirParticlesAndRespectTheDelay)
{
    ParticleSystem& parent = Make(0.0f, 5.0f, 0.0f);
    ParticleSystem& sub = Make(20.0f, 5.0f);
    sub.GetReadOnlyState().startDelay = 0.5f;
    Link(parent, SubModule::kSubEmitterBirth, 0, sub);
    // The single parent particle is the emitter: its own age, not the sub-system's clock, decides
    // when the delay is over.
    parent.Emit(1);
    // On the main thread (Simulate) the particles go straight to the sub-system.
    parent.Simulate(0.4f, false);
    ParticleSystem::SyncJobs();
    EXPECT_EQ(sub.GetParticles().array_size() + sub.GetSecondaryParticles().array_size(), 0u) << "younger than the delay";
    // The parent particle is now 0.9 s old, 0.4 s past the delay, which gives 8 particles; one
    // more or less is allowed for rounding.
    parent.Simulate(0.5f, false);
    const size_t total = sub.GetParticles().array_size() + sub.GetSecondaryParticles().array_size();
    // 0.4 s past the delay at 20 per second.
    EXPECT_GE(total, 7u);
    EXPECT_LE(total, 9u);
    EXPECT_EQ(parent.GetParticles().GetNumEmitAccumulators(), 1);
}
}

namespace
{
// 100 parents whose particles die into 100 sub-systems, updated as jobs,
// while the main thread (as scripts in LateUpdate would) emits and reads.
TEST_F(SubEmitterTest, ManySystemsWithSubEmittersUpdateWhileScriptsEmitAndRead)
{
    constexpr int kPairs = 100;
    std::vector<ParticleSystem*> parents, subs;
    for (int i = 0; i < kPairs; ++i)
    {
        ParticleSystem& parent = Make(50.0f, 0.05f, 1.0f);
        ParticleSystem& sub = Make(0.0f, 1.0f);
        sub.GetEmissionModule().SetBurstCount(1);
        // Bursts of 2 and a sub-system lifetime of 1 s, longer than the 0.2 s run, keep the
        // received counts even.
        sub.GetEmissionModule().SetBurst(0, 0.0f, 2);
        Link(parent, SubModule::kSubEmitterDeath, 0, sub);
        parent.Play();
        parents.push_back(&parent);
        subs.push_back(&sub);
    }
    std::vector<ScriptParticle> records(8);
    for (int frame = 0; frame < 10; ++frame)
    {
        ParticleSystem::BeginUpdateAll();
        // A stride of 7 touches 15 of the 100 pairs, so systems used by the script calls and
        // untouched ones are updated side by side.
        for (int i = 0; i < kPairs; i += 7)
        {
            // Each script call waits for the updates in flight first.
            ParticleSystem::SyncJobs();
            parents[size_t(i)]->Emit(1);
            parents[size_t(i)]->GetParticles(records.data(), std::min(records.size(), parents[size_t(i)]->GetParticles().array_size()));
            subs[size_t(i)]->GetParticles(records.data(), std::min(records.size(), subs[size_t(i)]->GetParticles().array_size()));
        }
        ParticleSystem::EndUpdateAll();
    }
    size_t received = 0;
    for (ParticleSystem* sub : subs)
    {
        received += sub->GetParticles().array_size();
        EXPECT_EQ(sub->GetParticles().array_size() % 2, 0u) << "whole bursts of 2";
        EXPECT_TRUE(sub->GetState().stopEmitting);
    }
    EXPECT_GT(received, size_t(kPairs)) << "every parent's dead particles reached its sub-system";
}
}

namespace
{
TEST_F(ParticleSimulateTest, PreparingMeasuresTheEmittersVelocityInWorldSpaceOnly)
{
    for (bool local : {false, true})
    {
        ParticleSystem& system = Make();
        system.GetReadOnlyState().moveWithTransform = local;
        system.GetRotationModule().SetEnabled(true);
        system.Play();
        Transform& transform = *system.GetGameObjectPtr()->QueryComponentTransform();
        for (int frame = 0; frame < 3; ++frame)
        {
            // A move of 0.2 in 0.02 s is a speed of 10. The first frame has no earlier position to
            // compare with, and a system that moves with its transform reports 0 throughout.
            transform.SetPosition(Vector3f(0.2f * float(frame), 0, 0));
            system.PrepareUpdate(0.02f);
            const Vector3f expected = local || frame == 0 ? Vector3f(0, 0, 0) : Vector3f(10, 0, 0);
            EXPECT_NEAR(system.GetState().emitterVelocity.x, expected.x, 1e-3f) << "local " << local << " frame " << frame;
            system.FinishUpdate();
        }
        EXPECT_TRUE(system.GetParticles().GetUsesRotationalSpeed()) << "the rotation module needs the speeds";
        EXPECT_TRUE(system.GetSecondaryParticles().GetUsesRotationalSpeed());
        DestroyObjectHighLevel(system.GetGameObjectPtr());
    }
}
}

namespace
{
TEST_F(SubEmitterTest, TheQueueOfOneUpdateHoldsAtMost1024RequestsAndDropsTheRest)
{
    ParticleSystem& parent = Make(0.0f, 0.01f);
    // Above the 3000 emitted, so that the parent can hold them; the sub-system's 100000 likewise
    // keeps its own maximum from hiding the queue's limit.
    parent.GetInitialModule().SetMaxNumParticles(5000);
    ParticleSystem& sub = Make(0.0f, 5.0f);
    sub.GetInitialModule().SetMaxNumParticles(100000);
    sub.GetEmissionModule().SetBurstCount(1);
    sub.GetEmissionModule().SetBurst(0, 0.0f, 1);
    Link(parent, SubModule::kSubEmitterDeath, 0, sub);
    parent.Emit(3000);
    // The lifetime of 0.01 s is shorter than the 0.02 s frame, so the 3000 particles die in this
    // one update.
    ParticleSystem::BeginUpdateAll();
    EXPECT_EQ(parent.GetState().pendingCapacity, 1024u);
    ParticleSystem::EndUpdateAll();
    EXPECT_EQ(parent.GetParticles().array_size(), 0u) << "all 3000 died";
    EXPECT_EQ(sub.GetParticles().array_size(), 1024u) << "one particle per queued death, the rest dropped";
    EXPECT_EQ(parent.GetState().pendingCapacity, 0u) << "the queue lives for one update";
}
}

namespace
{
// Holds instance IDs and not pointers, so entries stay comparable after the objects are gone.
struct CollisionMessage
{
    int receiver;
    int argument;
};
// Shared by the fixture and the handler, which is a plain function and has no other way to reach
// the test. TearDown empties it.
std::vector<CollisionMessage> s_CollisionMessages;

void RecordCollisionMessage(Object* receiver, int, MessageData& data)
{
    s_CollisionMessages.push_back({receiver->GetInstanceID(), data.GetPointer<Object>()->GetInstanceID()});
}

// Registers the recorder for particle systems and transforms, so that a transform can stand for
// the body that was hit and no physics is needed.
class ParticleCollisionMessageTest : public ParticleSimulateTest
{
protected:
    SceneStartSteps Steps() override
    {
        SceneStartSteps steps;
        steps.registerMessageHandlers = [] {
            Velka::GameObject::RegisterMessageHandler(CLASS_ID(ParticleSystem), kParticleCollisionEvent, &RecordCollisionMessage, 1);
            Velka::GameObject::RegisterMessageHandler(CLASS_ID(Transform), kParticleCollisionEvent, &RecordCollisionMessage, 1);
        };
        return steps;
    }
    void TearDown() override
    {
        s_CollisionMessages.clear();
        ParticleSimulateTest::TearDown();
    }
};

TEST_F(ParticleCollisionMessageTest, TheFramesEventsAreAnnouncedOncePerBodyToBothSides)
{
    ParticleSystem& system = Make();
    system.GetCollisionModule().SetWorld(1, ~0u, 0, 0.5f, true);
    // Besides adding a particle this gets the system onto the manager's list, so EndUpdateAll
    // visits it.
    system.Emit(1);
    Velka::GameObject* wall = CreateGameObject("Wall", "Transform", nullptr);
    const int body = wall->QueryComponentTransform()->GetInstanceID();
    ParticleSystemParticles& ps = system.GetParticles();
    ps.SetUsesCollisionEvents(true);
    ParticleCollisionEvent event = {};
    event.colliderInstanceID = body;
    event.rigidBodyOrColliderInstanceID = body;
    ParticleCollisionEvent missing = event;
    missing.rigidBodyOrColliderInstanceID = 987654;
    // Two buffers take turns: this one is being recorded, and after the announcement it becomes
    // the readable one, reached by index ^ 1.
    dynamic_array<ParticleCollisionEvent>& current = ps.collisionEvents[ps.currentCollisionEventIndex];
    current.push_back(event);
    current.push_back(missing);
    current.push_back(event);

    // A frame without time still announces the events of the last update.
    TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.0f);
    // Runs without BeginUpdateAll, so no new events are recorded; this step announces, then swaps
    // the buffers.
    ParticleSystem::EndUpdateAll();
    // One body, both sides, each once (the system's own transform hears it
    // too); the missing body is skipped.
    const auto heard = [](int receiver, int argument) {
        return std::count_if(s_CollisionMessages.begin(), s_CollisionMessages.end(),
                             [&](const CollisionMessage& m) { return m.receiver == receiver && m.argument == argument; });
    };
    const int systemTransform = system.GetGameObjectPtr()->QueryComponentTransform()->GetInstanceID();
    // The three are the system's component, its transform and the wall's transform; announcing the
    // body's two events separately would give six.
    EXPECT_EQ(s_CollisionMessages.size(), 3u);
    EXPECT_EQ(heard(system.GetInstanceID(), wall->GetInstanceID()), 1);
    EXPECT_EQ(heard(systemTransform, wall->GetInstanceID()), 1);
    EXPECT_EQ(heard(body, system.GetGameObjectPtr()->GetInstanceID()), 1);
    EXPECT_EQ(ps.collisionEvents[ps.currentCollisionEventIndex].size(), 0u) << "the next update records afresh";
    EXPECT_EQ(ps.collisionEvents[ps.currentCollisionEventIndex ^ 1].size(), 3u) << "the events stay readable";

    s_CollisionMessages.clear();
    // Swaps again: the buffer that held the three events is free for recording, and the empty one
    // becomes readable.
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(s_CollisionMessages.empty()) << "an update without events announces nothing";
    EXPECT_EQ(ps.collisionEvents[ps.currentCollisionEventIndex ^ 1].size(), 0u);
    TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.02f);
}
}
