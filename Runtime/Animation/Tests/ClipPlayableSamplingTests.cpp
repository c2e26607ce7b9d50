// Clip playables evaluating loaded clips through an animation set's sampler:
// sampled curves, defaults and kept values, the additive difference and the
// loop pose correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/binding/AnimationSetClipSampler.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/Runtime/ClipTime.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace clipplayablesamplingtests
{
// Curve 0 runs 1 + 2t over 0 ... 1, curve 1 holds 3; the value deltas are
// the curves' ends.
StoredAnimationClip SampledClip(bool loopPose)
{
    StoredAnimationClip stored;
    // Each inner list is a curve's index followed by its polynomial, with the slope and the
    // constant last, so {0, 0, 0, 2, 1} is curve 0 as 2t + 1. The closing key at infinity carries
    // no curves, which leaves the first polynomial in force for the whole clip.
    stored.muscle.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 2, 1}}}, {kInf, {}}});
    stored.muscle.streamedCurveCount = 1;
    // Constant curves are numbered after the streamed ones. With one streamed curve, the first
    // constant is curve 1.
    stored.muscle.constants = {3.0f};
    stored.muscle.startTime = 0;
    stored.muscle.stopTime = 1;
    // One flag sets both the looping time and the loop pose. A caller that wants the time to loop
    // without the pose correction passes false and sets loopTime afterwards, as the blend
    // controller's clips do.
    stored.muscle.loopTime = loopPose;
    stored.muscle.loopBlend = loopPose;
    // One start and stop pair per curve, in curve order: curve 0 goes from 1 to 3, curve 1 stays
    // at 3. The additive difference subtracts the start, and the loop pose spreads start minus
    // stop over the cycle, so a test that uses either must keep these pairs in step with its
    // curves.
    stored.muscle.deltas = {{1, 3}, {3, 3}};
    stored.muscleClipSize = 4096;
    return stored;
}

// Adds animator controllers to what the clip fixture can load, and holds the helpers that put
// three such clips under a blend tree and evaluate them frame by frame.
class ClipPlayableSamplingTest : public AnimationClipTest
{
protected:
    void SetUp() override
    {
        AnimationClipTest::SetUp();
        // The base fixture is set up first, then the controller classes are added to its object
        // model, because the blend tests read a stored AnimatorController as well as clips.
        AddObjectModelClasses({&RegisterClass_RuntimeAnimatorController, &RegisterClass_AnimatorController});
    }

    // Three clips, curve 0 running 1 + 2t in each and curve 1 holding 1, 2
    // and 3, under the fixture's speed-driven blend tree; null where a clip
    // or the controller does not load.
    AnimatorController* LoadBlendController(bool loopTime, std::vector<AnimationClip*>& clips)
    {
        for (int k = 0; k < 3; ++k)
        {
            StoredAnimationClip stored = SampledClip(false);
            // Only the constant curve tells the clips apart, so a blended value 1 shows the
            // weights directly: 1.5 means half of clip 0 and half of clip 1. The stored deltas
            // still say 3 for this curve, which does not matter while neither the loop pose nor an
            // additive input is used.
            stored.muscle.constants = {float(k + 1)};
            stored.muscle.loopTime = loopTime;
            // The clip is stored before it is checked, so after a failed load the vector ends in a
            // null. Callers must check the returned controller before they use the clips.
            clips.push_back(LoadClip(stored, false, false));
            if (clips.back() == nullptr)
                return nullptr;
        }
        StoredAnimatorController stored;
        stored.name = "Blend";
        stored.controllerSize = 4096;
        // The three numbers are the speeds at which clip 0, 1 and 2 have full weight. The constant
        // is built in a member allocator, so its memory lasts as long as the test and not just for
        // this call.
        stored.constant = MakeFixtureBlendController({0, 0.5f, 1}, m_BlendStorage);
        for (AnimationClip* clip : clips)
            stored.clips.emplace_back(clip);
        AnimatorController* controller = ReadFixtureController(stored);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller->GetControllerConstant() != nullptr ? controller : nullptr;
    }

    // A set of the clips, each sampling its curves 0 and 1 into values 0 and
    // 1; the other values are not animated (the index table has one entry a value).
    static AnimationSet* CreateBlendSet(const std::vector<AnimationClip*>& clips, UInt32 valueCount, RuntimeAllocator& allocator)
    {
        // The set has one clip constant per clip, in the order of the vector. The tests rely on
        // that order matching the controller's own clip list.
        AnimationSet* set = CreateAnimationSet(UInt32(clips.size()), 1, 0, allocator);
        set->m_ValueArrayConstant = CreateValueArrayConstant(kFloatType, valueCount, allocator);
        for (UInt32 k = 0; k < clips.size(); ++k)
        {
            set->m_ClipConstant[k].m_Clip = clips[k];
            // The table has one entry for each value and gives the clip curve that feeds it, with
            // -1 for none. Entries 0 and 1 are written unconditionally, so valueCount must be at
            // least 2. The memory comes from the allocator that the set is later destroyed with.
            auto* floats = static_cast<SInt16*>(allocator.Allocate(valueCount * sizeof(SInt16), alignof(SInt16)));
            std::fill(floats, floats + valueCount, SInt16(-1));
            floats[0] = 0;
            floats[1] = 1;
            set->m_ClipConstant[k].m_FloatIndex = floats;
        }
        return set;
    }

    // A blend set of the clips with its defaults, sampler and an output,
    // bound into an evaluation context; all released on leaving.
    struct BlendEvaluation
    {
        // The defaults and the output are both laid out from the set's value array constant, so
        // the set has to be created first. The sampler reads all curves here, not just the needed
        // ones.
        BlendEvaluation(const std::vector<AnimationClip*>& clips, UInt32 valueCount)
            : set(CreateBlendSet(clips, valueCount, allocator))
            , defaults(CreateValueArray(*set->m_ValueArrayConstant, allocator))
            , sampler(*set, false)
            , output(director::CreateAnimationNodeOutput(*set->m_ValueArrayConstant, allocator))
        {
            // The context holds plain pointers to the set's constant, the defaults and this
            // object's sampler, so it is valid only while the evaluation object lives. Playables
            // bound to it must be released before that.
            context.valueConstant = set->m_ValueArrayConstant;
            context.defaultValues = defaults;
            context.clipSampler = &sampler;
        }
        ~BlendEvaluation()
        {
            // Released in the reverse order of creation: the output and the defaults go before the
            // set whose constant describes them. The allocator is a member, so it is still alive
            // while this body runs.
            director::DestroyAnimationNodeOutput(output, allocator);
            DestroyValueArray(defaults, allocator);
            DestroyAnimationSet(set, allocator);
        }
        // Not copyable, because a copy would release the same set, defaults and output a second
        // time, and its context would still point at the first object's sampler.
        BlendEvaluation(const BlendEvaluation&) = delete;
        BlendEvaluation& operator=(const BlendEvaluation&) = delete;

