// GPU skinning through the Direct3D 12 device: bone matrices uploaded by
// UpdateSkinSourceData, SkinOnGPU writing the destination vertex buffer,
// compared with the blend computed here for every channel set and 1, 2
// and 4 bones; and the bone buffer kept for the same bone count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DSkinReference.h"

namespace
{
constexpr int kSkinnedVertices = 5;
constexpr int kSkinnedBones = 3;

// The fixture keeps a list of the vertex buffers it creates, so a test can make a fresh set for
// each combination and leave deletion to TearDown.
class GfxDeviceD3D12SkinningTest : public D3D12DeviceOnLavapipeTest
{
protected:
    // The destination's bytes after everything recorded ran.
    std::vector<float> ReadVertexBuffer(VertexBuffer* vertices)
    {
        BufferD3D12& buffer = static_cast<VertexBufferD3D12*>(vertices)->buffer;
        D3D12_HEAP_PROPERTIES heap = {};
        // The CPU can map only a readback or upload heap, so the skinned bytes are first copied
        // out of the destination into this temporary buffer.
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        heap.CreationNodeMask = heap.VisibleNodeMask = 1;
        const D3D12_RESOURCE_DESC desc = BuildD3D12BufferDesc(buffer.GetSize(), D3D12_RESOURCE_FLAG_NONE, 0);
        ID3D12Resource* readback = nullptr;
        EXPECT_EQ(GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                            IID_ID3D12Resource, reinterpret_cast<void**>(&readback)),
                  S_OK);
        // The vector starts as zeros in whole floats. If creating or mapping the readback buffer
        // fails, the caller still gets the right number of values and can index them.
        std::vector<float> values(buffer.GetSize() / 4);
        if (readback == nullptr)
            return values;
        // The readback buffer is made directly on the D3D12 device, so its starting state is
        // recorded by hand here and forgotten again before the release below.
        m_Device->SetResourceState(readback, D3D12_RESOURCE_STATE_COPY_DEST);
        D3D12CommandList* list = m_Device->GetCurrentCommandList();
        // The source must be in the copy-source state before the copy is recorded. Waiting for the
        // list then ensures the copy has finished before Map reads it.
        list->TransitionResource(buffer.GetResource(), D3D12_RESOURCE_STATE_COPY_SOURCE);
        list->GetList()->CopyBufferRegion(readback, 0, buffer.GetResource(), 0, buffer.GetSize());
        m_Device->ExecuteCommandListAndWait(list);
        void* mapped = nullptr;
        if (SUCCEEDED(readback->Map(0, nullptr, &mapped)))
        {
            std::memcpy(values.data(), mapped, values.size() * 4);
            readback->Unmap(0, nullptr);
        }
        m_Device->ForgetResourceState(readback);
        readback->Release();
        return values;
    }
    // Creates and fills a buffer and adds it to m_Buffers. Despite the name the mode can differ:
    // the skinning destination is made here with the stream-out mode.
    VertexBuffer* StaticBuffer(const void* data, size_t size, int mode = kGfxBufferModeStatic)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, mode, 0, static_cast<int>(size), data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // The buffers go before the base class tears down, because deleting them needs the device.
    // TearDown also runs after a failed SetUp, hence the null check.
    void TearDown() override
    {
        for (VertexBuffer* buffer : m_Buffers)
            if (m_Device != nullptr)
                m_Device->DeleteVertexBuffer(buffer);
        m_Buffers.clear();
        D3D12DeviceOnLavapipeTest::TearDown();
    }
    std::vector<VertexBuffer*> m_Buffers;
};
} // namespace

