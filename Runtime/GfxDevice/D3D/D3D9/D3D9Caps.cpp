/*
 * Asks a Direct3D 9 adapter what it can do and records the answers in the engine's GraphicsCaps
 * and in a block with the details specific to this back end. FillD3D9GraphicsCaps drives the work:
 * it reads the device caps and identifier, probes formats one by one against the adapter format,
 * then lets ApplyD3D9DriverWorkarounds override some results before it derives the last values and
 * prints the summary. The two format tables translate engine format numbers into Direct3D formats
 * for those probes, so their order is part of the contract.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// The position is the engine's texture format number, so entries must not be moved. Several
// numbers may share one Direct3D format, as 4 and 5 do, and an unknown entry is reported as
// unsupported without asking the adapter.
const D3DFORMAT kD3D9TextureFormats[kD3D9FormatTableSize] = {
    D3DFMT_UNKNOWN,       D3DFMT_A8,
    D3DFMT_A4R4G4B4,      D3DFMT_X8R8G8B8,
    D3DFMT_A8R8G8B8,      D3DFMT_A8R8G8B8,
    D3DFMT_A32B32G32R32F, D3DFMT_R5G6B5,
    D3DFMT_X8R8G8B8,      D3DFMT_L16,
    D3DFMT_DXT1,          D3DFMT_DXT3,
    D3DFMT_DXT5,          D3DFMT_A4R4G4B4,
    D3DFMT_UNKNOWN,       D3DFMT_R16F,
    D3DFMT_G16R16F,       D3DFMT_A16B16G16R16F,
    D3DFMT_R32F,          D3DFMT_G32R32F,
    D3DFMT_A32B32G32R32F, D3DFORMAT(D3DMAKEFOURCC('G', 'R', 'G', 'B')),
};
// Indexed by render-texture format number. Entry 3 is a depth format and is left out of the
// render-target probe; its support is worked out from the D16 depth-stencil test instead.
const D3DFORMAT kD3D9RenderTextureFormats[kD3D9FormatTableSize] = {
    D3DFMT_A8R8G8B8, D3DFMT_R32F,    D3DFMT_A16B16G16R16F, D3DFMT_D16,     D3DFMT_R5G6B5,       D3DFMT_A4R4G4B4,
    D3DFMT_A1R5G5B5, D3DFMT_UNKNOWN, D3DFMT_A2R10G10B10,   D3DFMT_UNKNOWN, D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F,
    D3DFMT_G32R32F,  D3DFMT_G16R16F, D3DFMT_R32F,          D3DFMT_R16F,    D3DFMT_L8,           D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN, D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,
};

// Starts with everything zero or false. The functions here write to the block they are given, so
// this one is filled only when a caller passes it.
D3D9CapsBlock gD3D9Caps;

// Returns either a static string or the caller's buffer, so the result must not be used after the
// buffer is gone. The buffer is written only for an id outside the table: 0x1234 gives "Unknown
// (ID=1234)".
const char* GetD3D9VendorName(DWORD vendorId, char* buffer, size_t size)
{
    struct Vendor
    {
        DWORD id;
        const char* name;
    };
    static const Vendor kVendors[] = {
        {0x0000, "REFERENCE"},
        {0x3D3D, "3dLabs"},
        {0x102B, "Matrox"},
        {0x5333, "S3"},
        {0x1039, "SIS"},
        {0x18CA, "XGI"},
        {0x8086, "Intel"},
        {0x1002, "ATI"},
        {0x10DE, "NVIDIA"},
        {0x1023, "Trident"},
        {0x104A, "Imagination Technologies"},
        {0x1106, "VIA/S3"},
        {0x121A, "3dfx"},
        {0x1AB8, "Parallels"},
        {0x1414, "Microsoft"},
        {0x15AD, "VMWare"},
    };
    for (const Vendor& v : kVendors)
        if (v.id == vendorId)
            return v.name;
    snprintf(buffer, size, "Unknown (ID=%x)", unsigned(vendorId));
    return buffer;
}

// Must run after the format probes: it reads hasRESZ and the pixel shader version from the block,
// and it switches off features that the probes may have switched on.
void ApplyD3D9DriverWorkarounds(GraphicsCaps& caps, D3D9CapsBlock& block, DWORD vendorId, DWORD driverHigh, DWORD driverLow)
{
    block.slowINTZ = false;
    // Shader versions carry the major number above the minor one, so a plain comparison works and
    // 2.0 and 2.x both fall below 3.0.
    if (vendorId == 0x10DE && block.caps.PixelShaderVersion < D3DPS_VERSION(3, 0))
    {
        printf_console("D3D: disabling render to cubemap on pre-GeForce6\n");
        caps.hasRenderToCubemap = false;
        printf_console("D3D: disabling shadows on pre-GeForce6\n");
        caps.hasNativeShadowMap = false;
        caps.hasNativeDepthTexture = false;
        caps.has16BitDepthTexture = false;
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        // 6.14.10.9147 and older.
        const DWORD high = (6u << 16) | 14u, low = (10u << 16) | 9147u;
        if (driverHigh < high || (driverHigh == high && driverLow <= low))
        {
            printf_console("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n");
            caps.disableFullScreenAntiAliasing = true;
        }
    }
    if (vendorId == 0x1002 && block.hasRESZ)
        block.slowINTZ = true;
    // Raises the figure to a floor, so an adapter that reports 0 or 16 MB is treated as having 32
    // MB.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("D3D: VRAM amount suspiciously low (less than 32MB)\n");
        caps.videoMemoryMB = 32.0f;
    }
}

bool FillD3D9GraphicsCaps(GraphicsCaps& caps, D3D9CapsBlock& block, IDirect3D9* direct3D, UINT adapter, D3DDEVTYPE type,
                          D3DFORMAT adapterFormat, const D3D9VideoMemory& videoMemory)
{
    // Resets the block first, so nothing from an earlier adapter remains. If the caps cannot be
    // read, the block stays mostly at its defaults and the GraphicsCaps record has not been
    // touched.
    block = D3D9CapsBlock();
    if (FAILED(direct3D->GetDeviceCaps(adapter, type, &block.caps)))
        return false;
    const D3DCAPS9& d = block.caps;
    // Zeroed beforehand, so if the identifier cannot be read the strings are empty and the version
    // prints as 0.0.0.0.
    D3DADAPTER_IDENTIFIER9 id{};
    direct3D->GetAdapterIdentifier(adapter, 0, &id);
    // Every probe goes through here. The answer holds only for this adapter, device type and
    // adapter format, so a different display format needs a new fill.
    auto check = [&](DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format) {
        return format != D3DFMT_UNKNOWN && SUCCEEDED(direct3D->CheckDeviceFormat(adapter, type, adapterFormat, usage, resource, format));
    };
    const bool reference = type == D3DDEVTYPE_REF;

    // Identity.
    caps.rendererString = reference ? VelkaStr("REF on ") + id.Description : VelkaStr(id.Description);
    // Long enough for the longest fallback text: "Unknown (ID=ffffffff)" takes 22 bytes with its
    // terminator.
    char vendorBuffer[32];
    caps.vendorString = GetD3D9VendorName(id.VendorId, vendorBuffer, sizeof(vendorBuffer));
    char driver[MAX_DEVICE_IDENTIFIER_STRING + 64];
    // Each half holds two version parts, the earlier one in its upper 16 bits. A high half of
    // 0x0006000E and a low half of 0x000A23BB print as 6.14.10.9147.
    const DWORD high = DWORD(id.DriverVersion.u.HighPart), low = id.DriverVersion.u.LowPart;
    snprintf(driver, sizeof(driver), "%s %i.%i.%i.%i", id.Driver, int(high >> 16), int(high & 0xFFFF), int(low >> 16), int(low & 0xFFFF));
    caps.driverLibraryString = driver;
    caps.driverVersionString = driver;
    caps.fixedVersionString = VelkaStr("Direct3D 9.0c [") + driver + "]";
    caps.vendorID = int(id.VendorId);
    caps.rendererID = int(id.DeviceId);
    const char* memorySource = reference ? "REF" : videoMemory.source;
    caps.videoMemoryMB = reference ? 128.0f : videoMemory.megabytes;
    // Direct3D 9 puts pixel centres at whole coordinates while texel centres lie at halves, so
    // full-screen passes need a half-texel shift to sample exactly.
    caps.needsHalfTexelOffset = true;
    // The upper word only marks the shader type. Vertex shader 3.0 is reported as 0xFFFE0300 and
    // stored as 0x0300.
    caps.d3dVertexShaderVersion = uint16_t(d.VertexShaderVersion & 0xFFFF);
    caps.d3dPixelShaderVersion = uint16_t(d.PixelShaderVersion & 0xFFFF);

    // Limits and features.
    caps.maxVSyncInterval =
        (d.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) ? ((d.PresentationIntervals & D3DPRESENT_INTERVAL_TWO) ? 2 : 1) : 0;
    // Both types are required because DeclType maps half-float channels of two and of four
    // components to them.
    caps.hasHalfFloatVertexData = (d.DeclTypes & D3DDTCAPS_FLOAT16_2) && (d.DeclTypes & D3DDTCAPS_FLOAT16_4);
    // Colour channels are declared as D3DCOLOR, whose bytes lie in memory in the order blue,
    // green, red, alpha.
    caps.needsToSwizzleVertexColors = true;
    caps.defaultStreamChannelsMask = 0x86;
    caps.immediateUsesDynamicVBO = true;
    // The smaller side is used so that one number holds for both directions: 4096 by 2048 gives
    // 2048.
    const int maxSize = int(std::min(d.MaxTextureWidth, d.MaxTextureHeight));
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = maxSize;
    caps.has3DTexture = (d.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    caps.maxTexUnits = 16;
    caps.maxTexImageUnits = int(d.MaxSimultaneousTextures);
    caps.maxTexImageUnits8 = std::min(int(d.MaxSimultaneousTextures), 8);
    caps.hasVertexTextures =
        d.VertexShaderVersion >= D3DVS_VERSION(3, 0) && check(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R16F);
    caps.hasAnisoFilter = (d.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    // 1 means no anisotropy, so the level is usable without checking hasAnisoFilter first.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? int(d.MaxAnisotropy) : 1;
    caps.hasMipLevelBias = (d.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;
    // The result goes to the record and to the block alike, under the same format number.
    for (int i = 0; i < kD3D9FormatTableSize; ++i)
        caps.supportsTextureFormat[i] = block.textureFormats[i] = check(0, D3DRTYPE_TEXTURE, kD3D9TextureFormats[i]);
    caps.hasS3TCCompression =
        check(0, D3DRTYPE_TEXTURE, D3DFMT_DXT1) && check(0, D3DRTYPE_TEXTURE, D3DFMT_DXT3) && check(0, D3DRTYPE_TEXTURE, D3DFMT_DXT5);
    caps.supportsDXTFormats = caps.hasS3TCCompression;
    // 2 is full support for sizes that are not powers of two, 1 is conditional support and 0 is
    // none. The conditional flag counts only when the POW2 restriction is set, hence the order of
    // the tests.
    caps.npotTextures = !(d.TextureCaps & D3DPTEXTURECAPS_POW2) ? 2 : (d.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    caps.npotRenderTextures = caps.npotTextures;
    bool srgb = true;
    // These numbers select the 8-bit-per-channel colour formats and DXT1, DXT3 and DXT5 in the
    // texture table. One format that cannot be read as sRGB turns the whole feature off.
    for (int format : {3, 4, 5, 8, 10, 11, 12})
        srgb = srgb && check(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, kD3D9TextureFormats[format]);
    caps.hasSRGBReadWrite = srgb && check(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
    caps.hasInstancing = false;
    caps.hasMultiplicativeBlend = (d.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR) && (d.DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR);
    caps.hasSeparateAlphaBlend = (d.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    // Direct3D 9 has a single flag for blend operations, and it covers subtraction, minimum and
    // maximum together.
    caps.hasBlendSub = caps.hasBlendMinMax = (d.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
    caps.hasAutoMipMapGeneration = (d.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;
    // Format 3 is settled below with the depth formats and 7 takes the result of format 0. Format
    // 9 has no Direct3D format and is not written here.
    for (int i = 0; i < kD3D9FormatTableSize; ++i)
        if (i != 3 && i != 7 && i != 9)
            caps.supportsRenderTextureFormat[i] = check(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, kD3D9RenderTextureFormats[i]);
    caps.supportsRenderTextureFormat[7] = caps.supportsRenderTextureFormat[0];
    caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.supportsRenderTextureFormat[0];
    // Every level of a render-target texture is a surface to draw into (the
    // cube filter writes its blurred levels so).
    caps.hasRenderTargetMips = caps.hasRenderToTexture;
    caps.hasStencil = true;
    caps.hasPackedDepthStencil = true;
    caps.hasTwoSidedStencil = (d.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
    // Kept between 1 and 8, then cut to 1 when targets of different bit depths cannot be mixed. An
    // adapter with 4 targets thus reports 4 or 1, depending on that flag.
    caps.maxMRTs = std::clamp(int(d.NumSimultaneousRTs), 1, 8);
    if (!(d.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS))
        caps.maxMRTs = 1;
    caps.hasBlendingOnMRT = (d.PrimitiveMiscCaps & D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING) != 0;

    // Depth and shadow formats.
    block.hasDF16 = check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kD3DFmtDF16);
    block.hasINTZ = check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kD3DFmtINTZ);
    // Only ever raises the flag; without either format, the value from the render-target loop
    // stands.
    if (block.hasDF16 || block.hasINTZ)
        caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.hasNativeDepthTexture = block.hasDF16 || block.hasINTZ;
    caps.hasStencilInDepthTexture = block.hasINTZ;
    caps.noINTZ = !block.hasINTZ;
    // A render texture's depth-stencil is then an INTZ texture; deferred
    // cameras copy it whole for the lights to read, as the bound one cannot
    // be sampled at the same time.
    caps.canSampleDepthRenderTexture = block.hasINTZ;
    caps.deferredDepthResolve = block.hasINTZ;
    // NULL and RESZ are tested as render-target surfaces, not textures, since neither is meant to
    // be sampled.
    block.hasNULL = check(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtNULL);
    block.hasRESZ = check(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtRESZ);
    caps.has16BitDepthTexture = check(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16);
    // A D16 depth texture is what counts as a native shadow map here, and format 3 also needs
    // render-to-texture support.
    caps.hasNativeShadowMap = caps.has16BitDepthTexture;
    caps.supportsRenderTextureFormat[3] = caps.hasRenderToTexture && caps.has16BitDepthTexture;
    block.slowINTZ = false;
    block.hasA8 = check(0, D3DRTYPE_TEXTURE, D3DFMT_A8);
    block.hasL8 = check(0, D3DRTYPE_TEXTURE, D3DFMT_L8);
    block.hasA8L8 = check(0, D3DRTYPE_TEXTURE, D3DFMT_A8L8);
    block.hasL16 = check(0, D3DRTYPE_TEXTURE, D3DFMT_L16);
    caps.hasMultiSampleRenderTargets = true;

    // Comes after all probes so that its overrides last, and before the screen-space shadow flag
    // below, which reads the depth-texture result it may clear.
    ApplyD3D9DriverWorkarounds(caps, block, id.VendorId, high, low);
    caps.maxRenderTextureSize = std::min(caps.maxRenderTextureSize, caps.maxTextureSize);
    caps.maxCubeMapSize = std::min(caps.maxCubeMapSize, caps.maxTextureSize);
    // Two levels only: pixel shader 3.0 and up gives 30, anything lower gives 20.
    caps.shaderCaps = d.PixelShaderVersion >= D3DPS_VERSION(3, 0) ? 30 : 20;
    // Directional shadows are collected in screen space from the camera's
    // depth texture where shader model 3 can read it, with the shadow map
    // compared natively, as on the other devices that sample depth.
    caps.hasScreenSpaceShadowCollection = caps.hasNativeDepthTexture && caps.shaderCaps >= 30;

    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    // Prints the amount after the 32 MB floor, while the source still names where the original
    // figure came from.
    printf_console("    VRAM:     %i MB (via %s)\n", int(caps.videoMemoryMB), memorySource);
    printf_console("    Caps:     Shader=%i DepthRT=%i NativeDepth=%i NativeShadow=%i DF16=%i INTZ=%i NULL=%i RESZ=%i SlowINTZ=%i\n",
                   caps.shaderCaps, int(caps.supportsRenderTextureFormat[kRTFormatDepth]), int(caps.hasNativeDepthTexture),
                   int(caps.hasNativeShadowMap), int(block.hasDF16), int(block.hasINTZ), int(block.hasNULL), int(block.hasRESZ),
                   int(block.slowINTZ));
    return true;
}
