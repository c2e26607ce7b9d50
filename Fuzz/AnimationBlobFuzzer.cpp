// Reads fuzzed standalone animation runtime blobs (skeletons, skeleton poses,
// value-array constants) through the native and the byte-swapping streamed
// readers and the read-by-name reader (through the type's own tree in either
// byte order); a read that runs past the bytes is dropped, a skeleton that
// fails validation too. What is left is evaluated (global and local poses,
// muscles, value arrays laid out by the constant, gathered and blended) where
// the sanitizers see any count or index the reader let through.
// Input: one mode byte (kind = mode % 3: skeleton, pose, value-array
// constant; reader = mode / 3 % 4: native, swapped, by name, by name
// swapped), then the stored bytes.
// Built with VELKA_ANIMATION_BLOB_SEEDS it is instead the seed writer:
//   VelkaAnimationBlobSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Core/Logging/LogAssert.h"

#ifdef VELKA_ANIMATION_BLOB_SEEDS
namespace
{
// The first byte picks the blob kind and the reader.
uint8_t ModeOf(const AnimatorBlobStream& stream)
{
    const int reader = (stream.withTypeTree ? 2 : 0) + (stream.fixture.swapped ? 1 : 0);
    return uint8_t(int(stream.kind) + 3 * reader);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const AnimatorBlobStream& stream : MakeAnimatorBlobStreams())
    {
        SerializeByteArray seed;
        seed.push_back(ModeOf(stream));
        seed.insert(seed.end(), stream.fixture.data.begin(), stream.fixture.data.end());
        ok &= WriteSeedFile(argv[1], stream.name, seed);
    }
    return ok ? 0 : 1;
}
#else
namespace
{
struct FuzzState
{
    TypeTree trees[kAnimatorBlobKindCount];

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Skeleton skeleton;
        GenerateTypeTree(skeleton, trees[kAnimatorBlobSkeleton]);
        SkeletonPose pose;
        GenerateTypeTree(pose, trees[kAnimatorBlobSkeletonPose]);
        ValueArrayConstant constant;
        GenerateTypeTree(constant, trees[kAnimatorBlobValueArrayConstant]);
    }
};

// False when the read ran past the bytes.
template<class T>
bool Read(T& value, int reader, const TypeTree& tree, const SerializeByteArray& bytes, BlobAllocator& allocator)
{
    ByteArrayCacheReader source(bytes.data(), bytes.size());
    auto finish = [&](auto& transfer, CachedReader& cache) {
        transfer.SetUserData(&allocator);
        cache.Open(source, 0, bytes.size());
        TransferRoot(transfer, value);
        const bool whole = !cache.IsOutOfBounds();
        cache.Close();
        return whole;
    };
    switch (reader)
    {
    case 0:
    {
        StreamedBinaryRead<false> transfer;
        return finish(transfer, transfer.Init(0));
    }
    case 1:
    {
        StreamedBinaryRead<true> transfer;
        return finish(transfer, transfer.Init(kTransferSwapBytes));
    }
    default:
    {
        SafeBinaryRead transfer;
        CachedReader& cache = transfer.Init(tree.Root(), 0, bytes.size(), reader == 3 ? UInt32(kTransferSwapBytes) : 0u,
                                            MemLabelId(MemLabelIdentifier::kMemDefault));
        return finish(transfer, cache);
    }
    }
}

float EvaluateSkeleton(const Skeleton& skeleton)
{
    std::string error;
    if (!ValidateSkeleton(skeleton, error))
        return 0;
    RuntimeAllocator allocator;
    SkeletonPose* local = CreateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    for (UInt32 i = 0; i < local->m_Count; ++i)
        local->m_X.Get()[i].t = math::float4(float(i), 1, 0, 0);
    SkeletonPoseComputeGlobal(skeleton, *local, *global);
    SkeletonPoseComputeLocal(skeleton, *global, *local);
    float sum = 0;
    for (UInt32 i = 0; i < skeleton.m_Count; ++i)
    {
        const math::float4 muscles = NodeRotationToMuscles(skeleton, *local, SInt32(i));
        MusclesToNodeRotation(skeleton, *local, muscles, SInt32(i));
        sum += muscles.x + global->m_X.Get()[i].t.x + float(FindSkeletonNode(skeleton, skeleton.m_ID.Get()[i]));
    }
    if (skeleton.m_Count > 0)
        ComputeGlobalChain(skeleton, *local, *global, SInt32(skeleton.m_Count - 1), 0);
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
    return sum;
}

float EvaluatePose(const SkeletonPose& pose)
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(16, 0, allocator);
    SkeletonPose* copy = CreateSkeletonPose(*skeleton, allocator);
    CopyPose(pose, *copy);
    float sum = 0;
    for (UInt32 i = 0; i < copy->m_Count; ++i)
        sum += copy->m_X.Get()[i].q.w;
    DestroySkeletonPose(copy, allocator);
    DestroySkeleton(skeleton, allocator);
    return sum;
}

float EvaluateValues(const ValueArrayConstant& constant)
{
    RuntimeAllocator allocator;
    ValueArray* defaults = CreateValueArray(constant, allocator);
    ValueArray* values = CreateValueArray(constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    ValueArrayMask* unwritten = CreateValueArrayMask(constant, allocator);
    ValueArrayMaskFill(*mask, true);
    ValueArrayMaskFill(*unwritten, true);
    std::vector<SInt32> map(constant.m_ValueArray.size());
    for (UInt32 i = 0; i < constant.m_ValueArray.size(); ++i)
        map[i] = SInt32(constant.m_ValueArray.size() - 1 - i);
    ValueArrayGather(constant, *defaults, constant, *values, map.data());
    ValueArrayScatter(constant, *defaults, constant, *values, map.data());
    ValueArrayBlend(*defaults, *values, *mask, 0.6f, false, *values, *unwritten);
    float sum = float(FindValueIndex(&constant, constant.m_ValueArray.empty() ? 0 : constant.m_ValueArray[0].m_ID));
    for (UInt32 i = 0; i < values->m_FloatValues.size(); ++i)
        sum += values->m_FloatValues[i];
    DestroyValueArrayMask(unwritten, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArray(defaults, allocator);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    const int reader = data[0] / 3 % 4;
    const SerializeByteArray bytes(data + 1, data + size);
    const TypeTree& tree = state->trees[kind];
    ChainedBlobAllocator store;
    volatile float sink = 0;
    switch (kind)
    {
    case kAnimatorBlobSkeleton:
    {
        Skeleton skeleton;
        if (Read(skeleton, reader, tree, bytes, store))
            sink = EvaluateSkeleton(skeleton);
        break;
    }
    case kAnimatorBlobSkeletonPose:
    {
        SkeletonPose pose;
        if (Read(pose, reader, tree, bytes, store))
            sink = EvaluatePose(pose);
        break;
    }
    default:
    {
        ValueArrayConstant constant;
        if (Read(constant, reader, tree, bytes, store))
            sink = EvaluateValues(constant);
        break;
    }
    }
    (void)sink;
    return 0;
}
#endif
