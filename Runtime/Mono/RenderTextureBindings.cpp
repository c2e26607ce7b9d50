/*
 * Gives managed scripts their native entry points for render textures, for the pairs that stand
 * for their colour and depth buffers, and for choosing render targets. A call resolves its managed
 * wrapper to a native RenderTexture, either through Self, which raises, or through TextureOrNone,
 * which answers null, and then forwards to the texture library. GetColorBuffer and GetDepthBuffer
 * hand the script an instance ID with a surface pointer; the script passes the pair back to the
 * helper and Graphics calls, which check it before acting. No state is kept here between calls.
 * Two tables at the end bind managed names to the functions.
 */
#include "Runtime/Mono/RenderTextureBindings.h"

#include <algorithm>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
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
    // Negative counts mean none as well. For example 0 gives no buffer, 1 and 16 give the 16-bit
    // one, and 17, 24 and 32 all give depth with stencil.
    if (bits <= 0)
        return kDepthFormatNone;
    return bits <= 16 ? kDepthFormat16 : kDepthFormatWithStencil;
}

// Not an exact inverse of DepthFormatFromBits, which folds a range of counts into one format: 8
// bits come back as 16, and 32 come back as 24.
int DepthBitsOf(DepthBufferFormat format)
{
    switch (format)
    {
    case kDepthFormat16: return 16;
    case kDepthFormatWithStencil: return 24;
    // Takes in kDepthFormatNone, so a texture without a depth buffer reports 0, which
    // DepthFormatFromBits turns into none again.
    default: return 0;
    }
}

// Views the managed array in place: the result points at its first element and nothing is copied,
// so it is good only while the array is alive, and ScriptingRenderBuffer must keep the layout of
// the managed struct. An empty array sets count to 0 and gives null, so callers test count before
// they read an element.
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
    // Raising does not come back, so the code below can rely on there being enough elements. With
    // 3 colour buffers an array of 2 raises, while one of 5 passes.
    if (scripting_array_length_safe(array) < colorCount)
        Scripting::RaiseArgumentException("%s must have an element for each colour buffer", what);
    // The managed ints are read in place as uint32_t, which has the same size. A count of 0 gives
    // null rather than the address of an element that may not exist.
    return colorCount > 0 ? reinterpret_cast<const uint32_t*>(scripting_array_element_ptr(array, 0, int(sizeof(uint32_t)))) : nullptr;
}

// A null or destroyed wrapper gives none, for the calls that accept one.
RenderTexture* TextureOrNone(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // The lookup goes by instance ID, so a wrapper that outlived its texture finds no object. The
    // class test has to come before the static_cast, because the ID may belong to an object of
    // another type.
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(object) : nullptr;
}
// The strict counterpart of TextureOrNone: a destroyed texture raises instead of giving null,
// which is why the callers use the result without testing it.
RenderTexture* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<RenderTexture>(self); }
// An ID of 0, or one that does not lead to a live render texture, gives null, which
// CheckRenderTargetBuffers reads as a buffer of the screen.
RenderTexture* TextureOfID(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(object) : nullptr;
}

