// Device skinning end to end on the OpenGL core device through EGL: a 4 x 4
// grid posed by two bones is skinned by transform feedback into the
// renderer's vertex buffer, read back from the driver and compared with the
// processor's skin of the same pose.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
class MesaSkinnedMeshRenderer : public testing::Test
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
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshRenderer,
                    &RegisterClass_SkinnedMeshRenderer, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager,
                    &RegisterClass_PlayerSettings, &RegisterClass_QualitySettings, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        CreateRendererScene();
        m_Settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->gpuSkinning = true;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        DestroySingleObject(m_Settings);
        // Meshes and renderers give their buffers back while the device lives.
        DestroyRendererScene();
        ResetScene();
        GetVertexFormatCache().ClearDeclarations();
        SetGfxDevice(nullptr);
        DestroyMesaDeviceGLES(m_Device);
    }

    GfxDeviceGLES* m_Device = nullptr;
    PlayerSettings* m_Settings = nullptr;
};

constexpr uint32_t kGridSide = 4;
constexpr uint32_t kGridVertices = kGridSide * kGridSide;

// A unit grid in the xy plane facing +z, its rows shared out between bone 0
// (bottom) and bone 1 (top) with weights that move across the grid.
Mesh* MakeGrid()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->SetName("Grid");
    std::vector<BoneInfluence> skin(kGridVertices);
    for (uint32_t v = 0; v < kGridVertices; ++v)
    {
        const float top = float(v / kGridSide) / float(kGridSide - 1);
        skin[v] = BoneInfluence{{1.0f - top, top, 0, 0}, {0, 1, 0, 0}};
    }
    mesh->ResizeVertices(kGridVertices, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
    mesh->ResizeVertices(kGridVertices, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    std::vector<Vector3f> positions, normals;
    for (uint32_t v = 0; v < kGridVertices; ++v)
    {
        positions.push_back(Vector3f(float(v % kGridSide), float(v / kGridSide), 0));
        normals.push_back(Vector3f(0, 0, 1));
    }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    std::vector<uint16_t> triangles;
    for (uint16_t y = 0; uint32_t(y) + 1 < kGridSide; ++y)
        for (uint16_t x = 0; uint32_t(x) + 1 < kGridSide; ++x)
        {
            const uint16_t i = uint16_t(y * kGridSide + x);
            triangles.insert(triangles.end(), {i, uint16_t(i + kGridSide), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + kGridSide),
                                               uint16_t(i + kGridSide + 1)});
        }
    mesh->SetSubMeshes({triangles}, {kPrimitiveTriangles});
    Matrix4x4f bind[2];
    bind[0].SetIdentity();
    // Bone 1 sits at the grid's top row.
    bind[1].SetTranslate(Vector3f(0, -3, 0));
    mesh->SetBindposes(bind, 2);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

std::vector<float> ReadBack(GfxDeviceGLES& device, VertexBuffer* buffer, size_t floats)
{
    std::vector<float> out(floats, -999.0f);
    const DataBufferGLES* storage = buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->storage.buffer : nullptr;
    if (storage == nullptr)
    {
        ADD_FAILURE() << "no device buffer";
        return out;
    }
    device.GetApi().gl.glFinish();
    device.GetApi().gl.glGetNamedBufferSubData(storage->GetName(), 0, GLsizeiptr(floats * 4), out.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApi().gl.glGetError());
    return out;
}
} // namespace

TEST_F(MesaSkinnedMeshRenderer, TheDeviceSkinEqualsTheProcessorSkin)
{
    ASSERT_TRUE(gGraphicsCaps.hasGPUSkinning) << "the core device skins by transform feedback";
    Mesh* grid = MakeGrid();
    Velka::GameObject* go = CreateGameObject("Skinned", "Transform", nullptr);
    go->QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    Velka::GameObject* bones[2] = {CreateGameObject("Bone0", "Transform", nullptr), CreateGameObject("Bone1", "Transform", nullptr)};
    bones[0]->QueryComponentTransform()->SetPosition(Vector3f(0.5f, 0, 0));
    bones[1]->QueryComponentTransform()->SetPosition(Vector3f(0, 3, 1));
    bones[1]->QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0.6f, 0, 0)));
    VelkaStr error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    dynamic_array<PPtr<Transform>> boneList;
    for (Velka::GameObject* bone : bones)
        boneList.push_back(PPtr<Transform>(bone->QueryComponentTransform()->GetInstanceID()));
    renderer->SetBones(boneList);
    renderer->SetQuality(2);
    renderer->SetMesh(grid);
    ASSERT_TRUE(renderer->DoesQualifyForGPUSkinning());
    renderer->RendererBecameVisible();

    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal);
    // Skinned by a transform-feedback program, not by a processor job into the buffer.
    EXPECT_EQ(GetSkinningProgramCount(), 1u);
    EXPECT_EQ(GetPendingSkinningJobCount(), 0u);
    const int stride = int(grid->GetVertexData().GetStream(0).stride);
    ASSERT_EQ(stride, 24) << "position and normal in the skinned stream";
    const std::vector<float> device = ReadBack(*m_Device, renderer->GetSkinnedVertexBuffer(), kGridVertices * 6);

    // The same pose on the processor.
    SkinMeshInfo* info = renderer->PrepareSkinCommon(SkinnedMeshRenderer::kSkinNoVertexBuffer);
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->skinOnGPU);
    std::vector<float> cpu(kGridVertices * 6, 0.0f);
    info->outVertices = cpu.data();
    DeformSkinnedMesh(*info);
    DeleteSkinMeshInfo(info);

    for (uint32_t v = 0; v < kGridVertices; ++v)
    {
        SCOPED_TRACE(v);
        const float* d = &device[v * 6];
        const float* c = &cpu[v * 6];
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(d[a], c[a], 1e-4f);
        // The device normalises the blended normal.
        const float length = std::sqrt(c[3] * c[3] + c[4] * c[4] + c[5] * c[5]);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(d[3 + a], c[3 + a] / length, 1e-4f);
    }
    // The pose really moved the grid: the top row follows bone 1.
    EXPECT_GT(std::fabs(device[(kGridVertices - 1) * 6 + 2] - device[2]), 0.5f);

    DestroyObjectHighLevel(go);
    for (Velka::GameObject* bone : bones)
        DestroyObjectHighLevel(bone);
    DestroySingleObject(grid);
}
