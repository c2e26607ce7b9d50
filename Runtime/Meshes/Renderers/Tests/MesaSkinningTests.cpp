// Device skinning end to end on the OpenGL core device through EGL: a 4 x 4
// grid posed by two bones is skinned by transform feedback into the
// renderer's vertex buffer, read back from the driver and compared with the
// processor's skin of the same pose.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSkinningTest.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
class MesaSkinnedMeshRenderer : public MesaSkinningTest
{
protected:
    void SetUp() override { ASSERT_TRUE(StartMesaSkinning()) << "EGL with Mesa must start for this test"; }
    void TearDown() override { StopMesaSkinning(); }
};

constexpr uint32_t kGridVertices = kMesaGridVertices;
} // namespace

TEST_F(MesaSkinnedMeshRenderer, TheDeviceSkinEqualsTheProcessorSkin)
{
    ASSERT_TRUE(gGraphicsCaps.hasGPUSkinning) << "the core device skins by transform feedback";
    Mesh* grid = MakeSkinnedGrid();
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
    const std::vector<float> device = ReadBackVertices(renderer->GetSkinnedVertexBuffer(), kGridVertices * 6);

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