// VelkaEngine.RenderTexture: the script describes the texture through the
// setters afterwards; no surface exists until Create or first use.
void RenderTexture_Internal_CreateRenderTexture(MonoObject* self)
{
    // The managed object already exists and is passed in, so a native texture is produced for it
    // and joined to it. GetTemporary works the other way round, starting from a native texture and
    // asking for its wrapper.
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    texture->Reset();
    texture->SetCreatedFromScript(true);
    // Later calls find the texture through this link. It is made before AwakeFromLoad, so the
    // texture already has its wrapper when it wakes.
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
// Borrows a texture from the shared pool; ReleaseTemporary is the call that gives it back. Null
// when there is no pool or the pool gives no texture.
MonoObject* RenderTexture_GetTemporary(int width, int height, int depth, int format, int readWrite, int antiAliasing)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return nullptr;
    // Only the depth is translated here. The format and read-write values are cast as the script
    // gave them, without a range check, so any refusal is up to the pool.
    RenderTexture* texture = pool->GetTempBuffer(width, height, DepthFormatFromBits(depth), RenderTextureFormat(format),
                                                 kRBCreatedFromScript, RenderTextureReadWrite(readWrite), antiAliasing);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
void RenderTexture_ReleaseTemporary(MonoObject* texture)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Does not raise: releasing null or an already destroyed texture does nothing.
    RenderTexture* native = TextureOrNone(texture);
    if (pool != nullptr && native != nullptr)
        pool->ReleaseTempBuffer(native);
}
// In the accessors below Self runs first, so a destroyed texture raises before any setting is read
// or changed. Values are forwarded without checks of their own.
int RenderTexture_GetWidth(MonoObject* self) { return Self(self)->GetWidth(); }
void RenderTexture_SetWidth(MonoObject* self, int width) { Self(self)->SetWidth(width); }
int RenderTexture_GetHeight(MonoObject* self) { return Self(self)->GetHeight(); }
void RenderTexture_SetHeight(MonoObject* self, int height) { Self(self)->SetHeight(height); }
void RenderTexture_SetSRGBReadWrite(MonoObject* self, bool sRGB) { Self(self)->SetSRGBReadWrite(sRGB); }
// The answer comes from the stored format, not from the number a script once set, so a depth set
// as 32 reads back as 24.
int RenderTexture_GetDepth(MonoObject* self) { return DepthBitsOf(Self(self)->GetDepthFormat()); }
void RenderTexture_SetDepth(MonoObject* self, int bits) { Self(self)->SetDepthFormat(DepthFormatFromBits(bits)); }
bool RenderTexture_GetIsPowerOfTwo(MonoObject* self)
{
    // A power of two has a single bit set, and n & (n - 1) clears the lowest set bit, leaving 0.
    // 256 & 255 is 0, while 640 & 639 is 512, so a 256 by 640 texture answers false. The
    // arithmetic is unsigned, so a size of 0 wraps to 0 & 0xFFFFFFFF and passes too.
    const RenderTexture* texture = Self(self);
    const unsigned width = unsigned(texture->GetWidth());
    const unsigned height = unsigned(texture->GetHeight());
    return (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
}
// The property is worked out from the width and height, so there is nothing to store and the value
// is ignored. Self is still called so that a destroyed texture raises here as it does in the other
// setters.
void RenderTexture_SetIsPowerOfTwo(MonoObject* self, bool) { Self(self); }
bool RenderTexture_GetSRGB(MonoObject* self) { return Self(self)->GetSRGBReadWrite(); }
int RenderTexture_GetFormat(MonoObject* self) { return Self(self)->GetColorFormat(); }
void RenderTexture_SetFormat(MonoObject* self, int format) { Self(self)->SetColorFormat(RenderTextureFormat(format)); }
bool RenderTexture_GetUseMipMap(MonoObject* self) { return Self(self)->GetMipMap(); }
void RenderTexture_SetUseMipMap(MonoObject* self, bool value) { Self(self)->SetMipMap(value); }
bool RenderTexture_GetGenerateMips(MonoObject* self) { return Self(self)->GetGenerateMips(); }
void RenderTexture_SetGenerateMips(MonoObject* self, bool value) { Self(self)->SetGenerateMips(value); }
// This flag and isVolume are two views of the single dimension setting, so they cannot both read
// true.
bool RenderTexture_GetIsCubemap(MonoObject* self) { return Self(self)->GetDimension() == kTexDimCube; }
// False asks for a plain 2D texture whatever the dimension was. The order of the two setters
// therefore matters: isCubemap = true followed by isVolume = false ends in 2D, not in a cubemap.
void RenderTexture_SetIsCubemap(MonoObject* self, bool value) { Self(self)->SetDimension(value ? kTexDimCube : kTexDim2D); }
bool RenderTexture_GetIsVolume(MonoObject* self) { return Self(self)->GetDimension() == kTexDim3D; }
void RenderTexture_SetIsVolume(MonoObject* self, bool value) { Self(self)->SetDimension(value ? kTexDim3D : kTexDim2D); }
int RenderTexture_GetVolumeDepth(MonoObject* self) { return Self(self)->GetVolumeDepth(); }
void RenderTexture_SetVolumeDepth(MonoObject* self, int depth) { Self(self)->SetVolumeDepth(depth); }
int RenderTexture_GetAntiAliasing(MonoObject* self) { return Self(self)->GetAntiAliasing(); }
void RenderTexture_SetAntiAliasing(MonoObject* self, int samples) { Self(self)->SetAntiAliasing(samples); }
bool RenderTexture_GetEnableRandomWrite(MonoObject* self) { return Self(self)->GetEnableRandomWrite(); }
void RenderTexture_SetEnableRandomWrite(MonoObject* self, bool value) { Self(self)->SetEnableRandomWrite(value); }
// Failure is reported to the script as false and does not raise.
bool RenderTexture_Create(MonoObject* self) { return Self(self)->Create(); }
void RenderTexture_Release(MonoObject* self) { Self(self)->Release(); }
bool RenderTexture_IsCreated(MonoObject* self) { return Self(self)->IsCreated(); }
// The managed overload without arguments lands here; the one below lets the script choose colour
// and depth separately.
void RenderTexture_DiscardAll(MonoObject* self) { Self(self)->DiscardContents(); }
void RenderTexture_DiscardContents(MonoObject* self, bool color, bool depth) { Self(self)->DiscardContents(color, depth); }
void RenderTexture_MarkRestoreExpected(MonoObject* self) { Self(self)->MarkRestoreExpected(); }
// A missing texture answers {0, 0}; otherwise the surfaces are made first.
void RenderTexture_GetColorBuffer(MonoObject* self, ScriptingRenderBuffer* out)
{
    *out = {0, nullptr};
    // The pair is zeroed before this lookup, so the early return leaves the script with defined
    // values instead of whatever its struct held.
    RenderTexture* texture = TextureOrNone(self);
    if (texture == nullptr)
        return;
    // The ID is set whether or not Create succeeds, so the pair still names its texture when no
    // surface could be made.
    out->m_RenderTextureInstanceID = texture->GetInstanceID();
    texture->Create();
    // Read only after Create, which is what makes the surface. The pointer is raw and does not
    // keep the surface alive, so users of the pair have to validate it later.
    out->m_BufferPtr = texture->GetColorSurfaceHandle().object;
}
// Follows the same steps as GetColorBuffer for the depth surface. Both pairs carry the ID of the
// same texture, which is what lets CheckRenderTargetBuffers accept them together.
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptingRenderBuffer* out)
{
    *out = {0, nullptr};
    RenderTexture* texture = TextureOrNone(self);
    if (texture == nullptr)
        return;
    out->m_RenderTextureInstanceID = texture->GetInstanceID();
    texture->Create();
    out->m_BufferPtr = texture->GetDepthSurfaceHandle().object;
}
void RenderTexture_SetGlobalShaderProperty(MonoObject* self, ICallString name)
{
    // Self may raise, and raising skips destructors, so it has to run before the VelkaStr below
    // exists. In the other order a destroyed texture would leave that string without its
    // destructor run.
    RenderTexture* texture = Self(self);
    const VelkaStr text = name.AsUTF8();
    texture->SetGlobalProperty(text.c_str());
}
// Null tells the script that no render texture is active.
MonoObject* RenderTexture_GetActive()
{
    RenderTexture* texture = RenderTexture::GetActive();
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
// Null is a valid argument, so the lenient lookup is used: null and a destroyed texture are both
// passed on as null instead of raising.
void RenderTexture_SetActive(MonoObject* texture) { RenderTexture::SetActive(TextureOrNone(texture), 0, -1, 0); }
bool RenderTexture_GetEnabled() { return RenderTexture::IsEnabled(); }
void RenderTexture_SetEnabled(bool enabled) { RenderTexture::SetEnabled(enabled); }
void RenderTexture_Internal_GetTexelOffset(MonoObject* texture, Vector2f* out)
{
    *out = Vector2f(0, 0);
    // Devices that need no offset return before the texture is looked at, so there a null or
    // destroyed texture gives a zero offset, whereas below it raises.
    if (!gGraphicsCaps.needsHalfTexelOffset)
        return;
    // The offset is half a texel on each axis: a texel size of 1/256 gives 1/512.
    const RenderTexture* native = Self(texture);
    *out = Vector2f(native->GetTexelSizeX() * 0.5f, native->GetTexelSizeY() * 0.5f);
}
bool RenderTexture_SupportsStencil(MonoObject* texture)
{
    // A null or destroyed texture answers false here rather than raising.
    const RenderTexture* native = TextureOrNone(texture);
    return native != nullptr && native->SupportsStencil();
}

// VelkaEngine.RenderBufferHelper: only a surface its render texture still
// owns (or the device's back buffer) takes the action.
void RenderBufferHelper_SetLoadAction(ScriptingRenderBuffer* buffer, int action)
{
    // A script can hold the pair longer than the surface lives, so the write goes through the
    // validated handle and not through the pair's own pointer. The action is kept on the surface
    // in 8 bits.
    const RenderSurfaceHandle surface = ValidatedRenderBufferSurface(*buffer);
    if (surface.IsValid())
        surface.object->loadAction = uint8_t(action);
}
void RenderBufferHelper_SetStoreAction(ScriptingRenderBuffer* buffer, int action)
{
    // Validated anew, because the surface may have gone since the load action was set.
    const RenderSurfaceHandle surface = ValidatedRenderBufferSurface(*buffer);
    if (surface.IsValid())
        surface.object->storeAction = uint8_t(action);
}

// A render texture's buffers and the screen's do not mix; false, logged, when they would.
bool CheckRenderTargetBuffers(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth)
{
    // Only the instance IDs decide where a buffer comes from; the surface pointers are not looked
    // at. Buffers of two different render textures therefore pass.
    const bool colorFromTexture = TextureOfID(color.m_RenderTextureInstanceID) != nullptr;
    const bool depthFromTexture = TextureOfID(depth.m_RenderTextureInstanceID) != nullptr;
    if (colorFromTexture && !depthFromTexture)
    {
        // The macro logs the message and returns its last argument, so callers see false and
        // nothing is raised.
        VELKA_ERROR_RETURN("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set depth buffer from "
                           "the screen.",
                           false);
    }
    // The mirrored case: colour from the screen with depth from a texture.
    if (!colorFromTexture && depthFromTexture)
    {
        VELKA_ERROR_RETURN("SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set color buffer from "
                           "the screen.",
                           false);
    }
    // Reached when both buffers come from textures or both come from the screen.
    return true;
}

// VelkaEngine.Graphics
void Graphics_SetRTSimple(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int mipLevel, int face)
{
    // A refused pair makes no further call, so the targets bound before stay bound.
    if (CheckRenderTargetBuffers(*color, *depth))
        SetRTSimple(*color, *depth, mipLevel, face);
}
void Graphics_SetRTFullSetup(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int mipLevel, int face, int colorLoad,
                             int colorStore, int depthLoad, int depthStore)
{
    if (!CheckRenderTargetBuffers(*color, *depth))
        return;
    // The actions arrive as the ints of managed enums and are passed on as unsigned values without
    // a range check.
    SetRTFullSetup(*color, *depth, mipLevel, face, uint32_t(colorLoad), uint32_t(colorStore), uint32_t(depthLoad), uint32_t(depthStore));
}
void Graphics_SetMRTSimple(MonoArray* colors, ScriptingRenderBuffer* depth, int mipLevel, int face)
{
    int count = 0;
    const ScriptingRenderBuffer* buffers = BuffersOf(colors, count);
    // Must come before buffers[0] is read below, since BuffersOf gives a null pointer for an empty
    // array.
    if (count == 0)
        Scripting::RaiseArgumentException("colorBuffers must not be empty");
    // The first colour buffer stands for the whole array when it is compared with the depth
    // buffer.
    if (CheckRenderTargetBuffers(buffers[0], *depth))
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
    // The action arrays are checked before the targets, so a short array raises even when the
    // buffer pair would be refused anyway. With 10 colour buffers and a limit of 8, used is 8 and
    // 8 actions are enough.
    const uint32_t* loads = ActionsFor(colorLoads, used, "colorLoadActions");
    const uint32_t* stores = ActionsFor(colorStores, used, "colorStoreActions");
    if (!CheckRenderTargetBuffers(buffers[0], *depth))
        return;
    // Passes used and not count, because loads and stores are only known to hold that many
    // elements.
    SetMRTFullSetup(buffers, used, *depth, mipLevel, face, loads, stores, uint32_t(depthLoad), uint32_t(depthStore));
}
} // namespace

