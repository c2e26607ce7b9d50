#pragma once
// The device-skinning read-back tests' world: the OpenGL core device on EGL
// (Mesa llvmpipe) with two driver threads, the scene with the skinned
// renderer's classes and the test's own, the renderer scene, and player
// settings that ask for device skinning. The 4 x 4 grid on two bones that
// these tests pose, and the skinned vertices read back from the driver.
// EGL must start: the test asserts on StartMesaSkinning and fails, it never
// skips, when it does not (StopMesaSkinning then does nothing).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

inline constexpr uint32_t kMesaGridSide = 4;
inline constexpr uint32_t kMesaGridVertices = kMesaGridSide * kMesaGridSide;

// The first floats of buffer's driver storage; -999 each, and a failure,
// when it has none.
inline std::vector<float> ReadBackDriverVertices(GfxDeviceGLES& device, VertexBuffer* buffer, size_t floats)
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

class MesaSkinningTest : public testing::Test
{
protected:
    // False when EGL does not start: the caller asserts on it.
    bool StartMesaSkinning(const std::vector<ClassRegistration>& extraClasses = {})
    {
        setenv("LP_NUM_THREADS", "2", 1);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_Device = CreateMesaDeviceGLES();
        if (m_Device == nullptr)
            return false;
        SetGfxDevice(m_Device);
        GetVertexFormatCache().ClearDeclarations();
        ResetObjectModel();
        std::vector<ClassRegistration> classes = {&RegisterSceneClasses,
                                                  &RegisterClass_Mesh,
                                                  &RegisterClass_Renderer,
                                                  &RegisterClass_MeshRenderer,
                                                  &RegisterClass_SkinnedMeshRenderer,
                                                  &RegisterClass_GameManager,
                                                  &RegisterClass_GlobalGameManager,
                                                  &RegisterClass_PlayerSettings,
                                                  &RegisterClass_QualitySettings,
                                                  &Velka::RegisterClass_Material,
                                                  &RegisterClass_Shader};
        classes.insert(classes.end(), extraClasses.begin(), extraClasses.end());
        StartScene(classes);
        CreateRendererScene();
        m_Settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->gpuSkinning = true;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        return true;
    }
    // After the test's own managers are gone: meshes and renderers give
    // their buffers back while the device lives.
    void StopMesaSkinning()
    {
        if (m_Device == nullptr)
            return;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        DestroySingleObject(m_Settings);
        DestroyRendererScene();
        ResetScene();
        GetVertexFormatCache().ClearDeclarations();
        SetGfxDevice(nullptr);
        DestroyMesaDeviceGLES(m_Device);
    }

    // A unit grid in the xy plane facing +z, its rows shared out between
    // bone 0 (bottom) and bone 1 (top) with weights that move across the
    // grid: vertex (x, y) has weight y / 3 on bone 1, whose bind pose moves
    // the top row to its origin.
    static Mesh* MakeSkinnedGrid()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetName("Grid");
        std::vector<BoneInfluence> skin(kMesaGridVertices);
        for (uint32_t v = 0; v < kMesaGridVertices; ++v)
        {
            const float top = float(v / kMesaGridSide) / float(kMesaGridSide - 1);
            skin[v] = BoneInfluence{{1.0f - top, top, 0, 0}, {0, 1, 0, 0}};
        }
        mesh->ResizeVertices(kMesaGridVertices, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
        EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
        mesh->ResizeVertices(kMesaGridVertices, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
        std::vector<Vector3f> positions, normals;
        for (uint32_t v = 0; v < kMesaGridVertices; ++v)
        {
            positions.push_back(Vector3f(float(v % kMesaGridSide), float(v / kMesaGridSide), 0));
            normals.push_back(Vector3f(0, 0, 1));
        }
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        std::vector<uint16_t> triangles;
        for (uint16_t y = 0; uint32_t(y) + 1 < kMesaGridSide; ++y)
            for (uint16_t x = 0; uint32_t(x) + 1 < kMesaGridSide; ++x)
            {
                const uint16_t i = uint16_t(y * kMesaGridSide + x);
                triangles.insert(triangles.end(), {i, uint16_t(i + kMesaGridSide), uint16_t(i + 1), uint16_t(i + 1),
                                                   uint16_t(i + kMesaGridSide), uint16_t(i + kMesaGridSide + 1)});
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

    std::vector<float> ReadBackVertices(VertexBuffer* buffer, size_t floats) { return ReadBackDriverVertices(*m_Device, buffer, floats); }

    GfxDeviceGLES* m_Device = nullptr;
    PlayerSettings* m_Settings = nullptr;
};
