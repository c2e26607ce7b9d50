/*
 * Gives a test one object that owns a humanoid and three poses sized to its skeleton, plus helpers
 * to check results against. A test usually calls Rest(), edits local transforms through l(), calls
 * Globals() and reads g(). The comparison helpers compute in double, so their own rounding stays
 * well below that of the float results.
 */
#pragma once
// For the humanoid pose, IK and clip tests: the generated humanoid with its
// working poses, and double-precision quaternion helpers of the tests' own.
#include <cmath>

#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

struct HumanoidPoses
{
    // Declaration order matters: members are initialised in this order, the fixture needs the
    // allocator, and the poses need the fixture's skeleton.
    RuntimeAllocator allocator;
    HumanoidFixture fixture;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* scratch;
    explicit HumanoidPoses(const HumanoidFixtureOptions& options = {}, MemLabelId label = MemLabelId(MemLabelIdentifier::kMemAnimation))
        : allocator(label)
        , fixture(MakeFixtureHumanoid(allocator, options))
        , local(CreateSkeletonPose(*fixture.skeleton, allocator))
        , global(CreateSkeletonPose(*fixture.skeleton, allocator))
        , scratch(CreateSkeletonPose(*fixture.skeleton, allocator))
    {
    }
    ~HumanoidPoses()
    {
        DestroySkeletonPose(scratch, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroyFixtureHumanoid(fixture, allocator);
    }
    const Human& human() const { return *fixture.human; }
    const Skeleton& skeleton() const { return *fixture.skeleton; }
    // Gives -1 for a bone the options left unmapped; that value must not be passed on to l() or
    // g().
    SInt32 node(int bone) const { return fixture.human->m_HumanBoneIndex[bone]; }
    // Writing through this leaves the global pose stale until Globals() runs.
    math::xform& l(SInt32 n) { return local->m_X.Get()[n]; }
    math::xform& g(SInt32 n) { return global->m_X.Get()[n]; }
    // The reference pose, its globals current.
    void Rest()
    {
        CopyPose(*fixture.defaultPose, *local);
        Globals();
    }
    void Globals() { SkeletonPoseComputeGlobal(*fixture.skeleton, *local, *global); }
};

struct DQuat
{
    double x = 0, y = 0, z = 0, w = 1;
};
inline DQuat D(const math::float4& q) { return {q.x, q.y, q.z, q.w}; }
// Hamilton product: as rotations, b applies first, then a. With a = (1, 0, 0, 0) and b = (0, 1, 0,
// 0) the result is (0, 0, 1, 0).
inline DQuat Mul(const DQuat& a, const DQuat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// Equals the inverse only for a unit quaternion.
inline DQuat Conj(const DQuat& q) { return {-q.x, -q.y, -q.z, q.w}; }
// Largest component difference, q and -q being the same rotation.
inline double QuatDistance(const DQuat& a, const math::float4& b)
{
    // For a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the dot product is -1, so b is flipped and the
    // distance is 0.
    const double sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1 : 1;
    return std::fmax(std::fmax(std::fabs(a.x - sign * b.x), std::fabs(a.y - sign * b.y)),
                     std::fmax(std::fabs(a.z - sign * b.z), std::fabs(a.w - sign * b.w)));
}
inline double Distance3(const math::float4& a, const math::float4& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// The angle between two directions.
inline double AngleBetween(const math::float4& a, const math::float4& b)
{
    const double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
    const double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
    // The clamp keeps a cosine rounded just past 1 from turning acos into NaN. Inputs need not be
    // unit length.
    return std::acos(std::fmax(-1.0, std::fmin(1.0, d / (la * lb))));
}
