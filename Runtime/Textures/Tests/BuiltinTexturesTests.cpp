// The default texture per dimension: the generated textures made once
// graphics are up, their contents and uploads on the recording device, and
// the shader library's answer through the installed hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Puts a recording device and a fresh object model behind the engine's globals for each test.
// Textures are not made here: a test first sets its capabilities, then triggers creation through
// the start-up callback or through Create.
class BuiltinTexturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are a global that outlives the test, so they are saved here and put
        // back at the end of TearDown. They must be set before any texture is created, because
        // creation depends on them.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.has3DTexture = true;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap, &RegisterClass_Texture3D});
        Object::CallInitializeClass();
        // Drops whatever the set-up itself recorded, so that the log lines a test counts stem from
        // its own calls.
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // Undoes SetUp roughly backwards. The device stays installed until the object model and
        // the texture class have been cleaned up, and is then detached because it is a member that
        // dies with the fixture.
        UninstallTextureHooks();
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // What the engine's start-up does once the device exists.
    static void GraphicsInitialized() { GlobalCallbacks::Get().initializedEngineGraphics.Invoke(); }

    // Turns an ID into the live object. ID 0 means no texture and is answered with null without a
    // lookup.
    static Texture* Live(TextureID id) { return id != 0 ? Texture::FindTextureByID(id) : nullptr; }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. "Upload" collects uploads of every kind, while "UploadTexture2D " with
        // its trailing blank selects one.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // The engine's global device pointer refers to this member, so it must not be used after the
    // fixture is gone.
    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

// Follows the defaults through their life: no answer before graphics are up, one texture per
// supported dimension afterwards, no rebuild on a second start-up, and no answer for one that was
// destroyed.
TEST_F(BuiltinTexturesTest, OnePerDimensionOnceGraphicsAreUp)
{
    InstallTextureHooks();
    // Before graphics: nothing made, every dimension answers 0.
    for (int d = 0; d < kTexDimCount; ++d)
        EXPECT_EQ(0u, GetDefaultTextureForDimension(d)) << d;
    GraphicsInitialized();

    struct Case
    {
        int dimension;
        const char* name; // null: no texture
        int width, height;
    };
    // The rows run past both ends of the valid range: -1 and 6 must answer 0 like the dimensions
    // without a default. Dimension 5 has no texture of its own and shares the 2D one.
    const Case cases[] = {
        {-1, nullptr, 0, 0},           {0, nullptr, 0, 0},          {1, nullptr, 0, 0},
        {2, "VelkaDefault2D", 16, 16}, {3, "VelkaDefault3D", 1, 1}, {4, "VelkaDefaultCube", 1, 1},
        {5, "VelkaDefault2D", 16, 16}, {6, nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dimension);
        const TextureID id = GetDefaultTextureForDimension(c.dimension);
        Texture* texture = Live(id);
        if (c.name == nullptr)
        {
            EXPECT_EQ(0u, id);
            continue;
        }
        ASSERT_NE(nullptr, texture);
        EXPECT_STREQ(c.name, texture->GetName());
        // The shared texture for dimension 5 still reports itself as 2D.
        EXPECT_EQ(c.dimension == 5 ? 2 : c.dimension, int(texture->GetDimension()));
        EXPECT_EQ(c.width, texture->GetDataWidth());
        EXPECT_EQ(c.height, texture->GetDataHeight());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(kTexColorSpaceSRGB, texture->GetStoredColorSpace());
        EXPECT_FALSE(texture->HasMipMap());
    }

    // Every texel is mid grey, alpha included.
    auto* texture2D = static_cast<Texture2D*>(Live(GetDefaultTextureForDimension(2)));
    auto* cube = static_cast<Cubemap*>(Live(GetDefaultTextureForDimension(4)));
    auto* volume = static_cast<Texture3D*>(Live(GetDefaultTextureForDimension(3)));
    ASSERT_TRUE(texture2D != nullptr && cube != nullptr && volume != nullptr);
    // Sizes are width x height x 4 bytes: 1024 for the 2D texture, and 4 for the volume and for
    // each cube face. Mid grey is 128 here, whereas the "grey" texture bound to shaders holds 127.
    const std::vector<uint8_t> grey2D(16 * 16 * 4, 128), grey(4, 128);
    EXPECT_EQ(grey2D, std::vector<uint8_t>(texture2D->GetImageData(), texture2D->GetImageData() + grey2D.size()));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(grey, std::vector<uint8_t>(cube->GetImageData(face), cube->GetImageData(face) + 4)) << face;
    EXPECT_EQ(grey, std::vector<uint8_t>(volume->GetData(), volume->GetData() + 4));

    // Each went up once; the cube clamps.
    const auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        // Looks for the text anywhere in the given lines. The IDs are assigned at run time, so the
        // expected text is put together from the live texture's ID.
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(Lines("UploadTexture2D "),
                    "UploadTexture2D " + std::to_string(texture2D->GetTextureID()) + " dim=2 bytes=1024 16x16 format=4 mips=1"));
    // All six faces travel in one upload, 6 x 4 = 24 bytes.
    EXPECT_TRUE(has(Lines("UploadTextureCube "), "UploadTextureCube " + std::to_string(cube->GetTextureID()) + " bytes=24 face=4 size=1"));
    EXPECT_TRUE(has(Lines("UploadTexture3D "), "UploadTexture3D " + std::to_string(volume->GetTextureID()) + " bytes=4 1x1x1"));
    EXPECT_EQ(kTexWrapClamp, cube->GetWrapMode());
    EXPECT_TRUE(
        has(Lines("SetTextureParams "), "SetTextureParams " + std::to_string(cube->GetTextureID()) + " dim=4 filter=1 wrap=1 aniso=1"));

    // A second start-up makes nothing new.
    const TextureID before = GetDefaultTextureForDimension(2);
    // The log is emptied first, so any upload line found below can only come from the second
    // start-up.
    m_Device.ClearLog();
    GraphicsInitialized();
    EXPECT_EQ(before, GetDefaultTextureForDimension(2));
    EXPECT_TRUE(Lines("Upload").empty());

    // A destroyed default answers 0 rather than a released ID.
    DestroySingleObject(cube);
    EXPECT_EQ(0u, GetDefaultTextureForDimension(4));
    EXPECT_NE(0u, GetDefaultTextureForDimension(2));
}

