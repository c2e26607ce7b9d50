// The 2D physics settings: stored data of both versions in every file form
// (old names, out-of-range values, matrices of other lengths), the setters'
// clamps, the tuning record, gravity and waking, the layer matrix and the
// cap on the iterations a step runs.
#include <cmath>
#include <limits>

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Drives Physics2DSettings by loading a written file, by calling setters or through Reset, then
// compares the getters with the global b2_runtimeSettings. That record outlives a single test, so
// a test that reads it first loads or resets a settings object. Tests on this fixture run without
// a 2D world; those on Physics2DSettingsWorldTest use m_Settings with a live world to check what
// reaches the bodies. Floats are compared exactly, so expected values repeat the same rounding
// steps.
class Physics2DSettingsTest : public Physics2DStoredTest
{
protected:
    // Runs no AwakeFromLoad, so a test that reads b2_runtimeSettings straight after this call
    // counts on Reset to have filled the record with the defaults.
    Physics2DSettings& Fresh()
    {
        auto* settings =
            static_cast<Physics2DSettings*>(Object::Produce(CLASS_ID(Physics2DSettings), 0, kMemBaseObject, kObjectCreationLocked));
        settings->Reset();
        return *settings;
    }
};

// A matrix row with all 32 bits set: the layer collides with every layer, itself included.
constexpr uint32_t kAll = 0xFFFFFFFFu;
} // namespace

TEST_F(Physics2DSettingsTest, StoredSettingsOfBothVersionsLoadInEveryFileForm)
{
    // Six loads in all: both versions in the two byte orders with type trees, and version 2 alone
    // in the two without.
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
        for (int version : {1, 2})
        {
            // Without type trees the reader's own layout is the stored one.
            if (!form.typeTrees && version == 1)
                continue;
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " version " << version);
            // The values set below differ from the defaults that Reset gives, so a field the load
            // skips can't pass by chance.
            StoredPhysics2DSettings stored;
            stored.version = version;
            stored.gravity = Vector2f(1.5f, -3.0f);
            stored.velocityIterations = 12;
            stored.positionIterations = 5;
            stored.velocityThreshold = 2.0f;
            stored.maxAngularCorrection = 180.0f;
            stored.timeToSleep = 0.75f;
            stored.queriesHitTriggers = false;
            stored.queriesStartInColliders = false;
            stored.changeStopsCallbacks = true;
            // Bits 0 to 15 set: layer 3 keeps colliding with layers 0 to 15 and ignores 16 to 31.
            // The opposite bits in rows 16 to 31 are left alone, and the matrix must come back
            // exactly as stored, so loading may not mirror rows.
            stored.layerCollisionMatrix[3] = 0x0000FFFFu;
            LogCapture log;
            Physics2DSettings* settings =
                LoadDescription<Physics2DSettings>(MakePhysics2DSettingsFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->GetGravity(), stored.gravity);
            EXPECT_EQ(settings->GetVelocityIterations(), 12);
            EXPECT_EQ(settings->GetPositionIterations(), 5);
            EXPECT_EQ(settings->GetVelocityThreshold(), 2.0f);
            EXPECT_EQ(settings->GetTimeToSleep(), 0.75f);
            EXPECT_FALSE(settings->GetQueriesHitTriggers());
            EXPECT_FALSE(settings->GetQueriesStartInColliders());
            EXPECT_TRUE(settings->GetChangeStopsCallbacks());
            EXPECT_EQ(settings->GetLayerCollisionMatrix(), stored.layerCollisionMatrix);
            // Woken: the record holds the loaded values.
            EXPECT_EQ(b2_runtimeSettings.velocityThreshold, 2.0f);
            // Angles are stored in degrees and held in the record in radians. The product is taken
            // in double from the float constant and narrowed once; another order of rounding could
            // miss by the last bit and fail the exact compare.
            EXPECT_EQ(b2_runtimeSettings.maxAngularCorrection, float(180.0 * double(0.017453292f)));
            EXPECT_TRUE(log.Messages(LogType_Error).empty());
        }
}

