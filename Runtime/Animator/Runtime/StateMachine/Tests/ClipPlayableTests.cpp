// The clip playable: its own time, the clip time mapping, what it evaluates
// without and with a sampler, and the event records it collects.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

// A named namespace: the unity build joins the test files.
namespace clipplayabletests
{
// Hands out one binding per bind and remembers what it was asked to sample.
struct RecordingSampler final : director::AnimationClipSampler
{
    // The sampler interface is const, so the counters and the sample list have to be mutable to
    // record anything. The tests read them directly between calls.
    mutable int bound = 0;
    mutable int released = 0;
    mutable std::vector<director::AnimationClipSample> samples;
    bool refuse = false;
    // Only the address of this byte matters: BindClip casts it to the opaque binding type and
    // nothing here reads through it. Every successful bind returns the same pointer, so it is the
    // counters that tell one bind from the next.
    char token = 0;

    director::AnimationClipBinding* BindClip(const void* clip, RuntimeAllocator&) const override
    {
        // A null result means that the sampler cannot serve the clip. The playable then stays
        // unbound, which is the state the unbound cases below depend on.
        if (refuse || clip == nullptr)
            return nullptr;
        ++bound;
        return reinterpret_cast<director::AnimationClipBinding*>(const_cast<char*>(&token));
    }
    // Null bindings are not counted, so `released` can be held against `bound`: the difference is
    // the number of bindings still held by playables.
    void ReleaseClip(director::AnimationClipBinding* binding, RuntimeAllocator&) const override { released += binding != nullptr ? 1 : 0; }
    void SampleClip(director::AnimationClipBinding&, const director::AnimationClipSample& sample,
                    const director::AnimationEvaluationContext&, const director::AnimationEvaluationInput&,
                    director::AnimationNodeOutput& output) const override
    {
        samples.push_back(sample);
        ValueArrayMaskFill(*output.mask, true);
    }
};

// Stands in for a clip asset. Its address is compared with what the playables hand back; its value
// plays no part.
int g_ClipObject = 0;

// The length is passed separately from the start and stop times, so a test can give a clip 2 s of
// length over only 1 s of clip time. Callers change single fields afterwards, such as instanceID
// or classID, where a case needs it.
ControllerClipEntry Entry(float length, float start, float stop, float cycleOffset, bool loop)
{
    ControllerClipEntry e;
    e.clip = &g_ClipObject;
    e.instanceID = 42;
    e.length = length;
    e.muscleLength = stop - start;
    e.startTime = start;
    e.stopTime = stop;
    e.cycleOffset = cycleOffset;
    e.loopTime = loop;
    e.hasEvents = true;
    return e;
}

director::FrameData Frame(UInt32 updateId, double previous, double now)
{
    director::FrameData frame;
    frame.updateId = updateId;
    frame.previousTime.seconds = previous;
    frame.time.seconds = now;
    return frame;
}

// The update ID decides whether a frame counts as new. A graph can reach one node more than once
// per update, so a second PrepareFrame with the same ID must not advance the time again.
TEST(ClipPlayable, TimeAdvancesOncePerUpdateAtItsSpeedWhilePlayingAndSetTimeKeepsOnlyTheLastPrevious)
{
    ControllerClipEntry entry = Entry(2, 0, 2, 0, true);
    AnimationClipPlayable clip;
    clip.SetClip(&entry);
    clip.SetPlaybackSpeed(2);
    director::FrameData frame = Frame(7, 1.0, 1.25);
    clip.PrepareFrame(frame, nullptr);
    clip.PrepareFrame(frame, nullptr);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 0.5f) << "one advance of 0.25 s at speed 2 for update 7";
    EXPECT_FLOAT_EQ(clip.m_PreviousTime, 0.0f);
    // A new ID advances once more: 0.5 + 0.25 * 2 = 1.0, and the time before the advance, 0.5,
    // becomes the previous time.
    director::FrameData next = Frame(8, 1.25, 1.5);
    clip.PrepareFrame(next, nullptr);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 1.0f);
    EXPECT_FLOAT_EQ(clip.m_PreviousTime, 0.5f);

    clip.SetPlayState(0);
    director::FrameData paused = Frame(9, 1.5, 2.0);
    clip.PrepareFrame(paused, nullptr);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 1.0f) << "a paused clip keeps its time";

    // Each SetTime moves the current time into the previous one. From 1.0, setting 3 and then 4
    // leaves 3 as previous; the 1.0 is lost, so two calls in one frame narrow the range to the
    // last jump.
    clip.SetTime(3.0);
    clip.SetTime(4.0);
    EXPECT_FLOAT_EQ(float(clip.GetTime()), 4.0f);
    EXPECT_FLOAT_EQ(clip.m_PreviousTime, 3.0f);

    // The state machine sets its clips' times itself.
    AnimationClipPlayable driven;
    driven.SetClip(&entry);
    // After Initialize the node ignores frame time even with play state 1: a whole second passes
    // and the time stays exactly 0. If it advanced here as well, a clip in a state would move
    // twice per step.
    driven.Initialize();
    driven.SetPlayState(1);
    director::FrameData frame10 = Frame(10, 0.0, 1.0);
    driven.PrepareFrame(frame10, nullptr);
    EXPECT_EQ(driven.GetTime(), 0.0);
}

