// The legacy particle renderer: its sheet-frame table and setters, the
// quads of every render mode as written into the recording device's chunk,
// the sorted mode's order, the size limit, visibility and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

namespace legacyrenderertest
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Corners in the order the vertices are written; for an unrotated billboard that is top left, top
// right, bottom right, bottom left.
struct Quad
{
    Vector3f corner[4];
};

// Sets up a small scene with a recording device, so that a test can place particles by hand,
// render them and read back the vertices. Make builds a renderer, Put fills its emitter, and Draw
// or Quads renders and returns the result. A camera is optional, and without one the expected
// quads keep their full size.
class LegacyParticleRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The hooks are global, so they are kept here for TearDown to put back.
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.getScreenSize = [](int* w, int* h) { *w = *h = 100; };
        SetCameraHooks(hooks);
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterClass_Camera, &RegisterParticlesLegacyModuleClasses});
        InitializeManagerContext();
        SetGfxDevice(&m_Device);
        // The camera at the origin looking down -z: world z 5 is view z -5.
        Matrix4x4f view;
        view.SetIdentity();
        // x and y are left as they are, so the expected corners of camera-facing quads can be
        // worked out directly in world units.
        view.Get(2, 2) = -1.0f;
        m_Device.SetViewMatrix(view);
        m_Channels.sourceMap = 0x0F;
    }
    void TearDown() override
    {
        // The current camera is cleared before the scene that owns it is reset. The device pointer
        // must go too, since m_Device dies with the fixture, and the swizzle flag is a global that
        // one of the tests turns on.
        GetRenderManager().SetCurrentCamera(nullptr);
        gGraphicsCaps.needsToSwizzleVertexColors = false;
        ResetScene();
        ReleaseRenderManager();
        SetGfxDevice(nullptr);
        SetCameraHooks(m_SavedHooks);
    }

    // An emitter that emits nothing by itself, with a renderer in the mode.
    ParticleRenderer& Make(int mode, bool worldSpace = true, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject* go = CreateGameObject("Legacy", "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(position);
        VelkaStr error;
        auto* emitter =
            static_cast<EllipsoidParticleEmitter*>(AddComponentWithRequirements(*go, CLASS_ID(EllipsoidParticleEmitter), nullptr, &error));
        EXPECT_NE(emitter, nullptr) << error;
        emitter->SetEmit(false);
        // The flag is held twice, in the emitter and in its private info, and both copies are set
        // so they agree.
        emitter->useWorldSpace = worldSpace;
        emitter->GetPrivateInfo().useWorldSpace = worldSpace;
        auto* renderer = static_cast<ParticleRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        // The mode is stored as a plain int, which lets a test pass a value that names no mode.
        renderer->stretchParticles = mode;
        return *renderer;
    }
    static ParticleEmitter& EmitterOf(ParticleRenderer& renderer) { return *renderer.GetEmitter(); }

    // Energy equals start energy, so the particle counts as just born and shows the first sheet
    // frame. Red, green and blue all differ, which makes a swapped channel visible; 0.5 is written
    // as byte 128.
    static ScriptLegacyParticle P(const Vector3f& position, float size = 2.0f, const Vector3f& velocity = Vector3f(0, 0, 0),
                                  float rotationDegrees = 0.0f)
    {
        ScriptLegacyParticle s{};
        s.position = position;
        s.velocity = velocity;
        s.size = size;
        s.rotation = rotationDegrees;
        s.energy = s.startEnergy = 1.0f;
        s.color[0] = 1.0f;
        s.color[1] = 0.5f;
        s.color[2] = 0.0f;
        s.color[3] = 1.0f;
        return s;
    }
    // Replaces the emitter's particles, so tests can call it again on the same renderer without
    // old ones piling up.
    static void Put(ParticleRenderer& renderer, const std::vector<ScriptLegacyParticle>& particles)
    {
        EmitterOf(renderer).WriteParticles(particles.data(), int(particles.size()));
    }

    // Also makes the new camera the current one, which brings in the size limit and the camera's
    // heading.
    Camera& MakeCamera(bool orthographic)
    {
        Velka::GameObject* go = CreateGameObject("Camera", "Transform", nullptr);
        VelkaStr error;
        m_Camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(m_Camera, nullptr) << error;
        m_Camera->SetOrthographic(orthographic);
        GetRenderManager().SetCurrentCamera(m_Camera);
        return *m_Camera;
    }

    std::vector<LegacyParticleVertex> Draw(ParticleRenderer& renderer)
    {
        // With the log cleared first, ChunkLines speaks of this draw alone. If no chunk was
        // requested the result is empty and the vertex memory is not read. Otherwise the bytes are
        // copied into vertices: at the recorded stride of 36, one quad is 144 bytes and gives 4
        // vertices.
        m_Device.ClearLog();
        renderer.Render(0, m_Channels);
        std::vector<LegacyParticleVertex> out;
        if (ChunkLines().empty())
            return out;
        const std::vector<uint8_t>& bytes = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        out.resize(bytes.size() / sizeof(LegacyParticleVertex));
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(LegacyParticleVertex));
        return out;
    }
    std::vector<Quad> Quads(ParticleRenderer& renderer)
    {
        const std::vector<LegacyParticleVertex> v = Draw(renderer);
        // Four vertices in a row make one quad: vertex 6 becomes corner 2 of quad 1.
        std::vector<Quad> out(v.size() / 4);
        for (size_t i = 0; i < v.size(); ++i)
            out[i / 4].corner[i % 4] = Vector3f(v[i].position[0], v[i].position[1], v[i].position[2]);
        return out;
    }
    // The trailing space lets the text match the GetChunk, ReleaseChunk and DrawChunk lines by the
    // end of their first word.
    std::vector<std::string> ChunkLines() const { return m_Device.LinesContaining("Chunk "); }

    RecordingGfxDevice m_Device;
    ChannelAssigns m_Channels;
    Camera* m_Camera = nullptr;
    CameraHooks m_SavedHooks;
};

