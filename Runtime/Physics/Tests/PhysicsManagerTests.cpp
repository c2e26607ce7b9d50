// The physics manager: stored settings of both versions in every file form
// (old field names, invalid values, layer matrices of other lengths), the
// setters' clamps and errors, the layer matrix calls, the interpolation
// fraction and the rigidbody depth buckets.
#include <cmath>
#include <limits>

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Holds no manager of its own; each test that needs one calls Fresh or loads one from a stored
// file.
class PhysicsManagerTest : public PhysicsTest
{
protected:
    // The returned manager must already hold the default settings without a call to Reset: later
    // tests expect a contact offset of 0.01 and gravity of (0, -9.81, 0) straight after this.
    PhysicsManager& Fresh()
    {
        auto* manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        return *manager;
    }
};

// A matrix row with all 32 bits set: bit n of row r says that layers r and n collide, so this row
// ignores no layer.
constexpr uint32_t kAll = 0xFFFFFFFFu;
} // namespace

TEST_F(PhysicsManagerTest, StoredSettingsOfBothVersionsLoadInEveryFileForm)
{
    // Byte order, type trees and version are varied together, because a reader that is right for
    // one layout can still misplace fields in another.
    for (const PhysicsFileForm& form : kPhysicsFileForms)
        for (int version : {1, 2})
        {
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " version " << version);
            StoredPhysicsSettings stored;
            stored.version = version;
            // The numbers differ from the defaults (gravity -9.81 in y, bounce 2, sleep 0.005,
            // offset 0.01, 6 iterations), so a field the loader skips fails its check below.
            stored.gravity = Vector3f(1.0f, -3.0f, 0.5f);
            stored.bounceThreshold = 4.5f;
            stored.sleepThreshold = 0.25f;
            stored.defaultContactOffset = 0.03f;
            stored.solverIterationCount = 12;
            stored.queriesHitTriggers = false;
            stored.enableAdaptiveForce = true;
            // Layer 3 collides with layers 0 to 15 only. Rows 16 to 31 get no matching change
            // here, so the equality check below also demands that a matrix of the right length is
            // loaded as written, not made symmetric.
            stored.layerCollisionMatrix[3] = 0x0000FFFFu;
            // The capture must exist before the load, since the load itself is what could log.
            LogCapture log;
            PhysicsManager* manager = LoadDescription<PhysicsManager>(MakePhysicsSettingsFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->GetGravity(), stored.gravity);
            EXPECT_EQ(manager->GetBounceThreshold(), 4.5f);
            EXPECT_EQ(manager->GetSleepThreshold(), 0.25f);
            EXPECT_EQ(manager->GetDefaultContactOffset(), 0.03f);
            EXPECT_EQ(manager->GetSolverIterationCount(), 12);
            EXPECT_FALSE(manager->GetQueriesHitTriggers());
            EXPECT_TRUE(manager->GetEnableAdaptiveForce());
            EXPECT_EQ(manager->GetLayerCollisionMatrix(), stored.layerCollisionMatrix);
            EXPECT_TRUE(log.Messages(LogType_Error).empty());
        }
}

TEST_F(PhysicsManagerTest, OldFieldNamesAndMissingTunablesReadWithTypeTrees)
{
    // Type trees stay on here: a renamed or absent field can be recognised only when the file
    // carries its field names.
    for (bool bigEndian : {false, true})
    {
        StoredPhysicsSettings stored;
        stored.version = 1;
        stored.oldBounceThresholdName = true;
        stored.bounceThreshold = 7.0f;
        stored.writeTunables = false;
        stored.queriesHitTriggers = false;
        PhysicsManager* manager = LoadDescription<PhysicsManager>(MakePhysicsSettingsFile(stored, bigEndian, true));
        ASSERT_NE(manager, nullptr);
        // 7 differs from the default of 2, so a reader that misses the old name and keeps the
        // default is caught.
        EXPECT_EQ(manager->GetBounceThreshold(), 7.0f);
        EXPECT_FALSE(manager->GetQueriesHitTriggers());
        // Left out: the defaults stay.
        EXPECT_EQ(manager->GetSleepThreshold(), 0.005f);
        EXPECT_EQ(manager->GetDefaultContactOffset(), 0.01f);
        EXPECT_EQ(manager->GetSolverIterationCount(), 6);
    }
}

