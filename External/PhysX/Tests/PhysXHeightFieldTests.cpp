// Height fields: samples, stored description fields, the split of each
// cell, and edits reaching every shape built on the field.
#include "External/PhysX/PxBulletInternal.h"
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxSceneQuery.h"
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using physx::PxHeightFieldDesc;
using physx::PxHeightFieldSample;
using physx::PxU32;
using physx::PxU8;
using physx::PxVec3;

// rows × columns heights, row after row, all with the same tessellation.
struct SampleTable
{
    // Surface and Desc rely on samples holding rows times columns entries, with sample (r, c) at r
    // * columns + c, so a test that fills the table by hand has to set all three.
    PxU32 rows = 0, columns = 0;
    std::vector<PxHeightFieldSample> samples;
    // Indices past an edge read the edge sample, so Surface may ask for r + 1 and c + 1 on the
    // last row or column. The table must not be empty, or the upper bound becomes -1.
    float At(int r, int c) const
    {
        r = std::clamp(r, 0, static_cast<int>(rows) - 1);
        c = std::clamp(c, 0, static_cast<int>(columns) - 1);
        return samples[static_cast<size_t>(r) * columns + static_cast<size_t>(c)].height;
    }
    // The surface over (row, column) in sample units: the cell split from
    // (r, c) to (r + 1, c + 1) when its sample has the flag, else the other
    // way.
    float Surface(float row, float column) const
    {
        // The casts cut towards zero, which gives the cell only for positions of zero or more. Row
        // 2.75 gives r = 2 and tr = 0.75.
        const int r = static_cast<int>(row), c = static_cast<int>(column);
        const float tr = row - static_cast<float>(r), tc = column - static_cast<float>(c);
        const float h00 = At(r, c), h10 = At(r + 1, c), h01 = At(r, c + 1), h11 = At(r + 1, c + 1);
        // Both triangles of a flagged cell share the diagonal from h00 to h11; tr > tc picks the
        // one through h10, otherwise the one through h01. With only h11 = 1000 the centre gives
        // 1000 * 0.5 = 500. The min keeps the index inside the vector for points on the last row
        // or column.
        if (samples[std::min<size_t>(static_cast<size_t>(r) * columns + c, samples.size() - 1)].tessFlag() != 0)
            return tr > tc ? h00 + (h10 - h00) * tr + (h11 - h10) * tc : h00 + (h01 - h00) * tc + (h11 - h01) * tr;
        // Here the diagonal joins h10 and h01, and the far triangle is measured back from h11.
        // With only h11 = 1000 the centre gives 1000 - 500 - 500 = 0.
        return tr + tc < 1.0f ? h00 + (h10 - h00) * tr + (h01 - h00) * tc : h11 + (h01 - h11) * (1.0f - tr) + (h10 - h11) * (1.0f - tc);
    }
    // The description points into this table's vector and owns nothing, so the table must stay
    // alive and unchanged while the field is being created from it.
    PxHeightFieldDesc Desc() const
    {
        PxHeightFieldDesc d;
        d.nbRows = rows;
        d.nbColumns = columns;
        d.samples.data = samples.data();
        d.samples.stride = sizeof(PxHeightFieldSample);
        d.thickness = -2.5f;
        d.convexEdgeThreshold = 4.0f;
        return d;
    }
};

SampleTable Hills(PxU32 rows, PxU32 columns, PxU8 (*flag)(PxU32, PxU32))
{
    SampleTable t;
    t.rows = rows;
    t.columns = columns;
    for (PxU32 r = 0; r < rows; ++r)
        for (PxU32 c = 0; c < columns; ++c)
        {
            PxHeightFieldSample s;
            // Repeatable heights from 0 to 2999, which fit PxI16 and stay under 1.5 world units.
            // Neighbours are uneven so that a wrong split shows: the first cell's corners are 0,
            // 1919, 2729 and 1679, which puts its centre at 839.5 when flagged and at 2324 when
            // not.
            s.height = static_cast<physx::PxI16>((r * 7919u + c * 104729u + r * c * 31u) % 3000u);
            // The split flag shares a byte with the first material index, so this sets the flag
            // and leaves that index 0.
            s.materialIndex0 = flag(r, c);
            s.materialIndex1 = 3;
            t.samples.push_back(s);
        }
    return t;
}

