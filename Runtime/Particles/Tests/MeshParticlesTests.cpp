// Mesh particles on the recording device: which mesh a particle takes, the
// vertex bytes of a placed, turned, scaled and tinted copy, the channels a
// shader reads, sheet frames, and the chunks by index count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/MeshParticles.h"
#include "Runtime/Particles/ParticleQuads.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Turns a channel number into its bit in a channel mask. Such masks are combined with | and used
// as the shader's source map and as the format given to ResizeVertices.
constexpr uint32_t kBit(ShaderChannel c) { return 1u << c; }
// These two channels make the smallest vertex drawn here: 12 bytes of position and 4 of colour,
// hence the stride of 16 in many expected chunks.
constexpr uint32_t kPositionColor = kBit(kShaderChannelVertex) | kBit(kShaderChannelColor);

// The particles and their render attributes, owned by the test.
struct MeshParticleInput
{
    ParticleSystemParticles particles;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    std::vector<float> frames;
    // Holds bare pointers into the vectors above, so colors and sizes must keep their length once
    // the constructor has run, and a copied input would still point at the vectors of the one it
    // came from.
    ParticleRenderAttributes attributes;

    // Leaves n white particles of size 1 at the origin with no rotation, so a copy carries the
    // mesh's own vertices and colours until a test changes a value.
    explicit MeshParticleInput(size_t n, bool axes = false)
    {
        // The axis array is switched on before Resize, so it has n entries by the time the loop
        // below writes to it.
        if (axes)
            particles.SetUsesAxisOfRotation();
        EXPECT_TRUE(particles.Resize(n));
        colors.assign(n, ColorRGBA32(255, 255, 255, 255));
        sizes.assign(n, 1.0f);
        for (size_t i = 0; i < n; ++i)
        {
            particles.position[i] = Vector3f(0, 0, 0);
            particles.rotation[i] = 0.0f;
            particles.randomSeed[i] = 0;
            if (axes)
                particles.axisOfRotation[i] = Vector3f(0, 1, 0);
        }
        attributes.color = colors.data();
        attributes.size = sizes.data();
        attributes.capacity = n;
    }
    // Gives each particle the same sheet frame. The pointer is taken after assign, because assign
    // may move the storage.
    void UseFrames(float frame)
    {
        frames.assign(attributes.capacity, frame);
        attributes.sheetFrame = frames.data();
    }
};