TEST_F(PhysicsManagerTest, StoredValuesOutOfRangeAreClampedOrRefused)
{
    // The two settings fail differently. A bad contact offset is refused with an error and the
    // default 0.01 stays, while an iteration count is clamped to 1..100 silently. Thus -1 and 1000
    // give 0.01 and 100 with one error, not two. NaN is listed because it fails ordered
    // comparisons, so a check for "zero or less" alone would let it through.
    struct Case
    {
        float contactOffset;
        int iterations;
        float expectedOffset;
        int expectedIterations;
        size_t errors;
    } cases[] = {
        {0.0f, 0, 0.01f, 1, 1},
        {-1.0f, 1000, 0.01f, 100, 1},
        {std::numeric_limits<float>::quiet_NaN(), -5, 0.01f, 1, 1},
        {0.2f, 100, 0.2f, 100, 0},
    };
    for (const PhysicsFileForm& form : kPhysicsFileForms)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "offset " << c.contactOffset << " iterations " << c.iterations << " trees "
                                            << form.typeTrees);
            StoredPhysicsSettings stored;
            stored.defaultContactOffset = c.contactOffset;
            stored.solverIterationCount = c.iterations;
            LogCapture log;
            PhysicsManager* manager = LoadDescription<PhysicsManager>(MakePhysicsSettingsFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->GetDefaultContactOffset(), c.expectedOffset);
            EXPECT_EQ(manager->GetSolverIterationCount(), c.expectedIterations);
            const auto errors = log.Messages(LogType_Error);
            // Fatal on a mismatch, because errors[0] is read next and must exist.
            ASSERT_EQ(errors.size(), c.errors);
            if (c.errors)
            {
                EXPECT_EQ(errors[0], "The default contact offset must be greater than zero");
            }
        }
}

TEST_F(PhysicsManagerTest, LayerMatrixOfAnotherLengthIsReadAsFarAsItGoesWithOneError)
{
    // No rows, a few, one short and eight too many. 32 is left out because the right length must
    // not log the error expected below.
    struct Case
    {
        size_t rows;
    } cases[] = {{0}, {4}, {31}, {40}};
    for (const PhysicsFileForm& form : kPhysicsFileForms)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "rows " << c.rows << " trees " << form.typeTrees << " big " << form.bigEndian);
            StoredPhysicsSettings stored;
            // The pattern gives each stored row a different cleared bit from its neighbours, so
            // shifted or swapped rows show up. Row 31 wraps round to bit 0.
            stored.layerCollisionMatrix.assign(c.rows, 0);
            // Row r ignores layer r + 1 below row 32 only.
            for (size_t r = 0; r < c.rows; ++r)
                stored.layerCollisionMatrix[r] = ~(1u << ((r + 1) % 32));
            LogCapture log;
            PhysicsManager* manager = LoadDescription<PhysicsManager>(MakePhysicsSettingsFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(manager, nullptr);
            const auto& matrix = manager->GetLayerCollisionMatrix();
            ASSERT_EQ(matrix.size(), 32u);
            // Of 40 rows the first 32 count; the surplus must not change the result.
            const size_t read = std::min<size_t>(c.rows, 32);
            for (size_t r = 0; r < 32; ++r)
            {
                uint32_t expected = kAll;
                if (r < read)
                {
                    // With 4 rows, rows 0 to 2 keep their cleared bits 1, 2 and 3. Row 3 clears
                    // bit 4, but layer 4 has no row, so the bit is set again and row 3 becomes
                    // full. With 40 rows, row 31 ignores layer 0, which has a row, so its bit
                    // stays cleared.
                    const size_t ignored = (r + 1) % 32;
                    // Layers without a row collide with every layer, both ways.
                    expected = ignored < read ? ~(1u << ignored) : kAll;
                }
                EXPECT_EQ(matrix[r], expected) << "row " << r;
            }
            const auto errors = log.Messages(LogType_Error);
            // One message for the whole matrix, not one per missing row, and it names the stored
            // count rather than the 32 in use.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("layer collision matrix has " + std::to_string(c.rows) + " rows"), std::string::npos) << errors[0];
        }
}