TEST_F(Physics2DSettingsTest, OldChangeStopsCallbacksNameAndOutOfRangeValuesOnLoad)
{
    // Type trees stay on in both passes, because the old field name is found only through the
    // names a tree carries.
    for (bool bigEndian : {false, true})
    {
        StoredPhysics2DSettings stored;
        stored.oldChangeStopsCallbacksName = true;
        stored.changeStopsCallbacks = true;
        stored.velocityThreshold = 0.0f;
        stored.minPenetrationForPenalty = 5.0f;
        // NaN compares false with both bounds, so the outcome of a clamp depends on how it is
        // written. The lower bound, 0.0001, is pinned here, while infinity goes to the upper one,
        // 1000000.
        stored.timeToSleep = std::numeric_limits<float>::quiet_NaN();
        stored.maxRotationSpeed = std::numeric_limits<float>::infinity();
        stored.velocityIterations = -4;
        stored.positionIterations = 0;
        Physics2DSettings* settings = LoadDescription<Physics2DSettings>(MakePhysics2DSettingsFile(stored, bigEndian, true));
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->GetChangeStopsCallbacks());
        EXPECT_EQ(settings->GetVelocityThreshold(), 0.0001f);
        EXPECT_EQ(settings->GetMinPenetrationForPenalty(), 1.0f);
        EXPECT_EQ(settings->GetTimeToSleep(), 0.0001f);
        EXPECT_EQ(settings->GetMaxRotationSpeed(), 1000000.0f);
        EXPECT_EQ(settings->GetVelocityIterations(), 1);
        EXPECT_EQ(settings->GetPositionIterations(), 1);
        // The check runs before the record is written.
        EXPECT_EQ(b2_runtimeSettings.velocityThreshold, 0.0001f);
        // The polygon radius follows the minimum penetration, whose upper bound is 1 and not
        // 1000000: the stored 5 becomes 1 in both places.
        EXPECT_EQ(b2_runtimeSettings.polygonRadius, 1.0f);
    }
}

TEST_F(Physics2DSettingsTest, LayerMatricesOfOtherLengthsBecomeThirtyTwoRows)
{
    // An empty, a short and an over-long matrix.
    for (size_t rows : {size_t(0), size_t(3), size_t(40)})
    {
        SCOPED_TRACE(rows);
        StoredPhysics2DSettings stored;
        stored.layerCollisionMatrix.assign(rows, 0x5u);
        LogCapture log;
        Physics2DSettings* settings = LoadDescription<Physics2DSettings>(MakePhysics2DSettingsFile(stored, false, true));
        ASSERT_NE(settings, nullptr);
        const std::vector<uint32_t>& matrix = settings->GetLayerCollisionMatrix();
        ASSERT_EQ(matrix.size(), 32u);
        // Stored rows are kept and absent ones collide with everything: with 3 rows, rows 0 to 2
        // stay 0x5 and 3 to 31 become all ones. With 40, the first 32 are kept and the last 8
        // dropped.
        for (size_t i = 0; i < 32; ++i)
            EXPECT_EQ(matrix[i], i < rows ? 0x5u : kAll) << i;
        // One error for the whole matrix, not one for each row added or dropped.
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    }
}

