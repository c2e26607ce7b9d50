// State-machine evaluation: EvaluateStateMachine of the three-state
// locomotion machine (its Walk state a freeform directional blend tree of 8
// children) for 10,000 steps of 1/60 s with a moving direction, against a
// plain loop that computes the same 8 weights from the polar gradient-band
// formula and tests the state's transition conditions inline; Blend1D of 16
// children.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/StateMachine/StateMachine.h"

namespace statemachinebench
{
// Steps a state machine through a slowly turning blend direction and runs the same weight
// arithmetic as a bare loop beside it. Machine gathers what EvaluateStateMachine needs, wires it
// together by pointers and settles it in its state before timing. The plain loop fills tables for
// each pair of positions first, then derives its weights from those tables at every step. Both
// take their direction from the same function and hold the speed at 0.8, so they follow the same
// path through the blend space. One iteration covers 10,000 steps, about 167 s of animation.
constexpr int kSteps = 10000;
constexpr float kStep = 1.0f / 60.0f;

// Swings between -1 and 1 with a period of about 628 steps, so one iteration makes nearly 16
// swings. Its cost is included on both sides.
float Direction(int step) { return std::sin(float(step) * 0.01f); }

// Members are initialised in the order they are declared, and later ones use earlier ones:
// constant needs store, and memory and workspace need constant and allocator. Keep that order. The
// input and output hold addresses of members, so a Machine has to stay where it was built and must
// not be copied.
struct Machine
{
    ChainedBlobAllocator store;
    RuntimeAllocator allocator;
    const StateMachineConstant* constant = MakeFixtureLocomotionStateMachine(1, store);
    ValueArrayConstant* valuesConstant = MakeFixtureControllerValues(store);
    ValueArray* values = MakeFixtureControllerDefaults(store);
    std::vector<ControllerClipEntry> clips = std::vector<ControllerClipEntry>(16);
    std::vector<UInt8> consumed = std::vector<UInt8>(2, 0);
    director::AnimationPlayable* node = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(*constant, allocator);
    StateMachineOutput* output = CreateStateMachineOutput(allocator);
    // Sized for the state with the largest blend tree, so one workspace serves every state of the
    // machine.
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*constant, GetLargestBlendTreeNodeCount(*constant), allocator);
    GotoStateInfo gotoInfo;
    float weight = 1;
    StateMachineInput input;

    Machine()
    {
        static int clipObject;
        for (ControllerClipEntry& clip : clips)
        {
            // All entries share the address of one static int, which serves only as a non-null
            // clip pointer here. The lengths of 1 s are what the entries differ in from empty
            // ones.
            clip.clip = &clipObject;
            clip.length = clip.muscleLength = 1.0f;
        }
        output->motionSetNodes = &node;
        output->motionSetCount = 1;
        workspace->valuesConstant = valuesConstant;
        workspace->consumedTriggers = consumed.data();
        // Has to match the size of consumed, which the workspace sees only as a bare pointer.
        workspace->consumedTriggerCount = 2;
        // As the controller binds its machines' transitions to its parameters.
        BindStateMachineTransitions(*constant, valuesConstant, *workspace, allocator);
        // Points into the vector's storage, so clips must not be resized after this.
        input.clipTable = {clips.data(), UInt32(clips.size())};
        input.values = values;
        input.motionSetWeights = &weight;
        input.gotoInfo = &gotoInfo;
        input.allocator = &allocator;
        input.deltaTime = kStep;
        // Into Walk before timing.
        values->m_FloatValues[fixture::kSpeedSlot] = 0.8f;
        // Sixty steps of 1/60 s give the machine one second to get there. The speed written above
        // is not changed again, so the timed steps keep it.
        for (int i = 0; i < 60; ++i)
            EvaluateStateMachine(*constant, input, *output, *memory, *workspace);
    }
    ~Machine()
    {
        // Only the objects created with allocator are released one by one. The constants and
        // values were made through store.
        DestroyStatePlayable(node, allocator);
        DestroyStateMachineWorkspace(workspace, allocator);
        DestroyStateMachineOutput(output, allocator);
        DestroyStateMachineMemory(memory, allocator);
    }
};

