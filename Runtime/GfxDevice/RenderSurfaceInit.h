#pragma once
// What every device checks and records when it creates a render surface,
// before its own resources are made.
#include <algorithm>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Whether the caps allow a colour surface of this render-texture format.
inline bool CanCreateRenderColorSurface(const GraphicsCaps& caps, int format)
{
    return caps.hasRenderToTexture && format >= 0 && format < kRTFormatCount && caps.supportsRenderTextureFormat[format];
}

// The creation parameters; fewer than one sample means one.
inline void InitRenderSurfaceBase(RenderSurfaceBase& surface, TextureID texture, int width, int height, int samples, uint32_t createFlags)
{
    surface.textureID = texture;
    surface.width = width;
    surface.height = height;
    surface.samples = std::max(samples, 1);
    surface.createFlags = createFlags;
}
