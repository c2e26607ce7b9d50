// Drawing particle renderers on the recording device: the chunks a system
// and a run of renderers take, the bytes written, and the group of a
// renderer with a renderer-less child.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Particles/ParticleQuads.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Each test starts from an empty object model and its own recording device, which keeps every
// chunk call as a text line. Tests therefore compare strings instead of pixels. The device is
// installed globally but lives in the fixture, so it must be uninstalled before the fixture goes.
class ParticleSystemDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        // The class lists come before any object is made, because Make adds its components by
        // class ID.
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticleSystemModuleClasses});
        InitializeManagerContext();
        SetupParticleSystemModule();
        SetGfxDevice(&m_Device);
        // The camera at the origin without rotation: its view flips z.
        Matrix4x4f view;
        view.SetIdentity();
        // With z negated and no rotation, a billboard's right and up stay on the world's x and y.
        // The quad test relies on this when it expects corners at plain x and y offsets.
        view.Get(2, 2) = -1.0f;
        m_Device.SetViewMatrix(view);
        m_Channels.sourceMap = kParticleVertexChannels;
    }
    void TearDown() override
    {
        // Jobs may still hold particle data, so they are finished before the module and the scene
        // are taken down.
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        ResetScene();
        ReleaseRenderManager();
        SetGfxDevice(nullptr);
    }

    // Builds a system whose particles are fully known: they are written as records, not emitted.
    // They lie on a grid 100 wide, so particle 250 sits at (50, 2, z) and particle 0 at (0, 0, z).
    // The game object owns the returned system; a test that loops over cases destroys that object
    // itself.
    ParticleSystem& Make(const char* name, Transform* parent, bool withRenderer, size_t particles, float z = 5.0f)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        // Adding the component may already have started it, so it is stopped and emptied before
        // the records go in.
        system->Stop();
        system->Clear(false);
        // The renderer arrives with the system as a required component. A system without one is
        // made by destroying that renderer again.
        if (!withRenderer)
            DestroyObjectHighLevel(go->QueryComponent<ParticleSystemRenderer>(), true);
        std::vector<ScriptParticle> records(particles);
        for (size_t i = 0; i < particles; ++i)
        {
            ScriptParticle& p = records[i];
            p = ScriptParticle{};
            p.position = Vector3f(float(i % 100), float(i / 100), z);
            p.size = 1.0f;
            // Red, green and blue all differ, so a swap of two channels cannot go unnoticed.
            p.color = ColorRGBA32(200, 100, 50, 255);
            p.lifetime = 5.0f;
            p.startLifetime = 5.0f;
        }
        system->SetParticles(records.data(), records.size());
        return *system;
    }

    // Dereferences the lookup directly, so it may only be given a system made with a renderer.
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    }

    // The chunk lines of the log.
    std::vector<std::string> ChunkLines() const
    {
        std::vector<std::string> out;
        // A search with rfind from position 0 can match only at the start, which makes it a prefix
        // test. The lines keep their log order, so a comparison checks the sequence of calls as
        // well as their sizes.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("GetChunk", 0) == 0 || line.rfind("ReleaseChunk", 0) == 0 || line.rfind("DrawChunk", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The count is in vertices, four to a particle, and a particle chunk asks for no indices.
    static std::string Get(unsigned vertices) { return "GetChunk stride=52 vertices=" + std::to_string(vertices) + " indices=0 mode=2"; }
    static std::string Release(unsigned vertices) { return "ReleaseChunk vertices=" + std::to_string(vertices) + " indices=0"; }
    // The recorded draw line carries zeros whatever the chunk's size. It shows only that a draw
    // took place; sizes are checked on the get and release lines.
    static std::string Draw() { return "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"; }

    RecordingDynamicVBO& Vbo() { return static_cast<RecordingDynamicVBO&>(m_Device.GetDynamicVBO()); }

    RecordingGfxDevice m_Device;
    ChannelAssigns m_Channels;
};

