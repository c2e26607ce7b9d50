// The GPU-skinning programs and their table: the entry chosen by channel
// mask and bone count, and each program run on the software device against
// the same blend computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DSkinReference.h"
#include "TestSupport/LogCapture.h"

// Masks 1, 3, 131 and 129 are channel sets 0 to 3, and 1, 2 and 4 bones are bone indices 0 to 2.
// Mask 129 with 4 bones gives 3 + 4 * 2 = 11. The stride depends on the channel set alone.
TEST(D3D12SkinShaders, TheEntryIsTheChannelSetPlusFourTimesTheBoneIndex)
{
    struct Case
    {
        uint32_t mask;
        int bones;
        int entry;
        uint32_t stride;
        bool unsupported;
    };
    // Strides add 12 bytes for position, 12 for normal and 16 for tangent, so mask 131 has 40. The
    // last row holds the unsupported masks: they log an error and fall back to channel set 0 but
    // keep their bone index, so mask 7 with 4 bones gives 0 + 4 * 2 = 8.
    const Case cases[] = {
        {1, 1, 0, 12, false}, {3, 1, 1, 24, false}, {131, 1, 2, 40, false},  {129, 1, 3, 28, false},
        {3, 2, 5, 24, false}, {1, 4, 8, 12, false}, {129, 4, 11, 28, false}, {131, 2, 6, 40, false},
        {7, 1, 0, 12, true},  {7, 4, 8, 12, true},  {0, 2, 4, 12, true},     {130, 1, 0, 12, true},
    };
    D3D12SkinShaderTable table;
    BuildD3D12SkinShaderTable(table);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << ", " << c.bones << " bones");
        // A new capture per case, so an error from an earlier mask is not counted again.
        LogCapture log;
        const int entry = FindD3D12SkinShader(c.mask, c.bones);
        EXPECT_EQ(entry, c.entry);
        EXPECT_EQ(table.entries[entry].stride, c.stride);
        const std::vector<std::string> expected =
            c.unsupported ? std::vector<std::string>{"Unsupported vertex format for GPU skinning."} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Error), expected);
    }
    for (int i = 0; i < kD3D12SkinShaderCount; ++i)
    {
        // The blobs are grouped by channel set, with three bone counts in each, while the table is
        // grouped by bone count. Entry 6 is channel set 2 with bone index 1, so its blob is 6 / 4
        // + 3 * (6 % 4) = 1 + 6 = 7.
        const D3D12SkinShaderBlob& blob = kD3D12SkinShaderBlobs[i / 4 + 3 * (i % 4)];
        // Compares addresses: the table refers to the blobs' bytes and does not copy them.
        EXPECT_EQ(table.entries[i].bytecode, blob.bytecode) << i;
        EXPECT_EQ(table.entries[i].length, blob.length) << i;
        // A DXBC container starts with a 32-byte header, so a usable program must be longer.
        // Stopping here also keeps the compare below from reading past a short blob.
        ASSERT_GT(blob.length, 32u);
        EXPECT_EQ(std::memcmp(blob.bytecode, "DXBC", 4), 0) << i;
    }
    // One bone stores an index alone, 4 bytes. Two and four bones store a float weight and an
    // index for each, 2 * 8 = 16 and 4 * 8 = 32 bytes. The other counts tried, 3 and 0, give 1.
    const int strides[][2] = {{1, 4}, {2, 16}, {4, 32}, {3, 1}, {0, 1}};
    for (const auto& row : strides)
        EXPECT_EQ(GetD3D12SkinWeightStride(row[0]), uint32_t(row[1])) << row[0];
}

