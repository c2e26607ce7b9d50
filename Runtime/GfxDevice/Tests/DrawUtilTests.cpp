/*
 * Checks the immediate drawing helpers of DrawUtil by the text log of a recording device that
 * stands in as the global one. Each test sets capabilities or a renderer, draws a small fixture
 * mesh or sprite, and compares the logged calls or the bytes left in the dynamic vertex buffer.
 * The fixture saves the global capabilities and device before a test and puts them back after it,
 * because DrawUtil reads both from globals. Most tests clear the log just before the call under
 * test, so that setup calls don't get into the comparison.
 */
#include "Runtime/GfxDevice/DrawUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lines = std::vector<std::string>;

// A mesh of n sub-meshes; sub-mesh s starts at index 6s and has 6 indices and 4 vertices.
class FixtureMesh : public DrawUtilMesh
{
public:
    // The buffers come from the recording device, so they appear in its log by number: the first
    // index and vertex buffer are ib1 and vb1, and vb1/12 adds the stream's stride.
    FixtureMesh(RecordingGfxDevice& device, unsigned subMeshes) : m_SubMeshes(subMeshes)
    {
        m_Buffers.indexBuffer = device.CreateIndexBuffer();
        m_Buffers.streamCount = 1;
        m_Buffers.streams[0] = {device.CreateVertexBuffer(), 12};
    }
    unsigned GetSubMeshCount() const override { return m_SubMeshes; }
    DrawBuffersRange GetSubMeshDrawBuffersRange(unsigned s, bool tessellated) const override
    {
        // Fields not set below stay zero, the first vertex among them. Indices are two bytes each,
        // so six of them make 12 bytes and sub-mesh 2 starts at byte 24.
        DrawBuffersRange r = {};
        r.topology = tessellated ? 2 : 0;
        r.firstIndexByte = s * 12;
        r.indexCount = 6;
        // The default of -1 matches no sub-mesh, so none is empty unless a test names one.
        r.vertexCount = m_EmptySubMesh == int(s) ? 0 : 4;
        return r;
    }
    // A mesh that is not uploaded still returns true but gives no index buffer, so the caller has
    // to look at the buffer as well as the result.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t, DrawUtilMesh*) override
    {
        out = m_Buffers;
        if (!m_Uploaded)
            out.indexBuffer = nullptr;
        return true;
    }

    const void* GetVertexData() const override { return m_Vertices.data(); }
    // 48 bytes at a stride of 12 make the four vertices that the sub-mesh ranges speak of.
    uint32_t GetVertexCount() const override { return uint32_t(m_Vertices.size() / 12); }
    uint32_t GetVertexStride() const override { return 12; }
    const uint16_t* GetIndexData16() const override { return m_Indices.data(); }
    uint32_t GetIndexBytes() const override { return uint32_t(m_Indices.size() * 2); }

    unsigned m_SubMeshes;
    int m_EmptySubMesh = -1;
    std::vector<uint8_t> m_Vertices = std::vector<uint8_t>(48, 0x3C);
    std::vector<uint16_t> m_Indices = {0, 1, 2, 2, 1, 3};
    bool m_Uploaded = true;
    MeshBuffers m_Buffers;
};

class DrawUtilTest : public ::testing::Test
{
protected:
    // GetGfxDevice returns a reference, so it is only called once a device is known to exist. With
    // none, null is saved and put back later.
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
    }
    // Runs before the members are destroyed, so the global device no longer points at m_Device
    // when that goes away.
    void TearDown() override
    {
        SetGfxDevice(m_SavedDevice);
        gGraphicsCaps = m_SavedCaps;
    }
    // Returns the log lines that begin with the prefix, then empties the whole log, including
    // lines that did not match. A test that needs two kinds of line from one draw has to read the
    // log itself.
    Lines Take(const char* prefix)
    {
        Lines out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        m_Device.ClearLog();
        return out;
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    ChannelAssigns m_Channels;
};
} // namespace

// One instance needs no capability, more than one needs instancing, and the indirect form needs
// both instancing and compute shaders. The missing capability is reported before the buffer is
// looked at. Each refused draw logs exactly one error and draws nothing.
TEST_F(DrawUtilTest, ProceduralDrawsNeedInstancingForInstancesAndABufferForIndirect)
{
    const struct
    {
        bool instancing, compute;
        int instances; // 0: the indirect form
        ComputeBufferID args;
        const char* error; // null: drawn
        const char* draw;
    } rows[] = {
        {false, false, 1, 0, nullptr, "DrawNullGeometry topology=0 vertices=6 instances=1"},
        {false, false, 2, 0, "Can't do instanced Graphics.DrawProcedural", nullptr},
        {true, false, 3, 0, nullptr, "DrawNullGeometry topology=0 vertices=6 instances=3"},
        {true, false, 0, 5, "Can't do indirect Graphics.DrawProcedural", nullptr},
        {false, true, 0, 5, "Can't do indirect Graphics.DrawProcedural", nullptr},
        {true, true, 0, 0, "Graphics.DrawProcedural with invalid buffer", nullptr},
        {true, true, 0, 5, nullptr, "DrawNullGeometryIndirect topology=0 args=5 offset=16"},
    };
    for (const auto& row : rows)
    {
        gGraphicsCaps.hasInstancing = row.instancing;
        gGraphicsCaps.hasComputeShader = row.compute;
        // A new capture for each row keeps the errors of one row out of the next.
        LogCapture log;
        if (row.instances > 0)
            DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, row.instances);
        else
            DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, row.args, 16);
        // The prefix fits both the direct and the indirect call, so a draw of the wrong kind would
        // be seen too.
        const Lines draws = Take("DrawNull");
        if (row.error != nullptr)
        {
            EXPECT_EQ(log.Messages(LogType_Error), (Lines{row.error}));
            EXPECT_TRUE(draws.empty());
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(draws, (Lines{row.draw}));
        }
    }
}