TEST_F(Physics2DSettingsTest, DefaultsAndTheTuningRecord)
{
    Physics2DSettings& settings = Fresh();
    EXPECT_EQ(settings.GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(settings.GetVelocityIterations(), 8);
    EXPECT_EQ(settings.GetPositionIterations(), 3);
    EXPECT_TRUE(settings.GetQueriesHitTriggers());
    EXPECT_TRUE(settings.GetQueriesStartInColliders());
    EXPECT_FALSE(settings.GetChangeStopsCallbacks());
    EXPECT_EQ(settings.GetDefaultMaterialReference().GetInstanceID(), 0);
    const b2RuntimeSettings& r = b2_runtimeSettings;
    EXPECT_EQ(r.velocityThreshold, 1.0f);
    EXPECT_EQ(r.maxLinearCorrection, 0.2f);
    EXPECT_EQ(r.maxAngularCorrection, float(8.0 * double(0.017453292f)));
    EXPECT_EQ(r.maxTranslation, 100.0f);
    EXPECT_EQ(r.maxTranslationSquared, 10000.0f);
    const float maxRotation = float(360.0 * double(0.017453292f));
    EXPECT_EQ(r.maxRotation, maxRotation);
    // The square is taken from the already narrowed radian value, so it matches maxRotation as
    // stored and not the exact angle. A change to a limit has to refresh its square too.
    EXPECT_EQ(r.maxRotationSquared, float(double(maxRotation) * double(maxRotation)));
    EXPECT_EQ(r.polygonRadius, 0.01f);
    EXPECT_EQ(r.baumgarte, 0.2f);
    EXPECT_EQ(r.toiBaumgarte, 0.75f);
    EXPECT_EQ(r.timeToSleep, 0.5f);
    EXPECT_EQ(r.linearSleepTolerance, 0.01f);
    EXPECT_EQ(r.angularSleepTolerance, float(2.0 * double(0.017453292f)));
    // ASSERT ends the test at the first wrong pair, where EXPECT could report up to 1024 failures.
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            ASSERT_FALSE(settings.GetIgnoreLayerCollision(a, b));
}

TEST_F(Physics2DSettingsTest, SettersClampAndRewriteTheRecord)
{
    Physics2DSettings& settings = Fresh();
    struct Case
    {
        void (Physics2DSettings::*set)(float);
        float (Physics2DSettings::*get)() const;
        float value, stored;
    };
    // Order matters for the checks after the loop: the last time to sleep and translation speed
    // set here are what the record must then hold. The final row is in range and must pass through
    // unchanged.
    const Case cases[] = {
        {&Physics2DSettings::SetMinPenetrationForPenalty, &Physics2DSettings::GetMinPenetrationForPenalty, 5.0f, 1.0f},
        {&Physics2DSettings::SetMinPenetrationForPenalty, &Physics2DSettings::GetMinPenetrationForPenalty, 0.0f, 0.0001f},
        {&Physics2DSettings::SetVelocityThreshold, &Physics2DSettings::GetVelocityThreshold, 0.0f, 0.0001f},
        {&Physics2DSettings::SetTimeToSleep, &Physics2DSettings::GetTimeToSleep, 2000000.0f, 1000000.0f},
        {&Physics2DSettings::SetBaumgarteScale, &Physics2DSettings::GetBaumgarteScale, -3.0f, 0.0001f},
        {&Physics2DSettings::SetMaxTranslationSpeed, &Physics2DSettings::GetMaxTranslationSpeed, 50.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        (settings.*c.set)(c.value);
        EXPECT_EQ((settings.*c.get)(), c.stored) << c.value;
    }
    EXPECT_EQ(b2_runtimeSettings.timeToSleep, 1000000.0f);
    // 50 squared, which shows that the setter refreshes the derived square along with the limit.
    EXPECT_EQ(b2_runtimeSettings.maxTranslationSquared, 2500.0f);
    settings.SetMaxAngularCorrection(180.0f);
    // 180 times the float constant is about 3.14159263 in double, which narrows to the float
    // nearest pi, so both sides are the same value.
    EXPECT_EQ(b2_runtimeSettings.maxAngularCorrection, float(3.14159265358979));

    // Iteration counts have a floor of 1, so zero and negative counts still give one pass.
    const std::pair<int, int> iterations[] = {{0, 1}, {1, 1}, {2, 2}, {-7, 1}};
    for (auto [value, stored] : iterations)
    {
        settings.SetVelocityIterations(value);
        settings.SetPositionIterations(value);
        EXPECT_EQ(settings.GetVelocityIterations(), stored);
        EXPECT_EQ(settings.GetPositionIterations(), stored);
    }
}

TEST_F(Physics2DSettingsTest, HugeIterationCountsAreCappedForTheStepWithOneLogLine)
{
    Physics2DSettings& settings = Fresh();
    settings.SetVelocityIterations(1000000);
    LogCapture log;
    // Asked twice on purpose: both calls must return the cap, yet the log check below allows a
    // single line for the two.
    EXPECT_EQ(settings.GetStepVelocityIterations(), kMaxPhysics2DStepIterations);
    EXPECT_EQ(settings.GetStepVelocityIterations(), kMaxPhysics2DStepIterations);
    // The cap applies only to what a step runs; the setting keeps the number it was given.
    EXPECT_EQ(settings.GetVelocityIterations(), 1000000);
    EXPECT_EQ(settings.GetStepPositionIterations(), 3);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"2D physics: 1000000 velocity iterations asked for, each step runs 1000"});
}

