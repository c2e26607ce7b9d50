// The legacy particle emitter, the ellipsoid emitter and the animator:
// capacity and emission counts, script reads and writes, the emitter list
// and its frame step, ellipsoid placement, and the animator's ageing, colour,
// damping, growth and autodestruct.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Particles/TestSupport/RaycastDouble.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// "OnParticleCollision" as heard: receiver's game object, named game object.
std::vector<std::pair<int, int>> g_LegacyHeard;
// Appends one pair per delivery, so the vector also keeps the order in which messages arrived. The
// cast to Component holds because the handler is registered for Transform, and a message without a
// game object is recorded with ID 0.
void RecordLegacyHeard(Object* receiver, int, MessageData& data)
{
    const Velka::GameObject* named = data.GetPointer<Velka::GameObject>();
    g_LegacyHeard.emplace_back(static_cast<Velka::Component*>(receiver)->GetGameObjectInstanceID(), named ? named->GetInstanceID() : 0);
}

// Runs each test in a started scene with its own time manager and delayed call manager, so that a
// test can choose the frame time and decide when deferred destruction happens.
class LegacyParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        SceneStartSteps steps;
        // The recorder listens on Transform because the objects these tests create are given one,
        // so a collision message can be heard on the emitter as well as on the object it hit.
        steps.registerMessageHandlers = [] {
            Velka::GameObject::RegisterMessageHandler(CLASS_ID(Transform), kParticleCollisionEvent, &RecordLegacyHeard, 1);
        };
        // The record is a global that outlives the fixture, so what an earlier test heard has to
        // be dropped.
        g_LegacyHeard.clear();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterClass_DelayedCallManager, &RegisterClass_Mesh,
                    &RegisterParticlesLegacyModuleClasses},
                   steps);
        InitializeManagerContext();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        // The managers go into the context before any emitter is made; the frame step finds its
        // delta time there, and autodestruct its call queue.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Calls = static_cast<DelayedCallManager*>(Object::Produce(CLASS_ID(DelayedCallManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, m_Calls);
        SetDeltaTime(0.02f);
        // The scene-load callback reseeds the particle generators. They are static, so without
        // this the random numbers of a test would depend on which tests ran before it.
        GlobalCallbacks::Get().didLoadScene.Invoke();
    }
    void TearDown() override
    {
        // Destructions still waiting are dropped before the scene goes, so that no queued call is
        // left for an object that no longer exists.
        m_Calls->ClearCalls();
        ResetScene();
        EXPECT_TRUE(GetParticleEmitterList().empty()) << "destroyed emitters leave the list";
    }

    // Sets the time that UpdateAllParticleEmitters works with. UpdateParticleSystem takes its step
    // as an argument, so tests that call it directly pass the time themselves.
    void SetDeltaTime(float dt) { TimeManagerTestAccess::SetDeltaTime(*m_Time, dt); }

    // Builds a game object with an emitter, and on request an animator. Left at its defaults the
    // emitter is continuous, works in world space and emits 50 particles a second, which is where
    // the counts of 5 for a step of 0.1 come from.
    static EllipsoidParticleEmitter& Make(bool withAnimator = false, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = CreateGameObject("Emitter", "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(position);
        VelkaStr error;
        auto* emitter =
            static_cast<EllipsoidParticleEmitter*>(AddComponentWithRequirements(*go, CLASS_ID(EllipsoidParticleEmitter), nullptr, &error));
        EXPECT_NE(emitter, nullptr) << error;
        if (withAnimator)
        {
            EXPECT_NE(AddComponentWithRequirements(*go, CLASS_ID(ParticleAnimator), nullptr, &error), nullptr) << error;
        }
        return *emitter;
    }
    // Dereferences the query without a check, so the emitter must have been made with an animator.
    static ParticleAnimator& AnimatorOf(ParticleEmitter& emitter) { return *emitter.GetGameObject().QueryComponent<ParticleAnimator>(); }

    // Makes a white particle of size 1 at rest whose start energy equals its energy. The energy
    // has to be above zero for WriteParticles to keep the particle.
    static ScriptLegacyParticle ScriptParticle(float energy, const Vector3f& position = Vector3f(0, 0, 0))
    {
        ScriptLegacyParticle s{};
        s.position = position;
        s.size = 1.0f;
        s.energy = energy;
        s.startEnergy = energy;
        s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
        return s;
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};

// The ceiling is exact: a whole product, however large, reserves no extra
// particle, nor does one float rounding pushed just past a whole number.
TEST(LegacyParticleCapacity, ContinuousRoundsUpAndOneShotToNearestWithNonFiniteValuesClamped)
{
    // Continuous rows take the ceiling of energy times emission: 0.5 x 5 = 2.5 gives 3. One-shot
    // rows round the emission: 10.5 gives 11 and 10.4 gives 10. NaN and negative products give 0,
    // and everything above 16250 is cut to it, as in 4 x 4062.51 = 16250.04, whose ceiling would
    // be 16251. The row 0.1 x 100 must stay 10 although 0.1f lies slightly above 0.1.
    const struct
    {
        float maxEnergy, maxEmission;
        bool oneShot;
        int expected;
    } cases[] = {
        {1.0f, 10.2f, false, 11},       {0.5f, 5.0f, false, 3},         {1.0f, 10.5f, true, 11},        {1.0f, 10.4f, true, 10},
        {kNaN, 50.0f, false, 0},        {1e30f, 1e30f, false, 16250},   {1.0f, kInf, false, 16250},     {1.0f, kNaN, true, 0},
        {1.0f, 1e9f, true, 16250},      {3.0f, -5.0f, false, 0},        {2.0f, 5.0f, false, 10},        {1.0f, 1.0f, false, 1},
        {0.0f, 0.0f, false, 0},         {1.0f, 0.1f, false, 1},         {1.0f, 10.000001f, false, 10},  {0.1f, 100.0f, false, 10},
        {8.0f, 1.0f, false, 8},         {100.0f, 160.0f, false, 16000}, {1.0f, 16249.0f, false, 16249}, {1.0f, 16249.5f, false, 16250},
        {1.0f, 16250.0f, false, 16250}, {4.0f, 4062.51f, false, 16250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LegacyEmitterCapacity(c.maxEnergy, c.maxEmission, c.oneShot), c.expected)
            << c.maxEnergy << " x " << c.maxEmission << (c.oneShot ? " one-shot" : "");
}

// The IDs are written as plain numbers, so a changed constant makes the test fail instead of being
// followed. The ellipsoid emitter must derive from 88, the common emitter, and not straight from
// Component.
TEST_F(LegacyParticleTest, TheClassesAreRegisteredUnderTheirIDs)
{
    const struct
    {
        int id;
        const char* name;
        int base;
    } classes[] = {
        {12, "ParticleAnimator", CLASS_ID(Component)}, {15, "EllipsoidParticleEmitter", 88}, {88, "ParticleEmitter", CLASS_ID(Component)}};
    for (const auto& c : classes)
    {
        EXPECT_STREQ(Object::ClassIDToString(c.id), c.name);
        EXPECT_TRUE(Object::IsDerivedFromClassID(c.id, c.base)) << c.name;
    }
}

// 30 a second over 0.01 is 0.3 of a particle per step. The sum runs 0.3, 0.6, 0.9, 1.2, so the
// fourth step emits one particle and carries 0.2 on.
TEST_F(LegacyParticleTest, EmissionFractionCarriesPartialParticlesAcrossSteps)
{
    EllipsoidParticleEmitter& emitter = Make();
    // Equal bounds take the randomness out of the rate; the tests do the same wherever they expect
    // an exact count.
    emitter.minEmission = emitter.maxEmission = 30.0f;
    SetDeltaTime(0.01f);
    std::vector<int> counts;
    for (int step = 0; step < 4; ++step)
    {
        emitter.UpdateParticleSystem(0.01f);
        counts.push_back(emitter.GetParticleCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_NEAR(emitter.GetEmissionFraction(), 0.2f, 1e-5f);
}

// Capacity limits both the rate and the particles of one step. An emission of 1e30 is cut to 16250
// a second, and 16250 x 0.02 = 325. A NaN emission or a NaN energy makes the capacity 0, so
// nothing is emitted.
TEST_F(LegacyParticleTest, NonFiniteRatesAndStepsEmitAtMostTheCap)
{
    const struct
    {
        float emission, energy, dt;
        int expected;
    } cases[] = {
        {kNaN, 3.0f, 0.02f, 0},
        {1e30f, 3.0f, 0.02f, 325}, // the rate is at most the capacity
        {50.0f, 3.0f, 1e30f, 150}, // the capacity, 50 x 3 exactly
        {50.0f, kNaN, 0.02f, 0},
    };
    for (const auto& c : cases)
    {
        EllipsoidParticleEmitter& emitter = Make();
        emitter.minEmission = emitter.maxEmission = c.emission;
        emitter.minEnergy = emitter.maxEnergy = c.energy;
        emitter.UpdateParticleSystem(c.dt);
        EXPECT_EQ(emitter.GetParticleCount(), c.expected) << c.emission << " " << c.energy << " " << c.dt;
        // The fraction is carried into the next step, so a NaN here would spoil every later step,
        // since NaN plus anything stays NaN.
        EXPECT_FALSE(std::isnan(emitter.GetEmissionFraction()));
        DestroyObjectHighLevel(&emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, OneShotBurstsOnlyIntoAnEmptyArrayAndNotBeforeAnAutodestruct)
{
    EllipsoidParticleEmitter& emitter = Make();
    emitter.oneShot = true;
    // A one-shot emission is a count and not a rate: 10.4 rounds to 10 whatever the length of the
    // step.
    emitter.minEmission = emitter.maxEmission = 10.4f;
    emitter.UpdateParticleSystem(0.02f);
    EXPECT_EQ(emitter.GetParticleCount(), 10);
    emitter.UpdateParticleSystem(0.02f);
    EXPECT_EQ(emitter.GetParticleCount(), 10) << "no burst while particles live";
    emitter.ClearParticles();
    emitter.UpdateParticleSystem(0.02f);
    EXPECT_EQ(emitter.GetParticleCount(), 10);

    // Armed autodestruct: its particles are gone, so no new burst.
    EllipsoidParticleEmitter& doomed = Make(true);
    doomed.oneShot = true;
    doomed.minEmission = doomed.maxEmission = 5.0f;
    // An energy of 0.01 is shorter than the step of 0.02, yet all five particles are there after
    // the first update, so particles are not aged in the step that emits them.
    doomed.minEnergy = doomed.maxEnergy = 0.01f;
    AnimatorOf(doomed).SetAutodestruct(true);
    doomed.UpdateParticleSystem(0.02f);
    EXPECT_EQ(doomed.GetParticleCount(), 5);
    // State 1 means autodestruct is asked for, state 2 that it is armed because the emitter has
    // had particles. An armed emitter that runs empty is on its way out and must not burst again.
    EXPECT_EQ(AnimatorOf(doomed).GetAutodestructState(), 2);
    doomed.UpdateParticleSystem(0.05f);
    EXPECT_EQ(doomed.GetParticleCount(), 0) << "they died";
    doomed.UpdateParticleSystem(0.02f);
    EXPECT_EQ(doomed.GetParticleCount(), 0) << "no burst into an object about to go";
    // The emitter is still used after its particles have died, which works only because the
    // destruction waits in the call queue.
    EXPECT_GE(m_Calls->GetScheduledCount(), 1u) << "the destruction is deferred";
}

TEST_F(LegacyParticleTest, WorldSpaceFirstEmissionGetsNoEmitterVelocityAndLocalSpaceNone)
{
    EllipsoidParticleEmitter& emitter = Make(false, Vector3f(5, 0, 0));
    emitter.minEmission = emitter.maxEmission = 100.0f;
    emitter.emitterVelocityScale = 1.0f;
    // A zero ellipsoid puts every particle exactly on the emitter, so positions can be compared
    // without a tolerance.
    emitter.m_Ellipsoid = Vector3f(0, 0, 0);
    // There is no earlier position on the first emission. Taking the origin for one would give a
    // speed of 5 / 0.1 = 50, so the velocity has to be zero.
    emitter.UpdateParticleSystem(0.1f);
    ASSERT_EQ(emitter.GetParticleCount(), 10);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_EQ(p.velocity, Vector3f(0, 0, 0));
        EXPECT_EQ(p.position, Vector3f(5, 0, 0));
    }
    // Moved by 1 in a step of 0.1: speed 10 along x for the next ones.
    emitter.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(6, 0, 0));
    emitter.UpdateParticleSystem(0.1f);
    ASSERT_EQ(emitter.GetParticleCount(), 20);
    // Index 15 lies in the second batch, particles 10 to 19, which is the first one emitted after
    // the move.
    EXPECT_NEAR(emitter.GetParticles()[15].velocity.x, 10.0f, 1e-4f);

    EllipsoidParticleEmitter& local = Make(false, Vector3f(5, 0, 0));
    local.useWorldSpace = false;
    local.emitterVelocityScale = 1.0f;
    local.m_Ellipsoid = Vector3f(0, 0, 0);
    local.minEmission = local.maxEmission = 100.0f;
    local.UpdateParticleSystem(0.1f);
    // The emitter moves by 4 between its two steps, but in local space neither batch may inherit
    // that motion, even with the velocity scale at 1.
    local.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(9, 0, 0));
    local.UpdateParticleSystem(0.1f);
    for (const Particle& p : local.GetParticles())
        EXPECT_EQ(p.velocity, Vector3f(0, 0, 0));
}

TEST_F(LegacyParticleTest, WriteParticlesCapsDropsTheDeadAndKeepsOrder)
{
    EllipsoidParticleEmitter& emitter = Make();
    std::vector<ScriptLegacyParticle> in;
    // Every fourth particle, starting at index 1, has no energy; the others have their index plus
    // one. The x position is the index, which lets the checks tell who survived.
    for (int i = 0; i < 20000; ++i)
        in.push_back(ScriptParticle(i % 4 == 1 ? 0.0f : float(i + 1), Vector3f(float(i), 0, 0)));
    in[2].energy = kNaN;
    in[3].color[0] = 2.0f;
    in[3].color[1] = -1.0f;
    in[3].color[2] = kNaN;
    in[3].color[3] = 0.5f;
    // A start energy of 1 below an energy of 4 is raised to 4 on writing.
    in[3].startEnergy = 1.0f;
    LogCapture log;
    emitter.WriteParticles(in.data(), int(in.size()));
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"You are assigning more than 16250 particles"}));
    // Of the first 16250: 4063 dead (1, 5, ... 16249) and one NaN.
    ASSERT_EQ(emitter.GetParticleCount(), 16250 - 4063 - 1);
    const ParticleArray& out = emitter.GetParticles();
    // Indices 1 and 2 are dropped, one dead and one NaN, so 0, 3 and 4 move up to places 0, 1 and
    // 2 in their old order.
    EXPECT_EQ(out[0].position.x, 0.0f);
    EXPECT_EQ(out[1].position.x, 3.0f);
    // Channels are clamped to 0 to 1 before they become bytes: 2 gives 255, -1 and NaN give 0, and
    // 0.5 x 255 = 127.5 rounds up to 128.
    EXPECT_EQ(out[1].color, ColorRGBA32(255, 0, 0, 128));
    EXPECT_EQ(out[1].startEnergy, 4.0f) << "at least the energy";
    EXPECT_EQ(out[2].position.x, 4.0f);
    // The last particle below the cap is index 16249. It is dead, since 16249 % 4 is 1, and still
    // it sets the upper bound.
    EXPECT_EQ(emitter.GetPrivateInfo().aabb.GetMax().x, 16249.0f) << "dropped ones grow the bounds too";

    std::vector<ScriptLegacyParticle> back(size_t(emitter.GetParticleCount()));
    emitter.ReadParticles(back.data(), 0, int(back.size()));
    // Reading returns the stored bytes and not the written floats: the red of 2 comes back as 1
    // and the alpha of 0.5 as 128/255, about 0.502.
    EXPECT_EQ(back[1].color[0], 1.0f);
    EXPECT_NEAR(back[1].color[3], 128.0f / 255.0f, 1e-6f);

    // A count of zero clears the emitter, and a null array is accepted with it.
    emitter.WriteParticles(nullptr, 0);
    EXPECT_EQ(emitter.GetParticleCount(), 0);
}

