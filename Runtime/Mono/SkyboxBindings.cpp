/*
 * Lets scripts read and set a Skybox component's material and draw a camera's sky on demand. The
 * draw takes all it needs from the camera: the sky material, then the projection and view matrices
 * for the device; an optional depth clear follows, and the sky comes last.
 */
#include "Runtime/Mono/SkyboxBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace skyboxbindings
{
Skybox* SkyboxOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Skybox>(self); }

// VelkaEngine.Skybox
MonoObject* Skybox_GetMaterial(MonoObject* self) { return Scripting::ScriptingWrapperFor(SkyboxOf(self)->GetMaterial()); }
void Skybox_SetMaterial(MonoObject* self, MonoObject* material)
{
    Skybox* skybox = SkyboxOf(self);
    // The component is given an instance ID and no pointer; 0 stands for no material.
    skybox->SetMaterialInstanceID(material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0);
}

// VelkaEngine.GL
void GL_ClearWithSkybox(bool clearDepth, MonoObject* cameraObject)
{
    if (cameraObject == nullptr)
        return;
    Camera* camera = Scripting::GetNativeOrRaise<Camera>(cameraObject);
    Velka::Material* sky = camera->GetSkyboxMaterial();
    // Without a sky material nothing happens at all, and even a requested depth clear is skipped.
    if (sky == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), projection);
    // Both matrices stay set on the device; nothing here puts the earlier ones back.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    UpdateCameraClipPlaneShaderProps(device);
    if (clearDepth)
    {
        // Colour is not among the cleared targets, so black just fills the argument; depth becomes
        // 1 and stencil 0.
        const float black[4] = {0, 0, 0, 0};
        device.Clear(kGfxClearDepth | kGfxClearStencil, black, 1.0f, 0);
    }
    DrawSkybox(sky, camera);
}
} // namespace skyboxbindings

#define VELKA_SKYBOX_GRAPHICS_BINDINGS_LIST(X)                                \
    X("VelkaEngine.Skybox::get_material", skyboxbindings::Skybox_GetMaterial) \
    X("VelkaEngine.Skybox::set_material", skyboxbindings::Skybox_SetMaterial) \
    X("VelkaEngine.GL::ClearWithSkybox", skyboxbindings::GL_ClearWithSkybox)
VELKA_INTERNAL_CALL_TABLE(kSkyboxGraphicsBindings, VELKA_SKYBOX_GRAPHICS_BINDINGS_LIST)
#undef VELKA_SKYBOX_GRAPHICS_BINDINGS_LIST
