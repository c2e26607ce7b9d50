// Halos and the flare frame: the halo manager's records, the strip it draws on the recording device
// (near fade, layers, replacement shaders, the per-camera limit), and the
// Halo component's stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/Halo.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace halotest
{
// Mirrors one recorded vertex byte for byte: position at 0, colour at 12, uv at 16. Draw copies
// raw bytes from the recording device into it, so the field order has to follow what the halo pass
// writes.
struct Vertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
// 12 + 4 + 8 bytes with no padding, the same figure as the stride=24 in the expected chunk lines.
// With another size the copied vertices would be read out of step.
static_assert(sizeof(Vertex) == 24);
} // namespace halotest

// A new handle is the last record's handle plus one, or 1 for an empty list. Handles therefore
// rise along the list, but a freed one in the middle is not filled: after 2 is removed from 1, 2,
// 3 the next is 4.
TEST(HaloManagerRecords, OrderIsKeptAndHandlesFollowTheLastRecord)
{
    HaloManager manager;
    EXPECT_EQ(manager.AddHalo(), 1);
    EXPECT_EQ(manager.AddHalo(), 2);
    EXPECT_EQ(manager.AddHalo(), 3);
    // Read only until the list changes below, since a later add or remove can move the record this
    // reference names.
    const HaloManager::Halo& fresh = manager.GetHalos()[0];
    EXPECT_EQ(fresh.position, Vector3f(0, 0, 0));
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);

    manager.UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 7.0f, 8);
    // An unknown handle is ignored by update and removal alike: no record appears for 99, and
    // record 3 keeps the values it was given above.
    manager.UpdateHalo(99, Vector3f(9, 9, 9), ColorRGBA32(9, 9, 9, 9), 9.0f, 9);
    manager.RemoveHalo(2);
    manager.RemoveHalo(99);
    ASSERT_EQ(manager.GetHalos().size(), 2u);
    EXPECT_EQ(manager.GetHalos()[0].handle, 1);
    EXPECT_EQ(manager.GetHalos()[1].handle, 3);
    EXPECT_EQ(manager.GetHalos()[1].position, Vector3f(1, 2, 3));
    EXPECT_EQ(manager.GetHalos()[1].size, 7.0f);
    EXPECT_EQ(manager.AddHalo(), 4);
    // The last record's handle comes back after its removal.
    manager.RemoveHalo(4);
    EXPECT_EQ(manager.AddHalo(), 4);
}

