/*
 * Fills the GraphicsCaps record in two stages: fixed values looked up by feature level, then
 * answers asked of the running device. FillD3D11GraphicsCaps drives it, and its order matters.
 * FillD3D11AdapterCaps stores the level index, and ApplyD3D11FeatureLevelCaps takes that index and
 * also reads the renderer string, so the identity must be in place first. The multisample, query
 * and optional-feature probes come last and need a live device, while the two stage functions work
 * from their arguments alone.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3DAdapterInfo.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// One row of limits per feature level. Rows stand in the same order as kLevels, so one index from
// D3D11FeatureLevelIndex serves both tables; a level added to one must be added to the other.
struct LevelValues
{
    int shaderLevel;
    int textureSize;
    int cubeSize;
    int anisotropy;
    int renderTargets;
};
constexpr LevelValues kLevelValues[6] = {
    {20, 2048, 512, 2, 1},   {20, 2048, 512, 16, 1},  {20, 4096, 4096, 16, 4},
    {40, 8192, 8192, 16, 8}, {41, 8192, 8192, 16, 8}, {50, 16384, 16384, 16, 8},
};
constexpr D3D_FEATURE_LEVEL kLevels[6] = {D3D_FEATURE_LEVEL_9_1,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_3,
                                          D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0};
// Depth-buffer formats 1 (16-bit) and 2 (24-bit with stencil).
const DXGI_FORMAT kDepthFormats[kDepthFormatCount] = {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D24_UNORM_S8_UINT};

// Bit n of the result stands for n samples: a format that supports 2 and 4 samples but not 8 gives
// (1 << 2) | (1 << 4) = 20. Bit 1, for a single sample, is never set, and an unknown format gives
// 0 without asking the device.
uint32_t MultisampleMask(ID3D11Device* device, DXGI_FORMAT format)
{
    uint32_t mask = 0;
    if (format == DXGI_FORMAT_UNKNOWN)
        return 0;
    for (UINT count : {2u, 4u, 8u})
    {
        UINT levels = 0;
        // The call can succeed and still report 0 quality levels, which means the count is not
        // supported, so both are tested.
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, count, &levels)) && levels > 0)
            mask |= 1u << count;
    }
    return mask;
}

// Support is found by making a query of the type and releasing it at once.
bool CanCreateQuery(ID3D11Device* device, D3D11_QUERY type)
{
    D3D11_QUERY_DESC desc = {};
    desc.Query = type;
    ID3D11Query* query = nullptr;
    if (FAILED(device->CreateQuery(&desc, &query)) || query == nullptr)
        return false;
    query->Release();
    return true;
}
} // namespace

int D3D11FeatureLevelIndex(D3D_FEATURE_LEVEL level)
{
    for (int i = 0; i < 6; ++i)
        if (kLevels[i] == level)
            return i;
    return 0;
}

void FillD3D11AdapterCaps(GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc, D3D_FEATURE_LEVEL level)
{
    FillD3DAdapterIdentityCaps(caps, desc);
    caps.d3d11.featureLevel = D3D11FeatureLevelIndex(level);
    caps.fixedVersionString = D3DFeatureLevelVersionText("Direct3D 11.0", level).c_str();
    // Adapters without memory of their own count half of the shared system memory instead: 0
    // dedicated and 4 GB shared gives 2048 MB.
    const uint64_t bytes = desc.DedicatedVideoMemory != 0 ? uint64_t(desc.DedicatedVideoMemory) : uint64_t(desc.SharedSystemMemory) / 2;
    const float megabytes = float(double(bytes) / 1048576.0);
    // The floor of 128 MB also covers a description left all zero because the adapter could not be
    // read.
    caps.videoMemoryMB = megabytes < 128.0f ? 128.0f : megabytes;
}

// Works from the index, the OS version and the renderer string already in caps, without touching
// the device. Indices 0 to 2 are the 9.x levels, 3 and 4 are 10.0 and 10.1, 5 is 11.0, so a test
// such as index >= 3 reads as "10.0 or better".
void ApplyD3D11FeatureLevelCaps(GraphicsCaps& caps, int index, int osVersion)
{
    const LevelValues& values = kLevelValues[index < 0 || index > 5 ? 0 : index];
    const bool level9 = index <= 2;
    caps.shaderCaps = values.shaderLevel;
    caps.maxTextureSize = values.textureSize;
    caps.maxRenderTextureSize = values.textureSize;
    caps.maxCubeMapSize = values.cubeSize;
    caps.maxAnisoLevel = values.anisotropy;
    caps.maxMRTs = values.renderTargets;
    caps.defaultStreamChannelsMask = 0x8E;
    caps.maxTexUnits = level9 ? 16 : 32;
    caps.maxTexImageUnits = level9 ? 16 : 32;
    FillD3DCommonCaps(caps);
    caps.hasSeparateAlphaBlend = index >= 1;
    caps.hasInstancing = index >= 2;
    caps.hasSRGBReadWrite = index >= 3;
    caps.hasBlendingOnMRT = index >= 3;
    caps.hasGPUSkinning = index >= 3;
    caps.hasComputeShader = index >= 5;
    caps.hasRandomWriteTarget = index >= 5;
    caps.npotTextures = level9 ? 1 : 2;
    caps.npotRenderTextures = level9 ? 1 : 2;
    caps.cubemapsCannotHaveMips = level9 && osVersion < 630;
    caps.volumeTexturesCannotHaveMips = level9;
    caps.d3d11.typelessDepthAt9x = false;
    caps.d3d11.stripPartialPrecisionAt9x = level9 && strstr(caps.rendererString.c_str(), "Adreno 3") != nullptr;
    caps.d3d11.rasterStateFlag = false;
    caps.hasByteVertexChannels = index >= 3;
    caps.splashScreenFlag = true;
    if (level9)
        caps.hasDeferredAndShadowPaths = false;

    // Entry 0 is left as it was. Formats 6, 7 and 15 to 20 are switched off at indices 0 and 1
    // only; at index 2 and above formats 1 to 21 are all on.
    for (int format = 1; format <= 21 && format < kTexFormatTotalCount; ++format)
        caps.supportsTextureFormat[format] = !(index <= 1 && (format == 6 || format == 7 || (format >= 15 && format <= 20)));
    const D3D_FEATURE_LEVEL level = kLevels[index < 0 || index > 5 ? 0 : index];
    // Formats 7 and 9 are skipped, so their entries keep the value they had before the call.
    for (int format = 0; format < kRTFormatCount; ++format)
        if (format != 7 && format != 9)
            caps.supportsRenderTextureFormat[format] = IsD3DRenderTextureFormatInTable(format, level);
    // These flags are read back from entries 1 and 3, so they must stay below the loop that fills
    // the table.
    caps.hasNativeDepthTexture = caps.supportsRenderTextureFormat[1];
    caps.hasStencilInDepthTexture = caps.supportsRenderTextureFormat[1];
    caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[3];
    caps.has16BitDepthTexture = caps.supportsRenderTextureFormat[3];
    // Directional shadows are collected in screen space from the camera's
    // depth texture, as on the other devices that sample depth.
    caps.hasScreenSpaceShadowCollection = caps.hasNativeDepthTexture;
}

// Needs the device to exist already, since it is used without a null check.
void FillD3D11GraphicsCaps(GraphicsCaps& caps)
{
    ID3D11Device* device = GetD3D11Device();
    DXGI_ADAPTER_DESC desc = {};
    IDXGIDevice* dxgiDevice = nullptr;
    IDXGIAdapter* adapter = nullptr;
    // GetAdapter runs only when the first query succeeded. If either fails, desc stays zeroed and
    // the remaining caps are still filled.
    if (SUCCEEDED(device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice))) &&
        SUCCEEDED(dxgiDevice->GetAdapter(&adapter)))
        adapter->GetDesc(&desc);
    // Both calls hand over a reference, and either may be missing after a failure, so each is
    // released on its own.
    if (adapter != nullptr)
        adapter->Release();
    if (dxgiDevice != nullptr)
        dxgiDevice->Release();

    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    FillD3D11AdapterCaps(caps, desc, level);
    LogD3DAdapterCaps(caps, desc);

    ApplyD3D11FeatureLevelCaps(caps, caps.d3d11.featureLevel, systeminfo::GetOSVersionNumber());

    for (int format = 0; format < kRTFormatCount; ++format)
    {
        caps.msaaMaskLinear[format] = MultisampleMask(device, GetD3D11RenderTextureFormat(format, false));
        caps.msaaMaskSRGB[format] = MultisampleMask(device, GetD3D11RenderTextureFormat(format, true));
    }
    // Without a depth buffer nothing limits the sample count, so all bits are set. MultisampleMask
    // would give 0 for this entry's unknown format, hence the loop starts at 1.
    caps.msaaMaskDepth[0] = ~0u;
    for (int format = 1; format < kDepthFormatCount; ++format)
        caps.msaaMaskDepth[format] = MultisampleMask(device, kDepthFormats[format]);

    // Timestamps are raw ticks; the disjoint query supplies their frequency and validity, so one
    // is of no use without the other.
    caps.hasTimerQuery = CanCreateQuery(device, D3D11_QUERY_TIMESTAMP_DISJOINT) && CanCreateQuery(device, D3D11_QUERY_TIMESTAMP);
    caps.hasBlendLogicOps = false;
    if (GetD3D11Device1() != nullptr)
    {
        D3D11_FEATURE_DATA_D3D11_OPTIONS options = {};
        if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options))))
            caps.hasBlendLogicOps = options.OutputMergerLogicOp != FALSE;
    }
    caps.hasSparseTextures = 0;
    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1 = {};
    // A failed query leaves 0. Tier 1 gives 1, and any higher tier gives 2.
    if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1))))
        caps.hasSparseTextures = options1.TiledResourcesTier == D3D11_TILED_RESOURCES_NOT_SUPPORTED ? 0
                                 : options1.TiledResourcesTier == D3D11_TILED_RESOURCES_TIER_1      ? 1
                                                                                                    : 2;
    caps.hasStereoscopic3D = GetDXGIFactory2() != nullptr && GetDXGIFactory2()->IsWindowedStereoEnabled() != FALSE;
}
