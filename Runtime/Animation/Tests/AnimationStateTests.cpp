// Legacy animation states: wrap modes, time steps, fades and their stop
// rules, the sample after stopping, mixing transforms and the clip hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace animationstatetests
{
// Adds two helpers to the clip fixture: one makes a clip with a chosen time range, the other steps
// a state until it ends. States are made on the stack by the tests, which pair each Init with a
// CleanUp.
class AnimationStateTest : public AnimationClipTest
{
protected:
    // A clip whose curves span [start, stop].
    static AnimationClip* ClipWithRange(float start, float stop, bool withEvent = false)
    {
        // Two keys are enough, since only the times of the first and last key matter for the
        // range; their values 0 and 1 are not checked. ClipWasModified comes last so that it sees
        // the finished curves and events.
        AnimationClip* clip = NewClip();
        FloatCurve curve;
        curve.path = "";
        curve.attribute = "m_Value";
        curve.classID = CLASS_ID(Transform);
        curve.curve.AddKey(KeyframeTpl<float>(start, 0.0f));
        curve.curve.AddKey(KeyframeTpl<float>(stop, 1.0f));
        clip->GetFloatCurves().push_back(curve);
        if (withEvent)
        {
            AnimationEvent event;
            event.time = start;
            clip->GetEvents().push_back(event);
        }
        clip->ClipWasModified();
        return clip;
    }

    // Steps the global time by dt until the state stops (or the limit);
    // the update count and the last result.
    static int RunUntilStopped(AnimationState& state, double& now, double dt, int limit, bool& stopped)
    {
        // The clock is passed by reference and keeps its advanced value, so a caller can go on
        // from there. The count includes the update that stopped the state; when the limit ends
        // the loop, stopped is still false.
        stopped = false;
        int updates = 0;
        while (!stopped && updates < limit)
        {
            now += dt;
            stopped = state.UpdateAnimation(now);
            ++updates;
        }
        return updates;
    }
};

TEST(AnimationStateWrap, WrapTimeByMode)
{
    // Worked on the range 1 to 3, length 2. Looping 3.5 is 2.5 past the start, less one length
    // 0.5, giving 1.5; the end itself maps to the start, so 3.0 gives 1.0. Ping-pong repeats after
    // 4: 5.5 is 4.5 past the start, leaving 0.5 and giving 1.5, while 3.5 is on the way back and
    // gives 2.5. The default mode does not clamp, unlike once.
    struct Case
    {
        int mode;
        float time;
        float expected;
    };
    // Range 1 to 3.
    const Case cases[] = {
        {kWrapDefault, 3.5f, 3.5f},
        {kWrapDefault, 0.5f, 0.5f},
        {kWrapDefault, 2.0f, 2.0f},
        {kWrapOnce, 3.5f, 3.0f},
        {kWrapOnce, 0.5f, 1.0f},
        {kWrapOnce, 1.5f, 1.5f},
        {kWrapLoop, 3.5f, 1.5f},
        {kWrapLoop, 0.5f, 2.5f},
        {kWrapLoop, 3.0f, 1.0f},
        {kWrapPingPong, 3.5f, 2.5f},
        {kWrapPingPong, 5.5f, 1.5f},
        {kWrapPingPong, 0.5f, 1.5f},
        {kWrapClampForever, 9.0f, 3.0f},
        {kWrapClampForever, -9.0f, 1.0f},
        // An invalid mode leaves the time as it is.
        {3, 7.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.time));
        EXPECT_NEAR(WrapTime(c.time, 1.0f, 3.0f, c.mode), c.expected, 1e-5f);
    }
    // An empty range never divides by its length.
    EXPECT_EQ(WrapTime(5.0f, 2.0f, 2.0f, kWrapLoop), 2.0f);
    EXPECT_EQ(WrapTime(5.0f, 2.0f, 2.0f, kWrapPingPong), 2.0f);
}