// The capability is cleared before start-up because that is when the textures are made. Only the
// volume default is lost; the 2D and cube defaults are still made and no volume upload is
// attempted.
TEST_F(BuiltinTexturesTest, NoVolumeWithoutVolumeTextures)
{
    gGraphicsCaps.has3DTexture = false;
    InstallTextureHooks();
    GraphicsInitialized();
    EXPECT_EQ(0u, GetDefaultTextureForDimension(3));
    EXPECT_NE(0u, GetDefaultTextureForDimension(2));
    EXPECT_NE(0u, GetDefaultTextureForDimension(4));
    EXPECT_TRUE(Lines("UploadTexture3D").empty());
}

// Installing twice must register one callback, or the start-up work would run twice. TearDown
// uninstalls again after this test, so a repeated uninstall has to be harmless too.
TEST_F(BuiltinTexturesTest, UninstallLeavesTheDefaultsUnanswered)
{
    InstallTextureHooks();
    InstallTextureHooks();
    EXPECT_EQ(1u, GlobalCallbacks::Get().initializedEngineGraphics.GetNumRegistered());
    UninstallTextureHooks();
    EXPECT_EQ(nullptr, GetShadersHooks().getDefaultTextureForDimension);
    EXPECT_EQ(0u, GlobalCallbacks::Get().initializedEngineGraphics.GetNumRegistered());
    // Fires the start-up callback with nothing registered: no upload follows, and the direct
    // query, which does not use the hook, has no texture to answer with.
    GraphicsInitialized();
    EXPECT_TRUE(Lines("Upload").empty());
    EXPECT_EQ(0u, BuiltinTextures::GetDefaultTextureID(2));
}