        // One frame 0.1 s on: prepared, bound again where the graph changed,
        // and evaluated into the output.
        void Step(AnimatorControllerPlayable& playable, director::FrameData& frame)
        {
            // Each frame needs its own update id and a previous time equal to the last frame's
            // time. Three steps from a new FrameData move the time on by 0.3 s in total.
            ++frame.updateId;
            frame.previousTime = frame.time;
            frame.time.seconds += 0.1;
            playable.PrepareFrame(frame, nullptr);
            // Preparing the frame can change the node graph, so the check comes after it and
            // before the evaluation. The first step depends on this branch too, since nothing else
            // here binds the playable to the context.
            if (playable.HasGraphChanged())
            {
                director::SetEvaluationContextRecursive(&playable, context);
                playable.PrepareEvaluation(context, *output);
            }
            // The same output serves each step, so the last frame's result is cleared first. The
            // values are meant to be read after the finishing call, not between it and the
            // evaluation.
            director::ClearNodeOutput(*output);
            playable.Evaluate(context, director::AnimationEvaluationInput(), *output);
            director::FinishNodeOutput(context, *output);
        }

        // The order of these members matters: they are initialised in declaration order, whatever
        // the constructor's list says. The allocator must precede the set, and the set must
        // precede the defaults, the sampler and the output that are built from it.
        RuntimeAllocator allocator;
        AnimationSet* set;
        ValueArray* defaults;
        AnimationSetClipSampler sampler;
        director::AnimationEvaluationContext context;
        director::AnimationNodeOutput* output;
    };

private:
    ChainedBlobAllocator m_BlendStorage;
};