TEST_F(AnimationStateTest, InitTakesTheClipRangeAndJoinsItsStateList)
{
    AnimationClip* clip = ClipWithRange(1.0f, 3.0f, true);
    AnimationState state;
    state.Init("Walk", clip, 4.0, kWrapOnce, false);
    EXPECT_EQ(state.GetClip(), clip);
    EXPECT_EQ(state.GetClipStart(), 1.0f);
    EXPECT_EQ(state.GetClipStop(), 3.0f);
    EXPECT_EQ(std::string(state.GetName().c_str()), "Walk");
    EXPECT_EQ(state.GetSpeed(), 1.0f);
    EXPECT_EQ(state.GetEventIndex(), -1);
    EXPECT_EQ(state.GetDirty(), 3);
    EXPECT_EQ(state.GetStopTime(), 3.0f);
    EXPECT_EQ(state.GetWrappedTime(), 1.0f) << "time 0 clamped to the start";
    // Masking all three bits and comparing with two also proves the third: a new state has events
    // and needs a seek, but is not enabled.
    EXPECT_EQ(state.GetFlags() & (AnimationState::kHasEvents | AnimationState::kEventSeekNeeded | AnimationState::kEnabled),
              AnimationState::kHasEvents | AnimationState::kEventSeekNeeded);
    EXPECT_FALSE(clip->GetAnimationStateList().empty());

    AnimationState loop;
    loop.Init("Loop", clip, 0.0, kWrapLoop, true);
    // A looping state has no end, so its stop time is infinite and takes the sign of the speed. A
    // once state stops at whichever end it runs toward: 3 forward, 1 backward.
    EXPECT_EQ(loop.GetStopTime(), std::numeric_limits<float>::infinity());
    EXPECT_NE(loop.GetFlags() & AnimationState::kIsClone, 0);
    loop.SetSpeed(-1.0f);
    EXPECT_EQ(loop.GetStopTime(), -std::numeric_limits<float>::infinity());
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetStopTime(), 1.0f) << "a once state runs toward the start";
    // CleanUp takes a state off its clip's list, so the list is empty only after both states have
    // been cleaned up.
    state.CleanUp();
    loop.CleanUp();
    EXPECT_TRUE(clip->GetAnimationStateList().empty());
}

TEST_F(AnimationStateTest, UpdatesAdvanceTimeAndWrapIt)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    struct Case
    {
        int mode;
        double startTime;
        float speed;
        double step;
        double time;
        float wrapped;
    };
    // The time itself is never wrapped; only the wrapped time is. Looping from 0.9 by 0.3 gives
    // time 1.2 and wrapped 0.2, and ping-pong turns the same 1.2 into 0.8. Speed scales the step:
    // -2 over 0.1 s moves 0.5 to 0.3.
    const Case cases[] = {
        {kWrapLoop, 0.9, 1.0f, 0.3, 1.2, 0.2f},
        {kWrapLoop, 0.1, 1.0f, -0.3, -0.2, 0.8f},
        {kWrapPingPong, 0.9, 1.0f, 0.3, 1.2, 0.8f},
        // Clamped and never ended (modes 0 and 1 end, below).
        {kWrapClampForever, 0.9, 1.0f, 0.3, 1.2, 1.0f},
        // A negative speed runs toward the start.
        {kWrapClampForever, 0.5, -2.0f, 0.1, 0.3, 0.3f},
        {kWrapLoop, 0.5, -2.0f, 0.5, -0.5, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " from " + std::to_string(c.startTime));
        AnimationState state;
        // Init takes the global time from which the first update measures its step. Starting at 10
        // shows that the update at 10.3 moves by 0.3 and not by 10.3.
        state.Init("s", clip, 10.0, c.mode, false);
        state.SetTime(c.startTime);
        state.SetSpeed(c.speed);
        state.UpdateAnimation(10.0 + c.step);
        EXPECT_NEAR(state.GetTime(), c.time, 1e-6);
        EXPECT_NEAR(state.GetWrappedTime(), c.wrapped, 1e-5f);
        state.CleanUp();
    }
}