TEST_F(LegacyParticleTest, ReadParticlesRefusesRangesOutsideTheArray)
{
    EllipsoidParticleEmitter& emitter = Make();
    emitter.EmitParticle(Vector3f(1, 2, 3), Vector3f(0, 1, 0), 0.5f, 2.0f, ColorRGBA32(255, 0, 51, 255), 90.0f, 180.0f);
    emitter.EmitParticle(Vector3f(4, 5, 6), Vector3f(0, 0, 0), 0.5f, 2.0f, ColorRGBA32(0, 0, 0, 0), 0.0f, 0.0f);
    // Scripts give degrees while the particle holds radians: 90 is stored as pi / 2, and reading
    // turns it back.
    EXPECT_NEAR(emitter.GetParticles()[0].rotation, 3.14159265f / 2.0f, 1e-6f);
    ScriptLegacyParticle out[3] = {};
    // A size that no particle here has, so that any copy made by a refused read would be noticed.
    out[0].size = -7.0f;
    LogCapture log;
    const struct
    {
        // The emitter holds two particles, so 1 + 2 and 0 + 3 both end one past them. In the last
        // range start + count overflows a 32-bit int, so a check that just compares that sum would
        // let it through.
        int start, count;
    } bad[] = {{-1, 1}, {1, 2}, {0, 3}, {0x7fffffff, 1}};
    for (const auto& b : bad)
        emitter.ReadParticles(out, b.start, b.count);
    // Each refused call logs one message of its own, hence four copies of the text.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(4, "Reading out of bounds particles"));
    EXPECT_EQ(out[0].size, -7.0f) << "nothing copied";
    emitter.ReadParticles(out, 0, 2);
    EXPECT_NEAR(out[0].rotation, 90.0f, 1e-4f);
    EXPECT_NEAR(out[0].angularVelocity, 180.0f, 1e-4f);
    // A blue of 51 reads back as 51 / 255 = 0.2.
    EXPECT_NEAR(out[0].color[2], 0.2f, 1e-6f);
    EXPECT_EQ(out[1].position, Vector3f(4, 5, 6));
}

