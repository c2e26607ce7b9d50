#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

namespace director
{

namespace
{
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
            const bool write = m_Written.empty() || m_Written[i];
            output.mask->m_FloatValues[i] = write;
            if (write)
                output.values->m_FloatValues[i] = m_Pose[i];
        }
    }
    int evaluations = 0;

private:
    std::vector<float> m_Pose;
    std::vector<bool> m_Written;
};

class AnimationPlayablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constant = CreateValueArrayConstant(kFloatType, kValues, allocator);
        defaults = CreateValueArray(*constant, allocator);
        for (UInt32 i = 0; i < kValues; ++i)
            defaults->m_FloatValues[i] = 10.0f * float(i + 1);
        context.valueConstant = constant;
        context.defaultValues = defaults;
        output = CreateAnimationNodeOutput(*constant, allocator);
    }
    void TearDown() override
    {
        DestroyAnimationNodeOutput(output, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    std::vector<float> Evaluate(AnimationPlayable& root)
    {
        ClearNodeOutput(*output);
        root.Evaluate(context, AnimationEvaluationInput{}, *output);
        FinishNodeOutput(context, *output);
        std::vector<float> values;
        for (UInt32 i = 0; i < kValues; ++i)
            values.push_back(output->values->m_FloatValues[i]);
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
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "value " << i;
}
} // namespace

TEST_F(AnimationPlayablesTest, MixerOverThreeSourcesGivesTheWeightedBlend)
{
    PoseSource a({1, 2, 3}), b({4, 5, 6}), c({-1, 0, 8});
    AnimationMixerPlayable mixer;
    for (PoseSource* source : {&a, &b, &c})
        ASSERT_TRUE(ConnectAnimationPlayables(source, &mixer, -1, -1));
    struct Case
    {
        float wa, wb, wc;
    };
    const Case cases[] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0.2f, 0.3f, 0.5f}, {0.5f, 0, 0}, {0.25f, 0.25f, 0}, {0, 0, 0}};
    for (const Case& k : cases)
    {
        mixer.SetInputWeight(0, k.wa);
        mixer.SetInputWeight(1, k.wb);
        mixer.SetInputWeight(2, k.wc);
        // Below a summed weight of 1 the remainder comes from the defaults.
        const float rest = 1.0f - (k.wa + k.wb + k.wc);
        std::vector<float> expected;
        for (int i = 0; i < int(kValues); ++i)
        {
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
    mixer.Evaluate(wideContext, AnimationEvaluationInput{}, *wideOutput);
    FinishNodeOutput(wideContext, *wideOutput);
    const float expected[] = {2.5f, 3.5f, 4.5f, 103, 104, 105};
    for (UInt32 i = 0; i < 6; ++i)
        EXPECT_NEAR(wideOutput->values->m_FloatValues[i], expected[i], 1e-5f) << i;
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
    ASSERT_TRUE(ConnectAnimationPlayables(&a, &inner, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&inner, &outer, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(&b, &outer, -1, -1));
    outer.SetInputWeight(0, 0.5f);
    outer.SetInputWeight(1, 0.5f);
    // Value 1 is written by b alone (weight 0.5); the rest is the default.
    ExpectNear(Evaluate(outer), {2.5f, 0.5f * 5 + 0.5f * 20, 4.5f});
    // A single input of weight 1: exactly the input, unwritten values default.
    outer.SetInputWeight(1, 0.0f);
    outer.SetInputWeight(0, 1.0f);
    ExpectNear(Evaluate(outer), {1, 20, 3});
}

TEST_F(AnimationPlayablesTest, LayerMixerOverridesAdditivesAndMasks)
{
    PoseSource base({1, 2, 3}), over({7, 8, 9}), add({1, 1, 1}), skipped({100, 100, 100});
    AnimationLayerMixerPlayable layers;
    for (PoseSource* source : {&base, &over, &add, &skipped})
        ASSERT_TRUE(ConnectAnimationPlayables(source, &layers, -1, -1));
    ValueArrayMask* firstOnly = CreateValueArrayMask(*constant, allocator);
    ValueArrayMaskFill(*firstOnly, false);
    firstOnly->m_FloatValues[0] = true;
    layers.GetLayerInfo(1)->valueMask = firstOnly;
    layers.GetLayerInfo(2)->additive = true;
    EXPECT_EQ(layers.GetLayerInfo(4), nullptr);
    layers.SetInputWeight(1, 0.5f);
    layers.SetInputWeight(2, 0.5f);
    layers.SetInputWeight(3, 0.0f);
    SetEvaluationContextRecursive(&layers, context);
    ASSERT_NE(layers.GetKeptOutput(3), nullptr);
    // Layer 1 overrides value 0 half way; layer 2 adds half of its pose.
    ExpectNear(Evaluate(layers), {4.5f, 2.5f, 3.5f});
    EXPECT_EQ(skipped.evaluations, 0);
    // Each layer's last result is kept.
    EXPECT_EQ(layers.GetKeptOutput(1)->values->m_FloatValues[0], 7.0f);
    layers.ReleaseEvaluation();
    EXPECT_EQ(layers.GetKeptOutput(0), nullptr);
    DestroyValueArrayMask(firstOnly, allocator);
}

TEST_F(AnimationPlayablesTest, ASingleLayerPlaysWhateverItsWeight)
{
    PoseSource only({5, 6, 7});
    AnimationLayerMixerPlayable layers;
    ASSERT_TRUE(ConnectAnimationPlayables(&only, &layers, -1, -1));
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
    EXPECT_FALSE(mixer.SetInputConnection(&child, 4));
    EXPECT_TRUE(mixer.HasGraphChanged());
    mixer.PrepareEvaluation(context, *output);
    EXPECT_FALSE(mixer.HasGraphChanged());
    // The engine's own connect leaves the flag clear; a script connect sets it.
    ASSERT_TRUE(ConnectAnimationPlayables(&child, &mixer, -1, -1));
    EXPECT_FALSE(mixer.HasGraphChanged());
    EXPECT_FALSE(mixer.IsThreadSafe());

    PoseSource pose({3, 2, 1});
    AnimationPoseSnapshotPlayable snapshot;
    snapshot.AllocateEvaluation(context);
    ClearNodeOutput(*output);
    pose.Evaluate(context, AnimationEvaluationInput{}, *output);
    snapshot.SetCapturePending();
    snapshot.PrepareEvaluation(context, *output);
    ExpectNear(Evaluate(snapshot), {3, 2, 1});
}

TEST_F(AnimationPlayablesTest, DestroyGraphFreesEveryNodeOnce)
{
    RuntimeAllocator blobs;
    AnimationMixerPlayable* root = AnimationPlayable::Create<AnimationMixerPlayable>(blobs);
    AnimationLayerMixerPlayable* layers = AnimationPlayable::Create<AnimationLayerMixerPlayable>(blobs);
    AnimationPoseSnapshotPlayable* snapshot = AnimationPlayable::Create<AnimationPoseSnapshotPlayable>(blobs);
    ASSERT_TRUE(ConnectAnimationPlayables(layers, root, -1, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(snapshot, layers, -1, -1));
    // A second input of the same node (its output refuses, the input stays).
    EXPECT_FALSE(ConnectAnimationPlayables(snapshot, root, -1, -1));
    SetEvaluationContextRecursive(root, context);
    EXPECT_TRUE(snapshot->IsAllocated());
    // Under the sanitizers a node freed twice or a kept output leaked fails here.
    root->DestroyGraph(blobs);
}
} // namespace director
