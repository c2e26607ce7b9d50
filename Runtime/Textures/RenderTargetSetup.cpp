/*
 * Turns buffer values passed in by scripts into a device setup, checking each against the surfaces
 * its owner has now. The simple entry points first take the pending load and store actions off the
 * surfaces, then meet the full ones in Bind, which is given the actions explicitly. Bind looks up
 * the textures, validates the surfaces, builds the setup and passes it to
 * RenderTexture::SetActive, which switches the device and updates the active table. No state is
 * kept here; what changes are the surfaces' action fields and whatever SetActive updates.
 */
#include "Runtime/Textures/RenderTargetSetup.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// A buffer's surface, trusted only while its texture still owns it: a
// destroyed texture's surface pointer must not reach the device.
RenderSurfaceHandle ValidatedSurface(const ScriptingRenderBuffer& buffer, const RenderTexture* texture)
{
    if (buffer.m_RenderTextureInstanceID == 0)
    {
        // Only the device's own back-buffer surfaces go by without a texture.
        RenderSurfaceHandle color, depth;
        GetGfxDevice().GetBackBufferColorSurface(&color);
        GetGfxDevice().GetBackBufferDepthSurface(&depth);
        const RenderSurfaceHandle surface(buffer.m_BufferPtr);
        return surface.IsValid() && (surface == color || surface == depth) ? surface : RenderSurfaceHandle();
    }
    // A non-zero ID without a texture means the object could not be found, so there is nothing to
    // compare the surface with.
    if (texture == nullptr)
        return RenderSurfaceHandle();
    const RenderSurfaceHandle surface(buffer.m_BufferPtr);
    // A buffer value read before its texture was released fails here, because DestroySurfaces
    // resets the texture's handles.
    if (surface == texture->GetColorSurfaceHandle() || surface == texture->GetDepthSurfaceHandle() ||
        surface == texture->GetResolvedColorSurfaceHandle())
        return surface;
    return RenderSurfaceHandle();
}

RenderTexture* TextureOf(const ScriptingRenderBuffer& buffer)
{
    if (buffer.m_RenderTextureInstanceID == 0)
        return nullptr;
    // The conversion from PPtr to a plain pointer looks the object up by its ID at this moment, so
    // the result should not be kept across calls that may destroy objects.
    return PPtr<RenderTexture>(buffer.m_RenderTextureInstanceID);
}

// Reading also resets, so the actions apply to one bind only and a second take of the same surface
// answers 0 and 0. Unlike TakeRenderSurfaceActions, this one zeroes its outputs for a null
// surface.
void TakePending(RenderSurfaceHandle surface, uint32_t& load, uint32_t& store)
{
    load = store = 0;
    if (!surface.IsValid())
        return;
    load = surface.object->loadAction;
    store = surface.object->storeAction;
    surface.object->loadAction = 0;
    surface.object->storeAction = 0;
}

// The colour buffer and action arrays must hold at least count elements, up to 8.
void Bind(const ScriptingRenderBuffer* colorBuffers, int count, const ScriptingRenderBuffer& depthBuffer, int mipLevel, int cubeFace,
          const uint32_t* colorLoads, const uint32_t* colorStores, uint32_t depthLoad, uint32_t depthStore)
{
    count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    // Stays all null when render textures are disabled, which sends the call down the back-buffer
    // branch below.
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    if (RenderTexture::IsEnabled())
        GetRenderBufferTextures(textures, colorBuffers, count);
    RenderSurfaceHandle colors[kMaxSupportedRenderTargets];
    for (int i = 0; i < count; ++i)
    {
        colors[i] = ValidatedSurface(colorBuffers[i], textures[i]);
        // The active table names only textures whose surfaces are bound.
        if (!colors[i].IsValid())
            textures[i] = nullptr;
    }
    // Slot 0 decides for the whole call: with a valid buffer only in slot 1, the back buffer is
    // still bound. This branch does not use the depth buffer, mip level, cube face or action
    // arguments.
    if (textures[0] == nullptr || !colors[0].IsValid() || colors[0].object->backBuffer)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        return;
    }
    // A null depth handle does not stop the bind; the setup then simply has no depth surface.
    const RenderSurfaceHandle depth = ValidatedSurface(depthBuffer, TextureOf(depthBuffer));
    GfxRenderTargetSetup setup;
    BuildRenderTargetSetup(setup, count, colors, depth, mipLevel, cubeFace, colorLoads, colorStores, depthLoad, depthStore);
    RenderTexture::SetActive(setup, textures, 0);
}

void BindSimple(const ScriptingRenderBuffer* colorBuffers, int count, const ScriptingRenderBuffer& depthBuffer, int mipLevel, int cubeFace)
{
    count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    uint32_t loads[kMaxSupportedRenderTargets] = {}, stores[kMaxSupportedRenderTargets] = {};
    // Validation comes before the take because TakePending writes through the surface pointer,
    // which must belong to a live texture or the back buffer.
    for (int i = 0; i < count; ++i)
        TakePending(ValidatedSurface(colorBuffers[i], TextureOf(colorBuffers[i])), loads[i], stores[i]);
    uint32_t depthLoad = 0, depthStore = 0;
    TakePending(ValidatedSurface(depthBuffer, TextureOf(depthBuffer)), depthLoad, depthStore);
    Bind(colorBuffers, count, depthBuffer, mipLevel, cubeFace, loads, stores, depthLoad, depthStore);
}
} // namespace