// Corners are compared one to one, so a quad with the right shape but another starting corner or
// winding fails.
void ExpectQuad(const Quad& actual, const Quad& expected, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(actual.corner[c][k], expected.corner[c][k], 1e-5f) << what << " corner " << c << " axis " << k;
}

void ExpectNear3(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5f) << what << " axis " << k;
}

TEST(LegacyUVFrames, OneCellHasNoTableAndTwoByTwoRunsAlongTheTopRowFirst)
{
    dynamic_array<Rectf, 16> frames(kMemTempAlloc);
    BuildLegacyUVFrames(1, 1, frames);
    EXPECT_TRUE(frames.empty());
    BuildLegacyUVFrames(0, -3, frames);
    EXPECT_TRUE(frames.empty()) << "counts below 1 count as 1";
    BuildLegacyUVFrames(2, 2, frames);
    // y grows upwards in the texture, so the frames with y 0.5 are the top row: frames 0 and 1 lie
    // on top, 2 and 3 below.
    const Rectf expected[] = {{0.0f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}};
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(frames[i].x, expected[i].x) << i;
        EXPECT_EQ(frames[i].y, expected[i].y) << i;
        EXPECT_EQ(frames[i].width, 0.5f) << i;
        EXPECT_EQ(frames[i].height, 0.5f) << i;
    }
    BuildLegacyUVFrames(3, 1, frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FLOAT_EQ(frames[2].x, 2.0f / 3.0f);
    EXPECT_EQ(frames[2].y, 0.0f);
    // 2^16 x 2^16 cells would need 64 GiB: no table.
    BuildLegacyUVFrames(65536, 65536, frames);
    EXPECT_TRUE(frames.empty());
}

