/*
 * Runs a camera's image filters as a chain in which each callback reads one texture and writes the
 * next. Filters sit in two lists, one run after the opaque objects and one at the end, both
 * ordered by the position of their component on its game object. Prepare takes the scene texture
 * and a second texture from the pool, an opaque DoRender may carry the picture from the first to
 * the second, and the final DoRender brings it to the target and gives both back. Prepare must
 * therefore be paired with a final run.
 */
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace imagefilters
{
constexpr const char* kTempName = "ImageEffects Temp";

bool CanUseFilters() { return RenderTexture::IsEnabled() && gGraphicsCaps.npotRenderTextures > 0; }

// Returns -1 for a null component, one without a game object, or one not found on it, so such
// filters sort before the others.
int ComponentPosition(const Velka::Component* component)
{
    const Velka::GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return -1;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentPtrAtIndex(i) == component)
            return i;
    return -1;
}

// A camera-sized temporary, vertically corrected and named for the profiler.
RenderTexture* CameraSizedTemp(DepthBufferFormat depth, RenderTextureFormat format, int antiAliasing)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(-1, -1, depth, format, 0, kRTReadWriteDefault, antiAliasing) : nullptr;
    if (texture != nullptr)
    {
        texture->CorrectVerticalTexelSize(true);
        texture->SetName(kTempName);
    }
    return texture;
}

void ReleaseToPool(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(texture);
}

// The depth-sharing values, put back when a run ends (runs may nest).
struct DepthShareScope
{
    // The members copy the globals on construction, so the object must be declared before DoRender
    // overwrites them.
    bool active = gFilterDepthShareActive;
    RenderTexture* camera = gFilterCameraTexture;
    RenderTexture* finalTarget = gFilterFinalTarget;
    ~DepthShareScope()
    {
        gFilterDepthShareActive = active;
        gFilterCameraTexture = camera;
        gFilterFinalTarget = finalTarget;
    }
};
} // namespace imagefilters

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    std::vector<ImageFilter>& list = filter.afterOpaque ? m_OpaqueFilters : m_Filters;
    const int position = imagefilters::ComponentPosition(filter.userData);
    size_t insertAt = 0;
    // Searches from the back for the last filter placed at or before the new one and inserts after
    // it, so equal positions keep the order of adding. With positions 1, 3, 3, a new 3 goes to
    // index 3, a 2 to index 1 and a 0 to index 0.
    for (size_t i = list.size(); i > 0; --i)
        if (imagefilters::ComponentPosition(list[i - 1].userData) <= position)
        {
            insertAt = i;
            break;
        }
    list.insert(list.begin() + long(insertAt), filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    // Removes each entry with the same component and callback, duplicates included. Walking
    // backwards keeps the indices still to visit valid after an erase.
    for (std::vector<ImageFilter>* list : {&m_OpaqueFilters, &m_Filters})
        for (size_t i = list->size(); i > 0; --i)
            if ((*list)[i - 1].userData == filter.userData && (*list)[i - 1].callback == filter.callback)
                list->erase(list->begin() + long(i - 1));
}

