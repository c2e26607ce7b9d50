/*
 * Checks how the per-animator avatar blobs are created, cloned, copied and destroyed. Which parts
 * an output or workspace gets depends on the avatar constant and on a few flags, so the tests run
 * tables of combinations and look at which pointers are set. The blobs take their sizes from the
 * constant, and the fixtures are destroyed after the blobs made from them.
 */
#include <gtest/gtest.h>

#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"

TEST(AvatarRuntime, NewInputAndMemoryHoldTheirStartValues)
{
    RuntimeAllocator allocator;
    AvatarInput* input = CreateAvatarInput(allocator);
    // -1 stands for no target.
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_FLOAT_EQ(input->m_TargetNormalizedTime, 1.0f);
    EXPECT_FLOAT_EQ(input->m_FeetPivotActive, 1.0f);
    EXPECT_FALSE(input->m_StabilizeFeet);
    DestroyAvatarInput(input, allocator);

    AvatarMemory* memory = CreateAvatarMemory(allocator);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
    EXPECT_FLOAT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    // The fields set here get values other than their start values, so a field the clone misses
    // keeps a visibly different value.
    memory->m_AvatarX.t = math::float4(1, 2, 3, 0);
    memory->m_LeftFootX.q = math::float4(0, 1, 0, 0);
    memory->m_RightFootX.s = math::float4(2, 2, 2, 1);
    memory->m_Pivot = math::float4(0.5f, 0, -1, 0);
    memory->m_PivotWeight = 0.25f;
    memory->m_FirstEval = false;
    memory->m_SkeletonPoseOutputReady = true;
    size_t size = 0;
    AvatarMemory* clone = CloneAvatarMemory(*memory, allocator, size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(clone) % 16, 0u);
    // The fields set above are three transforms, one float4, a float and two bools, hence 4 + 2 =
    // 6 bytes at the end. With 48-byte transforms that makes 144 + 16 + 6 = 166. Padding may add
    // to it, so this is a lower bound.
    EXPECT_GE(size, 3 * sizeof(math::xform) + sizeof(math::float4) + 6);
    // The original goes first, so the checks below also show that the clone does not refer to it.
    DestroyAvatarMemory(memory, allocator);
    EXPECT_FLOAT_EQ(clone->m_AvatarX.t.y, 2.0f);
    EXPECT_FLOAT_EQ(clone->m_LeftFootX.q.y, 1.0f);
    EXPECT_FLOAT_EQ(clone->m_RightFootX.s.x, 2.0f);
    EXPECT_FLOAT_EQ(clone->m_Pivot.z, -1.0f);
    EXPECT_FLOAT_EQ(clone->m_PivotWeight, 0.25f);
    EXPECT_FALSE(clone->m_FirstEval);
    EXPECT_TRUE(clone->m_SkeletonPoseOutputReady);
    // The clone is one block and is given back with Deallocate, not with DestroyAvatarMemory.
    allocator.Deallocate(clone);
}