// Runs the mesh drawing code against a device that records instead of drawing. A test builds
// meshes, hands them to Renderer, calls Draw, then compares the logged chunk lines and reads the
// vertex and index memory back as bytes.
class MeshParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterParticleSystemModuleClasses});
        InitializeManagerContext();
        SetupParticleSystemModule();
        // The global device now points at a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        SetGfxDevice(&m_Device);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device.SetViewMatrix(identity);
        SetContext(false, 1, 1);
    }
    void TearDown() override
    {
        // Jobs are waited for first, so that none still works on a system while the module and the
        // scene are taken down.
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        ResetScene();
        ReleaseRenderManager();
        SetGfxDevice(nullptr);
    }

    // Both matrices are identity and the origin is zero, so the bytes written can be compared
    // directly with mesh corners plus particle positions. A second call replaces the context,
    // which is how the sheet test gets its 2 x 2 tiles.
    void SetContext(bool frames, int tilesX, int tilesY)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        ParticleSystemRendererData settings;
        settings.renderMode = kParticleRenderMesh;
        SetupParticleRenderContext(m_Context, identity, identity, settings, true, -1.0f, 1.0f, Vector3f(0, 0, 0), tilesX, tilesY, frames);
    }

    // Adding the system also brings in the renderer it requires, which is why a child without one
    // has to have it removed again afterwards.
    ParticleSystem& MakeSystem(const char* name, Transform* parent, bool withRenderer)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        // Stopped and emptied, so the only particles are those a test supplies itself.
        system->Stop();
        system->Clear(false);
        if (!withRenderer)
            DestroyObjectHighLevel(go->QueryComponent<ParticleSystemRenderer>(), true);
        return *system;
    }

    // The system is made on the first call and reused afterwards, so one test can swap meshes on
    // the same renderer. A test that sets m_Renderer beforehand gets its own renderer configured
    // instead.
    ParticleSystemRenderer& Renderer(const std::vector<Mesh*>& meshes)
    {
        if (m_Renderer == nullptr)
            m_Renderer = MakeSystem("System", nullptr, true).GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
        m_Renderer->SetRenderMode(kParticleRenderMesh);
        // Writes each slot, with null past the end of the list; otherwise a mesh from an earlier
        // call would stay selectable. Meshes beyond kMaxNumParticleMeshes are ignored.
        for (int k = 0; k < ParticleSystemRenderer::kMaxNumParticleMeshes; ++k)
            m_Renderer->SetMeshReference(k, PPtr<Mesh>(k < int(meshes.size()) ? meshes[size_t(k)] : nullptr));
        // The draw works from the cached meshes, so the cache is rebuilt once the references are
        // in place.
        m_Renderer->UpdateCachedMeshes();
        return *m_Renderer;
    }

    static Mesh* NewMesh(const std::vector<Vector3f>& vertices, const std::vector<uint16_t>& indices)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        return mesh;
    }
    // The corners are the unit vectors along x, y and z. A copy's corners, less the particle's
    // position, are therefore the columns of its turn and scale, which makes a wrong axis or sign
    // easy to spot.
    static Mesh* Triangle() { return NewMesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2}); }
    // Four vertices and six indices. The two counts differ, so an index offset wrongly advanced by
    // indices instead of vertices shows up in the index memory.
    static Mesh* Quad() { return NewMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2}); }

    void Draw(const ParticleSystemRenderer& renderer, const MeshParticleInput& in, uint32_t shaderChannels)
    {
        ChannelAssigns channels;
        channels.sourceMap = shaderChannels;
        // Cleared right before drawing, so ChunkLines reports this draw alone even when a test
        // draws several times.
        m_Device.ClearLog();
        DrawMeshParticles(m_Context, renderer, in.particles, in.attributes, channels);
    }

    // Keeps the three kinds of chunk line in the order logged and drops other device calls. rfind
    // with position 0 can only match at the start of the line, so it acts as a prefix test.
    std::vector<std::string> ChunkLines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("GetChunk", 0) == 0 || line.rfind("ReleaseChunk", 0) == 0 || line.rfind("DrawChunk", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The lines expected for one chunk that is reserved, filled and drawn. Vertex and index counts
    // are checked through the first two; the DrawChunk line is the same for each chunk. Element 0
    // alone stands for a reservation that went no further.
    static std::vector<std::string> Chunk(unsigned stride, unsigned vertices, unsigned indices)
    {
        return {"GetChunk stride=" + std::to_string(stride) + " vertices=" + std::to_string(vertices) +
                    " indices=" + std::to_string(indices) + " mode=0",
                "ReleaseChunk vertices=" + std::to_string(vertices) + " indices=" + std::to_string(indices),
                "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"};
    }

    RecordingDynamicVBO& Vbo() { return static_cast<RecordingDynamicVBO&>(m_Device.GetDynamicVBO()); }
    // Reads count floats at byte vertex * stride + offset. For vertex 2, stride 28, offset 16 and
    // three floats that is bytes 72 to 84, exactly the end of three vertices. If the memory is too
    // short the test fails and zeros come back, so nothing is read past the end.
    std::vector<float> Floats(size_t vertex, unsigned stride, unsigned offset, int count)
    {
        std::vector<float> out(static_cast<size_t>(count));
        const std::vector<uint8_t>& memory = Vbo().GetVertexMemory();
        EXPECT_LE(vertex * stride + offset + size_t(count) * 4, memory.size());
        if (vertex * stride + offset + size_t(count) * 4 <= memory.size())
            std::memcpy(out.data(), memory.data() + vertex * stride + offset, size_t(count) * 4);
        return out;
    }
    // Takes the four bytes in memory order as r, g, b and a, so a swizzled colour appears with r
    // and b exchanged. The vertex must be one the draw has written.
    ColorRGBA32 Color(size_t vertex, unsigned stride, unsigned offset)
    {
        const std::vector<uint8_t>& memory = Vbo().GetVertexMemory();
        const uint8_t* at = memory.data() + vertex * stride + offset;
        return ColorRGBA32(at[0], at[1], at[2], at[3]);
    }

    // A seed whose mesh-choice value falls in [lo, hi].
    static uint32_t SeedWithChoice(float lo, float hi)
    {
        // Ends only when a seed fits, so the range must not be too narrow: one 0.04 wide is hit by
        // about one seed in 25.
        for (uint32_t seed = 1;; ++seed)
        {
            // The subtraction wraps around for small seeds, which is well defined for unsigned
            // values. It has to lead to the same random value that ChooseParticleMesh uses, or the
            // mesh numbers expected from the seeds would not follow.
            Rand r(seed - 1135456673u);
            const float value = r.GetFloat();
            if (value >= lo && value <= hi)
                return seed;
        }
    }

    RecordingGfxDevice m_Device;
    ParticleRenderContext m_Context;
    // Not owned: the scene holds the component, and ResetScene ends its life.
    ParticleSystemRenderer* m_Renderer = nullptr;
};

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    // A size mismatch leaves this helper before the loop can index past the shorter vector; the
    // calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