// The generated textures seen through the device's built-in properties they
// are bound to: the names, shapes and texel formulas.
class GeneratedTexturesTest : public BuiltinTexturesTest
{
protected:
    // Creates the textures directly, without installed hooks. Both flags have to be set first: r16
    // selects the format of the attenuation and roughness tables, and volumes decides whether the
    // 3D textures exist.
    void Make(bool r16, bool volumes)
    {
        gGraphicsCaps.supportsTextureFormat[kTexFormatR16] = r16;
        gGraphicsCaps.has3DTexture = volumes;
        BuiltinTextures::Create();
    }
    // Translates a shader property name to the device's built-in slot and returns the ID bound
    // there. An unknown name fails the test and yields 0; a known but empty slot yields 0 without
    // a failure, so callers must check the result.
    TextureID BoundID(const char* property) const
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinTexParam(property, index)) << property;
        return index < 0 ? 0 : TextureID(m_Device.GetBuiltinParamValues().textures[index].textureID);
    }
    // Null when the slot is empty or holds something that is not a Texture2D; the tests assert on
    // it before reading texels.
    Texture2D* Bound2D(const char* property) const { return dynamic_cast<Texture2D*>(Live(BoundID(property))); }
    // Reads a 16-bit texel of the top level; only valid for formats of two bytes per pixel. memcpy
    // avoids an unaligned or wrongly typed read of the byte buffer.
    static uint16_t Word(const Texture2D& t, int x, int y)
    {
        uint16_t w;
        std::memcpy(&w, t.GetImageData() + (size_t(y) * t.GetDataWidth() + x) * 2, 2);
        return w;
    }
    // Points at a texel of the top level, with the pixel size taken from the texture's format.
    // Coordinates are not range-checked.
    static const uint8_t* Texel(const Texture2D& t, int x, int y)
    {
        return t.GetImageData() + (size_t(y) * t.GetDataWidth() + x) * GetBytesFromTextureFormat(t.GetTextureFormat());
    }
};

TEST_F(GeneratedTexturesTest, NamesShapesAndBindings)
{
    Make(true, true);
    struct Case
    {
        const char* property;
        const char* name;
        int dimension, width, height, format, colorSpace;
        bool mips;
        int wrap;
    };
    // Several properties share one object: both spellings of grey and of the ramp, the lightmap
    // family on the black texture, and the reflection cube on the black cube. Colours are stored
    // with colour space 1, while the ramp, normals, masks and lookup tables have 0 because their
    // texels are data. Red alone has mips.
    const Case cases[] = {
        {"white", "VelkaWhite", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"black", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"red", "VelkaRed", 2, 4, 4, kTexFormatRGBA32, 1, true, 0},
        {"gray", "VelkaGrey", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"grey", "VelkaGrey", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"grayscaleRamp", "VelkaGrayscaleRamp", 2, 256, 2, kTexFormatRGBA32, 0, false, 1},
        {"greyscaleRamp", "VelkaGrayscaleRamp", 2, 256, 2, kTexFormatRGBA32, 0, false, 1},
        {"bump", "VelkaNormalMap", 2, 4, 4, kTexFormatRGBA32, 0, false, 0},
        {"blackCube", "VelkaBlackCube", 4, 1, 1, kTexFormatRGBA32, 1, false, 1},
        {"lightmap", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"velka_Lightmap", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"velka_LightmapInd", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"velka_DynamicLightmap", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"velka_DynamicDirectionality", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"velka_DynamicNormal", "VelkaBlack", 2, 4, 4, kTexFormatRGBA32, 1, false, 0},
        {"_DitherMaskLOD", "VelkaDitherMask3D", 3, 4, 4, kTexFormatAlpha8, 0, false, 0},
        {"_DitherMaskLOD2D", "VelkaDitherMask2D", 2, 4, 64, kTexFormatAlpha8, 0, false, 0},
        {"velka_RandomRotation16", "VelkaRandomRotation", 2, 16, 16, kTexFormatRGBA32, 0, false, 0},
        {"velka_NHxRoughness", "VelkaNHxRoughness", 2, 256, 64, kTexFormatR16, 0, false, 1},
        {"velka_SpecCube0", "VelkaBlackCube", 4, 1, 1, kTexFormatRGBA32, 1, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.property);
        Texture* t = Live(BoundID(c.property));
        ASSERT_NE(nullptr, t);
        EXPECT_STREQ(c.name, t->GetName());
        EXPECT_EQ(c.dimension, int(t->GetDimension()));
        EXPECT_EQ(c.width, t->GetDataWidth());
        EXPECT_EQ(c.height, t->GetDataHeight());
        EXPECT_EQ(c.colorSpace, int(t->GetStoredColorSpace()));
        EXPECT_EQ(c.mips, t->HasMipMap());
        EXPECT_EQ(c.wrap, t->GetWrapMode());
        EXPECT_EQ(61, t->GetHideFlags());
        if (auto* t2 = dynamic_cast<Texture2D*>(t))
        {
            EXPECT_EQ(c.format, int(t2->GetTextureFormat()));
        }
    }
    // The dither masks sample by point.
    EXPECT_EQ(kTexFilterNearest, Live(BoundID("_DitherMaskLOD"))->GetFilterMode());
    EXPECT_EQ(kTexFilterNearest, Live(BoundID("_DitherMaskLOD2D"))->GetFilterMode());

    // The getters answer the live objects.
    ASSERT_NE(nullptr, BuiltinTextures::GetWhiteTexture());
    EXPECT_STREQ("VelkaWhite", BuiltinTextures::GetWhiteTexture()->GetName());
    EXPECT_STREQ("VelkaBlack", BuiltinTextures::GetBlackTexture()->GetName());
    EXPECT_STREQ("VelkaHalo", BuiltinTextures::GetHaloTexture()->GetName());
    EXPECT_STREQ("VelkaAttenuation", BuiltinTextures::GetAttenuationTexture()->GetName());
    EXPECT_STREQ("VelkaBlackCube", BuiltinTextures::GetBlackCubeTexture()->GetName());
    EXPECT_EQ(BoundID("black"), BuiltinTextures::GetBlackTextureID());
    EXPECT_EQ(BoundID("blackCube"), BuiltinTextures::GetBlackCubeTextureID());
    // The getter has to notice the destroyed object and return null rather than a stale pointer.
    DestroySingleObject(BuiltinTextures::GetHaloTexture());
    EXPECT_EQ(nullptr, BuiltinTextures::GetHaloTexture());
}