// Drives a single clip node by hand, without a controller: one set holds two clips, and each case
// binds a new node, evaluates it once and compares three values and their mask bits. The whole
// table runs twice, with the sampler limited to the needed curves and without that limit.
TEST_F(ClipPlayableSamplingTest, ClipNodesWriteTheirSampledCurvesOverDefaultsOrKeptValues)
{
    AnimationClip* plain = LoadClip(SampledClip(false), false, true);
    AnimationClip* looping = LoadClip(SampledClip(true), true, false);
    // This clip loads like the others but is left out of the set, so that the end of the loop can
    // try to bind a clip the sampler does not know.
    AnimationClip* outside = LoadClip(SampledClip(false), false, false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(looping, nullptr);
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(looping->GetMuscleClip(), nullptr);
    // Confirms that the loop pose flag came through loading. Without it the loop pose cases would
    // be compared against a clip that has no correction to apply.
    ASSERT_TRUE(looping->GetMuscleClip()->m_LoopBlend);

    RuntimeAllocator allocator;
    AnimationSet* set = CreateAnimationSet(2, 1, 0, allocator);
    set->m_ValueArrayConstant = CreateValueArrayConstant(kFloatType, 3, allocator);
    const AnimationClip* clips[2] = {plain, looping};
    for (UInt32 i = 0; i < 2; ++i)
    {
        set->m_ClipConstant[i].m_Clip = clips[i];
        // Both of the clip's curves count as needed, so the two sampler modes must give the same
        // results and can share one table of expectations.
        set->m_ClipConstant[i].m_NeededCurveCount = 2;
        auto* floats = static_cast<SInt16*>(allocator.Allocate(3 * sizeof(SInt16), alignof(SInt16)));
        // Values 0 and 1 take curves 0 and 1. Value 2 has no curve, which makes it the slot where
        // defaults and kept values can be told apart.
        floats[0] = 0;
        floats[1] = 1;
        floats[2] = -1;
        set->m_ClipConstant[i].m_FloatIndex = floats;
    }
    ValueArray* defaults = CreateValueArray(*set->m_ValueArrayConstant, allocator);
    ValueArray* kept = CreateValueArray(*set->m_ValueArrayConstant, allocator);
    // The defaults become 10, 20, 30 and the kept values 40, 50, 60. No number occurs in both, so
    // the result in slot 2 shows its source: 30 is the default and 60 the kept value.
    for (UInt32 i = 0; i < 3; ++i)
    {
        defaults->m_FloatValues[i] = 10.0f * float(i + 1);
        kept->m_FloatValues[i] = 40.0f + 10.0f * float(i);
    }
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*set->m_ValueArrayConstant, allocator);

    for (bool needed : {false, true})
    {
        AnimationSetClipSampler sampler(*set, needed);
        director::AnimationEvaluationContext context;
        context.valueConstant = set->m_ValueArrayConstant;
        context.defaultValues = defaults;
        context.clipSampler = &sampler;
        struct Case
        {
            const char* name;
            AnimationClip* clip;
            // Decides what happens to values without a curve. When true they get the default and
            // their mask bit stays false; when false they get the kept value and the bit is set.
            bool writeDefaults;
            // Whether the input supplies kept values at all. If a node that writes no defaults
            // gets none, it falls back to the default 30, but still sets the mask bit.
            bool keep;
            bool additive;
            float time;
            // Curve 0 at 0.25 gives 1 + 0.5 = 1.5. At 1.75 the clip that does not loop holds its
            // end, 3. Additive at 0.75 it gives 2.5 less the start 1, so 1.5, and the constant
            // curve gives 3 - 3 = 0. Slot 2 has no curve and keeps 30 even when additive.
            float values[3];
            bool mask[3];
        } cases[] = {
            {"defaults", plain, true, true, false, 0.25f, {1.5f, 3, 30}, {true, true, false}},
            {"kept values", plain, false, true, false, 0.25f, {1.5f, 3, 60}, {true, true, true}},
            {"no kept values", plain, false, false, false, 0.25f, {1.5f, 3, 30}, {true, true, true}},
            {"held at the end", plain, true, false, false, 1.75f, {3, 3, 30}, {true, true, false}},
            {"additive", plain, true, false, true, 0.75f, {1.5f, 0, 30}, {true, true, false}},
            // 1 + 2t, then (start - stop) t = -2t: 1 at every position.
            {"loop pose", looping, true, false, false, 0.25f, {1, 3, 30}, {true, true, false}},
            {"loop pose, second cycle", looping, true, false, false, 1.75f, {1, 3, 30}, {true, true, false}},
            {"loop pose, additive", looping, true, false, true, 0.5f, {0, 0, 30}, {true, true, false}},
        };
        // The looping clip at 1.75 is at 0.25 of its second cycle: 1.5 minus 2 * 0.25 is 1, the
        // same as in the first cycle. Its additive case at 0.5 corrects 2 to 1 and then subtracts
        // the start 1, which leaves 0.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << (needed ? ", needed curves" : ", all curves"));
            ControllerClipEntry entry;
            FillControllerClipEntry(*c.clip, entry);
            // With a length of exactly 1, the times in the table are also the t of the curve 1 +
            // 2t.
            ASSERT_EQ(entry.length, 1.0f);
            AnimationClipPlayable node;
            // The node is given the entry's address, so the entry is declared first and outlives
            // the node.
            node.SetClip(&entry);
            node.m_WriteDefaultValues = c.writeDefaults;
            // Binding looks up the node's clip through the context's sampler, so the clip must be
            // set before this call and IsBound is meaningful only after it.
            node.AllocateEvaluation(context);
            ASSERT_TRUE(node.IsBound());
            node.SetTime(c.time);
            director::AnimationEvaluationInput input;
            input.keepValues = c.keep ? kept : nullptr;
            input.additive = c.additive;
            // The mask starts all false, so a bit that is true afterwards was set by this
            // evaluation. The values are not reset: slot 2 must go from 60 back to 30 between two
            // neighbouring cases, which shows that it is written each time.
            ValueArrayMaskFill(*output->mask, false);
            node.Evaluate(context, input, *output);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(output->values->m_FloatValues[i], c.values[i], 1e-5f) << "slot " << i;
                EXPECT_EQ(output->mask->m_FloatValues[i], c.mask[i]) << "slot " << i;
            }
            node.ReleaseEvaluation();
        }

        // A clip the set does not hold evaluates to nothing.
        ControllerClipEntry entry;
        FillControllerClipEntry(*outside, entry);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.AllocateEvaluation(context);
        EXPECT_FALSE(node.IsBound());
        // The mask starts all true here, so the false bit below proves that an unbound node clears
        // the mask and does not just return early.
        ValueArrayMaskFill(*output->mask, true);
        node.Evaluate(context, director::AnimationEvaluationInput(), *output);
        EXPECT_FALSE(output->mask->m_FloatValues[0]);
    }

    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArray(kept, allocator);
    DestroyAnimationSet(set, allocator);
}
// Runs a full controller playable over twelve frames and checks two blended values. Value 0 has
// the same curve in all three clips and so tests the time; value 1 differs from clip to clip and
// so tests the weights.
TEST_F(ClipPlayableSamplingTest, AControllerPlayableBlendsTheClipsOfItsBlendTreeThroughTheSampler)
{
    std::vector<AnimationClip*> clips;
    // The clips loop because the twelve steps of 0.1 s reach 1.2 s, past the clip length of 1.
    AnimatorController* controller = LoadBlendController(true, clips);
    ASSERT_NE(controller, nullptr);

    {
        // The inner scope makes the evaluation and the playable go away before the controller they
        // use is destroyed.
        BlendEvaluation evaluation(clips, 2);
        director::AnimationNodeOutput* output = evaluation.output;
        AnimatorControllerPlayable playable;
        playable.SetAnimatorController(controller);
        struct Case
        {
            float speed;
            // The weights follow from the speed between the neighbouring positions 0, 0.5 and 1. A
            // speed of 0.9 is (0.9 - 0.5) / 0.5 = 0.8 of the way from clip 1 to clip 2, giving 0,
            // 0.2, 0.8. A speed of 2 is beyond the last position and gives clip 2 alone.
            float weights[3];
        } cases[] = {{0.25f, {0.5f, 0.5f, 0}}, {0.9f, {0, 0.2f, 0.8f}}, {0, {1, 0, 0}}, {2, {0, 0, 1}}};
        // Declared outside the loop so that time runs on from case to case. A change of speed then
        // alters the weights of a state that is already playing.
        director::FrameData frame;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "speed " << c.speed);
            ASSERT_EQ(playable.SetFloat(fixture::kSpeedID, c.speed), kParameterDone);
            for (int step = 0; step < 3; ++step)
            {
                evaluation.Step(playable, frame);

                AnimatorStateInfo info;
                ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
                // The normalized time also counts whole cycles, so only its fraction is the
                // position in the clip: 1.1 becomes 0.1, where curve 0 is 1.2. Since all three
                // clips share this curve, the weights cancel out as long as they add up to 1.
                const float t = info.normalizedTime - std::floor(info.normalizedTime);
                EXPECT_NEAR(output->values->m_FloatValues[0], 1 + 2 * t, 1e-4f) << "step " << step;
                // For speed 0.9 this is 0.2 * 2 + 0.8 * 3 = 2.8; for 0.25 it is 0.5 * 1 + 0.5 * 2
                // = 1.5.
                const float expected = c.weights[0] * 1 + c.weights[1] * 2 + c.weights[2] * 3;
                EXPECT_NEAR(output->values->m_FloatValues[1], expected, 1e-4f) << "step " << step;
            }
        }
        // The nodes are bound to the evaluation's context, so the graph is released while the set,
        // the sampler and the allocator still exist.
        director::ReleaseGraphRecursive(&playable);
    }
    DestroySingleObject(controller);
}
// Checks the list of memory lines that a playable gathers for its frame. It rebuilds the line
// numbers from the list, walks the node graph and expects each node's first line and its port
// record's line to be listed.
TEST_F(ClipPlayableSamplingTest, AControllerPlayablesFrameListHoldsEveryNodeOfItsBlendTreesGraph)
{
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = LoadBlendController(false, clips);
    ASSERT_NE(controller, nullptr);

    {
        BlendEvaluation evaluation(clips, 32);
        // On the heap, as animators hold them: the list notes only lines
        // within reach of its first (a stack object is too far from the heap).
        auto owned = std::make_unique<AnimatorControllerPlayable>();
        AnimatorControllerPlayable& playable = *owned;
        playable.SetAnimatorController(controller);
        // Two clips weighted, so the state's mixer keeps its blend scratch.
        ASSERT_EQ(playable.SetFloat(fixture::kSpeedID, 0.25f), kParameterDone);
        director::FrameData frame;
        for (int step = 0; step < 3; ++step)
        {
            evaluation.Step(playable, frame);
        }
        const director::MemoryLines& lines = playable.GetFrameMemory();
        std::vector<intptr_t> listed;
        // The list stores one base line and a signed offset for each entry, so a line number is
        // the sum of the two. These are line numbers, not addresses.
        for (int i = 0; i < lines.count; ++i)
            listed.push_back(lines.base + lines.deltas[i]);
        auto lineOf = [](const void* p) { return intptr_t(reinterpret_cast<uintptr_t>(p) / 64); };
        auto holds = [&](const void* p) { return std::find(listed.begin(), listed.end(), lineOf(p)) != listed.end(); };
        // The list notes no line out of its first line's reach (another
        // heap's, as earlier work in the process may leave the allocators):
        // those are not asked for. Run on its own, every line is in reach.
        auto reachable = [&](const void* p) {
            // Offsets are limited to 32 signed bits, which at 64 bytes a line is about 128 GiB to
            // either side of the base.
            const intptr_t delta = lineOf(p) - lines.base;
            return delta >= INT32_MIN && delta <= INT32_MAX;
        };
        // Every node below (layer mixer, layer, the state's mixer and its clips): its first line and its ports'.
        std::vector<const director::AnimationPlayable*> nodes{&playable};
        int clipNodes = 0;
        // Walks the graph breadth first, with the vector as its queue: inputs are appended while
        // the loop runs. That is why it uses an index and reads the size again each time, since
        // appending may move the vector's storage and end its iterators.
        for (size_t at = 0; at < nodes.size(); ++at)
        {
            // The reference is to the node itself and not to the vector's element, so it stays
            // valid when push_back below reallocates.
            const director::AnimationPlayable& node = *nodes[at];
            // Reads as "if reachable, then listed". A node out of reach passes without being
            // looked up.
            EXPECT_TRUE(!reachable(&node) || holds(&node)) << "node " << at << " of kind " << int(node.GetKind());
            EXPECT_TRUE(!reachable(node.GetPortRecord()) || holds(node.GetPortRecord()))
                << "ports of node " << at << " of kind " << int(node.GetKind());
            clipNodes += node.GetKind() == director::AnimationPlayable::kClipPlayable ? 1 : 0;
            // Unconnected inputs return null and are skipped, so the queue holds no null pointers.
            for (int i = 0; i < node.GetInputCount(); ++i)
                if (const director::AnimationPlayable* source = node.GetAnimationInput(i))
                    nodes.push_back(source);
        }
        // All three clips must be found, although a speed of 0.25 gives weight to only two of
        // them. It also shows that the walk really got down to the leaves of the graph.
        EXPECT_EQ(clipNodes, 3);
        // A full list could have dropped lines, and a failed lookup above would then be due to the
        // capacity and not to a node that was passed over.
        EXPECT_LT(lines.count, director::MemoryLines::kCapacity) << "lines were left out";
        // The order is checked before the duplicates because adjacent_find compares neighbours
        // only. In a sorted list equal lines are next to each other, so the second check then
        // covers the whole list.
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
        EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
        director::ReleaseGraphRecursive(&playable);
    }
    DestroySingleObject(controller);
}
// A humanoid walk: the root moves 2 along z per clip length at height 1,
// the left upper arm's muscle 37 swings 0.5 -> -0.5.
StoredAnimationClip HumanWalkClip(bool loop)
{
    StoredAnimationClip stored;
    // Curve 0 is 2t and curve 1 is 0.5 - t. At t = 0.75 they give a root z of 1.5 and a muscle
    // value of -0.25.
    stored.muscle.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 2, 0}, {1, 0, 0, -1, 0.5f}}}, {kInf, {}}});
    stored.muscle.streamedCurveCount = 2;
    stored.muscle.constants = {1.0f};
    // The start and stop times are left at their defaults. The humanoid test asserts a length of
    // 1, on which its expected numbers depend.
    stored.muscle.loopTime = loop;
    // Each pair maps a slot of the muscle clip to a curve. Root slot 1, the height, takes curve 2,
    // the constant after the two streamed curves; root slot 2, the travel along z, takes curve 0;
    // muscle 37 takes curve 1.
    stored.muscle.indices = {{clipaccess::kRootIndex + 1, 2}, {clipaccess::kRootIndex + 2, 0}, {clipaccess::kDoFIndex + 37, 1}};
    stored.muscleClipSize = 8192;
    return stored;
}

