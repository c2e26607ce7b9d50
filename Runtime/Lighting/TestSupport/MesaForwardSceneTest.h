#pragma once
// A Mesa camera test that draws forward-lit scenes: after StartMesaCamera,
// StartForwardScene sets up the built-in keywords, the shader rows and
// globals, the texture hooks, the built-in textures and the renderer scene,
// clears the camera's render-loop services (a forward camera needs none)
// and installs the lighting library's rows; the camera hook groups it
// changes are kept. StopForwardScene takes it all down again and resets the
// scene, before StopMesaCamera.
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSceneTest.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

class MesaForwardSceneTest : public MesaSceneTest
{
protected:
    void StartForwardScene()
    {
        InitBuiltinShaderKeywords();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        m_SavedServices = GetCameraHooks().renderLoop;
        m_SavedLights = GetCameraHooks().renderLoopLights;
        m_SavedCulling = GetCameraHooks().culling;
        m_SavedForward = GetCameraHooks().forwardLights;
        SetCameraHookGroup(&CameraHooks::renderLoop, CameraRenderLoopHooks{});
        InstallHookRows(LightingHookRows());
    }
    void StopForwardScene()
    {
        UninstallHookRows(LightingHookRows());
        SetCameraHookGroup(&CameraHooks::forwardLights, m_SavedForward);
        SetCameraHookGroup(&CameraHooks::culling, m_SavedCulling);
        SetCameraHookGroup(&CameraHooks::renderLoopLights, m_SavedLights);
        SetCameraHookGroup(&CameraHooks::renderLoop, m_SavedServices);
        UninstallTextureHooks();
        UninstallHookRows(ShadersHookRows());
        ReleaseRenderManager();
        DestroyRendererScene();
        ResetScene();
        Texture::CleanupClass();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        Shader::CleanupErrorShader();
    }

    CameraRenderLoopHooks m_SavedServices;
    CameraRenderLoopLightHooks m_SavedLights;
    CameraCullingHooks m_SavedCulling;
    CameraForwardLightHooks m_SavedForward;
};