// Random looping, ping-pong and clamped states with running fades, stepped
// with random deltas: time, wrapped time and weight follow, bit for bit, the
// plain step of each mode (the provisional wrapped time kept while a loop
// stays in range, else the time wrapped in double precision).
TEST_F(AnimationStateTest, RandomStepsFollowThePlainStepOfEachModeBitForBit)
{
    // Both ends are exact in binary, as is the length of 1.5, so the range adds no rounding of its
    // own to the bitwise comparison.
    const float start = 0.25f, stop = 1.75f;
    AnimationClip* clip = ClipWithRange(start, stop);
    // Looping is listed twice because it has two paths to cover: the kept provisional time and the
    // rewrapped one.
    const int modes[] = {kWrapLoop, kWrapLoop, kWrapPingPong, kWrapClampForever};
    // The fixed seed repeats the same sequence in every run, so a failing round and step can be
    // reproduced. Adding or reordering a draw changes everything after it.
    Rand rand(20270102);
    for (int round = 0; round < 64; ++round)
    {
        const int mode = modes[round % 4];
        SCOPED_TRACE("round " + std::to_string(round) + " mode " + std::to_string(mode));
        AnimationState state;
        double now = 3.0;
        state.Init("s", clip, now, mode, false);
        state.SetTime(double(start) + double(rand.GetFloat()) * 1.5);
        // Some states stand still, some run backward.
        const float speed = round % 8 == 7 ? 0.0f : rand.GetSignedFloat() * 3.0f;
        state.SetSpeed(speed);
        state.SetWeight(rand.GetFloat(), false);
        state.SetWeightTarget(rand.GetFloat(), 0.2f + rand.GetFloat() * 2.0f, false);
        double time = state.GetTime();
        float wrapped = state.GetWrappedTime(), weight = state.GetWeight();
        bool fading = true;
        for (int step = 0; step < 40; ++step)
        {
            const double next = now + double(rand.GetFloat()) * 0.3;
            // The difference is taken in double and then narrowed to float. The expected values
            // match to the last bit only if the narrowing, the products and the sums happen in the
            // same order as in the state.
            const float delta = float(next - now);
            now = next;
            const float dt = speed * delta;
            // A zero step skips the wrapping altogether, so a state that stands still keeps the
            // exact wrapped time it had.
            if (dt != 0.0f)
            {
                time += double(dt);
                const float provisional = wrapped + dt;
                if (mode == kWrapLoop)
                {
                    // Reached with wrapped 1.5 and a step of 0.5, the provisional 2.0 is past
                    // 1.75, so the result comes from the time: 2.0 is 1.75 past the start, less
                    // one length of 1.5, giving 0.5. The stop counts as outside the range and the
                    // start as inside. While in range, the float sum is kept, so its rounding adds
                    // up between wraps.
                    const double length = double(stop) - double(start), x = time - double(start);
                    wrapped = provisional >= stop || provisional < start ? float(double(start) + x - std::floor(x / length) * length)
                                                                         : provisional;
                }
                else if (mode == kWrapPingPong)
                    wrapped = WrapPingPong(float(time), start, stop);
                else
                    wrapped = float(std::fmin(std::fmax(time, double(start)), double(stop)));
            }
            if (fading)
            {
                // The fade follows the unscaled delta, not dt, so a state with speed 0 still
                // fades. Speed and target are read before UpdateAnimation runs, because they must
                // be the ones that update works with.
                weight += state.GetFadeSpeed() * delta;
                const float speedOfFade = state.GetFadeSpeed(), target = state.GetTargetWeight();
                // Only passing the target ends the fade. A weight that lands exactly on it keeps
                // fading until the next step carries it beyond, and is then set back to the
                // target.
                if ((speedOfFade > 0.0f && weight > target) || (speedOfFade <= 0.0f && weight < target))
                {
                    weight = target;
                    fading = false;
                }
            }
            // Looping, ping-pong and clamped states never reach an end, and the fade was set
            // without stopping, so no update may report a stop.
            EXPECT_FALSE(state.UpdateAnimation(now));
            const double gotTime = state.GetTime();
            // Comparing bytes also tells 0.0 from -0.0, which == would not. The assertion leaves
            // the test at the first mismatch, since every later step would inherit the difference.
            ASSERT_EQ(std::memcmp(&time, &gotTime, sizeof(double)), 0) << "step " << step << ": " << gotTime << " against " << time;
            const float gotWrapped = state.GetWrappedTime(), gotWeight = state.GetWeight();
            ASSERT_EQ(std::memcmp(&wrapped, &gotWrapped, sizeof(float)), 0)
                << "step " << step << ": " << gotWrapped << " against " << wrapped;
            ASSERT_EQ(std::memcmp(&weight, &gotWeight, sizeof(float)), 0) << "step " << step << ": " << gotWeight << " against " << weight;
            EXPECT_EQ(state.IsFading(), fading) << "step " << step;
        }
        state.CleanUp();
    }
    DestroySingleObject(clip);
}