// What the clip gives when evaluated straight from its muscle data.
void DirectHumanClip(const ClipMuscleConstant& muscle, const ClipInput& input, MotionOutput& motion, HumanPose& pose)
{
    // Gives the tests a second way to the same result, with no playable, set or sampler in
    // between. The clip memory and output are temporary, and the caller gets its results through
    // motion and pose alone.
    RuntimeAllocator allocator;
    ClipMemory* memory = CreateClipMemory(*muscle.m_Clip, ClipTotalCurveCount(muscle), allocator);
    ClipOutput* values = CreateClipOutput(*muscle.m_Clip, allocator);
    MotionOutputReset(motion);
    HumanPoseInitialize(pose);
    // The previous time is evaluated into the motion first. The clip is then sampled at the
    // current time, and the last call combines both, so these steps cannot change places.
    EvaluateClipPrevX(*memory, muscle, input, motion);
    float u = 0, cycles = 0;
    // The clip's own offset and the input's are added together. A time of 0.4 with an offset of
    // 0.25 samples at 0.65, where muscle 37 is -0.15; a speed of -1 at 0.75 samples at 0.25. The u
    // and cycles results are not used here.
    const float t = ComputeClipTime(input.m_Time, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + input.m_CycleOffset,
                                    muscle.m_LoopTime, input.m_Speed, u, cycles, input.m_Time < 0);
    ::SampleClip(*muscle.m_Clip, t, *memory, *values);
    EvaluateHumanClip(muscle, input, values->m_Values, motion, pose, *memory);
    DestroyClipOutput(values, allocator);
    DestroyClipMemory(memory, allocator);
}

