// RenderTexture: description setters and their refusals, creation on the
// recording device (surfaces, flags, sizes, samples, memory), release of the
// active target, binding, waking and the serialized form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Returns the matching lines in recorded order, so a test can take .back() as the latest call of
// one kind. Since rfind starts at position 0 it can match nowhere but at the start of the line,
// which makes it a prefix test.
std::vector<std::string> Only(const std::vector<std::string>& lines, const char* prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Capabilities, device, texture hooks and the active target are global state, so each test starts
// from a device that allows everything and turns off what it needs off. TearDown puts the globals
// back; without that, one test's limits would decide the next one's results.
class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole struct is copied, so a test may change any capability without undoing it
        // itself.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderToCubemap = true;
        gGraphicsCaps.has3DTexture = true;
        gGraphicsCaps.hasVolumeRenderTargets = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.maxRenderTextureSize = 2048;
        for (bool& s : gGraphicsCaps.supportsRenderTextureFormat)
            s = true;
        // Textures reach the device through this global pointer. The device is a member of the
        // fixture, so TearDown has to clear the pointer before the member is destroyed.
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_RenderTexture});
        Object::CallInitializeClass();
        m_SavedHooks = GetTexturesHooks();
    }
    void TearDown() override
    {
        // The hooks go back first because a test's hook may still refer to locals of the finished
        // test body, and the teardown of the textures below could otherwise call it.
        SetTexturesHooks(m_SavedHooks);
        // The object model is reset while the recording device is still installed, so surfaces
        // released on the way have a device to go to.
        ResetObjectModel();
        Texture::CleanupClass();
        RenderTexture::ClearActiveTable();
        // The switch is static and two tests turn it off; left off, Create would return false in
        // the tests that follow.
        RenderTexture::SetEnabled(true);
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Gives a texture with default settings and the wanted size, awake but without surfaces.
    // Setters still work on it; a test calls Create, SetActive or EnsureRenderTextureCreated to
    // get the surfaces.
    RenderTexture* Make(int width = 256, int height = 256)
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->SetWidth(width);
        t->SetHeight(height);
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        return t;
    }
    // Collects creation, destruction and script marking in one pass, which keeps their order
    // relative to each other; separate calls of Only would lose it. The prefix "CreateRender"
    // covers both colour and depth surfaces.
    std::vector<std::string> Surfaces() const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("CreateRender", 0) == 0 || line.rfind("DestroyRenderSurface", 0) == 0 || line.rfind("MarkScriptSurface", 0) == 0)
                out.push_back(line);
        return out;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TexturesHooks m_SavedHooks;
};

TEST_F(RenderTextureTest, DefaultsMatchTheDescription)
{
    RenderTexture* t = Make();
    EXPECT_EQ(t->GetWidth(), 256);
    EXPECT_EQ(t->GetHeight(), 256);
    EXPECT_EQ(t->GetDepthFormat(), kDepthFormatWithStencil);
    EXPECT_EQ(t->GetColorFormat(), kRTFmtARGB32);
    EXPECT_EQ(t->GetAntiAliasing(), 1);
    EXPECT_EQ(t->GetDimension(), kTexDim2D);
    EXPECT_EQ(t->GetWrapMode(), kTexWrapClamp);
    EXPECT_TRUE(t->GetGenerateMips());
    EXPECT_FALSE(t->IsCreated());
    // Both IDs exist although no surface has been created, which is why other tests can build
    // their expected device lines before they call Create.
    EXPECT_NE(t->GetSecondaryTextureID(), 0u);
    EXPECT_NE(t->GetSecondaryTextureID(), t->GetTextureID());
    EXPECT_FLOAT_EQ(t->GetTexelSizeX(), 1.0f / 256.0f);
}