TEST_F(ParticleSystemDrawTest, ASystemDrawsInChunksOfAtMost5333Particles)
{
    struct Case
    {
        size_t particles;
        std::vector<std::string> lines;
    };
    // The cases sit on both sides of the limit. 5333 particles × 4 give 21332 vertices and fill
    // one chunk; 5334 leave one particle over, which takes a second chunk of 4 vertices.
    const Case cases[] = {
        {1, {Get(4), Release(4), Draw()}},
        {5333, {Get(21332), Release(21332), Draw()}},
        {5334, {Get(21332), Release(21332), Draw(), Get(4), Release(4), Draw()}},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Make("System", nullptr, true, c.particles);
        // Cleared after the system is built, so that the log holds this draw alone.
        m_Device.ClearLog();
        RendererOf(system).Render(0, m_Channels);
        EXPECT_EQ(ChunkLines(), c.lines) << c.particles;
        DestroyObjectHighLevel(system.GetGameObjectPtr(), true);
    }
}

// 6000 particles would need two chunks. When the first is refused, its request is still logged,
// but no release, no draw and no request for the remaining 667 particles may follow.
TEST_F(ParticleSystemDrawTest, ARefusedChunkEndsTheDraw)
{
    ParticleSystem& system = Make("System", nullptr, true, 6000);
    m_Device.ClearLog();
    Vbo().m_FailChunks = true;
    RendererOf(system).Render(0, m_Channels);
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{Get(21332)}));
    Vbo().m_FailChunks = false;
}

// 3000 and 3000 do not fit one chunk together; 6000 draws alone in two.
TEST_F(ParticleSystemDrawTest, RenderMultipleBatchesRunsThatFitOneChunk)
{
    struct Case
    {
        std::vector<size_t> counts;
        std::vector<std::string> lines;
    };
    // The limit applies to the sum of a run. 1000 + 2000 + 2333 is exactly 5333 and shares one
    // chunk, while 5000 + 400 is 67 too many and splits into 20000 and 1600 vertices. The 6000 of
    // the first case leave 667 for their second chunk, hence 2668.
    const Case cases[] = {
        {{3000, 3000, 6000},
         {Get(12000), Release(12000), Draw(), Get(12000), Release(12000), Draw(), Get(21332), Release(21332), Draw(), Get(2668),
          Release(2668), Draw()}},
        {{1000, 2000, 2333}, {Get(21332), Release(21332), Draw()}},
        {{5000, 400}, {Get(20000), Release(20000), Draw(), Get(1600), Release(1600), Draw()}},
    };
    for (const Case& c : cases)
    {
        std::vector<ParticleSystem*> systems;
        std::vector<RenderMultipleMeshItem> items;
        for (size_t count : c.counts)
        {
            systems.push_back(&Make("System", nullptr, true, count));
            RenderMultipleMeshItem item;
            item.renderer = RendererOf(*systems.back()).GetDrawUtilRenderer();
            items.push_back(item);
        }
        RenderMultipleMeshData data;
        // The data only points into the vector, so the pointer is taken after the last push_back,
        // which could have moved the storage.
        data.items = items.data();
        data.count = int(items.size());
        m_Device.ClearLog();
        // The first renderer receives the call and is also the first item. Its particles must be
        // counted once, or the 5333 case would overflow its chunk.
        RendererOf(*systems[0]).RenderMultiple(data, m_Channels);
        EXPECT_EQ(ChunkLines(), c.lines) << c.counts.size();
        for (ParticleSystem* s : systems)
            DestroyObjectHighLevel(s->GetGameObjectPtr(), true);
    }
}

TEST_F(ParticleSystemDrawTest, TheChunkHoldsTheQuadOfEachParticleInTheDeviceColourOrder)
{
    ParticleSystem& system = Make("System", nullptr, true, 1);
    for (bool swizzle : {false, true})
    {
        const bool saved = gGraphicsCaps.needsToSwizzleVertexColors;
        // The capability is global. It is put back right after the draw, before an assertion can
        // leave the test early.
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
        m_Device.ClearLog();
        RendererOf(system).Render(0, m_Channels);
        gGraphicsCaps.needsToSwizzleVertexColors = saved;
        const std::vector<uint8_t>& memory = Vbo().GetVertexMemory();
        ASSERT_GE(memory.size(), 4 * sizeof(ParticleVertex));
        ParticleVertex v[4];
        std::memcpy(v, memory.data(), sizeof(v));
        // The particle is at (0, 0, 5) with size 1, so each corner lies half a unit out, clockwise
        // from the top left.
        const Vector3f offsets[4] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(v[k].position.x, offsets[k].x, 1e-6f) << k;
            EXPECT_NEAR(v[k].position.y, offsets[k].y, 1e-6f) << k;
            EXPECT_NEAR(v[k].position.z, 5.0f, 1e-6f) << k;
            // Swizzling exchanges red and blue: 200, 100, 50 is stored as 50, 100, 200. Green and
            // alpha stay in place.
            EXPECT_EQ(v[k].color.r, swizzle ? 50 : 200) << k;
            EXPECT_EQ(v[k].color.g, 100) << k;
            EXPECT_EQ(v[k].color.b, swizzle ? 200 : 50) << k;
            EXPECT_EQ(v[k].color.a, 255) << k;
        }
    }
}