// Each case evaluates a bound node and then the same clip input through DirectHumanClip, and
// compares motion and pose. The fixed numbers in the table guard against both paths being wrong in
// the same way.
TEST_F(ClipPlayableSamplingTest, AHumanoidClipNodeGivesTheClipsRootMotionAndPoseAtItsTimesMirrorAndOffset)
{
    AnimationClip* walk = LoadClip(HumanWalkClip(false), false, true);
    AnimationClip* loop = LoadClip(HumanWalkClip(true), false, false);
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(walk->GetMuscleClip(), nullptr);
    // The clip must be recognised as having root curves, or the expected travel would have nothing
    // to come from.
    ASSERT_TRUE(HasRootCurves(*walk->GetMuscleClip()));

    RuntimeAllocator allocator;
    AnimationSet* set = CreateAnimationSet(2, 1, 0, allocator);
    set->m_ValueArrayConstant = CreateValueArrayConstant(kFloatType, 1, allocator);
    const AnimationClip* clips[2] = {walk, loop};
    for (UInt32 i = 0; i < 2; ++i)
    {
        set->m_ClipConstant[i].m_Clip = clips[i];
        auto* floats = static_cast<SInt16*>(allocator.Allocate(sizeof(SInt16), alignof(SInt16)));
        // No float value is fed by a curve, so what the clip does can show up only in the motion
        // and the poses.
        floats[0] = -1;
        set->m_ClipConstant[i].m_FloatIndex = floats;
    }
    ValueArray* defaults = CreateValueArray(*set->m_ValueArrayConstant, allocator);
    AnimationSetClipSampler sampler(*set, false);
    director::AnimationEvaluationContext context;
    context.valueConstant = set->m_ValueArrayConstant;
    context.defaultValues = defaults;
    context.clipSampler = &sampler;
    context.isHuman = true;
    // Two poses: the second must carry the clip's pose as well.
    context.layersAffectMassCenter = false;
    // The output is created from the context and not just from the value constant, because the
    // context's flags decide whether there is a motion and a second pose. The flags must be set
    // before this call.
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(context, allocator);
    ASSERT_NE(output->motion, nullptr);
    ASSERT_NE(output->humanPoseSecond, nullptr);

    // The hooks are global state shared with other tests, so the current ones are kept and put
    // back at the end.
    const AnimationHooks saved = GetAnimationHooks();
    AnimationHooks hooks = saved;
    hooks.evaluateClipMotion = &EvaluateClipSampleMotion;
    SetAnimationHooks(hooks);
    struct Case
    {
        const char* name;
        AnimationClip* clip;
        // The times are those of the previous and the current frame. With a negative speed they
        // still rise, and the position in the clip runs backward.
        float previous, time, speed;
        bool mirror;
        float cycleOffset;
        bool linearVelocity;
        // Root travel along z and muscle 37 as the clip's curves give them
        // (NaN: only compared with the clip evaluated directly).
        float travelZ, muscle37;
    } cases[] = {
        {"forward", walk, 0.25f, 0.75f, 1, false, 0, false, 1.0f, -0.25f},
        // A negative speed plays the clip from its end.
        {"backward", walk, 0.25f, 0.75f, -1, false, 0, false, -1.0f, 0.25f},
        {"velocities", walk, 0.2f, 0.6f, 1, false, 0, true, 0.8f, -0.1f},
        {"mirrored", walk, 0.25f, 0.75f, 1, true, 0, false, 1.0f, NAN},
        {"cycle offset", loop, 0.1f, 0.4f, 1, false, 0.25f, false, 0.6f, -0.15f},
    };
    // The clip travels 2 per unit of time, so 0.25 to 0.75 gives 1.0, 0.2 to 0.6 gives 0.8 and 0.1
    // to 0.4 gives 0.6. Muscle 37 is 0.5 - t at the sampled position: -0.25 at 0.75, -0.1 at 0.6,
    // and 0.25 when played backward.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControllerClipEntry entry;
        FillControllerClipEntry(*c.clip, entry);
        ASSERT_EQ(entry.length, 1.0f);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.m_Speed = c.speed;
        node.m_Mirror = c.mirror;
        node.m_CycleOffset = c.cycleOffset;
        node.AllocateEvaluation(context);
        ASSERT_TRUE(node.IsBound());
        // Both times are set directly because no frame is prepared here. Their difference is the
        // step over which the root motion is measured.
        node.m_PreviousTime = c.previous;
        node.m_Time = c.time;
        director::AnimationEvaluationInput input;
        input.linearVelocityBlending = c.linearVelocity;
        director::ClearNodeOutput(context, *output);
        node.Evaluate(context, input, *output);

        ClipInput clipInput;
        clipInput.m_PreviousTime = c.previous;
        clipInput.m_Time = c.time;
        clipInput.m_Speed = c.speed;
        clipInput.m_Mirror = c.mirror;
        clipInput.m_CycleOffset = c.cycleOffset;
        MotionOutput direct;
        HumanPose directPose;
        DirectHumanClip(*c.clip->GetMuscleClip(), clipInput, direct, directPose);

        const MotionOutput& motion = *output->motion;
        const float span = c.time - c.previous;
        EXPECT_NEAR(motion.m_DeltaTime, span, 1e-6f);
        EXPECT_NEAR(motion.m_DeltaTime, direct.m_DeltaTime, 1e-6f);
        // Summed deltas unless the graph blends velocities.
        const float perStep = c.linearVelocity ? 1.0f : span;
        EXPECT_NEAR(motion.m_Velocity.z, direct.m_Velocity.z * perStep, 1e-5f);
        EXPECT_NEAR(motion.m_Velocity.x, direct.m_Velocity.x * perStep, 1e-5f);
        EXPECT_NEAR(motion.m_Velocity.z * (c.linearVelocity ? span : 1.0f), c.travelZ, 1e-5f);
        for (const HumanPose* pose : {output->humanPose, output->humanPoseSecond})
        {
            EXPECT_NEAR(pose->m_RootX.t.y, directPose.m_RootX.t.y, 1e-5f);
            EXPECT_NEAR(pose->m_RootX.t.z, directPose.m_RootX.t.z, 1e-5f);
            // Muscle 46 is the other arm's counterpart of 37, so comparing both covers the swap
            // made by mirroring. Muscle 0 is driven by no curve of this clip.
            for (int dof : {37, 37 + 9, 0})
                EXPECT_NEAR(pose->m_DoFArray[dof], directPose.m_DoFArray[dof], 1e-6f) << "muscle " << dof;
            if (!std::isnan(c.muscle37))
            {
                EXPECT_NEAR(pose->m_DoFArray[37], c.muscle37, 1e-5f);
            }
        }
        if (c.mirror)
        {
            // Unmirrored, muscle 37 would be exactly the clip's -0.25 at 0.75. A different value
            // shows that the flag had an effect, which agreement with the direct path would not
            // prove by itself.
            EXPECT_NE(output->humanPose->m_DoFArray[37], -0.25f) << "the mirror reaches the pose";
        }
        node.ReleaseEvaluation();
    }

    // Without the clip evaluation, a clip node gives no motion and the default pose.
    SetAnimationHooks(saved);
    // The hooks are back as they were found, and the check applies only if those contain no motion
    // evaluation. Otherwise the clip would be evaluated as usual and the zeros below would not
    // hold.
    if (saved.evaluateClipMotion == nullptr)
    {
        ControllerClipEntry entry;
        FillControllerClipEntry(*walk, entry);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.AllocateEvaluation(context);
        node.m_PreviousTime = 0.25f;
        node.m_Time = 0.75f;
        // The output is deliberately not cleared: it still holds the last case's travel of 0.6 and
        // muscle value of -0.15. The zeros below therefore show that the node writes the empty
        // motion and the default pose itself.
        node.Evaluate(context, director::AnimationEvaluationInput(), *output);
        EXPECT_EQ(output->motion->m_Velocity.z, 0.0f);
        EXPECT_EQ(output->humanPose->m_DoFArray[37], 0.0f);
        node.ReleaseEvaluation();
    }

    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyAnimationSet(set, allocator);
}

