/*
 * Builds a stored particle system in memory, writes it as a serialized file, loads it back as a
 * live ParticleSystem and compares the loaded settings with expected values. One test sends values
 * outside their limits through four file layouts and expects the same clamped result from each.
 * The other changes one setting at a time and checks whether the loaded system still supports
 * procedural playback. Both go through the fixture's Load, which relies on the class registration
 * and the temporary folder checked in SetUp.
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
    // A failed ASSERT_TRUE in SetUp is fatal, so googletest skips the test body and no Load runs
    // without a usable folder.
    void SetUp() override
    {
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_ParticleSystem});
        ASSERT_TRUE(m_Files.IsValid());
    }

    // Asks for object 1 of the file it has just written. A failed write is only a non-fatal
    // EXPECT_TRUE and the load is still attempted, so callers must check the returned pointer
    // before using it.
    ParticleSystem* Load(const StoredParticleSystem& stored, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeParticleSystemFile(stored, bigEndian, typeTrees), bytes);
        // The counter gives each load within a test its own file (system0, system1 and so on), so
        // a later load cannot pick up the contents of an earlier one.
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
// Both byte orders, each with and without type trees.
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
    // The arguments are type, radius, angle, length, box, arc and placement mode. The test expects
    // type 20 to load as 12, radius 0 as 0.01, angle 100 as 90, box (-1, 2, -3) as (0, 2, 0), arc
    // 500 as 360 and mode 9 as 2.
    s.shape.SetShape(20, 0.0f, 100.0f, -1.0f, Vector3f(-1, 2, -3), 500.0f, 9);
    s.emission.GetRate().SetScalar(-10.0f);
    s.emission.SetBurstCount(2);
    s.emission.SetBurst(0, -1.0f, 12);
    s.emission.SetBurst(1, 1.5f, 34);
    s.size.SetEnabled(true);
    s.size.GetCurve().SetScalar(2.0f);
    s.uv.SetTiles(0, 4);
    s.uv.SetAnimation(3, 9, 2.5f);
    // NaN fails every ordered comparison, so what a clamp makes of it depends on how its
    // comparisons are written. The expected result is 0.
    s.clampVelocity.SetDampen(nan);
    s.clampVelocity.GetMagnitude().SetScalar(-1.0f);
    // Equal ends give a range of zero width. Loading must leave a gap of 0.001: x becomes 4.999
    // here, and y becomes 5.001 for rotation. The reversed pair (3, 1) comes back with x = 0.999,
    // just under the stored y.
    s.sizeBySpeed.GetRange() = Vector2f(5, 5);
    s.rotationBySpeed.GetRange() = Vector2f(5, 5);
    s.colorBySpeed.GetRange() = Vector2f(3, 1);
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
        // This leaves the whole test, so a null system in one form also ends the run for the forms
        // after it.
        ASSERT_NE(system, nullptr);
        const ParticleSystemReadOnlyState& main = system->GetReadOnlyState();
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
        // Collision and external forces were given values but never enabled, so they do not rule
        // out procedural support. Their values are still loaded and clamped while disabled.
        EXPECT_TRUE(system->GetState().supportsProcedural);
    }
}

TEST_F(ParticleSystemStoredTest, ProceduralSupportFollowsTheLoadedSettings)
{
    const struct
    {
        const char* what;
        // A lambda without captures converts to this plain function pointer; a case that captured
        // a local would not compile.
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
             s.force.SetEnabled(true);
             s.force.SetRandomizePerFrame(true);
         },
         false},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh default system, so a change cannot leak into the next case
        // and the result depends on that one setting.
        StoredParticleSystem stored;
        c.change(stored);
        ParticleSystem* system = Load(stored, false, true);
        ASSERT_NE(system, nullptr) << c.what;
        EXPECT_EQ(system->GetState().supportsProcedural, c.supported) << c.what;
        EXPECT_EQ(system->SupportsProcedural(), c.supported) << c.what;
    }
}
