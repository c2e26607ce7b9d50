// GPU skinning on the Direct3D 11 device over lavapipe: a two-bone mesh
// skinned through stream output for every channel set and bone count at
// feature levels 11.0 and 10.0, against the engine's own CPU skinning; the
// shader sets shared per mask and bone count; the batch's draw state put
// back; nothing drawn to the targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DSkinReference.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinningKernels.h"

namespace
{
// Skins a seven-vertex mesh on the GPU and compares the floats with a CPU result made from the
// same inputs. MakeBones, SourceVertices and Influences produce those inputs; CpuSkinned turns
// them into the expected floats, while SkinCaseOnDevice uploads them, runs SkinOnGPU and copies
// the destination buffer back. Both sides use the packed vertex layout that Floats sizes from the
// mask, so a layout change has to reach all of them together. The second test leaves a batch open
// between two skinnings, then checks the render target and a following draw.
constexpr int kSkinVertices = 7;

struct SkinCase
{
    // Bit 1 stands for position, 2 adds a normal and 128 a tangent, so 131 has all three and 129
    // has a tangent without a normal.
    uint32_t mask;
    // Influences per vertex (1, 2 or 4), not the size of the bone array, which is two in each
    // case.
    int bones;
};

// Two bones that scale, turn and move differently.
void MakeBones(Matrix4x4f bones[2])
{
    for (int b = 0; b < 2; ++b)
    {
        Matrix4x4f& m = bones[b];
        m = Matrix4x4f::identity;
        const float angle = b == 0 ? 0.4f : -1.1f;
        const float scale = b == 0 ? 1.5f : 0.75f;
        m.Get(0, 0) = std::cos(angle) * scale;
        m.Get(0, 1) = -std::sin(angle) * scale;
        m.Get(1, 0) = std::sin(angle) * scale;
        m.Get(1, 1) = std::cos(angle) * scale;
        // The z terms differ per bone and the matrix isn't symmetric, so swapped bones or a
        // transposed upload would change the result.
        m.Get(2, 2) = b == 0 ? 1.0f : 2.0f;
        m.Get(1, 2) = b == 0 ? 0.25f : -0.5f;
        m.Get(0, 3) = b == 0 ? 3.0f : -2.0f;
        m.Get(1, 3) = b == 0 ? -1.0f : 4.0f;
        m.Get(2, 3) = b == 0 ? 0.5f : 1.5f;
    }
}

// Floats per vertex: 3 for position, 3 more for a normal, 4 for a tangent. Mask 131 gives 10
// floats, a 40-byte stride; 129 gives 7.
int Floats(uint32_t mask) { return 3 + ((mask & 2) != 0 ? 3 : 0) + ((mask & 128) != 0 ? 4 : 0); }

// Vertex i: position, normal and tangent as the mask has them.
std::vector<float> SourceVertices(uint32_t mask)
{
    std::vector<float> out;
    for (int i = 0; i < kSkinVertices; ++i)
    {
        const float f = float(i);
        for (float v : {0.5f * f - 1.0f, 1.0f - 0.25f * f, 0.1f * f * f})
            out.push_back(v);
        // The normal is unit length (0.36 + 0.64 = 1). It goes before the tangent, an order that
        // the byte offsets in CpuSkinned rely on.
        if ((mask & 2) != 0)
            for (float v : {0.6f, 0.0f, 0.8f})
                out.push_back(v);
        if ((mask & 128) != 0)
            for (float v : {0.0f, 1.0f, 0.0f, i % 2 == 0 ? 1.0f : -1.0f})
                out.push_back(v);
    }
    return out;
}

// Influences in the engine's layouts (the weight stream the device reads).
std::vector<uint8_t> Influences(int bones)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < kSkinVertices; ++i)
    {
        // w runs from 0 at vertex 0 to 1 at vertex 6, so with two bones the first vertex follows
        // bone 1 alone, the last follows bone 0 alone, and vertex 3 takes half of each.
        const float w = float(i) / float(kSkinVertices - 1);
        if (bones == 1)
        {
            const int32_t index = i % 2;
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&index), reinterpret_cast<const uint8_t*>(&index) + 4);
        }
        else if (bones == 2)
        {
            const BoneInfluence2 influence = {{w, 1.0f - w}, {0, 1}};
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&influence), reinterpret_cast<const uint8_t*>(&influence) + 16);
        }
        else
        {
            // The weights add up to 1 for any w: at w = 0 they are 0, 0.25, 0.5 and 0.25. Each
            // bone appears twice, so its share is the sum of two slots, here 0.25 for bone 0 and
            // 0.75 for bone 1.
            const BoneInfluence influence = {{0.5f * w, 0.25f, 0.5f * (1.0f - w), 0.25f}, {0, 1, 1, 0}};
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&influence), reinterpret_cast<const uint8_t*>(&influence) + 32);
        }
    }
    return out;
}