TEST_F(LegacyParticleRendererTest, SettersAndConsistencyRepairTilesCyclesAndSize)
{
    ParticleRenderer& r = Make(kLegacyBillboard);
    r.SetUVAnimationXTile(0);
    EXPECT_EQ(r.GetUVAnimationXTile(), 1);
    EXPECT_TRUE(r.GetUVFrames().empty());
    r.SetUVAnimationYTile(2);
    EXPECT_EQ(r.GetUVFrames().size(), 2u) << "a changed count rebuilds the table";
    r.SetUVAnimationXTile(3);
    EXPECT_EQ(r.GetUVFrames().size(), 6u);
    // A count below 1 is stored as 1, so the table shrinks from 3 x 2 to 3 x 1 frames.
    r.SetUVAnimationYTile(-4);
    EXPECT_EQ(r.GetUVAnimationYTile(), 1);
    EXPECT_EQ(r.GetUVFrames().size(), 3u);
    r.SetUVAnimationCycles(-2.0f);
    EXPECT_EQ(r.GetUVAnimationCycles(), 0.0f);
    r.SetUVAnimationCycles(kNaN);
    EXPECT_EQ(r.GetUVAnimationCycles(), 0.0f);
    const Rectf custom[] = {{0.1f, 0.2f, 0.3f, 0.4f}};
    // A custom table replaces the built one and need not match the tile counts: one frame is kept
    // although the sheet is 3 x 1.
    r.SetUVFrames(custom, 1);
    ASSERT_EQ(r.GetUVFrames().size(), 1u);
    EXPECT_EQ(r.GetUVFrames()[0].width, 0.3f);
    r.SetUVFrames(custom, 0);
    EXPECT_TRUE(r.GetUVFrames().empty());

    // The field is public and takes any value as it is; CheckConsistency is what brings NaN and
    // negative sizes to 0.
    r.maxParticleSize = kNaN;
    r.CheckConsistency();
    EXPECT_EQ(r.maxParticleSize, 0.0f);
    r.maxParticleSize = -1.0f;
    r.CheckConsistency();
    EXPECT_EQ(r.maxParticleSize, 0.0f);
}