TEST_F(GfxDeviceD3D12SkinningTest, SkinnedVerticesMatchTheBlendOfTheirBonesForEveryChannelSetAndBoneCount)
{
    // Bone matrices and the three rows the blend uses.
    Matrix4x4f bones[kSkinnedBones];
    float rows[kSkinnedBones][12];
    for (int b = 0; b < kSkinnedBones; ++b)
    {
        // Bones 0, 1 and 2 get angles 0.3, 1.2 and 2.1 with scales 1, 1.5 and 2, so picking the
        // wrong bone changes the result.
        const float angle = 0.3f + 0.9f * float(b), scale = 1.0f + 0.5f * float(b);
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        // Three rows of four, with the translation in the last column. The matrix is not
        // symmetric, so a transposed upload would give other positions.
        const float m[12] = {c, -s, 0.2f * float(b), 0.5f + float(b), s, c, -0.1f, 1.5f * float(b), 0.1f, 0.3f, scale, -0.25f};
        std::memcpy(rows[b], m, sizeof(m));
        // The loop below writes only three rows; starting from identity supplies the fourth, 0 0 0
        // 1.
        bones[b] = Matrix4x4f::identity;
        // The rows are stored row by row but the matrix column by column: row 1, column 3 is m[7]
        // and lands in element 1 + 3 * 4 = 13.
        for (int r = 0; r < 3; ++r)
            for (int column = 0; column < 4; ++column)
                bones[b][r + column * 4] = m[4 * r + column];
    }
    GPUSkinningInfo* info = m_Device->CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    m_Device->UpdateSkinSourceData(info, bones, kSkinnedBones);

    struct Vertex
    {
        float position[3], normal[3], tangent[4];
    };
    Vertex vertices[kSkinnedVertices];
    for (int v = 0; v < kSkinnedVertices; ++v)
    {
        const float f = float(v);
        // The tangent's fourth component is -1 for even vertices and 1 for odd ones, so a lost or
        // constant sign shows up.
        vertices[v] = {{1.0f - 0.5f * f, 0.3f * f, f - 2.0f}, {0.0f, 0.6f, 0.8f - 0.1f * f}, {1.0f, 0.0f, 0.2f * f, v % 2 ? 1.0f : -1.0f}};
    }
    // Each row sums to 1 over four bones, but fewer bones use only its start: with two, vertex 2
    // uploads 0.2 and 0.3. The reference gets the same row and bone count.
    const float weights[kSkinnedVertices][4] = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}, {0.2f, 0.3f, 0.5f, 0.0f}, {0.4f, 0.3f, 0.2f, 0.1f}, {0.6f, 0.4f, 0.0f, 0.0f}};
    // Every index is below kSkinnedBones. Vertex 3 names bone 2 twice, with weights 0.3 and 0.1,
    // so repeated bones must add up.
    const int32_t indices[kSkinnedVertices][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 2, 1, 0}, {1, 2, 0, 2}, {2, 1, 0, 0}};

    // Bit 1 is the position, 2 the normal and 128 the tangent. So 131 has all three, and 129 has a
    // tangent directly after the position.
    for (uint32_t mask : {1u, 3u, 131u, 129u})
        for (int boneCount : {1, 2, 4})
        {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", " << boneCount << " bones");
            const bool hasNormal = (mask & 2) != 0, hasTangent = (mask & 128) != 0;
            // The strides for masks 1, 3, 131 and 129 are 12, 24, 40 and 28 bytes.
            const uint32_t inStride = 12 + (hasNormal ? 12 : 0) + (hasTangent ? 16 : 0);
            std::vector<uint8_t> source(size_t(inStride) * kSkinnedVertices);
            for (int v = 0; v < kSkinnedVertices; ++v)
            {
                uint8_t* out = source.data() + size_t(v) * inStride;
                std::memcpy(out, vertices[v].position, 12);
                if (hasNormal)
                    std::memcpy(out + 12, vertices[v].normal, 12);
                if (hasTangent)
                    std::memcpy(out + (hasNormal ? 24 : 12), vertices[v].tangent, 16);
            }
            const uint32_t weightStride = GetD3D12SkinWeightStride(boneCount);
            std::vector<uint8_t> influence(size_t(weightStride) * kSkinnedVertices);
            for (int v = 0; v < kSkinnedVertices; ++v)
            {
                uint8_t* out = influence.data() + size_t(v) * weightStride;
                // One bone needs just its 4-byte index and no weight. Otherwise the weights come
                // first and then the indices: two bones take 8 + 8 bytes, four take 16 + 16.
                if (boneCount == 1)
                    std::memcpy(out, indices[v], 4);
                else
                {
                    std::memcpy(out, weights[v], 4 * size_t(boneCount));
                    std::memcpy(out + 4 * boneCount, indices[v], 4 * size_t(boneCount));
                }
            }
            const uint32_t outStride = 12 + (hasNormal ? 12 : 0) + (hasTangent ? 16 : 0);
            VertexBuffer* sourceBuffer = StaticBuffer(source.data(), source.size());
            VertexBuffer* influenceBuffer = StaticBuffer(influence.data(), influence.size());
            // The destination starts as zeros, so components the skinning leaves unwritten read as
            // 0 and not as leftover data.
            const std::vector<uint8_t> zeros(size_t(outStride) * kSkinnedVertices, 0);
            VertexBuffer* destination = StaticBuffer(zeros.data(), zeros.size(), kGfxBufferModeStreamOut);

            m_Device->SkinOnGPU({sourceBuffer, inStride}, influenceBuffer, info, destination, kSkinnedVertices, boneCount, mask, true);
            const std::vector<float> result = ReadVertexBuffer(destination);

            for (int v = 0; v < kSkinnedVertices; ++v)
            {
                const std::vector<float> expected =
                    SkinVertexOnCpu(rows, weights[v], indices[v], boneCount, vertices[v].position, hasNormal ? vertices[v].normal : nullptr,
                                    hasTangent ? vertices[v].tangent : nullptr);
                // The comparison below steps by expected.size() floats per vertex, which is right
                // only if this equals the output stride. Mask 131 gives 10 floats, 40 bytes.
                ASSERT_EQ(expected.size() * 4, outStride);
                for (size_t k = 0; k < expected.size(); ++k)
                    ASSERT_NEAR(result[v * expected.size() + k], expected[k], 1e-5f) << "vertex " << v << " component " << k;
            }
        }
    m_Device->DeleteGPUSkinningInfo(info);
}