// Runs one setter per fresh 64x32 texture after Create, then reads the whole description back. A
// refusal must log its own message and change no field, neither the one it was asked to set nor
// another.
TEST_F(RenderTextureTest, EverySetterIsRefusedOnceCreated)
{
    struct Case
    {
        std::function<void(RenderTexture&)> set;
        const char* message;
    };
    // Each value differs from what the texture holds, for instance 8 against a width of 64 or 2
    // samples against 1. A setter that logged the error but stored the value anyway would
    // therefore show up in the getters below.
    const Case cases[] = {
        {[](RenderTexture& t) { t.SetWidth(8); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetHeight(8); }, "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMipMap(true); }, "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(kDepthFormatNone); },
         "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(kRTFmtARGBHalf); },
         "Setting color format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(kTexDimCube); }, "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetVolumeDepth(4); }, "Setting volume depth of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(2); }, "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetGenerateMips(false); },
         "Setting mipmap generation of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetSRGBReadWrite(true); }, "Setting sRGB mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetVR(true); }, "Setting VR mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetEnableRandomWrite(true); },
         "Setting random write mode of already created render texture is not supported!"},
    };
    for (const Case& c : cases)
    {
        RenderTexture* t = Make(64, 32);
        ASSERT_TRUE(t->Create());
        // Opened after Create, so the comparison sees the setter's messages alone.
        LogCapture log;
        c.set(*t);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.message});
        EXPECT_EQ(t->GetWidth(), 64);
        EXPECT_EQ(t->GetHeight(), 32);
        EXPECT_FALSE(t->GetMipMap());
        EXPECT_EQ(t->GetDepthFormat(), kDepthFormatWithStencil);
        EXPECT_EQ(t->GetColorFormat(), kRTFmtARGB32);
        EXPECT_EQ(t->GetDimension(), kTexDim2D);
        EXPECT_EQ(t->GetVolumeDepth(), 1);
        EXPECT_EQ(t->GetAntiAliasing(), 1);
        EXPECT_TRUE(t->GetGenerateMips());
        EXPECT_FALSE(t->GetSRGBReadWrite() || t->GetVR() || t->GetEnableRandomWrite());
        // Frees the texture and its surfaces before the next case makes its own.
        DestroySingleObject(t);
    }
}

TEST_F(RenderTextureTest, InvalidValuesAreLoggedAndIgnored)
{
    RenderTexture* t = Make();
    LogCapture log;
    // The valid 4 is stored first. When 3 is then refused, reading 4 back proves both that the
    // good value was taken and that the bad one did not reset it to 1.
    t->SetAntiAliasing(4);
    t->SetAntiAliasing(3);
    // The casts make values that the setters have to range-check themselves, since the type system
    // lets them through.
    t->SetDepthFormat(DepthBufferFormat(3));
    t->SetColorFormat(RenderTextureFormat(22));
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)",
                                                                     "Invalid DepthBufferFormat!", "Invalid RenderTextureFormat!"}));
    EXPECT_EQ(t->GetAntiAliasing(), 4);
    EXPECT_EQ(t->GetDepthFormat(), kDepthFormatWithStencil);
    EXPECT_EQ(t->GetColorFormat(), kRTFmtARGB32);

    // 7 is the device's default; a depth format drops anisotropy.
    t->SetAnisoLevel(4);
    t->SetColorFormat(kRTFmtDefault);
    // The default is resolved when it is set: the getter returns the device's concrete format, not
    // kRTFmtDefault.
    EXPECT_EQ(t->GetColorFormat(), m_Device.GetDefaultRTFormat());
    EXPECT_EQ(t->GetAnisoLevel(), 4);
    t->SetColorFormat(kRTFmtShadowMap);
    EXPECT_EQ(t->GetAnisoLevel(), 0);

    // Manual mip generation cannot keep a depth buffer.
    gGraphicsCaps.hasRenderTargetMips = true;
    t->SetMipMap(true);
    // A 256 texel side gives the levels 256, 128, 64, 32, 16, 8, 4, 2 and 1, nine in all.
    EXPECT_EQ(t->CountMipmaps(), 9);
    // The texture still has its depth and stencil buffer here, so turning automatic generation off
    // is refused with a warning and the flag stays true.
    t->SetGenerateMips(false);
    EXPECT_TRUE(t->GetGenerateMips());
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Mipmapped RenderTextures with manual mip generation can't have depth buffer"});
    // Without render-target mips the flag is not stored.
    gGraphicsCaps.hasRenderTargetMips = false;
    // The flag is already true from the call above. Reading false afterwards means that a request
    // the device cannot serve clears the flag instead of leaving the old value.
    t->SetMipMap(true);
    EXPECT_FALSE(t->GetMipMap());
    EXPECT_EQ(t->CountMipmaps(), 1);
}