TEST_F(DrawUtilTest, SubMeshIndicesAreClampedAndEmptyOnesSkipped)
{
    FixtureMesh mesh(m_Device, 3);
    mesh.m_EmptySubMesh = 1;
    // The numbers in brackets are topology, first index byte, index count, a value that stays 0
    // here, first vertex and vertex count. Sub-mesh 7 of 3 becomes sub-mesh 2, whose indices start
    // at 2 * 12 = 24.
    const struct
    {
        int subMesh;
        const char* draw; // null: nothing
    } rows[] = {
        {0, "DrawBuffers index=ib1 vb1/12 [0 0 6 0 0 4]"},
        {7, "DrawBuffers index=ib1 vb1/12 [0 24 6 0 0 4]"},  // past the last: the last
        {-1, "DrawBuffers index=ib1 vb1/12 [0 24 6 0 0 4]"}, // negative: a large unsigned index
        {1, nullptr},
    };
    for (const auto& row : rows)
    {
        m_Device.ClearLog();
        DrawUtil::DrawMeshRaw(m_Channels, mesh, row.subMesh, 0, nullptr);
        const Lines draws = Take("DrawBuffers");
        EXPECT_EQ(draws, row.draw != nullptr ? Lines{row.draw} : Lines{}) << row.subMesh;
    }
    // Without an index buffer the draw is dropped, though GetMeshBuffers still returns true.
    mesh.m_Uploaded = false;
    m_Device.ClearLog();
    DrawUtil::DrawMeshRaw(m_Channels, mesh, 0, 0, nullptr);
    EXPECT_TRUE(Take("DrawBuffers").empty());
}

TEST_F(DrawUtilTest, DrawMeshUsesTheCameraViewAndPutsBothMatricesBack)
{
    // Static, so that the hook's lambda can read it without capturing anything.
    static Matrix4x4f s_CameraView;
    s_CameraView = Matrix4x4f::identity;
    s_CameraView.m_Data[14] = -5.0f;
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks([](GfxDeviceHooks& h) {
        h.currentCameraView = [](Matrix4x4f& out) {
            out = s_CameraView;
            return true;
        };
    });
    // The world matrix before the draw moves along x and the object's along y, so the checks at
    // the end can tell a restored matrix from the object's left in place.
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[12] = 3.0f;
    m_Device.SetWorldMatrix(world);
    const Matrix4x4f view = m_Device.GetViewMatrix();
    FixtureMesh mesh(m_Device, 3);
    Matrix4x4f object = Matrix4x4f::identity;
    object.m_Data[13] = 7.0f;
    m_Device.ClearLog();
    // Here -1 means all sub-meshes, which gives three draws. DrawMeshRaw takes the same -1 as a
    // large index and draws only the last one.
    DrawUtil::DrawMesh(m_Channels, mesh, object, -1);
    int views = 0, draws = 0;
    for (const std::string& line : m_Device.Lines())
    {
        views += line == "SetViewMatrix";
        draws += line.rfind("DrawBuffers", 0) == 0;
    }
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(views, 2) << "the camera's view, then the saved one";
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[12], 3.0f);
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[13], 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_Device.GetViewMatrix().m_Data[i], view.m_Data[i]) << i;
}

// For renderers 0 and 18 the text mesh is copied into a dynamic chunk, which is released before it
// is drawn. The others draw straight from the mesh's own buffers.
TEST_F(DrawUtilTest, TextMeshesStreamThroughTheDynamicVBOOnlyOnLegacyGLAndDirect3D12)
{
    FixtureMesh mesh(m_Device, 2);
    const struct
    {
        int renderer;
        bool streamed;
    } rows[] = {{0, true}, {18, true}, {2, false}, {17, false}};
    for (const auto& row : rows)
    {
        m_Device.SetRenderer(GfxDeviceRenderer(row.renderer));
        m_Device.ClearLog();
        DrawUtil::DrawTextMeshRaw(m_Channels, mesh, 1);
        Lines draws;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("Draw", 0) == 0 || line.rfind("GetChunk", 0) == 0 || line.rfind("ReleaseChunk", 0) == 0)
                draws.push_back(line);
        if (row.streamed)
        {
            EXPECT_EQ(draws, (Lines{"GetChunk stride=12 vertices=4 indices=6 mode=0", "ReleaseChunk vertices=4 indices=6",
                                    "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}))
                << row.renderer;
            // The copy must be byte for byte, for the vertices and for the indices below.
            const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
            EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()), mesh.m_Vertices);
            const auto& indices = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
            EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), mesh.m_Indices);
        }
        else
        {
            // The mesh has two sub-meshes, but only the range of the first is drawn.
            EXPECT_EQ(draws, (Lines{"DrawBuffers index=ib1 vb1/12 [0 0 6 0 0 4]"})) << row.renderer;
        }
    }
}