// Each X entry pairs the full managed name with its native function. The name has to match the
// managed declaration exactly, and the function's parameters have to match in order and type. A
// new function needs an entry here or in the list below before scripts can call it.
#define VELKA_RENDER_TEXTURE_GRAPHICS_BINDINGS_LIST(X)                                     \
    X("VelkaEngine.RenderBufferHelper::SetLoadAction", RenderBufferHelper_SetLoadAction)   \
    X("VelkaEngine.RenderBufferHelper::SetStoreAction", RenderBufferHelper_SetStoreAction) \
    X("VelkaEngine.Graphics::Internal_SetRTSimple", Graphics_SetRTSimple)                  \
    X("VelkaEngine.Graphics::Internal_SetRTFullSetup", Graphics_SetRTFullSetup)            \
    X("VelkaEngine.Graphics::Internal_SetMRTSimple", Graphics_SetMRTSimple)                \
    X("VelkaEngine.Graphics::Internal_SetMRTFullSetup", Graphics_SetMRTFullSetup)
// Expands the list into the table the header declares. The functions sit in an unnamed namespace,
// so other files reach them through the tables.
VELKA_INTERNAL_CALL_TABLE(kRenderTextureGraphicsBindings, VELKA_RENDER_TEXTURE_GRAPHICS_BINDINGS_LIST)
#undef VELKA_RENDER_TEXTURE_GRAPHICS_BINDINGS_LIST