TEST_F(LegacyParticleTest, EmitParticleIsSilentAtTheCap)
{
    EllipsoidParticleEmitter& emitter = Make();
    emitter.Emit(20000, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), kMaxParticleCount);
    // The capture begins after the Emit call, so the check for silence covers only the single
    // EmitParticle at the cap.
    LogCapture log;
    emitter.EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(), 0.0f, 0.0f);
    EXPECT_EQ(emitter.GetParticleCount(), kMaxParticleCount);
    EXPECT_TRUE(log.Messages().empty());
}

// m_MinEmitterRange chooses between filling the ellipsoid, at 0, and placing particles on its
// surface alone, at 1. Both ends are tried with 10000 particles.
TEST_F(LegacyParticleTest, EllipsoidSurfaceAndVolume)
{
    const Vector3f axes(2.0f, 1.0f, 0.5f);
    for (float range : {0.0f, 1.0f})
    {
        EllipsoidParticleEmitter& emitter = Make(false, Vector3f(0, 0, 0));
        emitter.m_Ellipsoid = axes;
        emitter.m_MinEmitterRange = range;
        emitter.Emit(10000, 0.0f);
        ASSERT_EQ(emitter.GetParticleCount(), 10000);
        int inner = 0;
        for (const Particle& p : emitter.GetParticles())
        {
            // Dividing by the axes maps the ellipsoid onto the unit sphere, so one radius check
            // serves all three directions.
            const Vector3f q(p.position.x / axes.x, p.position.y / axes.y, p.position.z / axes.z);
            const float r = Magnitude(q);
            EXPECT_LE(r, 1.0f + 1e-5f);
            if (range == 1.0f)
            {
                EXPECT_NEAR(r, 1.0f, 1e-5f);
            }
            inner += r < 0.5f ? 1 : 0;
        }
        // A uniform ball has 1/8 of its points inside half the radius.
        if (range == 0.0f)
        {
            // For 10000 uniform points the standard deviation of this share is about 0.0033, so
            // the tolerance of 0.02 leaves some six deviations and still rejects points crowding
            // towards the centre.
            EXPECT_NEAR(inner / 10000.0, 0.125, 0.02);
        }
        DestroyObjectHighLevel(&emitter.GetGameObject());
    }
}

// The z part of the tangent velocity points outward and the x part runs around the y axis. With
// range 1 on a unit sphere at the origin, a particle's position is also its outward normal, so the
// dot product with the velocity is the outward speed.
TEST_F(LegacyParticleTest, TangentVelocityCirclesTheYAxisAndPointsOutward)
{
    EllipsoidParticleEmitter& emitter = Make();
    emitter.m_MinEmitterRange = 1.0f;
    emitter.tangentVelocity = Vector3f(0, 0, 2);
    emitter.Emit(200, 0.0f);
    for (const Particle& p : emitter.GetParticles())
        EXPECT_NEAR(Dot(p.velocity, p.position), 2.0f, 1e-4f) << "outward speed 2 on the unit sphere";

    EllipsoidParticleEmitter& around = Make();
    around.m_MinEmitterRange = 1.0f;
    // Motion around the axis is at right angles to the position, so the dot product must vanish,
    // and no part of it may go up or down.
    around.tangentVelocity = Vector3f(3, 0, 0);
    around.Emit(200, 0.0f);
    for (const Particle& p : around.GetParticles())
    {
        EXPECT_NEAR(Dot(p.velocity, p.position), 0.0f, 1e-4f);
        EXPECT_EQ(p.velocity.y, 0.0f);
    }
    // On the y axis the circling direction is zero.
    EllipsoidParticleEmitter& pole = Make();
    // Only the y axis is left of this ellipsoid. There is no direction around the axis for points
    // on it, so the result has to be zero and not a NaN from normalising a zero vector.
    pole.m_Ellipsoid = Vector3f(0, 1, 0);
    pole.m_MinEmitterRange = 1.0f;
    pole.tangentVelocity = Vector3f(3, 0, 0);
    pole.Emit(20, 0.0f);
    for (const Particle& p : pole.GetParticles())
        EXPECT_EQ(p.velocity, Vector3f(0, 0, 0));
}

TEST_F(LegacyParticleTest, SceneLoadReseedsTheGeneratorsSoEmissionRepeats)
{
    EllipsoidParticleEmitter& emitter = Make();
    emitter.minEnergy = 1.0f;
    emitter.Emit(5, 0.0f);
    // SetUp has already invoked this callback once. Invoking it again puts the generators back to
    // the same seeds, so the second emitter must repeat the five particles of the first.
    GlobalCallbacks::Get().didLoadScene.Invoke();
    EllipsoidParticleEmitter& again = Make();
    again.minEnergy = 1.0f;
    again.Emit(5, 0.0f);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(emitter.GetParticles()[size_t(i)].position, again.GetParticles()[size_t(i)].position);
        EXPECT_EQ(emitter.GetParticles()[size_t(i)].startEnergy, again.GetParticles()[size_t(i)].startEnergy);
    }
    // Seed 5's first draw sets the rate of the first timed emission.
    Rand reference(5);
    const float r = reference.GetFloat();
    // This still yields the first value for seed 5, so the five particles emitted since the reload
    // have drawn nothing from gEmitterRand. The generator has to be untouched here for the
    // comparison to hold.
    EXPECT_EQ(ParticleEmitter::gEmitterRand.GetFloat(), r);
}

TEST_F(LegacyParticleTest, TheFrameStepWalksListedEmittersAndSkipsShortFrames)
{
    EllipsoidParticleEmitter& a = Make();
    EllipsoidParticleEmitter& b = Make();
    EXPECT_TRUE(a.IsListed());
    EXPECT_TRUE(b.IsListed());
    // A frame this short is skipped for both emitters; with the next, longer one each of them
    // emits 50 x 0.1 = 5.
    SetDeltaTime(0.00009f);
    UpdateAllParticleEmitters();
    EXPECT_EQ(a.GetParticleCount() + b.GetParticleCount(), 0);
    SetDeltaTime(0.1f);
    UpdateAllParticleEmitters();
    EXPECT_EQ(a.GetParticleCount(), 5);
    EXPECT_EQ(b.GetParticleCount(), 5);
    // Disabling differs from deactivating the game object, which takes the emitter off the list: a
    // disabled emitter stays listed, so the walk itself has to pass over it.
    b.SetEnabled(false);
    UpdateAllParticleEmitters();
    EXPECT_EQ(b.GetParticleCount(), 5) << "a disabled emitter stays listed and is skipped";
    EXPECT_TRUE(b.IsListed());
}

TEST_F(LegacyParticleTest, DeactivationKeepsContinuousParticlesAndEmptiesOneShot)
{
    EllipsoidParticleEmitter& continuous = Make();
    EllipsoidParticleEmitter& burst = Make();
    burst.oneShot = true;
    // The same step gives 5 particles from the continuous emitter, 50 x 0.1, and 50 from the
    // one-shot, which releases its whole count at once.
    continuous.UpdateParticleSystem(0.1f);
    burst.UpdateParticleSystem(0.1f);
    ASSERT_EQ(continuous.GetParticleCount(), 5);
    ASSERT_EQ(burst.GetParticleCount(), 50);
    for (ParticleEmitter* e : {static_cast<ParticleEmitter*>(&continuous), static_cast<ParticleEmitter*>(&burst)})
    {
        e->GetGameObject().Deactivate(kNormalDeactivate);
        EXPECT_FALSE(e->IsListed());
        // Both kinds forget that they have emitted, although only the one-shot loses its
        // particles.
        EXPECT_FALSE(e->GetPrivateInfo().hadEverEmitted);
        e->GetGameObject().Activate();
        EXPECT_TRUE(e->IsListed());
    }
    EXPECT_EQ(continuous.GetParticleCount(), 5);
    EXPECT_EQ(burst.GetParticleCount(), 0);
}