// A child system without a renderer is drawn in its parent's chunk, after
// the parent's particles; a child with its own renderer is not.
TEST_F(ParticleSystemDrawTest, RendererLessChildrenAreDrawnAfterTheParent)
{
    // Each system has its own depth, 5, 7 or 9, so a vertex's z tells whose particle it came from.
    ParticleSystem& root = Make("Root", nullptr, true, 2, 5.0f);
    Transform& rootT = *root.GetGameObjectPtr()->QueryComponentTransform();
    ParticleSystem& child = Make("Child", &rootT, false, 3, 7.0f);
    child.GetReadOnlyState().moveWithTransform = false;
    Make("Own", &rootT, true, 50, 9.0f);
    m_Device.ClearLog();
    RendererOf(root).Render(0, m_Channels);
    // (2 + 3) × 4 = 20 vertices. Had the child with its own renderer joined in, its 50 particles
    // would raise this to 220.
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{Get(20), Release(20), Draw()}));
    const std::vector<uint8_t>& memory = Vbo().GetVertexMemory();
    ASSERT_GE(memory.size(), 20 * sizeof(ParticleVertex));
    std::vector<ParticleVertex> v(20);
    std::memcpy(v.data(), memory.data(), 20 * sizeof(ParticleVertex));
    // The parent's two quads fill vertices 0 to 7 and the child's three fill 8 to 19.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(v[i].position.z, i < 8 ? 5.0f : 7.0f, 1e-5f) << i;
}
}

namespace
{
// Cameras draw while the frame's updates run on the workers: each draw
// waits for them before it reads a particle.
class ParticleSystemDrawJobsTest : public ParticleSystemDrawTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it registers the time manager's class, which the next line
        // produces by ID.
        ParticleSystemDrawTest::SetUp();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.02f);
        CreateJobQueue(4);
    }
    void TearDown() override
    {
        // The jobs are finished while the queue that runs them still exists. The sync in the base
        // then finds nothing in flight.
        ParticleSystem::SyncJobs();
        DestroyJobQueue();
        ParticleSystemDrawTest::TearDown();
    }

    TimeManager* m_Time = nullptr;
};

// Each system begins with 20 particles and gains about 2 a frame (100 × 0.02). None dies within
// the 0.1 s simulated, so no system is ever empty or near the chunk limit, and each draw takes
// exactly one chunk.
TEST_F(ParticleSystemDrawJobsTest, HundredSystemsDrawWhileTheNextUpdatesAreScheduled)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 100; ++i)
    {
        ParticleSystem& s = Make("System", nullptr, true, 20);
        s.GetInitialModule().GetLifeTimeCurve().SetScalar(10.0f);
        s.GetInitialModule().GetSpeedCurve().SetScalar(1.0f);
        s.GetEmissionModule().GetRate().SetScalar(100.0f);
        s.Play();
        systems.push_back(&s);
    }
    size_t drawn = 0;
    for (int frame = 0; frame < 5; ++frame)
    {
        ParticleSystem::BeginUpdateAll();
        m_Device.ClearLog();
        // These draws fall between the two halves of the frame, while the update is still in
        // flight.
        for (ParticleSystem* s : systems)
            RendererOf(*s).Render(0, m_Channels);
        for (const std::string& line : ChunkLines())
            drawn += line.rfind("DrawChunk", 0) == 0 ? 1 : 0;
        ParticleSystem::EndUpdateAll();
    }
    // Every system drew once a frame.
    EXPECT_EQ(drawn, 500u);
    EXPECT_GT(systems[0]->GetParticles().array_size(), 0u);
}
}