TEST_F(AnimationStateTest, AnInvalidWrapModeLogsInEveryUpdateAndLeavesTheTimeUnwrapped)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, 3, false);
    state.SetTime(0.9);
    // The capture starts after Init and SetTime, so the two messages expected below come from the
    // two updates alone.
    LogCapture log;
    state.UpdateAnimation(0.3);
    state.UpdateAnimation(0.6);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unknown wrapMode", "Unknown wrapMode"}));
    EXPECT_NEAR(state.GetWrappedTime(), 1.5f, 1e-5f);
    state.CleanUp();
}

TEST_F(AnimationStateTest, AOnceStateFadesOutBeforeItsEndAndStopsWhenTheWeightReachesZero)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, kWrapOnce, false);
    state.SetEnabled(true);
    state.SetWeight(1.0f, false);
    // With the stop time at 1.0, a fade-out of 0.3 has to begin at 0.7 for the weight to reach
    // zero near the end.
    state.SetFadeOutLength(0.3f);
    double now = 0.0;
    bool stopped = false;
    double fadeBeganAt = -1.0;
    for (int i = 0; i < 40 && !stopped; ++i)
    {
        // Taken before the update because a stopping update rewinds the time to 0. Steps of 0.05
        // are not exact in binary, so the update that begins the fade starts from about 0.65 or
        // 0.70, and the bounds below admit both.
        const double before = state.GetTime();
        now += 0.05;
        stopped = state.UpdateAnimation(now);
        if (fadeBeganAt < 0.0 && (state.GetFlags() & (AnimationState::kAutoFadeOutBegun | AnimationState::kFading)))
            fadeBeganAt = before;
        if (!stopped)
        {
            EXPECT_TRUE(state.GetEnabled());
        }
    }
    ASSERT_TRUE(stopped);
    EXPECT_GT(fadeBeganAt, 0.64) << "the fade begins once the time passes 0.7";
    EXPECT_LT(fadeBeganAt, 0.71);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetTime(), 0.0) << "a stopped state rewinds";
    // The rewind does not lose the place where the state ended: the stopped time keeps it, for the
    // extra sample taken after stopping.
    EXPECT_GE(state.GetStoppedTime(), 0.9f);
    EXPECT_LE(state.GetStoppedTime(), 1.0f);
    state.CleanUp();
}

TEST_F(AnimationStateTest, ADefaultStateWithoutFadeStopsPastItsEndAndIsSampledOnceMoreThere)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, kWrapDefault, false);
    state.SetEnabled(true);
    state.SetWeight(0.75f, false);
    double now = 0.0;
    bool stopped = false;
    // Steps of 0.25 add up exactly, so the fourth update lands on 1.0, the stop time itself, and
    // must not stop the state. The default mode doesn't clamp either, which is why the stopped
    // time is 1.25 and not 1.0.
    const int updates = RunUntilStopped(state, now, 0.25, 10, stopped);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(updates, 5) << "time 1.25 is the first past the stop time";
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FLOAT_EQ(state.GetStoppedTime(), 1.25f);

    // Stopping has already cleared the enabled flag, the time and the weight. The pair of calls
    // brings the state back at its stopped time for one sample and then clears all three again, so
    // every begin needs its end.
    state.BeginStoppedSample();
    EXPECT_TRUE(state.GetEnabled());
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.25f);
    // The weight is a tiny positive number, not the 0.75 from before the stop: enough not to be
    // zero.
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.0001001f);
    state.EndStoppedSample();
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    state.CleanUp();
}