#define VELKA_RENDER_TEXTURE_TEXTURE_BINDINGS_LIST(X)                                                        \
    X("VelkaEngine.RenderTexture::Internal_CreateRenderTexture", RenderTexture_Internal_CreateRenderTexture) \
    X("VelkaEngine.RenderTexture::GetTemporary", RenderTexture_GetTemporary)                                 \
    X("VelkaEngine.RenderTexture::ReleaseTemporary", RenderTexture_ReleaseTemporary)                         \
    X("VelkaEngine.RenderTexture::Internal_GetWidth", RenderTexture_GetWidth)                                \
    X("VelkaEngine.RenderTexture::Internal_SetWidth", RenderTexture_SetWidth)                                \
    X("VelkaEngine.RenderTexture::Internal_GetHeight", RenderTexture_GetHeight)                              \
    X("VelkaEngine.RenderTexture::Internal_SetHeight", RenderTexture_SetHeight)                              \
    X("VelkaEngine.RenderTexture::Internal_SetSRGBReadWrite", RenderTexture_SetSRGBReadWrite)                \
    X("VelkaEngine.RenderTexture::get_depth", RenderTexture_GetDepth)                                        \
    X("VelkaEngine.RenderTexture::set_depth", RenderTexture_SetDepth)                                        \
    X("VelkaEngine.RenderTexture::get_isPowerOfTwo", RenderTexture_GetIsPowerOfTwo)                          \
    X("VelkaEngine.RenderTexture::set_isPowerOfTwo", RenderTexture_SetIsPowerOfTwo)                          \
    X("VelkaEngine.RenderTexture::get_sRGB", RenderTexture_GetSRGB)                                          \
    X("VelkaEngine.RenderTexture::get_format", RenderTexture_GetFormat)                                      \
    X("VelkaEngine.RenderTexture::set_format", RenderTexture_SetFormat)                                      \
    X("VelkaEngine.RenderTexture::get_useMipMap", RenderTexture_GetUseMipMap)                                \
    X("VelkaEngine.RenderTexture::set_useMipMap", RenderTexture_SetUseMipMap)                                \
    X("VelkaEngine.RenderTexture::get_generateMips", RenderTexture_GetGenerateMips)                          \
    X("VelkaEngine.RenderTexture::set_generateMips", RenderTexture_SetGenerateMips)                          \
    X("VelkaEngine.RenderTexture::get_isCubemap", RenderTexture_GetIsCubemap)                                \
    X("VelkaEngine.RenderTexture::set_isCubemap", RenderTexture_SetIsCubemap)                                \
    X("VelkaEngine.RenderTexture::get_isVolume", RenderTexture_GetIsVolume)                                  \
    X("VelkaEngine.RenderTexture::set_isVolume", RenderTexture_SetIsVolume)                                  \
    X("VelkaEngine.RenderTexture::get_volumeDepth", RenderTexture_GetVolumeDepth)                            \
    X("VelkaEngine.RenderTexture::set_volumeDepth", RenderTexture_SetVolumeDepth)                            \
    X("VelkaEngine.RenderTexture::get_antiAliasing", RenderTexture_GetAntiAliasing)                          \
    X("VelkaEngine.RenderTexture::set_antiAliasing", RenderTexture_SetAntiAliasing)                          \
    X("VelkaEngine.RenderTexture::get_enableRandomWrite", RenderTexture_GetEnableRandomWrite)                \
    X("VelkaEngine.RenderTexture::set_enableRandomWrite", RenderTexture_SetEnableRandomWrite)                \
    X("VelkaEngine.RenderTexture::INTERNAL_CALL_Create", RenderTexture_Create)                               \
    X("VelkaEngine.RenderTexture::INTERNAL_CALL_Release", RenderTexture_Release)                             \
    X("VelkaEngine.RenderTexture::INTERNAL_CALL_IsCreated", RenderTexture_IsCreated)                         \
    X("VelkaEngine.RenderTexture::INTERNAL_CALL_DiscardContents", RenderTexture_DiscardAll)                  \
    X("VelkaEngine.RenderTexture::DiscardContents", RenderTexture_DiscardContents)                           \
    X("VelkaEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected", RenderTexture_MarkRestoreExpected)     \
    X("VelkaEngine.RenderTexture::GetColorBuffer", RenderTexture_GetColorBuffer)                             \
    X("VelkaEngine.RenderTexture::GetDepthBuffer", RenderTexture_GetDepthBuffer)                             \
    X("VelkaEngine.RenderTexture::SetGlobalShaderProperty", RenderTexture_SetGlobalShaderProperty)           \
    X("VelkaEngine.RenderTexture::get_active", RenderTexture_GetActive)                                      \
    X("VelkaEngine.RenderTexture::set_active", RenderTexture_SetActive)                                      \
    X("VelkaEngine.RenderTexture::get_enabled", RenderTexture_GetEnabled)                                    \
    X("VelkaEngine.RenderTexture::set_enabled", RenderTexture_SetEnabled)                                    \
    X("VelkaEngine.RenderTexture::Internal_GetTexelOffset", RenderTexture_Internal_GetTexelOffset)           \
    X("VelkaEngine.RenderTexture::SupportsStencil", RenderTexture_SupportsStencil)
VELKA_INTERNAL_CALL_TABLE(kRenderTextureTextureBindings, VELKA_RENDER_TEXTURE_TEXTURE_BINDINGS_LIST)
#undef VELKA_RENDER_TEXTURE_TEXTURE_BINDINGS_LIST