class PhysXHeightFields : public physxtest::LayerWorld
{
protected:
    // 2000 height steps make one world unit. The row and column scales differ, so a field with its
    // two axes swapped would not match the table.
    static constexpr float kHeightScale = 0.0005f, kRowScale = 1.5f, kColumnScale = 0.75f;

    // Sample (0, 0) lies at the given point, with rows along world x and columns along z. The
    // actor is entered in actors, so a test that releases it early must also take it out of that
    // list.
    physx::PxShape* AddField(physx::PxHeightField* field, const PxVec3& at)
    {
        physx::PxRigidStatic* actor = physics->createRigidStatic(physx::PxTransform(at));
        physx::PxShape* shape =
            actor->createShape(physx::PxHeightFieldGeometry(field, 0, kHeightScale, kRowScale, kColumnScale), *material);
        scene->addActor(*actor);
        actors.push_back(actor);
        return shape;
    }
    // Where a ray cast straight down at world (x, z) meets the scene, or NaN.
    float HitHeight(float x, float z)
    {
        // The ray covers y from 30 down to -30, so test surfaces have to stay in that range; the
        // highest one here is 17.5. The NaN of a miss fails EXPECT_NEAR, so a hole cannot pass for
        // a height.
        physx::PxRaycastBuffer hit;
        if (!physx::PxSceneRaycast(*scene, PxVec3(x, 30.0f, z), PxVec3(0, -1, 0), 60.0f, hit, physx::PxHitFlag::eDEFAULT,
                                   physx::PxQueryFilterData(), nullptr) ||
            !hit.hasBlock)
            return std::nanf("");
        return hit.block.position.y;
    }
    // Casts at a grid of points inside every cell and compares with the
    // table's surface.
    void ExpectSurface(const SampleTable& t, const PxVec3& origin)
    {
        // (0.75, 0.25) and (0.25, 0.75) lie on opposite sides of the flagged diagonal, (0.1, 0.8)
        // and (0.9, 0.3) on opposite sides of the other one. The centre is where the two diagonals
        // cross, and (0, 0) is the sample itself.
        static const float kInCell[][2] = {{0.5f, 0.5f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.1f, 0.8f}, {0.9f, 0.3f}, {0.0f, 0.0f}};
        for (PxU32 r = 0; r + 1 < t.rows; ++r)
            for (PxU32 c = 0; c + 1 < t.columns; ++c)
                for (const auto& f : kInCell)
                {
                    const float row = static_cast<float>(r) + f[0], column = static_cast<float>(c) + f[1];
                    const float expected = origin.y + t.Surface(row, column) * kHeightScale;
                    EXPECT_NEAR(HitHeight(origin.x + row * kRowScale, origin.z + column * kColumnScale), expected, 1e-4f)
                        << "cell " << r << "," << c << " at " << f[0] << "," << f[1];
                }
    }
};

PxU8 AllSplit(PxU32, PxU32) { return PxHeightFieldSample::kTessFlag; }
PxU8 NoneSplit(PxU32, PxU32) { return 0; }
PxU8 CheckerSplit(PxU32 r, PxU32 c) { return (r + c) % 2 == 0 ? PxHeightFieldSample::kTessFlag : 0; }
// One flagged cell among unflagged ones: a field that took a single split for the whole grid would
// fail here.
PxU8 FewSplit(PxU32 r, PxU32 c) { return r == 2 && c == 1 ? PxHeightFieldSample::kTessFlag : 0; }

TEST_F(PhysXHeightFields, RaysMeetTheSurfaceOfEachCellsSplit)
{
    struct Case
    {
        const char* name;
        PxU8 (*flag)(PxU32, PxU32);
    };
    const Case cases[] = {{"flag set", AllSplit}, {"flag clear", NoneSplit}, {"checkerboard", CheckerSplit}, {"one cell set", FewSplit}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SampleTable t = Hills(6, 5, c.flag);
        physx::PxHeightField* field = physics->createHeightField(t.Desc());
        ASSERT_NE(field, nullptr);
        physx::PxShape* shape = AddField(field, PxVec3(3.0f, -2.0f, 1.0f));
        ExpectSurface(t, PxVec3(3.0f, -2.0f, 1.0f));
        // Each case puts its field in the same place, so the old actor has to leave the scene
        // before the next rays are cast, and the list first so that no released pointer stays in
        // it.
        actors.erase(std::find(actors.begin(), actors.end(), shape->getActor()));
        shape->getActor()->release();
        field->release();
    }
}