// Energy over start energy picks a place along the five keys, four intervals in all. 2.25 / 3 =
// 0.75 is three intervals up and gives keys[3] exactly; 0.375 / 3 = 0.125 is half of the first
// interval and gives 20, midway between 0 and 40.
TEST(LegacyParticleColor, TheFiveKeyBlend)
{
    const ColorRGBA32 keys[5] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(40, 40, 40, 40), ColorRGBA32(80, 80, 80, 80),
                                 ColorRGBA32(100, 200, 0, 255), ColorRGBA32(0, 0, 200, 255)};
    // keys are reversed: [4] is colorAnimation[0] (birth), [3] colorAnimation[1].
    const struct
    {
        float energy, start;
        ColorRGBA32 expected;
    } rows[] = {
        {2.25f, 3.0f, ColorRGBA32(100, 200, 0, 255)},
        // 255/256 of the way from [3] to [4].
        {3.0f, 3.0f, ColorRGBA32(100 - (100 * 255 + 255) / 256, 200 - (200 * 255 + 255) / 256, 200 * 255 / 256, 255)},
        {0.0f, 3.0f, ColorRGBA32(0, 0, 0, 0)},
        {0.375f, 3.0f, ColorRGBA32(20, 20, 20, 20)},
        {1.0f, 0.0f, ColorRGBA32(0, 0, 199, 255)},
        {1.0f, kNaN, ColorRGBA32(0, 0, 0, 0)},
    };
    // A full particle comes out as (0, 0, 199, 255), since 200 x 255 / 256 cuts down to 199: the
    // blend stops 1/256 short of the birth key. A start energy of 0 must end in that same place,
    // and a NaN one at keys[0].
    for (const auto& row : rows)
        EXPECT_EQ(LegacyParticleColor(keys, row.energy, row.start).GetUInt32(), row.expected.GetUInt32())
            << row.energy << " of " << row.start;
}

TEST_F(LegacyParticleTest, AnimatorAgesRemovesExactlyDeadAndMovesTheLastIntoTheGap)
{
    EllipsoidParticleEmitter& emitter = Make(true);
    emitter.SetEmit(false);
    // Over a step of 0.25 the middle particle reaches exactly 0 and the others stay above it, so
    // there is one gap, and the last particle fills it.
    ScriptLegacyParticle in[3] = {ScriptParticle(0.5f, Vector3f(1, 0, 0)), ScriptParticle(0.25f, Vector3f(2, 0, 0)),
                                  ScriptParticle(2.0f, Vector3f(3, 0, 0))};
    emitter.WriteParticles(in, 3);
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.UpdateAnimator(emitter.GetParticles(), emitter.GetPrivateInfo(), 0.25f);
    ASSERT_EQ(emitter.GetParticleCount(), 2) << "energy exactly 0 is removed";
    EXPECT_EQ(emitter.GetParticles()[0].position.x, 1.0f);
    EXPECT_EQ(emitter.GetParticles()[1].position.x, 3.0f) << "the last took the gap";
    // The particle moved into the gap is aged in the same step, from 2 to 1.75. Advancing past the
    // gap without looking at it again would leave it at 2.
    EXPECT_EQ(emitter.GetParticles()[1].energy, 1.75f);
}

// The step is half a second and the particle starts at speed 4 along x. Damping is applied before
// the force: with damping 0 the old speed goes and the force of 1 adds 0.5, where the other order
// would leave nothing.
TEST_F(LegacyParticleTest, DampingForcesGrowthAndStopSimulation)
{
    const struct
    {
        float damping, sizeGrow;
        Vector3f force;
        float expectedVelocityX, expectedSize, expectedMaxSize;
    } rows[] = {
        {0.0f, 0.0f, Vector3f(1, 0, 0), 0.5f, 1.0f, 0.1f},  // damping 0: only this step's force
        {1.0f, 0.0f, Vector3f(0, 0, 0), 4.0f, 1.0f, 0.1f},  // damping 1 keeps velocity
        {0.25f, 0.0f, Vector3f(0, 0, 0), 2.0f, 1.0f, 0.1f}, // 0.25 ^ 0.5
        {1.0f, -1.0f, Vector3f(0, 0, 0), 4.0f, 0.0f, 0.1f}, // shrinks to 0 in one step
        {1.0f, 3.0f, Vector3f(0, 0, 0), 4.0f, 2.0f, 0.8f},  // 4 ^ 0.5 per half second; 0.1 * 4 ^ 1.5
    };
    for (const auto& row : rows)
    {
        EllipsoidParticleEmitter& emitter = Make(true);
        emitter.SetEmit(false);
        // The expected maximum size depends on this lifetime: growth of 3 multiplies size by 4 a
        // second, so over 1.5 seconds 0.1 becomes 0.1 x 8 = 0.8. Shrinking does not lower the
        // maximum, which stays 0.1 in the row with -1.
        emitter.maxEnergy = 1.5f;
        emitter.UpdateParticleSystem(0.01f);
        ScriptLegacyParticle in = ScriptParticle(10.0f);
        in.velocity = Vector3f(4, 0, 0);
        emitter.WriteParticles(&in, 1);
        ParticleAnimator& animator = AnimatorOf(emitter);
        animator.SetDamping(row.damping);
        animator.sizeGrow = row.sizeGrow;
        animator.force = row.force;
        animator.UpdateAnimator(emitter.GetParticles(), emitter.GetPrivateInfo(), 0.5f);
        const Particle& p = emitter.GetParticles()[0];
        EXPECT_NEAR(p.velocity.x, row.expectedVelocityX, 1e-5f) << row.damping;
        // The particle moves with the velocity this step has just produced, not with the one it
        // came in with.
        EXPECT_NEAR(p.position.x, row.expectedVelocityX * 0.5f, 1e-5f);
        EXPECT_NEAR(p.size, row.expectedSize, 1e-5f) << row.sizeGrow;
        EXPECT_NEAR(emitter.GetPrivateInfo().maxParticleSize, row.expectedMaxSize, 1e-5f) << row.sizeGrow;
        EXPECT_EQ(emitter.GetPrivateInfo().aabb.GetMax(), p.position);
        DestroyObjectHighLevel(&emitter.GetGameObject());
    }
    // Stored damping outside [0, 1] is clamped.
    EllipsoidParticleEmitter& emitter = Make(true);
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.SetDamping(7.0f);
    EXPECT_EQ(animator.GetDamping(), 1.0f);
    // NaN passes neither a lower nor an upper limit by comparison, so it is tried on its own; the
    // damping must read 1 afterwards.
    animator.SetDamping(kNaN);
    EXPECT_EQ(animator.GetDamping(), 1.0f);

    // stopSimulation freezes them: no ageing, no movement, bounds kept.
    emitter.SetEmit(false);
    ScriptLegacyParticle in = ScriptParticle(0.1f, Vector3f(1, 1, 1));
    in.velocity = Vector3f(5, 0, 0);
    emitter.WriteParticles(&in, 1);
    animator.stopSimulation = true;
    // A single step of 0.5 would kill a particle with an energy of 0.1, or move it by 2.5. Three
    // of them must change nothing.
    for (int i = 0; i < 3; ++i)
        emitter.UpdateParticleSystem(0.5f);
    ASSERT_EQ(emitter.GetParticleCount(), 1);
    EXPECT_EQ(emitter.GetParticles()[0].energy, 0.1f);
    EXPECT_EQ(emitter.GetParticles()[0].position, Vector3f(1, 1, 1));
}

// The animator's step written plainly, one particle at a time through the
// vector operators and the box's Encapsulate, drawing the random force even
// when it is zero.
// The same bits, but for NaN: the processor takes a NaN's sign from
// whichever operand the compiler put first, so it differs between builds.
bool SameParticleBits(const Particle& a, const Particle& b)
{
    // Both lists hold the eleven float fields in the same order and have to be kept in step.
    // Comparing bytes tells -0 from +0, which == would not.
    const float as[] = {a.position.x, a.position.y, a.position.z,      a.velocity.x, a.velocity.y, a.velocity.z,
                        a.size,       a.rotation,   a.angularVelocity, a.energy,     a.startEnergy};
    const float bs[] = {b.position.x, b.position.y, b.position.z,      b.velocity.x, b.velocity.y, b.velocity.z,
                        b.size,       b.rotation,   b.angularVelocity, b.energy,     b.startEnergy};
    for (size_t i = 0; i < std::size(as); ++i)
        if (std::memcmp(&as[i], &bs[i], sizeof(float)) != 0 && !(std::isnan(as[i]) && std::isnan(bs[i])))
            return false;
    return std::memcmp(&a.color, &b.color, sizeof(ColorRGBA32)) == 0;
}