namespace
{
constexpr int kSkinVertexCount = 5;
constexpr int kSkinBoneCount = 3;

// Rows 0-2 of each bone's matrix: what the bone buffer holds.
void SkinBoneRows(float rows[kSkinBoneCount][12])
{
    for (int b = 0; b < kSkinBoneCount; ++b)
    {
        // Each bone gets its own rotation, scale and translation, so picking a wrong bone changes
        // the result. Bone 1 has angle 1.1, scale 1.25 and translation (2, -2, 0.5), held in the
        // fourth element of each row.
        const float angle = 0.4f + 0.7f * float(b), scale = 1.0f + 0.25f * float(b);
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        const float m[12] = {c, -s, 0.1f * float(b), 1.0f + float(b), s, c, 0.2f, -2.0f * float(b), 0.05f, -0.3f, scale, 0.5f};
        std::memcpy(rows[b], m, sizeof(m));
    }
}

// Holds all three channels; the test copies out only those the mask asks for.
struct SkinSourceVertex
{
    float position[3], normal[3], tangent[4];
};

// Adds buffer helpers to the device fixture. The fixture owns each buffer it creates until
// TearDown, so a test that stops at a failed ASSERT leaks none and must not release them itself.
class D3D12SkinProgramTest : public D3D12DeviceOnLavapipeTest
{
protected:
    // Returns null when creation fails, and callers check for it. A buffer that is created is
    // listed for release and has its state recorded with the device.
    ID3D12Resource* Buffer(D3D12_HEAP_TYPE type, uint64_t size, D3D12_RESOURCE_FLAGS flags, D3D12_RESOURCE_STATES state)
    {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = type;
        D3D12_RESOURCE_DESC desc = BuildD3D12BufferDesc(size, flags, 0);
        ID3D12Resource* resource = nullptr;
        if (FAILED(GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, IID_ID3D12Resource,
                                                             reinterpret_cast<void**>(&resource))))
            return nullptr;
        // The recorded state must be the one the buffer was created in: TransitionResource is
        // later given only the target state, so the starting state has to come from this record.
        m_Device->SetResourceState(resource, state);
        m_Resources.push_back(resource);
        return resource;
    }
    ID3D12Resource* Upload(const void* data, size_t size)
    {
        // Direct3D 12 requires buffers on an upload heap to start in the generic-read state.
        ID3D12Resource* resource = Buffer(D3D12_HEAP_TYPE_UPLOAD, size, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ);
        void* mapped = nullptr;
        if (resource != nullptr && SUCCEEDED(resource->Map(0, nullptr, &mapped)))
        {
            std::memcpy(mapped, data, size);
            resource->Unmap(0, nullptr);
        }
        return resource;
    }
    // Removes the state record while the pointer is still valid, then drops the reference. The
    // base class goes last because the loop still uses its device.
    void TearDown() override
    {
        for (ID3D12Resource* resource : m_Resources)
        {
            m_Device->ForgetResourceState(resource);
            resource->Release();
        }
        m_Resources.clear();
        D3D12DeviceOnLavapipeTest::TearDown();
    }
    std::vector<ID3D12Resource*> m_Resources;
};
} // namespace