// The engine's CPU skinning of the source (its kernels for position,
// normal and tangent sets; the shared reference for position and tangent,
// which the engine skins with its normal-and-tangent kernel only).
std::vector<float> CpuSkinned(uint32_t mask, int bones, const std::vector<float>& source, const std::vector<uint8_t>& influences,
                              const Matrix4x4f matrices[2])
{
    const int floats = Floats(mask);
    const int stride = floats * 4;
    // The kernels' last 16-byte store may pass the end by 4 bytes.
    std::vector<float> out(size_t(kSkinVertices) * floats + 4, 0.0f);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(source.data());
    uint8_t* to = reinterpret_cast<uint8_t*>(out.data());
    using Kernel = void (*)(const uint8_t*, int, int, int, int, uint8_t*, int, const Matrix4x4f*, const void*);
    static const Kernel kKernels[3][3] = {{&SkinVerticesP1, &SkinVerticesP2, &SkinVerticesP4},
                                          {&SkinVerticesPN1, &SkinVerticesPN2, &SkinVerticesPN4},
                                          {&SkinVerticesPNT1, &SkinVerticesPNT2, &SkinVerticesPNT4}};
    const int b = bones == 1 ? 0 : bones == 2 ? 1 : 2;
    // Mask 129 gets -1 and so a null kernel, which sends it to the per-vertex reference below.
    const int set = mask == 1 ? 0 : mask == 3 ? 1 : mask == 131 ? 2 : -1;
    const Kernel kernel = set >= 0 ? kKernels[set][b] : nullptr;
    if (kernel != nullptr)
    {
        // 12 and 24 are the byte offsets of normal and tangent in the packed vertex. Source and
        // output share one stride.
        kernel(in, kSkinVertices, 12, mask == 131 ? 24 : 0, stride, to, stride, matrices, influences.data());
        // Cuts the four spare floats off again, so that the size matches what is read back from
        // the device.
        out.resize(size_t(kSkinVertices) * floats);
        return out;
    }
    out.clear();
    float rows[2][12];
    for (int bone = 0; bone < 2; ++bone)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                rows[bone][4 * r + c] = matrices[bone].Get(r, c);
    const int influenceBytes = bones == 1 ? 4 : bones == 2 ? 16 : 32;
    for (int i = 0; i < kSkinVertices; ++i)
    {
        const uint8_t* influence = influences.data() + size_t(i) * influenceBytes;
        const float* weights = reinterpret_cast<const float*>(influence);
        // Weights come first in a record and the indices follow: at byte 8 of 16 for two bones, at
        // byte 16 of 32 for four. With one bone the record is just the index, so both pointers
        // start at the same place.
        const int32_t* indices = reinterpret_cast<const int32_t*>(bones == 1 ? influence : influence + 4 * bones);
        const float* vertex = source.data() + size_t(i) * floats;
        // Mask 129 has no normal, hence the null, and its tangent starts right after the three
        // position floats.
        const std::vector<float> one = SkinVertexOnCpu(rows, weights, indices, bones, vertex, nullptr, vertex + 3);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The caller owns the buffer and hands it to DeleteVertexBuffer.
VertexBuffer* MakeVertexBuffer(GfxDevice& device, int mode, const void* data, size_t bytes)
{
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, mode, 0, int(bytes), data, 0);
    return buffer;
}

// Goes through a staging copy, since a buffer that the GPU fills by stream output can't be mapped
// for reading itself. A failure returns an empty vector, which the tests' size assertions catch
// before they index it.
std::vector<float> ReadBufferFloats(VertexBuffer* buffer, size_t floats)
{
    std::vector<float> values;
    ID3D11Buffer* source = static_cast<VertexBufferD3D11*>(buffer)->d3d.buffer;
    if (source == nullptr)
        return values;
    D3D11_BUFFER_DESC desc = {UINT(floats * 4), D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    if (FAILED(GetD3D11Device()->CreateBuffer(&desc, nullptr, &staging)))
        return values;
    const D3D11_BOX box = {0, 0, 0, UINT(floats * 4), 1, 1};
    GetD3D11Context()->CopySubresourceRegion(staging, 0, 0, 0, 0, source, 0, &box);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        values.resize(floats);
        std::memcpy(values.data(), mapped.pData, floats * 4);
        GetD3D11Context()->Unmap(staging, 0);
    }
    staging->Release();
    return values;
}

class D3D11SkinningTest : public D3D11DeviceOnLavapipeTest, public ::testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        // An empty parameter means no device argument at all, not a list holding one empty string.
        if (GetParam().empty())
            MakeDevice({});
        else
            MakeDevice({GetParam()});
    }

    // Skins the case's mesh through the device into a fresh destination and
    // answers what it holds.
    std::vector<float> SkinCaseOnDevice(const SkinCase& c, const std::vector<float>& source, const std::vector<uint8_t>& influences,
                                        const Matrix4x4f bones[2], bool last = true)
    {
        const size_t floats = size_t(kSkinVertices) * Floats(c.mask);
        // -7 is a marker: floats that the skinning never writes keep it and stand out in the
        // comparison.
        std::vector<float> initial(floats, -7.0f);
        VertexBuffer* from = MakeVertexBuffer(*m_Device, kGfxBufferModeStatic, source.data(), source.size() * 4);
        VertexBuffer* weights = MakeVertexBuffer(*m_Device, kGfxBufferModeStatic, influences.data(), influences.size());
        VertexBuffer* to = MakeVertexBuffer(*m_Device, kGfxBufferModeStreamOut, initial.data(), floats * 4);
        GPUSkinningInfo* info = m_Device->CreateGPUSkinningInfo();
        EXPECT_NE(info, nullptr);
        m_Device->UpdateSkinSourceData(info, bones, 2);
        m_Device->SkinOnGPU(VertexStreamSource{from, uint32_t(Floats(c.mask) * 4)}, weights, info, to, kSkinVertices, c.bones, c.mask,
                            last);
        std::vector<float> result = ReadBufferFloats(to, floats);
        m_Device->DeleteGPUSkinningInfo(info);
        for (VertexBuffer* b : {from, weights, to})
            m_Device->DeleteVertexBuffer(b);
        return result;
    }
};