// Draws halos through the current camera onto the recording device. Tests fill m_Halos with Add,
// call Draw, then compare the returned vertices and the logged chunk lines.
class HaloRenderTest : public CommandBufferReplayTest
{
protected:
    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        ScriptMapper* mapper = MakeMapper();
        // The halo material gets its shader by this name, so it has to be in the mapper before a
        // test draws or asks for the material.
        Shader* shader = MakeShader(ShaderTest::ShaderText("Hidden/Internal-Halo", ShaderTest::PassTextFallbackSubShader()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        mapper->AddShader(*shader);
        m_Camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        m_Camera->Reset();
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The render manager holds a bare pointer to the camera, so it is cleared before the
        // camera is destroyed.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroySingleObject(m_Camera);
        CommandBufferReplayTest::TearDown();
    }
    int Add(const Vector3f& position, ColorRGBA32 color, float size, uint32_t layers = 1)
    {
        const int handle = m_Halos.AddHalo();
        m_Halos.UpdateHalo(handle, position, color, size, layers);
        return handle;
    }
    // The word with its trailing space matches the GetChunk, ReleaseChunk and DrawChunk lines
    // alike, so one list shows the whole life of a chunk in order.
    std::vector<std::string> ChunkLines() const { return m_Device.LinesContaining("Chunk "); }
    // Renders once and returns the vertices written. The log is cleared first, so ChunkLines
    // afterwards describes this draw alone.
    std::vector<halotest::Vertex> Draw(const CullResults& results = CullResults())
    {
        m_Device.ClearLog();
        m_Halos.RenderRenderable(results);
        std::vector<halotest::Vertex> out;
        RecordingDynamicVBO* vbo = m_Device.GetRecordingDynamicVBO();
        // Without a chunk line in this draw, whatever the recorder holds does not belong to it, so
        // the result stays empty.
        if (vbo == nullptr || ChunkLines().empty())
            return out;
        const std::vector<uint8_t>& memory = vbo->GetVertexMemory();
        out.resize(memory.size() / sizeof(halotest::Vertex));
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (!out.empty())
            std::memcpy(out.data(), memory.data(), out.size() * sizeof(halotest::Vertex));
        return out;
    }

    HaloManager m_Halos;
    Camera* m_Camera = nullptr;
};

// Each halo takes 21 vertices, so two make 42 in a single chunk. The doubled centres at both ends
// of a halo give zero-area triangles, which join the two fans without a visible bridge.
TEST_F(HaloRenderTest, TwoHalosAreOneStripOfExactVertices)
{
    // Depth 10 is at least twice the size of 1, so this halo keeps its full colour. The camera
    // looks along +z in the world, and view space turns depth 10 into z = -10.
    Add(Vector3f(1, 2, 10), ColorRGBA32(200, 100, 50, 255), 1.0f);
    Add(Vector3f(0, 0, 6), ColorRGBA32(128, 128, 128, 255), 5.0f);
    const std::vector<halotest::Vertex> v = Draw();
    EXPECT_EQ(ChunkLines(),
              (std::vector<std::string>{"GetChunk stride=24 vertices=42 indices=0 mode=1", "ReleaseChunk vertices=42 indices=0",
                                        "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    ASSERT_EQ(v.size(), 42u);

    // M, M, L, M, BL, M, B, M, BR, M, R, M, TR, M, T, M, TL, M, L, M, M.
    const Vector3f centre(1, 2, -10 + 0.333f);
    // The ring, one size away from the centre and starting at the left. It stays at z = -10, while
    // the centre is pulled 0.333 of the size towards the camera.
    const struct
    {
        Vector3f position;
        Vector2f uv;
    } rim[8] = {{{0, 2, -10}, {0, 0.5f}}, {{0, 1, -10}, {0, 0}}, {{1, 1, -10}, {0.5f, 0}}, {{2, 1, -10}, {1, 0}},
                {{2, 2, -10}, {1, 0.5f}}, {{2, 3, -10}, {1, 1}}, {{1, 3, -10}, {0.5f, 1}}, {{0, 3, -10}, {0, 1}}};
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE("vertex " + std::to_string(i));
        // Odd vertices and both ends are the centre. The even ones from 2 to 18 walk the ring: 2
        // gives rim[0], 16 gives rim[7], and 18 wraps to rim[0] to close it.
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
    // Vertex 21 is the second halo's first centre. Its pull grows with the size: 0.333 x 5 =
    // 1.665, so z is -4.335.
    EXPECT_NEAR(v[21].position.z, -6 + 0.333f * 5, 1e-5f);
}

// The fade depends on depth over size: full from two sizes away, nothing below one, and a ramp
// between. Depth 6 with size 5 gives (6 / 5 - 1) x 255 = 51.
TEST_F(HaloRenderTest, NearFadeLayersAndBadSizes)
{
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
    // Leaves out layer 31 alone, so the cases on layer bit 1 still pass the camera's mask.
    m_Camera->SetCullingMask(~0u & ~(1u << 31));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptying the list from the back leaves exactly one halo in each case, so a count of 21
        // or 0 vertices speaks for that case only.
        while (!m_Halos.GetHalos().empty())
            m_Halos.RemoveHalo(m_Halos.GetHalos().back().handle);
        // A 0 in the table stands for layer 31, the one taken out of the culling mask above.
        Add(Vector3f(0, 0, c.depth), ColorRGBA32(128, 128, 128, 255), c.size, c.layers == 0 ? (1u << 31) : c.layers);
        const std::vector<halotest::Vertex> v = Draw();
        const std::vector<std::string> lines = ChunkLines();
        ASSERT_GE(lines.size(), 2u);
        // With a record present the chunk is requested even if its halo is rejected; it is then
        // released with 0 vertices. That differs from an empty list, which requests no chunk.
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
    // This halo would be drawn in full, so the empty log below can only come from the replacement
    // shader.
    Add(Vector3f(0, 0, 10), ColorRGBA32(128, 128, 128, 255), 1.0f);
    CullResults replaced;
    ASSERT_NE(m_Halos.GetMaterial(), nullptr);
    // Even the halo's own shader counts as a replacement: its presence stops the pass, not which
    // shader it is.
    replaced.replacementShader = m_Halos.GetMaterial()->GetShader();
    Draw(replaced);
    EXPECT_TRUE(ChunkLines().empty()) << "replacement shader";
}

// 3120 halos x 21 vertices = 65520, and one more would make 65541, beyond what a 16-bit count can
// hold. The 3121 added here leave one to skip.
TEST_F(HaloRenderTest, OnlyTheFirst3120HalosOfACameraAreDrawnAndThatIsSaidOnce)
{
    for (int i = 0; i < 3121; ++i)
        Add(Vector3f(0, 0, 10), ColorRGBA32(128, 128, 128, 255), 1.0f);
    LogCapture log;
    Draw();
    EXPECT_EQ(ChunkLines()[0], "GetChunk stride=24 vertices=65520 indices=0 mode=1");
    EXPECT_EQ(ChunkLines()[1], "ReleaseChunk vertices=65520 indices=0");
    // Draw clears the device log but not the LogCapture, so the single expected message proves
    // that the second draw did not warn again.
    Draw();
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Only the first 3120 halos of a camera are drawn; 1 more are skipped."});
}

namespace halotest
{
// Replaces the camera's screen size query, so the projection in these tests does not depend on a
// real window.
void ScreenOf100(int* width, int* height)
{
    *width = 100;
    *height = 100;
}
} // namespace halotest

// The flare manager's whole frame: visibility, the flare pass, one chunk a flare.
class FlareFrameTest : public CommandBufferReplayTest
{
protected:
    // Needs the shader in the mapper and the camera current before a test first uses the flare
    // manager. Only the screen size hook is replaced; the others are copied from the saved set.
    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Flare});
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &halotest::ScreenOf100;
        SetCameraHooks(hooks);
        ScriptMapper* mapper = MakeMapper();
        Shader* shader = MakeShader(ShaderTest::ShaderText("Hidden/Internal-Flare", ShaderTest::PassTextFallbackSubShader()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        mapper->AddShader(*shader);
        // Drops a manager left by an earlier test, with its flares and cameras; the next Get then
        // starts afresh, after the shader has been registered.
        FlareManager::Destroy();
        m_Camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        m_Camera->Reset();
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The manager keys its visibility lists by camera pointer, so it goes before the camera
        // does.
        FlareManager::Destroy();
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroySingleObject(m_Camera);
        SetCameraHooks(m_SavedHooks);
        CommandBufferReplayTest::TearDown();
    }
    std::vector<std::string> ChunkLines() const { return m_Device.LinesContaining("Chunk "); }

    Camera* m_Camera = nullptr;
    CameraHooks m_SavedHooks;
};

TEST_F(FlareFrameTest, VisibleFlaresWithATextureAreDrawnOneChunkEach)
{
    FlareManager& manager = FlareManager::Get();
    ASSERT_NE(manager.GetMaterial(), nullptr);
    EXPECT_EQ(manager.GetMaterial()->GetHideFlags(), 61);
    auto* flare = static_cast<Flare*>(Object::Produce(CLASS_ID(Flare), 0, kMemBaseObject, kObjectCreationLocked));
    // Reset leaves one default element, which is why each drawn flare below takes just 4 vertices.
    flare->Reset();
    RenderTexture* texture = MakeRenderTexture(16, 16, "FlareImages");
    flare->SetTexture(PPtr<Texture>(texture));
    auto* bare = static_cast<Flare*>(Object::Produce(CLASS_ID(Flare), 0, kMemBaseObject, kObjectCreationLocked));
    bare->Reset();

    manager.AddCamera(m_Camera);
    // Declarators are evaluated from left to right, so the slots follow the order of the names. A
    // handle is also the index into a camera's visibility list.
    const int seen = manager.AddFlare(), hidden = manager.AddFlare(), untextured = manager.AddFlare(), sun = manager.AddFlare();
    const ColorRGBAf white(1, 1, 1, 1);
    manager.UpdateFlare(seen, flare->GetInstanceID(), Vector3f(0, 0, 10), false, 1, white, 3, 1, 6);
    manager.UpdateFlare(hidden, flare->GetInstanceID(), Vector3f(0, 0, 10000), false, 1, white, 3, 1, 6);
    manager.UpdateFlare(untextured, bare->GetInstanceID(), Vector3f(0, 0, 10), false, 1, white, 3, 1, 6);
    // A sun shining towards the camera: it sits ahead, along -forward.
    manager.UpdateFlare(sun, flare->GetInstanceID(), Vector3f(0, 0, -1), true, 1, white, 3, 1, 6);

    m_Device.ClearLog();
    // Visibility starts at 0 and is not updated by the test, so this call has to work it out
    // itself before it draws.
    manager.RenderFlares();
    // The seen flare and the sun; the one past the far plane and the one without a texture draw nothing.
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{"GetChunk stride=24 vertices=4 indices=0 mode=2", "ReleaseChunk vertices=4 indices=0",
                                                      "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0",
                                                      "GetChunk stride=24 vertices=4 indices=0 mode=2", "ReleaseChunk vertices=4 indices=0",
                                                      "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    const auto& visibility = manager.GetCameras().at(m_Camera);
    EXPECT_EQ(visibility[size_t(seen)], 1.0f);
    EXPECT_EQ(visibility[size_t(hidden)], 0.0f);
    EXPECT_EQ(visibility[size_t(untextured)], 1.0f) << "it is seen, only not drawn";
    // The sun sits at twice the near plane along -forward in view space: depth -0.6.
    const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    // The recorder keeps the last chunk only: one quad of 4 x 24 = 96 bytes, which here is the
    // sun's, as it was drawn second.
    ASSERT_EQ(memory.size(), 4u * 24u);
    float z = 0;
    // Byte 8 is the z of the first vertex, after two 4-byte floats for x and y.
    std::memcpy(&z, memory.data() + 8, sizeof(float));
    EXPECT_NEAR(z, -2.0f * m_Camera->GetNear(), 1e-6f);
    // The view and world matrices come back as they were.
    const std::vector<std::string> lines = m_Device.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "SetViewMatrix");
    EXPECT_EQ(lines.back(), "SetWorldMatrix");
    DestroySingleObject(flare);
    DestroySingleObject(bare);
}