TEST_F(GfxDeviceD3D12SkinningTest, TheBoneBufferIsKeptForTheSameBoneCountAndRemadeForAnother)
{
    // One more matrix than the first two uploads use, so the last call can read 61 from the same
    // array.
    std::vector<Matrix4x4f> bones(61, Matrix4x4f::identity);
    GPUSkinningInfo* info = m_Device->CreateGPUSkinningInfo();
    const D3D12GPUSkinningInfo* record = reinterpret_cast<const D3D12GPUSkinningInfo*>(info);
    m_Device->UpdateSkinSourceData(info, bones.data(), 60);
    ID3D12Resource* first = record->boneBuffer;
    ASSERT_NE(first, nullptr);
    // Each bone takes 48 bytes, three rows of four floats, and the buffer has no slack: 60 bones
    // make 2880 bytes, so 61 cannot fit.
    EXPECT_EQ(first->GetDesc().Width, 60u * 48u);
    // The queue may already hold other releases, so the checks compare against this count and not
    // against zero.
    const size_t pending = D3D12ReleaseQueue::GetPendingCount();
    m_Device->UpdateSkinSourceData(info, bones.data(), 60);
    EXPECT_EQ(record->boneBuffer, first);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending);
    m_Device->UpdateSkinSourceData(info, bones.data(), 61);
    EXPECT_NE(record->boneBuffer, nullptr);
    EXPECT_EQ(record->boneBuffer->GetDesc().Width, 61u * 48u);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 1) << "the old buffer goes once its frame is done";
    // Runs what has been recorded and waits for it before the skinning info is deleted.
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    m_Device->DeleteGPUSkinningInfo(info);
}
