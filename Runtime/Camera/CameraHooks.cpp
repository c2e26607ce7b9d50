/*
 * Holds the process-wide camera hook table, ties the renderer scene's lifetime to start-up and
 * shutdown, and runs two per-frame renderer steps through them.
 */
#include "Runtime/Camera/CameraHooks.h"

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"

namespace
{
// The culling group starts with the renderer scene's own steps.
CameraHooks InitialCameraHooks()
{
    CameraHooks hooks;
    hooks.culling = DefaultCameraCullingHooks();
    return hooks;
}
CameraHooks s_CameraHooks = InitialCameraHooks();

void CreateSceneAtStartUp(void*) { CreateRendererScene(); }
void DestroySceneAtShutdown(void*) { DestroyRendererScene(); }
InitAndCleanupRegistration s_RendererSceneRegistration(ProcessStatic::RendererScene, &CreateSceneAtStartUp, &DestroySceneAtShutdown);
} // namespace

const CameraHooks& GetCameraHooks() { return s_CameraHooks; }
// Replaces every group at once: to change one entry, copy the current table, edit the copy and set
// it back. A freshly built CameraHooks would null the default culling steps.
void SetCameraHooks(const CameraHooks& hooks) { s_CameraHooks = hooks; }

void UpdateAllRenderers()
{
    if (s_CameraHooks.preUpdateAllRenderers != nullptr)
        s_CameraHooks.preUpdateAllRenderers();
    Renderer::UpdateAllRenderersInternal(true);
}

void SendRendererVisibilityNotifications()
{
    // The scene is created and destroyed by the registered callbacks, so the pointer is tested
    // first.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyInvisible();
}
