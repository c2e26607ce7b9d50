// Human pose blending: HumanPoseBlend of two poses with the full mask,
// 10,000 times, against a plain loop doing the same 52 + 40 float lerps and
// 5 quaternion nlerps on flat arrays; and the centre of mass of a 24-bone
// body.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"

namespace
{
constexpr int kBlends = 10000;

// Takes a half angle of the phase, so sine and cosine form a unit quaternion without normalising:
// the root turns about Y, the goals about X. Different phases give poses that differ in the values
// set here.
void FillPose(HumanPose& pose, float phase)
{
    HumanPoseInitialize(pose);
    for (int i = 0; i < 52; ++i)
        pose.m_DoFArray[i] = std::sin(phase + float(i));
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = std::cos(phase + float(i));
        pose.m_RightHandPose.m_DoFArray[i] = std::sin(phase - float(i));
    }
    const float s = std::sin(phase * 0.5f), c = std::cos(phase * 0.5f);
    pose.m_RootX.q = math::float4(0, s, 0, c);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X.q = math::float4(s, 0, 0, c);
}

// Pose a is not refilled between iterations, so later blends start from whatever earlier ones left
// in it. The item count is per blend, not per iteration.
void BM_HumanPoseBlend(benchmark::State& state)
{
    auto a = std::make_unique<HumanPose>(), b = std::make_unique<HumanPose>();
    FillPose(*a, 0.1f);
    FillPose(*b, 1.3f);
    HumanPoseMask mask;
    HumanPoseMaskAll(mask);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlends; ++i)
            HumanPoseBlend(*a, *b, 0.25f, mask);
        benchmark::DoNotOptimize(a->m_DoFArray[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlends);
}
BENCHMARK(BM_HumanPoseBlend);

struct alignas(16) PlainQuat
{
    float x, y, z, w;
};

struct PlainPose
{
    // The 52 body values and the two hands' 20 each, laid end to end: 52 + 20 + 20 = 92.
    float values[92];
    PlainQuat rotations[5];
};

// Blends in place: w = 0 keeps pose and w = 1 gives in. With a fixed input each call leaves 1 - w
// of the gap, so at 0.25 two calls leave 0.5625 of it.
void PlainBlend(PlainPose& pose, const PlainPose& in, float w)
{
    for (int i = 0; i < 92; ++i)
        pose.values[i] += (in.values[i] - pose.values[i]) * w;
    for (int i = 0; i < 5; ++i)
    {
        PlainQuat& a = pose.rotations[i];
        PlainQuat b = in.rotations[i];
        // q and -q are the same rotation, so b is flipped onto a's side first. Without this, a =
        // (0,0,0,1) and b = (0,0,0,-1) at w = 0.5 would sum to zero length and the normalisation
        // would divide by zero.
        if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0)
            b = {-b.x, -b.y, -b.z, -b.w};
        PlainQuat r{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w};
        const float inv = 1.0f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        a = {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
    }
}

void BM_PlainPoseBlendReference(benchmark::State& state)
{
    auto a = std::make_unique<PlainPose>(), b = std::make_unique<PlainPose>();
    for (int i = 0; i < 92; ++i)
    {
        a->values[i] = std::sin(0.1f + float(i));
        b->values[i] = std::sin(1.3f + float(i));
    }
    // Half angles 0.05 and 0.65 match FillPose's phases 0.1 and 1.3. Their dot product is
    // cos(0.6), about 0.83, so the sign flip is tested but not taken.
    for (int i = 0; i < 5; ++i)
    {
        a->rotations[i] = {0, std::sin(0.05f), 0, std::cos(0.05f)};
        b->rotations[i] = {0, std::sin(0.65f), 0, std::cos(0.65f)};
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kBlends; ++i)
            PlainBlend(*a, *b, 0.25f);
        benchmark::DoNotOptimize(a->values[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlends);
}
BENCHMARK(BM_PlainPoseBlendReference);

void BM_ComputeCenterOfMass(benchmark::State& state)
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(25, 0, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    Human* human = CreateHuman(skeleton, pose, 0, 0, allocator);
    for (int bone = 0; bone < 24; ++bone)
    {
        // Bones 0 to 23 map to nodes 1 to 24, which is why the skeleton has 25 nodes; node 0 stays
        // unmapped. Bone 7, for instance, is node 8 at (0.2, 0.49, 0.07).
        human->m_HumanBoneIndex[bone] = bone + 1;
        pose->m_X.Get()[bone + 1].t = math::float4(0.1f * float(bone % 5), 0.07f * float(bone), 0.01f * float(bone), 0);
    }
    for (auto _ : state)
    {
        const math::float4 center = ComputeCenterOfMass(*human, *pose);
        benchmark::DoNotOptimize(center);
    }
    // Torn down in the reverse order of creation, as the human was built from the pose and the
    // skeleton.
    DestroyHuman(human, allocator);
    DestroySkeletonPose(pose, allocator);
    DestroySkeleton(skeleton, allocator);
}
BENCHMARK(BM_ComputeCenterOfMass);
} // namespace
