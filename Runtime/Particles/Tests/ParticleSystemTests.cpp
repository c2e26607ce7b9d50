/*
 * Loads particle systems from files written on the spot, then checks both the loaded settings and
 * how the systems behave when stepped. The simulation tests mostly follow one path:
 * PlayableStoredSystem supplies simple start values, Load turns them into a live system, Play puts
 * its state into playing, and Update advances it. Results are read back from the shared state
 * (clock, delay, loop count, carried time) and from the particle arrays. Play must come before
 * Update, and tests that need a delay or an emitter velocity write it into the state between the
 * two. Particle storage limits and the removal of zero-lifetime particles are also tested by
 * direct calls.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/Particles/Fixtures/ParticleFixtures.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
class ParticleSystemStoredTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_ParticleSystem});
        ASSERT_TRUE(m_Files.IsValid());
    }

    // Round trip through a real file: the stored form is serialized to bytes, written to disk and
    // read back as object 1. The result can be null, and the callers assert on it.
    ParticleSystem* Load(const StoredParticleSystem& stored, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeParticleSystemFile(stored, bigEndian, typeTrees), bytes);
        // The file name changes with each call, which lets a test load several systems in a loop
        // without overwriting a file it has already loaded from.
        const std::string path = m_Files.PathOf("system" + std::to_string(m_Count++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return LoadObject<ParticleSystem>(path, 1);
    }

    TemporaryFolder m_Files{"velka-particles"};
    int m_Count = 0;
};

struct FileForm
{
    bool bigEndian;
    bool typeTrees;
};
constexpr FileForm kForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};

// Values outside every clamp, and a few that must come back as written.
StoredParticleSystem OutOfRange()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StoredParticleSystem s;
    s.main.lengthInSec = 0.01f;
    s.main.startDelay = -2.0f;
    s.main.speed = -1.0f;
    s.main.randomSeed = 1234;
    s.main.looping = false;
    s.main.prewarm = true;
    s.main.playOnAwake = false;
    s.main.moveWithTransform = true;
    s.initial.GetLifeTimeCurve().SetScalar(1e6f);
    s.initial.GetSizeCurve().SetScalar(-2.0f);
    s.initial.SetMaxNumParticles(-5);
    s.initial.SetGravityModifier(0.5f);
    // Six of the seven values are checked after loading; for instance the negative box sides
    // become 0 while the valid 2 stays, so each axis is clamped by itself.
    s.shape.SetShape(20, 0.0f, 100.0f, -1.0f, Vector3f(-1, 2, -3), 500.0f, 9);
    s.emission.GetRate().SetScalar(-10.0f);
    s.emission.SetBurstCount(2);
    s.emission.SetBurst(0, -1.0f, 12);
    s.emission.SetBurst(1, 1.5f, 34);
    s.size.SetEnabled(true);
    s.size.GetCurve().SetScalar(2.0f);
    s.uv.SetTiles(0, 4);
    s.uv.SetAnimation(3, 9, 2.5f);
    s.clampVelocity.SetDampen(nan);
    s.clampVelocity.GetMagnitude().SetScalar(-1.0f);
    s.sizeBySpeed.GetRange() = Vector2f(5, 5);
    s.rotationBySpeed.GetRange() = Vector2f(5, 5);
    s.colorBySpeed.GetRange() = Vector2f(3, 1);
    // Expected after loading: dampen -1 becomes 0, bounce 5 becomes 2, energy loss 2 becomes 1,
    // and the last value, the particle radius, rises from 0 to 0.01.
    s.collision.SetResponse(-1.0f, 5.0f, 2.0f, 1.0f, 0.0f);
    s.externalForces.SetMultiplier(3.0f);
    return s;
}
}

TEST_F(ParticleSystemStoredTest, EveryBlockLoadsWithItsClampsInEveryFileForm)
{
    for (const FileForm& form : kForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        ParticleSystem* system = Load(OutOfRange(), form.bigEndian, form.typeTrees);
        ASSERT_NE(system, nullptr);
        const ParticleSystemReadOnlyState& main = system->GetReadOnlyState();
        // Exact comparison works for the clamped values because a clamp returns the bound itself
        // rather than a computed result. The speed ranges further down are computed with an
        // offset, so they use EXPECT_FLOAT_EQ.
        EXPECT_EQ(main.lengthInSec, 0.1f);
        EXPECT_EQ(main.startDelay, 0.0f);
        EXPECT_EQ(main.speed, 0.0f);
        EXPECT_EQ(main.randomSeed, 1234u);
        EXPECT_FALSE(main.looping);
        EXPECT_TRUE(main.prewarm);
        EXPECT_FALSE(main.playOnAwake);
        EXPECT_TRUE(main.moveWithTransform);

        EXPECT_EQ(system->GetInitialModule().GetLifeTimeCurve().GetScalar(), 100000.0f);
        EXPECT_EQ(system->GetInitialModule().GetSizeCurve().GetScalar(), 0.0f);
        EXPECT_EQ(system->GetInitialModule().GetMaxNumParticles(), 0);
        EXPECT_EQ(system->GetInitialModule().GetGravityModifier(), 0.5f);
        EXPECT_EQ(system->GetShapeModule().GetType(), 12);
        EXPECT_EQ(system->GetShapeModule().GetRadius(), 0.01f);
        EXPECT_EQ(system->GetShapeModule().GetAngle(), 90.0f);
        EXPECT_EQ(system->GetShapeModule().GetBox(), Vector3f(0, 2, 0));
        EXPECT_EQ(system->GetShapeModule().GetArc(), 360.0f);
        EXPECT_EQ(system->GetShapeModule().GetPlacementMode(), 2);
        EXPECT_EQ(system->GetEmissionModule().GetRate().GetScalar(), 0.0f);
        EXPECT_EQ(system->GetEmissionModule().GetBurstTime(0), 0.0f);
        EXPECT_EQ(system->GetEmissionModule().GetBurstTime(1), 1.5f);
        EXPECT_EQ(system->GetEmissionModule().GetBurstParticleCount(1), 34);
        EXPECT_TRUE(system->GetSizeModule().GetEnabled());
        EXPECT_EQ(system->GetSizeModule().GetCurve().GetScalar(), 2.0f);
        EXPECT_FALSE(system->GetRotationModule().GetEnabled());
        EXPECT_EQ(system->GetUVModule().GetTilesX(), 1);
        EXPECT_EQ(system->GetUVModule().GetAnimationType(), 1);
        EXPECT_EQ(system->GetUVModule().GetRowIndex(), 3);
        // The stored 2.5 cycles come back as 2, so the fraction is not kept.
        EXPECT_EQ(system->GetUVModule().GetCycles(), 2.0f);
        EXPECT_EQ(system->GetClampVelocityModule().GetDampen(), 0.0f);
        EXPECT_EQ(system->GetClampVelocityModule().GetMagnitude().GetScalar(), 0.0f);
        EXPECT_FLOAT_EQ(system->GetSizeBySpeedModule().GetRange().x, 4.999f);
        EXPECT_FLOAT_EQ(system->GetRotationBySpeedModule().GetRange().y, 5.001f);
        EXPECT_FLOAT_EQ(system->GetColorBySpeedModule().GetRange().x, 0.999f);
        EXPECT_EQ(system->GetCollisionModule().GetDampen(), 0.0f);
        EXPECT_EQ(system->GetCollisionModule().GetBounce(), 2.0f);
        EXPECT_EQ(system->GetCollisionModule().GetEnergyLossOnCollision(), 1.0f);
        EXPECT_EQ(system->GetCollisionModule().GetParticleRadius(), 0.01f);
        EXPECT_EQ(system->GetExternalForcesModule().GetMultiplier(), 3.0f);
        EXPECT_FALSE(system->GetSubModule().GetEnabled());
        EXPECT_TRUE(system->GetState().proceduralInvalid) << "a read marks the procedural replay stale";
        EXPECT_TRUE(system->GetState().supportsProcedural);
    }
}

TEST_F(ParticleSystemStoredTest, ProceduralSupportFollowsTheLoadedSettings)
{
    const struct
    {
        const char* what;
        void (*change)(StoredParticleSystem&);
        bool supported;
    } cases[] = {
        {"defaults", [](StoredParticleSystem&) {}, true},
        {"world space", [](StoredParticleSystem& s) { s.main.moveWithTransform = false; }, false},
        {"random lifetimes", [](StoredParticleSystem& s) { s.initial.GetLifeTimeCurve().SetMode(kMinMaxCurveRandomScalars); }, false},
        {"lifetime curve", [](StoredParticleSystem& s) { s.initial.GetLifeTimeCurve().SetMode(kMinMaxCurveCurve); }, true},
        {"emission by distance", [](StoredParticleSystem& s) { s.emission.SetEmissionType(EmissionModule::kEmissionTypeDistance); }, false},
        {"collision", [](StoredParticleSystem& s) { s.collision.SetEnabled(true); }, false},
        {"sub-emitters", [](StoredParticleSystem& s) { s.sub.SetEnabled(true); }, false},
        {"external forces", [](StoredParticleSystem& s) { s.externalForces.SetEnabled(true); }, false},
        {"force", [](StoredParticleSystem& s) { s.force.SetEnabled(true); }, true},
        {"force per frame",
         [](StoredParticleSystem& s) {
             // The force module alone keeps procedural support, as the case before shows; it is
             // the per-frame randomness that removes it. Both calls are needed to tell the two
             // apart.
             s.force.SetEnabled(true);
             s.force.SetRandomizePerFrame(true);
         },
         false},
    };
    for (const auto& c : cases)
    {
        StoredParticleSystem stored;
        c.change(stored);
        ParticleSystem* system = Load(stored, false, true);
        ASSERT_NE(system, nullptr) << c.what;
        // The flag kept in the state and the answer of the query must agree for each case.
        EXPECT_EQ(system->GetState().supportsProcedural, c.supported) << c.what;
        EXPECT_EQ(system->SupportsProcedural(), c.supported) << c.what;
    }
}

namespace
{
// A playing system with constant start values and no gravity warning.
StoredParticleSystem PlayableStoredSystem(float rate, float lifetime)
{
    // Speed is fixed at 2, and with the shape module off each particle starts with velocity (0, 0,
    // 2). Tests can therefore compare velocities exactly.
    StoredParticleSystem s;
    s.emission.GetRate().SetScalar(rate);
    s.initial.GetLifeTimeCurve().SetScalar(lifetime);
    s.initial.GetSpeedCurve().SetScalar(2.0f);
    // Emission from the emitter's origin along its z axis.
    s.shape.SetEnabled(false);
    return s;
}

// Writes the playing state directly. Gravity is passed in and defaults to zero, so velocities stay
// constant unless a test asks for gravity. It leaves delayT alone; a test that wants a delay sets
// it afterwards.
void Play(ParticleSystem& system, const Vector3f& gravity = Vector3f(0, 0, 0))
{
    ParticleSystemState& state = system.GetState();
    state.playing = true;
    state.stopped = false;
    state.hasPhysicsGravity = true;
    state.physicsGravity = gravity;
}
}

TEST_F(ParticleSystemStoredTest, RateAndBurstsEmitOverTheUpdates)
{
    StoredParticleSystem stored = PlayableStoredSystem(10.0f, 5.0f);
    stored.emission.SetBurstCount(1);
    // The burst fires at time 0, so its 30 particles arrive in the first update together with a
    // rate share of 0.3125, which is still less than one whole particle.
    stored.emission.SetBurst(0, 0.0f, 30);
    ParticleSystem* system = Load(stored, false, true);
    ASSERT_NE(system, nullptr);
    Play(*system);
    // 1/32 s frames: 0.3125 particles a frame, exact in binary.
    system->Update(1.0f / 32.0f);
    EXPECT_EQ(system->GetParticles().array_size(), 30u) << "the burst at 0 fires in the first step";
    for (int frame = 1; frame < 32; ++frame)
        system->Update(1.0f / 32.0f);
    ParticleSystemParticles& ps = system->GetParticles();
    // 32 frames of 0.3125 make exactly 10 particles, added to the 30 from the burst. The lifetime
    // of 5 s is longer than the simulated second, so none have died yet.
    EXPECT_EQ(ps.array_size(), 40u);
    EXPECT_FLOAT_EQ(system->GetState().t, 1.0f);
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(ps.position[i].z)) << i;
        EXPECT_EQ(ps.velocity[i], Vector3f(0, 0, 2)) << "start speed along the emitter's z axis";
    }
}

TEST_F(ParticleSystemStoredTest, FrameTimeIsSplitIntoSubStepsAndTheDelayComesFirst)
{
    const float g = -9.81f;
    const struct
    {
        float frame;
        // The expected counts match the frame time divided by 0.03 and rounded up: 0.1 / 0.03 is
        // 3.33, giving 4, and 0.07 / 0.03 is 2.33, giving 3.
        int subSteps;
    } cases[] = {{0.1f, 4}, {0.03f, 1}, {0.02f, 1}, {0.07f, 3}};
    for (const auto& c : cases)
    {
        // A rate of 0 leaves the particle added by hand as the only one, and its long lifetime
        // keeps it alive through the frame.
        ParticleSystem* system = Load(PlayableStoredSystem(0.0f, 100.0f), false, true);
        ASSERT_NE(system, nullptr);
        system->GetInitialModule().SetGravityModifier(1.0f);
        Play(*system, Vector3f(0, g, 0));
        ScriptParticle p{};
        p.lifetime = p.startLifetime = 100.0f;
        ASSERT_TRUE(system->GetParticles().AddParticle(p));
        system->Update(c.frame);
        // Gravity before each sub-step's move: y = g·dt²·n(n + 1)/2.
        const float dt = c.frame / float(c.subSteps);
        // The fall distance reveals the number of sub-steps. For a 0.1 s frame in 4 steps, dt is
        // 0.025 and y is -9.81 * 0.000625 * 10, about -0.0613; a single step would give -0.0981.
        const float expected = g * dt * dt * float(c.subSteps * (c.subSteps + 1)) / 2.0f;
        ASSERT_EQ(system->GetParticles().array_size(), 1u);
        EXPECT_NEAR(system->GetParticles().position[0].y, expected, 1e-6f) << c.frame;
        EXPECT_NEAR(system->GetState().t, c.frame, 1e-6f);
    }

    ParticleSystem* delayed = Load(PlayableStoredSystem(10.0f, 5.0f), false, true);
    ASSERT_NE(delayed, nullptr);
    Play(*delayed);
    // Two updates use up this delay: the first takes 0.25 s of it, and the second takes the
    // remaining 0.25 s out of its 0.375 s.
    delayed->GetState().delayT = 0.5f;
    delayed->Update(0.25f);
    EXPECT_EQ(delayed->GetState().t, 0.0f) << "the delay takes the whole frame";
    EXPECT_EQ(delayed->GetParticles().array_size(), 0u);
    delayed->Update(0.375f);
    // 0.125 s is left after the delay; the frame's step is 0.375 / 13, so
    // four whole steps run and the fraction left over is carried.
    const float step = 0.375f / 13.0f;
    // The step is about 0.02885 s, so the clock reads about 0.1154 s and about 0.0096 s is
    // carried. The step size comes from the whole 0.375 s frame: splitting only the remaining
    // 0.125 s would give five steps and carry nothing.
    EXPECT_NEAR(delayed->GetState().t, 4.0f * step, 1e-6f);
    // Clock and carried time together must equal the time left after the delay, so no frame time
    // is lost.
    EXPECT_NEAR(delayed->GetState().t + delayed->GetState().accumulatedDt, 0.125f, 1e-6f);
    EXPECT_EQ(delayed->GetState().delayT, 0.0f);
}

TEST_F(ParticleSystemStoredTest, TheCycleClockLoopsOrStops)
{
    for (bool looping : {true, false})
    {
        StoredParticleSystem stored = PlayableStoredSystem(10.0f, 1.0f);
        stored.main.lengthInSec = 1.0f;
        stored.main.looping = looping;
        ParticleSystem* system = Load(stored, false, true);
        ASSERT_NE(system, nullptr);
        Play(*system);
        // Ten frames of 0.25 s simulate 2.5 s of a 1 s cycle.
        for (int frame = 0; frame < 10; ++frame)
            system->Update(0.25f);
        const ParticleSystemState& state = system->GetState();
        if (looping)
        {
            // 2.5 s holds two full cycles, and the clock wraps to the remaining 0.5 s. That value
            // is a sum of inexact sub-steps, hence the tolerance.
            EXPECT_EQ(state.numLoops, 2);
            EXPECT_NEAR(state.t, 0.5f, 1e-5f);
            EXPECT_FALSE(state.stopEmitting);
        }
        else
        {
            // The clock is held at the cycle length, so it compares exactly. Emission ends at 1 s
            // and the last particles live for 1 s more, so by 2.5 s the system is empty and has
            // stopped.
            EXPECT_EQ(state.t, 1.0f);
            EXPECT_TRUE(state.stopped);
            EXPECT_TRUE(state.stopEmitting);
            EXPECT_EQ(system->GetParticles().array_size(), 0u) << "the last particles have died";
        }
    }
}

TEST_F(ParticleSystemStoredTest, ZeroLifetimeParticlesAreRemovedWithoutNaN)
{
    ParticleSystemParticles ps;
    // Value initialization leaves lifetime and startLifetime at 0. Dividing by such a lifetime
    // would give infinity, and infinity times a zero step is NaN.
    ScriptParticle zero{};
    zero.velocity = Vector3f(1, 0, 0);
    ScriptParticle alive{};
    alive.lifetime = alive.startLifetime = 2.0f;
    ASSERT_TRUE(ps.AddParticle(zero));
    ASSERT_TRUE(ps.AddParticle(alive));
    // Zero-lifetime particles now stand on both sides of the living one, so removal has to work at
    // the front and at the end of the arrays.
    ASSERT_TRUE(ps.AddParticle(zero));
    // Even a zero step removes them: no 0 × infinity is formed.
    ParticleSystem::Integrate(ps, 0, 0.0f);
    // Fatal on purpose of the index below: agePercent[0] is only valid if one particle is left. An
    // age of 0 percent fits the living one, since no time has passed.
    ASSERT_EQ(ps.array_size(), 1u);
    EXPECT_EQ(ps.agePercent[0], 0.0f);

    ParticleSystem* system = Load(PlayableStoredSystem(0.0f, 1.0f), false, true);
    ASSERT_NE(system, nullptr);
    Play(*system);
    ASSERT_TRUE(system->GetParticles().AddParticle(zero));
    // The same removal must also happen when the particle goes through a normal Update.
    system->Update(0.02f);
    EXPECT_EQ(system->GetParticles().array_size(), 0u) << "removed at the next step";
}

TEST_F(ParticleSystemStoredTest, TheMaximumLimitsAndShrinksTheStorage)
{
    StoredParticleSystem stored = PlayableStoredSystem(0.0f, 5.0f);
    stored.initial.SetMaxNumParticles(5);
    ParticleSystem* system = Load(stored, false, true);
    ASSERT_NE(system, nullptr);
    ParticleSystemParticles& ps = system->GetParticles();
    // The return value is the index of the first new particle, which is the count before the call.
    // Here 10 are requested with a maximum of 5, so it returns 0 and particles 0 to 4 are new.
    EXPECT_EQ(system->AllocateParticles(ps, 10), 0u);
    EXPECT_EQ(ps.array_size(), 5u);
    EXPECT_GE(ps.position.capacity(), 5u);
    // A return value equal to the array size means that nothing was added. The calls in this test
    // build on each other, so their order matters.
    EXPECT_EQ(system->AllocateParticles(ps, 3), 5u) << "full: nothing starts";
    system->GetInitialModule().SetMaxNumParticles(3);
    EXPECT_EQ(system->AllocateParticles(ps, 2), 3u);
    EXPECT_EQ(ps.array_size(), 3u) << "a lowered maximum shrinks the storage";
    // A negative maximum acts as 0 and empties the storage.
    system->GetInitialModule().SetMaxNumParticles(-4);
    EXPECT_EQ(system->AllocateParticles(ps, 2), 0u);
    EXPECT_EQ(ps.array_size(), 0u);
    system->GetInitialModule().SetMaxNumParticles(100);
    // With plenty of room again, a request for zero or a negative number must neither add
    // particles nor change the size.
    EXPECT_EQ(system->AllocateParticles(ps, 0), 0u);
    EXPECT_EQ(system->AllocateParticles(ps, -3), 0u);
    EXPECT_EQ(ps.array_size(), 0u);
}

TEST_F(ParticleSystemStoredTest, AHugePlaybackSpeedEndsEachUpdate)
{
    StoredParticleSystem stored = PlayableStoredSystem(10.0f, 1.0f);
    ParticleSystem* system = Load(stored, false, true);
    ASSERT_NE(system, nullptr);
    Play(*system);
    // Set on the loaded state, past the clamps applied on loading. A 0.02 s frame becomes 2e28 s
    // of simulated time, so Update can only return if the number of sub-steps is limited.
    system->GetReadOnlyState().speed = 1e30f;
    system->Update(0.02f);
    system->Update(0.02f);
    EXPECT_GT(system->GetState().accumulatedDt, 0.0f) << "what the capped sub-steps left is carried";
    EXPECT_LE(system->GetParticles().array_size(), 1000u);
    // NaN times the frame time is NaN, and once added to the clock it would stay there for good,
    // since NaN plus anything is NaN. The clock must remain finite.
    system->GetReadOnlyState().speed = std::numeric_limits<float>::quiet_NaN();
    system->Update(0.02f);
    EXPECT_TRUE(std::isfinite(system->GetState().t));
}

TEST_F(ParticleSystemStoredTest, NewParticlesArePreAgedAndPlacedAlongTheEmittersPath)
{
    // 80 a second over a 0.025 s step: two particles, the second born half
    // way through the step.
    StoredParticleSystem stored = PlayableStoredSystem(80.0f, 5.0f);
    // World space: particles do not follow the emitter, so their start positions must account for
    // its movement during the step.
    stored.main.moveWithTransform = false;
    stored.initial.SetInheritVelocity(0.5f);
    ParticleSystem* system = Load(stored, false, true);
    ASSERT_NE(system, nullptr);
    Play(*system);
    const Vector3f emitterVelocity(4, 0, 0);
    system->GetState().emitterVelocity = emitterVelocity;
    const float dt = 0.025f;
    system->Update(dt);
    ParticleSystemParticles& ps = system->GetParticles();
    ASSERT_EQ(ps.array_size(), 2u);
    // Half of the emitter's velocity is added to the start speed: (0, 0, 2) + (4, 0, 0) * 0.5 =
    // (2, 0, 2).
    const Vector3f velocity = Vector3f(0, 0, 2) + emitterVelocity * 0.5f;
    for (size_t k = 0; k < 2; ++k)
    {
        // The share of the step that the particle has already lived. For k = 1 it is 0.5, or
        // 0.0125 s: the emitter was then at x = -0.05, and the particle has since moved to x =
        // -0.025, z = 0.025, with an age of 0.25 percent.
        const float f = float(k) * 0.5f;
        const float lived = f * dt;
        const Vector3f expected = emitterVelocity * (-f * dt) + velocity * lived;
        EXPECT_NEAR(ps.position[k].x, expected.x, 1e-6f) << k;
        EXPECT_NEAR(ps.position[k].z, expected.z, 1e-6f) << k;
        EXPECT_NEAR(ps.agePercent[k], lived / 5.0f * 100.0f, 1e-5f) << k;
        EXPECT_EQ(ps.velocity[k], velocity);
    }

    // By distance: rate 2 per unit, 3 units a second, half a second.
    StoredParticleSystem byDistance = PlayableStoredSystem(2.0f, 5.0f);
    byDistance.main.moveWithTransform = false;
    byDistance.emission.SetEmissionType(EmissionModule::kEmissionTypeDistance);
    ParticleSystem* moving = Load(byDistance, false, true);
    ASSERT_NE(moving, nullptr);
    Play(*moving);
    moving->GetState().emitterVelocity = Vector3f(0, 3, 0);
    // The playback speed scales the 10 s frame to 0.5 s. The emitter covers 1.5 units in that
    // time, and at 2 particles per unit that gives the 3 expected below.
    moving->GetReadOnlyState().speed = 0.05f;
    moving->Update(10.0f);
    EXPECT_EQ(moving->GetParticles().array_size(), 3u);
}