TEST_F(GeneratedTexturesTest, PlainColoursRampAndHalo)
{
    Make(true, true);
    struct Plain
    {
        const char* property;
        uint8_t texel[4];
    };
    // Alpha differs by texture: black and red have 0, white 255, grey 127. The bump texel decodes
    // to x and y close to 0 and z = 1, a flat normal.
    const Plain plains[] = {
        {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 0}},        {"red", {255, 0, 0, 0}},
        {"grey", {127, 127, 127, 127}},  {"bump", {127, 127, 255, 127}},
    };
    for (const Plain& p : plains)
    {
        Texture2D* t = Bound2D(p.property);
        ASSERT_NE(nullptr, t) << p.property;
        // All 16 texels of the 4 x 4 top level are compared, four bytes each.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(0, std::memcmp(p.texel, t->GetImageData() + i * 4, 4)) << p.property << " texel " << i;
    }
    // Red rebuilds its mips from the top level.
    Texture2D* red = Bound2D("red");
    ImageReference level2;
    // Level 2 of a 4 x 4 texture is the single last texel. Averaging equal texels must give the
    // same red again, so a level that was never filled would show here.
    ASSERT_TRUE(red->GetSharedTextureData()->GetImageReference(level2, 0, 2));
    EXPECT_EQ(255, level2.GetImageData()[0]);
    EXPECT_EQ(0, level2.GetImageData()[1]);

    Texture2D* ramp = Bound2D("grayscaleRamp");
    ASSERT_NE(nullptr, ramp);
    for (int x : {0, 1, 200, 255})
        for (int y : {0, 1})
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(x, Texel(*ramp, x, y)[c]) << x << "," << y;

    Texture2D* halo = BuiltinTextures::GetHaloTexture();
    ASSERT_NE(nullptr, halo);
    ASSERT_EQ(kTexFormatAlpha8, halo->GetTextureFormat());
    struct HaloCase
    {
        int x, y, alpha;
    };
    // (48, 32): u = 16.5 / 32, 1 - d = 0.734; (32, 0): v = -31.5 / 32, 1 - d = 0.031
    const HaloCase haloCases[] = {{32, 32, 255}, {31, 32, 255}, {0, 0, 0}, {63, 63, 0}, {0, 63, 0}, {63, 0, 0}, {48, 32, 187}, {32, 0, 8}};
    for (const HaloCase& c : haloCases)
        EXPECT_EQ(c.alpha, *Texel(*halo, c.x, c.y)) << c.x << "," << c.y;
    EXPECT_EQ(kTexWrapClamp, halo->GetWrapMode());
}