TEST_F(LegacyParticleRendererTest, EachModeWritesItsCornersWithColourNormalAndWholeTexture)
{
    // Size 2 means half a size of 1 each way, so a billboard at (1, 2) spans x 0..2 and y 1..3.
    // The stretched quads run from the particle's position along its velocity, or against it in
    // the backward mode. Mode 7 is no known mode and is drawn like a billboard.
    const struct
    {
        int mode;
        ScriptLegacyParticle particle;
        Quad expected;
    } cases[] = {
        {kLegacyBillboard, P(Vector3f(1, 2, 5)), {{{0, 3, 5}, {2, 3, 5}, {2, 1, 5}, {0, 1, 5}}}},
        {kLegacySortedBillboard, P(Vector3f(1, 2, 5)), {{{0, 3, 5}, {2, 3, 5}, {2, 1, 5}, {0, 1, 5}}}},
        // Length 2 sizes at speed 1: the tip 4 ahead, the width across it.
        {kLegacyStretched, P(Vector3f(1, 2, 5), 2.0f, Vector3f(0, 1, 0)), {{{0, 2, 5}, {0, 6, 5}, {2, 6, 5}, {2, 2, 5}}}},
        {kLegacyStretchedBackward, P(Vector3f(1, 2, 5), 2.0f, Vector3f(0, 1, 0)), {{{2, 2, 5}, {2, -2, 5}, {0, -2, 5}, {0, 2, 5}}}},
        // At rest the ends coincide.
        {kLegacyStretched, P(Vector3f(1, 2, 5)), {{{1, 3, 5}, {1, 3, 5}, {1, 1, 5}, {1, 1, 5}}}},
        {kLegacyStretchedBackward, P(Vector3f(1, 2, 5)), {{{1, 3, 5}, {1, 3, 5}, {1, 1, 5}, {1, 1, 5}}}},
        // Flat in the camera's right/forward plane.
        {kLegacyHorizontalBillboard, P(Vector3f(1, 2, 5)), {{{0, 2, 4}, {2, 2, 4}, {2, 2, 6}, {0, 2, 6}}}},
        // Upright; without a camera its heading is +z.
        {kLegacyVerticalBillboard, P(Vector3f(1, 2, 5)), {{{0, 3, 5}, {2, 3, 5}, {2, 1, 5}, {0, 1, 5}}}},
        {7, P(Vector3f(1, 2, 5)), {{{0, 3, 5}, {2, 3, 5}, {2, 1, 5}, {0, 1, 5}}}},
    };
    for (const auto& c : cases)
    {
        ParticleRenderer& r = Make(c.mode);
        Put(r, {c.particle});
        const std::vector<LegacyParticleVertex> v = Draw(r);
        ASSERT_EQ(v.size(), 4u) << c.mode;
        // One pair per corner: v is 1 along the top edge, and without a sheet the whole texture is
        // used.
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        Quad q;
        for (int k = 0; k < 4; ++k)
        {
            q.corner[k] = Vector3f(v[k].position[0], v[k].position[1], v[k].position[2]);
            EXPECT_EQ(v[k].normal[0], 0.0f);
            EXPECT_EQ(v[k].normal[1], 0.0f);
            EXPECT_EQ(v[k].normal[2], 1.0f);
            EXPECT_EQ(v[k].color[0], 255);
            EXPECT_EQ(v[k].color[1], 128);
            EXPECT_EQ(v[k].color[2], 0);
            EXPECT_EQ(v[k].color[3], 255);
            EXPECT_EQ(v[k].uv[0], uv[k][0]) << c.mode << " corner " << k;
            EXPECT_EQ(v[k].uv[1], uv[k][1]) << c.mode << " corner " << k;
        }
        ExpectQuad(q, c.expected, "mode " + std::to_string(c.mode));
        // The order matters here: the chunk is requested, released with the vertices written, and
        // then drawn.
        EXPECT_EQ(ChunkLines(),
                  (std::vector<std::string>{"GetChunk stride=36 vertices=4 indices=0 mode=2", "ReleaseChunk vertices=4 indices=0",
                                            "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
        DestroyObjectHighLevel(r.GetGameObjectPtr(), true);
    }
}

TEST_F(LegacyParticleRendererTest, UprightQuadsTakeTheirAcrossAxisFromTheCamerasHeading)
{
    // A camera turned a quarter about y heads along +x: across it is -z in
    // view space, which the flipped view maps to world +z.
    Camera& camera = MakeCamera(true);
    // A quaternion holds the half angle, so 0.7071 in y and w is a turn of 90 degrees.
    camera.GetGameObject().QueryComponentTransform()->SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    ParticleRenderer& r = Make(kLegacyVerticalBillboard);
    // A camera brings in the size limit, which is raised here so that it can't shrink the quad.
    r.maxParticleSize = 1000.0f;
    Put(r, {P(Vector3f(1, 2, 5))});
    const std::vector<Quad> q = Quads(r);
    ASSERT_EQ(q.size(), 1u);
    ExpectQuad(q[0], {{{1, 3, 4}, {1, 3, 6}, {1, 1, 6}, {1, 1, 4}}}, "upright");
}

TEST_F(LegacyParticleRendererTest, SwizzlingDevicesGetBlueAndRedExchanged)
{
    // The flag is set before drawing because it decides the byte order while vertices are written.
    // Red, 255, then ends up in the third byte, and green stays in place.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    ParticleRenderer& r = Make(kLegacyBillboard);
    Put(r, {P(Vector3f(0, 0, 5))});
    const std::vector<LegacyParticleVertex> v = Draw(r);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].color[0], 0);
    EXPECT_EQ(v[0].color[1], 128);
    EXPECT_EQ(v[0].color[2], 255);
}

TEST_F(LegacyParticleRendererTest, TheFirstRotatedParticleSwitchesItAndAllLaterOnesToTheRotatedForm)
{
    // The flat mode shows the switch: its rotated form at angle 0 differs.
    ParticleRenderer& r = Make(kLegacyHorizontalBillboard);
    // All three share one position, so differences between the quads come from the angle and the
    // form alone. The first and third are equal particles yet give different corners.
    Put(r, {P(Vector3f(0, 0, 5)), P(Vector3f(0, 0, 5), 2.0f, Vector3f(0, 0, 0), 90.0f), P(Vector3f(0, 0, 5))});
    const std::vector<Quad> q = Quads(r);
    ASSERT_EQ(q.size(), 3u);
    ExpectQuad(q[0], {{{-1, 0, 4}, {1, 0, 4}, {1, 0, 6}, {-1, 0, 6}}}, "before");
    // 90 degrees: e1 = h B, e2 = -h A, B being view +z (world -z).
    ExpectQuad(q[1], {{{0, 0, 4}, {-1, 0, 5}, {0, 0, 6}, {1, 0, 5}}}, "rotated");
    // Angle 0 in the rotated form: e1 = h A, e2 = h B.
    ExpectQuad(q[2], {{{1, 0, 5}, {0, 0, 4}, {-1, 0, 5}, {0, 0, 6}}}, "after");

    // Billboards: the rotated form at angle 0 gives the same corners.
    ParticleRenderer& b = Make(kLegacyBillboard);
    Put(b, {P(Vector3f(0, 0, 5), 2.0f, Vector3f(0, 0, 0), 90.0f), P(Vector3f(0, 0, 5))});
    const std::vector<Quad> bq = Quads(b);
    ASSERT_EQ(bq.size(), 2u);
    // The first corner has moved from (-1, 1) to (1, 1), a clockwise turn with x to the right and
    // y up.
    ExpectQuad(bq[0], {{{1, 1, 5}, {1, -1, 5}, {-1, -1, 5}, {-1, 1, 5}}}, "billboard rotated");
    ExpectQuad(bq[1], {{{-1, 1, 5}, {1, 1, 5}, {1, -1, 5}, {-1, -1, 5}}}, "billboard after");
}

TEST_F(LegacyParticleRendererTest, SortedModeLeavesTheEmitterBackToFrontForTheCamera)
{
    ParticleRenderer& r = Make(kLegacySortedBillboard);
    const float depths[] = {3, 9, 6, 1, 9.5f, 2};
    std::vector<ScriptLegacyParticle> in;
    for (float z : depths)
        in.push_back(P(Vector3f(0, 0, z)));
    Put(r, in);
    const std::vector<Quad> q = Quads(r);
    const float expected[] = {9.5f, 9, 6, 3, 2, 1};
    ASSERT_EQ(q.size(), 6u);
    std::vector<ScriptLegacyParticle> after(6);
    // Rendering reorders the emitter's own particles, not just a list of indices, so they are read
    // back after the draw.
    EmitterOf(r).ReadParticles(after.data(), 0, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(after[i].position.z, expected[i]) << i;
        EXPECT_EQ(q[i].corner[0].z, expected[i]) << "drawn in the sorted order " << i;
    }
}

TEST_F(LegacyParticleRendererTest, ALargeSortUsesTheHeapAndStillSorts)
{
    ParticleRenderer& r = Make(kLegacySortedBillboard);
    std::vector<ScriptLegacyParticle> in;
    // 37 and 600 share no factor, so i * 37 % 600 takes each value from 0 to 599 once. The depths
    // are 1 to 600 in scrambled order, with no ties.
    for (int i = 0; i < 600; ++i)
        in.push_back(P(Vector3f(0, 0, float((i * 37) % 600) + 1.0f)));
    Put(r, in);
    ASSERT_EQ(Quads(r).size(), 600u);
    std::vector<ScriptLegacyParticle> after(600);
    EmitterOf(r).ReadParticles(after.data(), 0, 600);
    for (int i = 0; i + 1 < 600; ++i)
        ASSERT_GE(after[i].position.z, after[i + 1].position.z) << i;
}

TEST_F(LegacyParticleRendererTest, SizesAreLimitedByViewWidthAtDepthAndOrthographicIgnoresDepth)
{
    for (bool orthographic : {false, true})
    {
        Camera& camera = MakeCamera(orthographic);
        ParticleRenderer& r = Make(kLegacyBillboard);
        r.maxParticleSize = 0.1f;
        // Two particles are far larger than the limit and one is well below it. In perspective the
        // limit grows with depth, so at depth 100 it is ten times that at depth 10; in
        // orthographic view both get the same.
        Put(r, {P(Vector3f(0, 0, 10), 1000.0f), P(Vector3f(0, 0, 100), 1000.0f), P(Vector3f(0, 0, 100), 0.5f)});
        const std::vector<Quad> q = Quads(r);
        ASSERT_EQ(q.size(), 3u);
        const float width = camera.CalculateFarPlaneWorldSpaceLength();
        for (int i = 0; i < 2; ++i)
        {
            const float depth = i == 0 ? 10.0f : 100.0f;
            const float limit = orthographic ? width * 0.1f : depth * width * 0.1f / camera.GetFar();
            // Corners 0 and 1 are the ends of the top edge, so their x distance is the drawn size.
            EXPECT_NEAR(q[i].corner[1].x - q[i].corner[0].x, limit, limit * 1e-5f) << orthographic << " " << i;
        }
        EXPECT_NEAR(q[2].corner[1].x - q[2].corner[0].x, 0.5f, 1e-6f) << "small particles keep their size";
        DestroyObjectHighLevel(r.GetGameObjectPtr(), true);
        // The camera is taken out of use before it is destroyed, so the render manager keeps no
        // pointer to it, and the next pass makes its own.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyObjectHighLevel(m_Camera->GetGameObjectPtr(), true);
        m_Camera = nullptr;
    }
}

TEST_F(LegacyParticleRendererTest, SheetFramesFollowLifeAndCycles)
{
    ParticleRenderer& r = Make(kLegacyBillboard);
    r.SetUVAnimationXTile(2);
    r.SetUVAnimationYTile(2);
    // The frame is the whole part of (1 - life) * cycles * 4, wrapped to the four frames; x and y
    // are that frame's lower left corner. For life 1e-9, 1 - life rounds to 1 in single precision,
    // which would give 4 and wrap to frame 0, yet the last frame is expected.
    const struct
    {
        float cycles, life;
        float x, y;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 0.5f},  // birth: frame 0
        {1.0f, 0.3f, 0.0f, 0.0f},  // 0.7 of 4 frames: frame 2
        {2.0f, 0.3f, 0.5f, 0.5f},  // 0.7 of 8: frame 5, that is 1
        {2.0f, 0.5f, 0.0f, 0.5f},  // 0.5 of 8: frame 4 wraps to 0
        {1.0f, 1e-9f, 0.5f, 0.0f}, // just before death: the last frame
        {1.0f, 2.0f, 0.0f, 0.5f},  // life above 1 counts as birth
    };
    for (const auto& c : cases)
    {
        r.SetUVAnimationCycles(c.cycles);
        ScriptLegacyParticle p = P(Vector3f(0, 0, 5));
        p.startEnergy = 1.0f;
        p.energy = c.life;
        Put(r, {p});
        const std::vector<LegacyParticleVertex> v = Draw(r);
        ASSERT_EQ(v.size(), 4u);
        // Vertex 3 carries the frame's lower left corner and vertex 1 the opposite one, half a
        // texture further both ways.
        EXPECT_FLOAT_EQ(v[3].uv[0], c.x) << c.cycles << " " << c.life;
        EXPECT_FLOAT_EQ(v[3].uv[1], c.y) << c.cycles << " " << c.life;
        EXPECT_FLOAT_EQ(v[1].uv[0], c.x + 0.5f);
        EXPECT_FLOAT_EQ(v[1].uv[1], c.y + 0.5f);
    }
    // Unchecked stored cycles: negative and NaN stay on the first frame,
    // a huge count still lands on one of the four.
    for (float cycles : {-5.0f, kNaN, 1e30f})
    {
        // This way in skips the repair that SetUVAnimationCycles makes, so drawing itself has to
        // cope with such values. With 1e30 cycles the frame number is far beyond an int and must
        // be wrapped before it can index the table.
        r.SetStoredUVAnimation(2, 2, cycles);
        ScriptLegacyParticle p = P(Vector3f(0, 0, 5));
        p.energy = 0.3f;
        Put(r, {p});
        const std::vector<LegacyParticleVertex> v = Draw(r);
        ASSERT_EQ(v.size(), 4u);
        if (cycles < 1e30f)
        {
            EXPECT_EQ(v[3].uv[0], 0.0f) << cycles;
            EXPECT_EQ(v[3].uv[1], 0.5f) << cycles;
        }
        EXPECT_TRUE(v[3].uv[0] == 0.0f || v[3].uv[0] == 0.5f) << cycles;
        EXPECT_TRUE(v[3].uv[1] == 0.0f || v[3].uv[1] == 0.5f) << cycles;
    }
}