TEST_F(RenderTextureTest, CreateMakesColourAndDepthSurfacesAndRegistersMemory)
{
    RenderTexture* t = Make(64, 32);
    const std::string id = std::to_string(t->GetTextureID());
    // The total covers all render textures, so the test compares the change and not the absolute
    // value.
    const int64_t before = RenderTexture::GetRegisteredMemoryTotal();
    ASSERT_TRUE(t->Create());
    EXPECT_TRUE(t->Create()); // already created: nothing new
    // Colour is created before depth. Here the depth surface carries texture 0 and the colour
    // surface the texture's own ID; SurfaceFlagsFollowTheDescription covers a depth surface that
    // can be sampled and takes the secondary ID. A second Create must add no lines.
    EXPECT_EQ(Surfaces(), (std::vector<std::string>{
                              "CreateRenderColorSurface tex=" + id + " 64x32 samples=1 depth=1 dim=2 format=0 flags=0",
                              "CreateRenderDepthSurface tex=0 64x32 samples=1 dim=2 format=2 flags=0",
                          }));
    // Both surfaces take four bytes a pixel: 64 * 32 * 4 = 8192 each, 16384 together.
    EXPECT_EQ(t->GetRegisteredMemory(), 64 * 32 * 4 + 64 * 32 * 4);
    EXPECT_EQ(RenderTexture::GetRegisteredMemoryTotal() - before, t->GetRegisteredMemory());
    EXPECT_EQ(Texture::FindTextureByID(t->GetTextureID()), t);

    // Release must undo all that Create did: both surfaces destroyed and the registered memory
    // back to its value before.
    t->Release();
    EXPECT_FALSE(t->IsCreated());
    EXPECT_EQ(RenderTexture::GetRegisteredMemoryTotal(), before);
    EXPECT_EQ(Only(m_Device.Lines(), "DestroyRenderSurface").size(), 2u);
}

// Each case spoils one condition of a 128x128 texture that could otherwise be created. Create must
// then return false, log exactly one error, register no memory and destroy whatever surface it had
// already made.
TEST_F(RenderTextureTest, CreateFailuresLeaveTheTextureUncreated)
{
    struct Case
    {
        const char* what;
        std::function<void(RenderTexture&)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"zero width", [](RenderTexture& t) { t.SetWidth(0); }, "RenderTexture.Create failed: width & height must be larger than 0"},
        {"non-square cube",
         [](RenderTexture& t) {
             // Both sides stay powers of two, 128 by 64, so it is the mismatch between them that
             // is refused.
             t.SetDimension(kTexDimCube);
             t.SetHeight(64);
         },
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"too large, not a power of two",
         [](RenderTexture& t) {
             // 3000 is above the limit of 2048 and is no power of two, so it is refused outright
             // instead of being halved like the sizes in
             // TooLargePowerOfTwoSizesAreHalvedUntilAccepted.
             t.SetWidth(3000);
             t.SetHeight(3000);
         },
         "RenderTexture.Create failed: requested size is too large."},
        {"tiny device",
         [](RenderTexture& t) {
             // A limit of 2 lies under the smallest side that halving leaves, which is 4, so even
             // a power of two such as 4096 cannot be brought down to fit.
             gGraphicsCaps.maxRenderTextureSize = 2;
             t.SetWidth(4096);
         },
         "RenderTexture.Create failed: maxRenderTextureSize is too small"},
        {"format",
         [](RenderTexture& t) {
             gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf] = false;
             t.SetColorFormat(kRTFmtARGBHalf);
         },
         "RenderTexture.Create failed: format unsupported."},
        {"npot",
         [](RenderTexture& t) {
             // 100 is the side that is no power of two; the height stays 128.
             gGraphicsCaps.npotRenderTextures = 0;
             t.SetWidth(100);
         },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"cube device",
         [](RenderTexture& t) {
             gGraphicsCaps.hasRenderToCubemap = false;
             t.SetDimension(kTexDimCube);
         },
         "RenderTexture.Create failed: cubemap not supported."},
        {"depth cube",
         [](RenderTexture& t) {
             t.SetDimension(kTexDimCube);
             t.SetColorFormat(kRTFmtDepth);
         },
         "RenderTexture.Create failed: cubemap not supported."},
        {"volume",
         [](RenderTexture& t) {
             gGraphicsCaps.hasVolumeRenderTargets = false;
             t.SetDimension(kTexDim3D);
         },
         "RenderTexture.Create failed: volume texture not supported."},
        {"device refuses the colour surface", [this](RenderTexture&) { m_Device.m_FailColorSurfaces = true; },
         "RenderTexture.Create failed"},
        {"device refuses the depth surface", [this](RenderTexture&) { m_Device.m_FailDepthSurfaces = true; },
         "RenderTexture.Create failed"},
    };
    // The cases run in order on shared capabilities. Only the size limit and the two failure
    // switches are put back between them, so a capability that one case turns off stays off for
    // the later ones. A new case has to be placed with that in mind: after "npot", for example,
    // sizes must be powers of two.
    for (const Case& c : cases)
    {
        gGraphicsCaps.maxRenderTextureSize = 2048;
        RenderTexture* t = Make(128, 128);
        c.prepare(*t);
        // Cleared after the preparation, so the surface counts below belong to this Create.
        m_Device.ClearLog();
        LogCapture log;
        EXPECT_FALSE(t->Create()) << c.what;
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(t->IsCreated()) << c.what;
        EXPECT_EQ(t->GetRegisteredMemory(), 0) << c.what;
        // Whatever was made is destroyed again.
        size_t made = 0;
        // A creation the device refuses is still recorded, with "failed" in its line, and must not
        // count as made. When the depth surface is refused, the colour surface already exists: one
        // made, so one destruction is expected.
        for (const std::string& line : Only(m_Device.Lines(), "CreateRender"))
            made += line.find("failed") == std::string::npos ? 1 : 0;
        EXPECT_EQ(made, Only(m_Device.Lines(), "DestroyRenderSurface").size()) << c.what;
        m_Device.m_FailColorSurfaces = m_Device.m_FailDepthSurfaces = false;
        DestroySingleObject(t);
    }
}
// The width goes 4096, 2048, 1024 and stops at the limit. The height is halved in the same steps
// but held at its minimum: 8, 4, 4.
TEST_F(RenderTextureTest, TooLargePowerOfTwoSizesAreHalvedUntilAccepted)
{
    gGraphicsCaps.maxRenderTextureSize = 1024;
    RenderTexture* t = Make(4096, 8);
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(t->GetWidth(), 1024);
    EXPECT_EQ(t->GetHeight(), 4); // halved with the width, never below 4
    // The texel size must follow the reduced width, or shaders would step by 1/4096 across a
    // texture of 1024.
    EXPECT_FLOAT_EQ(t->GetTexelSizeX(), 1.0f / 1024.0f);
    // A single creation line shows that the size is settled before the device is asked, not by
    // retrying after refusals.
    EXPECT_EQ(Only(m_Device.Lines(), "CreateRenderColorSurface").size(), 1u);
    EXPECT_NE(Only(m_Device.Lines(), "CreateRenderColorSurface")[0].find(" 1024x4 "), std::string::npos);
}

