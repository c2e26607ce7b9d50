#pragma once
// A Mesa scene test that draws with real lights: after StartMesaCamera,
// StartLitScene sets up the built-in keywords, the shader globals and
// texture hooks, the built-in textures, the renderer scene, the temporary
// pool, the camera's and the lighting library's hook rows (the camera hook
// groups they replace are kept), a camera pixel rect of the picture's size,
// and the quality settings and shader mapper in their manager slots.
// StopLitScene takes it all down again, the quality settings and the mapper
// out of their slots first.
#include <string>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSceneTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

class MesaLitSceneTest : public MesaSceneTest
{
protected:
    void StartLitScene()
    {
        InitBuiltinShaderKeywords();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        CreateRenderBufferManager();
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        m_SavedCulling = GetCameraHooks().culling;
        // The camera's own rows (shadow support and culling, the player's
        // render-texture services), then the lighting library's.
        InstallHookRows(CameraHookRows());
        InstallHookRows(LightingHookRows());
        // Screen-sized textures take the size of the camera's picture.
        m_SavedTexturesHooks = GetTexturesHooks();
        TexturesHooks textures = m_SavedTexturesHooks;
        textures.currentCameraPixelRect = [](RectT<int>& r) {
            r = RectT<int>(0, 0, kMesaPictureSize, kMesaPictureSize);
            return true;
        };
        SetTexturesHooks(textures);
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, m_Mapper);
    }
    void StopLitScene()
    {
        SetTexturesHooks(m_SavedTexturesHooks);
        UninstallHookRows(LightingHookRows());
        UninstallHookRows(CameraHookRows());
        SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
        SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
        SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
        UninstallTextureHooks();
        UninstallHookRows(ShadersHookRows());
        SetManagerPtrInContext(4, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        RenderTexture::SetActive(nullptr);
        ReleaseRenderManager();
        DestroyRendererScene();
        ResetScene();
        GetRenderBufferManager().Cleanup();
        DestroyRenderBufferManager();
        Texture::CleanupClass();
        RenderTexture::ClearActiveTable();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        Shader::CleanupErrorShader();
    }
    // A shader made from its text and named in the mapper, as the player's
    // resources name theirs.
    Shader* AddMappedShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Mapper->AddShader(*shader);
        return shader;
    }

    TexturesHooks m_SavedTexturesHooks;
    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
    CameraCullingHooks m_SavedCulling;
    QualitySettings* m_Quality = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};
