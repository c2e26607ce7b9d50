// The capability values of the Direct3D 11 device that do not need one:
// the adapter's identity and memory, and the values of each feature level.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Checks the functions that fill GraphicsCaps from plain values, with no device behind them. One
// test feeds a hand-made DXGI_ADAPTER_DESC and compares the texts and memory size derived from it.
// Another maps feature levels to an index from 0 to 5. The remaining tests pass such an index
// straight to ApplyD3D11FeatureLevelCaps and read the limits and flags back. Each case fills its
// own GraphicsCaps, so nothing carries over from the row before.
TEST(D3D11Caps, TheAdapterGivesNameVendorVersionAndAtLeast128MB)
{
    struct Case
    {
        UINT vendor;
        uint64_t dedicated;
        uint64_t shared;
        const char* vendorText;
        float megabytes;
    };
    // Dedicated memory counts in full, shared memory by half, and the result is raised to at least
    // 128. So 64 MB dedicated gives 128, and 100 MB shared gives 50, then 128. An id without a
    // known name is printed in hex.
    const Case cases[] = {
        {0x1234, 64ull << 20, 0, "Unknown (ID=1234)", 128.0f},
        {0x10DE, 2048ull << 20, 0, "NVIDIA", 2048.0f},
        {0x4144564E, 0, 1024ull << 20, "NVIDIA", 512.0f}, // half of the shared memory
        {0x8086, 0, 100ull << 20, "Intel", 128.0f},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        DXGI_ADAPTER_DESC desc = {};
        const char16_t name[] = u"Test Adapter";
        // The count includes the terminator, 13 elements here. Copying one by one works whether
        // wchar_t has 16 or 32 bits; a memcpy would need the widths to match.
        for (size_t i = 0; i < sizeof(name) / sizeof(name[0]); ++i)
            desc.Description[i] = name[i];
        desc.VendorId = c.vendor;
        desc.DeviceId = 0x42;
        desc.DedicatedVideoMemory = c.dedicated;
        desc.SharedSystemMemory = c.shared;
        FillD3D11AdapterCaps(caps, desc, D3D_FEATURE_LEVEL_10_1);
        EXPECT_EQ(caps.vendorString.c_str(), std::string(c.vendorText));
        EXPECT_EQ(caps.videoMemoryMB, c.megabytes) << c.vendorText;
        EXPECT_EQ(caps.rendererString.c_str(), std::string("Test Adapter"));
        EXPECT_EQ(caps.rendererID, 0x42);
        EXPECT_EQ(caps.fixedVersionString.c_str(), std::string("Direct3D 11.0 [level 10.1]"));
        // Level 10.1 is index 4, the same numbering that the level tests below pass in.
        EXPECT_EQ(caps.d3d11.featureLevel, 4);
    }
}

TEST(D3D11Caps, LevelIndexCoversTheSixLevelsAndMapsOthersToZero)
{
    // The position in this array is the expected index, so the order matters.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_9_1,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_3,
                                        D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(D3D11FeatureLevelIndex(levels[i]), i);
    // 11.1 shares index 0 with 9.1, so a result of 0 alone does not tell a 9.1 device from an
    // unlisted level.
    EXPECT_EQ(D3D11FeatureLevelIndex(D3D_FEATURE_LEVEL_11_1), 0);
}

TEST(D3D11Caps, ALevel93DeviceHasTheLevel9Values)
{
    GraphicsCaps caps;
    // Index 2 is level 9.3. With 610 as the last argument the two mip restrictions below are on;
    // the next test passes 630 and expects the cube map one off, even at indices 0 and 1.
    ApplyD3D11FeatureLevelCaps(caps, 2, 610);
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxCubeMapSize, 4096);
    EXPECT_EQ(caps.maxMRTs, 4);
    EXPECT_EQ(caps.maxTexUnits, 16);
    EXPECT_TRUE(caps.hasInstancing);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[1]);
    EXPECT_FALSE(caps.hasNativeDepthTexture);
    EXPECT_FALSE(caps.hasScreenSpaceShadowCollection);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[2]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_EQ(caps.npotTextures, 1);
    EXPECT_TRUE(caps.cubemapsCannotHaveMips);
    EXPECT_TRUE(caps.volumeTexturesCannotHaveMips);
    EXPECT_FALSE(caps.hasDeferredAndShadowPaths);
    EXPECT_FALSE(caps.hasComputeShader);
    // 9.3 keeps the formats that 9.1 and 9.2 lose.
    EXPECT_TRUE(caps.supportsTextureFormat[6]);
}

TEST(D3D11Caps, FlagsSwitchOnAtTheirLevels)
{
    struct Case
    {
        int index;
        bool separateAlpha, instancing, srgb, compute;
        int shaderLevel, textureUnits, npot;
        bool format6, format20;
    };
    // Index 2 is left out because the test above covers it. Instancing is off at 1 and, by that
    // test, already on at 2, while sRGB read-write waits for 3 and compute for 5.
    const Case cases[] = {
        {0, false, false, false, false, 20, 16, 1, false, false}, {1, true, false, false, false, 20, 16, 1, false, false},
        {3, true, true, true, false, 40, 32, 2, true, true},      {4, true, true, true, false, 41, 32, 2, true, true},
        {5, true, true, true, true, 50, 32, 2, true, true},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        ApplyD3D11FeatureLevelCaps(caps, c.index, 630);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(caps.hasSeparateAlphaBlend, c.separateAlpha);
        EXPECT_EQ(caps.hasInstancing, c.instancing);
        EXPECT_EQ(caps.hasSRGBReadWrite, c.srgb);
        EXPECT_EQ(caps.hasComputeShader, c.compute);
        EXPECT_EQ(caps.shaderCaps, c.shaderLevel);
        EXPECT_EQ(caps.maxTexUnits, c.textureUnits);
        EXPECT_EQ(caps.npotTextures, c.npot);
        EXPECT_EQ(caps.supportsTextureFormat[6], c.format6);
        EXPECT_EQ(caps.supportsTextureFormat[20], c.format20);
        // Screen-space shadow collection comes with depth textures (10.0).
        EXPECT_EQ(caps.hasScreenSpaceShadowCollection, c.index >= 3);
        EXPECT_FALSE(caps.cubemapsCannotHaveMips); // 6.3 and later
        EXPECT_EQ(caps.defaultStreamChannelsMask, 0x8Eu);
        EXPECT_FALSE(caps.clearIsLimitedToViewport);
        EXPECT_TRUE(caps.splashScreenFlag);
    }
}

TEST(D3D11Caps, PartialPrecisionIsStrippedOnlyForAdreno3AtLevel9)
{
    struct Case
    {
        const char* renderer;
        int index;
        bool strip;
    };
    // The first two rows differ only in level and the third is a level 9 device with another
    // Adreno, so neither the name nor the level is enough alone.
    const Case cases[] = {{"Qualcomm Adreno 305", 2, true}, {"Qualcomm Adreno 305", 3, false}, {"Adreno 420", 0, false}};
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        // The name must be set before the call below, which has no other source for the adapter's
        // identity.
        caps.rendererString = c.renderer;
        ApplyD3D11FeatureLevelCaps(caps, c.index, 630);
        EXPECT_EQ(caps.d3d11.stripPartialPrecisionAt9x, c.strip) << c.renderer << " " << c.index;
        EXPECT_FALSE(caps.d3d11.typelessDepthAt9x);
        EXPECT_FALSE(caps.d3d11.rasterStateFlag);
    }
}