TEST_F(RenderTextureTest, DepthTexturesGetADepthBufferAndTheTextureIDOnTheirDepthSurface)
{
    gGraphicsCaps.hasNativeDepthTexture = true;
    RenderTexture* t = Make(32, 32);
    t->SetColorFormat(kRTFmtDepth);
    // The setter accepts this combination. Create is what changes it, with a warning, because a
    // depth texture without a depth buffer would have nothing to sample.
    t->SetDepthFormat(kDepthFormatNone);
    const std::string id = std::to_string(t->GetTextureID());
    LogCapture log;
    ASSERT_TRUE(t->Create());
    EXPECT_EQ(
        log.Messages(LogType_Warning),
        std::vector<std::string>{
            "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer."});
    EXPECT_EQ(t->GetDepthFormat(), kDepthFormat16);
    // The roles are swapped compared with a colour texture: the colour surface gets texture 0, and
    // the depth surface carries the ID under which the texture is sampled.
    EXPECT_EQ(Surfaces(), (std::vector<std::string>{
                              "CreateRenderColorSurface tex=0 32x32 samples=1 depth=1 dim=2 format=1 flags=64",
                              "CreateRenderDepthSurface tex=" + id + " 32x32 samples=1 dim=2 format=1 flags=0",
                          }));
    // No colour bytes for a native depth texture: only the 16-bit depth.
    EXPECT_EQ(t->GetRegisteredMemory(), 32 * 32 * 2);
}

