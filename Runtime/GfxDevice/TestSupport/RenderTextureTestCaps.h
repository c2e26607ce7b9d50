#pragma once
// The caps the render-texture tests run under: render textures of every
// format, non-power-of-two sizes and sizes up to 4096. The caller saves
// gGraphicsCaps first and puts them back after.
#include "Runtime/GfxDevice/GraphicsCaps.h"

inline void SetRenderTextureTestCaps()
{
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.npotRenderTextures = 2;
    gGraphicsCaps.maxRenderTextureSize = 4096;
    for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
        supported = true;
}
