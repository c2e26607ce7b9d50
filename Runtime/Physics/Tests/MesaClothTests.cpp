// A cloth-driven skinned quad on the OpenGL core device through EGL: the
// physics manager's cloth step skins it, simulates it and uploads the
// written-back particles, so the vertex buffer the renderer draws from
// holds the hanging shape, read back from the driver, and the renderer's
// bounds follow the cloth down.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSkinningTest.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Fixtures/PhysicsFixtures.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/Tests/ClothWorldTestSupport.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace mesacloth
{
constexpr int kSide = 8;
constexpr float kSpacing = 0.1f;
constexpr int kStride = 24; // position and normal

class MesaClothTest : public ClothWorldTest
{
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "2", 1);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_Device = CreateMesaDeviceGLES();
        ASSERT_NE(nullptr, m_Device) << "EGL with Mesa must start for this test";
        SetGfxDevice(m_Device);
        GetVertexFormatCache().ClearDeclarations();
        ResetObjectModel();
        ASSERT_NO_FATAL_FAILURE(StartClothWorld());
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // Renderers give their buffers back while the device lives.
        StopClothWorld();
        GetVertexFormatCache().ClearDeclarations();
        SetGfxDevice(nullptr);
        DestroyMesaDeviceGLES(m_Device);
    }

    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(MesaClothTest, TheDrawnVertexBufferHoldsTheHangingClothAndTheBoundsFollowIt)
{
    Velka::GameObject* go = CreateGameObject("ClothQuad", "Transform", nullptr);
    // Away from the origin, so bounds taken in the wrong space show.
    go->QueryComponentTransform()->SetPosition(Vector3f(2, 3, -1));
    VelkaStr error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    renderer->SetMesh(MakeClothQuadMesh(kSide, kSpacing));
    auto* cloth = static_cast<Cloth*>(AddComponentWithRequirements(*go, CLASS_ID(Cloth), nullptr, &error));
    ASSERT_NE(cloth, nullptr) << error;
    dynamic_array<ClothConstrainCoefficients> c = cloth->GetCoefficients();
    ASSERT_EQ(c.size(), size_t(kSide * kSide));
    for (size_t k = 0; k < c.size(); ++k)
        if (std::fabs(cloth->GetVertices()[k].z) < 1e-6f)
            c[k].maxDistance = 0.0f;
    cloth->SetCoefficients(c.data(), c.size());
    cloth->Initialize();
    ASSERT_NE(cloth->GetPxCloth(), nullptr);
    // Seen by a camera: the cloth pass takes only visible renderers.
    renderer->RendererBecameVisible();
    ASSERT_TRUE(renderer->IsInVisibleQueue());

    const size_t floats = size_t(kSide * kSide) * kStride / 4;
    const int last = kSide * kSide - 1;
    std::vector<float> drawn;
    int frames = 0;
    // Until the free corner, as drawn, hangs a third of the quad low, with a frame deadline.
    while (frames < 600)
    {
        PhysicsManager::UpdateCloth();
        cloth->LateUpdate();
        ++frames;
        drawn = ReadBackDriverVertices(*m_Device, renderer->GetSkinnedVertexBuffer(), floats);
        if (drawn[size_t(last) * 6 + 1] < -kSpacing * kSide / 3)
            break;
    }
    ASSERT_LT(frames, 600) << "the drawn corner never fell";

    // The drawn vertices are the cloth's written-back copy, byte for byte
    // the positions and normals the layer's particles gave.
    const dynamic_array<uint8_t>& copy = renderer->GetClothVertexData();
    ASSERT_EQ(copy.size(), floats * 4);
    EXPECT_EQ(std::memcmp(copy.data(), drawn.data(), copy.size()), 0);
    const dynamic_array<Vector3f>& particles = cloth->GetVertices();
    float lowest = 0.0f;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        const Vector3f p(drawn[size_t(i) * 6], drawn[size_t(i) * 6 + 1], drawn[size_t(i) * 6 + 2]);
        lowest = std::min(lowest, p.y);
        float nearest = 1e9f;
        for (const Vector3f& q : particles)
            nearest = std::min(nearest, Magnitude(q - p));
        EXPECT_LT(nearest, 1e-6f) << "vertex " << i << " is no particle";
        if (i < kSide)
        {
            EXPECT_NEAR(p.y, 0.0f, 1e-5f) << "fixed vertex " << i;
        }
    }

    // Bounds: the cloth's world box brought back into the renderer's space.
    AABB world;
    ASSERT_TRUE(cloth->GetWorldBounds(world));
    EXPECT_NEAR(world.GetCenter().x - world.GetExtent().x, 2.0f, 1e-4f);
    EXPECT_NEAR(world.GetCenter().y + world.GetExtent().y, 3.0f, 1e-3f);
    const AABB& local = renderer->GetLocalAABB();
    EXPECT_FALSE(renderer->IsLocalAABBDirty());
    EXPECT_NEAR(local.GetCenter().y + local.GetExtent().y, 0.0f, 1e-3f);
    EXPECT_NEAR(local.GetCenter().y - local.GetExtent().y, lowest, 1e-4f);
    EXPECT_NEAR(local.GetCenter().x - local.GetExtent().x, 0.0f, 1e-4f);
}
} // namespace mesacloth