TEST_F(AnimationStateTest, ANegativeSpeedOnceStateFadesOutAtTheStart)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, kWrapOnce, false);
    state.SetEnabled(true);
    state.SetWeight(1.0f, false);
    // Running backward, the stop time is the clip's start, 0, so the fade of 0.2 begins once the
    // time is below 0.2. Starting at 1.0 gives the state the whole clip to cross first.
    state.SetTime(1.0);
    state.SetSpeed(-1.0f);
    state.SetFadeOutLength(0.2f);
    double now = 0.0;
    bool stopped = false;
    double fadeBeganAt = -1.0;
    // Sixty steps of 0.05 are 3 s, well beyond the 1 s the state needs, so the limit is reached
    // only if it never stops.
    for (int i = 0; i < 60 && !stopped; ++i)
    {
        const double before = state.GetTime();
        now += 0.05;
        stopped = state.UpdateAnimation(now);
        if (fadeBeganAt < 0.0 && (state.GetFlags() & (AnimationState::kAutoFadeOutBegun | AnimationState::kFading)))
            fadeBeganAt = before;
    }
    ASSERT_TRUE(stopped);
    EXPECT_GE(fadeBeganAt, 0.2 - 1e-6) << "the fade begins once the time falls below 0.2";
    EXPECT_LT(fadeBeganAt, 0.26);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    state.CleanUp();
}

TEST_F(AnimationStateTest, FadeSpeedRules)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, kWrapLoop, false);

    // A fade of at most 0.001 s reaches its target in one update.
    state.SetWeightTarget(0.5f, 0.001f, false);
    // The weight has 0.5 to go, and for so short a fade that distance is multiplied by 100000
    // instead of divided by the length. The 0.01 s update then overshoots by far and is held at
    // the target.
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 0.5f * 100000.0f);
    EXPECT_FALSE(state.UpdateAnimation(0.01));
    EXPECT_EQ(state.GetWeight(), 0.5f);
    EXPECT_FALSE(state.IsFading());

    // Of two fades toward one target the faster stays, in either order.
    struct Case
    {
        float firstLength, secondLength, target, expected;
    };
    // The speed is the distance over the length: from 0.5 to 1 in 0.1 s is 5 per second, in 1 s
    // only 0.5. The last case changes the target to 0, so its slower -0.5 replaces the 5; keeping
    // the faster fade applies only while the target is the same.
    for (const Case& c : {Case{0.1f, 1.0f, 1.0f, 5.0f}, Case{1.0f, 0.1f, 1.0f, 5.0f}, Case{0.1f, 1.0f, 0.0f, -0.5f}})
    {
        SCOPED_TRACE(std::to_string(c.firstLength) + " then " + std::to_string(c.secondLength));
        state.SetWeight(0.5f, false);
        state.SetWeightTarget(1.0f, c.firstLength, false);
        state.SetWeightTarget(c.target, c.secondLength, false);
        EXPECT_FLOAT_EQ(state.GetFadeSpeed(), c.expected);
        EXPECT_EQ(state.GetTargetWeight(), c.target);
    }
    // A fade to the weight it has moves at the fallback speed.
    state.SetWeight(0.5f, false);
    state.SetWeightTarget(0.5f, 1.0f, false);
    // The distance is zero, and a speed of zero would never carry the weight past the target to
    // end the fade.
    EXPECT_EQ(state.GetFadeSpeed(), 100000.0f);

    // Stop when faded: the update in which the weight reaches the target stops it.
    state.SetEnabled(true);
    double now = 1.0;
    // Brings the state's clock up to 1.0 and ends the fade left from above. Without it the first
    // step below would cover more than a second instead of 0.15 s and finish the new fade at once.
    state.UpdateAnimation(now);
    state.SetWeight(1.0f, false);
    // From 1 to 0 in 0.5 s is -2 per second, or 0.3 less in each update of 0.15 s. The last
    // argument makes the end of the fade stop the state, which a looping state would otherwise not
    // do.
    state.SetWeightTarget(0.0f, 0.5f, true);
    bool stopped = false;
    const int updates = RunUntilStopped(state, now, 0.15, 20, stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(updates, 4) << "0.7, 0.4, 0.1, then past 0";
    EXPECT_FALSE(state.GetEnabled());
    state.CleanUp();
}

