/*
 * Runs the avatar steps one at a time on fixture avatars and on a small hand-made skeleton.
 * AvatarRun owns the input, memory, workspace and output that the steps share: a step reads what
 * an earlier one left in the workspace or memory, so tests that call a step alone fill in those
 * fields first. Root motion, feet pivot and foot goals come first, then the copies between value
 * arrays and skeleton poses, and last the human chain of preparing, solving and writing to the
 * avatar skeleton.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/blobs/AvatarSteps.h"

namespace
{
// One animator's avatar blobs over a fixture constant.
struct AvatarRun
{
    // The allocator and the constant are borrowed and must outlive the run, which is why tests
    // destroy their fixture last or let the allocator be declared first.
    RuntimeAllocator& allocator;
    const AvatarConstant& constant;
    AvatarInput* input;
    AvatarMemory* memory;
    AvatarWorkspace* workspace;
    AvatarOutput* output;

    // The output is made for a hierarchy with root motion applied. That gives generic avatars a
    // motion output too, but leaves them without a skeleton pose and human poses.
    AvatarRun(const AvatarConstant& c, RuntimeAllocator& a)
        : allocator(a)
        , constant(c)
        , input(CreateAvatarInput(a))
        , memory(CreateAvatarMemory(a))
        , workspace(CreateAvatarWorkspace(c, a))
        , output(CreateAvatarOutput(c, true, true, a))
    {
    }
    ~AvatarRun()
    {
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarInput(input, allocator);
    }
    // Never null here, because the constructor asks for root motion.
    MotionOutput& Motion() { return *output->m_MotionOutput; }
    // For human avatars; a generic one has no human pose to take a goal from. Goal 0 is the left
    // foot and goal 1 the right.
    HumanGoal& Goal(int i) { return output->m_HumanPose->m_GoalArray[i]; }
};

// Sets the translation and leaves rotation and scale as a new xform has them.
math::xform At(float x, float y, float z)
{
    math::xform t;
    t.t = math::float4(x, y, z, 0);
    return t;
}
} // namespace

// The step compares the feet in the motion output with the goals. With both still, the weight
// becomes 0.5, replacing the remembered 0.9 as well as the 0.8 of the animation, and the pivot
// lies halfway between x -0.1 and 0.1, at 0.
TEST(AvatarSteps, StillFeetBalanceThePivotAndAPausedFrameKeepsIt)
{
    RuntimeAllocator allocator;
    AvatarFixture human = MakeFixtureHumanAvatar(false, allocator);
    AvatarRun run(*human.constant, allocator);
    run.input->m_DeltaTime = 0.1f;
    run.Motion().m_DeltaTime = 0.1f;
    run.Motion().m_PivotWeight = 0.8f;
    run.Motion().m_LeftFootX = At(-0.1f, 0, 0);
    run.Motion().m_RightFootX = At(0.1f, 0, 0);
    run.Goal(0).m_X = At(-0.1f, 0, 0);
    run.Goal(1).m_X = At(0.1f, 0, 0);
    run.memory->m_PivotWeight = 0.9f;
    AvatarFeetPivot(*human.constant, *run.input, *run.memory, *run.workspace, *run.output);
    EXPECT_FLOAT_EQ(run.memory->m_PivotWeight, 0.5f);
    EXPECT_NEAR(run.memory->m_Pivot.x, 0.0f, 1e-6f);

    // The right foot moves: the pivot leans to it, by f2.
    run.Goal(1).m_X = At(0.3f, 0, 0);
    AvatarFeetPivot(*human.constant, *run.input, *run.memory, *run.workspace, *run.output);
    EXPECT_NEAR(run.memory->m_PivotWeight, 0.1f, 1e-5f);

    // Paused: nothing measured per second changes.
    const float weight = run.memory->m_PivotWeight;
    const math::float4 pivot = run.memory->m_Pivot;
    run.input->m_DeltaTime = 0;
    run.Motion().m_DeltaTime = 0;
    // A large jump with no time passing: a speed computed from it would divide by zero.
    run.Goal(0).m_X = At(5, 0, 0);
    AvatarFeetPivot(*human.constant, *run.input, *run.memory, *run.workspace, *run.output);
    EXPECT_EQ(run.memory->m_PivotWeight, weight);
    EXPECT_EQ(run.memory->m_Pivot.x, pivot.x);
    // Catches an infinity or NaN from that division reaching the root.
    EXPECT_TRUE(std::isfinite(run.workspace->m_RootX.t.x));
    DestroyFixtureAvatar(human, allocator);
}

// A foot may move at most its animated speed times the frame time; slow feet are held in place and
// fast ones get double the allowance. Translation and rotation are limited separately.
TEST(AvatarSteps, StabilisedFeetMoveAtMostTheirAllowedSpeed)
{
    RuntimeAllocator allocator;
    AvatarFixture human = MakeFixtureHumanAvatar(false, allocator);
    // Radians per degree.
    const float deg = 0.017453292f;
    struct Case
    {
        const char* name;
        float speedT, speedQ;
        float step;    // metres along x this frame
        float turn;    // radians about y this frame
        float expectT; // metres kept
        float expectR; // radians kept
    };
    // The frame lasts 0.1 s. A speed of 0.5 allows 0.05 m, so a step of 0.01 passes and one of 0.5
    // is cut to 0.05. A speed of 2 is doubled to 4 and allows 0.4 m. At 200 degrees a second the
    // doubled rate allows 40 degrees, less than the 1 radian (about 57 degrees) asked for. Speeds
    // of 0.1 m or 10 degrees a second count as standing still.
    const Case cases[] = {
        {"slow foot held", 0.1f, 0, 0.5f, 0, 0, 0},
        {"allowed speed passes", 0.5f, 0, 0.01f, 0, 0.01f, 0},
        {"limited to its speed", 0.5f, 0, 0.5f, 0, 0.05f, 0},
        {"fast foot doubled", 2.0f, 0, 1.0f, 0, 0.4f, 0},
        {"ten degrees a second holds", 0, 10 * deg, 0, 0.5f, 0, 0},
        {"above a hundred doubled", 0, 200 * deg, 0, 1.0f, 0, 40 * deg},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        AvatarRun run(*human.constant, allocator);
        // With the first evaluation over, the goal is measured against the remembered foot, which
        // still has its start placement at the origin.
        run.memory->m_FirstEval = false;
        run.input->m_StabilizeFeet = true;
        run.input->m_DeltaTime = 0.1f;
        run.Motion().m_LeftFootSpeedT = k.speedT;
        run.Motion().m_LeftFootSpeedQ = k.speedQ;
        // Filled in by hand because no earlier step has run; with the root on the avatar, the goal
        // and the remembered foot can be compared directly.
        run.workspace->m_RootX = run.memory->m_AvatarX;
        run.Goal(0).m_X = At(k.step, 0, 0);
        // A turn about y as a quaternion holds the sine and cosine of half the angle.
        run.Goal(0).m_X.q = math::float4(0, std::sin(k.turn / 2), 0, std::cos(k.turn / 2));
        AvatarFootGoal(true, *human.constant, *run.input, *run.memory, *run.workspace, *run.output);
        EXPECT_NEAR(run.Goal(0).m_X.t.x, k.expectT, 1e-4f);
        // The inverse of the construction above: y = sin(a/2) and w = cos(a/2) give back a.
        EXPECT_NEAR(2 * std::atan2(run.Goal(0).m_X.q.y, run.Goal(0).m_X.q.w), k.expectR, 1e-3f);
        // A stabilised foot must be pulled fully to its goal.
        EXPECT_EQ(run.Goal(0).m_WeightT, 1.0f);
        // What is remembered is the limited placement, not the one asked for, so the next frame
        // continues from where the foot really is.
        EXPECT_NEAR(run.memory->m_LeftFootX.t.x, k.expectT, 1e-4f);
    }
    // A paused frame leaves the goal where the animation put it.
    AvatarRun paused(*human.constant, allocator);
    // The frame time keeps its start value here, unlike in the cases above.
    paused.memory->m_FirstEval = false;
    paused.input->m_StabilizeFeet = true;
    paused.Goal(0).m_X = At(0.5f, 0, 0);
    AvatarFootGoal(true, *human.constant, *paused.input, *paused.memory, *paused.workspace, *paused.output);
    EXPECT_FLOAT_EQ(paused.Goal(0).m_X.t.x, 0.5f);
    DestroyFixtureAvatar(human, allocator);
}

// Velocity times frame time moves the avatar: 2 * 0.5 = 1. For a human the human scale multiplies
// it, so a scale of 2 gives 2. The feet pivot does nothing to a generic avatar.
TEST(AvatarSteps, GenericAvatarsOnlyApplyUnscaledRootMotion)
{
    RuntimeAllocator allocator;
    AvatarFixture generic = MakeFixtureGenericAvatar(2, allocator);
    AvatarRun run(*generic.constant, allocator);
    run.Motion().m_DeltaTime = 0.5f;
    run.Motion().m_Velocity = math::float4(2, 0, 0, 0);
    run.input->m_DeltaTime = 0.5f;
    AvatarApplyRootMotion(*generic.constant, *run.input, *run.output, *run.memory, *run.workspace);
    EXPECT_FLOAT_EQ(run.memory->m_AvatarX.t.x, 1.0f);
    const float weight = run.memory->m_PivotWeight;
    AvatarFeetPivot(*generic.constant, *run.input, *run.memory, *run.workspace, *run.output);
    EXPECT_EQ(run.memory->m_PivotWeight, weight);
    // The root in the workspace keeps its start value even though the avatar itself has moved to x
    // = 1.
    EXPECT_EQ(run.workspace->m_RootX.t.x, 0.0f);

    AvatarFixture human = MakeFixtureHumanAvatar(false, allocator);
    // Set through the fixture's own human, which the constant refers to, and before the step reads
    // it.
    human.humanoid.human->m_Scale = 2.0f;
    AvatarRun scaled(*human.constant, allocator);
    scaled.Motion().m_DeltaTime = 0.5f;
    scaled.Motion().m_Velocity = math::float4(2, 0, 0, 0);
    AvatarApplyRootMotion(*human.constant, *scaled.input, *scaled.output, *scaled.memory, *scaled.workspace);
    EXPECT_FLOAT_EQ(scaled.memory->m_AvatarX.t.x, 2.0f);
    DestroyFixtureAvatar(human, allocator);
    DestroyFixtureAvatar(generic, allocator);
}

namespace
{
// A chain 0 <- 1 <- 2 <- 3 with a pose whose every part names its node.
struct ChainSkeleton
{
    // Declared before the poses on purpose: members are initialised in this order, and both poses
    // are sized from the skeleton.
    RuntimeAllocator& allocator;
    Skeleton* skeleton;
    SkeletonPose* fallback;
    SkeletonPose* pose;

    explicit ChainSkeleton(RuntimeAllocator& a)
        : allocator(a)
        , skeleton(CreateSkeleton(4, 0, a))
        , fallback(CreateSkeletonPose(*skeleton, a))
        , pose(CreateSkeletonPose(*skeleton, a))
    {
        for (SInt32 i = 0; i < 4; ++i)
        {
            // Node 0 gets -1, which marks the root.
            skeleton->m_Node.Get()[i].m_ParentId = i - 1;
            // The fallback carries the node number in t.x and s.z, so a transform taken from the
            // wrong node is noticed. The other pose is left for the tests to fill.
            math::xform& x = fallback->m_X.Get()[i];
            x.t = math::float4(float(i), 0, 0, 0);
            x.q = math::float4(0, 0, 0, 1);
            x.s = math::float4(1, 1, float(i), 1);
        }
    }
    ~ChainSkeleton()
    {
        DestroySkeletonPose(pose, allocator);
        DestroySkeletonPose(fallback, allocator);
        DestroySkeleton(skeleton, allocator);
    }
    // Refers to the pose being tested, not to the fallback.
    math::xform& At(int i) const { return pose->m_X.Get()[i]; }
};

// Two values of each transform kind, each naming its slot.
struct TwoOfEachValue
{
    // The value array below points at these members, so writes through it are visible here. It
    // also means the object must not be copied: the copy would still point at the first one's
    // arrays.
    math::float4 positions[2] = {math::float4(10, 0, 0, 0), math::float4(11, 0, 0, 0)};
    math::float4 rotations[2] = {math::float4(0, 1, 0, 0), math::float4(0, 0, 1, 0)};
    math::float4 scales[2] = {math::float4(2, 2, 2, 1), math::float4(3, 3, 3, 1)};
    ValueArray values;
    TwoOfEachValue()
    {
        values.m_PositionValues.Set(positions, 2);
        values.m_QuaternionValues.Set(rotations, 2);
        values.m_ScaleValues.Set(scales, 2);
    }
};

// Exact comparison, for values that are copied and never computed.
bool Same(const math::float4& a, const math::float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
} // namespace

TEST(AvatarValueSteps, ValuesReachTheSkeletonPoseWhereSlotsAreAndTheFallbackElsewhere)
{
    RuntimeAllocator allocator;
    ChainSkeleton chain(allocator);
    TwoOfEachValue v;
    // Each row gives the position, rotation and scale slot of one node, -1 meaning no slot. Node 1
    // takes its rotation from slot 0, its scale from slot 1 and its position from the fallback;
    // node 3 takes everything from the fallback.
    const SkeletonNodeValueSlots slots[4] = {{0, -1, -1}, {-1, 0, 1}, {1, 1, -1}, {-1, -1, -1}};
    // Node 2 belongs to the human here. Its transform is the business of the human pose, so the
    // step must not touch it.
    const SInt32 humanReverse[4] = {-1, -1, 0, -1};
    // A value found in neither the slots nor the fallback, so it shows where nothing was written.
    const math::float4 marker(-7, -7, -7, -7);
    struct Case
    {
        const SInt32* reverse;
        bool skipRoot;
        bool rootWritten;
        bool node2Written;
    } cases[] = {{nullptr, false, true, true}, {nullptr, true, false, true}, {humanReverse, false, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "skipRoot " << c.skipRoot << " human " << (c.reverse != nullptr));
        for (int i = 0; i < 4; ++i)
            chain.At(i).t = chain.At(i).q = chain.At(i).s = marker;
        ValueArrayToSkeletonPose(*chain.skeleton, *chain.fallback, v.values, slots, *chain.pose, c.reverse, c.skipRoot);
        EXPECT_TRUE(Same(chain.At(0).t, c.rootWritten ? v.positions[0] : marker));
        // The root has a position slot but no scale slot. When it is skipped, the fallback is not
        // written either.
        EXPECT_TRUE(Same(chain.At(0).s, c.rootWritten ? chain.fallback->m_X.Get()[0].s : marker));
        EXPECT_TRUE(Same(chain.At(1).t, chain.fallback->m_X.Get()[1].t));
        EXPECT_TRUE(Same(chain.At(1).q, v.rotations[0]));
        EXPECT_TRUE(Same(chain.At(1).s, v.scales[1]));
        EXPECT_TRUE(Same(chain.At(2).t, c.node2Written ? v.positions[1] : marker));
        EXPECT_TRUE(Same(chain.At(2).q, c.node2Written ? v.rotations[1] : marker));
        EXPECT_TRUE(Same(chain.At(3).s, chain.fallback->m_X.Get()[3].s));
    }
}

// The opposite direction, then the variants that walk from a node up through its parents. A chain
// includes its start node and ends before its stop node.
TEST(AvatarValueSteps, PosesGoBackIntoTheirSlotsAndChainsStopBelowTheirStopNode)
{
    RuntimeAllocator allocator;
    ChainSkeleton chain(allocator);
    for (int i = 0; i < 4; ++i)
        chain.At(i) = chain.fallback->m_X.Get()[i];
    TwoOfEachValue v;
    // Unlike the table of the test before, node 3 has scale slot 0, so both scale slots have a
    // source.
    const SkeletonNodeValueSlots slots[4] = {{0, -1, -1}, {-1, 0, 1}, {1, 1, -1}, {-1, -1, 0}};
    SkeletonPoseToValueArray(4, *chain.pose, slots, v.values);
    // Slot 0 held x = 10 and now holds 0, the position of node 0. This is also the value the chain
    // test further down expects to read back.
    EXPECT_TRUE(Same(v.positions[0], chain.At(0).t));
    EXPECT_TRUE(Same(v.positions[1], chain.At(2).t));
    EXPECT_TRUE(Same(v.rotations[0], chain.At(1).q));
    EXPECT_TRUE(Same(v.scales[0], chain.At(3).s));
    EXPECT_TRUE(Same(v.scales[1], chain.At(1).s));

    // Chains: rows map nodes to slot rows (node 3 has the row of node 0's
    // slots, so a write to node 3 shows in position slot 0).
    TwoOfEachValue w;
    const SInt32 rows[4] = {0, 1, -1, 0};
    // From node 3 up to node 1: nodes 3 and 2 are visited, and node 2 has no row. Node 3 uses row
    // 0, so its x of 3 replaces the 10 in position slot 0.
    SkeletonPoseToValueArrayChain(*chain.skeleton, *chain.pose, slots, rows, w.values, 3, 1);
    EXPECT_TRUE(Same(w.positions[0], chain.At(3).t)) << "node 3 is in the chain";
    // Node 1 would have written rotation slot 0, so the start value still being there shows the
    // walk ended before it.
    EXPECT_TRUE(Same(w.rotations[0], math::float4(0, 1, 0, 0))) << "the stop node is not";

    for (int i = 0; i < 4; ++i)
        chain.At(i).t = math::float4(-1, -1, -1, -1);
    ValueArrayToSkeletonPoseChain(*chain.skeleton, *chain.fallback, v.values, slots, rows, *chain.pose, 3, -1);
    EXPECT_TRUE(Same(chain.At(0).t, v.positions[0])) << "a stop of -1 runs to the root";
    // Node 1 has a row but no position slot in it, so it takes the fallback.
    EXPECT_TRUE(Same(chain.At(1).t, chain.fallback->m_X.Get()[1].t));
    EXPECT_TRUE(Same(chain.At(2).t, math::float4(-1, -1, -1, -1))) << "a node without a row is left alone";
    EXPECT_TRUE(Same(chain.At(3).t, v.positions[0]));

    // A parent cycle in damaged data ends the walk instead of hanging.
    chain.skeleton->m_Node.Get()[1].m_ParentId = 3;
    chain.At(3).t = math::float4(-1, -1, -1, -1);
    ValueArrayToSkeletonPoseChain(*chain.skeleton, *chain.fallback, v.values, slots, rows, *chain.pose, 3, -1);
    EXPECT_TRUE(Same(chain.At(3).t, v.positions[0]));
}

namespace
{
// For computed values. Each component is compared by itself, so a quaternion and its negation
// count as different although they turn the same way.
bool Near(const math::float4& a, const math::float4& b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance &&
           std::fabs(a.w - b.w) <= tolerance;
}
bool Near(const math::xform& a, const math::xform& b) { return Near(a.t, b.t) && Near(a.q, b.q) && Near(a.s, b.s); }
} // namespace

// The three human steps must return early for an avatar without a human: its output has no human
// pose to work on.
TEST(AvatarHumanSteps, AGenericAvatarIsLeftAlone)
{
    RuntimeAllocator allocator;
    AvatarFixture generic = MakeFixtureGenericAvatar(-1, allocator);
    AvatarRun run(*generic.constant, allocator);
    run.memory->m_LeftFootX = At(1, 2, 3);
    // Switched on so that the steps cannot be idle merely because foot goals are off.
    run.input->m_FootGoalsEnabled = true;
    AvatarPrepareHumanPose(*generic.constant, *run.input, *run.output, *run.memory, *run.workspace, true);
    AvatarSolveIK(*generic.constant, *run.input, *run.output, *run.memory, *run.workspace, true);
    AvatarHumanToSkeletonPose(*generic.constant, *run.input, *run.output, *run.memory, *run.workspace);
    EXPECT_TRUE(Near(run.memory->m_LeftFootX, At(1, 2, 3)));
    // Still as the memory was created, so nothing was remembered for the right foot.
    EXPECT_TRUE(Near(run.memory->m_RightFootX, math::xform()));
    DestroyFixtureAvatar(generic, allocator);
}

// Runs all four combinations of foot goals and keeping the pose, each on new blobs, because the
// step overwrites the weights it is tested on.
TEST(AvatarHumanSteps, PreparingClearsTheWeightsAndSetsTheFootGoalsOnlyWhenEnabled)
{
    RuntimeAllocator allocator;
    AvatarFixture human = MakeFixtureHumanAvatar(false, allocator);
    for (bool footGoals : {false, true})
        for (bool keep : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "foot goals " << footGoals << " keep " << keep);
            AvatarRun run(*human.constant, allocator);
            run.input->m_FootGoalsEnabled = footGoals;
            run.input->m_DeltaTime = 0.1f;
            HumanPose& pose = *run.output->m_HumanPose;
            // Neither 0 nor 1, so both clearing and setting a weight can be seen.
            for (int g = 0; g < human::kLastGoal; ++g)
                run.Goal(g).m_WeightT = run.Goal(g).m_WeightR = run.Goal(g).m_HintWeightT = 0.7f;
            pose.m_LookAtWeight = math::float4(1, 1, 1, 1);
            pose.m_DoFArray[3] = 0.25f;
            // Differs from the 0.25 of the output's pose, so the check at the end can tell which
            // pose survived.
            run.output->m_EvaluatedHumanPose->m_DoFArray[3] = -0.5f;
            AvatarPrepareHumanPose(*human.constant, *run.input, *run.output, *run.memory, *run.workspace, keep);
            for (int g = 0; g < human::kLastGoal; ++g)
            {
                // Goals 0 and 1 are the feet and go to full weight when enabled; the others are 0
                // in every combination. Hint weights are cleared for the feet too.
                const float expected = footGoals && g < 2 ? 1.0f : 0.0f;
                EXPECT_EQ(run.Goal(g).m_WeightT, expected) << g;
                EXPECT_EQ(run.Goal(g).m_WeightR, expected) << g;
                EXPECT_EQ(run.Goal(g).m_HintWeightT, 0.0f) << g;
            }
            EXPECT_TRUE(Near(pose.m_LookAtWeight, math::float4(0, 0, 0, 0)));
            // Kept: the output's pose becomes the evaluated one; else the
            // evaluated pose stays as the evaluation left it.
            EXPECT_EQ(run.output->m_EvaluatedHumanPose->m_DoFArray[3], keep ? 0.25f : -0.5f);
        }
    DestroyFixtureAvatar(human, allocator);
}

// Three solves on the same run, each depending on the state left by the one before: no weights and
// no first pass, then the first pass, then one weighted goal.
TEST(AvatarHumanSteps, SolvingRemembersTheFeetTakesHintsOnTheFirstPassAndClearsTheWeights)
{
    RuntimeAllocator allocator;
    AvatarFixture human = MakeFixtureHumanAvatar(false, allocator);
    AvatarRun run(*human.constant, allocator);
    // Must come before solving: it clears the weights and prepares the local human pose in the
    // workspace that the solver starts from.
    AvatarPrepareHumanPose(*human.constant, *run.input, *run.output, *run.memory, *run.workspace, true);
    const Human& h = *human.constant->m_Human;
    run.Goal(0).m_X = At(0.1f, 0.2f, 0.3f);
    run.Goal(1).m_X = At(-0.1f, 0.2f, 0.3f);
    const math::float4 marker(9, 9, 9, 9);
    for (int g = 0; g < human::kLastGoal; ++g)
        run.Goal(g).m_HintT = marker;

    // No weight and no first pass: no pose is computed, no hint taken.
    run.workspace->m_HumanGlobalPose->m_X.Get()[1].t = marker;
    AvatarSolveIK(*human.constant, *run.input, *run.output, *run.memory, *run.workspace, false);
    EXPECT_TRUE(Near(run.workspace->m_HumanGlobalPose->m_X.Get()[1].t, marker));
    EXPECT_TRUE(Near(run.Goal(2).m_HintT, marker));
    // The feet are remembered even when there is nothing to solve.
    EXPECT_TRUE(Near(run.memory->m_LeftFootX, At(0.1f, 0.2f, 0.3f)));
    EXPECT_TRUE(Near(run.memory->m_RightFootX, At(-0.1f, 0.2f, 0.3f)));

    // The first pass: hints from the current pose's globals.
    SkeletonPose* expectedGlobal = CreateSkeletonPose(*h.m_Skeleton, allocator);
    SkeletonPose& local = *run.workspace->m_HumanLocalPose;
    // The root of the local pose comes from the human pose of the output; without it the globals
    // would start from a different place.
    local.m_X.Get()[0] = run.output->m_HumanPose->m_RootX;
    SkeletonPoseComputeGlobal(*h.m_Skeleton, local, *expectedGlobal);
    AvatarSolveIK(*human.constant, *run.input, *run.output, *run.memory, *run.workspace, true);
    for (int g = 0; g < human::kLastGoal; ++g)
        EXPECT_TRUE(Near(run.Goal(g).m_HintT, GetHintPosition(h, *expectedGlobal, g))) << g;
    DestroySkeletonPose(expectedGlobal, allocator);

    // A weighted goal is solved toward and its weight cleared afterwards.
    run.Goal(2).m_WeightT = 1;
    run.Goal(2).m_X = At(0.5f, 1.0f, 0.4f);
    // This is not the first pass, so the weight alone is what gives the solver work.
    AvatarSolveIK(*human.constant, *run.input, *run.output, *run.memory, *run.workspace, false);
    EXPECT_EQ(run.Goal(2).m_WeightT, 0.0f);
    DestroyFixtureAvatar(human, allocator);
}

// Prepares a human pose, writes it to the avatar skeleton and compares the result with three
// sources: the avatar placement for node 0, the stored pose for nodes outside the human, and the
// workspace for human nodes.
TEST(AvatarHumanSteps, TheHumanPoseLandsOnTheAvatarSkeletonBelowTheAvatarRoot)
{
    RuntimeAllocator allocator;
    AvatarFixture human = MakeFixtureHumanAvatar(false, allocator);
    const AvatarConstant& c = *human.constant;
    AvatarRun run(c, allocator);
    // Away from the origin, so that the placement of node 0 can be told from a default transform.
    run.memory->m_AvatarX = At(5, 0, 0);
    AvatarPrepareHumanPose(c, *run.input, *run.output, *run.memory, *run.workspace, true);
    AvatarHumanToSkeletonPose(c, *run.input, *run.output, *run.memory, *run.workspace);
    const math::xform* out = run.output->m_SkeletonPose->m_X.Get();
    const math::xform* stored = c.m_AvatarSkeletonPose->m_X.Get();
    // The step leaves the transforms it hands out in this workspace pose, in human node order.
    const math::xform* twisted = run.workspace->m_HumanGlobalPose->m_X.Get();
    const SInt32* indices = c.m_HumanSkeletonIndexArray.Get();
    const SInt32* reverse = c.m_HumanSkeletonReverseIndexArray.Get();
    // The avatar node that carries the human root.
    const SInt32 r = indices[0];
    ASSERT_GT(r, 0) << "the fixture's human root sits below the avatar root";
    EXPECT_TRUE(Near(out[0], run.memory->m_AvatarX));
    // Starts at 1 because node 0 takes the avatar's placement instead of its stored pose, although
    // it has no human counterpart.
    for (UInt32 i = 1; i < c.m_AvatarSkeleton->m_Count; ++i)
    {
        if (reverse[i] == -1)
        {
            EXPECT_TRUE(Near(out[i], stored[i])) << "a node outside the human keeps its stored pose: " << i;
        }
    }
    // The index map turns human node i into its avatar node, so the two arrays can be compared
    // despite their different order.
    for (UInt32 i = 0; i < c.m_HumanSkeletonIndexCount; ++i)
        EXPECT_TRUE(Near(out[indices[i]], twisted[i])) << i;
    // The human root takes the avatar node's own local transform back, and
    // the hips are expressed below it: composing the two gives the hips'
    // placement below the human root as the prepared pose had it.
    EXPECT_TRUE(Near(out[r], stored[r]));
    DestroyFixtureAvatar(human, allocator);
}