// The reference that the animator is held to. The steps come in already scaled by the caller,
// forces and axis multiplied by dt, damping and growth raised to the power dt. The order of the
// operations is part of the contract, because floating-point results and the generator's state
// depend on it.
void PlainAnimate(ParticleArray& particles, MinMaxAABB& box, Rand& rand, const ColorRGBA32 keys[5], bool animateColor,
                  const Vector3f& forceStep, const Vector3f& rndForceStep, const Vector3f& axisStep, float dampStep, float growStep,
                  float dt)
{
    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        Particle& p = particles[i];
        p.energy -= dt;
        // The negated test also catches NaN, which would slip through a plain check for energy <=
        // 0.
        if (!(p.energy > 0.0f))
        {
            // The index stays where it is, so the particle moved in from the end is aged and
            // tested next. When the dying particle is itself the last, it is copied onto itself
            // and the shorter count ends the loop.
            p = particles[count - 1];
            --count;
            continue;
        }
        if (animateColor)
            p.color = LegacyParticleColor(keys, p.energy, p.startEnergy);
        p.velocity *= dampStep;
        p.velocity += forceStep;
        Vector3f random;
        // One draw per component, in the order z, y, x, so each surviving particle uses three; a
        // removed one uses none. A draw u becomes a value between plus and minus the limit: for a
        // limit of 2 and u = 0.25 that is 1.5 - 0.5 = 1.
        float u = rand.GetFloat();
        random.z = (1.0f - u) * rndForceStep.z - u * rndForceStep.z;
        u = rand.GetFloat();
        random.y = (1.0f - u) * rndForceStep.y - u * rndForceStep.y;
        u = rand.GetFloat();
        random.x = (1.0f - u) * rndForceStep.x - u * rndForceStep.x;
        p.velocity += random;
        // The rotation acts on the velocity that already holds damping, force and random force,
        // and the position below uses the result.
        p.velocity += Cross(axisStep, p.velocity);
        p.position += p.velocity * dt;
        p.size *= growStep;
        box.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    // The array is cut only after the loop; until then the places past count hold leftovers of
    // moved or dead particles.
    particles.resize_uninitialized(count);
}

// Random particles (some dying, some NaN, signed zeros in the velocities)
// under settings with and without a random force and a rotation axis: the
// animator's particles, box and generator match the plain step bit for bit.
TEST_F(LegacyParticleTest, AnimatorStepMatchesThePlainStepBitForBit)
{
    // The second row has negative zeros as its random force, which must count as no force without
    // upsetting signs. The last one has an infinite force: (1 - u) x infinity minus u x infinity
    // is NaN, and this has to spread just as in the plain step.
    const struct
    {
        Vector3f force, rndForce, axis;
        float damping, sizeGrow;
        bool animateColor;
        int particles;
    } rows[] = {
        {Vector3f(0, -9.81f, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.9f, 0.0f, true, 3000},
        {Vector3f(0, 0, 0), Vector3f(-0.0f, 0, -0.0f), Vector3f(0, 0, 0), 1.0f, 0.0f, false, 500},
        {Vector3f(1, 2, 3), Vector3f(0.5f, 0, 2), Vector3f(0, 1, 0), 0.5f, 0.3f, true, 2000},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0.2f, -0.4f, 1), 0.0f, -0.5f, true, 7},
        {Vector3f(0, 0, 0), Vector3f(kInf, 0, 0), Vector3f(0, 0, 0), 1.0f, 0.0f, true, 100},
    };
    const float dt = 0.05f;
    // A fixed seed gives the same inputs on every run, so a mismatch can be reproduced.
    Rand inputs(1234);
    for (const auto& row : rows)
    {
        EllipsoidParticleEmitter& emitter = Make(true);
        emitter.SetEmit(false);
        ParticleAnimator& animator = AnimatorOf(emitter);
        animator.force = row.force;
        animator.rndForce = row.rndForce;
        animator.localRotationAxis = row.axis;
        animator.SetDamping(row.damping);
        animator.sizeGrow = row.sizeGrow;
        animator.doesAnimateColor = row.animateColor;
        ParticleArray& particles = emitter.GetParticles();
        // The new places hold no defined values, so the loop below sets the particle's fields
        // before anything reads or compares them.
        particles.resize_uninitialized(size_t(row.particles));
        for (Particle& p : particles)
        {
            // One of sixteen kinds for each particle. Kinds 1 and 2 put a negative zero in the
            // velocity, 3 has exactly one step of energy left and so dies at 0, 4 has a NaN energy
            // and 5 a NaN position; the rest are ordinary.
            const uint32_t kind = inputs.Get() % 16;
            p.position = Vector3f(inputs.GetSignedFloat() * 10, inputs.GetSignedFloat() * 10, inputs.GetSignedFloat() * 10);
            p.velocity = Vector3f(inputs.GetSignedFloat(), kind == 1 ? -0.0f : inputs.GetSignedFloat(), kind == 2 ? -0.0f : 0.0f);
            p.size = inputs.GetFloat();
            p.rotation = inputs.GetSignedFloat();
            p.angularVelocity = inputs.GetSignedFloat();
            p.startEnergy = 0.1f + inputs.GetFloat();
            p.energy = kind == 3 ? dt : (kind == 4 ? kNaN : p.startEnergy * inputs.GetFloat() + 0.01f);
            if (kind == 5)
                p.position.x = kNaN;
            p.color = ColorRGBA32(inputs.Get());
        }
        ParticleArray expected;
        // The copy has to be taken before UpdateAnimator runs, because that call changes the
        // particles in place.
        expected.assign(particles.begin(), particles.end());
        MinMaxAABB expectedBox;
        // Both generators start from the same seed, so the plain step and the animator see the
        // same random numbers.
        ParticleAnimator::gAnimatorRand.SetSeed(77);
        Rand expectedRand(77);
        ColorRGBA32 keys[ParticleAnimator::kColorKeys];
        // The blend expects its keys from death to birth, the reverse of colorAnimation: keys[0]
        // is the last entry.
        for (int j = 0; j < ParticleAnimator::kColorKeys; ++j)
            keys[j] = animator.colorAnimation[ParticleAnimator::kColorKeys - 1 - j];
        // The emitter's transform is the identity: the local axis stands as given.
        PlainAnimate(expected, expectedBox, expectedRand, keys, row.animateColor, row.force * dt, row.rndForce * dt, row.axis * dt,
                     std::pow(animator.GetDamping(), dt), std::pow(1.0f + row.sizeGrow, dt), dt);

        animator.UpdateAnimator(particles, emitter.GetPrivateInfo(), dt);
        ASSERT_EQ(particles.size(), expected.size());
        EXPECT_EQ(std::memcmp(particles.begin(), expected.begin(), particles.size() * sizeof(Particle)), 0) << row.particles;
        EXPECT_EQ(std::memcmp(&emitter.GetPrivateInfo().aabb, &expectedBox, sizeof(MinMaxAABB)), 0) << row.particles;
        // Equal draws afterwards show that both sides used up the same amount of randomness. An
        // animator that skips the work for a zero random force must still advance the generator by
        // three draws per surviving particle.
        for (int draw = 0; draw < 4; ++draw)
            EXPECT_EQ(ParticleAnimator::gAnimatorRand.Get(), expectedRand.Get()) << row.particles;
        DestroyObjectHighLevel(&emitter.GetGameObject());
    }
}

// Without a random force and a rotation axis (zero of either sign), an
// infinite or NaN velocity component still turns the other two into NaN
// through the cross product, and a -0 velocity under a -0 force still comes
// out +0.
TEST_F(LegacyParticleTest, WithoutARotationAxisNonFiniteVelocitiesStillMeetTheCrossProduct)
{
    // Positive and negative zeros both mean no rotation, so a shortcut for a missing axis has to
    // give the same result for either.
    const Vector3f axes[] = {Vector3f(0, 0, 0), Vector3f(-0.0f, 0, -0.0f)};
    const float odd[] = {kInf, -kInf, kNaN, 3e38f, -0.0f};
    const float dt = 0.05f;
    for (const Vector3f& axis : axes)
    {
        EllipsoidParticleEmitter& emitter = Make(true);
        emitter.SetEmit(false);
        ParticleAnimator& animator = AnimatorOf(emitter);
        // The force is -0 in x and z on purpose. Adding -0 to -0 keeps the sign, so the sign must
        // be cleared by what follows, the +0 of the random force; a +0 here would hide that step.
        animator.force = Vector3f(-0.0f, -9.81f, -0.0f);
        animator.localRotationAxis = axis;
        animator.SetDamping(0.9f);
        ParticleArray& particles = emitter.GetParticles();
        // Each odd value in each component, between finite neighbours.
        particles.resize_uninitialized(std::size(odd) * 3 * 2);
        // Even particles get one odd value and odd ones stay finite. Particle i takes odd[i / 6]
        // in component i / 2 % 3: particle 0 has an infinite x, and particle 24 has -0 in x.
        for (size_t i = 0; i < particles.size(); ++i)
        {
            Particle& p = particles[i];
            p.position = Vector3f(float(i), 1, -2);
            p.velocity = Vector3f(0.5f, -0.25f, 2);
            if (i % 2 == 0)
                p.velocity[int(i / 2 % 3)] = odd[i / 6];
            p.size = 0.5f;
            p.rotation = 0.0f;
            p.angularVelocity = 1.0f;
            p.energy = p.startEnergy = 1.0f;
            p.color = ColorRGBA32(0xFFFFFFFFu);
        }
        ParticleArray expected;
        expected.assign(particles.begin(), particles.end());
        MinMaxAABB expectedBox;
        ParticleAnimator::gAnimatorRand.SetSeed(5);
        Rand expectedRand(5);
        ColorRGBA32 keys[ParticleAnimator::kColorKeys];
        for (int j = 0; j < ParticleAnimator::kColorKeys; ++j)
            keys[j] = animator.colorAnimation[ParticleAnimator::kColorKeys - 1 - j];
        // The random force and the growth were left at their defaults on the animator, so the
        // plain step gets a zero force and a growth factor of 1.
        PlainAnimate(expected, expectedBox, expectedRand, keys, true, animator.force * dt, Vector3f(0, 0, 0), axis * dt,
                     std::pow(animator.GetDamping(), dt), 1.0f, dt);

        animator.UpdateAnimator(particles, emitter.GetPrivateInfo(), dt);
        ASSERT_EQ(particles.size(), expected.size());
        // An infinite x beside finite y and z leaves NaN in y and z.
        EXPECT_TRUE(std::isnan(particles[0].velocity.y) && std::isnan(particles[0].velocity.z));
        // Particle 1 is finite throughout and must stay so: a NaN may not leak from its
        // neighbours, for instance when several particles are worked on together.
        EXPECT_EQ(particles[1].velocity, expected[1].velocity);
        EXPECT_FALSE(std::isnan(particles[1].velocity.y));
        // The -0 x of particle 24 stays zero and loses its sign.
        EXPECT_EQ(particles[24].velocity.x, 0.0f);
        EXPECT_FALSE(std::signbit(particles[24].velocity.x));
        // Compared through SameParticleBits and not as whole memory, because these inputs produce
        // NaNs whose sign may differ.
        for (size_t i = 0; i < particles.size(); ++i)
            EXPECT_TRUE(SameParticleBits(particles[i], expected[i])) << "particle " << i;
        EXPECT_EQ(std::memcmp(&emitter.GetPrivateInfo().aabb, &expectedBox, sizeof(MinMaxAABB)), 0);
        EXPECT_EQ(ParticleAnimator::gAnimatorRand.Get(), expectedRand.Get());
        DestroyObjectHighLevel(&emitter.GetGameObject());
    }
}