TEST_F(MeshParticlesTest, ParticlesTakeTheMeshTheirSeedPicksAndKeepIt)
{
    // The mesh is the choice value times the mesh count, rounded down. Around 0.3 with two meshes
    // gives 0.6, so mesh 0; around 0.7 gives 1.4, so mesh 1, and with four meshes 2.8, so mesh 2.
    // The ranges stay well away from the borders.
    const uint32_t low = SeedWithChoice(0.28f, 0.32f), high = SeedWithChoice(0.68f, 0.72f);
    EXPECT_EQ(ChooseParticleMesh(low, 2), 0);
    EXPECT_EQ(ChooseParticleMesh(high, 2), 1);
    EXPECT_EQ(ChooseParticleMesh(high, 1), 0);
    EXPECT_EQ(ChooseParticleMesh(high, 4), 2);

    // Mesh 0 a triangle, mesh 1 a quad: the quad's indices come first.
    ParticleSystemRenderer& renderer = Renderer({Triangle(), Quad()});
    MeshParticleInput in(2);
    in.particles.randomSeed[0] = high;
    in.particles.randomSeed[1] = low;
    // Drawn twice with unchanged seeds: the choice must depend on the seed alone, or a particle
    // would flicker between meshes from frame to frame.
    for (int frame = 0; frame < 2; ++frame)
    {
        Draw(renderer, in, kPositionColor);
        // Seven vertices are the quad's four plus the triangle's three, nine indices their six
        // plus three. The triangle's indices start at 4, after the quad's vertices.
        EXPECT_EQ(ChunkLines(), Chunk(16, 7, 9)) << frame;
        EXPECT_EQ(Vbo().GetIndexMemory(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6})) << frame;
    }
}

