#include "Runtime/Mono/RenderTextureBindings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTargetSetup.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Raising skips destructors: the callers keep nothing but plain values and
// raw pointers in their frames.

// The depth bits scripts give: 0 none, up to 16 a 16-bit buffer, above that
// depth with stencil.
DepthBufferFormat DepthFormatFromBits(int bits)
{
    if (bits <= 0)
        return kDepthFormatNone;
    return bits <= 16 ? kDepthFormat16 : kDepthFormatWithStencil;
}

int DepthBitsOf(DepthBufferFormat format)
{
    switch (format)
    {
    case kDepthFormat16: return 16;
    case kDepthFormatWithStencil: return 24;
    default: return 0;
    }
}

bool SRGBFor(int readWrite)
{
    return readWrite == kRTReadWriteSRGB || (readWrite == kRTReadWriteDefault && GetActiveColorSpace() == kLinearColorSpace);
}

const ScriptingRenderBuffer* BuffersOf(MonoArray* array, int& count)
{
    count = scripting_array_length_safe(array);
    return count > 0
               ? reinterpret_cast<const ScriptingRenderBuffer*>(scripting_array_element_ptr(array, 0, int(sizeof(ScriptingRenderBuffer))))
               : nullptr;
}

// An int[] of actions, one per colour buffer at least.
const uint32_t* ActionsFor(MonoArray* array, int colorCount, const char* what)
{
    if (scripting_array_length_safe(array) < colorCount)
        Scripting::RaiseArgumentException("%s must have an element for each colour buffer", what);
    return colorCount > 0 ? reinterpret_cast<const uint32_t*>(scripting_array_element_ptr(array, 0, int(sizeof(uint32_t)))) : nullptr;
}

// VelkaEngine.RenderTexture
void RenderTexture_Internal_CreateRenderTexture(MonoObject* self, int width, int height, int depth, int format, int readWrite)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    texture->SetCreatedFromScript(true);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetDepthFormat(DepthFormatFromBits(depth));
    texture->SetColorFormat(RenderTextureFormat(format));
    texture->SetSRGBReadWrite(SRGBFor(readWrite));
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
MonoObject* RenderTexture_GetTemporary(int width, int height, int depth, int format, int readWrite, int antiAliasing)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(width, height, DepthFormatFromBits(depth), RenderTextureFormat(format),
                                                 kRBCreatedFromScript, RenderTextureReadWrite(readWrite), antiAliasing);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
void RenderTexture_ReleaseTemporary(MonoObject* texture)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (texture == nullptr || pool == nullptr)
        return;
    pool->ReleaseTempBuffer(Scripting::GetNativeOrRaise<RenderTexture>(texture));
}
bool RenderTexture_Create(MonoObject* self) { return Scripting::GetNativeOrRaise<RenderTexture>(self)->Create(); }
void RenderTexture_Release(MonoObject* self) { Scripting::GetNativeOrRaise<RenderTexture>(self)->Release(); }
bool RenderTexture_IsCreated(MonoObject* self) { return Scripting::GetNativeOrRaise<RenderTexture>(self)->IsCreated(); }
int RenderTexture_GetDepth(MonoObject* self) { return DepthBitsOf(Scripting::GetNativeOrRaise<RenderTexture>(self)->GetDepthFormat()); }
int RenderTexture_GetFormat(MonoObject* self) { return Scripting::GetNativeOrRaise<RenderTexture>(self)->GetColorFormat(); }
int RenderTexture_GetAntiAliasing(MonoObject* self) { return Scripting::GetNativeOrRaise<RenderTexture>(self)->GetAntiAliasing(); }
void RenderTexture_SetAntiAliasing(MonoObject* self, int samples)
{
    Scripting::GetNativeOrRaise<RenderTexture>(self)->SetAntiAliasing(samples);
}
void RenderTexture_GetColorBuffer(MonoObject* self, ScriptingRenderBuffer* out)
{
    RenderTexture* texture = Scripting::GetNativeOrRaise<RenderTexture>(self);
    *out = {texture->GetInstanceID(), texture->GetColorSurfaceHandle().object};
}
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptingRenderBuffer* out)
{
    RenderTexture* texture = Scripting::GetNativeOrRaise<RenderTexture>(self);
    *out = {texture->GetInstanceID(), texture->GetDepthSurfaceHandle().object};
}
MonoObject* RenderTexture_GetActive()
{
    RenderTexture* texture = RenderTexture::GetActive();
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
void RenderTexture_SetActive(MonoObject* texture)
{
    RenderTexture::SetActive(texture != nullptr ? Scripting::GetNativeOrRaise<RenderTexture>(texture) : nullptr);
}

// VelkaEngine.RenderBufferHelper: only a surface its render texture still
// owns (or the device's back buffer) takes the action.
void RenderBufferHelper_SetLoadAction(ScriptingRenderBuffer* buffer, int action)
{
    const RenderSurfaceHandle surface = ValidatedRenderBufferSurface(*buffer);
    if (surface.IsValid())
        surface.object->loadAction = uint8_t(action);
}
void RenderBufferHelper_SetStoreAction(ScriptingRenderBuffer* buffer, int action)
{
    const RenderSurfaceHandle surface = ValidatedRenderBufferSurface(*buffer);
    if (surface.IsValid())
        surface.object->storeAction = uint8_t(action);
}

// VelkaEngine.Graphics
void Graphics_SetRTSimple(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int mipLevel, int face)
{
    SetRTSimple(*color, *depth, mipLevel, face);
}
void Graphics_SetRTFullSetup(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int mipLevel, int face, int colorLoad,
                             int colorStore, int depthLoad, int depthStore)
{
    SetRTFullSetup(*color, *depth, mipLevel, face, uint32_t(colorLoad), uint32_t(colorStore), uint32_t(depthLoad), uint32_t(depthStore));
}
void Graphics_SetMRTSimple(MonoArray* colors, ScriptingRenderBuffer* depth, int mipLevel, int face)
{
    int count = 0;
    const ScriptingRenderBuffer* buffers = BuffersOf(colors, count);
    if (count == 0)
        Scripting::RaiseArgumentException("colorBuffers must not be empty");
    SetMRTSimple(buffers, count, *depth, mipLevel, face);
}
void Graphics_SetMRTFullSetup(MonoArray* colors, ScriptingRenderBuffer* depth, int mipLevel, int face, MonoArray* colorLoads,
                              MonoArray* colorStores, int depthLoad, int depthStore)
{
    int count = 0;
    const ScriptingRenderBuffer* buffers = BuffersOf(colors, count);
    if (count == 0)
        Scripting::RaiseArgumentException("colorBuffers must not be empty");
    // Only the buffers that are bound need actions.
    const int used = std::min(count, int(kMaxSupportedRenderTargets));
    const uint32_t* loads = ActionsFor(colorLoads, used, "colorLoadActions");
    const uint32_t* stores = ActionsFor(colorStores, used, "colorStoreActions");
    SetMRTFullSetup(buffers, used, *depth, mipLevel, face, loads, stores, uint32_t(depthLoad), uint32_t(depthStore));
}
} // namespace