TEST_F(LegacyParticleTest, AutodestructIsDeferredAndTheWalkReachesTheNextEmitter)
{
    SceneHooks hooks = GetSceneHooks();
    const SceneHooks saved = hooks;
    // The queued call goes through this hook, which destroys the object at once. So the object
    // disappears when the test runs the calls, and not before.
    hooks.delayedDestroy = [](Object* object) { DestroyObjectHighLevel(object); };
    SetSceneHooks(hooks);

    EllipsoidParticleEmitter& doomed = Make(true);
    doomed.minEnergy = doomed.maxEnergy = 0.25f;
    AnimatorOf(doomed).SetAutodestruct(true);
    EXPECT_EQ(AnimatorOf(doomed).GetAutodestructState(), 1);
    EllipsoidParticleEmitter& next = Make();
    SetDeltaTime(0.1f);
    UpdateAllParticleEmitters();
    ASSERT_GT(doomed.GetParticleCount(), 0);
    EXPECT_EQ(AnimatorOf(doomed).GetAutodestructState(), 2) << "armed by its first particles";
    doomed.SetEmit(false);
    // Counts the update already made, so on leaving the loop it equals the total number of
    // updates. The limit of 20 ends the loop if a destruction is never scheduled.
    int frames = 1;
    for (; frames < 20 && m_Calls->GetScheduledCount() == 0; ++frames)
        UpdateAllParticleEmitters();
    EXPECT_EQ(doomed.GetParticleCount(), 0);
    EXPECT_EQ(m_Calls->GetScheduledCount(), 1u) << "the destruction is deferred";
    EXPECT_TRUE(doomed.IsListed()) << "alive until the delayed calls run";
    // This emitter was made after the doomed one. Its full count shows that the walk went on past
    // the doomed one in each frame, including the frame that scheduled the destruction.
    EXPECT_EQ(next.GetParticleCount(), 5 * frames) << "the next emitter stepped each frame";

    // The ID is read first because the reference is dead after the calls run; looking the ID up
    // afterwards is the way to see that the object is gone.
    const int doomedID = doomed.GetGameObject().GetInstanceID();
    m_Calls->Update(0xFF);
    EXPECT_EQ(Object::IDToPointer(doomedID), nullptr) << "destroyed by the delayed calls";
    EXPECT_EQ(GetParticleEmitterList().begin(), GetParticleEmitterList().end()->GetPrev()) << "only the next one is left";
    UpdateAllParticleEmitters();
    EXPECT_EQ(next.GetParticleCount(), 5 * frames + 5);
    // The hooks are global, so the saved set goes back for the tests that follow.
    SetSceneHooks(saved);
}

class LegacyMeshEmitterTest : public LegacyParticleTest
{
protected:
    // Attaches the emitter to a new game object at the origin. The mesh may be null, which some
    // tests use to try an emitter without one.
    static MeshParticleEmitter& MakeMeshEmitter(Mesh* mesh)
    {
        Velka::GameObject* go = CreateGameObject("MeshEmitter", "Transform", nullptr);
        VelkaStr error;
        auto* emitter =
            static_cast<MeshParticleEmitter*>(AddComponentWithRequirements(*go, CLASS_ID(MeshParticleEmitter), nullptr, &error));
        EXPECT_NE(emitter, nullptr) << error;
        emitter->SetMesh(PPtr<Mesh>(mesh));
        return *emitter;
    }
    // Makes a mesh with a single sub-mesh that is not tied to any game object. Triangles are the
    // default; the strip test passes its own topology.
    static Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices,
                          GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology);
        return mesh;
    }
    // A unit square in the xy plane, split into two triangles that share the edge between vertices
    // 1 and 2.
    static Mesh* Square() { return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}); }
};

TEST_F(LegacyMeshEmitterTest, SystematicWalkWrapsAndWinsOverInterpolation)
{
    Mesh* square = Square();
    MeshParticleEmitter& emitter = MakeMeshEmitter(square);
    // Both modes are switched on, so exact vertex positions below show that the systematic one
    // takes precedence.
    emitter.m_Systematic = true;
    emitter.m_InterpolateTriangles = true;
    emitter.Emit(6, 0.0f);
    ASSERT_EQ(emitter.GetParticleCount(), 6);
    const Vector3f expected[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(emitter.GetParticles()[size_t(i)].position, expected[i]) << i;
    // Six particles over four vertices visit 0, 1, 2, 3, 0, 1, so the next one due is 2. The index
    // is kept on the emitter between calls.
    EXPECT_EQ(emitter.GetSystematicIndex(), 2);
    emitter.Emit(1, 0.0f);
    EXPECT_EQ(emitter.GetParticles()[6].position, Vector3f(0, 1, 0)) << "the next step goes on at 2";

    // Shrunk to two vertices, the stored 3 wraps to 0 first.
    emitter.SetMesh(PPtr<Mesh>(MakeMesh({{5, 0, 0}, {6, 0, 0}}, {0, 1, 0})));
    emitter.Emit(2, 0.0f);
    // A stored index past the end starts over at 0. Reducing 3 modulo 2 would give 1, and (6, 0,
    // 0) would come first.
    EXPECT_EQ(emitter.GetParticles()[7].position, Vector3f(5, 0, 0));
    EXPECT_EQ(emitter.GetParticles()[8].position, Vector3f(6, 0, 0));
    EXPECT_EQ(emitter.GetSystematicIndex(), 0);
}

TEST_F(LegacyMeshEmitterTest, RandomVerticesTrianglesAndStripsStayOnTheMesh)
{
    // With neither mode set, each particle sits on a randomly chosen vertex, so only the four
    // corners are allowed.
    MeshParticleEmitter& vertices = MakeMeshEmitter(Square());
    vertices.Emit(100, 0.0f);
    for (const Particle& p : vertices.GetParticles())
        EXPECT_TRUE(p.position == Vector3f(0, 0, 0) || p.position == Vector3f(1, 0, 0) || p.position == Vector3f(0, 1, 0) ||
                    p.position == Vector3f(1, 1, 0));

    MeshParticleEmitter& triangles = MakeMeshEmitter(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    triangles.m_InterpolateTriangles = true;
    triangles.Emit(500, 0.0f);
    ASSERT_EQ(triangles.GetParticleCount(), 500);
    for (const Particle& p : triangles.GetParticles())
    {
        // Points inside this triangle have x and y of at least 0 and a sum of at most 1; the small
        // margins allow for rounding.
        EXPECT_GE(p.position.x, -1e-6f);
        EXPECT_GE(p.position.y, -1e-6f);
        EXPECT_LE(p.position.x + p.position.y, 1.0f + 1e-5f);
    }

    // Strip triangles (0 1 1) and (1 1 2) are joints; only (1 2 3) emits.
    Mesh* strip = MakeMesh({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 1, 2, 3}, kPrimitiveTriangleStrip);
    // Five strip indices make three overlapping triangles, and the repeated 1 leaves the first two
    // without area.
    MeshParticleEmitter& strips = MakeMeshEmitter(strip);
    strips.m_InterpolateTriangles = true;
    strips.Emit(200, 0.0f);
    ASSERT_EQ(strips.GetParticleCount(), 200);
    int fromJoints = 0;
    for (const Particle& p : strips.GetParticles())
        fromJoints += p.position.x + p.position.z < 0.5f ? 1 : 0; // (0 0 0) is only in the joints
    // The corners of (1 2 3) have x + z of 18, 1 and 1, so no point of it falls below 1. A sum
    // under 0.5 can come only from a triangle that touches vertex 0.
    EXPECT_LT(fromJoints, 200 / 4) << "a joint moves on to the next triangle instead of emitting";
}

TEST_F(LegacyMeshEmitterTest, NormalVelocityFollowsTheNormalsAndNoMeshEmitsAtTheOrigin)
{
    Mesh* mesh = Square();
    // The normals are 2 long on purpose: used without normalising, they would give a speed of 6
    // and not 3.
    const Vector3f normals[4] = {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}};
    mesh->SetNormals(normals, 4);
    MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
    emitter.m_MinNormalVelocity = emitter.m_MaxNormalVelocity = 3.0f;
    emitter.Emit(10, 0.0f);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
        EXPECT_NEAR(p.velocity.y, 0.0f, 1e-6f);
        EXPECT_NEAR(p.velocity.z, 3.0f, 1e-5f) << "normalised normal times the speed";
    }

    MeshParticleEmitter& bare = MakeMeshEmitter(nullptr);
    // Without a mesh the particles appear at the emitter's own position, and the normal speed set
    // below has no direction to act along.
    bare.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(2, 3, 4));
    bare.m_MaxNormalVelocity = 5.0f;
    bare.Emit(5, 0.0f);
    ASSERT_EQ(bare.GetParticleCount(), 5);
    for (const Particle& p : bare.GetParticles())
    {
        EXPECT_EQ(p.position, Vector3f(2, 3, 4));
        EXPECT_EQ(p.velocity, Vector3f(0, 0, 0)) << "no normal";
    }
    // The empty mesh: no sub-mesh.
    MeshParticleEmitter& empty = MakeMeshEmitter(MakeMesh({}, {}));
    // Interpolation needs a triangle, and this mesh has none; the three particles must be emitted
    // all the same, without reading a sub-mesh.
    empty.m_InterpolateTriangles = true;
    empty.Emit(3, 0.0f);
    EXPECT_EQ(empty.GetParticleCount(), 3);
}