TEST_F(AnimationStateTest, NormalizedTimeAndSpeedScaleByTheClipStop)
{
    AnimationClip* clip = ClipWithRange(1.0f, 3.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, kWrapDefault, false);
    state.SetNormalizedTime(0.5f);
    EXPECT_EQ(state.GetTime(), 1.5) << "clipStop * 0.5, even though that is before the start of a 1..3 clip";
    EXPECT_FLOAT_EQ(state.GetNormalizedTime(), 0.5f);
    // A normalized speed of 2 crosses the clip's stop time twice per second: 2 * 3 = 6. The length
    // is likewise the stop, 3, and not the span of 2 between the first and last key.
    state.SetNormalizedSpeed(2.0f);
    EXPECT_EQ(state.GetSpeed(), 6.0f);
    EXPECT_EQ(state.GetEffectiveSpeed(), 6.0f);
    EXPECT_EQ(state.GetLength(), 3.0f);
    state.CleanUp();
}

TEST_F(AnimationStateTest, ASpeedOfTheOtherSignSeeksTheEventCursorAgain)
{
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState state;
    state.Init("s", clip, 0.0, kWrapLoop, false);
    state.SetTime(0.25);
    state.Stop();
    // Comparing both bits with one of them shows that Stop asks for a new seek and also clears the
    // mark that no event lies ahead.
    EXPECT_EQ(state.GetFlags() & (AnimationState::kEventSeekNeeded | AnimationState::kNoEventAhead), AnimationState::kEventSeekNeeded);
    state.SetSpeed(2.0f);
    EXPECT_EQ(state.GetEventIndex(), -1) << "same sign: the cursor stays";
    state.SetSpeed(-1.0f);
    EXPECT_NE(state.GetFlags() & AnimationState::kEventSeekNeeded, 0);
    state.CleanUp();
}

// Uses the scene fixture rather than the clip one: mixing needs a hierarchy of transforms, and its
// state runs without a clip.
class AnimationStateMixingTest : public SceneTest
{
};

TEST_F(AnimationStateMixingTest, MixingTransformsRestrictTheStateRecursivelyOrExactly)
{
    Velka::GameObject* root = NewGameObject("Root");
    Velka::GameObject* spine = NewGameObject("Spine");
    Velka::GameObject* hand = NewGameObject("Hand");
    Velka::GameObject* leg = NewGameObject("Leg");
    for (Velka::GameObject* go : {root, spine, hand, leg})
        Add<Transform>(*go, CLASS_ID(Transform));
    // The hierarchy is Root with the children Spine and Leg, and Hand below Spine, so Hand shows
    // what recursion does and Leg what an exact entry does.
    Attach(*spine, *root);
    Attach(*hand, *spine);
    Attach(*leg, *root);
    Transform& rootT = *root->QueryComponentTransform();
    Transform& spineT = *spine->QueryComponentTransform();
    Transform& handT = *hand->QueryComponentTransform();
    Transform& legT = *leg->QueryComponentTransform();

    AnimationState state;
    state.Init("s", nullptr, 0.0, kWrapDefault, false);
    // A new state is already dirty. Clearing it first makes the flag seen below the work of
    // AddMixingTransform.
    state.ClearDirty();
    for (Transform* t : {&rootT, &spineT, &handT, &legT})
        EXPECT_TRUE(state.ShouldMixTransform(*t)) << "an empty set mixes everything";

    state.AddMixingTransform(spineT, true);
    EXPECT_EQ(state.GetDirty(), AnimationState::kRebuildBindings);
    state.AddMixingTransform(legT, false);
    // A second add of Spine must not turn its recursive entry into an exact one; Hand would then
    // drop out of the mix.
    state.AddMixingTransform(spineT, false);
    EXPECT_TRUE(state.GetMixingTransforms().at(spineT.GetInstanceID())) << "an existing entry keeps its flag";
    // Recursion goes down the hierarchy only, so the parent of a mixed transform is not mixed.
    EXPECT_FALSE(state.ShouldMixTransform(rootT));
    EXPECT_TRUE(state.ShouldMixTransform(spineT));
    EXPECT_TRUE(state.ShouldMixTransform(handT));
    EXPECT_TRUE(state.ShouldMixTransform(legT));

    state.RemoveMixingTransform(spineT);
    // Leg is still in the set. Had the set become empty, Hand would be mixed again, since an empty
    // set restricts nothing.
    EXPECT_FALSE(state.ShouldMixTransform(handT));
    state.ClearDirty();
    LogCapture log;
    state.RemoveMixingTransform(handT);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"RemoveMixingTransform couldn't find transform 'Hand' in a list of mixing transforms. You can only "
                                        "remove transforms that have been added through AddMixingTransform"}));
    // Even a removal that finds nothing marks the bindings for a rebuild; the set itself still
    // holds Leg.
    EXPECT_EQ(state.GetDirty(), AnimationState::kRebuildBindings);
    EXPECT_EQ(state.GetMixingTransforms().size(), 1u);
    state.CleanUp();
}