// Parts exist just where they are needed. A human gets all of them. A generic avatar gets a
// skeleton pose when it has no hierarchy to write to, and a motion output when root motion is
// applied or a root-motion bone is set.
TEST(AvatarRuntime, OutputsFollowTheAvatarAndTheAnimator)
{
    RuntimeAllocator allocator;
    AvatarFixture generic = MakeFixtureGenericAvatar(-1, allocator);
    AvatarFixture rooted = MakeFixtureGenericAvatar(2, allocator);
    AvatarFixture human = MakeFixtureHumanAvatar(true, allocator);
    AvatarConstant empty;
    struct Case
    {
        const char* name;
        // A reference, so the fixtures and the empty constant must outlive the table.
        const AvatarConstant& constant;
        bool hierarchy;
        bool applyRootMotion;
        bool pose, motion, humanPoses;
    };
    // The last case has no hierarchy but no skeleton either, so there is nothing to size a pose by
    // and none is made.
    const Case cases[] = {
        {"generic on a hierarchy", *generic.constant, true, false, false, false, false},
        {"generic without hierarchy", *generic.constant, false, false, true, false, false},
        {"generic applying root motion", *generic.constant, true, true, false, true, false},
        {"root-motion bone", *rooted.constant, true, false, false, true, false},
        {"human", *human.constant, true, false, true, true, true},
        {"empty without hierarchy", empty, false, false, false, false, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        AvatarOutput* output = CreateAvatarOutput(k.constant, k.hierarchy, k.applyRootMotion, allocator);
        EXPECT_EQ(output->m_SkeletonPose != nullptr, k.pose);
        EXPECT_EQ(output->m_MotionOutput != nullptr, k.motion);
        EXPECT_EQ(output->m_HumanPose != nullptr, k.humanPoses);
        EXPECT_EQ(output->m_EvaluatedHumanPose != nullptr, k.humanPoses);
        if (output->m_SkeletonPose != nullptr)
        {
            EXPECT_EQ(output->m_SkeletonPose->m_Count, k.constant.m_AvatarSkeleton->m_Count);
        }
        DestroyAvatarOutput(output, allocator);

        AvatarWorkspace* workspace = CreateAvatarWorkspace(k.constant, allocator);
        EXPECT_EQ(workspace->m_HumanLocalPose != nullptr, k.humanPoses);
        if (workspace->m_HumanScratchPose != nullptr)
        {
            // The scratch pose follows the human skeleton, which has fewer nodes than the avatar
            // skeleton in the human fixture.
            EXPECT_EQ(workspace->m_HumanScratchPose->m_Count, k.constant.m_Human->m_Skeleton->m_Count);
        }
        DestroyAvatarWorkspace(workspace, allocator);
    }
    DestroyAvatarOutput(nullptr, allocator);
    DestroyAvatarWorkspace(nullptr, allocator);

    ValueArrayConstant* values = MakeFixtureValueArrayConstant(allocator);
    // Runs all eight flag combinations. Values and their mask are there in each one; the rest
    // depends on the flags.
    for (bool motion : {false, true})
        for (bool isHuman : {false, true})
            for (bool single : {false, true})
            {
                AnimationNodeOutput* node =
                    CreateAnimationNodeOutput(*values, {.hasMotion = motion, .isHuman = isHuman, .singleHumanPose = single}, allocator);
                EXPECT_NE(node->m_Values, nullptr);
                EXPECT_NE(node->m_ValueMask, nullptr);
                // A human node gets a motion output even when hasMotion is false.
                EXPECT_EQ(node->m_MotionOutput != nullptr, motion || isHuman);
                EXPECT_EQ(node->m_HumanPose != nullptr, isHuman);
                // The second pose needs a human node that did not ask for a single pose.
                EXPECT_EQ(node->m_HumanPoseSecond != nullptr, isHuman && !single);
                DestroyAnimationNodeOutput(node, allocator);
            }
    DestroyValueArrayConstant(values, allocator);
    DestroyFixtureAvatar(human, allocator);
    DestroyFixtureAvatar(rooted, allocator);
    DestroyFixtureAvatar(generic, allocator);
}

// Copies the same source through an empty and a full human mask. Values, value mask and feet data
// arrive either way, while root velocity and both human poses arrive just with the full mask.
TEST(AvatarRuntime, NodeOutputsCopyValuesAlwaysAndMotionAndPosesAsTheMaskSays)
{
    RuntimeAllocator allocator;
    ValueArrayConstant* values = MakeFixtureValueArrayConstant(allocator);
    AnimationNodeOutput* src =
        CreateAnimationNodeOutput(*values, {.hasMotion = true, .isHuman = true, .singleHumanPose = false}, allocator);
    ASSERT_FALSE(src->m_Values->m_FloatValues.empty());
    src->m_Values->m_FloatValues[0] = 3.5f;
    // Set in the source so that the copied mask can be told from one that was never written.
    ValueArrayMaskFill(*src->m_ValueMask, true);
    src->m_MotionOutput->m_Velocity = math::float4(1, 2, 3, 0);
    src->m_MotionOutput->m_PivotWeight = 0.25f;
    src->m_MotionOutput->m_RightFootSpeedQ = 4.0f;
    src->m_HumanPose->m_DoFArray[0] = 0.5f;
    src->m_HumanPoseSecond->m_DoFArray[0] = 0.75f;

    struct Case
    {
        bool fullMask;
        bool rootCopied;
        bool posesCopied;
    } cases[] = {{false, false, false}, {true, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fullMask);
        // A new destination for each case, so nothing from the previous copy remains and an
        // uncopied field still reads 0.
        AnimationNodeOutput* dst =
            CreateAnimationNodeOutput(*values, {.hasMotion = true, .isHuman = true, .singleHumanPose = false}, allocator);
        // Left as constructed, the mask selects no body part.
        HumanPoseMask mask;
        if (c.fullMask)
            HumanPoseMaskAll(mask);
        // The flags are the same in both cases, so differences in the result come from the mask.
        CopyAnimationNodeOutput(*src, *dst, false, true, mask);
        EXPECT_EQ(dst->m_Values->m_FloatValues[0], 3.5f);
        EXPECT_TRUE(dst->m_ValueMask->m_FloatValues[0]);
        // y is 2 in the source and 0 in a new output, which tells a copied velocity from an
        // untouched one.
        EXPECT_EQ(dst->m_MotionOutput->m_Velocity.y, c.rootCopied ? 2.0f : 0.0f);
        EXPECT_EQ(dst->m_MotionOutput->m_PivotWeight, 0.25f) << "the feet data always follows";
        EXPECT_EQ(dst->m_MotionOutput->m_RightFootSpeedQ, 4.0f);
        EXPECT_EQ(dst->m_HumanPose->m_DoFArray[0], c.posesCopied ? 0.5f : 0.0f);
        EXPECT_EQ(dst->m_HumanPoseSecond->m_DoFArray[0], c.posesCopied ? 0.75f : 0.0f);
        DestroyAnimationNodeOutput(dst, allocator);
    }
    DestroyAnimationNodeOutput(src, allocator);
    DestroyValueArrayConstant(values, allocator);
}