TEST_F(LegacyMeshEmitterTest, TrianglesWithIndicesOutsideTheVerticesEmitNothing)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 0, 1, 3});
    // Shrinking the vertices in place leaves index 3 pointing past them.
    mesh->ResizeVertices(3, mesh->GetAvailableChannels());
    ASSERT_EQ(mesh->GetVertexCount(), 3u);
    MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
    emitter.m_InterpolateTriangles = true;
    emitter.Emit(200, 0.0f);
    EXPECT_GT(emitter.GetParticleCount(), 0);
    ASSERT_EQ(mesh->GetSubMeshes()[0].indexCount, 6u);
    // Of the two triangles only (0 1 2) is still valid. Particles that draw (0 1 3) are dropped
    // and not drawn again, so the count ends between 0 and 200.
    EXPECT_LT(emitter.GetParticleCount(), 200) << "the bad triangle's share is dropped";
    // A point built with the old vertex (5, 5, 5) would break this limit.
    for (const Particle& p : emitter.GetParticles())
        EXPECT_LE(p.position.x + p.position.y, 1.0f + 1e-5f);
}

TEST_F(LegacyMeshEmitterTest, TheMeshFilterViewReadsAndSetsTheMesh)
{
    Mesh* square = Square();
    MeshParticleEmitter& emitter = MakeMeshEmitter(nullptr);
    SetMeshEmitterMesh(emitter, PPtr<Mesh>(square));
    EXPECT_EQ(GetMeshEmitterMesh(emitter), PPtr<Mesh>(square));
    // An empty range returns its bound; this case has to be handled first, because the width is 0
    // and a remainder by it is undefined.
    EXPECT_EQ(LegacyRangedRandom(ParticleEmitter::gEmitterRand, 3, 3), 3);
    Rand a(9), b(9);
    // The second generator has the same seed and replays the draws. From 2 to 7 the result is 2
    // plus 0 to 4, so 7 is never returned. With the bounds swapped it counts down from 7 to 3, so
    // the second argument is again the one left out.
    EXPECT_EQ(LegacyRangedRandom(a, 2, 7), 2 + int(b.Get() % 5u));
    EXPECT_EQ(LegacyRangedRandom(a, 7, 2), 7 - int(b.Get() % 5u));
}

// The double with a game object behind its hits.
class CollidingWorld : public RaycastDouble
{
public:
    // Every hit reports the same object. It is null until a test sets it, so by default a hit has
    // no game object behind it.
    Velka::GameObject* GetHitGameObject(const RaycastHit&) const override { return hitObject; }
    Velka::GameObject* hitObject = nullptr;
};

// Adds a ground plane at y = 0 facing up, and makes the double the raycast service that the
// colliders query.
class LegacyColliderTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_World.Add(RaycastDouble::Plane(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 7));
        SetRaycastInterface(&m_World);
    }
    void TearDown() override
    {
        // The service pointer is global and points into this fixture, so it is cleared before the
        // base tears the scene down and before m_World is destroyed.
        SetRaycastInterface(nullptr);
        LegacyParticleTest::TearDown();
    }
    // An emitter that does not emit, with a collider and the given particles.
    WorldParticleCollider& MakeColliding(std::vector<ScriptLegacyParticle> particles)
    {
        // Remembers the newest emitter only; a test that calls this again has to finish with the
        // previous one first.
        m_Emitter = &Make();
        m_Emitter->SetEmit(false);
        m_Emitter->WriteParticles(particles.data(), int(particles.size()));
        VelkaStr error;
        auto* collider = static_cast<WorldParticleCollider*>(
            AddComponentWithRequirements(m_Emitter->GetGameObject(), CLASS_ID(WorldParticleCollider), nullptr, &error));
        EXPECT_NE(collider, nullptr) << error;
        return *collider;
    }
    // A particle at height y falling at speed v.
    static ScriptLegacyParticle Falling(float y, float v, float energy = 5.0f, float size = 1.0f)
    {
        // The speed is given as a positive number and turned downwards here.
        ScriptLegacyParticle s = ScriptParticle(energy, Vector3f(0, y, 0));
        s.velocity = Vector3f(0, -v, 0);
        s.size = size;
        return s;
    }

    CollidingWorld m_World;
    ParticleEmitter* m_Emitter = nullptr;
};

TEST_F(LegacyColliderTest, HitsBounceLoseEnergyAndDie)
{
    const struct
    {
        const char* name;
        float bounce, energyLoss, minKill;
        ScriptLegacyParticle particle;
        bool survives;
        Vector3f position, velocity;
    } rows[] = {
        {"bounce 0 stops at 0.51 size", 0.0f, 0.0f, 0.0f, Falling(-0.5f, 10.0f, 5.0f, 2.0f), true, {0, 1.02f, 0}, {0, 0, 0}},
        {"half bounce reflects", 0.5f, 0.0f, 0.0f, Falling(-0.5f, 10.0f), true, {0, 0.51f, 0}, {0, 5, 0}},
        {"energy loss at least the energy kills", 1.0f, 5.0f, 0.0f, Falling(-0.5f, 10.0f), false, {}, {}},
        {"slower than the kill speed dies", 0.0f, 0.0f, 0.1f, Falling(-0.5f, 10.0f), false, {}, {}},
        {"no hit above the plane", 0.5f, 0.0f, 0.0f, Falling(5.0f, 10.0f), true, {0, 5, 0}, {0, -10, 0}},
        {"a resting particle never collides", 0.5f, 0.0f, 0.0f, Falling(-0.5f, 0.0f), true, {0, -0.5f, 0}, {0, 0, 0}},
    };
    for (const auto& row : rows)
    {
        WorldParticleCollider& collider = MakeColliding({row.particle});
        collider.m_BounceFactor = row.bounce;
        collider.m_CollisionEnergyLoss = row.energyLoss;
        collider.m_MinKillVelocity = row.minKill;
        // A collision is sought along the path of the last step. At speed 10 over 0.1 that path is
        // 1 long, so a particle at -0.5 came from 0.5 and crossed the plane, one at 5 came from 6
        // and did not, and one at rest has no path to test.
        collider.UpdateParticleCollider(m_Emitter->GetParticles(), m_Emitter->GetPrivateInfo(), 0.1f);
        // A hit puts the particle 0.51 of its size above the plane: 1.02 for size 2. The kill
        // speed is compared after the bounce, since the particle arrives at 10 and dies only
        // because a bounce of 0 leaves it below 0.1.
        ASSERT_EQ(m_Emitter->GetParticleCount(), row.survives ? 1 : 0) << row.name;
        if (row.survives)
        {
            const Particle& p = m_Emitter->GetParticles()[0];
            EXPECT_NEAR(p.position.y, row.position.y, 1e-5f) << row.name;
            EXPECT_NEAR(p.velocity.y, row.velocity.y, 1e-5f) << row.name;
        }
        DestroyObjectHighLevel(&m_Emitter->GetGameObject());
    }
}