TEST_F(PhysicsManagerTest, ResetRestoresDefaultsAndSizesTheMatrixTo32Rows)
{
    PhysicsManager& manager = Fresh();
    // Every setting checked after Reset is first moved off its default, otherwise a Reset that did
    // nothing would pass.
    manager.SetGravity(Vector3f(0, 1, 0));
    manager.SetBounceThreshold(9.0f);
    manager.SetSolverIterationCount(40);
    manager.SetSleepThreshold(0.5f);
    ASSERT_TRUE(manager.IgnoreLayerCollision(2, 9, true));
    manager.Reset();
    EXPECT_EQ(manager.GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(manager.GetBounceThreshold(), 2.0f);
    EXPECT_EQ(manager.GetSolverIterationCount(), 6);
    // Kept: rows that exist keep their bits, the other settings their values.
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(2, 9));
    EXPECT_EQ(manager.GetSleepThreshold(), 0.5f);
    EXPECT_EQ(manager.GetLayerCollisionMatrix().size(), 32u);
}

TEST_F(PhysicsManagerTest, SolverIterationsAreClampedToOneThroughHundred)
{
    PhysicsManager& manager = Fresh();
    // Both limits, their outer neighbours 0 and 101, and values far outside. Clamping is
    // idempotent, so the order of the cases does not matter.
    const std::pair<int, int> cases[] = {{0, 1}, {-7, 1}, {1, 1}, {6, 6}, {100, 100}, {101, 100}, {1000, 100}};
    for (auto [in, out] : cases)
    {
        manager.SetSolverIterationCount(in);
        EXPECT_EQ(manager.GetSolverIterationCount(), out) << in;
    }
}

TEST_F(PhysicsManagerTest, DefaultContactOffsetKeepsTheLastValidValue)
{
    PhysicsManager& manager = Fresh();
    LogCapture log;
    // The first refusal leaves the default 0.01. After 0.05 is accepted, the two later refusals
    // must leave 0.05, not fall back to the default.
    manager.SetDefaultContactOffset(0.0f);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    manager.SetDefaultContactOffset(0.05f);
    manager.SetDefaultContactOffset(-2.0f);
    manager.SetDefaultContactOffset(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.05f);
    // Three refused calls give three messages; the accepted 0.05 logs nothing.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(3, "The default contact offset must be greater than zero"));
}

TEST_F(PhysicsManagerTest, GravityCountsAsChangedOnlyWhenAComponentDiffers)
{
    PhysicsManager& manager = Fresh();
    EXPECT_FALSE(manager.SetGravity(Vector3f(0.0f, -9.81f, 0.0f)));
    // The return value tells whether the setting changed, and 0.001 in a single component is
    // enough.
    EXPECT_TRUE(manager.SetGravity(Vector3f(0.0f, -9.81f, 0.001f)));
    EXPECT_EQ(manager.GetGravity(), Vector3f(0.0f, -9.81f, 0.001f));
    EXPECT_FALSE(manager.SetGravity(Vector3f(0.0f, -9.81f, 0.001f)));
}

TEST_F(PhysicsManagerTest, LayerMatrixCalls)
{
    PhysicsManager& manager = Fresh();
    const std::string layerError = "layer numbers must be between 0 and 31";
    // The calls run in order on one manager and build on each other: {7, 3} changes nothing
    // because {3, 7} already set the pair, and {3, 7, false} then clears it again.
    struct Call
    {
        int a, b;
        bool ignore;
        bool changes;
        bool error;
    } calls[] = {
        {5, 5, true, true, false},  {5, 5, true, false, false}, {3, 7, true, true, false},  {7, 3, true, false, false},
        {32, 0, true, false, true}, {0, -1, true, false, true}, {3, 7, false, true, false}, {31, 0, true, true, false},
    };
    for (const Call& call : calls)
    {
        SCOPED_TRACE(testing::Message() << call.a << " " << call.b << " " << call.ignore);
        // A copy, so that the comparison after the call sees the old rows.
        const std::vector<uint32_t> before = manager.GetLayerCollisionMatrix();
        LogCapture log;
        EXPECT_EQ(manager.IgnoreLayerCollision(call.a, call.b, call.ignore), call.changes);
        EXPECT_EQ(log.Messages(LogType_Error), call.error ? std::vector<std::string>{layerError} : std::vector<std::string>{});
        if (!call.changes)
        {
            EXPECT_EQ(manager.GetLayerCollisionMatrix(), before);
        }
        else
        {
            EXPECT_EQ(manager.GetIgnoreLayerCollision(call.a, call.b), call.ignore);
            EXPECT_EQ(manager.GetIgnoreLayerCollision(call.b, call.a), call.ignore);
            EXPECT_EQ(manager.LayersCollide(call.b, call.a), !call.ignore);
        }
    }
    const auto& matrix = manager.GetLayerCollisionMatrix();
    // What the sequence leaves: layer 5 ignores itself, the pair 31 and 0 is cleared in both rows,
    // and row 3 is full again because its pair with 7 was restored.
    EXPECT_EQ(matrix[5], ~(1u << 5));
    EXPECT_EQ(matrix[31], ~1u);
    EXPECT_EQ(matrix[0], ~(1u << 31));
    EXPECT_EQ(matrix[3], kAll);

    LogCapture log;
    // A query with a bad layer answers "not ignored" and logs, so false alone does not show that
    // the layers were valid.
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(-1, 0));
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(0, 32));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(2, layerError));
}

