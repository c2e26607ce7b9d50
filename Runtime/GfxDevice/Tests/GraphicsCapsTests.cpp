/*
 * Pins the values a capability record starts with and the answers computed from it: the two
 * deferred-path flags, the GPU requirements message and the multisample count. Most tests build a
 * local GraphicsCaps, change a few fields, call one function and compare, often from a table whose
 * first column names the failing row. Two pieces of process-wide state are touched and put back:
 * the reported physical memory, through a scoped override, and gGraphicsCaps, which the
 * string-release test copies and restores.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/SystemInfo.h"

namespace
{
// Restores the machine's answer however the test ends.
struct PhysicalMemoryOverride
{
    explicit PhysicalMemoryOverride(int mb) { systeminfo::SetPhysicalMemoryMBForTests(mb); }
    // The reset value is -1 because 0 is a meaningful answer here: a row below uses it for memory
    // that is not reported.
    ~PhysicalMemoryOverride() { systeminfo::SetPhysicalMemoryMBForTests(-1); }
};

// Every prerequisite of the deferred paths met.
GraphicsCaps DeferredCapable()
{
    // Starts from the initial record, whose shader level is 20, render target count 1 and
    // render-to-texture flag false, so each of these has to be raised. Physical memory is not part
    // of the record; callers set it through the override.
    GraphicsCaps caps;
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.hasPackedDepthStencil = true;
    caps.hasTwoSidedStencil = true;
    // Four targets matter to the deferred flag alone: with 3, the pre-pass flag still comes out
    // true.
    caps.maxMRTs = 4;
    return caps;
}
}

TEST(GfxGraphicsCaps, RecordBeforeAnyDeviceHoldsTheInitialValues)
{
    // A local record, so nothing that another test left in gGraphicsCaps can reach these checks.
    const GraphicsCaps caps;
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_TRUE(caps.vendorString.empty());
    EXPECT_TRUE(caps.fixedVersionString.empty());
    EXPECT_EQ(caps.vendorID, 0);
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.defaultStreamChannelsMask, 4u);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxAnisoLevel, 1);
    EXPECT_EQ(caps.maxTexUnits, 8);
    EXPECT_EQ(caps.maxTexImageUnits8, 1);
    EXPECT_EQ(caps.maxTexImageUnits, 1);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    // Formats 0 to 21 start as supported and the rest as unsupported. The index is streamed so
    // that a failure names the format.
    for (int i = 0; i < kTexFormatTotalCount; ++i)
        EXPECT_EQ(caps.supportsTextureFormat[i], i <= 21) << i;
    for (int i = 0; i < kRTFormatCount; ++i)
    {
        EXPECT_EQ(caps.supportsRenderTextureFormat[i], i == 7 || i == 9) << i;
        EXPECT_FALSE(caps.glRenderTextureFormats[i]) << i;
        // All bits set means no sample count is ruled out. A format whose mask is left alone is
        // therefore limited just by the request and the device flag, which the multisample test
        // relies on for format 1.
        EXPECT_EQ(caps.msaaMaskLinear[i], 0xFFFFFFFFu) << i;
        EXPECT_EQ(caps.msaaMaskSRGB[i], 0xFFFFFFFFu) << i;
    }
    for (int i = 0; i < kDepthFormatCount; ++i)
        EXPECT_EQ(caps.msaaMaskDepth[i], 0xFFFFFFFFu) << i;
    // The flags whose initial value is true, and a few that start false.
    EXPECT_TRUE(caps.clearIsLimitedToViewport);
    EXPECT_TRUE(caps.has16BitDepthTexture);
    EXPECT_TRUE(caps.hasDeferredAndShadowPaths);
    EXPECT_TRUE(caps.cameraFlag1);
    EXPECT_TRUE(caps.shaderFlag0);
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasMultiSampleRenderTargets);
    EXPECT_FALSE(caps.needsToSwizzleVertexColors);
    // Both combined flags stay false until DeriveDeferredSupport runs, even on a record whose
    // prerequisites are met.
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    EXPECT_FALSE(caps.hasDeferredRenderLoop);
    EXPECT_EQ(caps.hasSparseTextures, 0);
    EXPECT_EQ(caps.npotTextures, 0);
    EXPECT_EQ(caps.legacyGL.glVersion, 0);
    EXPECT_EQ(caps.d3d11.featureLevel, 0);
    EXPECT_EQ(caps.gl.contextLevel, 0);
    EXPECT_EQ(caps.d3dVertexShaderVersion, 0);
    EXPECT_EQ(caps.d3dPixelShaderVersion, 0);
    EXPECT_FALSE(caps.hasComputeShader);
    EXPECT_EQ(caps.npotRenderTextures, 0);
}

TEST(GfxGraphicsCaps, CombinedFlagsFollowTheirPrerequisitesAndPhysicalMemory)
{
    // Each row starts from a fully capable record and breaks at most one condition, so a wrong
    // flag points at one prerequisite. The memory limit sits between 449 (both off) and 450 (both
    // on), while 0 counts as unknown and does not disable anything.
    const struct
    {
        const char* what;
        int memoryMB;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*change)(GraphicsCaps&);
        bool prePass;
        bool deferred;
    } cases[] = {
        {"all met, 450 MB", 450, [](GraphicsCaps&) {}, true, true},
        {"memory not reported", 0, [](GraphicsCaps&) {}, true, true},
        {"449 MB", 449, [](GraphicsCaps&) {}, false, false},
        {"3 render targets", 4096, [](GraphicsCaps& c) { c.maxMRTs = 3; }, true, false},
        {"shader level 20", 4096, [](GraphicsCaps& c) { c.shaderCaps = 20; }, false, false},
        {"no render textures", 4096, [](GraphicsCaps& c) { c.hasRenderToTexture = false; }, false, false},
        {"no depth render textures", 4096, [](GraphicsCaps& c) { c.supportsRenderTextureFormat[kRTFormatDepth] = false; }, false, false},
        {"no packed depth-stencil", 4096, [](GraphicsCaps& c) { c.hasPackedDepthStencil = false; }, false, false},
        {"no two-sided stencil", 4096, [](GraphicsCaps& c) { c.hasTwoSidedStencil = false; }, false, false},
    };
    for (const auto& c : cases)
    {
        // Has to be in place before DeriveDeferredSupport, which reads the memory size. Its
        // destructor runs at the end of each pass, so no row sees the previous row's value.
        PhysicalMemoryOverride memory(c.memoryMB);
        GraphicsCaps caps = DeferredCapable();
        c.change(caps);
        caps.DeriveDeferredSupport();
        EXPECT_EQ(caps.hasPrePassRenderLoop, c.prePass) << c.what;
        EXPECT_EQ(caps.hasDeferredRenderLoop, c.deferred) << c.what;
    }
}

TEST(GfxGraphicsCaps, CombinedFlagsAskThePhysicalMemoryEveryTime)
{
    // One record serves both blocks on purpose. The second call has to turn off flags that the
    // first turned on, so a result cached from 2048 MB, or code that only ever sets the flags to
    // true, would fail here.
    GraphicsCaps caps = DeferredCapable();
    {
        PhysicalMemoryOverride memory(2048);
        caps.DeriveDeferredSupport();
        EXPECT_TRUE(caps.hasPrePassRenderLoop);
    }
    {
        PhysicalMemoryOverride memory(100);
        caps.DeriveDeferredSupport();
        EXPECT_FALSE(caps.hasPrePassRenderLoop);
        EXPECT_FALSE(caps.hasDeferredRenderLoop);
    }
}

TEST(GfxGraphicsCaps, ReleasingTheStringsFreesThemAndKeepsTheRest)
{
    // The copy is taken before anything is changed and written back on the last line. The checks
    // between are EXPECTs, which carry on after a failure, so the restore is still reached.
    const GraphicsCaps saved = gGraphicsCaps;
    // Longer than the in-place buffer, so each string holds heap storage.
    const char* kLong = "a GPU name long enough to live on the heap";
    // These point at the members of the global itself, so they stay usable after the release and
    // show its effect in place.
    VelkaStr* strings[] = {&gGraphicsCaps.rendererString, &gGraphicsCaps.vendorString, &gGraphicsCaps.driverVersionString,
                           &gGraphicsCaps.fixedVersionString, &gGraphicsCaps.driverLibraryString};
    for (VelkaStr* s : strings)
        *s = kLong;
    // Each of these differs from its initial value (20, false and 0), so a release that reset the
    // whole record would be caught.
    gGraphicsCaps.shaderCaps = 50;
    gGraphicsCaps.supportsTextureFormat[30] = true;
    gGraphicsCaps.legacyGL.glVersion = 21;
    ReleaseGraphicsCapsStrings();
    // A fresh string's capacity is the size of the in-place buffer. Checking emptiness alone would
    // accept a string that was cleared but kept its heap block.
    const size_t inPlace = VelkaStr().capacity();
    for (VelkaStr* s : strings)
    {
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(s->capacity(), inPlace) << "no heap block kept";
    }
    EXPECT_EQ(gGraphicsCaps.shaderCaps, 50);
    EXPECT_TRUE(gGraphicsCaps.supportsTextureFormat[30]);
    EXPECT_EQ(gGraphicsCaps.legacyGL.glVersion, 21);
    gGraphicsCaps = saved;
}

TEST(GfxGraphicsCaps, GpuRequirementsByRenderer)
{
    // The renderer number selects which rule applies, and an empty message means the requirement
    // is met.
    const struct
    {
        const char* what;
        // Version encodings differ by renderer. The legacy number is major times ten plus minor,
        // so 15 reads as 1.5. The core and ES rows keep major and minor apart. The D3D9 values
        // hold the major in the high byte and the minor in the low one, so 0x104 reads as 1.4.
        int renderer;
        void (*set)(GraphicsCaps&);
        const char* message;
    } cases[] = {
        {"legacy 1.5", 0, [](GraphicsCaps& c) { c.legacyGL.glVersion = 15; },
         "OpenGL 2.0 is required. Your GPU (G) or OpenGL drivers only supports OpenGL 1.5"},
        {"legacy 2.0", 0, [](GraphicsCaps& c) { c.legacyGL.glVersion = 20; }, ""},
        {"core 3.1", 17,
         [](GraphicsCaps& c) {
             c.gl.majorVersion = 3;
             c.gl.minorVersion = 1;
         },
         "OpenGL 3.2 is required. Your GPU (G) or OpenGL drivers only supports OpenGL 3.1"},
        {"core 3.2", 17,
         [](GraphicsCaps& c) {
             c.gl.majorVersion = 3;
             c.gl.minorVersion = 2;
         },
         ""},
        {"ES 2 level 1 at 1.1", 8,
         [](GraphicsCaps& c) {
             c.gl.contextLevel = 1;
             c.gl.majorVersion = 1;
             c.gl.minorVersion = 1;
         },
         "OpenGL ES 2.0 is required. Your GPU (G) or OpenGL ES drivers only supports OpenGL 1.1"},
        {"ES 2 level 1 at 2.0", 8,
         [](GraphicsCaps& c) {
             c.gl.contextLevel = 1;
             c.gl.majorVersion = 2;
         },
         ""},
        {"ES 3 level 2 at 0.0", 11, [](GraphicsCaps& c) { c.gl.contextLevel = 2; }, "Your GPU (G) or driver doesn't support OpenGL ES 3"},
        {"ES 3 level 2 at 2.0", 11,
         [](GraphicsCaps& c) {
             c.gl.contextLevel = 2;
             c.gl.majorVersion = 2;
         },
         "OpenGL ES 3.0 is required. Your GPU (G) or OpenGL ES drivers only supports OpenGL 2.0"},
        {"ES 3 level 2 at 3.0", 11,
         [](GraphicsCaps& c) {
             c.gl.contextLevel = 2;
             c.gl.majorVersion = 3;
         },
         ""},
        {"ES 3 level 4 at 3.0", 11,
         [](GraphicsCaps& c) {
             // The context level raises the bar: version 3.0 passes at level 2 but fails at level
             // 4, which asks for 3.1.
             c.gl.contextLevel = 4;
             c.gl.majorVersion = 3;
         },
         "OpenGL ES 3.1 is required. Your GPU (G) or OpenGL ES drivers only supports OpenGL 3.0"},
        {"ES 3 level 3 at 3.1", 11,
         [](GraphicsCaps& c) {
             c.gl.contextLevel = 3;
             c.gl.majorVersion = 3;
             c.gl.minorVersion = 1;
         },
         ""},
        {"ES at a core level", 11, [](GraphicsCaps& c) { c.gl.contextLevel = 13; }, ""},
        {"D3D9 no vertex shaders, pixel 2.0", 1, [](GraphicsCaps& c) { c.d3dPixelShaderVersion = 0x200; }, ""},
        {"D3D9 pixel 1.4", 1,
         [](GraphicsCaps& c) {
             c.d3dVertexShaderVersion = 0x300;
             c.d3dPixelShaderVersion = 0x104;
         },
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (G)\r\nonly supports Shader Model 1.4"},
        {"D3D9 vertex 1.1", 1,
         [](GraphicsCaps& c) {
             c.d3dVertexShaderVersion = 0x101;
             c.d3dPixelShaderVersion = 0x200;
         },
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (G)\r\nonly supports Shader Model 2.0"},
        {"D3D11", 2, [](GraphicsCaps&) {}, ""},
        {"null", 4, [](GraphicsCaps&) {}, ""},
    };
    for (const auto& c : cases)
    {
        // A new record per row keeps version fields from leaking between rows. The name "G" is
        // what shows up in the parentheses of each message.
        GraphicsCaps caps;
        caps.rendererString = "G";
        c.set(caps);
        EXPECT_EQ(GetGpuRequirementsMessage(caps, c.renderer), c.message) << c.what;
    }
}

TEST(GfxGraphicsCaps, MultisampleCountStepsDownToWhatBothMasksAllow)
{
    GraphicsCaps caps;
    caps.hasMultiSampleRenderTargets = true;
    // Bit n of a mask stands for n samples, so 1u << 4 allows four.
    caps.msaaMaskLinear[0] = (1u << 2) | (1u << 4); // 2 and 4 samples
    caps.msaaMaskSRGB[0] = 1u << 2;                 // 2 only
    caps.msaaMaskDepth[2] = (1u << 2) | (1u << 8);  // 2 and 8
    caps.msaaMaskLinear[5] = 0;                     // none
    // Format 0 allows 2 and 4, so a request for 8 steps down to 4, or to 2 for sRGB. Adding depth
    // format 2, which allows 2 and 8, leaves 2 as the common count. With nothing in common the
    // answer is 1, a request for 0 stays 0, and 64 on an unrestricted format ends at 16.
    const struct
    {
        int requested, format, depth;
        bool sRGB;
        int samples;
    } cases[] = {
        {8, 0, 0, false, 4}, {4, 0, 0, false, 4}, {8, 0, 0, true, 2},  {8, 0, 2, false, 2}, {2, 0, 2, false, 2},
        {8, 5, 0, false, 1}, {1, 0, 0, false, 1}, {0, 0, 0, false, 0}, {8, 1, 0, false, 8}, {64, 1, 0, false, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caps.GetMultisampleCount(c.requested, c.format, c.depth, c.sRGB), c.samples)
            << c.requested << " samples, format " << c.format << ", depth " << c.depth << (c.sRGB ? ", sRGB" : "");
    // The same request on format 1 gave 8 above, so the 1 comes from the device flag and not from
    // a mask.
    caps.hasMultiSampleRenderTargets = false;
    EXPECT_EQ(caps.GetMultisampleCount(8, 1, 0, false), 1);
}
