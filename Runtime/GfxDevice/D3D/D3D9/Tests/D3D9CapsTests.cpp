// The capability record from a scripted Direct3D 9 adapter: identity,
// depth and shadow answers, the driver workarounds and the start-up block.
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/Tests/ScriptedDirect3D9.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// The baseline for the tests below: each one starts from this adapter, and a row changes only what
// it is about. Several limits are deliberately uneven or too high, so that a value copied straight
// through differs from the expected one.
void ScriptCapableAdapter(ScriptedDirect3D& d3d)
{
    D3DCAPS9& caps = d3d.caps;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    // Width and height differ so that the tests can tell which one becomes the limit. The record
    // takes the smaller, 4096, for textures and render textures alike.
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 4096;
    // Both this and the render target count below exceed what the record reports: 16 texture units
    // and 12 targets are each expected back as 8.
    caps.MaxSimultaneousTextures = 16;
    caps.NumSimultaneousRTs = 12;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_BLENDOP;
    caps.StencilCaps = D3DSTENCILCAPS_TWOSIDED;
    snprintf(d3d.identifier.Description, sizeof(d3d.identifier.Description), "Scripted GPU");
    snprintf(d3d.identifier.Driver, sizeof(d3d.identifier.Driver), "scripted.dll");
    d3d.identifier.VendorId = 0x8086;
    // Each half of the driver version packs two 16-bit fields, the first in the upper bits. These
    // two lines therefore print as 8.15.10.2993.
    d3d.identifier.DriverVersion.u.HighPart = (8 << 16) | 15;
    d3d.identifier.DriverVersion.u.LowPart = (10 << 16) | 2993;
    // Each entry is a usage, resource type and format that the adapter accepts. What is absent
    // matters as much: without a RESZ entry the block prints RESZ=0, and without an A8 one hasA8
    // stays false.
    d3d.formats = {{D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kD3DFmtINTZ},
                   {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kD3DFmtDF16},
                   {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16},
                   {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtNULL},
                   {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8},
                   {D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R16F},
                   {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8},
                   {0, D3DRTYPE_TEXTURE, D3DFMT_L8}};
}

// What one run leaves behind: the two records that were filled and the text printed meanwhile,
// held by value so that checks can look at them after the scripted adapter is gone.
struct Filled
{
    GraphicsCaps caps;
    D3D9CapsBlock block;
    std::string console;
};

// Runs the capability fill once over a private copy of the script, so the caller's adapter stays
// as scripted. The expectation inside is not fatal, so a failed fill still returns its result and
// the caller's checks run too.
Filled Fill(const ScriptedDirect3D& script, D3DDEVTYPE type = D3DDEVTYPE_HAL, float videoMemory = 256.0f)
{
    ScriptedDirect3D d3d = script;
    Filled result;
    // The capture must be open before the fill, which prints its block and any workaround lines as
    // it goes.
    ConsoleCapture console;
    EXPECT_TRUE(FillD3D9GraphicsCaps(result.caps, result.block, &d3d, 0, type, D3DFMT_X8R8G8B8, {videoMemory, "scripted"}));
    result.console = console.Finish();
    return result;
}