// Checks the same falloff curve in both storage formats, then the function behind it directly.
TEST_F(GeneratedTexturesTest, AttenuationIn16Or8Bits)
{
    struct Case
    {
        bool r16;
        int format;
        int texel0, texel512, texel1023;
    };
    // Texel x stands for x / 1024. At 512 the curve gives 1 / (1 + 25 * 0.5) = 1 / 13.5, which is
    // 4854 of 65535 or, rounded, 19 of 255. The last texel is still above 0 in 16 bits but rounds
    // to 0 in 8.
    const Case cases[] = {{true, kTexFormatR16, 65535, 4854, 7}, {false, kTexFormatAlpha8, 255, 19, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.r16);
        Make(c.r16, true);
        Texture2D* t = BuiltinTextures::GetAttenuationTexture();
        ASSERT_NE(nullptr, t);
        ASSERT_EQ(c.format, int(t->GetTextureFormat()));
        EXPECT_EQ(1024, t->GetDataWidth());
        EXPECT_EQ(1, t->GetDataHeight());
        // Reads a texel as a number in either format: two bytes for R16, one for Alpha8.
        const auto at = [&](int x) { return c.r16 ? int(Word(*t, x, 0)) : int(*Texel(*t, x, 0)); };
        EXPECT_EQ(c.texel0, at(0));
        EXPECT_EQ(c.texel512, at(512));
        EXPECT_EQ(c.texel1023, at(1023));
        // Falling all the way.
        for (int x = 1; x < 1024; ++x)
            ASSERT_LE(at(x), at(x - 1)) << x;
        // Clears the way for the next round, which expects Make to build a new attenuation texture
        // in the other format; with the old set still alive, a repeated start-up makes nothing
        // new.
        DestroySingleObject(BuiltinTextures::GetWhiteTexture());
    }
    EXPECT_FLOAT_EQ(1.0f, BuiltinTextures::LightAttenuateNormalized(0.0f));
    // 1 + 25 * 0.64 = 17. The plain formula would leave 1 / 26 at distance 1, but the function
    // must reach exactly 0 there, so that a light ends without an edge.
    EXPECT_FLOAT_EQ(1.0f / 17.0f, BuiltinTextures::LightAttenuateNormalized(0.64f));
    EXPECT_FLOAT_EQ(0.0f, BuiltinTextures::LightAttenuateNormalized(1.0f));
}

// The 2D mask stacks sixteen 4 x 4 patterns, so pattern p occupies the 16 bytes from p * 16 on.
// The pattern number is the coverage level, from nothing set to everything set.
TEST_F(GeneratedTexturesTest, DitherPatternsAndTheVolumeCopy)
{
    Make(true, true);
    Texture2D* mask = Bound2D("_DitherMaskLOD2D");
    ASSERT_NE(nullptr, mask);
    // Pattern 8 sets nine texels, not eight: threshold 9 stands in eight cells.
    const int expectedCounts[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t* bytes = mask->GetImageData();
    for (int p = 0; p < 16; ++p)
    {
        int set = 0;
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t b = bytes[p * 16 + i];
            EXPECT_TRUE(b == 0 || b == 255) << int(b);
            set += b == 255;
        }
        EXPECT_EQ(expectedCounts[p], set) << "pattern " << p;
    }
    // Pattern 1: only the cell of threshold 0; pattern 14 all but it.
    EXPECT_EQ(255, bytes[16 + 0]);
    EXPECT_EQ(0, bytes[16 + 10]);
    EXPECT_EQ(0, bytes[14 * 16 + 0]);
    EXPECT_EQ(255, bytes[14 * 16 + 10]);
    auto* volume = dynamic_cast<Texture3D*>(Live(BoundID("_DitherMaskLOD")));
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(16, volume->GetDepth());
    // 4 x 4 x 16 = 256 bytes: slice p of the volume equals pattern p of the stacked 2D mask, so
    // shaders get the same dither from either.
    EXPECT_EQ(0, std::memcmp(bytes, volume->GetData(), 256));
}

// With both capabilities off, the volume slot and the 3D default stay 0 and the roughness table
// falls back to Alpha8. The 2D dither mask must still be bound, as it is what remains for such
// devices.
TEST_F(GeneratedTexturesTest, WithoutVolumesTheVolumeSlotStaysEmpty)
{
    Make(false, false);
    EXPECT_EQ(0u, BoundID("_DitherMaskLOD"));
    EXPECT_NE(0u, BoundID("_DitherMaskLOD2D"));
    EXPECT_EQ(0u, BuiltinTextures::GetDefaultTextureID(3));
    EXPECT_EQ(kTexFormatAlpha8, Bound2D("velka_NHxRoughness")->GetTextureFormat());
    EXPECT_TRUE(Lines("UploadTexture3D").empty());
}