// Always describes at least one colour target, so colorBuffers and both colour action arrays need
// one element even for a count of 0. They are not read when render textures are disabled.
void BuildRenderTargetSetup(GfxRenderTargetSetup& setup, int colorCount, const RenderSurfaceHandle* colorBuffers,
                            RenderSurfaceHandle depthBuffer, int mipLevel, int cubeFace, const uint32_t* colorLoadActions,
                            const uint32_t* colorStoreActions, uint32_t depthLoadAction, uint32_t depthStoreAction)
{
    // Clears whatever the caller's record held, so slots past colorCount are null and their
    // actions 0.
    setup = GfxRenderTargetSetup{};
    colorCount = std::clamp(colorCount, 1, kMaxSupportedRenderTargets);
    const bool enabled = RenderTexture::IsEnabled();
    if (!enabled)
    {
        colorCount = 1;
        GetGfxDevice().GetBackBufferColorSurface(&setup.color[0]);
        GetGfxDevice().GetBackBufferDepthSurface(&setup.depth);
    }
    else
    {
        for (int i = 0; i < colorCount; ++i)
            setup.color[i] = colorBuffers[i];
        setup.depth = depthBuffer;
    }
    setup.colorCount = colorCount;
    setup.cubemapFace = cubeFace;
    int levels = 1;
    const RenderSurfaceBase* first = setup.color[0].object;
    // Only a render texture's surface with a real size can have more than one level; a null or
    // back-buffer surface is limited to level 0.
    if (first != nullptr && !first->backBuffer && first->width > 0 && first->height > 0)
        levels = CalculateMipMapCount3D(first->width, first->height, 1);
    // If the surface has 9 levels, a requested 12 becomes 8 and a negative request becomes 0.
    setup.mipLevel = std::clamp(mipLevel, 0, levels - 1);
    // The back-buffer setup keeps the zero actions from the reset above, since the caller's
    // actions were meant for other surfaces.
    if (!enabled)
        return;
    for (int i = 0; i < colorCount; ++i)
    {
        // The setup stores actions in 8 bits, so 0x102 arrives as 2.
        setup.colorLoadAction[i] = uint8_t(colorLoadActions[i] & 0xFF);
        setup.colorStoreAction[i] = uint8_t(colorStoreActions[i] & 0xFF);
    }
    setup.depthLoadAction = uint8_t(depthLoadAction & 0xFF);
    setup.depthStoreAction = uint8_t(depthStoreAction & 0xFF);
}

RenderSurfaceHandle ValidatedRenderBufferSurface(const ScriptingRenderBuffer& buffer)
{
    return ValidatedSurface(buffer, TextureOf(buffer));
}

void GetRenderBufferTextures(RenderTexture* out[kMaxSupportedRenderTargets], const ScriptingRenderBuffer* buffers, int count)
{
    count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    // Runs over all 8 slots whatever the count, so the caller's array needs no clearing first.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        out[i] = i < count ? TextureOf(buffers[i]) : nullptr;
}

void SetRTFullSetup(const ScriptingRenderBuffer& colorBuffer, const ScriptingRenderBuffer& depthBuffer, int mipLevel, int cubeFace,
                    uint32_t colorLoadAction, uint32_t colorStoreAction, uint32_t depthLoadAction, uint32_t depthStoreAction)
{
    // The single parameters serve as arrays of one element, which fits the count of 1.
    Bind(&colorBuffer, 1, depthBuffer, mipLevel, cubeFace, &colorLoadAction, &colorStoreAction, depthLoadAction, depthStoreAction);
}

void SetRTSimple(const ScriptingRenderBuffer& colorBuffer, const ScriptingRenderBuffer& depthBuffer, int mipLevel, int cubeFace)
{
    BindSimple(&colorBuffer, 1, depthBuffer, mipLevel, cubeFace);
}

void SetMRTFullSetup(const ScriptingRenderBuffer* colorBuffers, int count, const ScriptingRenderBuffer& depthBuffer, int mipLevel,
                     int cubeFace, const uint32_t* colorLoadActions, const uint32_t* colorStoreActions, uint32_t depthLoadAction,
                     uint32_t depthStoreAction)
{
    Bind(colorBuffers, count, depthBuffer, mipLevel, cubeFace, colorLoadActions, colorStoreActions, depthLoadAction, depthStoreAction);
}

void SetMRTSimple(const ScriptingRenderBuffer* colorBuffers, int count, const ScriptingRenderBuffer& depthBuffer, int mipLevel,
                  int cubeFace)
{
    BindSimple(colorBuffers, count, depthBuffer, mipLevel, cubeFace);
}
