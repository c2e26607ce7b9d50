// Reads fuzzed Human blobs (skeleton, pose, hands, handles, colliders and the
// 24-entry arrays) through the native and the byte-swapping streamed readers
// and the read-by-name reader, checks the indices as a load does, then
// measures the body (reference points, centre of mass, orientation,
// colliders) where the sanitizers see any index the check let through.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), then the
// stored bytes.
// Built with VELKA_HUMAN_BLOB_SEEDS it is instead the seed writer:
//   VelkaHumanBlobSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Fuzz/FixtureSeeds.h"
#include "Fuzz/FuzzedObjectRead.h"
#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

#ifdef VELKA_HUMAN_BLOB_SEEDS
namespace
{
// A small body: root and Hips, Spine, both upper legs and a left hand with
// a thumb, two handles and three colliders.
void WriteSeedHuman(SerializeByteArray& out, bool swap)
{
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(6, 2, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    for (UInt32 i = 1; i < 6; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = SInt32(i) - 1;
        pose->m_X.Get()[i].t = math::float4(0.1f * float(i), float(i), 0, 0);
    }
    skeleton->m_Node.Get()[2].m_AxesId = 1;
    Human* human = CreateHuman(skeleton, pose, 2, 3, allocator);
    human->m_HumanBoneIndex[human::kHips] = 1;
    human->m_HumanBoneIndex[human::kSpine] = 2;
    human->m_HumanBoneIndex[human::kLeftUpperLeg] = 3;
    human->m_HumanBoneIndex[human::kRightUpperLeg] = 4;
    human->m_ColliderIndex[human::kHips] = 0;
    human->m_Handles.Get()[1].m_ParentHumanIndex = human::kSpine;
    Hand* hand = CreateHand(allocator);
    hand->m_HandBoneIndex[0] = 5;
    human->m_LeftHand.Set(hand);
    human->m_HasLeftHand = true;
    WriteToBytes(*human, out, swap);
    DestroyHand(hand, allocator);
    human->m_LeftHand.Set(nullptr);
    DestroyHuman(human, allocator);
    DestroySkeletonPose(pose, allocator);
    DestroySkeleton(skeleton, allocator);
}
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            WriteEveryWaySeeds(corpus, "human-", [](int read) {
                SerializeByteArray bytes;
                WriteSeedHuman(bytes, read == 1);
                return bytes;
            });
        });
}
#else
namespace
{
struct FuzzState
{
    TypeTree tree;
    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Human human;
        GenerateTypeTree(human, tree);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    ChainedBlobAllocator store;
    Human human;
    FuzzReadEveryWay(FuzzedBlob<Human>{human, store}, state->tree, data, size);

    std::string error;
    if (human.m_Skeleton.IsNull() || human.m_SkeletonPose.IsNull() || !ValidateSkeleton(*human.m_Skeleton, error))
        return 0;
    ValidateHumanIndices(human);
    const SkeletonPose& pose = *human.m_SkeletonPose;
    float sum = 0;
    for (int bone = 0; bone < human::kLastBone; ++bone)
        sum += GetHumanReferencePoint(human, pose, bone).y + GetHumanBoneAxes(human, bone).m_Length;
    sum += ComputeCenterOfMass(human, pose).y + ComputeBodyOrientation(human, pose).w + GetFootBottomHeight(human, true);
    if (pose.m_Count >= human.m_Skeleton->m_Count)
        SetupHumanColliders(human, pose);
    volatile float sink = sum;
    (void)sink;
    return 0;
}
#endif