#define VELKA_RENDER_TEXTURE_GRAPHICS_BINDINGS_LIST(X)                                     \
    X("VelkaEngine.RenderBufferHelper::SetLoadAction", RenderBufferHelper_SetLoadAction)   \
    X("VelkaEngine.RenderBufferHelper::SetStoreAction", RenderBufferHelper_SetStoreAction) \
    X("VelkaEngine.Graphics::Internal_SetRTSimple", Graphics_SetRTSimple)                  \
    X("VelkaEngine.Graphics::Internal_SetRTFullSetup", Graphics_SetRTFullSetup)            \
    X("VelkaEngine.Graphics::Internal_SetMRTSimple", Graphics_SetMRTSimple)                \
    X("VelkaEngine.Graphics::Internal_SetMRTFullSetup", Graphics_SetMRTFullSetup)
VELKA_INTERNAL_CALL_TABLE(kRenderTextureGraphicsBindings, VELKA_RENDER_TEXTURE_GRAPHICS_BINDINGS_LIST)
#undef VELKA_RENDER_TEXTURE_GRAPHICS_BINDINGS_LIST

#define VELKA_RENDER_TEXTURE_TEXTURE_BINDINGS_LIST(X)                                                        \
    X("VelkaEngine.RenderTexture::Internal_CreateRenderTexture", RenderTexture_Internal_CreateRenderTexture) \
    X("VelkaEngine.RenderTexture::GetTemporary", RenderTexture_GetTemporary)                                 \
    X("VelkaEngine.RenderTexture::ReleaseTemporary", RenderTexture_ReleaseTemporary)                         \
    X("VelkaEngine.RenderTexture::Create", RenderTexture_Create)                                             \
    X("VelkaEngine.RenderTexture::Release", RenderTexture_Release)                                           \
    X("VelkaEngine.RenderTexture::IsCreated", RenderTexture_IsCreated)                                       \
    X("VelkaEngine.RenderTexture::get_depth", RenderTexture_GetDepth)                                        \
    X("VelkaEngine.RenderTexture::get_format", RenderTexture_GetFormat)                                      \
    X("VelkaEngine.RenderTexture::get_antiAliasing", RenderTexture_GetAntiAliasing)                          \
    X("VelkaEngine.RenderTexture::set_antiAliasing", RenderTexture_SetAntiAliasing)                          \
    X("VelkaEngine.RenderTexture::Internal_GetColorBuffer", RenderTexture_GetColorBuffer)                    \
    X("VelkaEngine.RenderTexture::Internal_GetDepthBuffer", RenderTexture_GetDepthBuffer)                    \
    X("VelkaEngine.RenderTexture::get_active", RenderTexture_GetActive)                                      \
    X("VelkaEngine.RenderTexture::set_active", RenderTexture_SetActive)
VELKA_INTERNAL_CALL_TABLE(kRenderTextureTextureBindings, VELKA_RENDER_TEXTURE_TEXTURE_BINDINGS_LIST)
#undef VELKA_RENDER_TEXTURE_TEXTURE_BINDINGS_LIST