void BM_EvaluateStateMachine(benchmark::State& state)
{
    Machine m;
    for (auto _ : state)
    {
        for (int step = 0; step < kSteps; ++step)
        {
            // Only the direction changes between steps. The memory runs on across iterations, with
            // the direction jumping back to step 0 at each new one.
            m.values->m_FloatValues[fixture::kDirectionSlot] = Direction(step);
            EvaluateStateMachine(*m.constant, m.input, *m.output, *m.memory, *m.workspace);
        }
        benchmark::DoNotOptimize(m.memory->m_CurrentStatePreviousTime);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_EvaluateStateMachine)->Unit(benchmark::kMicrosecond);

// The same weights from the positions' precomputed polar pairs, the state
// time and the Walk state's two transition tests, all inline.
void BM_PlainLoopReference(benchmark::State& state)
{
    const std::vector<BlendVector2> p = MakeFixtureRing(8);
    const size_t n = p.size();
    std::vector<float> magnitude(n), pairAngle(n * n), pairRadial(n * n), pairInv(n * n);
    for (size_t k = 0; k < n; ++k)
        magnitude[k] = std::sqrt(p[k].x * p[k].x + p[k].y * p[k].y);
    for (size_t j = 0; j < n; ++j)
        for (size_t k = 0; k < n; ++k)
        {
            // The inverse of the pair's mean magnitude, which makes radial distances relative to
            // the size of the pair. Two different positions at the origin would divide by zero.
            // The diagonal is filled too, but the weight loop skips it.
            const float inv = 2 / (magnitude[k] + magnitude[j]);
            pairInv[j * n + k] = inv;
            pairAngle[j * n + k] = magnitude[k] > 0 && magnitude[j] > 0
                                       ? std::atan2(p[k].x * p[j].y - p[k].y * p[j].x, p[k].x * p[j].x + p[k].y * p[j].y)
                                       : 0.0f;
            pairRadial[j * n + k] = (magnitude[j] - magnitude[k]) * inv;
        }
    std::vector<BlendVector2> s(n);
    std::vector<float> w(n);
    float time = 0, speedParam = 0.8f;
    bool jump = false;
    int transitions = 0;
    for (auto _ : state)
    {
        for (int step = 0; step < kSteps; ++step)
        {
            const BlendVector2 q{speedParam, Direction(step)};
            const float r = std::sqrt(q.x * q.x + q.y * q.y);
            for (size_t k = 0; k < n; ++k)
            {
                float angle = 0;
                if (magnitude[k] > 0)
                {
                    // Rounding can push the cosine just past 1, where acos returns NaN, hence the
                    // clamp. The division by r is sound because the speed of 0.8 keeps r at 0.8 or
                    // more.
                    angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, (p[k].x * q.x + p[k].y * q.y) / (magnitude[k] * r))));
                    // The arc cosine has no sign, so the cross product supplies it, in the same
                    // sense as pairAngle.
                    if (p[k].x * q.y - p[k].y * q.x < 0)
                        angle = -angle;
                }
                s[k] = {angle, r - magnitude[k]};
            }
            float sum = 0;
            for (size_t k = 0; k < n; ++k)
            {
                // Falls from 1 straight ahead to 0 directly opposite. A position at the origin has
                // angle 0 and starts at 1.
                float weight = 1 - std::fabs(s[k].x) / 3.14159265f;
                // The weight can only shrink from here on, so the loop stops once it reaches 0.
                for (size_t j = 0; j < n && weight > 0; ++j)
                {
                    if (j == k)
                        continue;
                    float e = pairAngle[j * n + k];
                    const float f = pairRadial[j * n + k];
                    const float v = s[k].y * pairInv[j * n + k];
                    // A position at the origin has no direction of its own, so the angle measured
                    // at the other position of the pair takes the place of the tabled one.
                    if (magnitude[k] == 0)
                        e = s[j].x;
                    else if (magnitude[j] == 0)
                        e = s[k].x;
                    // Falls from 1 at position k to 0 at position j. For k = (1, 0), j = (0, 1)
                    // and a point at 45 degrees on the unit circle, f = 0, e = pi/2 and the angle
                    // is pi/4, so h = 0.5. That lowers the starting weight of 0.75 to 0.5. Two
                    // coinciding positions would make the divisor 0.
                    const float h = 1 - (f * v + e * s[k].x) / (e * e + f * f);
                    weight = h <= 0 ? 0 : std::fmin(weight, h);
                }
                w[k] = weight;
                sum += weight;
            }
            float duration = 0;
            for (size_t k = 0; k < n; ++k)
            {
                w[k] /= sum;
                // Each clip counts as 1 s long, as in Machine, so the duration is the plain sum of
                // the normalised weights, about 1.
                duration += w[k];
            }
            time += kStep / duration;
            // Neither condition is met at speed 0.8 without a jump, so the count stays 0 and the
            // state is never left.
            transitions += speedParam < 0.1f || jump;
        }
        benchmark::DoNotOptimize(time);
        benchmark::DoNotOptimize(w.data());
        benchmark::DoNotOptimize(transitions);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_PlainLoopReference)->Unit(benchmark::kMicrosecond);

void BM_Blend1D16(benchmark::State& state)
{
    float thresholds[16], weights[16];
    for (int i = 0; i < 16; ++i)
        thresholds[i] = float(i) * 0.5f;
    float x = 0;
    for (auto _ : state)
    {
        // Sweeps from 0 to just past the last threshold, 7.5, in about 577 calls and restarts, so
        // every gap between thresholds is visited.
        x = x > 7.5f ? 0.0f : x + 0.013f;
        Blend1D(thresholds, 16, x, weights);
        benchmark::DoNotOptimize(weights);
    }
    // One item is one call that yields all 16 weights.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Blend1D16);
} // namespace statemachinebench