// Asks for 8 samples where the colour format allows no more than 4. The 2D texture falls back to
// 4, the cube map to a single sample.
TEST_F(RenderTextureTest, SampleCountsHalveToWhatTheDeviceSupports)
{
    gGraphicsCaps.hasMultiSampleRenderTargets = true;
    // Bit n allows n samples.
    gGraphicsCaps.msaaMaskLinear[kRTFmtARGB32] = (1u << 1) | (1u << 2) | (1u << 4);
    // Depth would allow 8 samples, so the colour mask is what limits the count: bit 8 is missing
    // there, and halving 8 gives 4, whose bit is set.
    gGraphicsCaps.msaaMaskDepth[kDepthFormatWithStencil] = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    // Indexed by n in the order of the dimensions below, so the two lists must stay in step.
    const std::string expectedFlags[] = {"samples=4", "samples=1"};
    int n = 0;
    for (TextureDimension dimension : {kTexDim2D, kTexDimCube})
    {
        RenderTexture* t = Make(64, 64);
        t->SetDimension(dimension);
        t->SetAntiAliasing(8);
        // Drops the lines of the previous dimension, whose surfaces would otherwise be counted
        // again.
        m_Device.ClearLog();
        ASSERT_TRUE(t->Create());
        const std::vector<std::string> colors = Only(m_Device.Lines(), "CreateRenderColorSurface");
        ASSERT_FALSE(colors.empty());
        EXPECT_NE(colors[0].find(expectedFlags[n]), std::string::npos) << colors[0];
        if (dimension == kTexDim2D)
        {
            // The samples cannot be read: a resolve surface takes the texture ID.
            const std::string id = std::to_string(t->GetTextureID());
            EXPECT_EQ(colors,
                      (std::vector<std::string>{"CreateRenderColorSurface tex=0 64x64 samples=4 depth=1 dim=2 format=0 flags=0",
                                                "CreateRenderColorSurface tex=" + id + " 64x64 samples=1 depth=1 dim=2 format=0 flags=0"}));
            // The handle of the second, single-sample surface, the one that holds the texture ID.
            EXPECT_TRUE(t->GetResolvedColorSurfaceHandle().IsValid());
        }
        else
            EXPECT_EQ(colors.size(), 1u);
        ++n;
    }
}

TEST_F(RenderTextureTest, SurfaceFlagsFollowTheDescription)
{
    gGraphicsCaps.hasRenderTargetMips = true;
    gGraphicsCaps.canSampleDepthRenderTexture = true;
    RenderTexture* t = Make(64, 64);
    t->SetMipMap(true);
    t->SetEnableRandomWrite(true);
    t->SetVR(true);
    t->SetSampleOnlyDepth(true);
    t->SetCreatedFromScript(true);
    // A level above zero is asked for, so that the 0 checked after Create cannot be an untouched
    // default.
    t->SetAnisoLevel(3);
    const std::string id = std::to_string(t->GetTextureID());
    const std::string depthID = std::to_string(t->GetSecondaryTextureID());
    ASSERT_TRUE(t->Create());
    // The recording device names a surface by its kind, texture ID and size. These names tie the
    // two MarkScriptSurface lines to the surfaces created just before them.
    const std::string color = "color-tex" + id + "-64x64";
    const std::string depth = "depth-tex" + depthID + "-64x64";
    // As the depth can be sampled here, its surface takes the secondary ID instead of 0. Marking
    // comes after both creations, colour first.
    EXPECT_EQ(Surfaces(), (std::vector<std::string>{
                              "CreateRenderColorSurface tex=" + id + " 64x64 samples=1 depth=1 dim=2 format=0 flags=1170",
                              "CreateRenderDepthSurface tex=" + depthID + " 64x64 samples=1 dim=2 format=2 flags=32",
                              "MarkScriptSurface " + color + " 2 -4",
                              "MarkScriptSurface " + depth + " 2 -4",
                          }));
    EXPECT_TRUE(t->GetDepthIsTexture());
    EXPECT_EQ(Texture::FindTextureByID(t->GetSecondaryTextureID()), t);
    // The levels are 64, 32, 16, 8, 4, 2 and 1.
    EXPECT_EQ(t->CountMipmaps(), 7);
    EXPECT_EQ(t->GetAnisoLevel(), 0); // depth sampled as a texture
    // Colour (with a third for mips) and depth.
    EXPECT_EQ(t->GetRegisteredMemory(), 64 * 64 * 4 + 64 * 64 * 4 / 3 + 64 * 64 * 4);
}

TEST_F(RenderTextureTest, UnfilterableFloatFormatsGetPointFilteringOnGLDevices)
{
    struct Case
    {
        int renderer;
        RenderTextureFormat format;
        bool floatFiltering;
        int filter;
    };
    // The first two cases differ only in the filtering capability: without it bilinear drops to
    // nearest, with it bilinear stays. The fourth keeps bilinear because its format is no float
    // format, the last because of its renderer, even though the format is the one that dropped in
    // the first case.
    const Case cases[] = {
        {17, kRTFmtARGBFloat, false, kTexFilterNearest}, {17, kRTFmtARGBFloat, true, kTexFilterBilinear},
        {11, kRTFmtRHalf, false, kTexFilterNearest},     {8, kRTFmtARGB32, false, kTexFilterBilinear},
        {2, kRTFmtARGBFloat, false, kTexFilterBilinear},
    };
    for (const Case& c : cases)
    {
        m_Device.SetRenderer(GfxDeviceRenderer(c.renderer));
        // Both capabilities move together, so one column serves the float and the half formats.
        gGraphicsCaps.hasFloatFiltering = gGraphicsCaps.hasHalfFloatFiltering = c.floatFiltering;
        RenderTexture* t = Make(16, 16);
        t->SetColorFormat(c.format);
        // Asked for before Create; the getter after Create tells whether creation replaced it.
        t->SetFilterMode(kTexFilterBilinear);
        ASSERT_TRUE(t->Create());
        EXPECT_EQ(t->GetFilterMode(), c.filter) << c.renderer << " " << int(c.format);
        DestroySingleObject(t);
    }
}