// A cell whose only raised corner is (1, 1): the flagged split puts half of
// it at the cell's centre, the other split none.
TEST_F(PhysXHeightFields, TheFlagChoosesTheDiagonalFromTheFirstToTheOppositeCorner)
{
    SampleTable t;
    t.rows = t.columns = 2;
    t.samples.resize(4);
    // Entry 3 is sample (1, 1) in a table two columns wide. 1000 steps are 0.5 world units, so the
    // flagged diagonal passes the centre at 0.25.
    t.samples[3].height = 1000;
    for (auto& s : t.samples)
        s.materialIndex0 = PxHeightFieldSample::kTessFlag;
    physx::PxHeightField* field = physics->createHeightField(t.Desc());
    ASSERT_NE(field, nullptr);
    AddField(field, PxVec3(0, 0, 0));
    EXPECT_NEAR(HitHeight(0.5f * kRowScale, 0.5f * kColumnScale), 0.25f, 1e-4f);
    // With tr > tc only tc carries the raised corner: 1000 * 0.25 steps are 0.125 units. The
    // unflagged split would give 0, as this point lies on its diagonal between two zero corners.
    EXPECT_NEAR(HitHeight(0.75f * kRowScale, 0.25f * kColumnScale), 0.125f, 1e-4f);
    EXPECT_NEAR(HitHeight(0.25f * kRowScale, 0.75f * kColumnScale), 0.125f, 1e-4f);
    field->release();
}

// A sphere dropped into a cell whose one raised corner makes the two splits
// differ comes to rest on the split its flag chose.
TEST_F(PhysXHeightFields, BodiesRestOnTheSurfaceOfTheCellsSplit)
{
    struct Case
    {
        const char* name;
        PxU8 flag;
    };
    const Case cases[] = {{"flag set", PxHeightFieldSample::kTessFlag}, {"flag clear", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 3 × 3 cells of 4 world units; the centre cell's corner (2, 2) is
        // raised by 2 units.
        SampleTable t;
        t.rows = t.columns = 4;
        t.samples.resize(16);
        for (auto& sample : t.samples)
            sample.materialIndex0 = c.flag;
        t.samples[2 * 4 + 2].height = 4000;
        physx::PxHeightField* field = physics->createHeightField(t.Desc());
        ASSERT_NE(field, nullptr);
        physx::PxRigidStatic* ground = physics->createRigidStatic(physx::PxTransform(PxVec3(0, 0, 0)));
        ground->createShape(physx::PxHeightFieldGeometry(field, 0, 0.0005f, 4.0f, 4.0f), *material);
        scene->addActor(*ground);
        actors.push_back(ground);
        // Above the cell's centre: on the flagged split the surface there is
        // 1 unit high (half the raised corner), on the other 0.
        const float radius = 0.05f;
        // The centre cell spans 4 to 8 in x and z, so (6, 6) is its middle. The ball starts with
        // its centre 0.5 above the flagged surface or 1.5 above the other.
        physx::PxRigidDynamic* ball = AddDynamic(PxVec3(6.0f, 1.5f, 6.0f), physx::PxSphereGeometry(radius));
        for (int i = 0; i < 150; ++i)
            Step(1.0f / 60.0f);
        const PxVec3 p = ball->getGlobalPose().p;
        // It may roll down the slope; the surface below it is what counts.
        const float below = t.Surface(p.x / 4.0f, p.z / 4.0f) * 0.0005f;
        // On a slope the ball's centre stands more than its radius above the point straight below
        // it: for a rise of 2 over 4 units that is about 0.056 instead of 0.05, which the
        // tolerance has to cover.
        EXPECT_NEAR(p.y - radius, below, 0.03f) << p.x << "," << p.y << "," << p.z;
        field->release();
        for (physx::PxActor* a : actors)
            a->release();
        actors.clear();
    }
}

TEST_F(PhysXHeightFields, KeepTheDescriptionsFieldsAndBothMaterialIndices)
{
    const SampleTable t = Hills(3, 4, AllSplit);
    physx::PxHeightField* field = physics->createHeightField(t.Desc());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getNbColumns(), 4u);
    EXPECT_EQ(field->getThickness(), -2.5f);
    EXPECT_EQ(field->getConvexEdgeThreshold(), 4.0f);
    // Row 2, column 1 of a table four columns wide is entry 2 * 4 + 1 = 9.
    EXPECT_EQ(field->getSample(2, 1).height, t.samples[9].height);
    // The byte comes back whole: the flag in its top bit and material index 0 below it.
    EXPECT_EQ(field->getSample(2, 1).materialIndex0, 0x80);
    EXPECT_EQ(field->getSample(2, 1).materialIndex1, 3);
    std::vector<PxHeightFieldSample> saved(12);
    // The room is passed in bytes, but the result counts samples: 12.
    EXPECT_EQ(field->saveCells(saved.data(), 12 * sizeof(PxHeightFieldSample)), 12u);
    EXPECT_EQ(saved[7].height, t.samples[7].height);
    field->release();
}

