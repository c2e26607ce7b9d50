// The particle system renderer component: its stored settings and their
// repairs, the mesh cache, the group's bounds and particle count, and the
// batching answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemSorting.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Builds small scenes of particle systems and checks what their renderers store, cache, measure
// and do when they go in and out of view. The base fixture makes stopped, empty systems, so a test
// can set counts and boxes by hand and compare exact sums. The culling fixture adds a renderer
// scene and a clock it moves itself, and calls the visibility callbacks directly. Jobs are synced
// before the particle module is cleaned up, and the module goes before the scene is reset.
constexpr float kRendererNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kRendererInf = std::numeric_limits<float>::infinity();

// Brings up the object model, the scene and the particle module for each test. Tests that leave
// their objects behind rely on ResetScene in TearDown.
class ParticleSystemRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The renderer update lists belong to the main thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_TimeManager, &RegisterParticleSystemModuleClasses});
        InitializeManagerContext();
        SetupParticleSystemModule();
    }
    void TearDown() override
    {
        // Updates still running work on the systems' data, so they are waited for before the
        // module and the scene go away.
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        ResetScene();
    }

    // A stopped, empty system; withRenderer false removes the renderer that
    // adding the system brings.
    static ParticleSystem& Make(const char* name, Transform* parent, bool withRenderer)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        system->Stop();
        system->Clear(false);
        auto* renderer = go->QueryComponent<ParticleSystemRenderer>();
        EXPECT_NE(renderer, nullptr);
        if (!withRenderer && renderer != nullptr)
            DestroyObjectHighLevel(renderer, true);
        return *system;
    }

    static Transform& TransformOf(ParticleSystem& system) { return *system.GetGameObjectPtr()->QueryComponentTransform(); }

    static Velka::GameObject& Plain(const char* name, Transform* parent)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetParent(parent);
        return *go;
    }

    // Sets the number of particles and the box separately and writes no positions, so it suits
    // checks of counts and stored boxes, not of particles inside them.
    static void Fill(ParticleSystem& system, size_t n, const Vector3f& min, const Vector3f& max)
    {
        ASSERT_TRUE(system.GetParticles().Resize(n));
        system.GetState().bounds = MinMaxAABB(min, max);
    }

    // Takes one index list per sub-mesh, all with the same topology. The mesh has six vertices, so
    // indices run from 0 to 5; the caller gets the raw pointer.
    static Mesh* MakeMesh(const std::vector<std::vector<uint16_t>>& subMeshes, GfxPrimitiveType topology = kPrimitiveTriangles)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};
        mesh->SetVertices(vertices, 6);
        mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t s = 0; s < subMeshes.size(); ++s)
            mesh->SetIndices(subMeshes[s].data(), uint32_t(subMeshes[s].size()), uint32_t(s), topology);
        return mesh;
    }
};