// Each texel holds a 2 x 2 rotation matrix as bytes: cosine, minus sine, sine, cosine, with -1 ...
// 1 mapped to 0 ... 255.
TEST_F(GeneratedTexturesTest, RandomRotationsAreUnitAndTheSameEveryRun)
{
    Make(true, true);
    Texture2D* t = Bound2D("velka_RandomRotation16");
    ASSERT_NE(nullptr, t);
    // A copy, because the texture itself is destroyed by the restart below while its bytes are
    // still needed for the comparison.
    const std::vector<uint8_t> first(t->GetImageData(), t->GetImageData() + 16 * 16 * 4);
    int distinct = 0;
    for (int i = 0; i < 256; ++i)
    {
        const uint8_t* texel = &first[size_t(i) * 4];
        const float c = (texel[0] - 127.5f) / 127.5f, s = (texel[2] - 127.5f) / 127.5f;
        EXPECT_EQ(texel[0], texel[3]) << i;
        // The two bytes encode opposite values around 127.5, so they add up to 255, give or take
        // one for rounding. The looser 0.03 below absorbs the byte rounding of both squares.
        EXPECT_NEAR(255, texel[1] + texel[2], 1) << i;
        EXPECT_NEAR(1.0f, c * c + s * s, 0.03f) << i;
        // Counts texels that differ from the one before them, which rules out a constant or barely
        // changing texture; the first texel has no predecessor.
        distinct += i > 0 && std::memcmp(texel, texel - 4, 4) != 0;
    }
    EXPECT_GT(distinct, 200);

    // A restarted engine makes the very same texture.
    UninstallTextureHooks();
    ResetObjectModel();
    Texture::CleanupClass();
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap, &RegisterClass_Texture3D});
    Object::CallInitializeClass();
    BuiltinTextures::Create();
    Texture2D* again = Bound2D("velka_RandomRotation16");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(first, std::vector<uint8_t>(again->GetImageData(), again->GetImageData() + first.size()));
}

// Recomputes the table independently in double precision and compares samples, then pins the exact
// edge values.
TEST_F(GeneratedTexturesTest, SpecularLookupFollowsItsFormula)
{
    Make(true, true);
    Texture2D* t = Bound2D("velka_NHxRoughness");
    ASSERT_NE(nullptr, t);
    const int w = 256, h = 64;
    const auto expected = [&](int x, int y) {
        // Roughness r grows with the row, and s keeps it inside 0.03 ... 0.998 so that the
        // logarithm is never 0. For row 32, s is about 0.51, n about -10.3 and the specular power
        // p about 26.5.
        const double r = y / (h - 0.5), s = (1 - r) * 0.968 + 0.03;
        const double n = 10 / std::log2(s), p = n * n * 0.25;
        double v = std::pow(std::pow(double(x) / (w - 1), 0.25), p) * (p + 2) / 6.283185307179586;
        // The lobe is scaled down by 16^2.2, about 446, and clamped, then encoded with the sRGB
        // curve. The order matters: the clamp applies to the linear value, and the fade of the
        // last column to the encoded one.
        v = std::min(1.0, std::max(0.0, v / std::pow(16.0, 2.2)));
        v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        if (r <= 0.05 && x >= w - 1)
            v = v * r / 0.05;
        return int(std::floor(v * 65535 + 0.5));
    };
    // Rows 3 and 4 lie on either side of the fade limit (3 / 63.5 = 0.047, 4 / 63.5 = 0.063), and
    // columns 254 and 255 on either side of the column it applies to. A tolerance of 40 in 65535
    // allows for differences in floating-point precision.
    for (int y : {0, 1, 3, 4, 16, 32, 63})
        for (int x : {0, 64, 128, 200, 254, 255})
            EXPECT_NEAR(expected(x, y), Word(*t, x, y), 40) << x << "," << y;
    // The last column of the smoothest rows (r <= 0.05) fades towards 0.
    EXPECT_EQ(0, Word(*t, 255, 0));
    // Row 1 has r = 1 / 63.5 = 0.0157, so the full value is scaled by 0.315 to about 20641. Row 4
    // is past the limit and stays saturated at 65535.
    EXPECT_NEAR(65535.0 * (1 / 63.5) / 0.05, Word(*t, 255, 1), 2);
    EXPECT_EQ(65535, Word(*t, 255, 4));
    EXPECT_EQ(0, Word(*t, 0, 32));
}
} // namespace
