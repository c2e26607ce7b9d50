/*
 * Checks what reaches the graphics device when a mesh is uploaded, and what the mesh keeps
 * afterwards. Most tests fill a mesh, clear the device log, trigger an upload through CreateMesh,
 * UploadMeshData or GetMeshBuffers, and then compare the logged calls and the bytes in the
 * recording buffers with the CPU data. Clearing the log just before the step under test matters,
 * since expected call counts cover what was logged from there on. Capability flags and the default
 * channel mask are globals, so tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"

namespace
{
using Indices = std::vector<uint16_t>;

// The cast holds only for buffers made by the recording device. Indices are 16 bits wide, hence
// half as many elements as bytes.
std::vector<uint16_t> IndexData(const Mesh& mesh)
{
    const auto* buffer = static_cast<const RecordingIndexBuffer*>(mesh.GetDeviceIndexBuffer());
    std::vector<uint16_t> out(buffer->m_Data.size() / 2);
    std::memcpy(out.data(), buffer->m_Data.data(), out.size() * 2);
    return out;
}

// Returns a reference into the device buffer, so the stream must have one, and the result must not
// be kept across a call that deletes it.
const std::vector<uint8_t>& VertexBytes(const Mesh& mesh, int stream)
{
    return static_cast<const RecordingVertexBuffer*>(mesh.GetDeviceVertexBuffer(stream))->m_Data;
}
} // namespace

TEST_F(MeshTest, IndexUploadAppendsTriangleListsForStripsAndQuads)
{
    struct Case
    {
        const char* name;
        std::vector<Indices> subMeshes;
        std::vector<GfxPrimitiveType> topologies;
        Indices expectedUpload;
        std::vector<std::pair<uint32_t, uint32_t>> triangleLists; // firstByte, count per sub-mesh
        // True for the plain list, where the upload equals the mesh's own indices. Where lists are
        // appended, the data sent differs from the mesh's buffer and the update is logged with
        // flags=0.
        bool keepsReference;
    };
    // Appended lists follow all original indices. A quad a b c d becomes a b c, a c d; 8 indices
    // fill 16 bytes, so the list starts at byte 16. The strip 0 1 2 2 3 4 has four windows: 0 1 2
    // stays, 1 2 2 and 2 2 3 are degenerate and dropped, and 2 3 4 is odd, so its first two are
    // swapped to 3 2 4. In the last case 11 indices fill 22 bytes, the two surplus quad indices
    // add nothing, and a strip of two gets no list.
    const Case cases[] = {
        {"list", {{0, 1, 2, 2, 1, 3}}, {kPrimitiveTriangles}, {0, 1, 2, 2, 1, 3}, {{0, 0}}, true},
        {"quad",
         {{0, 1, 2, 3, 4, 5, 6, 7}},
         {kPrimitiveQuads},
         {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
         {{16, 12}},
         false},
        {"strip", {{0, 1, 2, 2, 3, 4}}, {kPrimitiveTriangleStrip}, {0, 1, 2, 2, 3, 4, 0, 1, 2, 3, 2, 4}, {{12, 6}}, false},
        {"surplus quad indices and a short strip",
         {{0, 1, 2}, {0, 1, 2, 3, 4, 5}, {7, 8}},
         {kPrimitiveTriangles, kPrimitiveQuads, kPrimitiveTriangleStrip},
         {0, 1, 2, 0, 1, 2, 3, 4, 5, 7, 8, 0, 1, 2, 0, 2, 3},
         {{0, 0}, {22, 6}, {0, 0}},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = MakeMesh();
        FillVertices(*mesh, 10, 0x01);
        mesh->SetSubMeshes(c.subMeshes, c.topologies);
        // Drops what filling the mesh logged, so exactly one index update is expected below.
        m_Device.ClearLog();
        mesh->CreateMesh();
        EXPECT_EQ(IndexData(*mesh), c.expectedUpload);
        const std::vector<std::string> updates = Take("UpdateIndexBuffer");
        ASSERT_EQ(updates.size(), 1u);
        // The space after the number keeps "size=12" from also matching a longer number such as
        // 120.
        EXPECT_NE(updates[0].find("size=" + std::to_string(c.expectedUpload.size() * 2) + " "), std::string::npos) << updates[0];
        EXPECT_NE(updates[0].find(c.keepsReference ? "flags=1" : "flags=0"), std::string::npos) << updates[0];
        for (size_t i = 0; i < c.triangleLists.size(); ++i)
        {
            EXPECT_EQ(mesh->GetSubMeshFast(unsigned(i)).triangleListFirstByte, c.triangleLists[i].first) << i;
            EXPECT_EQ(mesh->GetSubMeshFast(unsigned(i)).triangleListIndexCount, c.triangleLists[i].second) << i;
        }
        // The mesh's own index buffer is never changed by the copies.
        size_t total = 0;
        // For the quad case this is 8, although 20 indices were uploaded.
        for (const Indices& s : c.subMeshes)
            total += s.size();
        EXPECT_EQ(mesh->GetTotalIndexCount(), uint32_t(total));
    }
}

TEST_F(MeshTest, DrawRangesUseTheTriangleListsWhereTheDeviceNeedsThem)
{
    Mesh* mesh = MakeMesh();
    FillVertices(*mesh, 8, 0x01);
    mesh->SetSubMeshes({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 2, 3, 4}}, {kPrimitiveQuads, kPrimitiveTriangleStrip});
    mesh->CreateMesh();
    struct Case
    {
        unsigned subMesh;
        bool tessellated;
        uint32_t topology, firstByte, indexCount;
    };
    // The originals take 16 + 12 = 28 bytes, so the quads' list starts at 28; it has 12 indices or
    // 24 bytes, which puts the strip's list at 52. Plain draws replace quads by their list and
    // keep the strip. Tessellated draws do the opposite: quads stay and the strip uses its list.
    const Case cases[] = {
        {0, false, kPrimitiveTriangles, 28, 12},
        {0, true, kPrimitiveQuads, 0, 8},
        {1, false, kPrimitiveTriangleStrip, 16, 6},
        {1, true, kPrimitiveTriangles, 52, 6},
    };
    for (const Case& c : cases)
    {
        const DrawBuffersRange r = mesh->GetDrawInterface().GetSubMeshDrawBuffersRange(c.subMesh, c.tessellated);
        EXPECT_EQ(r.topology, c.topology) << c.subMesh << c.tessellated;
        EXPECT_EQ(r.firstIndexByte, c.firstByte) << c.subMesh << c.tessellated;
        EXPECT_EQ(r.indexCount, c.indexCount) << c.subMesh << c.tessellated;
        EXPECT_EQ(r.firstVertex, 0u);
        // The count comes from the vertices the sub-mesh uses, not from the mesh: indices 0 to 7
        // give 8, and 0 to 4 give 5.
        EXPECT_EQ(r.vertexCount, c.subMesh == 0 ? 8u : 5u);
    }
}

TEST_F(MeshTest, VertexStreamsUploadTheirBytes)
{
    Mesh* mesh = MakeMesh();
    BoneInfluence skin[5] = {};
    FillVertices(*mesh, 5, 0x8F);
    mesh->SetBoneWeights(skin, 5);
    // With a skin the next resize moves the channels into the skinned streams.
    mesh->ResizeVertices(5, 0x8F);
    // Filled again because the channels now lie in other places, and the byte pattern is written
    // over the whole new layout.
    FillVertices(*mesh, 5, 0x8F);
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    const VertexData& vd = mesh->GetVertexData();
    // Position 12, normal 12 and tangent 16 make 40 bytes; colour 4 and TexCoord0 8 make 12. With
    // five vertices the uploads are 200 and 60 bytes.
    ASSERT_EQ(vd.GetStream(0).stride, 40);
    ASSERT_EQ(vd.GetStream(1).stride, 12);
    m_Device.ClearLog();
    mesh->CreateMesh();
    const std::vector<std::string> updates = Take("UpdateVertexBuffer");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_NE(updates[0].find("size=200 "), std::string::npos) << updates[0];
    EXPECT_NE(updates[1].find("size=60 "), std::string::npos) << updates[1];
    for (int s = 0; s < 2; ++s)
    {
        // Each stream is compared from its own offset, so the test does not assume that the
        // streams follow each other without a gap.
        const uint8_t* expected = vd.GetDataPtr() + vd.GetStream(s).offset;
        const std::vector<uint8_t>& got = VertexBytes(*mesh, s);
        ASSERT_EQ(got.size(), size_t(vd.GetStream(s).stride) * 5);
        EXPECT_EQ(std::memcmp(got.data(), expected, got.size()), 0) << s;
    }
    EXPECT_EQ(mesh->GetDeviceVertexBuffer(2), nullptr);
    // The device released its reference once the upload was recorded.
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);

    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 0x8F, nullptr, false));
    EXPECT_EQ(buffers.streamCount, 2);
    EXPECT_EQ(buffers.streams[0].stride, 40u);
    EXPECT_EQ(buffers.streams[1].stride, 12u);
    EXPECT_EQ(buffers.indexBuffer, mesh->GetDeviceIndexBuffer());
    EXPECT_NE(buffers.declaration, nullptr);

    // A stream that lost its channels loses its buffer.
    mesh->SetBoneWeights(nullptr, 0);
    mesh->ResizeVertices(5, 0x83);
    m_Device.ClearLog();
    mesh->CreateMesh();
    EXPECT_EQ(mesh->GetDeviceVertexBuffer(1), nullptr);
    // Stream 0 is still in use, so just the buffer of stream 1 is deleted.
    EXPECT_EQ(Take("DeleteVertexBuffer").size(), 1u);
}

TEST_F(MeshTest, UploadMeshDataFreesTheCpuCopyUnlessKept)
{
    struct Case
    {
        bool keepVertices, keepIndices, skinned;
        bool hasVertices;
        uint32_t indexCount;
    };
    // Vertices and indices are freed separately, each unless its own keep flag is set. A skin
    // keeps both, as the last case shows with both flags off.
    const Case cases[] = {
        {false, false, false, false, 0}, {true, false, false, true, 0}, {false, true, false, false, 3},
        {true, true, false, true, 3},    {false, false, true, true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.keepVertices << c.keepIndices << c.skinned);
        Mesh* mesh = MakeMesh();
        FillVertices(*mesh, 4, 0x07);
        mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
        if (c.skinned)
        {
            BoneInfluence skin[4] = {};
            mesh->SetBoneWeights(skin, 4);
        }
        mesh->SetKeepVertices(c.keepVertices);
        mesh->SetKeepIndices(c.keepIndices);
        // Taken before the upload, so the freeing meets a block with a second holder.
        SharedMeshData* held = mesh->AcquireSharedMeshData();
        mesh->UploadMeshData(true);
        EXPECT_FALSE(mesh->GetIsReadable());
        EXPECT_EQ(mesh->HasVertexData(), c.hasVertices);
        EXPECT_EQ(mesh->GetTotalIndexCount(), c.indexCount);
        // The count, channel mask and sub-meshes describe the device buffers and must survive the
        // loss of the data itself.
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_EQ(mesh->GetAvailableChannels(), 0x07u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        // A block someone else holds is never freed under it.
        EXPECT_NE(held->m_VertexData.GetDataPtr(), nullptr);
        EXPECT_EQ(held->m_IndexBuffer.size(), 6u);
        ReleaseSharedMeshData(held);
        MeshBuffers buffers;
        // Drawing still works, since the buffers are already on the device.
        EXPECT_TRUE(mesh->GetMeshBuffers(buffers, 0x07, nullptr, false));
        // Setting a skin moved the colours into the second, unskinned stream.
        EXPECT_EQ(buffers.streamCount, c.skinned ? 2 : 1);
    }
    // A freed copy cannot be sent again: after an unload nothing is read from it.
    Mesh* freed = MakeMesh();
    FillVertices(*freed, 4, 0x01);
    freed->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    freed->UploadMeshData(true);
    // Now neither the device nor the CPU has the vertices.
    freed->UnloadFromGfxDevice();
    m_Device.ClearLog();
    freed->ReloadToGfxDevice(); // no file to re-read it from here
    freed->CreateMesh();
    EXPECT_TRUE(Take("UpdateVertexBuffer").empty());
    // The vertices stay marked dirty, so the mesh does not pass for uploaded, and asking for
    // buffers fails below.
    EXPECT_TRUE(freed->AreVerticesDirty());
    MeshBuffers nothing;
    EXPECT_FALSE(freed->GetMeshBuffers(nothing, 0x01, nullptr, false));

    // A readable mesh keeps everything, and an unload and reload rebuilds from it.
    Mesh* readable = MakeMesh();
    FillVertices(*readable, 4, 0x01);
    readable->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    readable->UploadMeshData(false);
    EXPECT_TRUE(readable->HasVertexData());
    EXPECT_EQ(readable->GetTotalIndexCount(), 3u);
    // The device buffer goes but the CPU copy stays, which is what the reload sends again.
    readable->UnloadFromGfxDevice();
    EXPECT_EQ(readable->GetDeviceVertexBuffer(0), nullptr);
    m_Device.ClearLog();
    readable->ReloadToGfxDevice();
    EXPECT_EQ(Take("UpdateVertexBuffer").size(), 1u);
    EXPECT_FALSE(readable->AreVerticesDirty());
    ASSERT_NE(readable->GetDeviceVertexBuffer(0), nullptr);
    // Four positions of 12 bytes.
    EXPECT_EQ(VertexBytes(*readable, 0).size(), 48u);
}

TEST_F(MeshTest, ChannelsTheDeviceCannotReadAreConverted)
{
    VertexChannelsLayout formats = kVertexChannelsDefault;
    // Two half floats take 4 bytes, and so do the four signed bytes of the normal below.
    formats.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 0, kChannelFormatFloat16, 2};
    formats.channels[kShaderChannelNormal] = ChannelInfo{0, 0, kChannelFormatByte, 4};
    struct Case
    {
        bool halves, bytes;
        uint8_t uvFormat, normalFormat, normalDimension;
    };
    // The two capabilities act separately: in the last case the half floats stay while the byte
    // normals are converted. A converted normal also goes from four components to three.
    const Case cases[] = {
        {false, false, kChannelFormatFloat, kChannelFormatFloat, 3},
        {true, true, kChannelFormatFloat16, kChannelFormatByte, 4},
        {true, false, kChannelFormatFloat16, kChannelFormatFloat, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.halves << c.bytes);
        // Both flags are set in every pass, so no value carries over from the case before.
        gGraphicsCaps.hasHalfFloatVertexData = c.halves;
        gGraphicsCaps.hasByteVertexChannels = c.bytes;
        Mesh* mesh = MakeMesh();
        mesh->ResizeVertices(2, 0x0B, formats);
        // The last value is the smallest half above zero. It is subnormal, so a conversion that
        // handles normal exponents alone would get it wrong.
        const uint16_t uv[2][2] = {{0x3C00, 0xC000}, {0x3800, 0x0001}}; // 1, -2, 0.5, 2^-24
        const int8_t normal[2][4] = {{127, -127, 0, 64}, {0, 127, 0, 0}};
        for (uint32_t v = 0; v < 2; ++v)
        {
            std::memcpy(mesh->GetChannelPointer(kShaderChannelTexCoord0, v), uv[v], 4);
            std::memcpy(mesh->GetChannelPointer(kShaderChannelNormal, v), normal[v], 4);
        }
        // The conversion rewrites the mesh's own data, so the formats are read back from the mesh
        // afterwards and not from the layout passed in.
        mesh->UploadMeshData(false);
        const ChannelInfo& uvInfo = mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0);
        const ChannelInfo& nInfo = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
        EXPECT_EQ(uvInfo.format, c.uvFormat);
        EXPECT_EQ(nInfo.format, c.normalFormat);
        EXPECT_EQ(nInfo.dimension, c.normalDimension);
        if (uvInfo.format == kChannelFormatFloat)
        {
            float got[2];
            std::memcpy(got, mesh->GetChannelPointer(kShaderChannelTexCoord0, 1), 8);
            EXPECT_EQ(got[0], 0.5f);
            EXPECT_EQ(got[1], std::ldexp(1.0f, -24));
        }
        if (nInfo.format == kChannelFormatFloat)
        {
            float got[3];
            std::memcpy(got, mesh->GetChannelPointer(kShaderChannelNormal, 0), 12);
            // Signed bytes are scaled by 1/127, so 127 gives 1 and -127 gives exactly -1. The
            // fourth byte, 64, is dropped.
            EXPECT_EQ(got[0], 1.0f);
            EXPECT_EQ(got[1], -1.0f);
            EXPECT_EQ(got[2], 0.0f);
        }
        // What the device received is the converted layout.
        const std::vector<uint8_t>& uploaded = VertexBytes(*mesh, 0);
        EXPECT_EQ(std::memcmp(uploaded.data(), mesh->GetVertexDataPointer(), uploaded.size()), 0);
        // With both channels converted a vertex is 12 + 12 + 8 = 32 bytes, and 12 + 4 + 4 = 20
        // with neither.
        EXPECT_EQ(uploaded.size(), size_t(mesh->GetVertexSize()) * 2);
    }
}

TEST_F(MeshTest, ColoursAreSwizzledForDevicesThatWantIt)
{
    Mesh* mesh = MakeMesh();
    mesh->ResizeVertices(2, 0x05);
    const uint8_t colours[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (uint32_t v = 0; v < 2; ++v)
        std::memcpy(mesh->GetChannelPointer(kShaderChannelColor, v), colours[v], 4);
    auto colourAt = [&](uint32_t v) {
        std::vector<uint8_t> c(mesh->GetChannelPointer(kShaderChannelColor, v), mesh->GetChannelPointer(kShaderChannelColor, v) + 4);
        return c;
    };
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    mesh->SwizzleVertexColorsIfNeeded(true);
    EXPECT_TRUE(mesh->GetVertexColorsSwizzled());
    // Bytes 0 and 2 trade places and alpha stays, so 5 6 7 8 becomes 7 6 5 8. Doing it twice would
    // restore the old order, which is why the flag is checked first.
    EXPECT_EQ(colourAt(1), (std::vector<uint8_t>{7, 6, 5, 8}));
    mesh->SwizzleVertexColorsIfNeeded(true); // already in the wanted order
    EXPECT_EQ(colourAt(1), (std::vector<uint8_t>{7, 6, 5, 8}));
    // With true the bytes are swapped back as well as the flag being cleared.
    mesh->UnswizzleVertexColors(true);
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
    EXPECT_EQ(colourAt(0), (std::vector<uint8_t>{1, 2, 3, 4}));
    mesh->SwizzleVertexColorsIfNeeded(true);
    // With false just the flag is cleared, so vertex 0 keeps the swapped order 3 2 1 4.
    mesh->UnswizzleVertexColors(false);
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
    EXPECT_EQ(colourAt(0), (std::vector<uint8_t>{3, 2, 1, 4}));
    // Without a byte colour channel the flag is cleared.
    mesh->SetVertexColorsSwizzled(true);
    mesh->ResizeVertices(2, 0x01);
    mesh->SwizzleVertexColorsIfNeeded(true);
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
}

TEST_F(MeshTest, SkinFormsAndTheirSourceBuffers)
{
    Mesh* mesh = MakeMesh();
    FillVertices(*mesh, 3, 0x01);
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    EXPECT_EQ(mesh->QueryGpuSkinSourceBuffer(2), nullptr); // no skin
    BoneInfluence skin[3] = {{{0.75f, 0.25f, 0, 0}, {4, 5, 0, 0}}, {{0.3f, 0.1f, 0.6f, 0}, {1, 2, 3, 0}}, {{0, 0, 1, 0}, {7, 8, 9, 0}}};
    mesh->SetBoneWeights(skin, 3);

    struct Case
    {
        int bones;
        std::vector<float> weights; // per vertex, the form's weights
        std::vector<int32_t> bonesOut;
    };
    // Two bones keep the first two weights and rescale them to a sum of 1: 0.3 and 0.1 become 0.3
    // / 0.4 = 0.75 and 0.25, although the dropped third weight was the largest. Vertex 2 has 0 and
    // 0 there; it stays at zero and is not divided. The one-bone form stores no weight, just the
    // first index of each vertex.
    const Case cases[] = {
        {2, {0.75f, 0.25f, 0.75f, 0.25f, 0.0f, 0.0f}, {4, 5, 1, 2, 7, 8}},
        {1, {}, {4, 1, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bones);
        m_Device.ClearLog();
        VertexBuffer* buffer = mesh->QueryGpuSkinSourceBuffer(c.bones);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(mesh->QueryGpuSkinSourceBuffer(c.bones), buffer); // made once
        const std::vector<uint8_t>& bytes = static_cast<RecordingVertexBuffer*>(buffer)->m_Data;
        if (c.bones == 2)
        {
            // Three vertices with two weights and two indices, 16 bytes each.
            ASSERT_EQ(bytes.size(), 48u);
            for (int v = 0; v < 3; ++v)
            {
                BoneInfluence2 got;
                std::memcpy(&got, bytes.data() + v * 16, 16);
                EXPECT_FLOAT_EQ(got.weight[0], c.weights[size_t(v) * 2]);
                EXPECT_FLOAT_EQ(got.weight[1], c.weights[size_t(v) * 2 + 1]);
                EXPECT_EQ(got.boneIndex[0], c.bonesOut[size_t(v) * 2]);
                EXPECT_EQ(got.boneIndex[1], c.bonesOut[size_t(v) * 2 + 1]);
            }
        }
        else
        {
            // One 32-bit index for each of the three vertices.
            ASSERT_EQ(bytes.size(), 12u);
            std::vector<int32_t> got(3);
            std::memcpy(got.data(), bytes.data(), 12);
            EXPECT_EQ(got, c.bonesOut);
        }
    }
    VertexBuffer* four = mesh->QueryGpuSkinSourceBuffer(4);
    ASSERT_NE(four, nullptr);
    // Four bones is the form the skin was set in, so the bytes match the input without rescaling.
    EXPECT_EQ(std::memcmp(static_cast<RecordingVertexBuffer*>(four)->m_Data.data(), skin, sizeof(skin)), 0);
    // There are forms for one, two and four bones; three gives null and is not rounded up.
    EXPECT_EQ(mesh->GetSkinInfluence(3), nullptr);
    // A vertex edit drops the three source buffers; the next query makes a new one.
    m_Device.ClearLog();
    mesh->ResizeVertices(3, 0x03);
    // One buffer each for the one, two and four bone forms queried above.
    EXPECT_EQ(Take("DeleteVertexBuffer").size(), 3u);
    EXPECT_NE(mesh->QueryGpuSkinSourceBuffer(4), nullptr);
    // Buffers are made on demand, so the two other forms are not rebuilt here.
    EXPECT_EQ(Take("CreateVertexBuffer").size(), 1u);
}

TEST_F(MeshTest, DynamicBatchingSizeAndLostBuffers)
{
    Mesh* mesh = MakeMesh();
    FillVertices(*mesh, 302, 0x01);
    // What counts is the span from the lowest to the highest index, not the number of indices: 0
    // to 299 spans 300 vertices and still passes, 0 to 300 spans 301 and fails.
    const Indices three = {0, 150, 299}; // 300 vertices
    const Indices four = {0, 1, 300};    // 301
    mesh->SetSubMeshes({three}, {kPrimitiveTriangles});
    EXPECT_TRUE(mesh->IsSuitableSizeForDynamicBatching());
    // The first sub-mesh alone would pass; the second makes the whole mesh unsuitable.
    mesh->SetSubMeshes({three, four}, {kPrimitiveTriangles, kPrimitiveTriangles});
    EXPECT_FALSE(mesh->IsSuitableSizeForDynamicBatching());

    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 0x01, nullptr, false));
    // A static mesh does not ask whether its buffers were lost.
    mesh->GetDeviceVertexBuffer(0)->MarkLost();
    m_Device.ClearLog();
    // The call still succeeds and hands out the buffers it has, without an upload.
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 0x01, nullptr, false));
    EXPECT_TRUE(Take("UpdateVertexBuffer").empty());
    // A dynamic one rebuilds what the device lost.
    mesh->MarkDynamic();
    mesh->GetDeviceIndexBuffer()->MarkLost();
    static_cast<RecordingVertexBuffer*>(mesh->GetDeviceVertexBuffer(0))->m_Lost = true;
    m_Device.ClearLog();
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, 0x01, nullptr, false));
    const std::vector<std::string> lines = m_Device.Lines();
    const auto count = [&](const char* prefix) {
        // Searching backwards from position 0 can match at the start alone, so this tests whether
        // the line begins with the prefix.
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("UpdateVertexBuffer"), 1);
    EXPECT_EQ(count("UpdateIndexBuffer"), 1);
}

TEST_F(MeshTest, MeshBuffersWithAdditionalStreamsAndDefaults)
{
    gDefaultVertexChannelMask = kDefaultVertexChannelMaskInitial;
    Mesh* mesh = MakeMesh();
    FillVertices(*mesh, 4, 0x09);
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    Mesh* extra = MakeMesh("Extra");
    FillVertices(*extra, 4, 0x04);
    extra->CreateMesh();
    MeshBuffers buffers;
    // Mask 0x8F asks for position, normal, colour, TexCoord0 and tangent. The mesh has the first
    // and fourth, the extra mesh adds colour, and normal and tangent are left for the default
    // stream.
    ASSERT_TRUE(mesh->GetDrawInterface().GetMeshBuffers(buffers, 0x8F, &extra->GetDrawInterface()));
    // Own stream, the additional one, then the default stream for normal and tangent.
    ASSERT_EQ(buffers.streamCount, 3);
    EXPECT_EQ(buffers.streams[0].buffer, mesh->GetDeviceVertexBuffer(0));
    EXPECT_EQ(buffers.streams[1].buffer, extra->GetDeviceVertexBuffer(0));
    EXPECT_EQ(buffers.streams[1].stride, 4u);
    EXPECT_EQ(buffers.streams[2].buffer, GetGfxDevice().GetDefaultVertexStream(1, 4).buffer);
    ASSERT_EQ(m_Device.m_Requested.size(), 1u);
    const VertexChannelsLayout& asked = m_Device.m_Requested[0];
    // Stream numbers in the declaration follow the order of the buffers above: 0 is the mesh, 1
    // the additional stream, 2 the defaults.
    EXPECT_EQ(asked.channels[kShaderChannelColor].stream, 1);
    EXPECT_EQ(asked.channels[kShaderChannelNormal].stream, 2);
    EXPECT_EQ(asked.channels[kShaderChannelTangent].stream, 2);
    EXPECT_EQ(asked.channels[kShaderChannelTangent].offset, 4);
    // The same request again: the same declaration, the device not asked.
    VertexDeclaration* first = buffers.declaration;
    MeshBuffers again;
    ASSERT_TRUE(mesh->GetDrawInterface().GetMeshBuffers(again, 0x8F, &extra->GetDrawInterface()));
    EXPECT_EQ(again.declaration, first);
    // Still one request, so the second declaration came from the cache.
    EXPECT_EQ(m_Device.m_Requested.size(), 1u);

    // A mesh never uploaded, or without vertices, has nothing to draw.
    Mesh* empty = MakeMesh("Empty");
    empty->SetIsReadable(false);
    MeshBuffers none;
    // Set to a wrong value on purpose: a failed call must reset the result, so that a caller
    // cannot draw with stale streams.
    none.streamCount = 3;
    EXPECT_FALSE(empty->GetMeshBuffers(none, 0x01, nullptr, false));
    EXPECT_EQ(none.streamCount, 0);
    EXPECT_EQ(none.declaration, nullptr);
}

// A declaration asked of a mesh that streams its CPU copy, before any upload
// or after its vertices changed, describes the vertices it has then.
TEST_F(MeshTest, TheVertexDeclarationFollowsTheVerticesBeforeAndAfterAnUpload)
{
    gDefaultVertexChannelMask = kDefaultVertexChannelMaskInitial;
    Mesh* mesh = MakeMesh();
    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const auto expectAsked = [&](const char* when) {
        SCOPED_TRACE(when);
        // An assertion inside the lambda leaves just the lambda, and it has to come before back(),
        // which is undefined on an empty list.
        ASSERT_FALSE(m_Device.m_Requested.empty());
        const VertexChannelsLayout& asked = m_Device.m_Requested.back();
        for (int channel : {kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0})
        {
            const ChannelInfo has = mesh->GetVertexData().GetChannel(channel);
            // A channel the mesh lacks has dimension 0 and could match an equally empty entry in
            // the request, so its presence is checked first.
            ASSERT_NE(has.dimension, 0) << channel;
            EXPECT_EQ(asked.channels[channel].stream, has.stream) << channel;
            EXPECT_EQ(asked.channels[channel].offset, has.offset) << channel;
            EXPECT_EQ(asked.channels[channel].dimension, has.dimension) << channel;
        }
    };
    FillVertices(*mesh, 4, wanted);
    ASSERT_NE(mesh->GetVertexDeclaration(wanted), nullptr);
    expectAsked("never uploaded");
    // Uploaded with the vertex channel alone, then filled with all three.
    FillVertices(*mesh, 4, 1u << kShaderChannelVertex);
    // The device now knows a layout with positions alone, while the fill below changes the CPU
    // copy without another upload.
    mesh->CreateMesh();
    FillVertices(*mesh, 4, wanted);
    // A declaration built from the uploaded layout would have no colour or TexCoord0 from the
    // mesh, so it has to come from the current vertices.
    ASSERT_NE(mesh->GetVertexDeclaration(wanted), nullptr);
    expectAsked("changed since the upload");
}