// An additive input: the pose relative to the reference that the clip's
// delta pose gives (mirrored with the clip), goals at the identity, no motion.
TEST_F(ClipPlayableSamplingTest, AnAdditiveHumanoidClipGivesItsPoseRelativeToItsDeltaPoseAndNoMotion)
{
    RuntimeAllocator allocator;
    AnimationSet* set = CreateAnimationSet(1, 1, 0, allocator);
    set->m_ValueArrayConstant = CreateValueArrayConstant(kFloatType, 1, allocator);
    // The index table is shared by all cases, while the clip of this one entry is replaced in each
    // case.
    auto* floats = static_cast<SInt16*>(allocator.Allocate(sizeof(SInt16), alignof(SInt16)));
    floats[0] = -1;
    set->m_ClipConstant[0].m_FloatIndex = floats;
    ValueArray* defaults = CreateValueArray(*set->m_ValueArrayConstant, allocator);
    AnimationSetClipSampler sampler(*set, false);
    director::AnimationEvaluationContext context;
    context.valueConstant = set->m_ValueArrayConstant;
    context.defaultValues = defaults;
    context.clipSampler = &sampler;
    context.isHuman = true;
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(context, allocator);
    const AnimationHooks saved = GetAnimationHooks();
    AnimationHooks hooks = saved;
    hooks.evaluateClipMotion = &EvaluateClipSampleMotion;
    SetAnimationHooks(hooks);

    struct Case
    {
        const char* name;
        bool additive, mirror;
        // Muscles 1, 37 and 46 of the reference the pose is taken from.
        float reference1, reference37, reference46;
    } cases[] = {
        {"additive", true, false, 0.1f, 0.2f, 0},
        // Mirroring turns muscle 1 over and swaps the arms' 37 and 46.
        {"additive, mirrored clip", true, true, -0.1f, 0, 0.2f},
        {"not additive", false, false, 0, 0, 0},
    };
    // The expected pose is the direct one minus the reference. In the first case muscle 37 is
    // -0.25 at time 0.75, less 0.2, so -0.45. The last case uses the same delta pose, but its
    // input is not additive, so nothing is subtracted.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredAnimationClip stored = HumanWalkClip(false);
        // Mirroring is stored in the clip here and not set on the node. The clip input below can
        // leave its mirror flag alone, because the direct evaluation reads the clip's own setting.
        stored.muscle.mirror = c.mirror;
        stored.muscle.deltaPoseDoFs = {{1, 0.1f}, {37, 0.2f}};
        AnimationClip* clip = LoadClip(stored, false, false);
        ASSERT_NE(clip, nullptr);
        // The sampler was built over the set earlier and finds clips through it, so the clip must
        // be in place before the node allocates its evaluation.
        set->m_ClipConstant[0].m_Clip = clip;
        ControllerClipEntry entry;
        FillControllerClipEntry(*clip, entry);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.AllocateEvaluation(context);
        ASSERT_TRUE(node.IsBound());
        node.m_PreviousTime = 0.25f;
        node.m_Time = 0.75f;
        director::AnimationEvaluationInput input;
        input.additive = c.additive;
        director::ClearNodeOutput(context, *output);
        // The goals are moved away from the origin after the clear. An additive evaluation must
        // bring them back to zero, so goals that were left unwritten would fail the check.
        for (HumanGoal& goal : output->humanPose->m_GoalArray)
            goal.m_X.t = math::float4(5, 5, 5, 0);
        node.Evaluate(context, input, *output);

        ClipInput clipInput;
        clipInput.m_PreviousTime = 0.25f;
        clipInput.m_Time = 0.75f;
        MotionOutput direct;
        HumanPose directPose;
        DirectHumanClip(*clip->GetMuscleClip(), clipInput, direct, directPose);
        for (const HumanPose* pose : {output->humanPose, output->humanPoseSecond})
        {
            EXPECT_NEAR(pose->m_DoFArray[1], directPose.m_DoFArray[1] - c.reference1, 1e-5f);
            EXPECT_NEAR(pose->m_DoFArray[37], directPose.m_DoFArray[37] - c.reference37, 1e-5f);
            EXPECT_NEAR(pose->m_DoFArray[46], directPose.m_DoFArray[46] - c.reference46, 1e-5f);
            // The reference's root is the identity: the root stays.
            EXPECT_NEAR(pose->m_RootX.t.z, directPose.m_RootX.t.z, 1e-5f);
            for (int g = 0; g < human::kLastGoal; ++g)
            {
                const math::float4 expected = c.additive ? math::float4(0, 0, 0, 0) : directPose.m_GoalArray[g].m_X.t;
                EXPECT_NEAR(pose->m_GoalArray[g].m_X.t.x, expected.x, 1e-5f) << "goal " << g;
                EXPECT_NEAR(pose->m_GoalArray[g].m_X.t.y, expected.y, 1e-5f) << "goal " << g;
            }
        }
        // Guards the comparison itself: if the swinging arm's muscle were zero, the poses could
        // agree without the clip having done anything. Mirrored, the swing is on muscle 46.
        EXPECT_NE(directPose.m_DoFArray[c.mirror ? 46 : 37], 0.0f) << "the clip moves the arm";
        // The factor 0.5 is the step from 0.25 to 0.75, since velocities are not blended here. An
        // additive input must add no travel at all.
        EXPECT_NEAR(output->motion->m_Velocity.z, c.additive ? 0.0f : direct.m_Velocity.z * 0.5f, 1e-5f);
        node.ReleaseEvaluation();
    }
    SetAnimationHooks(saved);
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyAnimationSet(set, allocator);
}
} // namespace clipplayablesamplingtests

