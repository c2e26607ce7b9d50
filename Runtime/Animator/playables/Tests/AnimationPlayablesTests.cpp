/*
 * Drives the animation nodes through small hand-built graphs and compares what comes out with
 * results worked out in the tests. Leaf nodes defined here write known values, poses or answers,
 * the mixer, layer mixer or snapshot under test combines them, and a fixture holds the value
 * layout, the defaults and the output they share. An evaluation runs in a fixed order: prepare
 * where a snapshot or a human output needs it, clear the output, evaluate the root, then finish so
 * that unwritten values take the defaults. The later tests cover time and parameter forwarding, a
 * randomized comparison of the two blend paths, and the cache-line list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

namespace director
{

namespace
{
// The fixture's layout and the loops of both sources share this count. A pose or written list
// handed to PoseSource needs at least this many entries, because they are indexed without a check.
constexpr UInt32 kValues = 3;

// A source that writes known float values (all of them, or those of its mask).
class PoseSource : public AnimationPlayable
{
public:
    explicit PoseSource(std::vector<float> pose, std::vector<bool> written = {}) : m_Pose(std::move(pose)), m_Written(std::move(written)) {}
    void Evaluate(const AnimationEvaluationContext&, const AnimationEvaluationInput&, AnimationNodeOutput& output) override
    {
        ++evaluations;
        for (UInt32 i = 0; i < kValues; ++i)
        {
            // The empty test comes first, so an empty list is not indexed and means "write
            // everything".
            const bool write = m_Written.empty() || m_Written[i];
            // The flag is stored for false as well, so a flag left set by an earlier evaluation
            // into the same output cannot survive. The value itself stays untouched when it is not
            // written.
            output.mask->m_FloatValues[i] = write;
            if (write)
                output.values->m_FloatValues[i] = m_Pose[i];
        }
    }
    // Lets a test prove that a parent skipped this input, which the blended values alone would not
    // show for an input of weight 0.
    int evaluations = 0;

private:
    std::vector<float> m_Pose;
    std::vector<bool> m_Written;
};

// Owns one float layout and the context that points at it. The context keeps raw pointers, so the
// layout and the defaults must outlive each evaluation. Nodes are locals of a test body and are
// therefore gone before TearDown frees the layout.
class AnimationPlayablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The layout has to exist first: the defaults and the output are both sized from it.
        constant = CreateValueArrayConstant(kFloatType, kValues, allocator);
        defaults = CreateValueArray(*constant, allocator);
        // Defaults are 10, 20 and 30, far from most source values, so a default that leaks into a
        // blend, or is missing from it, shows in the result.
        for (UInt32 i = 0; i < kValues; ++i)
            defaults->m_FloatValues[i] = 10.0f * float(i + 1);
        context.valueConstant = constant;
        context.defaultValues = defaults;
        // Made from the layout alone, so the motion and human pose pointers stay null.
        // HumanPlayablesTest makes a second, fuller output from the context.
        output = CreateAnimationNodeOutput(*constant, allocator);
    }
    void TearDown() override
    {
        // Reverse order of creation, with the layout last because the other two were made from it.
        DestroyAnimationNodeOutput(output, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    std::vector<float> Evaluate(AnimationPlayable& root)
    {
        // Clears the flags of the previous evaluation. Otherwise FinishNodeOutput would take old
        // values for freshly written ones and not put the defaults there.
        ClearNodeOutput(*output);
        root.Evaluate(context, AnimationEvaluationInput{}, *output);
        FinishNodeOutput(context, *output);
        std::vector<float> values;
        for (UInt32 i = 0; i < kValues; ++i)
            values.push_back(output->values->m_FloatValues[i]);
        // A copy, so a later evaluation into the shared output does not change a result already
        // returned.
        return values;
    }

    RuntimeAllocator allocator;
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    AnimationEvaluationContext context;
    AnimationNodeOutput* output = nullptr;
};

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Guards the indexing below. An ASSERT in a helper returns from the helper alone, so the
    // calling test carries on after a size mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "value " << i;
}

// A source that writes a known human pose and motion: muscle k is
// scale * (k + 1), the root moves by rootT and turns about y by angle, the
// left hand's first value is scale, and the motion's summed delta is velocity.
class HumanSource : public AnimationPlayable
{
public:
    HumanSource(float scale, float angle, math::float4 rootT, math::float4 velocity)
        : m_Scale(scale), m_Angle(angle), m_RootT(rootT), m_Velocity(velocity)
    {
    }
    // A quaternion holds the sine and cosine of half the angle, with the sine on the turning axis,
    // here y. Angle 0 gives (0, 0, 0, 1), the identity.
    math::float4 Rotation() const { return math::float4(0, std::sin(m_Angle / 2), 0, std::cos(m_Angle / 2)); }
    float Muscle(int k) const { return m_Scale * float(k + 1); }
    void Write(HumanPose& pose) const
    {
        // Starts from the default pose, so the parts not set below, such as the other hand values,
        // are known instead of left over from an earlier evaluation.
        HumanPoseInitialize(pose);
        for (int k = 0; k < human::kBodyDoFCount; ++k)
            pose.m_DoFArray[k] = Muscle(k);
        pose.m_LeftHandPose.m_DoFArray[0] = m_Scale;
        pose.m_RootX.t = m_RootT;
        pose.m_RootX.q = Rotation();
    }
    void Evaluate(const AnimationEvaluationContext&, const AnimationEvaluationInput& input, AnimationNodeOutput& output) override
    {
        // Flags every value as written, so the defaults have no part in this source's float
        // values.
        ValueArrayMaskFill(*output.mask, true);
        for (UInt32 i = 0; i < kValues; ++i)
            output.values->m_FloatValues[i] = m_Scale;
        // Recorded but not applied: the source writes its whole pose whatever the mask says.
        // Masking seen in a result is therefore the work of the parent, and this copy shows which
        // mask the parent passed down.
        lastMask = input.humanPoseMask;
        // These pointers are null when the output was made without a human or without motion. The
        // second pose is also absent when layers affect the mass centre.
        if (output.humanPose != nullptr)
            Write(*output.humanPose);
        if (output.humanPoseSecond != nullptr)
            Write(*output.humanPoseSecond);
        if (output.motion != nullptr)
        {
            // Reset first, so that the motion fields not set here hold their reset values and not
            // those of an earlier frame.
            MotionOutputReset(*output.motion);
            output.motion->m_Velocity = m_Velocity;
            output.motion->m_MotionX.t = m_RootT;
        }
    }
    HumanPoseMask lastMask;

private:
    float m_Scale, m_Angle;
    math::float4 m_RootT, m_Velocity;
};

math::float4 Normalized(const math::float4& q)
{
    // The caller must pass a quaternion of non-zero length, since the length is the divisor.
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return math::float4(q.x / n, q.y / n, q.z / n, q.w / n);
}

// Compares component by component, so q and -q count as different although they describe the same
// rotation. Expected rotations must have the sign the blend produces.
void ExpectNear4(const math::float4& actual, const math::float4& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-4f) << what;
}

// A context whose node outputs carry motion and two human poses.
class HumanPlayablesTest : public AnimationPlayablesTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because it creates the layout that the context points at. The
        // two flags must then be set before the output is made, since they decide whether it gets
        // a motion output and human poses.
        AnimationPlayablesTest::SetUp();
        context.isHuman = true;
        context.hasRootMotion = true;
        human = CreateAnimationNodeOutput(context, allocator);
    }
    void TearDown() override
    {
        // Freed before the base class destroys the layout this output was made from.
        DestroyAnimationNodeOutput(human, allocator);
        AnimationPlayablesTest::TearDown();
    }
    void EvaluateHuman(AnimationPlayable& root, const AnimationEvaluationInput& input)
    {
        // Preparing comes before clearing because a snapshot captures the pose still standing in
        // the output. Cleared first, the output would have nothing but the default pose to offer.
        root.PrepareEvaluation(context, *human);
        ClearNodeOutput(context, *human);
        root.Evaluate(context, input, *human);
        // The overload that takes the input also turns summed motion deltas into velocities over
        // deltaTime, which the values-only finish does not do.
        FinishNodeOutput(context, input, *human);
    }
    AnimationNodeOutput* human = nullptr;
};
} // namespace

TEST_F(AnimationPlayablesTest, MixerOverThreeSourcesGivesTheWeightedBlend)
{
    PoseSource a({1, 2, 3}), b({4, 5, 6}), c({-1, 0, 8});
    AnimationMixerPlayable mixer;
    // The sources become inputs 0, 1 and 2 in this order, which the weights set by index below
    // depend on.
    for (PoseSource* source : {&a, &b, &c})
        ASSERT_TRUE(ConnectAnimationPlayables(source, &mixer, -1, -1));
    struct Case
    {
        float wa, wb, wc;
    };
    // Weights of {0.25, 0.25, 0} leave a rest of 0.5, so value 1 is 0.25 * 2 + 0.25 * 5 + 0.5 * 20
    // = 11.75. The all-zero case gives the bare defaults. Just one case gives c a weight, which is
    // why its evaluation count ends at 1.
    const Case cases[] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0.2f, 0.3f, 0.5f}, {0.5f, 0, 0}, {0.25f, 0.25f, 0}, {0, 0, 0}};
    for (const Case& k : cases)
    {
        // Weights stay on the mixer from one case to the next, so all three are set each time,
        // zeros included.
        mixer.SetInputWeight(0, k.wa);
        mixer.SetInputWeight(1, k.wb);
        mixer.SetInputWeight(2, k.wc);
        // Below a summed weight of 1 the remainder comes from the defaults.
        const float rest = 1.0f - (k.wa + k.wb + k.wc);
        std::vector<float> expected;
        for (int i = 0; i < int(kValues); ++i)
        {
            // These must repeat the poses given to a, b and c above.
            const float va[] = {1, 2, 3}, vb[] = {4, 5, 6}, vc[] = {-1, 0, 8};
            expected.push_back(k.wa * va[i] + k.wb * vb[i] + k.wc * vc[i] + rest * defaults->m_FloatValues[i]);
        }
        SCOPED_TRACE(testing::Message() << k.wa << " " << k.wb << " " << k.wc);
        ExpectNear(Evaluate(mixer), expected);
    }
    // Weight-0 inputs are never evaluated.
    EXPECT_EQ(c.evaluations, 1);
}

TEST_F(AnimationPlayablesTest, AMixerKeepsItsScratchUntilTheValueLayoutChanges)
{
    PoseSource a({1, 2, 3}), b({4, 5, 6});
    AnimationMixerPlayable mixer;
    ASSERT_TRUE(ConnectAnimationPlayables(&a, &mixer, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&b, &mixer, -1, -1));
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(1, 0.5f);
    // The weights sum to 1, so no default is mixed in: value 0 is 0.5 * 1 + 0.5 * 4 = 2.5.
    ExpectNear(Evaluate(mixer), {2.5f, 3.5f, 4.5f});
    // A larger layout: the blend scratch must grow with it.
    ValueArrayConstant* wide = CreateValueArrayConstant(kFloatType, 6, allocator);
    ValueArray* wideDefaults = CreateValueArray(*wide, allocator);
    for (UInt32 i = 0; i < 6; ++i)
        wideDefaults->m_FloatValues[i] = 100.0f + float(i);
    AnimationEvaluationContext wideContext;
    wideContext.valueConstant = wide;
    wideContext.defaultValues = wideDefaults;
    AnimationNodeOutput* wideOutput = CreateAnimationNodeOutput(*wide, allocator);
    ClearNodeOutput(*wideOutput);
    // Same mixer, other layout: scratch of three values kept from the call before would be too
    // short for six. The sources write the first three values and do not touch the flags of the
    // rest.
    mixer.Evaluate(wideContext, AnimationEvaluationInput{}, *wideOutput);
    FinishNodeOutput(wideContext, *wideOutput);
    // Values 3 to 5 are written by nobody, so they must come out as the wide defaults 103, 104 and
    // 105. A stray flag in the new scratch would put something else there.
    const float expected[] = {2.5f, 3.5f, 4.5f, 103, 104, 105};
    for (UInt32 i = 0; i < 6; ++i)
        EXPECT_NEAR(wideOutput->values->m_FloatValues[i], expected[i], 1e-5f) << i;
    // Drops the scratch made for the wide layout. The next evaluation has to build it again for
    // the narrow one, and the wide layout can then be destroyed.
    mixer.ReleaseEvaluation();
    ExpectNear(Evaluate(mixer), {2.5f, 3.5f, 4.5f});
    DestroyAnimationNodeOutput(wideOutput, allocator);
    DestroyValueArray(wideDefaults, allocator);
    DestroyValueArrayConstant(wide, allocator);
}

TEST_F(AnimationPlayablesTest, MixerOfMixersAndValuesNobodyWrites)
{
    PoseSource a({1, 2, 3}, {true, false, true}), b({4, 5, 6});
    AnimationMixerPlayable inner, outer;
    // The weight of this input is not set anywhere in the test. The expected numbers rely on a new
    // connection starting at 1.
    ASSERT_TRUE(ConnectAnimationPlayables(&a, &inner, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&inner, &outer, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&b, &outer, -1, -1));
    outer.SetInputWeight(0, 0.5f);
    outer.SetInputWeight(1, 0.5f);
    // Value 1 is written by b alone (weight 0.5); the rest is the default.
    ExpectNear(Evaluate(outer), {2.5f, 0.5f * 5 + 0.5f * 20, 4.5f});
    // A single input of weight 1: exactly the input, unwritten values default.
    outer.SetInputWeight(1, 0.0f);
    // With b at 0 nobody writes value 1, so it becomes the plain default 20 instead of a mix such
    // as the 12.5 above.
    outer.SetInputWeight(0, 1.0f);
    ExpectNear(Evaluate(outer), {1, 20, 3});
}

TEST_F(AnimationPlayablesTest, LayerMixerOverridesAdditivesAndMasks)
{
    PoseSource base({1, 2, 3}), over({7, 8, 9}), add({1, 1, 1}), skipped({100, 100, 100});
    AnimationLayerMixerPlayable layers;
    for (PoseSource* source : {&base, &over, &add, &skipped})
        ASSERT_TRUE(ConnectAnimationPlayables(source, &layers, -1, -1));
    // The layer info keeps a bare pointer to this mask, so the mask must live until the last
    // evaluation and is destroyed at the end of the test.
    ValueArrayMask* firstOnly = CreateValueArrayMask(*constant, allocator);
    ValueArrayMaskFill(*firstOnly, false);
    // Opens value 0 alone. There layer 1 moves 1 half way to 7, giving 4, and the additive layer
    // adds 0.5 * 1, giving 4.5. Values 1 and 2 skip the override and get just the added 0.5.
    firstOnly->m_FloatValues[0] = true;
    layers.GetLayerInfo(1)->valueMask = firstOnly;
    layers.GetLayerInfo(2)->additive = true;
    // Four inputs make layers 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(layers.GetLayerInfo(4), nullptr);
    layers.SetInputWeight(1, 0.5f);
    layers.SetInputWeight(2, 0.5f);
    layers.SetInputWeight(3, 0.0f);
    // Allocates the kept outputs before anything is evaluated. Layer 3 gets one too, although its
    // weight of 0 means it will not be played.
    SetEvaluationContextRecursive(&layers, context);
    ASSERT_NE(layers.GetKeptOutput(3), nullptr);
    // Layer 1 overrides value 0 half way; layer 2 adds half of its pose.
    ExpectNear(Evaluate(layers), {4.5f, 2.5f, 3.5f});
    EXPECT_EQ(skipped.evaluations, 0);
    // Each layer's last result is kept.
    EXPECT_EQ(layers.GetKeptOutput(1)->values->m_FloatValues[0], 7.0f);
    // Frees the kept outputs. Asking for one afterwards gives null and not a stale pointer.
    layers.ReleaseEvaluation();
    EXPECT_EQ(layers.GetKeptOutput(0), nullptr);
    DestroyValueArrayMask(firstOnly, allocator);
}

TEST_F(AnimationPlayablesTest, ASingleLayerPlaysWhateverItsWeight)
{
    PoseSource only({5, 6, 7});
    AnimationLayerMixerPlayable layers;
    ASSERT_TRUE(ConnectAnimationPlayables(&only, &layers, -1, -1));
    // With several layers a weight of 0 skips the layer; a layer mixer with one input ignores the
    // weight and passes the pose through.
    layers.SetInputWeight(0, 0.0f);
    SetEvaluationContextRecursive(&layers, context);
    ExpectNear(Evaluate(layers), {5, 6, 7});
    ExpectNear({layers.GetKeptOutput(0)->values->m_FloatValues[2]}, {7});
}

TEST_F(AnimationPlayablesTest, GraphChangedFlagsAndSnapshots)
{
    AnimationMixerPlayable mixer, child;
    EXPECT_FALSE(mixer.HasGraphChanged());
    // Two failing connects still mark the node.
    EXPECT_FALSE(mixer.SetInputConnection(&child, 3));
    // The mixer has no inputs yet, so neither index exists and both calls return false. The mark
    // on the node is set regardless of that result.
    EXPECT_FALSE(mixer.SetInputConnection(&child, 4));
    EXPECT_TRUE(mixer.HasGraphChanged());
    // Preparing takes note of the change and clears the mark, so the next query starts afresh.
    mixer.PrepareEvaluation(context, *output);
    EXPECT_FALSE(mixer.HasGraphChanged());
    // The engine's own connect leaves the flag clear; a script connect sets it.
    ASSERT_TRUE(ConnectAnimationPlayables(&child, &mixer, -1, -1));
    EXPECT_FALSE(mixer.HasGraphChanged());
    EXPECT_FALSE(mixer.IsThreadSafe());

    PoseSource pose({3, 2, 1});
    AnimationPoseSnapshotPlayable snapshot;
    // The captured pose is copied into the snapshot's own output, which has to be allocated before
    // PrepareEvaluation runs.
    snapshot.AllocateEvaluation(context);
    ClearNodeOutput(*output);
    // Puts the pose straight into the shared output, where the snapshot will find it when it is
    // prepared.
    pose.Evaluate(context, AnimationEvaluationInput{}, *output);
    snapshot.SetCapturePending();
    snapshot.PrepareEvaluation(context, *output);
    // The helper clears the output before evaluating, so 3, 2, 1 can come from the snapshot's own
    // copy alone. Without a capture the defaults 10, 20, 30 would be expected.
    ExpectNear(Evaluate(snapshot), {3, 2, 1});
}

TEST_F(AnimationPlayablesTest, AChangeDeepInAGraphIsSeenAfterTheRootAnsweredUnchanged)
{
    AnimationMixerPlayable root, middle, leaf, extra, other;
    ASSERT_TRUE(ConnectAnimationPlayables(&middle, &root, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&leaf, &middle, -1, -1));
    EXPECT_FALSE(root.HasGraphChanged());
    // The first answer is remembered together with the global change count. While that count
    // stands still, this second call may return without walking the graph.
    EXPECT_FALSE(root.HasGraphChanged()) << "asked again, nothing new";
    // A script connect two levels down, and one in an unrelated graph.
    leaf.SetInputConnection(&extra, 0);
    // The mark raised the change count, so the remembered answer no longer holds and the walk goes
    // down again to find the marked leaf.
    EXPECT_TRUE(root.HasGraphChanged());
    // Called on the root alone, yet it must clear the mark two levels down, or the next query
    // would still report a change.
    root.PrepareEvaluation(context, *output);
    EXPECT_FALSE(root.HasGraphChanged());
    // Even this failing call on a separate node moves the global count. Root has to walk its graph
    // again and still find nothing marked in it.
    other.SetInputConnection(nullptr, 3);
    EXPECT_FALSE(root.HasGraphChanged()) << "another graph's change is not this one's";
    EXPECT_TRUE(other.HasGraphChanged());
    // Disconnecting only takes nodes away.
    DisconnectAnimationInput(&middle, 0);
    EXPECT_FALSE(root.HasGraphChanged());
    // Connecting a subtree that was marked before it joined.
    other.ClearGraphChanged();
    // The leaf is outside root's graph at this point, so its mark is set while root cannot see it.
    leaf.SetInputConnection(nullptr, 5);
    EXPECT_TRUE(leaf.HasGraphChanged());
    Playable::Connect(&leaf, &root, -1, -1);
    // Clears root's own flag and nothing below it. Whatever the connect did to root, a true answer
    // can now come just from the mark the leaf brought along.
    root.ClearGraphChanged();
    EXPECT_TRUE(root.HasGraphChanged()) << "the joined leaf is still marked";
}

TEST_F(AnimationPlayablesTest, DestroyGraphFreesEveryNodeOnce)
{
    // Nodes and their kept outputs come from this separate allocator. The one DestroyGraph call at
    // the end has to give all of it back.
    RuntimeAllocator blobs;
    AnimationMixerPlayable* root = AnimationPlayable::Create<AnimationMixerPlayable>(blobs);
    AnimationLayerMixerPlayable* layers = AnimationPlayable::Create<AnimationLayerMixerPlayable>(blobs);
    AnimationPoseSnapshotPlayable* snapshot = AnimationPlayable::Create<AnimationPoseSnapshotPlayable>(blobs);
    ASSERT_TRUE(ConnectAnimationPlayables(layers, root, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(snapshot, layers, -1, -1));
    // A second input of the same node (its output refuses, the input stays).
    EXPECT_FALSE(ConnectAnimationPlayables(snapshot, root, -1, -1));
    // Allocates evaluation memory on every node of the chain, so there are kept outputs to free as
    // well as the nodes themselves.
    SetEvaluationContextRecursive(root, context);
    EXPECT_TRUE(snapshot->IsAllocated());
    // Under the sanitizers a node freed twice or a kept output leaked fails here.
    root->DestroyGraph(blobs);
}
TEST_F(HumanPlayablesTest, MixersBlendHumanPosesAndRootMotionByWeight)
{
    ASSERT_NE(human->motion, nullptr);
    ASSERT_NE(human->humanPoseSecond, nullptr);
    // Each source moves and turns differently, and their motions use different axes, so a share
    // given to the wrong input shows in a component of its own.
    HumanSource a(1.0f, 0.4f, math::float4(1, 0, 0, 0), math::float4(2, 0, 0, 0));
    HumanSource b(-2.0f, -0.8f, math::float4(0, 3, 0, 0), math::float4(0, 4, 0, 0));
    HumanSource c(0.5f, 1.2f, math::float4(0, 0, -1, 0), math::float4(0, 0, 6, 0));
    // Two sources under an inner mixer, the third beside it.
    AnimationMixerPlayable inner, outer;
    ASSERT_TRUE(ConnectAnimationPlayables(&a, &inner, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&b, &inner, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&inner, &outer, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&c, &outer, -1, -1));
    struct Case
    {
        float innerA, innerB, outerInner, outerC;
        float deltaTime;
        bool velocities;
    };
    // In order: both mixers blend, with shares 0.3, 0.3 and 0.4; the outer mixer has one input of
    // weight 1; both sums stay below 1 while motion blends as velocities; and the inner mixer is
    // silent with a time span of 0. In the first case muscle 0 is 0.3 * 1 - 0.3 * 2 + 0.4 * 0.5 =
    // -0.1.
    const Case cases[] = {
        {0.5f, 0.5f, 0.6f, 0.4f, 0.5f, false},
        {0.25f, 0.75f, 1.0f, 0.0f, 0.25f, false},
        {0.3f, 0.2f, 0.5f, 0.3f, 0.5f, true},
        {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.innerA << " " << k.innerB << " " << k.outerInner << " " << k.outerC);
        inner.SetInputWeight(0, k.innerA);
        inner.SetInputWeight(1, k.innerB);
        outer.SetInputWeight(0, k.outerInner);
        outer.SetInputWeight(1, k.outerC);
        AnimationEvaluationInput input;
        input.deltaTime = k.deltaTime;
        input.linearVelocityBlending = k.velocities;
        EvaluateHuman(outer, input);

        // Each source's share of the whole, and what a blend of the rotations
        // below a summed weight of 1 gives: the rest from the identity.
        const float shares[] = {k.outerInner * k.innerA, k.outerInner * k.innerB, k.outerC};
        const HumanSource* sources[] = {&a, &b, &c};
        math::float4 velocity(0, 0, 0, 0);
        // Muscles start from 0 and get no rest term: below a summed weight of 1 they shrink toward
        // 0, whereas a rotation is filled up from the identity.
        std::vector<float> muscles(human::kBodyDoFCount, 0.0f);
        for (int s = 0; s < 3; ++s)
        {
            for (int m = 0; m < human::kBodyDoFCount; ++m)
                muscles[size_t(m)] += sources[s]->Muscle(m) * shares[s];
        }
        // The inner mixer finishes its own blend before the outer one weighs it.
        const float innerSum = k.innerA + k.innerB;
        // The weighted sum of the quaternions plus the identity times the missing weight,
        // normalized afterwards. Weights 0.3 and 0.2 leave 0.5 for the identity. The max keeps a
        // sum above 1 from subtracting it.
        math::float4 innerQ =
            Normalized(a.Rotation() * k.innerA + b.Rotation() * k.innerB + math::float4(0, 0, 0, std::max(0.0f, 1.0f - innerSum)));
        // One input of weight 1 with the other silent is passed on as it is. Exact comparison
        // works because the weights are the literals of the table.
        const bool innerDirect = k.innerA == 1.0f && k.innerB == 0.0f;
        if (innerDirect)
            innerQ = a.Rotation();
        const float outerSum = k.outerInner + k.outerC;
        const bool outerDirect = k.outerInner == 1.0f && k.outerC == 0.0f;
        math::float4 expectedQ =
            outerDirect
                ? innerQ
                : Normalized(innerQ * k.outerInner + c.Rotation() * k.outerC + math::float4(0, 0, 0, std::max(0.0f, 1.0f - outerSum)));
        ExpectNear4(human->humanPose->m_RootX.q, expectedQ, "root rotation");
        ExpectNear4(human->humanPoseSecond->m_RootX.q, expectedQ, "second pose's root rotation");
        // A sample of every 17th muscle is enough, since a muscle's expected value follows from
        // its index.
        for (int m = 0; m < human::kBodyDoFCount; m += 17)
            EXPECT_NEAR(human->humanPose->m_DoFArray[m], muscles[size_t(m)], 1e-4f) << "muscle " << m;
        // The vectors repeat the root positions of a, b and c. The first case gives (0.3, 0.9,
        // -0.4, 0).
        const math::float4 rootT =
            math::float4(1, 0, 0, 0) * shares[0] + math::float4(0, 3, 0, 0) * shares[1] + math::float4(0, 0, -1, 0) * shares[2];
        ExpectNear4(human->humanPose->m_RootX.t, rootT, "root position");
        ExpectNear4(human->motion->m_MotionX.t, rootT, "root motion");
        // Summed deltas become velocities over the evaluated span.
        velocity = math::float4(2, 0, 0, 0) * shares[0] + math::float4(0, 4, 0, 0) * shares[1] + math::float4(0, 0, 6, 0) * shares[2];
        // In the first case the summed delta (0.6, 1.2, 2.4) over 0.5 seconds becomes (1.2, 2.4,
        // 4.8). A span of 0 must give zero velocity and not a division by zero.
        if (!k.velocities)
            velocity = velocity * (k.deltaTime != 0 ? 1.0f / k.deltaTime : 0.0f);
        ExpectNear4(human->motion->m_Velocity, velocity, "velocity");
        EXPECT_EQ(human->motion->m_DeltaTime, k.deltaTime);
    }
    // Nothing playing: the default pose and no motion.
    outer.SetInputWeight(0, 0.0f);
    // The previous case left muscle 3 at 0.5 * 2 = 1, so the zero expected below shows that the
    // old pose is really cleared when nothing plays.
    outer.SetInputWeight(1, 0.0f);
    AnimationEvaluationInput input;
    input.deltaTime = 0.5f;
    EvaluateHuman(outer, input);
    EXPECT_EQ(human->humanPose->m_DoFArray[3], 0.0f);
    ExpectNear4(human->humanPose->m_RootX.q, math::float4(0, 0, 0, 1), "rest rotation");
    ExpectNear4(human->motion->m_Velocity, math::float4(0, 0, 0, 0), "rest velocity");
}

TEST_F(HumanPlayablesTest, LayersApplyTheirBodyMasksHandsAndRootMotionFlags)
{
    // All three angles are 0, so rotations play no part here and the checks are about positions,
    // muscles, the hand and motion.
    HumanSource base(1.0f, 0.0f, math::float4(1, 0, 0, 0), math::float4(2, 0, 0, 0));
    HumanSource over(3.0f, 0.0f, math::float4(0, 5, 0, 0), math::float4(0, 8, 0, 0));
    HumanSource add(0.5f, 0.0f, math::float4(0, 0, 2, 0), math::float4(0, 0, 4, 0));
    AnimationLayerMixerPlayable layers;
    for (HumanSource* source : {&base, &over, &add})
        ASSERT_TRUE(ConnectAnimationPlayables(source, &layers, -1, -1));
    // Layer 1 overrides the root, muscles 0-9 and the left hand; layer 2 adds to muscles 5-14.
    HumanPoseMask overMask, addMask;
    overMask.set(human::kMaskRootIndex);
    overMask.set(human::kMaskLeftHand);
    for (int m = 0; m < 10; ++m)
        overMask.set(human::kMaskDoFStartIndex + m);
    // Overlaps the override range in muscles 5 to 9, so the order of the layers matters there. For
    // muscle 7 the base is 8, half way to 24 is 16, and half of the added 4 makes 18.
    for (int m = 5; m < 15; ++m)
        addMask.set(human::kMaskDoFStartIndex + m);
    layers.GetLayerInfo(1)->humanPoseMask = overMask;
    layers.GetLayerInfo(2)->humanPoseMask = addMask;
    layers.GetLayerInfo(2)->additive = true;
    layers.SetInputWeight(1, 0.5f);
    layers.SetInputWeight(2, 0.5f);
    struct Case
    {
        bool affectsRootMotion, hasLeftHand;
    };
    for (const Case k : {Case{false, false}, Case{true, true}})
    {
        SCOPED_TRACE(testing::Message() << k.affectsRootMotion << " " << k.hasLeftHand);
        layers.GetLayerInfo(0)->affectsRootMotion = true;
        layers.GetLayerInfo(1)->affectsRootMotion = k.affectsRootMotion;
        // With the hand present the expected value is 1 + (3 - 1) * 0.5 = 2. Without it the value
        // stays at the default 0, so not even the base layer's hand gets through.
        context.hasLeftHand = k.hasLeftHand;
        // The kept outputs are freed and made again for the changed context, so the second case
        // does not start from results of the first.
        layers.ReleaseEvaluation();
        SetEvaluationContextRecursive(&layers, context);
        AnimationEvaluationInput input;
        // A span of 1 second makes the summed deltas and the finished velocities the same numbers.
        input.deltaTime = 1.0f;
        EvaluateHuman(layers, input);
        // Twenty muscles reach all four regions: override alone (0-4), both layers (5-9), additive
        // alone (10-14) and the untouched base (15-19).
        for (int m = 0; m < 20; ++m)
        {
            float expected = base.Muscle(m);
            if (m < 10)
                expected += (over.Muscle(m) - expected) * 0.5f;
            if (m >= 5 && m < 15)
                expected += add.Muscle(m) * 0.5f;
            EXPECT_NEAR(human->humanPose->m_DoFArray[m], expected, 1e-5f) << "muscle " << m;
        }
        // Hand values are layered only when the avatar has that hand.
        EXPECT_NEAR(human->humanPose->m_LeftHandPose.m_DoFArray[0], k.hasLeftHand ? 2.0f : 0.0f, 1e-5f);
        // Half way from (1, 0, 0) to (0, 5, 0). The additive layer's 2 on z is absent because its
        // mask lacks the root bit.
        ExpectNear4(human->humanPose->m_RootX.t, math::float4(0.5f, 2.5f, 0, 0), "root: override half way, additive left out");
        // A human's root velocity follows the root bit; the root motion
        // transform follows the layer's flag. Additive layers add no motion.
        ExpectNear4(human->motion->m_Velocity, math::float4(1, 4, 0, 0), "velocity");
        ExpectNear4(human->motion->m_MotionX.t, k.affectsRootMotion ? math::float4(0.5f, 2.5f, 0, 0) : math::float4(1, 0, 0, 0),
                    "root motion");
        // Each layer saw its own mask.
        EXPECT_EQ(over.lastMask.word0, overMask.word0);
        EXPECT_EQ(add.lastMask.word1, addMask.word1);
        // The kept result of layer 1 is what it wrote.
        EXPECT_EQ(layers.GetKeptOutput(1)->humanPose->m_DoFArray[0], over.Muscle(0));
    }
}

TEST_F(HumanPlayablesTest, ASingleLayerMasksItsPoseAndASnapshotReplaysACapturedPose)
{
    HumanSource only(2.0f, 0.6f, math::float4(1, 1, 0, 0), math::float4(1, 0, 0, 0));
    AnimationLayerMixerPlayable layers;
    ASSERT_TRUE(ConnectAnimationPlayables(&only, &layers, -1, -1));
    // Holds neither the root bit nor muscles below 20, so the checks below can tell masked parts
    // from open ones.
    HumanPoseMask legs;
    for (int m = 20; m < 30; ++m)
        legs.set(human::kMaskDoFStartIndex + m);
    layers.GetLayerInfo(0)->humanPoseMask = legs;
    SetEvaluationContextRecursive(&layers, context);
    EvaluateHuman(layers, AnimationEvaluationInput{});
    EXPECT_EQ(human->humanPose->m_DoFArray[3], 0.0f) << "outside the layer's mask";
    // Compared exactly: a single layer passes 2 * 26 = 52 through without blend arithmetic that
    // could round it.
    EXPECT_EQ(human->humanPose->m_DoFArray[25], only.Muscle(25));
    ExpectNear4(human->humanPose->m_RootX.q, math::float4(0, 0, 0, 1), "masked root");
    EXPECT_EQ(layers.GetKeptOutput(0)->humanPose->m_DoFArray[25], only.Muscle(25));

    // The snapshot keeps the pose it is prepared with and replays it under
    // the caller's mask.
    AnimationPoseSnapshotPlayable snapshot;
    snapshot.AllocateEvaluation(context);
    // Evaluated directly and not through the layer mixer, so the pose to capture is the full,
    // unmasked one.
    only.Evaluate(context, AnimationEvaluationInput{}, *human);
    snapshot.SetCapturePending();
    snapshot.PrepareEvaluation(context, *human);
    // Wipes the pose after the capture, so the muscle found later has to come from the snapshot.
    HumanPoseInitialize(*human->humanPose);
    AnimationEvaluationInput input;
    // The input's default mask has every bit set, so it is replaced by an empty one before the
    // root and muscle 7 are opened.
    input.humanPoseMask = HumanPoseMask{};
    input.humanPoseMask.set(human::kMaskRootIndex);
    input.humanPoseMask.set(human::kMaskDoFStartIndex + 7);
    ClearNodeOutput(context, *human);
    // Called without the finishing step on purpose of the numbers: with deltaTime at 0 that step
    // would turn the captured delta into zero velocity, and the motion check below expects (1, 0,
    // 0, 0).
    snapshot.Evaluate(context, input, *human);
    EXPECT_EQ(human->humanPose->m_DoFArray[7], only.Muscle(7));
    // The captured pose holds 18 for muscle 8, but the caller's mask keeps it out.
    EXPECT_EQ(human->humanPose->m_DoFArray[8], 0.0f);
    ExpectNear4(human->humanPose->m_RootX.q, only.Rotation(), "captured root");
    ExpectNear4(human->motion->m_Velocity, math::float4(1, 0, 0, 0), "captured motion");
}

namespace
{
// A leaf that records the time it is advanced by and answers parameter calls
// with a fixed code (a float read gives its own value when it answers 1).
class ForwardingProbe : public AnimationPlayable
{
public:
    explicit ForwardingProbe(int answer, float value = 0) : m_Answer(answer), m_Value(value) {}
    // Records the time and stops there, which is enough for a leaf: the value received is the
    // product of the weights on the way down.
    void AdvanceTime(float deltaTime) override { advanced.push_back(deltaTime); }
    int ForwardParameter(AnimationParameterOperation& operation) override
    {
        ++parameterCalls;
        // A probe that does not own the parameter leaves the operation alone, so it cannot
        // overwrite what another controller has read.
        if (operation.kind == AnimationParameterOperation::kGetFloat && m_Answer == 1)
            operation.floatValue = m_Value;
        return m_Answer;
    }
    std::vector<float> advanced;
    int parameterCalls = 0;

private:
    int m_Answer;
    float m_Value;
};
} // namespace

TEST(AnimationPlayableForwarding, InputsGetTheTimeTimesTheirWeightAndParameterCodesOred)
{
    // root: a (0.25), an empty slot, plain (0.5) -> b (0.8).
    ForwardingProbe a(1, 2.5f), b(4), gone(1);
    AnimationMixerPlayable root;
    AnimationPlayable plain;
    ASSERT_TRUE(ConnectAnimationPlayables(&a, &root, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&gone, &root, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&plain, &root, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&b, &plain, -1, -1));
    // Empties slot 1 but keeps it, so plain stays input 2 and the weights below still reach the
    // intended nodes.
    DisconnectAnimationInput(&root, 1);
    ASSERT_EQ(root.GetInputCount(), 3);
    root.SetInputWeight(0, 0.25f);
    root.SetInputWeight(2, 0.5f);
    plain.SetInputWeight(0, 0.8f);

    // The time is scaled once per level: a gets 2 * 0.25 = 0.5, plain gets 2 * 0.5 = 1, and b gets
    // 1 * 0.8 = 0.8.
    root.AdvanceTime(2.0f);
    EXPECT_EQ(a.advanced, std::vector<float>{0.5f});
    ASSERT_EQ(b.advanced.size(), 1u);
    EXPECT_FLOAT_EQ(b.advanced[0], 0.8f);
    EXPECT_TRUE(gone.advanced.empty()) << "an empty slot is skipped";

    // Starts from a value no probe gives, so a read that failed to store its result would show.
    float value = -1;
    EXPECT_EQ(root.GetFloat(7, value), 1 | 4) << "a took it, b lacks it";
    EXPECT_EQ(value, 2.5f);
    EXPECT_EQ(plain.GetFloat(7, value), 5);
    EXPECT_EQ(value, 0.0f) << "nothing read it";
    // The remaining parameter calls in one table, so that the same set can run on root and on a
    // graph without a controller. Lambdas without captures convert to plain function pointers. The
    // values read are dropped, as the status is what is compared.
    const struct
    {
        const char* name;
        int (*call)(AnimationPlayable&);
    } calls[] = {
        {"set float", [](AnimationPlayable& p) { return p.SetFloat(7, 1); }},
        {"set int", [](AnimationPlayable& p) { return p.SetInteger(7, 1); }},
        {"get int",
         [](AnimationPlayable& p) {
             SInt32 v = 0;
             return p.GetInteger(7, v);
         }},
        {"set bool", [](AnimationPlayable& p) { return p.SetBool(7, true); }},
        {"get bool",
         [](AnimationPlayable& p) {
             bool v = false;
             return p.GetBool(7, v);
         }},
        {"set trigger", [](AnimationPlayable& p) { return p.SetTrigger(7); }},
        {"reset trigger", [](AnimationPlayable& p) { return p.ResetTrigger(7); }},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.call(root), 5) << c.name;
    // One GetFloat through root and the seven calls of the table make 8. The probe b had one more,
    // sent through plain directly.
    EXPECT_EQ(a.parameterCalls, 8);
    EXPECT_EQ(b.parameterCalls, 9);
    EXPECT_EQ(gone.parameterCalls, 0);

    // Nothing below takes the call: not reported as done.
    AnimationMixerPlayable empty;
    AnimationPlayable clipless;
    ASSERT_TRUE(ConnectAnimationPlayables(&clipless, &empty, -1, -1));
    // Forwarding reaches no controller here and yields 0, which the public calls must turn into 4,
    // so that a caller does not mistake silence for success.
    for (const auto& c : calls)
        EXPECT_EQ(c.call(empty), 4) << c.name;
    EXPECT_EQ(clipless.SetFloat(7, 1), 4);
    EXPECT_EQ(AnimationPlayable().SetTrigger(7), 4) << "no inputs";

    // Only owners answering: done. A leaf that reaches nothing adds nothing.
    ForwardingProbe owner(1), nothing(0);
    AnimationMixerPlayable both;
    ASSERT_TRUE(ConnectAnimationPlayables(&nothing, &both, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&owner, &both, -1, -1));
    // 0 ORed with 1 stays 1, so a branch that reaches no controller does not spoil the owner's
    // success.
    EXPECT_EQ(both.SetFloat(7, 1), 1);
}
namespace
{
// Writes the values and flags it is handed, of whichever kind the layout has.
class RandomSource : public AnimationPlayable
{
public:
    void Evaluate(const AnimationEvaluationContext&, const AnimationEvaluationInput&, AnimationNodeOutput& output) override
    {
        // The loops run over the output's own sizes. A layout of one kind leaves the other array
        // empty, so the same lists can serve floats or positions.
        for (UInt32 i = 0; i < output.values->m_FloatValues.size(); ++i)
        {
            output.mask->m_FloatValues[i] = written[i];
            if (written[i])
                output.values->m_FloatValues[i] = values[i];
        }
        for (UInt32 i = 0; i < output.values->m_PositionValues.size(); ++i)
        {
            output.mask->m_PositionValues[i] = written[i];
            // One random number fills three different components, so mixed-up components would
            // change the result.
            if (written[i])
                output.values->m_PositionValues[i] = math::float4(values[i], -values[i], 0.5f * values[i], 1);
        }
    }
    std::vector<float> values;
    std::vector<bool> written;
};

// Compares bits, not numbers, so 0 and -0 count as different. It looks at float and position
// values and their flags, the two kinds the layouts of this test use.
bool SameBits(const ValueArray& a, const ValueArray& b, const ValueArrayMask& ma, const ValueArrayMask& mb)
{
    auto same = [](const auto& x, const auto& y) {
        // The size test comes before memcmp, so the start pointer of an empty array is not handed
        // to it.
        return x.size() == y.size() && (x.size() == 0 || std::memcmp(x.begin(), y.begin(), x.size() * sizeof(*x.begin())) == 0);
    };
    return same(a.m_FloatValues, b.m_FloatValues) && same(a.m_PositionValues, b.m_PositionValues) &&
           same(ma.m_FloatValues, mb.m_FloatValues) && same(ma.m_PositionValues, mb.m_PositionValues);
}
} // namespace

// Mixers of one to five random sources (weights of 0, of 1 and between,
// summing below and above 1; most writing every value, some leaving gaps)
// over float layouts of many lengths, a layout of positions, with and without
// defaults: a mixer blending with uniform weights where it can must give the
// bits of one that keeps the per-value weights, frame after frame, while
// each keeps its own scratch across frames.
TEST(AnimationMixerUniformBlend, MatchesThePerValueBlendBitForBit)
{
    RuntimeAllocator allocator;
    // A fixed seed repeats the same sequence on each run of a build, so a failing frame number can
    // be reached again.
    std::mt19937 random(17);
    auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    struct Layout
    {
        UInt32 kind, count;
    };
    // Float counts of one, below four, in multiples of four and in between, so whole groups and
    // leftovers both occur. The position layout is one the uniform blend does not apply to.
    const Layout layouts[] = {{kFloatType, 1},  {kFloatType, 3},  {kFloatType, 4},   {kFloatType, 16},
                              {kFloatType, 21}, {kFloatType, 32}, {kPositionType, 5}};
    UInt32 fullFrames = 0, gapFrames = 0;
    for (const Layout& layout : layouts)
        for (bool withDefaults : {true, false})
        {
            ValueArrayConstant* constant = CreateValueArrayConstant(layout.kind, layout.count, allocator);
            ValueArray* defaults = CreateValueArray(*constant, allocator);
            for (UInt32 i = 0; i < layout.count; ++i)
            {
                if (layout.kind == kFloatType)
                    defaults->m_FloatValues[i] = uniform(-4, 4);
                else
                    defaults->m_PositionValues[i] = math::float4(uniform(-4, 4), 1, 2, 3);
            }
            AnimationEvaluationContext context;
            context.valueConstant = constant;
            context.defaultValues = withDefaults ? defaults : nullptr;
            AnimationNodeOutput* outputs[2] = {CreateAnimationNodeOutput(*constant, allocator),
                                               CreateAnimationNodeOutput(*constant, allocator)};
            // One set of sources per mixer, handed the same values.
            RandomSource sources[2][5];
            AnimationMixerPlayable mixers[2];
            for (int m = 0; m < 2; ++m)
                for (RandomSource& source : sources[m])
                    ASSERT_TRUE(ConnectAnimationPlayables(&source, &mixers[m], -1, -1));
            for (int frame = 0; frame < 300; ++frame)
            {
                // Truncation gives 1 to 5 playing inputs. All five stay connected, and the ones
                // beyond this count get weight 0.
                const int playing = 1 + int(uniform(0, 4.999f));
                bool gaps = false;
                for (int k = 0; k < 5; ++k)
                {
                    RandomSource& source = sources[0][k];
                    source.values.resize(layout.count);
                    source.written.assign(layout.count, true);
                    // About one source in five leaves gaps, and in it each value is written with a
                    // chance of 0.6.
                    const bool leavesGaps = uniform(0, 1) < 0.2f;
                    for (UInt32 i = 0; i < layout.count; ++i)
                    {
                        source.values[i] = uniform(-10, 10);
                        if (leavesGaps)
                            source.written[i] = uniform(0, 1) < 0.6f;
                    }
                    const float pick = uniform(0, 1);
                    // For a playing input, a pick of 0.1 gives weight 0, a pick of 0.2 gives
                    // weight 1, and picks from 0.3 up draw a weight between 0.01 and 0.7. Sums
                    // above 1 are thus common with several inputs.
                    const float weight = k >= playing ? 0.0f : pick < 0.15f ? 0.0f : pick < 0.3f ? 1.0f : uniform(0.01f, 0.7f);
                    // Gaps in an input of weight 0 do not count, because the mixer does not
                    // evaluate it.
                    gaps = gaps || (weight > 0 && leavesGaps);
                    sources[1][k].values = source.values;
                    sources[1][k].written = source.written;
                    for (AnimationMixerPlayable& mixer : mixers)
                        mixer.SetInputWeight(k, weight);
                }
                (gaps ? gapFrames : fullFrames) += 1;
                for (int m = 0; m < 2; ++m)
                {
                    // The switch is static and applies to every mixer, so it is set again right
                    // before each evaluation: on for mixer 0, off for mixer 1.
                    AnimationMixerPlayable::SetUniformBlendEnabled(m == 0);
                    ClearNodeOutput(*outputs[m]);
                    mixers[m].Evaluate(context, AnimationEvaluationInput{}, *outputs[m]);
                    FinishNodeOutput(context, *outputs[m]);
                }
                // Back to the default before the ASSERT, which leaves the test on failure and
                // would otherwise leave the switch off for the tests that follow.
                AnimationMixerPlayable::SetUniformBlendEnabled(true);
                ASSERT_TRUE(SameBits(*outputs[0]->values, *outputs[1]->values, *outputs[0]->mask, *outputs[1]->mask))
                    << "kind " << layout.kind << " count " << layout.count << " defaults " << withDefaults << " frame " << frame;
            }
            for (AnimationNodeOutput* output : outputs)
                DestroyAnimationNodeOutput(output, allocator);
            DestroyValueArray(defaults, allocator);
            DestroyValueArrayConstant(constant, allocator);
        }
    // Both kinds of frames ran: inputs all writing every value, and some leaving gaps.
    EXPECT_GT(fullFrames, 1000u);
    // Seven layouts, with and without defaults, at 300 frames each make 4200 frames, each counted
    // once. Both limits together show that neither kind of frame went nearly untested.
    EXPECT_GT(gapFrames, 1000u);
}

TEST(MemoryLinesTest, CompactKeepsEachNotedLineOnceInAddressOrder)
{
    // Byte ranges as offsets into one 64-byte aligned block, and the lines
    // (from the block's first) the compacted list must hold.
    struct Range
    {
        size_t offset, bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<Range> ranges;
        std::vector<int32_t> lines;
    };
    const Case cases[] = {
        {"one record across three lines", {{60, 70}}, {0, 1, 2}},
        {"a later record that shares lines", {{128, 64}, {0, 64}, {100, 40}, {130, 8}}, {0, 1, 2}},
        {"repeats apart from each other", {{320, 4}, {64, 4}, {320, 4}, {64, 4}, {192, 1}}, {1, 3, 5}},
        {"zero bytes note their first line", {{200, 0}, {10, 0}}, {0, 3}},
    };
    alignas(64) static char block[64 * 16];
    for (const Case& c : cases)
    {
        MemoryLines lines;
        // A null record must add nothing. It comes first, where a wrongly noted line would also
        // become the one the distances count from.
        lines.Add(nullptr, 64);
        for (const Range& r : c.ranges)
            lines.Add(block + r.offset, r.bytes);
        lines.Compact();
        // The deltas count from the first noted line; compared from the block's.
        const intptr_t blockLine = intptr_t(reinterpret_cast<uintptr_t>(block) / 64);
        std::vector<int32_t> got;
        for (int i = 0; i < lines.count; ++i)
            got.push_back(int32_t(lines.base + lines.deltas[i] - blockLine));
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

TEST(MemoryLinesTest, AFullListDropsTheLinesPastItsCapacity)
{
    // Eight lines more than the list can hold, so a single Add has to stop part of the way through
    // its range.
    alignas(64) static char block[64 * (MemoryLines::kCapacity + 8)];
    MemoryLines lines;
    lines.Add(block, sizeof(block));
    EXPECT_TRUE(lines.IsFull());
    // The kept lines are all different, so compacting must not shrink the list. The distances 0 to
    // 127 below show that the first lines were kept and the last eight dropped.
    lines.Compact();
    ASSERT_EQ(lines.count, MemoryLines::kCapacity);
    for (int i = 0; i < lines.count; ++i)
        EXPECT_EQ(lines.deltas[i], i);
}
} // namespace director