// Turned by rotation about the axis, scaled by size about the particle;
// normals and tangents turned only; colours multiplied byte by byte.
TEST_F(MeshParticlesTest, EachCopyIsPlacedTurnedScaledAndTinted)
{
    Mesh* mesh = Triangle();
    const Vector3f normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector4f tangents[] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}};
    const ColorRGBA32 grey[] = {ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255), ColorRGBA32(128, 128, 128, 255)};
    mesh->SetNormals(normals, 3);
    mesh->SetTangents(tangents, 3);
    mesh->SetColors(grey, 3);
    ParticleSystemRenderer& renderer = Renderer({mesh});

    struct Case
    {
        const char* what;
        Vector3f position, axis;
        float rotation, size;
        ColorRGBA32 color;
        // One row for each mesh corner: positions after turning, scaling and moving, turned for
        // the rotation alone, as normals and tangents must show.
        float positions[3][3], turned[3][3];
        ColorRGBA32 written;
    };
    const float pi = 3.14159265f;
    // A zero axis falls back to y: (1, 0, 0) turned by half becomes (-1, 0, 0), doubled and moved
    // by (1, 2, 3) it is (-1, 2, 3). In the second case the axis of length 2 must act as a unit
    // axis: (0, 1, 0) turns to (0, 0, 1) and size 3 gives (0, 0, 3). Its red is 200 * 128 / 255,
    // about 100.
    const Case cases[] = {
        {"no axis, half a turn, size 2",
         {1, 2, 3},
         {0, 0, 0},
         pi,
         2.0f,
         ColorRGBA32(255, 255, 255, 255),
         {{-1, 2, 3}, {1, 4, 3}, {1, 2, 1}},
         {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
         ColorRGBA32(128, 128, 128, 255)},
        {"a long x axis, a quarter turn, size 3",
         {0, 0, 0},
         {2, 0, 0},
         pi / 2,
         3.0f,
         ColorRGBA32(200, 100, 50, 128),
         {{3, 0, 0}, {0, 0, 3}, {0, -3, 0}},
         {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
         ColorRGBA32(100, 50, 25, 128)},
    };
    const uint32_t shader = kPositionColor | kBit(kShaderChannelNormal) | kBit(kShaderChannelTangent);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two identical particles, so vertices 3 to 5 must repeat 0 to 2. This catches a write
        // position that is wrong after the first copy.
        MeshParticleInput in(2, true);
        for (size_t i = 0; i < 2; ++i)
        {
            in.particles.position[i] = c.position;
            in.particles.axisOfRotation[i] = c.axis;
            in.particles.rotation[i] = c.rotation;
            in.sizes[i] = c.size;
            in.colors[i] = c.color;
        }
        Draw(renderer, in, shader);
        // Position 0, normal 12, colour 24, tangent 28.
        EXPECT_EQ(ChunkLines(), Chunk(44, 6, 6));
        EXPECT_EQ(Vbo().GetIndexMemory(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
        for (size_t v = 0; v < 6; ++v)
        {
            const size_t m = v % 3;
            ExpectNear(Floats(v, 44, 0, 3), {c.positions[m][0], c.positions[m][1], c.positions[m][2]}, "position");
            ExpectNear(Floats(v, 44, 12, 3), {c.turned[m][0], c.turned[m][1], c.turned[m][2]}, "normal");
            // The tangent's w is passed through as stored: the second corner keeps its -1 whatever
            // the turn.
            ExpectNear(Floats(v, 44, 28, 4), {c.turned[m][0], c.turned[m][1], c.turned[m][2], tangents[m].w}, "tangent");
            const ColorRGBA32 written = Color(v, 44, 24);
            EXPECT_EQ(written, c.written) << int(written.r) << " " << int(written.g) << " " << int(written.b) << " " << int(written.a);
        }
    }
}

TEST_F(MeshParticlesTest, MeshColoursFollowTheDeviceByteOrderAndAMeshWithoutColoursLeavesTheParticlesColour)
{
    Mesh* coloured = Triangle();
    const ColorRGBA32 c[] = {ColorRGBA32(100, 150, 200, 255), ColorRGBA32(100, 150, 200, 255), ColorRGBA32(100, 150, 200, 255)};
    coloured->SetColors(c, 3);
    // The swizzle flag is global. It is put back right after each draw, before the expectations,
    // so neither the next Renderer call nor a later test sees the changed value.
    const bool saved = gGraphicsCaps.needsToSwizzleVertexColors;
    struct Case
    {
        Mesh* mesh;
        bool swizzle;
        ColorRGBA32 written;
    };
    // The particle is white, so the product is the mesh's colour itself. With the swizzle on, 100,
    // 150, 200 is expected as 200, 150, 100; without mesh colours the white stays.
    const Case cases[] = {
        {coloured, false, ColorRGBA32(100, 150, 200, 255)},
        // The particle's colour is already in device order: the mesh's is turned to match.
        {coloured, true, ColorRGBA32(200, 150, 100, 255)},
        {Triangle(), false, ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& k : cases)
    {
        gGraphicsCaps.needsToSwizzleVertexColors = k.swizzle;
        ParticleSystemRenderer& renderer = Renderer({k.mesh});
        MeshParticleInput in(1);
        Draw(renderer, in, kPositionColor);
        gGraphicsCaps.needsToSwizzleVertexColors = saved;
        const ColorRGBA32 written = Color(0, 16, 12);
        EXPECT_EQ(written, k.written) << k.swizzle << " " << int(written.r) << " " << int(written.b);
    }
}

// Only TexCoord1 read, meshes with sets 0 and 1: set 0 goes out as zeros
// with two components, set 1 as stored.
TEST_F(MeshParticlesTest, TextureSetsUpToTheHighestReadOneAreWritten)
{
    Mesh* mesh = Triangle();
    const Vector2f uv0[] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    const Vector2f uv1[] = {{0.7f, 0.8f}, {0.9f, 1.0f}, {1.1f, 1.2f}};
    mesh->SetUv(0, uv0, 3);
    mesh->SetUv(1, uv1, 3);
    ParticleSystemRenderer& renderer = Renderer({mesh});
    MeshParticleInput in(1);
    Draw(renderer, in, kPositionColor | kBit(kShaderChannelTexCoord1));
    // Position 0, colour 12, set 0 at 16, set 1 at 24.
    EXPECT_EQ(ChunkLines(), Chunk(32, 3, 3));
    for (size_t v = 0; v < 3; ++v)
    {
        ExpectNear(Floats(v, 32, 16, 2), {0.0f, 0.0f}, "set 0");
        ExpectNear(Floats(v, 32, 24, 2), {uv1[v].x, uv1[v].y}, "set 1");
    }
    // Neither set read: position and colour only.
    Draw(renderer, in, kPositionColor | kBit(kShaderChannelNormal));
    // 28 bytes are position 12, normal 12 and colour 4: the normal the shader reads takes its
    // place in the vertex even though this mesh has none, while both texture sets drop out.
    EXPECT_EQ(ChunkLines(), Chunk(28, 3, 3));
}

// A 2 x 2 sheet: frame 0.6 is tile 2 with blend 0.4, frame 0.99 the last tile.
TEST_F(MeshParticlesTest, SheetFramesMoveTheTextureSetsAndCarryTheBlendInAThirdComponent)
{
    struct Case
    {
        int components;
        float frame;
        std::vector<float> expected;
    };
    // The frame times four tiles gives tile and blend: 0.6 gives 2.4, 0.99 gives 3.96. Tile 2 is
    // the left one of the lower row, so (0.5, 0.5) is halved to (0.25, 0.25); tile 3 lies to its
    // right at u 0.75. With two components there is no room for the blend.
    const Case cases[] = {
        {3, 0.6f, {0.25f, 0.25f, 0.4f}},
        {3, 0.99f, {0.75f, 0.25f, 0.96f}},
        {2, 0.6f, {0.25f, 0.25f}},
    };
    SetContext(true, 2, 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.components << " components, frame " << c.frame);
        Mesh* mesh = Triangle();
        // The mesh's own third component is 0.9, unlike either expected blend, so a value that was
        // copied instead of replaced would fail.
        const float uv[] = {0.5f, 0.5f, 0.9f, 0.5f, 0.5f, 0.9f, 0.5f, 0.5f, 0.9f};
        if (c.components == 3)
            mesh->SetUv(0, uv, 3, 3);
        else
        {
            const Vector2f uv2[] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
            mesh->SetUv(0, uv2, 3);
        }
        ParticleSystemRenderer& renderer = Renderer({mesh});
        MeshParticleInput in(1);
        in.UseFrames(c.frame);
        Draw(renderer, in, kPositionColor | kBit(kShaderChannelTexCoord0));
        const unsigned stride = 16 + 4 * unsigned(c.components);
        EXPECT_EQ(ChunkLines(), Chunk(stride, 3, 3));
        // Looks at the last vertex, so the stride has to be right for the earlier ones too.
        ExpectNear(Floats(2, stride, 16, c.components), c.expected, "set 0");
    }
}

TEST_F(MeshParticlesTest, ChunksCloseByIndexCountAndSkipWhatCannotBePlaced)
{
    ParticleSystemRenderer& renderer = Renderer({Quad()});
    {
        // 5,334 particles: the last joins while the chunk holds 31,998 indices.
        MeshParticleInput in(20000);
        Draw(renderer, in, kPositionColor);
        std::vector<std::string> expected;
        // 5,334 quads make 21,336 vertices and 32,004 indices. Three such chunks take 16,002 of
        // the 20,000 particles, and the remaining 3,998 give 15,992 vertices and 23,988 indices.
        for (int k = 0; k < 3; ++k)
            for (const std::string& line : Chunk(16, 21336, 32004))
                expected.push_back(line);
        for (const std::string& line : Chunk(16, 15992, 23988))
            expected.push_back(line);
        EXPECT_EQ(ChunkLines(), expected);
    }
    {
        MeshParticleInput in(4);
        in.particles.position[1] = Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0);
        in.sizes[2] = std::numeric_limits<float>::infinity();
        Draw(renderer, in, kPositionColor);
        // Particle 1 has a position that is not a number and particle 2 an infinite size, so only
        // 0 and 3 are drawn. The chunk is counted for two quads, with no gap left for the others.
        EXPECT_EQ(ChunkLines(), Chunk(16, 8, 12));
        // The second drawn particle's indices start after the first's vertices.
        EXPECT_EQ(Vbo().GetIndexMemory(), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    }
    {
        MeshParticleInput in(10000);
        // 10,000 quads need two chunks. When the first cannot be had, the draw must stop there: no
        // release, no draw call and no second request.
        Vbo().m_FailChunks = true;
        Draw(renderer, in, kPositionColor);
        Vbo().m_FailChunks = false;
        EXPECT_EQ(ChunkLines(), (std::vector<std::string>{Chunk(16, 21336, 32004)[0]}));
    }
}

TEST_F(MeshParticlesTest, AMeshAboveOneChunkIsSkippedWithOneWarning)
{
    LogCapture log;
    // Past what a script may set, as a loaded mesh can be.
    Mesh* big = Triangle();
    // 70,000 vertices are more than 16-bit indices can address, since these reach 65,536 at most.
    big->ResizeVertices(70000, kBit(kShaderChannelVertex));
    big->SetName("Big");
    ASSERT_EQ(big->GetVertexCount(), 70000u);
    ParticleSystemRenderer& renderer = Renderer({big, Triangle()});
    // The oversized mesh is left out of the cached list instead of occupying a slot, so both
    // particles below become triangles whatever their seeds choose.
    EXPECT_EQ(renderer.GetMeshCount(), 1);
    std::vector<std::string> warnings = log.Messages(LogType_Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("'Big' with 70000 vertices"), std::string::npos) << warnings[0];
    MeshParticleInput in(2);
    Draw(renderer, in, kPositionColor);
    EXPECT_EQ(ChunkLines(), Chunk(16, 6, 6));
    // Still one: the warning comes when the meshes are cached, and drawing does not repeat it.
    EXPECT_EQ(log.Messages(LogType_Warning).size(), 1u);
    // Only the big mesh: nothing is drawn.
    Draw(Renderer({big}), in, kPositionColor);
    EXPECT_TRUE(ChunkLines().empty());
}

// Through the renderer: the root's particles in its own space, then a
// renderer-less child's, gathered in world space with the default axis.
TEST_F(MeshParticlesTest, TheRendererDrawsItsGroupAsMeshCopies)
{
    ParticleSystem& root = MakeSystem("Root", nullptr, true);
    ParticleSystemRenderer& renderer = *root.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    ParticleSystem& child = MakeSystem("Child", root.GetGameObjectPtr()->QueryComponentTransform(), false);
    // Makes the helper configure the root's renderer instead of creating another system.
    m_Renderer = &renderer;
    Renderer({Triangle()});
    // Replaces a system's particles with n living ones at the same place, each with its whole
    // lifetime left and turned by half.
    auto place = [](ParticleSystem& system, size_t n, const Vector3f& at) {
        std::vector<ScriptParticle> records(n);
        for (ScriptParticle& p : records)
        {
            p = ScriptParticle{};
            p.position = at;
            p.size = 1.0f;
            p.rotation = 3.14159265f;
            p.color = ColorRGBA32(255, 255, 255, 255);
            p.lifetime = 5.0f;
            p.startLifetime = 5.0f;
        }
        system.SetParticles(records.data(), records.size());
    };
    place(root, 2, Vector3f(0, 0, 5));
    place(child, 1, Vector3f(0, 0, 9));
    ChannelAssigns channels;
    channels.sourceMap = kPositionColor;
    m_Device.ClearLog();
    renderer.Render(0, channels);
    // Three triangles in one chunk, the root's two first, so the child's copy starts at vertex 6.
    EXPECT_EQ(ChunkLines(), Chunk(16, 9, 9));
    // The child's copy: (0, 0, 9) plus the first vertex turned half a turn about y.
    ExpectNear(Floats(6, 16, 0, 3), {-1.0f, 0.0f, 9.0f}, "child");
    ExpectNear(Floats(0, 16, 0, 3), {-1.0f, 0.0f, 5.0f}, "root");
    // Mesh particles never share a chunk.
    EXPECT_FALSE(renderer.AllowsBatching());
}
}