TEST(D3D9Caps, CapableAdapterPrintsItsBlock)
{
    ScriptedDirect3D d3d;
    ScriptCapableAdapter(d3d);
    const Filled f = Fill(d3d);
    // The whole output is compared, so a stray workaround line on a capable adapter fails here.
    // Shader=30 comes from pixel shader version 3.0.
    EXPECT_EQ(f.console, "Direct3D:\n"
                         "    Version:  Direct3D 9.0c [scripted.dll 8.15.10.2993]\n"
                         "    Renderer: Scripted GPU\n"
                         "    Vendor:   Intel\n"
                         "    VRAM:     256 MB (via scripted)\n"
                         "    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=1 INTZ=1 NULL=1 RESZ=0 SlowINTZ=0\n");
    EXPECT_EQ(f.caps.shaderCaps, 30);
    EXPECT_EQ(f.caps.maxTextureSize, 4096);
    EXPECT_EQ(f.caps.maxRenderTextureSize, 4096);
    EXPECT_EQ(f.caps.maxMRTs, 8);
    EXPECT_EQ(f.caps.maxTexImageUnits8, 8);
    EXPECT_TRUE(f.caps.hasVertexTextures);
    EXPECT_TRUE(f.caps.hasTwoSidedStencil);
    EXPECT_TRUE(f.caps.hasStencilInDepthTexture);
    EXPECT_FALSE(f.caps.noINTZ);
    // Deferred cameras: packed depth-stencil, and an INTZ depth they copy.
    EXPECT_TRUE(f.caps.hasPackedDepthStencil);
    EXPECT_TRUE(f.caps.canSampleDepthRenderTexture);
    EXPECT_TRUE(f.caps.deferredDepthResolve);
    // Deferred support is worked out in a separate step that writes into the record. It runs on a
    // copy because f is const.
    GraphicsCaps derived = f.caps;
    derived.DeriveDeferredSupport();
    EXPECT_TRUE(derived.hasPrePassRenderLoop);
    EXPECT_TRUE(derived.hasDeferredRenderLoop);
    EXPECT_TRUE(f.caps.supportsRenderTextureFormat[3]) << "shadow maps: render textures and D16 depth textures";
    EXPECT_TRUE(f.caps.supportsRenderTextureFormat[7]) << "copies format 0";
    EXPECT_TRUE(f.caps.hasRenderTargetMips) << "render textures draw into their levels";
    EXPECT_TRUE(f.caps.supportsTextureFormat[4]);
    EXPECT_FALSE(f.caps.supportsTextureFormat[0]) << "no Direct3D format";
    EXPECT_TRUE(f.block.hasL8);
    EXPECT_FALSE(f.block.hasA8);
    EXPECT_EQ(f.caps.maxVSyncInterval, 2);
    EXPECT_TRUE(f.caps.needsHalfTexelOffset);
    EXPECT_TRUE(f.caps.hasMultiSampleRenderTargets);
}