TEST_F(RenderTextureTest, ReleasingTheActiveTargetLogsAndBindsTheBackBuffer)
{
    RenderTexture* t = Make(32, 32);
    // Make leaves the texture without surfaces, so SetActive has to create them before it can bind
    // them.
    ASSERT_TRUE(RenderTexture::SetActive(t));
    EXPECT_EQ(RenderTexture::GetActive(), t);
    const std::string color = "color-tex" + std::to_string(t->GetTextureID()) + "-32x32";
    EXPECT_EQ(Only(m_Device.Lines(), "SetRenderTargets").back(), "SetRenderTargets " + color + " depth-tex0-32x32 count=1 mip=0 face=-1");
    EXPECT_EQ(Only(m_Device.Lines(), "SetViewport").back(), "SetViewport 0 0 32 32");

    std::vector<RenderSurfaceHandle> released;
    // The hook's lambda captures nothing, so it reaches the local vector through a static pointer.
    // That pointer is good only while this test body runs; TearDown then restores the hooks.
    static std::vector<RenderSurfaceHandle>* s_Released;
    s_Released = &released;
    TexturesHooks hooks = GetTexturesHooks();
    hooks.renderSurfaceReleased = [](RenderSurfaceHandle h) { s_Released->push_back(h); };
    SetTexturesHooks(hooks);
    // Read before the release, to be compared afterwards with what the hook was given.
    const RenderSurfaceHandle colorHandle = t->GetColorSurfaceHandle();

    LogCapture log;
    t->Release();
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // The back buffer has to be bound in place of the released surfaces, or the device would go on
    // drawing into destroyed ones.
    EXPECT_EQ(Only(m_Device.Lines(), "SetRenderTargets").back(),
              "SetRenderTargets backbuffer-color backbuffer-depth count=1 mip=0 face=-1");
    // The hook runs once per surface, colour before depth.
    ASSERT_EQ(released.size(), 2u);
    EXPECT_TRUE(released[0] == colorHandle);
    // Releasing an inactive texture says nothing.
    ASSERT_TRUE(t->Create());
    LogCapture quiet;
    t->Release();
    EXPECT_TRUE(quiet.Messages().empty());
}

TEST_F(RenderTextureTest, SetActiveBindsTheBackBufferForUncreatableAndRefusesVolumes)
{
    RenderTexture* broken = Make(32, 32);
    // Set after waking, which would have raised it to 1. The setter takes 0, and creation then
    // fails.
    broken->SetWidth(0);
    LogCapture log;
    // The result is true although the texture cannot be created: falling back to the back buffer
    // counts as a successful binding, and the active target becomes null.
    EXPECT_TRUE(RenderTexture::SetActive(broken));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(Only(m_Device.Lines(), "SetRenderTargets").back(),
              "SetRenderTargets backbuffer-color backbuffer-depth count=1 mip=0 face=-1");
    // The back buffer's viewport: the camera's rectangle while one renders.
    EXPECT_EQ(Only(m_Device.Lines(), "SetViewport").back(), "SetViewport 0 0 64 64");
    TexturesHooks hooks = GetTexturesHooks();
    // Returning true tells the caller that a camera is rendering and that the rectangle is to be
    // used.
    hooks.currentCameraPixelRect = [](RectT<int>& r) {
        r = RectT<int>(10, 20, 300, 200);
        return true;
    };
    SetTexturesHooks(hooks);
    EXPECT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(Only(m_Device.Lines(), "SetViewport").back(), "SetViewport 10 20 300 200");
    EXPECT_FALSE(m_Device.GetInvertProjectionMatrix());

    RenderTexture* volume = Make(16, 16);
    volume->SetDimension(kTexDim3D);
    volume->SetVolumeDepth(4);
    // Drops what the failed creation of the first texture may have logged, so only the volume's
    // message is compared.
    log.Clear();
    // Unlike the texture that cannot be created, a volume makes the call return false.
    EXPECT_FALSE(RenderTexture::SetActive(volume));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"3D RenderTexture cannot be set as active render target"});

    // Render textures off: the back buffer, always.
    RenderTexture* fine = Make(16, 16);
    RenderTexture::SetEnabled(false);
    EXPECT_TRUE(RenderTexture::SetActive(fine));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // With render textures off, SetActive must not create surfaces for a texture it will not bind.
    EXPECT_FALSE(fine->IsCreated());
}