TEST_F(Physics2DSettingsTest, LayerMatrixIsSymmetricAndRangeChecked)
{
    Physics2DSettings& settings = Fresh();
    settings.IgnoreLayerCollision(3, 7, true);
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 7));
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(7, 3));
    settings.IgnoreLayerCollision(7, 3, false);
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(3, 7));
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(7, 3));

    settings.IgnoreLayerCollision(5, 5, true);
    // Row 5 loses just its own bit and becomes 0xFFFFFFDF. Rows 3 and 7 must be full again, which
    // proves that the earlier ignore was undone in both directions.
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(settings.GetLayerCollisionMatrix()[size_t(layer)], layer == 5 ? (kAll & ~(1u << 5)) : kAll) << layer;

    // Held as a copy, so that a write by the rejected calls below would show up as a difference.
    const std::vector<uint32_t> before = settings.GetLayerCollisionMatrix();
    LogCapture log;
    // The two calls go just past each end of the range, 32 and -1, and put the bad layer in a
    // different argument each time.
    settings.IgnoreLayerCollision(32, 1, true);
    settings.IgnoreLayerCollision(1, -1, true);
    // A query out of range logs its error and answers false, meaning the pair is not ignored.
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(32, 0));
    EXPECT_EQ(settings.GetLayerCollisionMatrix(), before);
    const std::vector<std::string> expected = {"Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
                                               "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
                                               "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"};
    EXPECT_EQ(log.Messages(LogType_Error), expected);
    for (const LogCapture::Entry& entry : log.Entries(LogType_Error))
        EXPECT_EQ(entry.type, LogType_Error);
}

namespace
{
using Physics2DSettingsWorldTest = Physics2DWorldTest;
} // namespace

TEST_F(Physics2DSettingsWorldTest, GravityWakesSleepingDynamicBodiesThatFeelIt)
{
    Rigidbody2D& feels = AddBody(MakeObject("feels"));
    Rigidbody2D& floats = AddBody(MakeObject("floats"));
    Rigidbody2D& kinematic = AddBody(MakeObject("kinematic"));
    floats.SetGravityScale(0.0f);
    kinematic.SetIsKinematic(true);
    // Sleep is set last, after the gravity scale and the kinematic flag, so the setup can't leave
    // a body awake.
    for (Rigidbody2D* body : {&feels, &floats, &kinematic})
        body->SetSleeping(true);

    // Zero gravity reaches the world at once but wakes nobody, as there is no new pull to react
    // to.
    m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_EQ(World().GetGravity().y, 0.0f);
    for (Rigidbody2D* body : {&feels, &floats, &kinematic})
        EXPECT_TRUE(body->IsSleeping());

    // A pull that isn't zero wakes only the dynamic body with a gravity scale; the one scaled to 0
    // and the kinematic one would not move by it.
    m_Settings->SetGravity(Vector2f(0.0f, -1.0f));
    EXPECT_EQ(World().GetGravity().y, -1.0f);
    EXPECT_FALSE(feels.IsSleeping());
    EXPECT_TRUE(floats.IsSleeping());
    EXPECT_TRUE(kinematic.IsSleeping());
}

TEST_F(Physics2DSettingsWorldTest, ResetLeavesTheWorldsGravityUntilTheNextAwake)
{
    m_Settings->SetGravity(Vector2f(2.0f, 3.0f));
    EXPECT_EQ(World().GetGravity().x, 2.0f);
    // Reset changes the settings' own gravity only. The world keeps (2, 3) until AwakeFromLoad
    // hands the new value over, so a caller that resets must awake the object as well.
    m_Settings->Reset();
    EXPECT_EQ(m_Settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(World().GetGravity().x, 2.0f);
    EXPECT_EQ(World().GetGravity().y, 3.0f);
    m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(World().GetGravity().x, 0.0f);
    EXPECT_EQ(World().GetGravity().y, -9.81f);
}

TEST_F(Physics2DSettingsTest, ANonFiniteStoredGravityIsReportedAndTheDefaultKept)
{
    StoredPhysics2DSettings stored;
    // Only x is bad, yet the whole vector is replaced: the finite y of 1 is dropped too, and
    // gravity becomes (0, -9.81).
    stored.gravity = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    LogCapture log;
    Physics2DSettings* settings = LoadDescription<Physics2DSettings>(MakePhysics2DSettingsFile(stored, false, true));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetGravity(), Vector2f(0.0f, -9.81f));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"The stored 2D gravity is not finite; the default (0, -9.81) is used"});
}