void ImageFilters::Prepare(bool renderIntoTexture, bool hdr, int antiAliasing)
{
    if (!HasFilters() && !renderIntoTexture)
        return;
    if (!imagefilters::CanUseFilters())
    {
        DebugStringToFileOnce("can't use image filters (npot-RT are not supported or RT are disabled completely)", kErrorWithLocation, 0);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const RenderTextureFormat hdrFormat = device.GetDefaultHDRRTFormat();
    const RenderTextureFormat ldrFormat = device.GetDefaultRTFormat();
    bool opaqueToLDR = false;
    for (const ImageFilter& filter : m_OpaqueFilters)
        opaqueToLDR |= filter.transformsToLDR;
    // The earlier values went back to the pool at the end of the last final run.
    m_SceneTexture = imagefilters::CameraSizedTemp(kDepthFormatWithStencil, hdr ? hdrFormat : ldrFormat, antiAliasing);
    // Holds the picture after the opaque filters, so it needs no high range once one of them
    // converts to LDR. It has no depth of its own; the scene's depth stays with m_SceneTexture.
    m_SecondTexture = imagefilters::CameraSizedTemp(kDepthFormatNone, hdr && !opaqueToLDR ? hdrFormat : ldrFormat, antiAliasing);
}

// Tells where the picture lies when the final filters start. It is the second texture exactly when
// opaque filters exist and their run was sent there, so this condition must stay in step with the
// destination chosen in DoRender.
RenderTexture* ImageFilters::GetTargetTexture(bool renderIntoTexture, bool compositesOverScreen) const
{
    if (m_OpaqueFilters.empty() || (m_Filters.empty() && !renderIntoTexture) || (compositesOverScreen && !renderIntoTexture))
        return m_SceneTexture;
    return m_SecondTexture;
}

// Swaps a spare texture for an LDR one. If the spare was one of the two members, the member takes
// over the replacement, so it is still released with them. With no spare there is nothing to swap,
// and DoRender allocates one.
RenderTexture* ImageFilters::SwitchToLDR(RenderTexture* spare)
{
    if (spare == nullptr)
        return nullptr;
    RenderTexture* ldr = imagefilters::CameraSizedTemp(kDepthFormatNone, GetGfxDevice().GetDefaultRTFormat(), 1);
    if (spare == m_SceneTexture)
        m_SceneTexture = ldr;
    else if (spare == m_SecondTexture)
        m_SecondTexture = ldr;
    imagefilters::ReleaseToPool(spare);
    return ldr;
}

// The members are cleared first, so the end of the final run cannot give the same texture back
// twice.
void ImageFilters::ReleaseTexture(RenderTexture* texture)
{
    if (texture == m_SceneTexture)
        m_SceneTexture = nullptr;
    if (texture == m_SecondTexture)
        m_SecondTexture = nullptr;
    imagefilters::ReleaseToPool(texture);
}

void ImageFilters::DoRender(RenderTexture* target, bool renderIntoTexture, bool opaque, bool compositesOverScreen, bool hdr)
{
    if (!imagefilters::CanUseFilters())
        return;
    GfxDevice& device = GetGfxDevice();
    // Stands as the result if this run draws nothing; it is replaced near the end otherwise.
    m_LastTarget = RenderTexture::GetActive(0);
    bool hdrLeft = hdr;
    RenderTexture* spare = nullptr;
    RenderTexture* source;
    RenderTexture* destination;
    if (opaque)
    {
        source = m_SceneTexture;
        destination = ((!m_Filters.empty() && !compositesOverScreen) || renderIntoTexture) ? m_SecondTexture : target;
    }
    else
    {
        source = GetTargetTexture(renderIntoTexture, compositesOverScreen);
        destination = target;
    }

    imagefilters::DepthShareScope saved;
    gFilterDepthShareActive = false;
    gFilterCameraTexture = source;
    gFilterFinalTarget = destination;

    // A copy: callbacks may add or remove filters.
    const std::vector<ImageFilter> filters = opaque ? m_OpaqueFilters : m_Filters;
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        RenderTexture* output;
        // The last filter writes straight to the destination; the others write to the spare. With
        // two filters and scene texture S, the first goes from S to a new temporary T, and the
        // second from T to the destination.
        if (i + 1 == filters.size())
            output = destination;
        else
        {
            // From the first converting filter on, intermediates are LDR. A converting filter that
            // comes last needs no switch, as it writes to the destination.
            if (filter.transformsToLDR && hdrLeft)
            {
                hdrLeft = false;
                spare = SwitchToLDR(spare);
            }
            if (spare == nullptr)
                spare = imagefilters::CameraSizedTemp(kDepthFormatNone,
                                                      hdrLeft ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat(), 1);
            output = spare;
        }

        // Set before the surfaces are looked up, so that they and the callback are handled under
        // the same flag.
        gFilterDepthShareActive = true;
        RenderSurfaceHandle color, depth;
        if (GetRenderTargetSurfaces(output, color, depth))
        {
            RenderSurfaceHandle backColor, backDepth;
            device.GetBackBufferColorSurface(&backColor);
            device.GetBackBufferDepthSurface(&backDepth);
            // The filter is about to overwrite its output, so old colour need not be loaded,
            // except in the back buffer. Depth is dropped only when it is neither the camera
            // texture's nor the back buffer's.
            if (!(color == backColor))
                device.DiscardContents(color);
            const bool sharedDepth =
                gFilterCameraTexture != nullptr && (depth == gFilterCameraTexture->GetDepthSurfaceHandle() || depth == backDepth);
            if (sharedDepth)
                device.MarkSurfaceRestoreExpected(depth); // its contents are read on
            else
                device.DiscardContents(depth);
        }
        // An earlier filter of this run may have removed this one (and freed
        // its owner): passed over, the picture goes on unchanged.
        const std::vector<ImageFilter>& listed = opaque ? m_OpaqueFilters : m_Filters;
        if (std::any_of(listed.begin(), listed.end(),
                        [&](const ImageFilter& f) { return f.userData == filter.userData && f.callback == filter.callback; }))
            filter.callback(filter.userData, source, output);
        else
        {
            DebugStringToFileOnce("An image filter was removed while its camera's filters ran; it is skipped", kWarning, 0);
            BlitCopy(source, output);
        }
        gFilterDepthShareActive = false;

        if (filter.transformsToLDR && hdr && !hdrLeft && source != nullptr)
        {
            // The high-range picture is read: back to the pool at once.
            ReleaseTexture(source);
            if (spare == source)
                spare = nullptr;
            source = nullptr;
        }
        if (source != nullptr)
            source->CorrectVerticalTexelSize(true);
        // The texture just read becomes the spare, and so the next output, while the one just
        // written is read next.
        RenderTexture* previous = source;
        source = output;
        spare = previous;
    }

    // With no final filter to move the picture, a plain copy brings it into the target texture. An
    // empty opaque run copies nothing.
    const bool copied = !opaque && renderIntoTexture && filters.empty();
    if (copied)
        BlitCopy(source, destination);

    // Transparent objects after the opaque filters keep testing against the scene's depth.
    RenderTexture* camera = gFilterCameraTexture;
    if (camera != nullptr && gFilterFinalTarget != nullptr && camera->GetDepthSurfaceHandle().IsValid())
    {
        RenderSurfaceHandle activeDepth;
        device.GetActiveRenderDepthSurface(&activeDepth);
        const RenderTexture* activeTexture = RenderTexture::GetActive(0);
        const bool hasActiveDepth = activeDepth.IsValid();
        const int width = hasActiveDepth && activeTexture != nullptr ? activeTexture->GetWidth() : 0;
        const int height = hasActiveDepth && activeTexture != nullptr ? activeTexture->GetHeight() : 0;
        const int samples = hasActiveDepth && activeTexture != nullptr ? activeTexture->GetAntiAliasing() : 1;
        // Colour and depth bound together must agree in size and sample count, so the scene's
        // depth is attached only on a match. Without an active texture or depth the size counts as
        // 0 by 0 and the target is left alone.
        if (!(camera->GetDepthSurfaceHandle() == activeDepth) && camera->GetWidth() == width && camera->GetHeight() == height &&
            camera->GetAntiAliasing() == samples)
        {
            GfxRenderTargetSetup setup{};
            device.GetActiveRenderColorSurface(&setup.color[0], 0);
            setup.depth = camera->GetDepthSurfaceHandle();
            setup.colorCount = 1;
            setup.mipLevel = 0;
            setup.cubemapFace = -1;
            RenderTexture* textures[1] = {gFilterFinalTarget};
            RenderTexture::SetActive(setup, textures, 0);
        }
    }

    if (!filters.empty() || copied)
        m_LastTarget = destination;
    // The two members and the destination are held back: the members may still be needed by the
    // final run, and the destination is not a temporary of this run.
    for (RenderTexture* texture : {spare, source})
        if (texture != nullptr && texture != m_SceneTexture && texture != m_SecondTexture && texture != destination)
            imagefilters::ReleaseToPool(texture);
    if (!opaque)
    {
        // The second texture returns to the pool just below, so it must not stay recorded as the
        // last target.
        if (m_LastTarget == m_SecondTexture)
            m_LastTarget = nullptr;
        imagefilters::ReleaseToPool(m_SceneTexture);
        imagefilters::ReleaseToPool(m_SecondTexture);
        m_SceneTexture = nullptr;
        m_SecondTexture = nullptr;
    }
}
