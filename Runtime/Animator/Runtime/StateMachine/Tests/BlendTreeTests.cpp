/*
 * Checks blend tree weights and durations against hand-worked tables, reference formulas and
 * repeated evaluations. Evaluation holds the parameters, clips and buffers; a test writes floats
 * into its state, calls Run, and reads the weights by clip ID and the duration from its output.
 * ReferenceCartesian and ReferenceDirectional work from the positions alone and judge the random
 * freeform inputs. The last two tests compare bits, because kept leaves and carried hints must
 * save work without changing a result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/BlendTree.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"

namespace
{
// One evaluation's inputs and buffers. The allocators are declared first because the later
// members' initializers use them. input points at state, so a float written there is read by the
// next Run.
struct Evaluation
{
    ChainedBlobAllocator store;
    RuntimeAllocator allocator;
    ValueArrayConstant* values = MakeFixtureControllerValues(store);
    ValueArray* state = MakeFixtureControllerDefaults(store);
    std::vector<ControllerClipEntry> clips;
    BlendTreeInput* input = CreateBlendTreeInput(allocator);
    BlendTreeOutput* output = CreateBlendTreeOutput(16, allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(16, allocator);

    Evaluation()
    {
        static int dummy;
        for (int i = 0; i < 16; ++i)
        {
            ControllerClipEntry entry;
            // The address only has to be non-null to count as a present clip; the length comes
            // from the entry.
            entry.clip = &dummy;
            entry.length = entry.muscleLength = 2.0f;
            clips.push_back(entry);
        }
        input->m_Constant = values;
        input->m_Values = state;
    }
    ~Evaluation()
    {
        // Gives back what came from allocator; values and state were made in store instead.
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(output, allocator);
        DestroyBlendTreeInput(input, allocator);
    }
    // Weight per clip ID (0 for clips that did not play).
    std::vector<float> Run(const BlendTreeConstant& tree)
    {
        EvaluateBlendTree(tree, *input, *output, *workspace, {clips.data(), UInt32(clips.size())});
        std::vector<float> weights(16, 0.0f);
        // A negative clip ID ends the list. Weights are assigned, not added, so a clip used by two
        // items would show the later weight alone.
        for (UInt32 i = 0; i < output->m_Count && output->m_Items[i].m_ClipID >= 0; ++i)
            weights[output->m_Items[i].m_ClipID] = output->m_Items[i].m_Weight;
        return weights;
    }
};

BlendVector2 Sub(BlendVector2 a, BlendVector2 b) { return {a.x - b.x, a.y - b.y}; }
float Dot(BlendVector2 a, BlendVector2 b) { return a.x * b.x + a.y * b.y; }

// Gradient bands from the positions alone.
std::vector<float> ReferenceCartesian(const std::vector<BlendVector2>& p, BlendVector2 q)
{
    std::vector<float> w(p.size());
    float sum = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        w[i] = 1;
        for (size_t j = 0; j < p.size(); ++j)
            if (j != i)
            {
                // Each other child j limits child i by how far q has moved from i towards j. With
                // children at (0, 0) and (1, 0) and q at (0.25, 0), the first gets 1 - 0.25 = 0.75
                // and the second 0.25. Two children at one position would divide by 0, so
                // positions must differ.
                const BlendVector2 pij = Sub(p[j], p[i]);
                w[i] = std::min(w[i], std::max(0.0f, 1 - Dot(Sub(q, p[i]), pij) / Dot(pij, pij)));
            }
        sum += w[i];
    }
    // The limits need not add up to 1, so they are scaled by their sum.
    for (float& x : w)
        x /= sum;
    return w;
}

// Polar gradient bands from the positions alone.
std::vector<float> ReferenceDirectional(const std::vector<BlendVector2>& p, BlendVector2 q)
{
    const size_t n = p.size();
    const float r = std::sqrt(Dot(q, q));
    auto mag = [](BlendVector2 v) { return std::sqrt(Dot(v, v)); };
    auto angleTo = [](BlendVector2 a, BlendVector2 b) { return std::atan2(a.x * b.y - a.y * b.x, Dot(a, b)); };
    std::vector<BlendVector2> s(n);
    // x is the signed angle from child k to q, y how much further out q lies. At the centre there
    // is no direction, so the angle is set to 0.
    for (size_t k = 0; k < n; ++k)
        s[k] = {mag(p[k]) > 0 && r > 0 ? angleTo(p[k], q) : 0.0f, r - mag(p[k])};
    std::vector<float> w(n);
    float sum = 0;
    for (size_t k = 0; k < n; ++k)
    {
        // The angle alone already limits a child: straight ahead gives 1, the opposite direction
        // about 0.
        w[k] = 1 - std::abs(s[k].x) / 3.14159265f;
        for (size_t j = 0; j < n; ++j)
        {
            if (j == k)
                continue;
            // Divides radii by the pair's mean radius, so that they can be weighed against angles.
            // For children at (1, 0) and (0, 1) and q at 45 degrees on the unit circle, f is 0, e
            // is pi/2 and g is pi/4, so h is 1 - 0.5 = 0.5.
            const float inv = 2 / (mag(p[k]) + mag(p[j]));
            float e = mag(p[k]) > 0 && mag(p[j]) > 0 ? angleTo(p[k], p[j]) : 0.0f;
            const float f = (mag(p[j]) - mag(p[k])) * inv;
            float g = s[k].x;
            // A child at the centre has no angle of its own, so the pair's angle is borrowed from
            // the other child's angle to q. If k is the centre, g is 0 and the angular term drops
            // out.
            if (mag(p[k]) == 0)
                e = s[j].x;
            else if (mag(p[j]) == 0)
                e = s[k].x;
            const float h = 1 - (f * s[k].y * inv + e * g) / (e * e + f * f);
            // Once a child is shut it stays at 0, so leaving the loop skips work without changing
            // the weight.
            w[k] = h <= 0 ? 0 : std::min(w[k], h);
            if (h <= 0)
                break;
        }
        sum += w[k];
    }
    for (float& x : w)
        x /= sum;
    return w;
}
} // namespace

TEST(BlendTree, OneDimensionalAndDirectWeights)
{
    const struct
    {
        // 1.5 lies halfway between the last two thresholds, 5 and -5 clamp to the end children,
        // and 1 hits a threshold exactly.
        float x;
        float expected[3];
    } oneD[] = {{1.5f, {0, 0.5f, 0.5f}}, {5, {0, 0, 1}}, {-5, {1, 0, 0}}, {1, {0, 1, 0}}, {NAN, {1, 0, 0}}};
    for (const auto& c : oneD)
    {
        float weights[3];
        const float thresholds[] = {0, 1, 2};
        // Blend1D is given 0 in place of NaN here; the tree below receives the NaN itself.
        Blend1D(thresholds, 3, std::isnan(c.x) ? 0.0f : c.x, weights);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(weights[i], c.expected[i]) << c.x << " child " << i;
    }

    // Through a tree: Speed drives the fixture's 1D node (thresholds 0, 0.05, 0.1); NaN counts as 0.
    Evaluation e;
    BlendTreeConstant* tree = MakeFixtureBlend1dTree(fixture::kSpeedID, {0, 1, 2}, 0, e.store);
    const float speeds[] = {1.5f, NAN};
    // The tree is built with the list 0, 1, 2, so a speed of 1.5 again splits evenly between
    // children 1 and 2.
    const std::vector<float> expected[] = {{0, 0.5f, 0.5f}, {1, 0, 0}};
    for (int c = 0; c < 2; ++c)
    {
        e.state->m_FloatValues[fixture::kSpeedSlot] = speeds[c];
        const std::vector<float> w = e.Run(*tree);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(w[i], expected[c][i]);
        EXPECT_FLOAT_EQ(e.output->m_Duration, 2.0f);
    }

    // Direct children on Speed and Direction.
    BlendTreeConstant* direct = MakeFixtureBlend1dTree(fixture::kSpeedID, {0, 1}, 0, e.store);
    BlendTreeNodeConstant& root = *direct->m_NodeArray[0];
    root.m_BlendType = kBlendDirect;
    // data and ids are changed after they are attached, and the test counts on the tree seeing
    // those changes, so both must live until the last Run.
    BlendDirectDataConstant data;
    UInt32 ids[] = {fixture::kSpeedID, fixture::kDirectionID};
    data.m_ChildBlendEventIDArray.Set(ids, 2);
    root.m_BlendDirectData.Set(&data);
    const struct
    {
        bool normalized;
        // Normalizing divides 0.7 and 0.6 by their sum 1.3. A negative weight is cut to 0, and the
        // 1.5 left beside it is expected unscaled, even with normalizing on.
        float a, b, wa, wb;
    } directCases[] = {{true, 0.7f, 0.6f, 0.7f / 1.3f, 0.6f / 1.3f},
                       {true, 1.5f, -1, 1.5f, 0},
                       {true, 1, 1, 0.5f, 0.5f},
                       {false, 1, 1, 1, 1},
                       {false, 0.2f, 0.3f, 0.2f, 0.3f}};
    for (const auto& c : directCases)
    {
        data.m_NormalizedBlendValues = c.normalized;
        e.state->m_FloatValues[fixture::kSpeedSlot] = c.a;
        e.state->m_FloatValues[fixture::kDirectionSlot] = c.b;
        const std::vector<float> w = e.Run(*direct);
        EXPECT_FLOAT_EQ(w[0], c.wa);
        EXPECT_FLOAT_EQ(w[1], c.wb);
    }
    // An unknown parameter weights nothing: the tree's duration is then 1.
    ids[0] = ids[1] = 12345;
    EXPECT_EQ(e.Run(*direct), std::vector<float>(16, 0.0f));
    EXPECT_FLOAT_EQ(e.output->m_Duration, 1.0f);
}

TEST(BlendTree, SimpleDirectionalCornersAndCentre)
{
    const BlendVector2 p[] = {{0, 0}, {1, 0}, {0, 1}};
    const struct
    {
        BlendVector2 in;
        // (0.5, 0.5) lies on the edge between the outer children, so the centre gets 0; at (0.25,
        // 0.25) the centre takes the missing 0.5. (2, 0.5) lies outside, and its parts are divided
        // by their sum: 2 / 2.5 = 0.8 and 0.5 / 2.5 = 0.2.
        float expected[3];
    } cases[] = {
        {{0.5f, 0.5f}, {0, 0.5f, 0.5f}}, {{0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}}, {{0, 0}, {1, 0, 0}}, {{2, 0.5f}, {0, 0.8f, 0.2f}}};
    for (const auto& c : cases)
    {
        float w[3];
        Blend2DSimpleDirectional(p, 3, c.in, w);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(w[i], c.expected[i], 1e-6f) << c.in.x << "," << c.in.y << " child " << i;
    }
    // Two children at the origin weight nothing; without a centre the rest is shared.
    const BlendVector2 twoCentres[] = {{0, 0}, {0, 0}, {1, 0}};
    float w[3];
    Blend2DSimpleDirectional(twoCentres, 3, {0.5f, 0.5f}, w);
    EXPECT_EQ(w[0] + w[1] + w[2], 0.0f);
    const BlendVector2 ring[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    float r[4];
    Blend2DSimpleDirectional(ring, 4, {0.25f, 0.25f}, r);
    // The two nearest children get 0.25 each. The remaining 0.5 is split over four children, 0.125
    // each, so child 0 has 0.375 and the opposite child 0.125.
    EXPECT_NEAR(r[0], 0.25f + 0.125f, 1e-6f);
    EXPECT_NEAR(r[2], 0.125f, 1e-6f);
}

TEST(BlendTree, FreeformWeightsOfRandomInputsFollowTheGradientBands)
{
    Evaluation e;
    // The fixed seed repeats the inputs from run to run. The range reaches past the grid's corners
    // at 1, so inputs outside the layout are covered too.
    std::mt19937 random(117);
    std::uniform_real_distribution<float> coordinate(-1.5f, 1.5f);
    const std::vector<BlendVector2> ring = MakeFixtureRing(8);
    const std::vector<BlendVector2> grid = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}, {0.5f, 0}};
    BlendTreeConstant* directional =
        MakeFixtureBlend2dTree(kBlend2dFreeformDirectional, fixture::kSpeedID, fixture::kDirectionID, ring, 0, e.store);
    BlendTreeConstant* cartesian =
        MakeFixtureBlend2dTree(kBlend2dFreeformCartesian, fixture::kSpeedID, fixture::kDirectionID, grid, 0, e.store);
    for (int sample = 0; sample < 500; ++sample)
    {
        const BlendVector2 q{coordinate(random), coordinate(random)};
        e.state->m_FloatValues[fixture::kSpeedSlot] = q.x;
        e.state->m_FloatValues[fixture::kDirectionSlot] = q.y;
        // Even samples test the ring and odd ones the grid, which has a child at the centre and
        // one off its regular spacing.
        const bool useRing = sample % 2 == 0;
        const std::vector<BlendVector2>& p = useRing ? ring : grid;
        const std::vector<float> expected = useRing ? ReferenceDirectional(p, q) : ReferenceCartesian(p, q);
        const std::vector<float> got = e.Run(useRing ? *directional : *cartesian);
        float sum = 0;
        for (size_t i = 0; i < p.size(); ++i)
        {
            EXPECT_NEAR(got[i], expected[i], 1e-5f) << sample << " (" << q.x << ", " << q.y << ") child " << i;
            sum += got[i];
        }
        // The sum is checked apart from the children, since small errors within each tolerance
        // could add up.
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << sample;
    }
}

TEST(BlendTree, DurationsAndSingleClips)
{
    Evaluation e;
    const struct
    {
        float duration;
        float stateLength;
        // The factor scales the 2 s clip: 0.5 gives 1 s played at time scale 2. A factor of 0
        // keeps time scale 1, and -1 keeps the length positive while the time scale turns
        // negative.
        float timeScale;
    } cases[] = {{1, 2, 1}, {0.5f, 1, 2}, {0, 0, 1}, {-1, 2, -1}};
    for (const auto& c : cases)
    {
        BlendTreeConstant* tree = CreateSingleClipBlendTree(3, e.store);
        tree->m_NodeArray[0]->m_Duration = c.duration;
        const std::vector<float> w = e.Run(*tree);
        EXPECT_FLOAT_EQ(w[3], 1.0f);
        // A duration factor of 0 adds no length (the state then counts 1 s).
        EXPECT_FLOAT_EQ(e.output->m_Duration, c.stateLength) << c.duration;
        EXPECT_FLOAT_EQ(e.output->m_Items[0].m_TimeScale, c.timeScale);
        // The item after the single clip must carry the end mark that Run stops at.
        EXPECT_EQ(e.output->m_Items[1].m_ClipID, -1);
    }
    // A missing clip adds no length; weights summing to 0.5 scale the length up.
    BlendTreeConstant* tree = MakeFixtureBlend1dTree(fixture::kSpeedID, {0, 1}, 0, e.store);
    e.clips[1].clip = nullptr;
    // Both children weigh 0.5, but clip 1 is missing, so the duration is 0.5 * 2 = 1 s.
    e.state->m_FloatValues[fixture::kSpeedSlot] = 0.5f;
    e.Run(*tree);
    EXPECT_FLOAT_EQ(e.output->m_Duration, 1.0f);
    BlendDirectDataConstant half;
    // ID 999 is meant to match no parameter, so the second child weighs nothing and the weights
    // sum to 0.5.
    UInt32 ids[] = {fixture::kSpeedID, 999};
    half.m_ChildBlendEventIDArray.Set(ids, 2);
    tree->m_NodeArray[0]->m_BlendType = kBlendDirect;
    tree->m_NodeArray[0]->m_BlendDirectData.Set(&half);
    e.clips[1].clip = e.clips[0].clip;
    e.Run(*tree);
    EXPECT_FLOAT_EQ(e.output->m_Items[0].m_Weight, 0.5f);
    EXPECT_FLOAT_EQ(e.output->m_Duration, 2.0f * 0.5f / 0.5f);
    // An empty tree lasts 1 s.
    BlendTreeConstant empty;
    e.Run(empty);
    EXPECT_FLOAT_EQ(e.output->m_Duration, 1.0f);
}

// A kept result's duration worked out again from its leaves matches a new
// evaluation bit for bit, for 1D and 2D trees at random inputs whose clips
// change length (or go missing) between the two.
TEST(BlendTree, ADurationFromKeptLeavesMatchesANewEvaluation)
{
    Evaluation e;
    ChainedBlobAllocator store;
    std::vector<const BlendTreeConstant*> trees = {MakeFixtureBlend1dTree(fixture::kSpeedID, {0, 0.3f, 0.7f, 1}, 2, store),
                                                   MakeFixtureBlend1dTree(fixture::kSpeedID, {0.5f}, 0, store)};
    // Types 1 to 3 take in the 2D blends, so with the two 1D trees each of the five trees gets 80
    // of the 400 rounds.
    for (UInt32 type = 1; type <= 3; ++type)
        trees.push_back(MakeFixtureBlend2dTree(type, fixture::kSpeedID, fixture::kDirectionID, MakeFixtureRing(7), 3, store));
    std::mt19937 random(11);
    auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    std::vector<float> durations(16);
    UInt32 partial = 0;
    for (int round = 0; round < 400; ++round)
    {
        const BlendTreeConstant& tree = *trees[size_t(round) % trees.size()];
        e.state->m_FloatValues[fixture::kSpeedSlot] = uniform(-0.5f, 1.5f);
        e.state->m_FloatValues[fixture::kDirectionSlot] = uniform(-1.5f, 1.5f);
        // About one clip in ten has no length, so leaves without a duration are covered as well.
        for (ControllerClipEntry& clip : e.clips)
            clip.muscleLength = uniform(0, 1) < 0.1f ? 0.0f : uniform(0.1f, 3.0f);
        BlendTreeLeafDurations leaves;
        leaves.durations = durations.data();
        const ControllerClipTable table{e.clips.data(), UInt32(e.clips.size())};
        EvaluateBlendTree(tree, *e.input, *e.output, *e.workspace, table, &leaves);
        const float first = e.output->m_Duration;
        // With nothing changed, the kept leaves must already reproduce the duration they came
        // from.
        EXPECT_EQ(ComputeBlendTreeDuration(*e.output, leaves, table), first) << round;
        partial += leaves.weightSum < 1 ? 1 : 0;
        static int other;
        for (ControllerClipEntry& clip : e.clips)
        {
            // Parameters stay put while lengths change and some clips vanish, which is the case
            // where the state machine reuses kept leaves.
            clip.muscleLength = uniform(0.1f, 3.0f);
            clip.clip = uniform(0, 1) < 0.1f ? nullptr : &other;
        }
        // Must come before the next evaluation, which writes the same output that the kept
        // duration is worked out from.
        const float kept = ComputeBlendTreeDuration(*e.output, leaves, table);
        EvaluateBlendTree(tree, *e.input, *e.output, *e.workspace, table);
        // Comparing bytes tells 0 from -0 and lets equal NaN patterns pass, which comparing floats
        // would not.
        EXPECT_EQ(std::memcmp(&kept, &e.output->m_Duration, sizeof(float)), 0) << round;
        // Restores the missing clips, so that the next round's first evaluation starts with all of
        // them present.
        for (ControllerClipEntry& clip : e.clips)
            clip.clip = &other;
    }
    // Some inputs fell outside the trees, where the weights sum below 1.
    EXPECT_GT(partial, 0u);
}

// The freeform directional weights with the per-child hints carried from one
// input to the next against the same blend with none, bit for bit: random
// layouts (one child at the centre, some on top of each other) and inputs
// that drift, jump, cross the centre and sit on it.
TEST(BlendTree, FreeformDirectionalHintsKeepTheWeights)
{
    ChainedBlobAllocator store;
    std::mt19937 random(118);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f), step(-0.05f, 0.05f);
    for (int layout = 0; layout < 12; ++layout)
    {
        // Layouts have 3 to 8 children. With at least 3, the last child is not child 1, so the
        // copy below puts two different children on one spot.
        const UInt32 n = 3 + UInt32(layout % 6);
        std::vector<BlendVector2> positions(n);
        for (BlendVector2& p : positions)
            p = {coordinate(random), coordinate(random)};
        if (layout % 2 == 0)
            positions[0] = {0, 0};
        if (layout % 3 == 0)
            positions[n - 1] = positions[1];
        const BlendTreeConstant* tree =
            MakeFixtureBlend2dTree(kBlend2dFreeformDirectional, fixture::kSpeedID, fixture::kDirectionID, positions, 0, store);
        const Blend2dDataConstant& data = *tree->m_NodeArray[0]->m_Blend2dData;
        std::vector<BlendVector2> scratch(n), plainScratch(n);
        std::vector<float> hinted(n), plain(n);
        // Stale hints from another layout, some past the lists' ends.
        std::vector<UInt32> hints(n);
        // The values run from 0 to n + 1, so n and n + 1 are past the last child.
        for (UInt32& h : hints)
            h = random() % (n + 2);
        BlendVector2 q{coordinate(random), coordinate(random)};
        int shutChildren = 0;
        for (int sample = 0; sample < 300; ++sample)
        {
            // Samples 49, 99 and so on jump, and samples 0, 97, 194 and 291 sit on the centre. The
            // others drift by at most about 0.05 per axis, where a hint from the previous input is
            // likely to help.
            if (sample % 50 == 49)
                q = {coordinate(random), coordinate(random)};
            else if (sample % 97 == 0)
                q = {0, 0};
            else
                q = {q.x + step(random), q.y + step(random)};
            // hints is carried from sample to sample and the call may update it. The plain run has
            // its own scratch, so neither run can read what the other left.
            Blend2DFreeformDirectional(data, n, q, scratch.data(), hinted.data(), hints.data());
            Blend2DFreeformDirectional(data, n, q, plainScratch.data(), plain.data());
            // Stops the test at the first mismatch, since later samples would start from the same
            // carried hints.
            ASSERT_EQ(std::memcmp(hinted.data(), plain.data(), n * sizeof(float)), 0)
                << "layout " << layout << " sample " << sample << " (" << q.x << ", " << q.y << ")";
            for (float w : plain)
                shutChildren += w == 0;
        }
        // The hints were used: children were shut along the walk.
        EXPECT_GT(shutChildren, 0) << layout;
    }
}
