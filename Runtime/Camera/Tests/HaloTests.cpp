// Halos: the manager's records, the strip it draws on the recording device
// (near fade, layers, replacement shaders, the per-camera limit), and the
// Halo component's stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CommandBufferTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace halotest
{
// Draw copies recorded bytes straight into this type, so the field order and sizes must match what
// the halo strip writes: 12 bytes of position, 4 of colour and 8 of uv make the stride of 24 seen
// in the GetChunk line.
struct Vertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
// Padding would make the size differ from the stride, and each vertex after the first would then
// be read from the wrong offset.
static_assert(sizeof(Vertex) == 24);
} // namespace halotest

TEST(HaloManagerRecords, OrderIsKeptAndHandlesFollowTheLastRecord)
{
    HaloManager manager;
    EXPECT_EQ(manager.AddHalo(), 1);
    EXPECT_EQ(manager.AddHalo(), 2);
    EXPECT_EQ(manager.AddHalo(), 3);
    const HaloManager::Halo& fresh = manager.GetHalos()[0];
    EXPECT_EQ(fresh.position, Vector3f(0, 0, 0));
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);

    manager.UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 7.0f, 8);
    // No record has handle 99, so this update and the removal below must leave the list as it was;
    // the size and values checked afterwards would show a stray record or an overwrite.
    manager.UpdateHalo(99, Vector3f(9, 9, 9), ColorRGBA32(9, 9, 9, 9), 9.0f, 9);
    manager.RemoveHalo(2);
    manager.RemoveHalo(99);
    ASSERT_EQ(manager.GetHalos().size(), 2u);
    EXPECT_EQ(manager.GetHalos()[0].handle, 1);
    EXPECT_EQ(manager.GetHalos()[1].handle, 3);
    EXPECT_EQ(manager.GetHalos()[1].position, Vector3f(1, 2, 3));
    EXPECT_EQ(manager.GetHalos()[1].size, 7.0f);
    // A new handle is one more than the last record's: with 1 and 3 left it is 4, and the gap at 2
    // is not filled.
    EXPECT_EQ(manager.AddHalo(), 4);
    // The last record's handle comes back after its removal.
    manager.RemoveHalo(4);
    EXPECT_EQ(manager.AddHalo(), 4);
}