TEST_F(LegacyParticleRendererTest, LocalSpaceDrawsInTheTransformsFrameWithItsWorldMatrix)
{
    ParticleRenderer& r = Make(kLegacyBillboard, false, Vector3f(0, 0, 5));
    Put(r, {P(Vector3f(1, 2, 0))});
    const std::vector<Quad> q = Quads(r);
    ASSERT_EQ(q.size(), 1u);
    // The corners stay relative to the transform, with z 0; the offset of 5 reaches the device
    // through the world matrix instead.
    ExpectQuad(q[0], {{{0, 3, 0}, {2, 3, 0}, {2, 1, 0}, {0, 1, 0}}}, "local");
    EXPECT_EQ(m_Device.GetWorldMatrix().GetPosition(), Vector3f(0, 0, 5));

    // The object stands at the same place as before, so a world matrix at the origin shows that
    // the transform is not applied to world-space particles a second time.
    ParticleRenderer& w = Make(kLegacyBillboard, true, Vector3f(0, 0, 5));
    Put(w, {P(Vector3f(1, 2, 5))});
    ASSERT_EQ(Quads(w).size(), 1u);
    EXPECT_EQ(m_Device.GetWorldMatrix().GetPosition(), Vector3f(0, 0, 0)) << "world space draws with the identity";
}