TEST_F(PhysXHeightFields, AdmitEveryTerrainSizeAndRefuseOthers)
{
    struct Case
    {
        PxU32 rows, columns;
        float thickness;
        bool made;
    };
    // 4097 samples a side is the largest size accepted and 2 the smallest, since a single row
    // makes no cell. The last case has a good size and fails on its thickness alone.
    const Case cases[] = {
        {4097, 4097, -1.0f, true}, {2, 2, -1.0f, true}, {4098, 33, -1.0f, false}, {1, 33, -1.0f, false}, {33, 33, NAN, false},
    };
    // One buffer serves all cases, sized for the larger of the two big grids, so refused
    // descriptions also point at enough samples.
    std::vector<PxHeightFieldSample> samples(static_cast<size_t>(4098) * 33 > 4097u * 4097u ? 4098u * 33u : 4097u * 4097u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.columns);
        PxHeightFieldDesc d;
        d.nbRows = c.rows;
        d.nbColumns = c.columns;
        d.samples.data = samples.data();
        d.samples.stride = 4;
        d.thickness = c.thickness;
        physx::PxHeightField* field = physics->createHeightField(d);
        EXPECT_EQ(field != nullptr, c.made);
        if (field != nullptr)
            field->release();
    }
    // Refused descriptions must leave no field behind, and releasing an unused field must drop it
    // from the count at once.
    EXPECT_EQ(physics->getNbHeightFields(), 0u);
}

// The edit raises a block above the field's old highest sample; both shapes
// built on the field follow it.
TEST_F(PhysXHeightFields, ModifiedSamplesReachEveryShapeOnTheField)
{
    SampleTable t = Hills(7, 6, AllSplit);
    physx::PxHeightField* field = physics->createHeightField(t.Desc());
    ASSERT_NE(field, nullptr);
    // Each field covers 9 by 3.75 units, so the two shapes stand clear of each other and a ray
    // meets only one of them.
    const PxVec3 first(0, 0, 0), second(40.0f, 5.0f, -20.0f);
    AddField(field, first);
    AddField(field, second);
    ExpectSurface(t, first);

    // 3 rows × 2 columns at row 2, column 3.
    std::vector<PxHeightFieldSample> block(6);
    for (size_t i = 0; i < block.size(); ++i)
    {
        block[i].height = static_cast<physx::PxI16>(20000 + 1000 * i);
        block[i].materialIndex0 = PxHeightFieldSample::kTessFlag;
    }
    PxHeightFieldDesc sub;
    sub.nbRows = 3;
    sub.nbColumns = 2;
    sub.samples.data = block.data();
    sub.samples.stride = sizeof(PxHeightFieldSample);
    // The column comes before the row in this call, the reverse of getSample(row, column).
    ASSERT_TRUE(field->modifySamples(3, 2, sub, false));
    // Makes the same edit in the table, so that ExpectSurface compares with the new heights,
    // including the cells that only border the block.
    for (PxU32 r = 0; r < 3; ++r)
        for (PxU32 c = 0; c < 2; ++c)
            t.samples[(2 + r) * t.columns + 3 + c] = block[r * 2 + c];
    EXPECT_EQ(field->getSample(4, 4).height, block[5].height);
    ExpectSurface(t, first);
    ExpectSurface(t, second);
    field->release();
}