class HaloRenderTest : public CommandBufferReplayTest
{
protected:
    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        ScriptMapper* mapper = MakeMapper();
        Shader* shader = MakeShader(ShaderTest::ShaderText("Hidden/Internal-Halo", ShaderTest::PassTextFallbackSubShader()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        mapper->AddShader(*shader);
        m_Camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        m_Camera->Reset();
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The render manager must let go of the camera before it is destroyed, or it would keep a
        // pointer to a dead object.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroySingleObject(m_Camera);
        CommandBufferReplayTest::TearDown();
    }
    // A new record starts with the default values, so the helper overwrites them all through the
    // handle. The layers argument is a bit mask, and its default of 1 means layer 0.
    int Add(const Vector3f& position, ColorRGBA32 color, float size, uint32_t layers = 1)
    {
        const int handle = m_Halos.AddHalo();
        m_Halos.UpdateHalo(handle, position, color, size, layers);
        return handle;
    }
    // The space after "Chunk" is part of the match, so the GetChunk, ReleaseChunk and DrawChunk
    // lines are kept in log order and the rest is dropped.
    std::vector<std::string> ChunkLines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.find("Chunk ") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // Clears the log first, so that ChunkLines afterwards describes this draw alone. When no chunk
    // was asked for, the result is empty and the vertex memory is not read.
    std::vector<halotest::Vertex> Draw(const CullResults& results = CullResults())
    {
        m_Device.ClearLog();
        m_Halos.RenderRenderable(results);
        std::vector<halotest::Vertex> out;
        RecordingDynamicVBO* vbo = m_Device.GetRecordingDynamicVBO();
        if (vbo == nullptr || ChunkLines().empty())
            return out;
        const std::vector<uint8_t>& memory = vbo->GetVertexMemory();
        out.resize(memory.size() / sizeof(halotest::Vertex));
        if (!out.empty())
            std::memcpy(out.data(), memory.data(), out.size() * sizeof(halotest::Vertex));
        return out;
    }

    HaloManager m_Halos;
    Camera* m_Camera = nullptr;
};

TEST_F(HaloRenderTest, TwoHalosAreOneStripOfExactVertices)
{
    // At depth 10 a halo of size 1 is unfaded. Its rim reaches one size to each side of (1, 2), so
    // x runs from 0 to 2 and y from 1 to 3, and z becomes -10 in the strip.
    Add(Vector3f(1, 2, 10), ColorRGBA32(200, 100, 50, 255), 1.0f);
    Add(Vector3f(0, 0, 6), ColorRGBA32(128, 128, 128, 255), 5.0f);
    const std::vector<halotest::Vertex> v = Draw();
    // Both halos share one chunk: 2 times 21 vertices gives 42, without indices.
    EXPECT_EQ(ChunkLines(),
              (std::vector<std::string>{"GetChunk stride=24 vertices=42 indices=0 mode=1", "ReleaseChunk vertices=42 indices=0",
                                        "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    ASSERT_EQ(v.size(), 42u);

    // M, M, L, M, BL, M, B, M, BR, M, R, M, TR, M, T, M, TL, M, L, M, M.
    const Vector3f centre(1, 2, -10 + 0.333f);
    const struct
    {
        Vector3f position;
        Vector2f uv;
    } rim[8] = {{{0, 2, -10}, {0, 0.5f}}, {{0, 1, -10}, {0, 0}}, {{1, 1, -10}, {0.5f, 0}}, {{2, 1, -10}, {1, 0}},
                {{2, 2, -10}, {1, 0.5f}}, {{2, 3, -10}, {1, 1}}, {{1, 3, -10}, {0.5f, 1}}, {{0, 3, -10}, {0, 1}}};
    // The doubled centre at each end makes only triangles without area where one halo's vertices
    // meet the next one's, so separate halos can share a strip. Every second vertex being the
    // centre turns the strip into a fan of eight triangles.
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE("vertex " + std::to_string(i));
        // The even vertices from 2 to 18 are the rim: 2 gives entry 0, 16 gives entry 7, and 18
        // wraps round to entry 0 to close the ring. Vertex 0 would give index -1, but the
        // conditional never evaluates it for a centre.
        const bool isCentre = i == 0 || i == 20 || i % 2 == 1;
        const Vector3f expected = isCentre ? centre : rim[(i / 2 - 1) % 8].position;
        const Vector2f uv = isCentre ? Vector2f(0.5f, 0.5f) : rim[(i / 2 - 1) % 8].uv;
        EXPECT_NEAR(v[size_t(i)].position.x, expected.x, 1e-5f);
        EXPECT_NEAR(v[size_t(i)].position.y, expected.y, 1e-5f);
        EXPECT_NEAR(v[size_t(i)].position.z, expected.z, 1e-5f);
        EXPECT_EQ(v[size_t(i)].uv, uv);
        EXPECT_EQ(v[size_t(i)].color, ColorRGBA32(200, 100, 50, 255));
    }
    // Size 5 at depth -6: s = 51, so 128 becomes 26 and 255 becomes 51.
    EXPECT_EQ(v[21].color, ColorRGBA32(26, 26, 26, 51));
    // The centre is pulled towards the camera by 0.333 of the size, here from -6 to -4.335, while
    // the rim stays at the halo's depth.
    EXPECT_NEAR(v[21].position.z, -6 + 0.333f * 5, 1e-5f);
}

TEST_F(HaloRenderTest, NearFadeLayersAndBadSizes)
{
    // A layers value of 0 is a marker, not a mask: the loop replaces it with bit 31, the one layer
    // removed from the camera's culling mask. The fade grows from one size away to two: depth 6
    // with size 5 gives (6 - 5) / 5 = 0.2, or 51 of 255.
    struct Case
    {
        const char* name;
        float depth, size;
        uint32_t layers;
        bool drawn;
        ColorRGBA32 color;
    } cases[] = {
        {"two sizes away", 10, 5, 1, true, ColorRGBA32(128, 128, 128, 255)},
        {"between one and two sizes", 6, 5, 1, true, ColorRGBA32(26, 26, 26, 51)},
        {"closer than one size", 4, 5, 1, false, {}},
        {"behind", -10, 5, 1, false, {}},
        {"a layer the camera skips", 10, 5, 0, false, {}},
        {"NaN size", 10, std::numeric_limits<float>::quiet_NaN(), 1, false, {}},
        {"huge size", 10, 1e30f, 1, false, {}},
    };
    m_Camera->SetCullingMask(~0u & ~(1u << 31));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The manager is shared by all the cases, so it is emptied from the back first; otherwise
        // the vertex counts would include earlier halos.
        while (!m_Halos.GetHalos().empty())
            m_Halos.RemoveHalo(m_Halos.GetHalos().back().handle);
        Add(Vector3f(0, 0, c.depth), ColorRGBA32(128, 128, 128, 255), c.size, c.layers == 0 ? (1u << 31) : c.layers);
        const std::vector<halotest::Vertex> v = Draw();
        const std::vector<std::string> lines = ChunkLines();
        ASSERT_GE(lines.size(), 2u);
        // A halo that is skipped still costs a chunk, because a record exists; the chunk is then
        // released with no vertices.
        EXPECT_EQ(lines[1], c.drawn ? "ReleaseChunk vertices=21 indices=0" : "ReleaseChunk vertices=0 indices=0");
        if (c.drawn)
        {
            ASSERT_EQ(v.size(), 21u);
            EXPECT_EQ(v[0].color, c.color);
        }
    }
}

TEST_F(HaloRenderTest, ReplacementShaderOrNoHalosDrawNothing)
{
    Draw();
    EXPECT_TRUE(ChunkLines().empty()) << "no records";
    Add(Vector3f(0, 0, 10), ColorRGBA32(128, 128, 128, 255), 1.0f);
    CullResults replaced;
    ASSERT_NE(m_Halos.GetMaterial(), nullptr);
    // The replacement is the halo's own shader, which shows that the presence of a replacement
    // stops the draw, even when the shader is the same.
    replaced.replacementShader = m_Halos.GetMaterial()->GetShader();
    Draw(replaced);
    EXPECT_TRUE(ChunkLines().empty()) << "replacement shader";
}

TEST_F(HaloRenderTest, OnlyTheFirst3120HalosOfACameraAreDrawnAndThatIsSaidOnce)
{
    for (int i = 0; i < 3121; ++i)
        Add(Vector3f(0, 0, 10), ColorRGBA32(128, 128, 128, 255), 1.0f);
    LogCapture log;
    Draw();
    // 3120 halos of 21 vertices make 65520. One more would make 65541, which no longer fits in 16
    // bits.
    EXPECT_EQ(ChunkLines()[0], "GetChunk stride=24 vertices=65520 indices=0 mode=1");
    EXPECT_EQ(ChunkLines()[1], "ReleaseChunk vertices=65520 indices=0");
    // The second draw skips a halo again, but the capture spans both draws and must still hold a
    // single warning.
    Draw();
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Only the first 3120 halos of a camera are drawn; 1 more are skipped."});
}
