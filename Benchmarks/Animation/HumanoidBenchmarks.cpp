// One humanoid frame (EvaluateHumanClip of a sampled 70-curve clip,
// HumanPoseToSkeletonPose, HumanFixTwist and HumanSolveIK with four goals)
// on the generated 24-bone humanoid with hands, 1,000 times, against a plain
// glm loop doing the same per-bone quaternion compositions without IK; and
// ComputeClipTime plus EvaluateClipRootMotion against a plain fmod-and-compose
// loop that also crosses the loop and turns the step into velocities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/Runtime/HumanIK.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

namespace humanoidbench
{
// At 1/60 s a frame, one iteration covers about 16.7 seconds, so the one-second clip loops many
// times within it.
constexpr int kFrames = 1000;
constexpr float kStep = 1.0f / 60.0f;

// A looping walk: root t.y, t.z and yaw, both feet, every body muscle; dense
// at 30 frames a second over one second.
ClipMuscleConstant* MakeWalk(ChainedBlobAllocator& store)
{
    // Each pair is a slot of the clip's index array and the function that fills it. Slots 7 to 13
    // are the root's t.x to q.w; 7, 10 and 12 get no curve. Slots 11 and 13 hold the sine and
    // cosine of a half angle, so the yaw reaches 0.2 radians at t = 1.
    std::vector<std::pair<int, std::function<float(float)>>> curves = {
        {8, [](float) { return 1.0f; }},
        {9, [](float t) { return 1.5f * t; }},
        {11, [](float t) { return std::sin(0.1f * t); }},
        {13, [](float t) { return std::cos(0.1f * t); }},
        {14, [](float) { return -0.1f; }},
        {15, [](float t) { return 0.05f + 0.05f * std::sin(6.28f * t); }},
        {21, [](float) { return 0.1f; }},
        {22, [](float t) { return 0.05f - 0.05f * std::sin(6.28f * t); }},
    };
    // Slots 42 to 93. m is captured by value because the lambda outlives the loop pass, and it
    // shifts the phase so that the muscles do not move in step.
    for (int m = 0; m < 52; ++m)
        curves.push_back({42 + m, [m](float t) { return 0.4f * std::sin(6.28f * t + float(m)); }});
    // Every second slot from 94 to 112. With the 8 curves above and the 52 muscles this makes 70.
    for (int f = 0; f < 10; ++f)
        curves.push_back({94 + 2 * f, [f](float t) { return 0.3f * std::cos(6.28f * t + float(f)); }});
    FixtureMuscleClip d;
    // One second at 30 frames a second needs 30 intervals and so 31 frames; the last, 30 / 30,
    // lands exactly on t = 1.
    d.denseFrameCount = 31;
    d.denseCurveCount = UInt32(curves.size());
    d.denseSampleRate = 30;
    d.loopTime = true;
    // Samples are stored frame by frame, all curves of one frame together, so curve c of frame f
    // is at f * 70 + c. Curve 2 of frame 3 is sample 212. Swapping the loops would break the
    // column numbers given in the indices below.
    for (int frame = 0; frame < 31; ++frame)
        for (const auto& c : curves)
            d.denseSamples.push_back(c.second(float(frame) / 30.0f));
    for (size_t i = 0; i < curves.size(); ++i)
    {
        // Ties the slot to its dense column i; the delta pair holds the curve's values at the
        // start and the end of the clip, {0, 1.5} for slot 9.
        d.indices.push_back({curves[i].first, SInt32(i)});
        d.deltas.push_back({curves[i].second(0), curves[i].second(1)});
    }
    ClipMuscleConstant* clip = BuildFixtureMuscleClip(d, store);
    // These agree with the root curves: height 1 at the start, and start minus stop along z, 0 -
    // 1.5 = -1.5. Changing the curves in slots 8 or 9 means changing these as well.
    clip->m_StartX.t = math::float4(0, 1, 0, 0);
    clip->m_DeltaPose.m_RootX.t = math::float4(0, 0, -1.5f, 0);
    return clip;
}

// Overwrites only the four goals' transforms and weights and leaves the rest of the pose alone.
// The targets bob by up to 0.02 in y with the phase, so the solver's input differs from frame to
// frame; position has full weight and rotation half.
void SetGoals(HumanPose& pose, float phase)
{
    const math::float4 goals[4] = {math::float4(-0.12f, 0.1f, 0.15f, 0), math::float4(0.12f, 0.12f, -0.1f, 0),
                                   math::float4(-0.4f, 1.1f, 0.3f, 0), math::float4(0.42f, 1.15f, 0.25f, 0)};
    for (int g = 0; g < 4; ++g)
    {
        pose.m_GoalArray[g].m_X.t = goals[g] + math::float4(0, 0.02f * std::sin(phase), 0, 0);
        pose.m_GoalArray[g].m_X.q = math::float4(0, 0, 0, 1);
        pose.m_GoalArray[g].m_WeightT = 1;
        pose.m_GoalArray[g].m_WeightR = 0.5f;
    }
}

// Everything is allocated before the timed loop and reused by each frame, so the clip memory and
// the poses carry over from one frame to the next.
void BM_HumanoidFrame(benchmark::State& state)
{
    RuntimeAllocator allocator;
    ChainedBlobAllocator store;
    HumanoidFixture humanoid = MakeFixtureHumanoid(allocator);
    const Human& human = *humanoid.human;
    ClipMuscleConstant* clip = MakeWalk(store);
    ClipMemory* memory = CreateClipMemory(*clip->m_Clip, clip->m_Clip->GetCurveCount(), allocator);
    ClipOutput* values = CreateClipOutput(*clip->m_Clip, allocator);
    SkeletonPose* local = CreateSkeletonPose(*humanoid.skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(*humanoid.skeleton, allocator);
    SkeletonPose* scratch = CreateSkeletonPose(*humanoid.skeleton, allocator);
    auto pose = std::make_unique<HumanPose>(), work = std::make_unique<HumanPose>();
    HumanPoseInitialize(*pose);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The times keep growing over the 1,000 frames and are not wrapped here;
            // ComputeClipTime turns them into the clip time t that SampleClip reads.
            ClipInput input;
            input.m_PreviousTime = float(frame) * kStep;
            input.m_Time = float(frame + 1) * kStep;
            MotionOutput out;
            MotionOutputReset(out);
            EvaluateClipPrevX(*memory, *clip, input, out);
            float u, cycles;
            const float t =
                ComputeClipTime(input.m_Time, clip->m_StartTime, clip->m_StopTime, clip->m_CycleOffset, true, 1, u, cycles, false);
            SampleClip(*clip->m_Clip, t, *memory, *values);
            EvaluateHumanClip(*clip, input, values->m_Values, out, *pose, *memory);
            HumanPoseToSkeletonPose(human, *pose, nullptr, math::xform(), *work, *local, *global);
            HumanFixTwist(human, *local, *scratch);
            // HumanFixTwist is given the local pose but not the global one, so the global pose is
            // computed again from the local one before HumanSolveIK receives both.
            SkeletonPoseComputeGlobal(*humanoid.skeleton, *local, *global);
            // The goals go into work after HumanPoseToSkeletonPose has used it, and just before
            // HumanSolveIK, which takes its human pose from work.
            SetGoals(*work, float(frame));
            HumanSolveIK(human, *work, *local, *global, *scratch);
        }
        benchmark::DoNotOptimize(local->m_X.Get()[5].q.x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    DestroySkeletonPose(scratch, allocator);
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    DestroyClipOutput(values, allocator);
    DestroyClipMemory(memory, allocator);
    DestroyFixtureHumanoid(humanoid, allocator);
}
BENCHMARK(BM_HumanoidFrame);

// Per bone: local = pre * (muscle rotation) * conj(post), global = parent *
// local, over the same 55 nodes, plus the root placement.
void BM_PlainHumanoidFrameReference(benchmark::State& state)
{
    constexpr int kNodes = 55;
    std::vector<glm::quat> pre(kNodes), post(kNodes), local(kNodes), global(kNodes);
    std::vector<glm::vec3> offset(kNodes), position(kNodes);
    std::vector<int> parent(kNodes);
    for (int n = 0; n < kNodes; ++n)
    {
        // glm's quaternion constructor takes w first, so these are small tilts around the
        // identity. They are normalised because the loop uses conjugate(post) as the inverse,
        // which holds only for unit quaternions.
        pre[n] = glm::normalize(glm::quat(1, 0.01f * float(n % 5), 0.02f, 0));
        post[n] = glm::normalize(glm::quat(1, 0, 0.01f * float(n % 3), 0.03f));
        offset[n] = glm::vec3(0.01f * float(n), 0.1f, 0);
        // A binary tree in which a parent's index is lower than its children's: nodes 5 and 6 both
        // hang from node 2. One ascending pass therefore finds each parent's global transform
        // already computed.
        parent[n] = n == 0 ? -1 : (n - 1) / 2;
    }
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const float phase = float(frame) * kStep * 6.28f;
            for (int n = 0; n < kNodes; ++n)
            {
                // a is a half angle: the quaternion (cos a, sin a, 0, 0) turns by 2a about X, at
                // most 0.4 radians.
                const float a = 0.2f * std::sin(phase + float(n));
                local[n] = pre[n] * glm::quat(std::cos(a), std::sin(a), 0, 0) * glm::conjugate(post[n]);
                if (parent[n] < 0)
                {
                    global[n] = local[n];
                    position[n] = offset[n];
                }
                else
                {
                    // Normalising at each level keeps rounding error from growing down the chain.
                    // The position uses the parent's rotation, not the node's own, because the
                    // offset is given in the parent's space.
                    global[n] = glm::normalize(global[parent[n]] * local[n]);
                    position[n] = position[parent[n]] + global[parent[n]] * offset[n];
                }
            }
        }
        benchmark::DoNotOptimize(global[kNodes - 1].x);
        benchmark::DoNotOptimize(position[kNodes - 1].x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainHumanoidFrameReference);

void BM_ClipTimeAndRootMotion(benchmark::State& state)
{
    RuntimeAllocator allocator;
    ChainedBlobAllocator store;
    ClipMuscleConstant* clip = MakeWalk(store);
    // The motion read from motion curves: the root's curves moved to 0-6.
    for (int i = 0; i < 7; ++i)
        std::swap(clip->m_IndexArray[i], clip->m_IndexArray[7 + i]);
    ClipMemory* memory = CreateClipMemory(*clip->m_Clip, clip->m_Clip->GetCurveCount(), allocator);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // EvaluateClipRootMotion gets the unwrapped times through input; the result of
            // ComputeClipTime beside it is kept only so that its cost is measured.
            ClipInput input;
            input.m_PreviousTime = float(frame) * kStep;
            input.m_Time = float(frame + 1) * kStep;
            float u, cycles;
            benchmark::DoNotOptimize(
                ComputeClipTime(input.m_Time, clip->m_StartTime, clip->m_StopTime, clip->m_CycleOffset, true, 1, u, cycles, false));
            MotionOutput out;
            EvaluateClipRootMotion(*memory, *clip, input, out);
            benchmark::DoNotOptimize(out.m_Velocity.z);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    DestroyClipMemory(memory, allocator);
}
BENCHMARK(BM_ClipTimeAndRootMotion);

// fmod into the cycle, the two motion transforms read from the same dense
// frames, prev^-1 * cur composed with glm (through the clip's end and start
// when the step crosses the loop), and the step's velocity and angular
// velocity (the rotation vector of the shortest-arc delta) over its time.
void BM_PlainClipTimeAndComposeReference(benchmark::State& state)
{
    // 31 rows of 7 floats: position x, y, z, then rotation x, y, z, w, with the same formulas as
    // MakeWalk's root curves and zeros where that has none.
    std::vector<float> frames;
    for (int f = 0; f < 31; ++f)
    {
        const float t = float(f) / 30.0f;
        for (float v : {0.0f, 1.0f, 1.5f * t, 0.0f, std::sin(0.1f * t), 0.0f, std::cos(0.1f * t)})
            frames.push_back(v);
    }
    // Linear read between two frames for times from 0 to 1. Time 0.55 gives f = 16.5, so row 16
    // with w = 0.5. At time 1, f is 30 and the clamp to 29 gives w = 1, which is the last row;
    // without it the read would go to a row 31 that does not exist.
    auto read = [&frames](float time, glm::vec3& p, glm::quat& q) {
        const float f = time * 30.0f;
        const int i = std::min(int(f), 29);
        const float w = f - float(i);
        float v[7];
        for (int c = 0; c < 7; ++c)
            v[c] = frames[size_t(i * 7 + c)] + (frames[size_t((i + 1) * 7 + c)] - frames[size_t(i * 7 + c)]) * w;
        p = glm::vec3(v[0], v[1], v[2]);
        // glm takes w first, hence v[6] in front. The lerp of two unit quaternions is shorter than
        // one, so it is normalised before its conjugate serves as an inverse.
        q = glm::normalize(glm::quat(v[6], v[3], v[4], v[5]));
    };
    glm::vec3 startP, stopP;
    glm::quat startQ, stopQ;
    read(0.0f, startP, startQ);
    read(1.0f, stopP, stopQ);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const float prevTime = float(frame) * kStep, curTime = float(frame + 1) * kStep;
            const float prev = std::fmod(prevTime, 1.0f), cur = std::fmod(curTime, 1.0f);
            benchmark::DoNotOptimize(cur);
            glm::vec3 pp, pc;
            glm::quat qp, qc;
            read(prev, pp, qp);
            read(cur, pc, qc);
            // A step from 0.99 to 1.01 reads z = 1.485 and then 0.015, an apparent jump back of
            // 1.47. Carrying the current transform from the clip's start onto its stop puts it at
            // about 1.515, so the step becomes about 0.03 forward. This handles one crossing,
            // enough for steps of 1/60 s.
            if (std::floor(curTime) != std::floor(prevTime))
            {
                // prev -> stop, then start -> cur.
                const glm::quat toStart = glm::conjugate(startQ);
                pc = stopP + stopQ * (toStart * (pc - startP));
                qc = glm::normalize(stopQ * (toStart * qc));
            }
            const glm::quat inv = glm::conjugate(qp);
            const glm::vec3 dt = inv * (pc - pp);
            glm::quat dq = glm::normalize(inv * qc);
            // dq and -dq are the same rotation; with w not negative, the arcsine below gives the
            // shorter of the two arcs.
            if (dq.w < 0)
                dq = -dq;
            // s is the sine of the half angle, and k scales the vector part to axis times angle.
            // For s = 0.5, asin gives 0.524 and k about 2.094, so the vector has length 1.047, or
            // 60 degrees. The test on s avoids 0 / 0 when there is no rotation.
            const float s = std::sqrt(dq.x * dq.x + dq.y * dq.y + dq.z * dq.z);
            const float k = s > 0 ? 2.0f * std::asin(s) / s : 0.0f;
            // Taken from the unwrapped times, so it stays positive when the step crosses the loop.
            const float step = curTime - prevTime;
            const glm::vec3 velocity = dt / step, angular = glm::vec3(dq.x, dq.y, dq.z) * (k / step);
            benchmark::DoNotOptimize(velocity.z);
            benchmark::DoNotOptimize(angular.y);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PlainClipTimeAndComposeReference);
} // namespace humanoidbench