TEST_F(ParticleSystemRendererTest, ResetGivesTheDefaultsAndCheckConsistencyRepairsTheLimitAndTheBend)
{
    ParticleSystem& system = Make("System", nullptr, true);
    auto& r = *system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    EXPECT_EQ(r.GetRendererType(), kRendererParticleSystem);
    r.SetRenderMode(3);
    r.SetSortMode(2);
    r.SetMeshReference(2, PPtr<Mesh>(MakeMesh({{0, 1, 2}})));
    r.SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    r.Reset();
    const ParticleSystemRendererData& d = r.GetData();
    EXPECT_EQ(d.renderMode, 0);
    EXPECT_EQ(d.sortMode, 0);
    EXPECT_EQ(d.maxParticleSize, 0.5f);
    EXPECT_EQ(d.lengthScale, 2.0f);
    EXPECT_EQ(d.velocityScale, 0.0f);
    EXPECT_EQ(d.cameraVelocityScale, 0.0f);
    EXPECT_EQ(d.sortingFudge, 0.0f);
    EXPECT_EQ(d.normalDirection, 1.0f);
    for (int k = 0; k < ParticleSystemRenderer::kMaxNumParticleMeshes; ++k)
        EXPECT_EQ(r.GetMeshReference(k).GetInstanceID(), 0);
    EXPECT_EQ(r.GetLocalAABB().GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(r.GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));

    // The one stored value goes through both repairs: the largest size is bounded below by 0, the
    // bend is held between 0 and 1. So 1.5 stays 1.5 as a size and becomes 1 as a bend, and -0.2
    // becomes 0 in both.
    struct Case
    {
        float stored;
        float maxSize;
        float normal;
    };
    const Case cases[] = {{-1.0f, 0.0f, 0.0f}, {1.5f, 1.5f, 1.0f}, {-0.2f, 0.0f, 0.0f}, {0.3f, 0.3f, 0.3f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(SanitizeMaxParticleSize(c.stored), c.maxSize) << c.stored;
        EXPECT_EQ(SanitizeNormalDirection(c.stored), c.normal) << c.stored;
    }
    // The two repairs treat NaN differently: as a size it becomes 0, as a bend it passes through
    // as NaN.
    EXPECT_EQ(SanitizeMaxParticleSize(kRendererNaN), 0.0f);
    EXPECT_TRUE(std::isnan(SanitizeNormalDirection(kRendererNaN)));
    r.SetNormalDirection(1.5f);
    r.CheckConsistency();
    EXPECT_EQ(r.GetData().normalDirection, 1.0f);
}

// Stored unchecked, these values went straight into quad sizes.
TEST_F(ParticleSystemRendererTest, ScriptSettersRepairWhatWouldMakeBadQuads)
{
    ParticleSystem& system = Make("System", nullptr, true);
    auto& r = *system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    struct Case
    {
        float value;
        float maxSize, length, velocity, camera;
    };
    // NaN and plus infinity give the defaults that Reset sets, 0.5, 2, 0 and 0, while negative
    // values, minus infinity included, give 0. The order matters: the renderer is shared by the
    // cases, and plus infinity comes after -3 has left zeros, so 0.5 and 2 show a return to the
    // default and not the old value being kept.
    const Case cases[] = {
        {kRendererNaN, 0.5f, 2.0f, 0.0f, 0.0f},  {-3.0f, 0.0f, 0.0f, 0.0f, 0.0f},     {kRendererInf, 0.5f, 2.0f, 0.0f, 0.0f},
        {-kRendererInf, 0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
    };
    for (const Case& c : cases)
    {
        r.SetMaxParticleSize(c.value);
        r.SetLengthScale(c.value);
        r.SetVelocityScale(c.value);
        r.SetCameraVelocityScale(c.value);
        EXPECT_EQ(r.GetMaxParticleSize(), c.maxSize) << c.value;
        EXPECT_EQ(r.GetLengthScale(), c.length) << c.value;
        EXPECT_EQ(r.GetVelocityScale(), c.velocity) << c.value;
        EXPECT_EQ(r.GetCameraVelocityScale(), c.camera) << c.value;
    }
}

TEST_F(ParticleSystemRendererTest, AllowsBatchingExceptInMeshMode)
{
    ParticleSystem& system = Make("System", nullptr, true);
    auto& r = *system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    for (int mode = 0; mode <= 5; ++mode)
    {
        r.SetRenderMode(mode);
        EXPECT_EQ(r.AllowsBatching(), mode != kParticleRenderMesh) << mode;
    }
}

TEST_F(ParticleSystemRendererTest, MeshCacheCompactsAcceptedMeshesAndTurnsStripsIntoLists)
{
    ParticleSystem& system = Make("System", nullptr, true);
    auto& r = *system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    Mesh* twoSubMeshes = MakeMesh({{0, 1, 2}, {1, 3, 2}});
    Mesh* strip = MakeMesh({{0, 1, 2, 3, 4, 5}}, kPrimitiveTriangleStrip);
    Mesh* list = MakeMesh({{0, 1, 2, 1, 3, 2}});
    // Makes sure the mesh really kept its strip; otherwise the converted list below would prove
    // nothing.
    ASSERT_EQ(strip->GetSubMeshFast(0).topology, kPrimitiveTriangleStrip);

    // Slot 0 empty, slot 1 two sub-meshes, then a strip and a list.
    r.SetMeshReference(0, PPtr<Mesh>());
    r.SetMeshReference(1, PPtr<Mesh>(twoSubMeshes));
    r.SetMeshReference(2, PPtr<Mesh>(strip));
    r.SetMeshReference(3, PPtr<Mesh>(list));
    // Of the four slots two pass: slot 0 is empty and slot 1 has two sub-meshes, so slot 2 moves
    // to cache index 0 and slot 3 to index 1, in slot order.
    r.UpdateCachedMeshes();
    EXPECT_EQ(r.GetMeshCount(), 2);
    EXPECT_EQ(r.GetCachedMesh(0), strip);
    EXPECT_EQ(r.GetCachedMesh(1), list);
    EXPECT_EQ(r.GetCachedMesh(2), nullptr);
    EXPECT_EQ(r.GetCachedMesh(3), nullptr);
    // A strip of 6 indices holds 4 triangles, which are 12 list indices. Every second triangle
    // swaps its first two indices to keep the winding: 0 1 2, then 2 1 3 instead of 1 2 3, then 2
    // 3 4, then 4 3 5.
    const dynamic_array<uint16_t>& destripped = r.GetCachedMeshIndices(0);
    EXPECT_EQ(std::vector<uint16_t>(destripped.begin(), destripped.end()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
    const dynamic_array<uint16_t>& copied = r.GetCachedMeshIndices(1);
    EXPECT_EQ(std::vector<uint16_t>(copied.begin(), copied.end()), (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));

    // Deleting the first cached mesh only clears its slot.
    DestroyObjectHighLevel(strip, true);
    // Until the next rebuild the count says how many meshes remain and not where: it is 1 while
    // the remaining mesh sits at index 1.
    EXPECT_EQ(r.GetCachedMesh(0), nullptr);
    EXPECT_EQ(r.GetCachedMesh(1), list);
    EXPECT_EQ(r.GetMeshCount(), 1);
    // A rebuild compacts again; the deleted mesh is gone.
    r.UpdateCachedMeshes();
    EXPECT_EQ(r.GetCachedMesh(0), list);
    EXPECT_EQ(r.GetMeshCount(), 1);
}

TEST_F(ParticleSystemRendererTest, GroupCountAndBoundsFollowTheChildRules)
{
    ParticleSystem& root = Make("Root", nullptr, true);
    Transform& rootT = TransformOf(root);
    ParticleSystem& own = Make("OwnRenderer", &rootT, true);
    ParticleSystem& child = Make("Child", &rootT, false);
    ParticleSystem& grandchild = Make("Grandchild", &TransformOf(child), false);
    Velka::GameObject& plain = Plain("NoSystem", &rootT);
    // Also without a renderer, but its parent object has no system, which ends the walk before it
    // is reached.
    ParticleSystem& hidden = Make("BelowNoSystem", plain.QueryComponentTransform(), false);

    // The numbers tell the members apart: the expected 14 would be 44 with the child that has its
    // own renderer and 514 with the hidden one. Their boxes lie far out along x, at -100 and 201,
    // so either would show in the union as well.
    Fill(root, 2, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Fill(own, 30, Vector3f(-100, 0, 0), Vector3f(-99, 1, 1));
    Fill(child, 4, Vector3f(0, 5, 0), Vector3f(1, 6, 1));
    Fill(grandchild, 8, Vector3f(0, 0, -7), Vector3f(1, 1, 1));
    Fill(hidden, 500, Vector3f(200, 0, 0), Vector3f(201, 1, 1));

    size_t count = 0;
    CountRenderedParticles(count, root, true);
    EXPECT_EQ(count, 2u + 4u + 8u);
    // The child with its own renderer counts itself alone.
    count = 0;
    CountRenderedParticles(count, own, true);
    EXPECT_EQ(count, 30u);

    MinMaxAABB box;
    CombineParticleSystemBounds(root, box, true);
    EXPECT_EQ(box.GetMin(), Vector3f(0, 0, -7));
    EXPECT_EQ(box.GetMax(), Vector3f(1, 6, 1));
}

// World-space particles are brought into the renderer's frame: a quarter
// turn about y and a move, the scale left out.
TEST_F(ParticleSystemRendererTest, WorldSpaceBoundsComeIntoTheRendererFrameAndUpdatesHandThemOver)
{
    ParticleSystem& root = Make("Root", nullptr, true);
    Transform& t = TransformOf(root);
    t.SetPosition(Vector3f(10, 0, 0));
    t.SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    t.SetLocalScale(Vector3f(3, 3, 3));
    root.GetReadOnlyState().moveWithTransform = false;
    Fill(root, 1, Vector3f(10, 0, 1), Vector3f(12, 2, 3));

    // Taking off the position leaves x 0 to 2 and z 1 to 3. Undoing the quarter turn makes local x
    // the negated world z, -3 to -1, and local z the world x, 0 to 2. Dividing by the scale of 3
    // as well would give -1 for the low x.
    MinMaxAABB box;
    CombineParticleSystemBounds(root, box, true);
    const Vector3f expectMin(-3, 0, 0), expectMax(-1, 2, 2);
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(box.GetMin()[a], expectMin[a], 1e-5f) << a;
        EXPECT_NEAR(box.GetMax()[a], expectMax[a], 1e-5f) << a;
    }

    // An update ends with the same box stored on the renderer; turning it
    // back without the scale gives the particles' world box.
    auto& r = *root.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    // The box was stored without the scale, so it takes the matching GetWorldAABBNoScale to undo
    // it: the centre returns to 11, 1, 2 and the half size to 1, where applying the scale would
    // give 3.
    root.FinishUpdate();
    const AABB world = r.GetWorldAABBNoScale();
    EXPECT_NEAR(world.GetCenter().x, 11.0f, 1e-5f);
    EXPECT_NEAR(world.GetCenter().y, 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetCenter().z, 2.0f, 1e-5f);
    EXPECT_NEAR(world.GetExtent().x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetExtent().z, 1.0f, 1e-5f);
}
// The drawing sort permutes the system's own storage: scripts read the
// particles in the drawn order afterwards.
TEST_F(ParticleSystemRendererTest, ScriptsReadTheParticlesInTheSortedOrder)
{
    ParticleSystem& system = Make("System", nullptr, true);
    const float z[] = {1, 5, -2, 3};
    std::vector<ScriptParticle> records(4);
    for (int i = 0; i < 4; ++i)
    {
        ScriptParticle& p = records[size_t(i)];
        p = ScriptParticle{};
        p.position = Vector3f(float(i), 0, z[i]);
        p.size = 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
        p.lifetime = 5.0f;
        p.startLifetime = 5.0f;
        p.axisOfRotation = Vector3f(0, 1, 0);
    }
    system.SetParticles(records.data(), records.size());
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetIdentity();
    // With the z axis negated the camera at the origin looks along +z, so a larger z is farther
    // away.
    cameraToWorld.Get(2, 2) = -1.0f;
    // Sorts the storage GetParticles refers to, farthest first. The key is the signed depth along
    // the view: by plain distance the particle at z -2, x 2 would come before the one at z 1, x 0.
    SortParticles(cameraToWorld, system.GetParticles(), kParticleSortDistance, nullptr, false);
    std::vector<ScriptParticle> read(4);
    system.GetParticles(read.data(), read.size());
    const float expectedZ[] = {5, 3, 1, -2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read[size_t(i)].position.z, expectedZ[i]) << i;
}
}

namespace
{
// Invisible systems drop their particles while the world plays and are
// simulated up to the present when seen again.
class ParticleCullingTest : public ParticleSystemRendererTest
{
protected:
    void SetUp() override
    {
        ParticleSystemRendererTest::SetUp();
        CreateRendererScene();
        Renderer::UpdateAllRenderersInternal(true);
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        // A start other than 0 makes a recorded cull time distinguishable from a field that was
        // never set.
        SetNow(10.0);
    }
    void TearDown() override
    {
        // The opposite order to SetUp: the objects go first, while the renderer scene their
        // renderers joined still exists.
        ParticleSystemRendererTest::TearDown();
        DestroyRendererScene();
    }

    void SetNow(double seconds) { TimeManagerTestAccess::SetClocks(*m_Time, seconds, seconds, seconds, 1); }

    // A playing, emitting system whose renderer is in the culling scene.
    ParticleSystem& Playing(bool looping, int renderMode = kParticleRenderBillboard)
    {
        ParticleSystem& system = Make("System", nullptr, true);
        system.GetReadOnlyState().looping = looping;
        system.GetReadOnlyState().lengthInSec = 5.0f;
        system.GetInitialModule().GetLifeTimeCurve().SetScalar(5.0f);
        system.GetEmissionModule().GetRate().SetScalar(10.0f);
        RendererOf(system).SetRenderMode(renderMode);
        // Emitting by hand ends emission: play afterwards.
        system.Emit(3);
        system.Play();
        // FinishUpdate hands the renderer the box that UpdateBounds has just worked out. Neither
        // is a simulation step, so the three emitted particles are still the whole population when
        // a test starts.
        system.UpdateBounds();
        system.FinishUpdate();
        // Joining the scene may take more than one update; three tries bound the wait, and the
        // check below fails if they were not enough.
        for (int i = 0; i < 3 && !RendererOf(system).IsInScene(); ++i)
            Renderer::UpdateAllRenderersInternal(true);
        EXPECT_TRUE(RendererOf(system).IsInScene());
        EXPECT_GE(system.GetManagerIndex(), 0);
        return system;
    }
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system)
    {
        return *system.GetGameObjectPtr()->QueryComponent<ParticleSystemRenderer>();
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(ParticleCullingTest, AnInvisibleSystemDropsItsParticlesUnlessItCannotBeCulled)
{
    struct Case
    {
        const char* what;
        int renderMode;
        bool proceduralInvalid;
        bool culled;
    };
    const Case cases[] = {
        {"billboards", kParticleRenderBillboard, false, true},
        {"stretched quads need real velocities", kParticleRenderStretched, false, false},
        {"a script broke the procedural mode", kParticleRenderBillboard, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& system = Playing(true, c.renderMode);
        system.GetState().proceduralInvalid = c.proceduralInvalid;
        // Called directly, so no camera has to look away. A culled system gives up its particles
        // and its place in the manager's list; one that cannot be culled keeps its 3 particles and
        // stays listed.
        RendererOf(system).RendererBecameInvisible();
        EXPECT_FALSE(RendererOf(system).IsVisibleInScene());
        EXPECT_EQ(system.GetState().culled, c.culled);
        EXPECT_EQ(system.GetParticles().array_size(), c.culled ? 0u : 3u);
        EXPECT_EQ(system.GetManagerIndex() < 0, c.culled);
        if (c.culled)
        {
            EXPECT_EQ(system.GetState().cullTime, 10.0);
            // Culling leaves the playing flag set, so a negative manager index does not mean that
            // playback has ended.
            EXPECT_TRUE(system.GetState().playing);
            // Playing again while out of sight keeps it culled and unlisted.
            system.Play();
            EXPECT_LT(system.GetManagerIndex(), 0);
        }
        DestroyObjectHighLevel(system.GetGameObjectPtr(), true);
    }
}

TEST_F(ParticleCullingTest, ARendererLeavingTheSceneDoesNotCullItsSystem)
{
    ParticleSystem& system = Playing(true);
    RendererOf(system).RendererBecameVisible();
    // Disabling takes the renderer out of the scene, which is not the same as going out of sight:
    // the system is not culled and keeps its 3 particles.
    RendererOf(system).SetEnabled(false);
    EXPECT_FALSE(RendererOf(system).IsInScene());
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_EQ(system.GetParticles().array_size(), 3u);
}

TEST_F(ParticleCullingTest, SeenAgainASystemCatchesUpOrEndsWhenItWouldHaveFinished)
{
    {
        SCOPED_TRACE("looping: simulated for the time it was out of sight, then playing");
        ParticleSystem& system = Playing(true);
        RendererOf(system).RendererBecameInvisible();
        ASSERT_TRUE(system.GetState().culled);
        SetNow(12.0);
        RendererOf(system).RendererBecameVisible();
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_TRUE(system.GetState().playing);
        EXPECT_GE(system.GetManagerIndex(), 0);
        EXPECT_NEAR(system.GetState().t, 2.0f, 0.05f);
        // Two seconds at 10 a second, none of them old enough to die.
        EXPECT_NEAR(float(system.GetParticles().array_size()), 20.0f, 1.0f);
        DestroyObjectHighLevel(system.GetGameObjectPtr(), true);
    }
    {
        SCOPED_TRACE("not looping, past its duration and lifetime: stopped and empty");
        // The first half moved the clock to 12, so it is put back before this system is culled.
        SetNow(10.0);
        ParticleSystem& system = Playing(false);
        RendererOf(system).RendererBecameInvisible();
        ASSERT_TRUE(system.GetState().culled);
        // Eleven seconds out of sight exceed the 5 s duration plus the 5 s lifetime, so even a
        // particle born at the very end would be dead.
        SetNow(21.0);
        RendererOf(system).RendererBecameVisible();
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_FALSE(system.GetState().playing);
        EXPECT_TRUE(system.GetState().stopped);
        EXPECT_EQ(system.GetParticles().array_size(), 0u);
        EXPECT_LT(system.GetManagerIndex(), 0);
    }
}
}