// Edits reach the shape in place: the same solver shape, actor, flags and
// filter data, for a block inside the old height range, above it and on the
// border, and for an edit that changes one cell's split.
TEST_F(PhysXHeightFields, EditsUpdateTheShapeInPlace)
{
    struct Case
    {
        const char* name;
        PxU32 row, column, rows, columns;
        physx::PxI16 height;
        PxU8 flag;
    };
    const Case cases[] = {
        {"one sample, lower", 3, 2, 1, 1, 10, PxHeightFieldSample::kTessFlag},
        {"corner block, above the old highest", 0, 0, 3, 2, 25000, PxHeightFieldSample::kTessFlag},
        {"far corner, below the old lowest", 5, 4, 2, 2, -3000, PxHeightFieldSample::kTessFlag},
        {"whole field", 0, 0, 7, 6, 1234, PxHeightFieldSample::kTessFlag},
        {"one cell's split cleared", 2, 2, 1, 1, 500, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleTable t = Hills(7, 6, AllSplit);
        physx::PxHeightField* field = physics->createHeightField(t.Desc());
        ASSERT_NE(field, nullptr);
        const PxVec3 at(2.0f, 1.0f, -3.0f);
        physx::PxShape* shape = AddField(field, at);
        shape->setSimulationFilterData(physx::PxFilterData(5, 6, 7, 8));
        shape->setQueryFilterData(physx::PxFilterData(1, 2, 3, 4));
        const physx::PxU32 flags = shape->getFlags();
        // Kept only to compare addresses after the edit; it is not followed.
        const btCollisionShape* solver = physx::PxLayerAccess::Bullet(*shape)->shape.get();
        // Checked before the edit as well, so that a mismatch afterwards can be put down to the
        // edit.
        ExpectSurface(t, at);

        std::vector<PxHeightFieldSample> block(size_t(c.rows) * c.columns);
        for (PxHeightFieldSample& s : block)
        {
            s.height = c.height;
            s.materialIndex0 = c.flag;
        }
        PxHeightFieldDesc sub;
        sub.nbRows = c.rows;
        sub.nbColumns = c.columns;
        sub.samples.data = block.data();
        ASSERT_TRUE(field->modifySamples(static_cast<physx::PxI32>(c.column), static_cast<physx::PxI32>(c.row), sub));
        for (PxU32 r = 0; r < c.rows; ++r)
            for (PxU32 k = 0; k < c.columns; ++k)
                t.samples[(c.row + r) * t.columns + c.column + k] = block[0];

        EXPECT_EQ(shape->getActor(), actors.back());
        EXPECT_EQ(shape->getFlags(), flags);
        EXPECT_EQ(shape->getSimulationFilterData().word2, 7u);
        EXPECT_EQ(shape->getQueryFilterData().word3, 4u);
        // The case that clears a split is not held to the same solver shape; there only the
        // surface, actor, flags and filter data have to match.
        if (c.flag != 0)
        {
            EXPECT_EQ(physx::PxLayerAccess::Bullet(*shape)->shape.get(), solver);
        }
        ExpectSurface(t, at);
        actors.pop_back();
        shape->getActor()->release();
        field->release();
    }
}

// A ball asleep on the field wakes when the ground under it drops and comes
// to rest on the new surface; an edit while the scene steps is refused.
TEST_F(PhysXHeightFields, ABallAsleepOnAnEditedBlockFollowsItAndMidStepEditsAreRefused)
{
    SampleTable t = Hills(9, 9, AllSplit);
    for (PxHeightFieldSample& s : t.samples)
        s.height = 4000; // 2 up
    physx::PxHeightField* field = physics->createHeightField(t.Desc());
    ASSERT_NE(field, nullptr);
    AddField(field, PxVec3(0, 0, 0));
    // Over the middle of the grid: rows and columns 3 to 5.
    const PxVec3 middle(4.0f * kRowScale, 2.0f + 0.5f, 4.0f * kColumnScale);
    physx::PxRigidDynamic* ball = AddDynamic(middle, physx::PxSphereGeometry(0.5f));
    for (int i = 0; i < 100; ++i)
        Step();
    ball->putToSleep();
    ASSERT_TRUE(ball->isSleeping());
    EXPECT_NEAR(ball->getGlobalPose().p.y, 2.5f, 0.05f);

    // The block covers rows and columns 2 to 6, a flat floor 6 by 3 units around the ball at
    // sample (4, 4), wide enough for its radius of 0.5.
    std::vector<PxHeightFieldSample> block(size_t(5) * 5);
    for (PxHeightFieldSample& s : block)
    {
        s.height = 2000; // 1 up
        s.materialIndex0 = PxHeightFieldSample::kTessFlag;
    }
    PxHeightFieldDesc sub;
    sub.nbRows = sub.nbColumns = 5;
    sub.samples.data = block.data();

    // The task holds the step open: the edit below falls between simulate and fetchResults, and
    // has to fail with one error and leave the samples as they were.
    physxtest::CompletionTask done;
    done.setContinuation(*scene->getTaskManager(), nullptr);
    ASSERT_TRUE(scene->simulate(0.02f, &done));
    const size_t before = errors.count();
    EXPECT_FALSE(field->modifySamples(2, 2, sub));
    EXPECT_EQ(errors.count(), before + 1);
    EXPECT_EQ(field->getSample(4, 4).height, 4000);
    // Gives up the test's own reference, without which the task could not run and the loop below
    // would not reach its end.
    done.removeReference();
    while (!done.done.load())
        ASSERT_TRUE(dispatcher.RunOne());
    ASSERT_TRUE(scene->fetchResults(true));

    ASSERT_TRUE(field->modifySamples(2, 2, sub));
    // The edit itself must wake the ball, as no step has run since. A sleeping ball would stay
    // hanging at 2.5 over ground now at 1.
    EXPECT_FALSE(ball->isSleeping());
    // Beside the ball, which a ray down its middle would meet.
    EXPECT_NEAR(HitHeight(middle.x - 1.0f, middle.z), 1.0f, 1e-3f);
    for (int i = 0; i < 150; ++i)
        Step();
    const PxVec3 p = ball->getGlobalPose().p;
    EXPECT_NEAR(p.y, 1.5f, 0.05f);
    EXPECT_NEAR(p.x, middle.x, 0.05f);
    EXPECT_NEAR(p.z, middle.z, 0.05f);
    field->release();
}

TEST_F(PhysXHeightFields, ModifyDropsThePartOutsideAndRefusesAnEmptyBlock)
{
    SampleTable t = Hills(4, 4, AllSplit);
    physx::PxHeightField* field = physics->createHeightField(t.Desc());
    ASSERT_NE(field, nullptr);
    std::vector<PxHeightFieldSample> block(4);
    for (auto& s : block)
        s.height = 77;
    PxHeightFieldDesc sub;
    sub.nbRows = sub.nbColumns = 2;
    sub.samples.data = block.data();
    // The block starts at column -1, row 3, and so covers columns -1 and 0 and rows 3 and 4. Only
    // sample (3, 0) lies on the 4 by 4 field, and the call still succeeds.
    ASSERT_TRUE(field->modifySamples(-1, 3, sub));
    for (PxU32 r = 0; r < 4; ++r)
        for (PxU32 c = 0; c < 4; ++c)
            EXPECT_EQ(field->getSample(r, c).height, r == 3 && c == 0 ? 77 : t.samples[r * 4 + c].height) << r << "," << c;
    sub.nbRows = 0;
    const size_t before = errors.count();
    EXPECT_FALSE(field->modifySamples(0, 0, sub));
    EXPECT_EQ(errors.count(), before + 1);
    EXPECT_EQ(errors.last(), "PxHeightField::modifySamples: the description is not valid");
    field->release();
}
} // namespace
