// Skinning jobs on the job queue read the mesh data through the reference
// their info holds while the main thread edits the mesh; each job's output
// must be the skin of the data as it was when the job was scheduled, and the
// last reference must go with the last job.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
class MeshThreadsSkinningTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        MeshTest::TearDown();
    }
};

constexpr uint32_t kVertices = 96;

// Positions (round + v, v, 1), normals (0, 1, 0); bone 0 doubles, bone 1 shifts x by 10.
void Shape(Mesh& mesh, int round)
{
    std::vector<Vector3f> positions, normals;
    for (uint32_t v = 0; v < kVertices; ++v)
    {
        positions.emplace_back(float(round) + float(v), float(v), 1.0f);
        normals.emplace_back(0.0f, 1.0f, 0.0f);
    }
    mesh.SetVertices(positions.data(), positions.size());
    mesh.SetNormals(normals.data(), normals.size());
}

struct Slot
{
    std::vector<float> out;
    std::vector<float> expected;
    JobFence fence;
};
} // namespace

TEST_F(MeshThreadsSkinningTest, JobsSkinTheDataTheyHoldWhileTheMeshChanges)
{
    Mesh* mesh = MakeMesh("Skinned");
    Shape(*mesh, 0);
    std::vector<BoneInfluence> skin;
    for (uint32_t v = 0; v < kVertices; ++v)
        skin.push_back(BoneInfluence{{1, 0, 0, 0}, {int(v % 2), 0, 0, 0}});
    ASSERT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
    Matrix4x4f bones[2];
    bones[0].SetScale(Vector3f(2, 2, 2));
    bones[1].SetIdentity();
    bones[1].GetPtr()[12] = 10.0f;
    mesh->SetBindposes(bones, 2);

    constexpr int kRounds = 300;
    constexpr int kSlots = 6;
    Slot slots[kSlots];
    int mismatches = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        Slot& slot = slots[round % kSlots];
        SyncFence(slot.fence);
        if (slot.out != slot.expected)
            ++mismatches;

        const void* influences = mesh->GetSkinInfluence(1);
        const VertexData& data = mesh->GetVertexData();
        const StreamInfo& stream = data.GetStream(0);
        ASSERT_EQ(stream.stride, 24u);
        SkinMeshInfo* info = AllocateSkinMeshInfo(2, 0);
        std::memcpy(info->cachedPose, bones, sizeof(bones));
        info->boneCount = 2;
        info->bonesPerVertex = 1;
        info->compactSkin = influences;
        info->sharedMeshData = mesh->AcquireSharedMeshData();
        info->inVertices = info->sharedMeshData->m_VertexData.GetDataPtr() + stream.offset;
        info->inStride = info->outStride = stream.stride;
        info->normalOffset = 12;
        info->skinNormals = true;
        info->vertexCount = int(kVertices);
        slot.out.assign(size_t(kVertices) * 6, -1.0f);
        info->outVertices = slot.out.data();
        slot.expected.clear();
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            const float x = float(round) + float(v), y = float(v);
            if (v % 2 == 0)
                slot.expected.insert(slot.expected.end(), {2 * x, 2 * y, 2.0f, 0.0f, 2.0f, 0.0f});
            else
                slot.expected.insert(slot.expected.end(), {x + 10.0f, y, 1.0f, 0.0f, 1.0f, 0.0f});
        }
        ScheduleJobWithFence(slot.fence, &DeformSkinnedMeshJob, info);
        // The next shape while the job reads this one.
        Shape(*mesh, round + 1);
    }
    for (Slot& slot : slots)
    {
        SyncFence(slot.fence);
        if (slot.out != slot.expected)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    // Every job dropped its reference: the mesh holds its block alone.
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
}