TEST_F(LegacyColliderTest, TheLastParticleFillsTheGapAndIsTestedInTheSamePass)
{
    WorldParticleCollider& collider = MakeColliding({Falling(-0.5f, 10.0f), Falling(5.0f, 1.0f), Falling(-0.5f, 10.0f)});
    // A loss of 10 exceeds the energy of 5, so any hit is deadly. The first particle dies, the
    // third takes its place and has to be tested there; skipping it would leave two particles.
    collider.m_CollisionEnergyLoss = 10.0f;
    collider.UpdateParticleCollider(m_Emitter->GetParticles(), m_Emitter->GetPrivateInfo(), 0.1f);
    ASSERT_EQ(m_Emitter->GetParticleCount(), 1) << "the moved last particle hit too";
    EXPECT_EQ(m_Emitter->GetParticles()[0].position.y, 5.0f);
}

TEST_F(LegacyColliderTest, EachHitSendsTwoMessagesAndTheBoundsGrow)
{
    Velka::GameObject* wall = CreateGameObject("Wall", "Transform", nullptr);
    m_World.hitObject = wall;
    WorldParticleCollider& collider = MakeColliding({Falling(-0.5f, 10.0f), Falling(-0.25f, 10.0f)});
    collider.m_SendCollisionMessage = true;
    collider.UpdateParticleCollider(m_Emitter->GetParticles(), m_Emitter->GetPrivateInfo(), 0.1f);
    const int self = m_Emitter->GetGameObject().GetInstanceID(), other = wall->GetInstanceID();
    // For each hit the emitter's object is told about the wall first, then the wall about the
    // emitter's object, and one particle's pair is finished before the next begins.
    EXPECT_EQ(g_LegacyHeard, (std::vector<std::pair<int, int>>{{self, other}, {other, self}, {self, other}, {other, self}}));
    // Both particles started below the plane, so a top of 0.51 can come only from their positions
    // after the hit.
    EXPECT_NEAR(m_Emitter->GetPrivateInfo().aabb.GetMax().y, 0.51f, 1e-5f);
}

TEST_F(LegacyColliderTest, WithoutARaycastServiceNothingCollides)
{
    WorldParticleCollider& collider = MakeColliding({Falling(-0.5f, 10.0f)});
    SetRaycastInterface(nullptr);
    // The emitter has no animator, so nothing else could move the particle: a changed height would
    // have to come from the collider.
    m_Emitter->UpdateParticleSystem(0.1f);
    ASSERT_EQ(m_Emitter->GetParticleCount(), 1);
    EXPECT_EQ(m_Emitter->GetParticles()[0].position.y, -0.5f);
    (void)collider;
}

TEST_F(LegacyParticleTest, StoredSettingsCopyThroughTheTransfer)
{
    EllipsoidParticleEmitter& source = Make(true);
    source.minSize = 0.25f;
    source.maxEmission = 12.0f;
    source.worldVelocity = Vector3f(1, 2, 3);
    source.tangentVelocity = Vector3f(4, 5, 6);
    source.emitterVelocityScale = 0.5f;
    source.rndRotation = true;
    source.useWorldSpace = false;
    source.oneShot = true;
    source.m_Ellipsoid = Vector3f(7, 8, 9);
    source.m_MinEmitterRange = 0.75f;
    // Emission is on by default, so the copy can be off only if the flag was carried over.
    source.SetEmit(false);
    EllipsoidParticleEmitter& copy = Make();
    CopySerializedObject(source, copy);
    EXPECT_EQ(copy.minSize, 0.25f);
    EXPECT_EQ(copy.maxEmission, 12.0f);
    EXPECT_EQ(copy.worldVelocity, Vector3f(1, 2, 3));
    EXPECT_EQ(copy.tangentVelocity, Vector3f(4, 5, 6));
    EXPECT_EQ(copy.emitterVelocityScale, 0.5f) << "version 2 keeps the scale";
    EXPECT_TRUE(copy.rndRotation);
    EXPECT_FALSE(copy.useWorldSpace);
    EXPECT_TRUE(copy.oneShot);
    EXPECT_FALSE(copy.IsEmitting());
    EXPECT_EQ(copy.m_Ellipsoid, Vector3f(7, 8, 9));
    EXPECT_EQ(copy.m_MinEmitterRange, 0.75f);

    // The animator: an armed autodestruct stays armed on reading true, a
    // fresh one reads 1.
    ParticleAnimator& animator = AnimatorOf(source);
    animator.colorAnimation[2] = ColorRGBA32(1, 2, 3, 4);
    animator.force = Vector3f(0, -9, 0);
    animator.SetAutodestruct(true);
    ScriptLegacyParticle one = ScriptParticle(5.0f);
    // The animator needs a living particle to arm its autodestruct; asking for it alone leaves the
    // state at 1.
    source.WriteParticles(&one, 1);
    animator.UpdateAnimator(source.GetParticles(), source.GetPrivateInfo(), 0.01f);
    ASSERT_EQ(animator.GetAutodestructState(), 2);
    // Copies the animator onto itself. Only yes or no is transferred, so reading yes must not take
    // the armed state 2 back to 1.
    CopySerializedObject(animator, animator);
    EXPECT_EQ(animator.GetAutodestructState(), 2);
    EllipsoidParticleEmitter& other = Make(true);
    ParticleAnimator& fresh = AnimatorOf(other);
    // The source is at 2 but the target ends at 1: being armed belongs to the running object and
    // is not stored.
    CopySerializedObject(animator, fresh);
    EXPECT_EQ(fresh.GetAutodestructState(), 1);
    EXPECT_EQ(fresh.colorAnimation[2], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(fresh.force, Vector3f(0, -9, 0));
    animator.SetAutodestruct(false);
    CopySerializedObject(animator, fresh);
    EXPECT_EQ(fresh.GetAutodestructState(), 0);
}

TEST_F(LegacyColliderTest, ColliderAndMeshEmitterSettingsCopyThroughTheTransfer)
{
    // No particles are needed here, since only the settings are copied.
    WorldParticleCollider& source = MakeColliding({});
    source.m_BounceFactor = 0.25f;
    source.m_CollisionEnergyLoss = 2.0f;
    source.m_CollidesWith = 0x5u;
    source.m_SendCollisionMessage = true;
    source.m_MinKillVelocity = 3.0f;
    // Produced on its own, without a game object, so it is not part of anything the scene teardown
    // would destroy and has to be destroyed at the end.
    auto* copy =
        static_cast<WorldParticleCollider*>(Object::Produce(CLASS_ID(WorldParticleCollider), 0, kMemBaseObject, kObjectCreationLocked));
    copy->Reset();
    // By default all 32 bits of the mask are set, so the 0x5 read later must have come from the
    // copy.
    EXPECT_EQ(copy->m_CollidesWith, 0xFFFFFFFFu);
    CopySerializedObject(source, *copy);
    EXPECT_EQ(copy->m_BounceFactor, 0.25f);
    EXPECT_EQ(copy->m_CollisionEnergyLoss, 2.0f);
    EXPECT_EQ(copy->m_CollidesWith, 0x5u);
    EXPECT_TRUE(copy->m_SendCollisionMessage);
    EXPECT_EQ(copy->m_MinKillVelocity, 3.0f);
    DestroyObjectHighLevel(copy);
}

TEST_F(LegacyParticleTest, TheModuleStepsTheEmittersOnceAfterASceneUnload)
{
    ModuleManager::Destroy();
    // Clears every registration, so that the setup below runs the legacy particle module and no
    // other.
    for (int module = 0; module < kModuleCount; ++module)
        SetModuleRegistrationFunction(ModuleIndex(module), nullptr);
    SetModuleRegistrationFunction(kModuleParticlesLegacy, &RegisterModule_ParticlesLegacy);
    ModuleManager::Get().InvokeSetup();
    EllipsoidParticleEmitter& emitter = Make();
    SetDeltaTime(0.1f);
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    // One step of 0.1 gives 5 particles; if the module had hooked its step in twice, there would
    // be 10.
    EXPECT_EQ(emitter.GetParticleCount(), 5);
    ModuleManager::Get().InvokeCleanupAllModules();
    // The callback list is global, so the step is taken out again, or later tests that unload a
    // scene would run it as well.
    GlobalCallbacks::Get().didUnloadScene.Unregister(&UpdateAllParticleEmitters);
    SetModuleRegistrationFunction(kModuleParticlesLegacy, nullptr);
    ModuleManager::Destroy();
}
}
