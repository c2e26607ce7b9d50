#include "Runtime/Camera/CameraHooks.h"

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Scene/SceneHooks.h"

namespace
{
CameraHooks s_CameraHooks;

void CreateSceneAtStartUp(void*) { CreateRendererScene(); }
void DestroySceneAtShutdown(void*) { DestroyRendererScene(); }
InitAndCleanupRegistration s_RendererSceneRegistration(&CreateSceneAtStartUp, &DestroySceneAtShutdown);
} // namespace

const CameraHooks& GetCameraHooks() { return s_CameraHooks; }
void SetCameraHooks(const CameraHooks& hooks) { s_CameraHooks = hooks; }

void UpdateAllRenderers()
{
    if (s_CameraHooks.preUpdateAllRenderers != nullptr)
        s_CameraHooks.preUpdateAllRenderers();
    Renderer::UpdateAllRenderersInternal(true);
}

namespace
{
bool LODGroupManagerExists() { return GetLODGroupManagerPtr() != nullptr; }
void SetLODBias(float bias) { GetLODGroupManager().SetLODBias(bias); }
void SetMaximumLODLevel(int level) { GetLODGroupManager().SetMaximumLODLevel(level); }
} // namespace

void SendRendererVisibilityNotifications()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyInvisible();
}

void InstallCameraHooks()
{
    LoadingHooks loading = GetLoadingHooks();
    loading.updateAllRenderers = &UpdateAllRenderers;
    SetLoadingHooks(loading);
    SceneHooks scene = GetSceneHooks();
    scene.quality.lodGroupManagerExists = &LODGroupManagerExists;
    scene.quality.setLODBias = &SetLODBias;
    scene.quality.setMaximumLODLevel = &SetMaximumLODLevel;
    SetSceneHooks(scene);
}

void UninstallCameraHooks()
{
    LoadingHooks loading = GetLoadingHooks();
    ClearHookIf(loading.updateAllRenderers, &UpdateAllRenderers);
    SetLoadingHooks(loading);
    SceneHooks scene = GetSceneHooks();
    ClearHookIf(scene.quality.lodGroupManagerExists, &LODGroupManagerExists);
    ClearHookIf(scene.quality.setLODBias, &SetLODBias);
    ClearHookIf(scene.quality.setMaximumLODLevel, &SetMaximumLODLevel);
    SetSceneHooks(scene);
}
