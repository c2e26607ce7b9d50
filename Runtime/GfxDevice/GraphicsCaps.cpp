#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Utilities/SystemInfo.h"

GraphicsCaps gGraphicsCaps;

GraphicsCaps::GraphicsCaps()
{
    for (int i = 0; i <= 21; ++i)
        supportsTextureFormat[i] = true;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    for (int i = 0; i < kRTFormatCount; ++i)
        msaaMaskLinear[i] = msaaMaskSRGB[i] = 0xFFFFFFFFu;
    for (int i = 0; i < kDepthFormatCount; ++i)
        msaaMaskDepth[i] = 0xFFFFFFFFu;
}

void GraphicsCaps::DeriveCombinedFlags()
{
    const int memoryMB = systeminfo::GetPhysicalMemoryMB();
    const bool enoughMemory = memoryMB == 0 || memoryMB >= 450;
    hasPrePassRenderLoop = shaderCaps >= 30 && hasRenderToTexture && supportsRenderTextureFormat[kRTFormatDepth] &&
                           hasPackedDepthStencil && hasTwoSidedStencil && enoughMemory;
    hasDeferredRenderLoop = hasPrePassRenderLoop && maxMRTs >= 4;
}

void GraphicsCaps::ClearStrings()
{
    rendererString.clear();
    vendorString.clear();
    driverVersionString.clear();
    fixedVersionString.clear();
    driverLibraryString.clear();
}

int GraphicsCaps::GetMultisampleCount(int requested, int renderTextureFormat, int depthFormat, bool sRGB) const
{
    if (!hasMultiSampleRenderTargets)
        return 1;
    if (requested <= 1)
        return requested;
    const uint32_t colorMask = sRGB ? msaaMaskSRGB[renderTextureFormat] : msaaMaskLinear[renderTextureFormat];
    const uint32_t mask = colorMask & msaaMaskDepth[depthFormat];
    int n = requested;
    // Counts of 32 and above have no bit in a mask; they step down like any other.
    while (n > 1 && (n >= 32 || (mask & (1u << n)) == 0))
        n /= 2;
    return n;
}