// With looping, the offsets are added and the fraction is kept: 0.9 + 0.1 + 0.15 = 1.15 gives
// position 0.15. Without looping, the position is clamped to 0 ... 1. The clip time is then start
// + position * (stop - start), so position 0.25 over 1 ... 3 gives 1.5.
TEST(ClipPlayable, NormalizedTimesMapOntoTheClip)
{
    struct Case
    {
        const char* name;
        ControllerClipEntry entry;
        float nodeCycleOffset;
        // A negative time scale mirrors the position, and the sign bit alone is enough: -0 turns
        // 0.25 into 0.75, or 0.5 + 0.75 * 1 = 1.25 clip seconds. A plain comparison with zero
        // would miss that case.
        float timeScale;
        float n;
        // In the two rows that set this flag the time is negative and the time scale positive, and
        // the result is not mirrored: -0.5 clamps to 0, and -0.25 wraps up to 0.75.
        bool reverse;
        float position;
        float clipTime;
    } cases[] = {
        {"looping, cycle offset 0.1 + 0.15", Entry(1, 0, 1, 0.1f, true), 0.15f, 1, 0.9f, false, 0.15f, 0.15f},
        {"looping over a start time", Entry(2, 1, 3, 0, true), 0, 1, 1.25f, false, 0.25f, 1.5f},
        {"not looping past the end", Entry(2, 0.5f, 1.5f, 0.3f, false), 0.2f, 1, 1.7f, false, 1, 1.5f},
        {"not looping, reversed", Entry(2, 0.5f, 1.5f, 0, false), 0, -1, 1.7f, false, 0, 0.5f},
        {"not looping, reversed by -0", Entry(2, 0.5f, 1.5f, 0, false), 0, -0.0f, 0.25f, false, 0.75f, 1.25f},
        {"not looping before the start", Entry(2, 0, 1, 0, false), 0, 1, -0.5f, true, 0, 0},
        {"looping before the start", Entry(1, 0, 1, 0, true), 0, 1, -0.25f, true, 0.75f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClipPlayable clip;
        clip.SetClip(&c.entry);
        clip.m_CycleOffset = c.nodeCycleOffset;
        clip.m_Speed = c.timeScale;
        // Starts outside the expected range of 0 ... 1, so a call that left the position unwritten
        // would fail the comparison.
        float position = -1;
        const float clipTime = clip.ComputeClipTime(c.n, c.reverse, position);
        EXPECT_NEAR(position, c.position, 1e-6f);
        EXPECT_NEAR(clipTime, c.clipTime, 1e-6f);
    }
}

TEST(ClipPlayable, EvaluationSamplesThroughTheBindingOrWritesOnlyDefaultsAndKeptValues)
{
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, 2, allocator);
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*constant, allocator);
    ValueArray* kept = CreateValueArray(*constant, allocator);
    kept->m_FloatValues[0] = 5;
    kept->m_FloatValues[1] = 6;

    // Without a sampler (or with one that does not know the clip) the node
    // writes nothing: masked off with write-defaults, else all kept values.
    struct Case
    {
        bool writeDefaults;
        bool withKeep;
        bool mask;
        // Expected first value. 5 can only come from the kept values; 0 is what the test stores
        // before evaluating, so with neither defaults nor kept values the slot is unmasked but its
        // content stays 0.
        float value0;
    } unbound[] = {{true, true, false, 0}, {true, false, false, 0}, {false, true, true, 5}, {false, false, true, 0}};
    RecordingSampler refusing;
    refusing.refuse = true;
    ControllerClipEntry entry = Entry(2, 0, 2, 0, true);
    for (const director::AnimationClipSampler* sampler :
         {static_cast<const director::AnimationClipSampler*>(nullptr), static_cast<const director::AnimationClipSampler*>(&refusing)})
        for (const Case& c : unbound)
        {
            SCOPED_TRACE(testing::Message() << "sampler " << (sampler != nullptr) << " writeDefaults " << c.writeDefaults << " keep "
                                            << c.withKeep);
            AnimationClipPlayable clip;
            clip.SetClip(&entry);
            clip.m_WriteDefaultValues = c.writeDefaults;
            director::AnimationEvaluationContext context;
            context.valueConstant = constant;
            context.clipSampler = sampler;
            clip.AllocateEvaluation(context);
            EXPECT_FALSE(clip.IsBound());
            output->values->m_FloatValues[0] = 0;
            // The mask is preset to the opposite of the expected result, so the check passes only
            // if Evaluate really wrote it.
            ValueArrayMaskFill(*output->mask, !c.mask);
            director::AnimationEvaluationInput input;
            input.keepValues = c.withKeep ? kept : nullptr;
            clip.Evaluate(context, input, *output);
            EXPECT_EQ(output->mask->m_FloatValues[0], c.mask);
            EXPECT_EQ(output->mask->m_FloatValues[1], c.mask);
            EXPECT_EQ(output->values->m_FloatValues[0], c.value0);
        }

    // Bound: the sampler gets the clip time of the node's time, once bound
    // until the evaluation is released.
    RecordingSampler sampler;
    // The sampler and the context are declared outside the inner block because they must outlive
    // the playables in it: a playable that is still bound gives its binding back on destruction.
    director::AnimationEvaluationContext context;
    context.valueConstant = constant;
    context.clipSampler = &sampler;
    {
        AnimationClipPlayable clip;
        ControllerClipEntry looping = Entry(2, 1, 3, 0, true);
        clip.SetClip(&looping);
        clip.m_WriteDefaultValues = false;
        clip.AllocateEvaluation(context);
        // Allocating again while bound keeps the binding, so the count stays at 1.
        clip.AllocateEvaluation(context);
        EXPECT_EQ(sampler.bound, 1);
        EXPECT_TRUE(clip.IsBound());
        // 2.5 s over a length of 2 is 1.25 cycles; looping leaves position 0.25, and 1 + 0.25 * 2
        // = 1.5 clip seconds.
        clip.SetTime(2.5);
        director::AnimationEvaluationInput input;
        clip.Evaluate(context, input, *output);
        ASSERT_EQ(sampler.samples.size(), 1u);
        EXPECT_FLOAT_EQ(sampler.samples[0].position, 0.25f);
        EXPECT_FLOAT_EQ(sampler.samples[0].clipTime, 1.5f);
        EXPECT_FALSE(sampler.samples[0].writeDefaultValues);

        // A clip of length 0 plays its start.
        ControllerClipEntry empty = Entry(0, 0.5f, 0.5f, 0, true);
        AnimationClipPlayable still;
        still.SetClip(&empty);
        // This second playable takes a binding of its own, which raises the bind count to 2. Its
        // time of 3 s cannot be divided by a length of 0, so the position has to come out as 0
        // rather than NaN or infinity.
        still.AllocateEvaluation(context);
        still.SetTime(3.0);
        still.Evaluate(context, input, *output);
        ASSERT_EQ(sampler.samples.size(), 2u);
        EXPECT_EQ(sampler.samples[1].clipTime, 0.5f);
        EXPECT_EQ(sampler.samples[1].position, 0.0f);

        clip.ReleaseEvaluation();
        EXPECT_FALSE(clip.IsBound());
        EXPECT_EQ(sampler.released, 1);
        clip.AllocateEvaluation(context);
        EXPECT_EQ(sampler.bound, 3) << "the next hand-over binds again";
        // Letting go of the script handle also gives back the binding taken just before, so `clip`
        // holds none when the block ends and only `still` has one left to release.
        clip.ReleaseScriptHandle();
        EXPECT_EQ(sampler.released, 2);
    }
    EXPECT_EQ(sampler.released, 3) << "the length-0 clip released its binding as it went";

    DestroyValueArray(kept, allocator);
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ClipPlayable, EventsAreCollectedWithTheStateAndTheirRangeOpensOnTheFrameAStateIsEntered)
{
    RecordingSampler sampler;
    director::AnimationEvaluationContext context;
    context.clipSampler = &sampler;
    struct Case
    {
        const char* name;
        bool hasEvents;
        bool bind;
        float weight;
        // The two low bits matter when the weight is 0: 25 carries bit 1 (entered) and 26 carries
        // bit 2 (left), and either one gets the events collected. 28 has neither, so a weightless
        // clip that merely plays is skipped.
        SInt32 flags;
        float timeScale;
        float time;
        float previousTime;
        bool collected;
        float recordTime;
        // On the entering frame the range is widened by 1e-6 so that an event exactly on the
        // boundary is inside it: 0 becomes -1e-6. Played backward, times are mirrored first, so 0
        // turns into 1 and then into 1.000001.
        float recordPrevious;
    } cases[] = {
        {"playing", true, true, 0.5f, 28, 1, 0.5f, 0.25f, true, 0.5f, 0.25f},
        {"no weight, no flags", true, true, 0, 28 & ~3, 1, 0.5f, 0.25f, false, 0, 0},
        {"no weight, entered", true, true, 0, 25, 1, 0.5f, 0.25f, true, 0.5f, 0.25f},
        {"no weight, left", true, true, 0, 26, 1, 0.5f, 0.25f, true, 0.5f, 0.25f},
        {"entered at 0", true, true, 1, 25, 1, 0, 0, true, 0, -1e-6f},
        {"entered at the end", true, true, 1, 25, 1, 1.0f, 0.75f, true, 1.0f, 1.000001f},
        {"played backward", true, true, 1, 28, -1, 0.5f, 0.25f, true, 0.5f, 0.75f},
        {"entered backward at 0", true, true, 1, 25, -1, 0.25f, 0, true, 0.75f, 1.000001f},
        {"no events", false, true, 1, 28, 1, 0.5f, 0.25f, false, 0, 0},
        {"not bound", true, false, 1, 28, 1, 0.5f, 0.25f, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Length 2 over clip seconds 0 ... 1: the record holds clip seconds.
        ControllerClipEntry entry = Entry(2, 0, 1, 0, false);
        entry.hasEvents = c.hasEvents;
        AnimationClipPlayable clip;
        clip.SetClip(&entry);
        if (c.bind)
            clip.AllocateEvaluation(context);
        clip.SetEventFlags(c.flags);
        clip.m_Speed = c.timeScale;
        clip.m_StateSpeedMultiplier = 0.5f;
        clip.m_StateFullPathID = 99;
        clip.m_NormalizedTime = c.time;
        // Node times are in seconds over a length of 2, hence twice the normalized time. The clip
        // seconds run from 0 to 1, so the expected record times equal the normalized ones,
        // mirrored when the time scale is negative.
        clip.m_Time = 2 * c.time;
        clip.m_PreviousTime = 2 * c.previousTime;
        std::vector<director::AnimationClipEventRecord> events;
        clip.CollectAnimationEvents(c.weight, events);
        // Has to stop the test on failure, since the lines below index the first record.
        ASSERT_EQ(events.size(), c.collected ? 1u : 0u);
        if (!c.collected)
            continue;
        EXPECT_EQ(static_cast<const void*>(events[0].clip), &g_ClipObject);
        EXPECT_FLOAT_EQ(events[0].time, c.recordTime);
        // The float comparison tolerates 4 units in the last place. Near 1 the widening of 1e-6 is
        // about 8 units, so 1.000001 is still told apart from 1.
        EXPECT_FLOAT_EQ(events[0].previousTime, c.recordPrevious);
        EXPECT_EQ(events[0].clipInstanceID, 42);
        EXPECT_EQ(events[0].weight, c.weight);
        EXPECT_EQ(events[0].speed, 0.5f * c.timeScale);
        EXPECT_EQ(events[0].stateInfo.fullPathHash, 99);
        EXPECT_EQ(events[0].stateInfo.normalizedTime, c.time);
    }
}

TEST(ClipPlayable, ClipsAndEventsAreCollectedThroughAMixerWithItsInputWeights)
{
    RecordingSampler sampler;
    director::AnimationEvaluationContext context;
    context.clipSampler = &sampler;
    ControllerClipEntry a = Entry(1, 0, 1, 0, true), b = Entry(1, 0, 1, 0, true), other = Entry(1, 0, 1, 0, true);
    b.instanceID = 43;
    // Another class ID makes the entry something other than an animation clip. It has the largest
    // input weight, yet it must show up neither in the events nor in the clip list.
    other.classID = 206;
    director::AnimationMixerPlayable mixer;
    AnimationClipPlayable clipA, clipB, clipOther;
    clipA.SetClip(&a);
    clipB.SetClip(&b);
    clipOther.SetClip(&other);
    // Port -1 appends, so the three clips become inputs 0, 1 and 2 in the order of these calls.
    ASSERT_TRUE(ConnectStatePlayable(&clipA, &mixer, -1));
    ASSERT_TRUE(ConnectStatePlayable(&clipB, &mixer, -1));
    ASSERT_TRUE(ConnectStatePlayable(&clipOther, &mixer, -1));
    mixer.SetInputWeight(0, 0.25f);
    mixer.SetInputWeight(1, 0.75f);
    mixer.SetInputWeight(2, 1.0f);
    // Binds the clips through the mixer; an unbound clip would deliver no events.
    director::SetEvaluationContextRecursive(&mixer, context);
    std::vector<director::AnimationClipEventRecord> events;
    mixer.CollectAnimationEvents(0.5f, events);
    ASSERT_EQ(events.size(), 2u) << "only animation clips have events";
    EXPECT_EQ(events[0].clipInstanceID, 42);
    // Weights multiply on the way down: 0.5 * 0.25 = 0.125, and 0.5 * 0.75 = 0.375 for the second
    // clip.
    EXPECT_FLOAT_EQ(events[0].weight, 0.125f);
    EXPECT_EQ(events[1].clipInstanceID, 43);
    EXPECT_FLOAT_EQ(events[1].weight, 0.375f);

    std::vector<AnimationClip*> clips;
    mixer.CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(static_cast<const void*>(clips[0]), &g_ClipObject);
    EXPECT_EQ(clipOther.GetAnimationClip(), nullptr);
    director::ReleaseGraphRecursive(&mixer);
    // The clips are declared after the mixer and so are destroyed before it. Disconnecting them
    // first keeps the mixer from holding pointers to dead inputs.
    for (int i = mixer.GetInputCount() - 1; i >= 0; --i)
        director::DisconnectAnimationInput(&mixer, i);
}
} // namespace clipplayabletests