const SkinCase kSkinCases[] = {{1, 1}, {1, 2}, {1, 4}, {3, 1}, {3, 2}, {3, 4}, {131, 1}, {131, 2}, {131, 4}, {129, 1}, {129, 2}, {129, 4}};
} // namespace

TEST_P(D3D11SkinningTest, EveryChannelSetAndBoneCountMatchesTheEnginesCpuSkinning)
{
    Matrix4x4f bones[2];
    MakeBones(bones);
    for (const SkinCase& c : kSkinCases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << ", " << c.bones << " bones");
        const std::vector<float> source = SourceVertices(c.mask);
        const std::vector<uint8_t> influences = Influences(c.bones);
        const std::vector<float> expected = CpuSkinned(c.mask, c.bones, source, influences, bones);
        const std::vector<float> actual = SkinCaseOnDevice(c, source, influences, bones);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "float " << i;
    }
}

TEST_P(D3D11SkinningTest, RenderersOfOneMaskAndBoneCountShareAShaderSetAndTheBatchPutsTheDrawStateBack)
{
    const D3D11SkinningShaderSet* first = m_Device->GetD3D11SkinningShaderSet(131, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->vertex, nullptr);
    EXPECT_EQ(first->stride, 40u);
    EXPECT_EQ(m_Device->GetD3D11SkinningShaderSet(131, 2), first);
    EXPECT_NE(m_Device->GetD3D11SkinningShaderSet(131, 4), first);
    // Mask 5 and a count of three bones are refused with null, and the refusals add no entry: only
    // the two sets for mask 131 are counted.
    EXPECT_EQ(m_Device->GetD3D11SkinningShaderSet(5, 2), nullptr);
    EXPECT_EQ(m_Device->GetD3D11SkinningShaderSet(3, 3), nullptr);
    EXPECT_EQ(m_Device->GetSkinningCache().sets.size(), 2u);

    // A target cleared green stays green: the skinning draws nothing there,
    // and a draw after the batch runs with its own programs again.
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, green, 1.0f, 0);
    D3D11FlatColourPrograms programs(*m_Device);
    // Set once, before the batch; the draw at the end relies on these red programs still being
    // current.
    programs.Set(*m_Device, {1.0f, 0.0f, 0.0f, 1.0f});

    Matrix4x4f bones[2];
    MakeBones(bones);
    const SkinCase c = {3, 2};
    const std::vector<float> source = SourceVertices(c.mask);
    const std::vector<uint8_t> influences = Influences(c.bones);
    const std::vector<float> expected = CpuSkinned(c.mask, c.bones, source, influences, bones);
    // Two skinnings in one batch, the second the last.
    std::vector<float> one = SkinCaseOnDevice(c, source, influences, bones, false);
    // last was false, so the batch is still open here, even though that skinning's buffers and
    // info are already deleted.
    EXPECT_TRUE(m_Device->GetSkinningCache().active);
    std::vector<float> two = SkinCaseOnDevice(c, source, influences, bones, true);
    EXPECT_FALSE(m_Device->GetSkinningCache().active);
    EXPECT_EQ(m_Device->GetSkinningCache().current, nullptr);
    ASSERT_EQ(one.size(), expected.size());
    ASSERT_EQ(two.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(one[i], expected[i], 1e-5f) << i;
        EXPECT_NEAR(two[i], expected[i], 1e-5f) << i;
    }
    uint32_t texel = 0;
    ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(static_cast<D3D11ColorSurface*>(target.object)->resource, 4, 4, texel));
    EXPECT_TRUE(D3D11TexelNear(texel, D3D11Rgba(0, 255, 0, 255)));

    SetD3D11CullOff(*m_Device);
    // The draw below goes straight to the context, so BeforeDrawCall has to be made by hand. The
    // programs aren't set again: red at the texel shows that the batch put them back.
    m_Device->BeforeDrawCall();
    GetD3D11Context()->IASetInputLayout(nullptr);
    GetD3D11Context()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    GetD3D11Context()->Draw(3, 0);
    ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(static_cast<D3D11ColorSurface*>(target.object)->resource, 4, 4, texel));
    EXPECT_TRUE(D3D11TexelNear(texel, D3D11Rgba(255, 0, 0, 255)));
    m_Device->DestroyRenderSurface(target);
}

// GoogleTest takes only letters, digits and underscores in these names, so the raw argument with
// its dashes couldn't serve as one.
INSTANTIATE_TEST_SUITE_P(FeatureLevels, D3D11SkinningTest, ::testing::Values(std::string(), std::string("-force-feature-level-10-0")),
                         [](const ::testing::TestParamInfo<std::string>& level) { return level.param.empty() ? "Level11" : "Level10"; });