TEST(D3D9Caps, IdentityAndWorkaroundRows)
{
    // A row edits the baseline through script, then check looks at the outcome. Type and video
    // memory are arguments of the fill, not properties of the scripted adapter, so they have their
    // own fields.
    struct Case
    {
        const char* name;
        std::function<void(ScriptedDirect3D&)> script;
        D3DDEVTYPE type;
        float videoMemory;
        std::function<void(const Filled&)> check;
    };
    const Case cases[] = {
        {"reference device", [](ScriptedDirect3D&) {}, D3DDEVTYPE_REF, 256.0f,
         [](const Filled& f) {
             EXPECT_EQ(std::string(f.caps.rendererString.c_str()), "REF on Scripted GPU");
             // The 256 MB passed in does not come through: a reference device reports 128.
             EXPECT_EQ(f.caps.videoMemoryMB, 128.0f);
         }},
        {"vendor outside the table", [](ScriptedDirect3D& d) { d.identifier.VendorId = 0x1AF4; }, D3DDEVTYPE_HAL, 256.0f,
         [](const Filled& f) { EXPECT_EQ(std::string(f.caps.vendorString.c_str()), "Unknown (ID=1af4)"); }},
        {"pre-GeForce6 with driver 6.14.10.9147",
         [](ScriptedDirect3D& d) {
             d.identifier.VendorId = 0x10DE;
             d.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
             d.identifier.DriverVersion.u.HighPart = (6 << 16) | 14;
             // This build and the 9148 of the next row sit on either side of the limit: 9147 still
             // loses fullscreen antialiasing, 9148 keeps it. Both lose shadows, which depend on
             // the GPU generation and not on the driver.
             d.identifier.DriverVersion.u.LowPart = (10 << 16) | 9147;
         },
         D3DDEVTYPE_HAL, 256.0f,
         [](const Filled& f) {
             // The three lines must appear together and in this order. A search is used because
             // the start-up block is in the same output.
             EXPECT_NE(f.console.find("D3D: disabling render to cubemap on pre-GeForce6\nD3D: disabling shadows on pre-GeForce6\n"
                                      "D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n"),
                       std::string::npos);
             EXPECT_FALSE(f.caps.hasRenderToCubemap);
             // The adapter still lists its depth formats, so these answers come from the
             // workaround overriding what the format queries allowed.
             EXPECT_FALSE(f.caps.hasNativeShadowMap);
             EXPECT_FALSE(f.caps.hasNativeDepthTexture);
             EXPECT_FALSE(f.caps.has16BitDepthTexture);
             EXPECT_FALSE(f.caps.supportsRenderTextureFormat[kRTFormatDepth]);
             EXPECT_TRUE(f.caps.disableFullScreenAntiAliasing);
             EXPECT_EQ(f.caps.shaderCaps, 20);
         }},
        {"pre-GeForce6 with driver 6.14.10.9148",
         [](ScriptedDirect3D& d) {
             d.identifier.VendorId = 0x10DE;
             d.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
             d.identifier.DriverVersion.u.HighPart = (6 << 16) | 14;
             d.identifier.DriverVersion.u.LowPart = (10 << 16) | 9148;
         },
         D3DDEVTYPE_HAL, 256.0f,
         [](const Filled& f) {
             EXPECT_NE(f.console.find("D3D: disabling shadows on pre-GeForce6\n"), std::string::npos);
             EXPECT_EQ(f.console.find("fullscreen AA"), std::string::npos);
             EXPECT_FALSE(f.caps.disableFullScreenAntiAliasing);
         }},
        {"ATI with RESZ",
         [](ScriptedDirect3D& d) {
             d.identifier.VendorId = 0x1002;
             // Inserting keeps the baseline's formats, INTZ among them, and adds RESZ on top.
             d.formats.insert({D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtRESZ});
         },
         D3DDEVTYPE_HAL, 256.0f,
         [](const Filled& f) {
             EXPECT_TRUE(f.block.slowINTZ);
             EXPECT_NE(f.console.find("RESZ=1 SlowINTZ=1\n"), std::string::npos);
         }},
        {"16 MB", [](ScriptedDirect3D&) {}, D3DDEVTYPE_HAL, 16.0f,
         [](const Filled& f) {
             EXPECT_NE(f.console.find("D3D: VRAM amount suspiciously low (less than 32MB)\n"), std::string::npos);
             // The block shows the amount after it was raised: 16 goes in, the warning is printed,
             // and both the block and the record say 32.
             EXPECT_NE(f.console.find("    VRAM:     32 MB (via scripted)\n"), std::string::npos);
             EXPECT_EQ(f.caps.videoMemoryMB, 32.0f);
         }},
        {"no depth textures",
         [](ScriptedDirect3D& d) {
             // Assigning replaces the whole baseline set. Only a colour render texture is left, so
             // the NULL target disappears along with the depth formats.
             d.formats = {{D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8}};
         },
         D3DDEVTYPE_HAL, 256.0f,
         [](const Filled& f) {
             EXPECT_NE(f.console.find("DepthRT=0 NativeDepth=0 NativeShadow=0 DF16=0 INTZ=0 NULL=0"), std::string::npos);
             EXPECT_TRUE(f.caps.noINTZ);
             EXPECT_FALSE(f.caps.supportsRenderTextureFormat[3]);
             EXPECT_FALSE(f.caps.canSampleDepthRenderTexture);
             EXPECT_FALSE(f.caps.deferredDepthResolve);
             GraphicsCaps derived = f.caps;
             derived.DeriveDeferredSupport();
             EXPECT_FALSE(derived.hasPrePassRenderLoop) << "no depth render textures";
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedDirect3D d3d;
        // Each row gets a new adapter, and its script must run after the baseline, which would
        // otherwise overwrite the row's changes.
        ScriptCapableAdapter(d3d);
        c.script(d3d);
        c.check(Fill(d3d, c.type, c.videoMemory));
    }
}
} // namespace