TEST_F(AnimationStateTest, TheClipHookUpdatesRangesAndADestroyedClipLeavesItsStatesClipless)
{
    // Registers the hook by which ClipWasModified reaches the states. It is global, and the
    // fixture's TearDown sets it back to null.
    SetClipModifiedCallback(&AnimationState::OnLegacyClipModified);
    AnimationClip* clip = ClipWithRange(0.0f, 1.0f);
    AnimationState a, b;
    a.Init("a", clip, 0.0, kWrapLoop, false);
    b.Init("b", clip, 0.0, kWrapLoop, false);
    a.ClearDirty();
    // The key at 2.0 extends the range and the event is the clip's first. One ClipWasModified
    // after both edits has to bring the range and the event flag of each state up to date.
    clip->GetFloatCurves()[0].curve.AddKey(KeyframeTpl<float>(2.0f, 1.0f));
    clip->GetEvents().push_back(AnimationEvent());
    clip->ClipWasModified();
    EXPECT_EQ(a.GetClipStop(), 2.0f);
    EXPECT_EQ(b.GetClipStop(), 2.0f);
    EXPECT_NE(a.GetFlags() & AnimationState::kHasEvents, 0);
    EXPECT_EQ(a.GetDirty(), AnimationState::kRebuildBindings);

    // The clip goes before its states, which must be detached by its destruction: their later
    // updates and CleanUp would otherwise touch freed memory.
    DestroySingleObject(clip);
    for (AnimationState* state : {&a, &b})
    {
        EXPECT_EQ(state->GetClip(), nullptr);
        EXPECT_EQ(state->GetFlags() & AnimationState::kHasEvents, 0);
    }
    // Nothing is left linked to the freed clip.
    a.SetTime(0.5);
    EXPECT_FALSE(a.UpdateAnimation(0.25));
    a.CleanUp();
    b.CleanUp();
}

TEST_F(AnimationStateTest, CurveArraysAreOwnedOrShared)
{
    AnimationState owner, clone;
    owner.Init("o", nullptr, 0.0, kWrapDefault, false);
    clone.Init("c", nullptr, 0.0, kWrapDefault, true);
    // The slots start as null, to be filled in by whoever binds the curves.
    owner.AllocateCurves(3);
    ASSERT_NE(owner.GetCurves(), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(owner.GetCurves()[i], nullptr);
    EXPECT_NE(owner.GetFlags() & AnimationState::kOwnsCurves, 0);
    // The clone borrows the owner's array without the owning flag, so releasing it only drops the
    // pointer. The owner frees the array, and therefore has to outlive the sharing.
    clone.ShareCurves(owner);
    EXPECT_EQ(clone.GetCurves(), owner.GetCurves());
    EXPECT_EQ(clone.GetFlags() & AnimationState::kOwnsCurves, 0);
    clone.ReleaseCurves();
    EXPECT_EQ(clone.GetCurves(), nullptr);
    EXPECT_NE(owner.GetCurves(), nullptr) << "a shared array stays with its owner";
    owner.CleanUp();
    EXPECT_EQ(owner.GetCurves(), nullptr);
}
} // namespace animationstatetests
