#pragma once
// The Mesa camera tests' scene pieces (after StartMesaCamera): a camera
// drawing into the picture's surfaces, a frame run as the render manager
// runs a camera and read back, a plane facing the camera and a mesh
// renderer with a material of its own shader; the classes such a scene
// registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

class MesaSceneTest : public MesaCameraTest
{
protected:
    // The scene's, the camera's, the shaders', the meshes' and renderers'
    // and the textures' classes, then extra.
    static std::vector<ClassRegistration> MesaSceneClasses(std::initializer_list<ClassRegistration> extra)
    {
        std::vector<ClassRegistration> classes = {&RegisterSceneClasses,       &RegisterClass_Camera,    &RegisterClass_Shader,
                                                  &RegisterClass_ScriptMapper, &RegisterClass_CGProgram, &Velka::RegisterClass_Material,
                                                  &RegisterClass_Mesh,         &RegisterClass_Renderer,  &RegisterClass_MeshRenderer,
                                                  &RegisterClass_Texture,      &RegisterClass_Texture2D, &RegisterClass_Cubemap,
                                                  &RegisterClass_Texture3D};
        classes.insert(classes.end(), extra);
        return classes;
    }
    // Forward rendering into the picture's surfaces, cleared to the
    // background; by default at (0, 0, -10) looking along +z, on black.
    Camera* MakeCamera(const Vector3f& position = Vector3f(0, 0, -10), const Quaternionf& rotation = Quaternionf::identity(),
                       const ColorRGBAf& background = ColorRGBAf(0, 0, 0, 1))
    {
        Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        go->QueryComponentTransform()->SetLocalRotation(rotation);
        VelkaStr error;
        auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        EXPECT_NE(camera, nullptr) << error;
        if (camera == nullptr)
            return nullptr;
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(background);
        camera->SetRenderingPath(1);
        camera->SetTargetBuffers(1, &m_Color, m_Depth);
        return camera;
    }
    // One frame as the render manager runs the camera: cull, then render;
    // the picture, bottom row first.
    std::vector<uint8_t> Frame(Camera& camera)
    {
        m_Device->BeginFrame();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }
    // A square of the half size at z = 0 facing the camera, its first and
    // second UVs both running 0 to 1 from left to right and bottom to top.
    static Mesh* MakePlane(float halfSize)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        const float h = halfSize;
        const Vector3f positions[4] = {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetUv(0, uvs, 4);
        mesh->SetUv(1, uvs, 4);
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        mesh->UploadMeshData(false);
        return mesh;
    }
    // A new game object named name whose renderer draws mesh with a new
    // material of shaderText's shader (which the device must support) and
    // mainTexture as its _MainTex, where given; null, with a failure, when
    // the renderer cannot be added.
    static MeshRenderer* AddMeshRenderer(const char* name, Mesh* mesh, const std::string& shaderText, Texture2D* mainTexture)
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(shaderText.c_str()));
        EXPECT_TRUE(shader->IsSupported());
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        if (renderer == nullptr)
            return nullptr;
        renderer->OnMeshChanged(PPtr<Mesh>(mesh));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        if (mainTexture != nullptr)
            material->SetTexture(Corvex::FastPropertyName("_MainTex"), mainTexture);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        return renderer;
    }
};