namespace clipplayablesamplingtests
{
// The gravity weight a clip node gives its motion: a written gravity-weight
// value, else by the avatar and the clip's loop pose.
TEST_F(ClipPlayableSamplingTest, AClipNodesGravityWeightIsItsWrittenValueElseByAvatarAndLoopPose)
{
    StoredAnimationClip flat = SampledClip(false);
    // Curve 1 now holds 0.25, which becomes the gravity weight when the curve feeds the slot. It
    // differs from the default 0.75, so the two sources cannot be confused.
    flat.muscle.constants = {0.25f};
    StoredAnimationClip level = flat;
    level.muscle.loopBlendPositionY = true;
    AnimationClip* plain = LoadClip(flat, false, true);
    AnimationClip* keepsHeight = LoadClip(level, true, false);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(keepsHeight, nullptr);
    // Confirms that the height flag came through loading, as the "height kept" cases depend on it
    // alone.
    ASSERT_TRUE(keepsHeight->GetMuscleClip()->m_LoopBlendPositionY);

    RuntimeAllocator allocator;
    AnimationSet* set = CreateAnimationSet(2, 1, 0, allocator);
    set->m_ValueArrayConstant = CreateValueArrayConstant(kFloatType, 1, allocator);
    const AnimationClip* clips[2] = {plain, keepsHeight};
    // The table pointers are kept so that each case can switch the curve on or off in place,
    // without building a new set.
    SInt16* slots[2] = {};
    for (UInt32 i = 0; i < 2; ++i)
    {
        set->m_ClipConstant[i].m_Clip = clips[i];
        slots[i] = static_cast<SInt16*>(allocator.Allocate(sizeof(SInt16), alignof(SInt16)));
        set->m_ClipConstant[i].m_FloatIndex = slots[i];
    }
    ValueArray* defaults = CreateValueArray(*set->m_ValueArrayConstant, allocator);
    defaults->m_FloatValues[0] = 0.75f;
    AnimationSetClipSampler sampler(*set, false);
    // These clips carry no root or muscle curves: no motion is evaluated.
    const AnimationHooks saved = GetAnimationHooks();
    AnimationHooks hooks = saved;
    // Clearing the hook, rather than keeping whatever is installed, makes the weight depend only
    // on the node's own rule.
    hooks.evaluateClipMotion = nullptr;
    SetAnimationHooks(hooks);
    struct Case
    {
        const char* name;
        AnimationClip* clip;
        bool human;
        // The bone that carries a generic avatar's root motion, -1 for none. Without a bone a
        // generic clip gets weight 1; with one it gets 0, unless the clip keeps its height.
        SInt32 rootMotionBone;
        // The clip's constant curve feeds the gravity-weight slot.
        bool animated;
        bool writeDefaults;
        // Whether the set names value 0 as the gravity weight. Without it the curve still writes
        // 0.25 into the value, but the weight goes back to the rule for avatar and clip.
        bool gravitySlot;
        // A written slot wins over the rule, for humans as well. "Written" follows the mask: with
        // defaults on and no curve the bit stays false and the rule applies, while with defaults
        // off the bit is set and 0.75 is used.
        float expected;
    } cases[] = {
        {"generic, no bone", plain, false, -1, false, true, true, 1.0f},
        {"generic bone", plain, false, 2, false, true, true, 0.0f},
        {"generic bone, height kept", keepsHeight, false, 2, false, true, true, 1.0f},
        {"human", plain, true, -1, false, true, true, 0.0f},
        {"human, height kept", keepsHeight, true, -1, false, true, true, 1.0f},
        {"animated", plain, false, 2, true, true, true, 0.25f},
        {"animated, human", keepsHeight, true, -1, true, true, true, 0.25f},
        // Kept (here the defaults) where the state writes no defaults.
        {"kept", plain, false, 2, false, false, true, 0.75f},
        {"animated, no slot in the set", plain, false, 2, true, true, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Curve 1 is the constant 0.25 and -1 means no curve. Both clips' tables are changed,
        // although the case binds only one of the clips.
        for (SInt16* slot : slots)
            *slot = c.animated ? 1 : -1;
        // This is an index into the values, not into the curves: 0 is the set's single float
        // value.
        set->m_GravityWeightIndex = c.gravitySlot ? 0 : -1;
        director::AnimationEvaluationContext context;
        context.valueConstant = set->m_ValueArrayConstant;
        context.defaultValues = defaults;
        context.clipSampler = &sampler;
        context.isHuman = c.human;
        context.hasRootMotion = !c.human;
        context.layersAffectMassCenter = true;
        context.rootMotionBoneIndex = c.rootMotionBone;
        // Created anew in each case, because the human and root motion flags of the context differ
        // and the output is built to suit them.
        director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(context, allocator);
        ASSERT_NE(output->motion, nullptr);
        output->motion->m_GravityWeight = -5;
        ControllerClipEntry entry;
        FillControllerClipEntry(*c.clip, entry);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.m_WriteDefaultValues = c.writeDefaults;
        node.AllocateEvaluation(context);
        ASSERT_TRUE(node.IsBound());
        node.SetTime(0.5f);
        director::ClearNodeOutput(context, *output);
        node.Evaluate(context, director::AnimationEvaluationInput(), *output);
        // The value itself does not depend on the gravity slot, so a failure here points to the
        // sampling and one on the next line to the weight rule.
        EXPECT_EQ(output->values->m_FloatValues[0], c.animated ? 0.25f : 0.75f);
        EXPECT_EQ(output->motion->m_GravityWeight, c.expected);
        node.ReleaseEvaluation();
        director::DestroyAnimationNodeOutput(output, allocator);
    }
    SetAnimationHooks(saved);
    DestroyValueArray(defaults, allocator);
    DestroyAnimationSet(set, allocator);
}
} // namespace clipplayablesamplingtests

namespace clipplayablesamplingtests
{
// The clip's motion the test's motion hook hands out.
math::xform g_RootMotionX;

// Compares component by component, for positions and rotations alike. A quaternion and its
// negative are the same rotation but do not pass as equal, so expected rotations must have the
// sign the code produces.
void ExpectChainFloat4(const math::float4& actual, const math::float4& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, expected.w, 1e-5f);
}

// The motion at the clip's start and stop. These matter to the loop pose case at the end of the
// test, which sets both before it evaluates.
math::xform g_RootMotionStartX;
math::xform g_RootMotionStopX;

void HandOutRootMotion(ClipMemory&, const ClipMuscleConstant&, const director::AnimationClipSample&, const float*, MotionOutput& motion,
                       HumanPose*)
{
    // Stands in for the real motion evaluation and ignores its arguments, so the test chooses the
    // root motion freely and does not need a clip with root curves.
    motion.m_MotionX = g_RootMotionX;
    motion.m_MotionStartX = g_RootMotionStartX;
    motion.m_MotionStopX = g_RootMotionStopX;
}

// A generic avatar whose root-motion bone (node 5, below 2 below the root 0)
// carries the clip's motion: the root's child is re-rooted at the motion,
// the root goes to the identity, the rest of the chain keeps its locals.
TEST_F(ClipPlayableSamplingTest, AGenericClipNodeTakesTheRootMotionOutOfTheBonesChain)
{
    using math::float4;
    AnimationClip* clip = LoadClip(SampledClip(false), false, true);
    ASSERT_NE(clip, nullptr);
    RuntimeAllocator allocator;
    AvatarFixture avatar = MakeFixtureGenericAvatar(5, allocator);
    ASSERT_EQ(avatar.constant->m_RootMotionBoneIndex, 5);

    AnimationSet* set = CreateAnimationSet(1, 1, 0, allocator);
    // Nodes 0, 2, 5 and the off-chain node 1 have position and rotation slots;
    // node 2's scale has none and comes from the avatar's pose.
    const SInt32 nodes[] = {0, 2, 5, 1};
    // Eleven values in all: four positions, four rotations and three scales. They are created with
    // one type, and the loop below gives each its real type.
    ValueArrayConstant* constant = CreateValueArrayConstant(kPositionType, 11, allocator);
    for (UInt32 i = 0; i < 11; ++i)
    {
        constant->m_ValueArray[i].m_Type = i < 4 ? kPositionType : i < 8 ? kQuaternionType : kScaleType;
        // The index counts within the value's own type and not over all values: entry 6 is
        // rotation 2 and entry 9 is scale 1.
        constant->m_ValueArray[i].m_Index = i < 4 ? i : i < 8 ? i - 4 : i - 8;
    }
    set->m_ValueArrayConstant = constant;
    // No index tables are filled in for this clip yet, so the three cases work on the default
    // values alone and the expected numbers come from the defaults and the motion.
    set->m_ClipConstant[0].m_Clip = clip;
    SInt32 positionSlots[7], rotationSlots[7], scaleSlots[7];
    // These tables go from skeleton node to value slot, with -1 for no slot. Their length of 7 has
    // to match the node count given below.
    std::fill(positionSlots, positionSlots + 7, -1);
    std::fill(rotationSlots, rotationSlots + 7, -1);
    std::fill(scaleSlots, scaleSlots + 7, -1);
    // Position and rotation share one slot number for each node: node 0 has slot 0, node 2 slot 1,
    // node 5 slot 2 and node 1 slot 3. The value indices used further down are these slots, not
    // node numbers.
    for (SInt32 k = 0; k < 4; ++k)
        positionSlots[nodes[k]] = rotationSlots[nodes[k]] = k;
    // Scales are numbered separately, so node 5 is slot 1 here but slot 2 for its position.
    scaleSlots[0] = 0;
    scaleSlots[5] = 1;
    scaleSlots[1] = 2;
    AnimatorDefaultValues slots;
    slots.m_SkeletonNodeCount = 7;
    slots.m_NodePositionIndex = positionSlots;
    slots.m_NodeRotationIndex = rotationSlots;
    slots.m_NodeScaleIndex = scaleSlots;

    ValueArray* defaults = CreateValueArray(*constant, allocator);
    // A quarter turn about y takes (x, y, z) to (z, y, -x). The root and the motion use the same
    // turn, so the two cancel in the child's rotation.
    const float4 quarterTurnY = math::QuatNormalize(float4(0, 1, 0, 1));
    // Root: a turn and a lift; node 2: (1, 2, 3); node 5 and node 1 their own.
    defaults->m_PositionValues[0] = float4(0, 5, 0, 0);
    defaults->m_QuaternionValues[0] = quarterTurnY;
    defaults->m_PositionValues[1] = float4(1, 2, 3, 0);
    defaults->m_PositionValues[2] = float4(0.5f, 0, 0, 0);
    defaults->m_QuaternionValues[2] = math::QuatNormalize(float4(0.3f, 0, 0, 1));
    defaults->m_ScaleValues[1] = float4(2, 2, 2, 1);
    defaults->m_PositionValues[3] = float4(7, 7, 7, 0);
    // The motion: a lift of 1 along z and a quarter turn about y.
    g_RootMotionX = math::xform();
    g_RootMotionX.t = float4(0, 0, 1, 0);
    g_RootMotionX.q = quarterTurnY;

    const AnimationHooks saved = GetAnimationHooks();
    AnimationHooks hooks = saved;
    hooks.evaluateClipMotion = &HandOutRootMotion;
    SetAnimationHooks(hooks);
    // Root motion on bone 5, the set's clips read through the sampler.
    const auto BoneMotionContext = [&](const AnimationSetClipSampler& sampler) {
        director::AnimationEvaluationContext context;
        context.valueConstant = constant;
        context.defaultValues = defaults;
        context.clipSampler = &sampler;
        context.hasRootMotion = true;
        context.rootMotionBoneIndex = 5;
        return context;
    };
    struct Case
    {
        const char* name;
        bool avatar;
        bool additive;
        // The bone's chain is changed only when the sampler knows the avatar and the input is not
        // additive. In the other two cases the defaults must come through as they are.
        bool moved;
    } cases[] = {{"bone", true, false, true}, {"additive", true, true, false}, {"no avatar", false, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new sampler for each case, so an avatar set for one case does not carry over to the
        // "no avatar" case.
        AnimationSetClipSampler sampler(*set, false);
        if (c.avatar)
            sampler.SetRootMotionAvatar(avatar.constant, &slots);
        director::AnimationEvaluationContext context = BoneMotionContext(sampler);
        director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(context, allocator);
        ControllerClipEntry entry;
        FillControllerClipEntry(*clip, entry);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.AllocateEvaluation(context);
        ASSERT_TRUE(node.IsBound());
        node.SetTime(0.5f);
        director::AnimationEvaluationInput input;
        input.additive = c.additive;
        director::ClearNodeOutput(context, *output);
        node.Evaluate(context, input, *output);
        const ValueArray& v = *output->values;
        if (c.moved)
        {
            // The root's child, (1, 2, 3) under the turned, lifted root, is at
            // (3, 7, -1); seen from the motion (z 1, the same turn) it is at
            // (3, 7, -2) turned back: (2, 7, 3), unturned.
            ExpectChainFloat4(v.m_PositionValues[1], float4(2, 7, 3, 0));
            ExpectChainFloat4(v.m_QuaternionValues[1], float4(0, 0, 0, 1));
            EXPECT_NEAR(v.m_ScaleValues[0].x, 1.0f, 1e-6f);
            ExpectChainFloat4(v.m_PositionValues[0], float4(0, 0, 0, 0));
            ExpectChainFloat4(v.m_QuaternionValues[0], float4(0, 0, 0, 1));
        }
        else
        {
            // Checks that the root keeps its turn and lift as well as the child its place, since
            // moving just one of them would shift the whole chain.
            ExpectChainFloat4(v.m_PositionValues[1], float4(1, 2, 3, 0));
            ExpectChainFloat4(v.m_PositionValues[0], float4(0, 5, 0, 0));
            ExpectChainFloat4(v.m_QuaternionValues[0], quarterTurnY);
        }
        // Below the root's child, and off the chain, nothing changes.
        ExpectChainFloat4(v.m_PositionValues[2], float4(0.5f, 0, 0, 0));
        ExpectChainFloat4(v.m_QuaternionValues[2], math::QuatNormalize(float4(0.3f, 0, 0, 1)));
        EXPECT_NEAR(v.m_ScaleValues[1].x, 2.0f, 1e-5f);
        ExpectChainFloat4(v.m_PositionValues[3], float4(7, 7, 7, 0));
        node.ReleaseEvaluation();
        director::DestroyAnimationNodeOutput(output, allocator);
    }

    // With a loop pose the start and stop values are re-rooted at the
    // motion's start and stop too. Node 2's position is animated: (1, 2, 3)
    // at both ends, under a root at the identity (the clip's own ends).
    StoredAnimationClip looping = SampledClip(true);
    // The three constants follow streamed curve 0 and so are curves 1, 2 and 3. The deltas need a
    // pair for each of the four curves, with equal ends for the constant ones.
    looping.muscle.constants = {1, 2, 3};
    looping.muscle.deltas = {{1, 3}, {1, 1}, {2, 2}, {3, 3}};
    AnimationClip* loopClip = LoadClip(looping, false, true);
    ASSERT_NE(loopClip, nullptr);
    set->m_ClipConstant[0].m_Clip = loopClip;
    // A position takes three curves in a row, and the table names the first: position slot 1,
    // which is node 2, reads curves 1, 2 and 3 as x, y and z.
    SInt16 positionCurves[4] = {-1, 1, -1, -1};
    set->m_ClipConstant[0].m_PositionIndex = positionCurves;
    g_RootMotionStartX = math::xform();
    g_RootMotionStopX = math::xform();
    // The motion ends 1 further along x than it starts. Seen from there, the same child position
    // is (0, 2, 3) and not (1, 2, 3), and this difference is what the loop pose has to spread over
    // the cycle.
    g_RootMotionStopX.t = float4(1, 0, 0, 0);
    {
        AnimationSetClipSampler sampler(*set, false);
        sampler.SetRootMotionAvatar(avatar.constant, &slots);
        director::AnimationEvaluationContext context = BoneMotionContext(sampler);
        director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(context, allocator);
        ControllerClipEntry entry;
        FillControllerClipEntry(*loopClip, entry);
        AnimationClipPlayable node;
        node.SetClip(&entry);
        node.AllocateEvaluation(context);
        ASSERT_TRUE(node.IsBound());
        // Halfway through the cycle, so half of the difference (1, 0, 0) is added and x goes from
        // 2 to 2.5.
        node.SetTime(0.5f);
        director::ClearNodeOutput(context, *output);
        node.Evaluate(context, director::AnimationEvaluationInput(), *output);
        // (2, 7, 3) as above, plus half of start (1, 2, 3) minus stop (0, 2, 3).
        ExpectChainFloat4(output->values->m_PositionValues[1], float4(2.5f, 7, 3, 0));
        node.ReleaseEvaluation();
        director::DestroyAnimationNodeOutput(output, allocator);
    }
    // The position table is a local array and did not come from the allocator. It is taken out of
    // the set before the set is destroyed, so that the set does not try to release it.
    set->m_ClipConstant[0].m_PositionIndex = nullptr;
    SetAnimationHooks(saved);
    DestroyValueArray(defaults, allocator);
    DestroyAnimationSet(set, allocator);
    // The avatar goes last. The samplers that were given its constant have already left their
    // scopes.
    DestroyFixtureAvatar(avatar, allocator);
}
} // namespace clipplayablesamplingtests
