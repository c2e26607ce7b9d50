/*
 * Holds the global capability record, gives it its defaults, and answers from it which render
 * loops the device can run, what message to show when the GPU is below the minimum, and how many
 * samples a render target can get. DeriveDeferredSupport combines other capability fields, so it
 * must run after they are filled in. The message function without parameters feeds the global
 * record and the current device's type to the one that does the checks.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GraphicsCaps gGraphicsCaps;

GraphicsCaps::GraphicsCaps()
{
    for (int i = 0; i <= 21; ++i)
        supportsTextureFormat[i] = true;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    // With all bits set the masks rule out no count, so until they are narrowed
    // GetMultisampleCount is held back only by its own limit of 32.
    for (int i = 0; i < kRTFormatCount; ++i)
        msaaMaskLinear[i] = msaaMaskSRGB[i] = 0xFFFFFFFFu;
    for (int i = 0; i < kDepthFormatCount; ++i)
        msaaMaskDepth[i] = 0xFFFFFFFFu;
}

void GraphicsCaps::DeriveDeferredSupport()
{
    // A reading of 0 MB passes, so a size reported as 0 does not turn the render loops off; 449
    // fails and 450 passes.
    const int memoryMB = systeminfo::GetPhysicalMemoryMB();
    const bool enoughMemory = memoryMB == 0 || memoryMB >= 450;
    hasPrePassRenderLoop = shaderCaps >= 30 && hasRenderToTexture && supportsRenderTextureFormat[kRTFormatDepth] && hasPackedDepthStencil &&
                           hasTwoSidedStencil && enoughMemory;
    hasDeferredRenderLoop = hasPrePassRenderLoop && maxMRTs >= 4;
}

void ReleaseGraphicsCapsStrings()
{
    // clear() keeps the heap block; swapping with an empty string frees it.
    VelkaStr().swap(gGraphicsCaps.rendererString);
    VelkaStr().swap(gGraphicsCaps.vendorString);
    VelkaStr().swap(gGraphicsCaps.driverVersionString);
    VelkaStr().swap(gGraphicsCaps.fixedVersionString);
    VelkaStr().swap(gGraphicsCaps.driverLibraryString);
}

// An empty string means the requirement is met or the renderer type has no check here.
VelkaStr GetGpuRequirementsMessage(const GraphicsCaps& caps, int renderer)
{
    const char* gpu = caps.rendererString.c_str();
    const int major = caps.gl.majorVersion;
    const int minor = caps.gl.minorVersion;
    // Packs 3.1 as 31, so one comparison covers both parts; this orders correctly only while minor
    // stays below 10.
    const int version = major * 10 + minor;
    switch (renderer)
    {
    case 0:
        if (caps.legacyGL.glVersion < 20)
            return Format("OpenGL 2.0 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                          caps.legacyGL.glVersion / 10, caps.legacyGL.glVersion % 10);
        return VelkaStr();
    case 8:
    case 11:
        switch (caps.gl.contextLevel)
        {
        case 1:
            if (version < 20)
                return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu, major,
                              minor);
            break;
        case 2:
            // Must come before the test against 30, which 0 would also pass, giving a message that
            // names version 0.0.
            if (version == 0)
                return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
            if (version < 30)
                return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu, major,
                              minor);
            break;
        case 3:
        case 4:
            if (version < 31)
                return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", gpu, major,
                              minor);
            break;
        default: break;
        }
        return VelkaStr();
    case 17:
        if (version < 32)
            return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu, major, minor);
        return VelkaStr();
    case 1:
    {
        // The major version sits above the low byte: 0x104 is below 0x200 and prints as 1.4.
        const int vertex = caps.d3dVertexShaderVersion;
        const int pixel = caps.d3dPixelShaderVersion;
        // Without hardware vertex shaders (0) only the pixel version counts.
        if ((vertex != 0 && vertex < 0x200) || pixel < 0x200)
            return Format("DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader Model %i.%i", gpu,
                          pixel >> 8, pixel & 0xFF);
        return VelkaStr();
    }
    default: return VelkaStr();
    }
}

VelkaStr GetGpuRequirementsMessage()
{
    if (!IsGfxDeviceCreated())
        return VelkaStr();
    return GetGpuRequirementsMessage(gGraphicsCaps, GetGfxDevice().GetRenderer());
}

// Bit n of a mask stands for n samples. With bits 2 and 4 set (0x14), a request for 8 halves once
// and returns 4; if no bit matches, the result is 1. Requests of 1 or less come back unchanged
// when multisampling is supported.
int GraphicsCaps::GetMultisampleCount(int requested, int renderTextureFormat, int depthFormat, bool sRGB) const
{
    if (!hasMultiSampleRenderTargets)
        return 1;
    if (requested <= 1)
        return requested;
    const uint32_t colorMask = sRGB ? msaaMaskSRGB[renderTextureFormat] : msaaMaskLinear[renderTextureFormat];
    // Colour and depth are used together, so a count must be allowed by both.
    const uint32_t mask = colorMask & msaaMaskDepth[depthFormat];
    int n = requested;
    // Counts of 32 and above have no bit in a mask; they step down like any other.
    while (n > 1 && (n >= 32 || (mask & (1u << n)) == 0))
        n /= 2;
    return n;
}