TEST_F(LegacyParticleRendererTest, NothingIsDrawnWithoutParticlesOrAChunk)
{
    ParticleRenderer& r = Make(kLegacyBillboard);
    EXPECT_TRUE(Draw(r).empty());
    EXPECT_TRUE(ChunkLines().empty());
    r.UpdateRenderer();
    EXPECT_FALSE(r.GetVisible());
    Put(r, {P(Vector3f(0, 0, 5))});
    r.UpdateRenderer();
    EXPECT_TRUE(r.GetVisible());
    static_cast<RecordingDynamicVBO&>(m_Device.GetDynamicVBO()).m_FailChunks = true;
    m_Device.ClearLog();
    // Render is called directly because Draw would find the GetChunk line and go on to read vertex
    // memory. With no chunk granted, neither a release nor a draw may follow.
    r.Render(0, m_Channels);
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{"GetChunk stride=36 vertices=4 indices=0 mode=2"}));
    static_cast<RecordingDynamicVBO&>(m_Device.GetDynamicVBO()).m_FailChunks = false;
    EmitterOf(r).ClearParticles();
    r.UpdateRenderer();
    EXPECT_FALSE(r.GetVisible());
}

TEST_F(LegacyParticleRendererTest, BoundsArePaddedByTheLargestParticleAndIncludeBackwardTails)
{
    // Half the diagonal of a square of size 0.5, about 0.354. A billboard turned to any angle
    // stays within that distance of its centre.
    const float pad = 0.5f * 0.70710677f;
    {
        ParticleRenderer& r = Make(kLegacyBillboard, true, Vector3f(10, 0, 0));
        Put(r, {P(Vector3f(0, 0, 0)), P(Vector3f(2, 4, 0))});
        // The padding follows this value and not the particles themselves, which have size 2.
        EmitterOf(r).GetPrivateInfo().maxParticleSize = 0.5f;
        r.BoundsChanged();
        AABB world, local;
        // The qualified call picks the base class version, so the boxes checked are those
        // BoundsChanged left there.
        r.BaseRenderer::GetWorldAABB(world);
        r.BaseRenderer::GetLocalAABB(local);
        ExpectNear3(world.GetCenter(), Vector3f(1, 2, 0), "world centre");
        EXPECT_NEAR(world.GetExtent().x, 1.0f + pad, 1e-6f);
        EXPECT_NEAR(world.GetExtent().z, pad, 1e-6f);
        // The local box is the world box brought into the transform's frame.
        ExpectNear3(local.GetCenter(), Vector3f(-9, 2, 0), "local centre");
    }
    {
        ParticleRenderer& r = Make(kLegacyStretchedBackward, false, Vector3f(10, 0, 0));
        // Speed 1, size 1: the tail 2 behind.
        Put(r, {P(Vector3f(0, 0, 0), 1.0f, Vector3f(1, 0, 0))});
        // With no padding the box is the tail alone: it runs from x 0 back to -2, giving centre -1
        // and extent 1 in local space. The transform at x 10 moves the world centre to 9.
        EmitterOf(r).GetPrivateInfo().maxParticleSize = 0.0f;
        r.BoundsChanged();
        AABB world, local;
        r.BaseRenderer::GetWorldAABB(world);
        r.BaseRenderer::GetLocalAABB(local);
        ExpectNear3(local.GetCenter(), Vector3f(-1, 0, 0), "tail centre");
        ExpectNear3(local.GetExtent(), Vector3f(1, 0, 0), "tail extent");
        ExpectNear3(world.GetCenter(), Vector3f(9, 0, 0), "tail world centre");
    }
}
} // namespace legacyrenderertest