TEST_F(PhysicsManagerTest, InterpolationFractionIsClampedToTheFixedStep)
{
    // The fraction is (time - fixedTime) / delta, held to 0..1: 0.05 / 0.02 = 2.5 becomes 1, and
    // -0.01 / 0.02 becomes 0. A zero step must give 0 rather than 0 / 0. Near 100000 neighbouring
    // floats are 0.0078125 apart, so 0.001 vanishes.
    struct Case
    {
        double time, fixedTime;
        float delta;
        float expected;
    } cases[] = {
        {1.01, 1.0, 0.02f, float((double(float(1.01)) - 1.0) / double(0.02f))},
        {1.0, 1.0, 0.02f, 0.0f},
        {1.05, 1.0, 0.02f, 1.0f},
        {0.99, 1.0, 0.02f, 0.0f},
        {2.0, 2.0, 0.0f, 0.0f},
        // Single precision first: the two times round to the same float.
        {100000.001, 100000.0, 0.02f, 0.0f},
    };
    for (const Case& c : cases)
    {
        float offset = -1.0f;
        EXPECT_EQ(PhysicsManager::InterpolationFraction(c.time, c.fixedTime, c.delta, &offset), c.expected) << c.time;
        // The offset is the difference before clamping: about -0.01 for 0.99, where the fraction
        // is 0. The starting value of -1 shows whether it was written at all.
        EXPECT_EQ(offset, float(double(float(c.time)) - double(float(c.fixedTime))));
    }
}

TEST_F(PhysicsManagerTest, NestedBodiesBeyondTheLastBucketLogAndStillFollowTheirParents)
{
    PhysicsManager& manager = Fresh();
    constexpr int kLevels = 70;
    // Deriving from ListElement lets the buckets link the body itself, and makes the cast back
    // from a list entry valid.
    struct Body : ListElement
    {
        int depth = 0;
    };
    // Sized once and never grown: the buckets link these very elements, and a reallocation would
    // move them.
    std::vector<Body> bodies(kLevels);
    LogCapture log;
    // Children first, so that order could only come from the buckets.
    for (int depth = kLevels - 1; depth >= 0; --depth)
    {
        bodies[size_t(depth)].depth = depth;
        manager.AddToDepthBucket(bodies[size_t(depth)], depth);
    }
    // Depths 63 to 69 log, seven in all, so depth 63 already counts as too deep although it is the
    // first to land in the last bucket.
    EXPECT_EQ(
        log.Messages(LogType_Error),
        std::vector<std::string>(kLevels - 63, "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    std::vector<int> order;
    for (int b = 0; b < kRigidbodyDepthBuckets; ++b)
    {
        ListHead& bucket = manager.GetDepthBucket(b);
        for (ListElement* e = bucket.begin(); e != bucket.end(); e = e->GetNext())
            order.push_back(static_cast<Body*>(e)->depth);
    }
    ASSERT_EQ(order.size(), size_t(kLevels));
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    // The last bucket holds the deep ones in the order they entered it.
    EXPECT_EQ(std::vector<int>(order.begin() + 63, order.end()), (std::vector<int>{69, 68, 67, 66, 65, 64, 63}));
    // Moving a body takes it out of its old bucket.
    manager.AddToDepthBucket(bodies[2], 0);
    // Bucket 0 already held the body of depth 0, so the moved one comes second. Its own depth
    // field still reads 2; only its bucket changed.
    EXPECT_EQ(static_cast<Body*>(manager.GetDepthBucket(0).begin()->GetNext())->depth, 2);
    EXPECT_TRUE(manager.GetDepthBucket(2).empty());
    // Afterwards no body may still be linked, wherever it was filed, including the moved one and
    // those in the last bucket.
    manager.MainThreadCleanup();
    for (const Body& body : bodies)
        EXPECT_FALSE(body.IsInList());
}