TEST_F(DrawUtilTest, DrawMeshFromPositionAndRotationUsesTransformTypeZero)
{
    // The world matrix the draw saw, read when the mesh's buffers are asked for.
    struct WatchedMesh : FixtureMesh
    {
        WatchedMesh(RecordingGfxDevice& device) : FixtureMesh(device, 2), m_Device(device) {}
        bool GetMeshBuffers(MeshBuffers& out, uint32_t mask, DrawUtilMesh* extra) override
        {
            // The buffers are asked for after the world matrix is set and before it is put back,
            // so this is the matrix the draw uses. The base class then does the real work.
            m_Seen.push_back(m_Device.GetWorldMatrix());
            return FixtureMesh::GetMeshBuffers(out, mask, extra);
        }
        RecordingGfxDevice& m_Device;
        std::vector<Matrix4x4f> m_Seen;
    };
    WatchedMesh mesh(m_Device);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    // A quarter turn about the y axis: the sine and cosine of half the angle are both about
    // 0.7071.
    const Quaternionf rotation(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    Matrix4x4f expected;
    expected.SetTR(position, rotation);
    // Culling starts out flipped, so the draw has to turn it back itself. Transform type zero has
    // no odd negative scale, which gives one call with false for both sub-meshes.
    m_Device.SetNegativeScaleCulling(true);
    m_Device.ClearLog();
    DrawUtil::DrawMesh(m_Channels, mesh, position, rotation, -1);
    ASSERT_EQ(mesh.m_Seen.size(), 2u);
    for (const Matrix4x4f& seen : mesh.m_Seen)
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(seen.m_Data[i], expected.m_Data[i]) << i;
    EXPECT_EQ(Take("SetNegativeScaleCulling"), (Lines{"SetNegativeScaleCulling false"}));
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[12], 0.0f) << "the world matrix is put back";
}

TEST_F(DrawUtilTest, SpritesStreamTheirVerticesWithTheColourInTheAssignmentsFormat)
{
    struct FixtureSprite : DrawUtilSprite
    {
        SpriteRenderData GetRenderData() const override { return data; }
        SpriteRenderData data;
    };
    // Each vertex is a position of three floats followed by a uv of two.
    const float vertices[2][5] = {{1, 2, 3, 0.25f, 0.5f}, {4, 5, 6, 1, 0}};
    const uint16_t indices[] = {1, 0, 1};
    FixtureSprite sprite;
    sprite.data = {vertices, 2, indices, 3};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 4);
    const struct
    {
        // A half becomes 128 of 255. With swizzling, the first and third bytes change places: 255,
        // 128, 0 becomes 0, 128, 255.
        bool swizzle;
        std::vector<uint8_t> color;
    } rows[] = {{false, {255, 128, 0, 255}}, {true, {0, 128, 255, 255}}};
    for (const auto& row : rows)
    {
        gGraphicsCaps.needsToSwizzleVertexColors = row.swizzle;
        m_Device.ClearLog();
        DrawUtil::DrawSpriteRaw(channels, sprite, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
        // Position 12, colour 4, uv 8.
        EXPECT_EQ(Take("GetChunk"), (Lines{"GetChunk stride=24 vertices=2 indices=3 mode=0"}));
        const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        // Two vertices of 24 bytes; the reads below would go past the end of a shorter block.
        ASSERT_GE(memory.size(), 48u);
        float f[5];
        // The second vertex starts at byte 24. Its uv comes 16 bytes further on, after 12 bytes of
        // position and 4 of colour.
        std::memcpy(f, memory.data() + 24, 12);
        std::memcpy(f + 3, memory.data() + 24 + 16, 8);
        EXPECT_EQ(std::vector<float>(f, f + 5), (std::vector<float>{4, 5, 6, 1, 0}));
        EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 12, memory.begin() + 16), row.color) << row.swizzle;
        const auto& written = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
        EXPECT_EQ(std::vector<uint16_t>(written.begin(), written.begin() + 3), (std::vector<uint16_t>{1, 0, 1}));
    }
    // A sprite without indices must not even ask for a chunk.
    sprite.data.indexCount = 0;
    m_Device.ClearLog();
    DrawUtil::DrawSpriteRaw(channels, sprite, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(Take("GetChunk").empty());
}