TEST_F(RenderTextureTest, SetActiveTakesPendingActionsAndFlags)
{
    gGraphicsCaps.hasRenderTargetMips = true;
    RenderTexture* t = Make(256, 256);
    t->SetMipMap(true);
    // The surfaces have to exist before actions can be written onto them below.
    ASSERT_TRUE(t->Create());
    // Pending actions live on the surface objects themselves. The next SetActive moves them into
    // the device's setup and resets them.
    t->GetColorSurfaceHandle().object->loadAction = 1;
    t->GetColorSurfaceHandle().object->storeAction = 3;
    t->GetDepthSurfaceHandle().object->storeAction = 1;
    ASSERT_TRUE(RenderTexture::SetActive(t, 20, 2, kRTSetActiveDontLoadDepth | kRTSetActiveResolveBound | kRTSetActivePassThrough));
    const GfxRenderTargetSetup& s = m_Device.GetLastRenderTargetSetup();
    // 256 texels give nine levels, 0 to 8, so the requested 20 becomes 8.
    EXPECT_EQ(s.mipLevel, 8); // clamped to the last level
    EXPECT_EQ(s.cubemapFace, 2);
    EXPECT_EQ(s.flags, 2u | 8u | 16u);
    EXPECT_EQ(s.colorLoadAction[0], 1);
    EXPECT_EQ(s.colorStoreAction[0], 3);
    // Comes from the kRTSetActiveDontLoadDepth flag; no load action was set on the depth surface.
    EXPECT_EQ(s.depthLoadAction, kRTLoadActionDontCare);
    EXPECT_EQ(s.depthStoreAction, 1);
    // The viewport follows the mip level: 256 halved eight times is 1.
    EXPECT_EQ(Only(m_Device.Lines(), "SetViewport").back(), "SetViewport 0 0 1 1");
    // Taken once: the next binding carries zeros.
    ASSERT_TRUE(RenderTexture::SetActive(t, -1));
    const GfxRenderTargetSetup& again = m_Device.GetLastRenderTargetSetup();
    EXPECT_EQ(again.mipLevel, 0);
    EXPECT_EQ(again.colorLoadAction[0] + again.colorStoreAction[0] + again.depthLoadAction + again.depthStoreAction, 0);
    // Render textures need the projection inverted unless the device keeps them upright, the
    // capability switched on next.
    EXPECT_TRUE(m_Device.GetInvertProjectionMatrix());
    gGraphicsCaps.renderTexturesUpright = true;
    ASSERT_TRUE(RenderTexture::SetActive(t));
    EXPECT_FALSE(m_Device.GetInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, SwitchingOffReleasesEveryLiveTexture)
{
    // Counted relative to the start, so textures that exist already do not matter.
    const int before = RenderTexture::GetLiveRenderTextureCount();
    RenderTexture* a = Make(16, 16);
    RenderTexture* b = Make(16, 16);
    // A texture counts as live from the moment it is produced, not from Create.
    EXPECT_EQ(RenderTexture::GetLiveRenderTextureCount(), before + 2);
    ASSERT_TRUE(a->Create() && b->Create());
    RenderTexture::SetEnabled(false);
    EXPECT_FALSE(a->IsCreated() || b->IsCreated());
    EXPECT_FALSE(RenderTexture::IsEnabled());
    // While switched off, both ways of creating surfaces refuse: Create with false,
    // EnsureRenderTextureCreated with null.
    EXPECT_FALSE(a->Create());
    EXPECT_EQ(EnsureRenderTextureCreated(a), nullptr);
    RenderTexture::SetEnabled(true);
    // Once switched on again, the same object gets new surfaces on demand and is returned itself.
    EXPECT_EQ(EnsureRenderTextureCreated(a), a);
    DestroySingleObject(b);
    EXPECT_EQ(RenderTexture::GetLiveRenderTextureCount(), before + 1);
}

// Waking repairs values that the setters let through. Sides below 1 become 1, a cube map takes its
// height from its width, and repeat wrapping turns into clamp for a size that is no power of two
// or for a depth format.
TEST_F(RenderTextureTest, WakingClampsTheDescription)
{
    struct Case
    {
        int width, height, wrap;
        TextureDimension dimension;
        RenderTextureFormat format;
        int wantWidth, wantHeight, wantWrap;
    };
    const Case cases[] = {
        {100, 60, kTexWrapRepeat, kTexDim2D, kRTFmtARGB32, 100, 60, kTexWrapClamp},
        {128, 64, kTexWrapRepeat, kTexDim2D, kRTFmtARGB32, 128, 64, kTexWrapRepeat},
        {128, 64, kTexWrapRepeat, kTexDim2D, kRTFmtDepth, 128, 64, kTexWrapClamp},
        {0, -5, kTexWrapClamp, kTexDim2D, kRTFmtARGB32, 1, 1, kTexWrapClamp},
        {64, 32, kTexWrapRepeat, kTexDimCube, kRTFmtARGB32, 64, 64, kTexWrapRepeat},
    };
    for (const Case& c : cases)
    {
        RenderTexture* t = Make();
        t->SetWidth(c.width);
        t->SetHeight(c.height);
        t->SetDimension(c.dimension);
        t->SetColorFormat(c.format);
        t->SetWrapMode(c.wrap);
        // Make has already woken the texture once at 256x256; this second call is the one that
        // sees the case's values.
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(t->GetWidth(), c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(t->GetHeight(), c.wantHeight) << c.width << "x" << c.height;
        EXPECT_EQ(t->GetWrapMode(), c.wantWrap) << c.width << "x" << c.height;
        DestroySingleObject(t);
    }
}

// Serves as the root object for the byte helpers. It hands the transfer straight to the texture,
// so the stream starts with the texture's own first field. The pointer is not owned and must be
// set before Transfer runs.
struct RenderTextureRoot
{
    RenderTexture* texture;
    static const char* GetTypeString() { return "RenderTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        texture->VirtualRedirectTransfer(transfer);
    }
};

TEST_F(RenderTextureTest, SerializedFormRoundTripsInBothByteOrders)
{
    // The swapped pass writes and reads with the same flag, so it checks that each field is
    // swapped at its own width in both directions.
    for (bool swap : {false, true})
    {
        // Size, samples, both formats, filter and name all differ from what the reading texture
        // starts with, so a field lost on the way would show its old value.
        RenderTexture* source = Make(320, 200);
        source->SetAntiAliasing(4);
        source->SetDepthFormat(kDepthFormat16);
        source->SetColorFormat(kRTFmtARGBHalf);
        source->SetFilterMode(kTexFilterTrilinear);
        source->SetName("target");
        SerializeByteArray bytes;
        RenderTextureRoot writeRoot{source};
        WriteToBytes(writeRoot, bytes, swap);
        RenderTexture* read = Make(1, 1);
        RenderTextureRoot readRoot{read};
        ReadFromBytes(readRoot, bytes, swap);
        EXPECT_EQ(read->GetName(), std::string("target"));
        EXPECT_EQ(read->GetWidth(), 320);
        EXPECT_EQ(read->GetHeight(), 200);
        EXPECT_EQ(read->GetAntiAliasing(), 4);
        EXPECT_EQ(read->GetDepthFormat(), kDepthFormat16);
        EXPECT_EQ(read->GetColorFormat(), kRTFmtARGBHalf);
        EXPECT_EQ(read->GetFilterMode(), kTexFilterTrilinear);
        EXPECT_TRUE(read->GetGenerateMips());
    }

    // Stored enumerations out of range are refused, not kept.
    RenderTexture* source = Make(8, 8);
    SerializeByteArray bytes;
    RenderTextureRoot writeRoot{source};
    WriteToBytes(writeRoot, bytes);
    // Name (4 bytes), width, height, anti-aliasing, then the two formats.
    ASSERT_GT(bytes.size(), 24u);
    // The name takes bytes 0 to 3, the width starts at 4, the height at 8 and the samples at 12,
    // which puts the depth format at 16 and the colour format at 20. A source with a longer name
    // would shift both.
    bytes[16] = 9;
    bytes[20] = 99;
    RenderTexture* read = Make(8, 8);
    // R8 is not the default format. Finding it afterwards shows that a refused value leaves the
    // field as it was instead of resetting it.
    read->SetColorFormat(kRTFmtR8);
    RenderTextureRoot readRoot{read};
    LogCapture log;
    ReadFromBytes(readRoot, bytes);
    EXPECT_EQ(read->GetDepthFormat(), kDepthFormatWithStencil);
    EXPECT_EQ(read->GetColorFormat(), kRTFmtR8);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid DepthBufferFormat!", "Invalid RenderTextureFormat!"}));
}
} // namespace