// Runs each of the twelve programs, four channel sets by three bone counts, as a draw whose vertex
// shader writes the skinned vertices to a buffer. That buffer is copied back and compared with the
// CPU blend of the same input.
TEST_F(D3D12SkinProgramTest, EveryProgramWritesTheBlendOfItsBonesForEachVertex)
{
    ID3D12Device* device = GetD3D12Device();
    // A root signature of the contract's two buffers as root views.
    D3D12_ROOT_PARAMETER parameters[2] = {};
    // The positions in this array are the root indices used when drawing: 0 for the bone rows and
    // 1 for the output. The registers stay at 0 from the initializer.
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_UAV;
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
    rootDesc.NumParameters = 2;
    rootDesc.pParameters = parameters;
    // Without this flag a pipeline that has an input layout cannot use the root signature.
    rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ComRef<ID3DBlob> blob, errors;
    ASSERT_EQ(D3D12LayerSerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &blob.p, &errors.p), S_OK);
    ComRef<ID3D12RootSignature> root;
    ASSERT_EQ(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                          reinterpret_cast<void**>(&root.p)),
              S_OK);

    float rows[kSkinBoneCount][12];
    SkinBoneRows(rows);
    SkinSourceVertex vertices[kSkinVertexCount];
    for (int v = 0; v < kSkinVertexCount; ++v)
    {
        const float f = float(v);
        // The values differ from vertex to vertex, so output written to the wrong place shows. The
        // normal changes length, and the tangent's fourth component alternates between 1 and -1.
        vertices[v] = {{0.5f * f - 1.0f, 0.25f * f, 2.0f - f}, {0.6f, 0.0f, 0.8f - 0.1f * f}, {0.0f, 1.0f, 0.1f * f, v % 2 ? -1.0f : 1.0f}};
    }
    // Weights then indices per vertex, at the widest form (4 bones); narrower
    // forms take the same leading values.
    const float weights[kSkinVertexCount][4] = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.5f, 0.0f}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.7f, 0.3f, 0.0f, 0.0f}};
    // Vertex 3 names bone 2 twice, with weights 0.1 and 0.4, so repeated bones must add up. At two
    // bones vertex 2 has weights 0.25 and 0.25, which sum to 0.5; neither side may rescale them if
    // the results are to agree.
    const int32_t indices[kSkinVertexCount][4] = {{2, 0, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 1}, {2, 1, 0, 2}, {1, 0, 2, 2}};

    // The bone rows are the same for all programs, so they are uploaded once.
    ID3D12Resource* bones = Upload(rows, sizeof(rows));
    ASSERT_NE(bones, nullptr);
    D3D12SkinShaderTable table;
    BuildD3D12SkinShaderTable(table);
    const uint32_t masks[4] = {1, 3, 131, 129};
    const int boneCounts[3] = {1, 2, 4};
    for (uint32_t mask : masks)
        for (int boneCount : boneCounts)
        {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", " << boneCount << " bones");
            const bool hasNormal = (mask & 2) != 0, hasTangent = (mask & 128) != 0;
            const D3D12SkinShaderEntry& entry = table.entries[FindD3D12SkinShader(mask, boneCount)];

            // Source stream: position, then normal and tangent as the mask has them.
            const uint32_t inStride = 12 + (hasNormal ? 12 : 0) + (hasTangent ? 16 : 0);
            std::vector<uint8_t> source(inStride * kSkinVertexCount);
            VertexChannelsLayout layout;
            std::memset(&layout, 0, sizeof(layout));
            // Channel numbers are the mask's bit positions: 0 for position, 1 for normal, 7 for
            // tangent. The second value is the byte offset; with mask 129 the tangent follows the
            // position at 12, with mask 131 it moves to 24.
            layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
            if (hasNormal)
                layout.channels[1] = {0, 12, kChannelFormatFloat, 3};
            if (hasTangent)
                layout.channels[7] = {0, uint8_t(hasNormal ? 24 : 12), kChannelFormatFloat, 4};
            for (int v = 0; v < kSkinVertexCount; ++v)
            {
                uint8_t* out = source.data() + v * inStride;
                std::memcpy(out, vertices[v].position, 12);
                if (hasNormal)
                    std::memcpy(out + 12, vertices[v].normal, 12);
                if (hasTangent)
                    std::memcpy(out + layout.channels[7].offset, vertices[v].tangent, 16);
            }
            const uint32_t weightStride = GetD3D12SkinWeightStride(boneCount);
            std::vector<uint8_t> influence(weightStride * kSkinVertexCount);
            for (int v = 0; v < kSkinVertexCount; ++v)
            {
                uint8_t* out = influence.data() + v * weightStride;
                // With one bone there is no weight in the stream, just the index. Otherwise all
                // weights come before all indices: for two bones the weights take bytes 0 to 7 and
                // the indices 8 to 15.
                if (boneCount == 1)
                    std::memcpy(out, indices[v], 4);
                else
                {
                    std::memcpy(out, weights[v], 4 * size_t(boneCount));
                    std::memcpy(out + 4 * boneCount, indices[v], 4 * size_t(boneCount));
                }
            }
            ID3D12Resource* sourceBuffer = Upload(source.data(), source.size());
            ID3D12Resource* influenceBuffer = Upload(influence.data(), influence.size());
            const uint32_t outBytes = entry.stride * kSkinVertexCount;
            // Unordered access needs a default-heap buffer, which the CPU cannot map here, so the
            // results go through a second buffer on a readback heap.
            ID3D12Resource* output = Buffer(D3D12_HEAP_TYPE_DEFAULT, outBytes, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
                                            D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
            ID3D12Resource* readback = Buffer(D3D12_HEAP_TYPE_READBACK, outBytes, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_COPY_DEST);
            ASSERT_TRUE(sourceBuffer && influenceBuffer && output && readback);

            VertexDeclarationD3D12 declaration(layout);
            const D3D12_INPUT_ELEMENT_DESC* elements = nullptr;
            uint32_t elementCount = 0;
            // Describes both streams, the channels in slot 0 and the weights and indices in slot
            // 1, matching the order of the vertex buffer views bound below.
            declaration.GetSkinnedElements(boneCount, elements, elementCount);
            // There is no pixel shader and no render target: the draw matters only for what the
            // vertex shader writes through the unordered access view.
            D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = {};
            pso.pRootSignature = root.p;
            pso.VS = {entry.bytecode, entry.length};
            pso.SampleMask = ~0u;
            pso.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
            pso.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
            pso.RasterizerState.DepthClipEnable = TRUE;
            pso.InputLayout = {elements, elementCount};
            // With points each vertex is a primitive by itself, so five vertices need no grouping
            // and none is left over.
            pso.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
            pso.SampleDesc.Count = 1;
            ComRef<ID3D12PipelineState> pipeline;
            ASSERT_EQ(device->CreateGraphicsPipelineState(&pso, IID_ID3D12PipelineState, reinterpret_cast<void**>(&pipeline.p)), S_OK);

            D3D12CommandList* list = m_Device->GetCurrentCommandList();
            ID3D12GraphicsCommandList* commands = list->GetList();
            commands->SetPipelineState(pipeline.p);
            // The root signature is set before the root views, since setting a different one
            // discards the root arguments bound earlier.
            commands->SetGraphicsRootSignature(root.p);
            commands->SetGraphicsRootShaderResourceView(0, bones->GetGPUVirtualAddress());
            commands->SetGraphicsRootUnorderedAccessView(1, output->GetGPUVirtualAddress());
            // Each view gives address, total size and stride. The strides must equal those used to
            // fill the buffers, or vertices after the first would be read from wrong offsets.
            const D3D12_VERTEX_BUFFER_VIEW views[2] = {{sourceBuffer->GetGPUVirtualAddress(), UINT(source.size()), inStride},
                                                       {influenceBuffer->GetGPUVirtualAddress(), UINT(influence.size()), weightStride}};
            commands->IASetVertexBuffers(0, 2, views);
            commands->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
            const D3D12_VIEWPORT viewport = {0, 0, 16, 16, 0, 1};
            const D3D12_RECT scissor = {0, 0, 16, 16};
            commands->RSSetViewports(1, &viewport);
            commands->RSSetScissorRects(1, &scissor);
            commands->DrawInstanced(kSkinVertexCount, 1, 0, 0);
            // The copy needs its source in this state, and the barrier also makes it wait for the
            // shader's writes.
            list->TransitionResource(output, D3D12_RESOURCE_STATE_COPY_SOURCE);
            commands->CopyBufferRegion(readback, 0, output, 0, outBytes);
            // Waits for the GPU to finish, so the readback buffer holds the copied data before it
            // is mapped.
            m_Device->ExecuteCommandListAndWait(list);

            std::vector<float> result(outBytes / 4);
            void* mapped = nullptr;
            ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
            std::memcpy(result.data(), mapped, outBytes);
            readback->Unmap(0, nullptr);

            for (int v = 0; v < kSkinVertexCount; ++v)
            {
                // Null for normal or tangent tells the reference to leave that channel out, so its
                // result has as many floats as the program writes per vertex.
                const std::vector<float> expected =
                    SkinVertexOnCpu(rows, weights[v], indices[v], boneCount, vertices[v].position, hasNormal ? vertices[v].normal : nullptr,
                                    hasTangent ? vertices[v].tangent : nullptr);
                // Ties the reference's size to the table's stride, for example 10 floats to 40
                // bytes. The index below relies on it: component 4 of vertex 2 is then at 2 * 10 +
                // 4 = 24.
                ASSERT_EQ(expected.size() * 4, entry.stride);
                // Compared within 1e-5, because the shader and the CPU may round their sums
                // differently.
                for (size_t k = 0; k < expected.size(); ++k)
                    EXPECT_NEAR(result[v * expected.size() + k], expected[k], 1e-5f) << "vertex " << v << " component " << k;
            }
        }
}
