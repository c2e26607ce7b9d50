// Texture base, sampler settings and Texture2D creation, upload and
// serialization, checked through the calls the recording device receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "External/Crunch/TestSupport/StoredCrunchBackend.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test a recording device, a fresh object model and known class-wide settings. Most
// tests clear the device log, make one call and compare the recorded lines, so the exact text of
// those lines is part of what is checked.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are a global that tests overwrite freely, so the whole structure is kept and
        // put back in TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        // The global device now points at a member of this fixture, so it must be cleared before
        // the fixture is destroyed.
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        // Back to the start-up state of the class-wide settings.
        Texture::SetAnisoLimit(1);
        Texture::SetGlobalAnisoLimits(-1, -1);
        Texture::SetMasterTextureLimit(0, false);
        // Whatever the start-up calls recorded is dropped, so a test sees its own calls only.
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        Texture::SetAnisoLimit(1);
        Texture::SetGlobalAnisoLimits(-1, -1);
        Texture::SetMasterTextureLimit(0, false);
        // The device stays set until the objects and the class are gone, because textures that are
        // still uploaded can send deletes to it.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // The texture has had no InitTexture call, so it holds no pixels yet. Tests use it as the
    // target of a read or of an InitTexture that is expected to fail.
    Texture2D* Make() { return static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked)); }
    // With a mip count of -1 the flags decide: the mip chain flag gives the full chain, otherwise
    // there is one level. A failed InitTexture marks the test as failed but still returns the
    // texture, so callers that need the data check for it.
    Texture2D* Make(int w, int h, TextureFormat format, int flags, int mipCount = -1)
    {
        Texture2D* t = Make();
        EXPECT_TRUE(t->InitTexture(w, h, format, flags, 1, mipCount));
        return t;
    }
    // Returns the recorded lines that start with the prefix, in call order. The search is tied to
    // position 0, so a prefix found later in a line does not count.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Builds the exact line the device records for sampler settings. Dimension and colour space
    // are fixed at 2 and 0, so it suits only 2D textures left at their default colour space.
    static std::string Params(TextureID id, int filter, int wrap, int aniso, bool mips, float bias = 0.0f)
    {
        char buffer[200];
        snprintf(buffer, sizeof(buffer), "SetTextureParams %u dim=2 filter=%d wrap=%d aniso=%d bias=%g mips=%s space=0", id, filter, wrap,
                 aniso, bias, mips ? "true" : "false");
        return buffer;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(TextureTest, FreshTextureDefaults)
{
    Texture2D* t = Make();
    EXPECT_EQ(t->GetFilterMode(), 1);
    EXPECT_EQ(t->GetAnisoLevel(), 1);
    EXPECT_EQ(t->GetMipMapBias(), 0.0f);
    EXPECT_EQ(t->GetWrapMode(), 0);
    EXPECT_EQ(t->CountMipmaps(), 1);
    // Before InitTexture the texel size is 1 rather than a division by a zero width.
    EXPECT_EQ(t->GetTexelSizeX(), 1.0f);
    EXPECT_EQ(t->GetTexelSizeY(), 1.0f);
    EXPECT_EQ(t->GetUsageMode(), kTexUsageNone);
    EXPECT_EQ(t->GetStoredColorSpace(), kTexColorSpaceLinear);
    EXPECT_EQ(t->GetTextureFormat(), kTexFormatARGB32);
    // Both IDs exist from creation, before anything has been uploaded.
    EXPECT_NE(t->GetTextureID(), 0u);
    EXPECT_NE(t->GetUnscaledTextureID(), 0u);
    EXPECT_TRUE(t->IsReadable());
}

TEST_F(TextureTest, SettersSendOnlyChangedValues)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, 0);
    const TextureID id = t->GetTextureID();
    m_Device.ClearLog();
    // These four values equal the defaults, so no setter has anything to send.
    t->SetFilterMode(1);
    t->SetWrapMode(0);
    t->SetAnisoLevel(1);
    t->SetMipMapBias(0.0f);
    EXPECT_TRUE(Lines("SetTextureParams").empty());
    t->SetFilterMode(2);
    t->SetWrapMode(1);
    t->SetMipMapBias(0.5f);
    // Each change sends the complete set of settings, so the lines build up: the second still
    // carries filter 2, and the third filter 2 and wrap 1.
    const std::vector<std::string> expected = {Params(id, 2, 0, 1, false), Params(id, 2, 1, 1, false), Params(id, 2, 1, 1, false, 0.5f)};
    EXPECT_EQ(Lines("SetTextureParams"), expected);
}

TEST_F(TextureTest, AnisotropyByModeAndLimits)
{
    struct Case
    {
        int mode, minimum, maximum; // limits as given to SetGlobalAnisoLimits
        int filter, aniso;
        int sent;
    };
    // Mode 0 sends 1, mode 1 the texture's own level, and mode 2 raises it to a minimum, which is
    // 9 while the limits are -1: level 4 becomes 9 but 12 stays. Filter 0 sends 1 in either mode
    // tried. Own levels are held to 1 through 16, so 0 becomes 1 and 30 becomes 16. Explicit
    // limits replace those bounds: with 2 and 8, level 12 becomes 8 and level 1 becomes 2.
    const Case cases[] = {
        {1, -1, -1, 1, 4, 4}, {0, -1, -1, 1, 4, 1}, {2, -1, -1, 1, 4, 9}, {2, -1, -1, 1, 12, 12},
        {1, -1, -1, 0, 4, 1}, {2, -1, -1, 0, 4, 1}, {1, -1, -1, 1, 0, 1}, {1, -1, -1, 1, 30, 16},
        {2, 2, 8, 1, 12, 8},  {1, 2, 8, 1, 12, 8},  {2, 2, 8, 1, 1, 2},
    };
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, 0);
    for (const Case& c : cases)
    {
        Texture::SetAnisoLimit(c.mode);
        Texture::SetGlobalAnisoLimits(c.minimum, c.maximum);
        // Writing to the settings directly sends nothing, unlike the setters, so the ApplySettings
        // call below accounts for the single expected line.
        t->GetSettings().m_FilterMode = c.filter;
        t->GetSettings().m_Aniso = c.aniso;
        m_Device.ClearLog();
        t->ApplySettings();
        EXPECT_EQ(Lines("SetTextureParams"), std::vector<std::string>{Params(t->GetTextureID(), c.filter, 0, c.sent, false)})
            << "mode " << c.mode << " limits " << c.minimum << "," << c.maximum << " aniso " << c.aniso;
        Texture::SetGlobalAnisoLimits(-1, -1);
    }
}

TEST_F(TextureTest, GlobalLimitsReapplyEveryTextureOnlyOnChange)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32, 0);
    Texture2D* b = Make(8, 8, kTexFormatRGBA32, 0);
    m_Device.ClearLog();
    Texture::SetGlobalAnisoLimits(-1, -1); // the defaults already
    Texture::SetAnisoLimit(1);             // the mode already
    EXPECT_TRUE(Lines("SetTextureParams").empty());
    // One changed limit resends the settings of both live textures, one line each.
    Texture::SetGlobalAnisoLimits(2, 8);
    EXPECT_EQ(Lines("SetTextureParams").size(), 2u);
    m_Device.ClearLog();
    Texture::SetAnisoLimit(0);
    std::vector<std::string> lines = Lines("SetTextureParams");
    // The order in which textures are visited is not promised, so both sides are sorted before
    // they are compared.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected = {Params(a->GetTextureID(), 1, 0, 1, false), Params(b->GetTextureID(), 1, 0, 1, false)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(TextureTest, OutOfRangeAnisoLimitsAreLoggedAndClamped)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, 0);
    // Above every limit, so the value sent at the end shows the clamped maximum and not the
    // texture's own level.
    t->GetSettings().m_Aniso = 30;
    LogCapture log;
    Texture::SetAnisoLimit(2);
    Texture::SetGlobalAnisoLimits(0, 20);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    // Counting exactly one of each message also shows that the mode change before it, made with
    // limits of -1, did not log them.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "gUserMinAniso < 1"), 1);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "gUserMaxAniso > 16"), 1);
    int minimum = 0, maximum = 0;
    TextureSettings::GetAnisoLimits(minimum, maximum);
    // The request for 0 to 20 was pulled in to 1 to 16 rather than refused.
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 16);
    m_Device.ClearLog();
    t->ApplySettings();
    EXPECT_EQ(Lines("SetTextureParams"), std::vector<std::string>{Params(t->GetTextureID(), 1, 0, 16, false)});
}

TEST_F(TextureTest, InitTextureChecks)
{
    struct Case
    {
        int w, h;
        TextureFormat format;
        bool ok;
        const char* message; // null: none
    };
    // A side of 16384 is the last one accepted, although the device maximum in SetUp is only 4096;
    // that maximum takes effect at upload. In the last entry both sides pass, but 16384 * 16384 *
    // 16 bytes is 4 GiB, so the size itself is refused.
    const Case cases[] = {
        {16384, 1, kTexFormatAlpha8, true, nullptr},
        {16385, 1, kTexFormatAlpha8, false, "Texture has out of range width / height"},
        {1, 16385, kTexFormatAlpha8, false, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, -4, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, 4, TextureFormat(24), false, "TextureFormat is invalid!"},
        {16384, 16384, kTexFormatRGBAFloat, false, "Texture is too large to be created"},
    };
    for (const Case& c : cases)
    {
        Texture2D* t = Make();
        LogCapture log;
        EXPECT_EQ(t->InitTexture(c.w, c.h, c.format, 0, 1, -1), c.ok) << c.w << "x" << c.h;
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(errors.empty()) << c.w << "x" << c.h;
        }
        else
        {
            // Comparing the whole list means that a refusal logs one error and no follow-up.
            EXPECT_EQ(errors, std::vector<std::string>{c.message}) << c.w << "x" << c.h;
        }
        // On a fresh texture a refused call leaves no data behind, not even an empty block.
        EXPECT_EQ(t->GetSharedTextureData() != nullptr, c.ok);
        DestroySingleObject(t);
    }
}

TEST_F(TextureTest, DataLayoutAndPadding)
{
    Texture2D* t = Make(4, 2, kTexFormatRGBA32, kTextureCreateMipChain);
    const SharedTextureData* data = t->GetSharedTextureData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetRefCount(), 1);
    // The levels are 4x2, 2x1 and 1x1.
    EXPECT_EQ(data->GetMipCount(), 3);
    EXPECT_EQ(data->GetImageSize(), (8 + 2 + 1) * 4);
    // The block is four bytes longer than the images it holds. The DXT1 texture below gets no such
    // extra: 8 x 8 is 4 blocks of 8 bytes, exactly 32.
    EXPECT_EQ(data->GetDataSize(), size_t((8 + 2 + 1) * 4 + 4));
    // New pixels, the extra bytes included, hold the fill value 0xCD and not zeros, so callers
    // can't count on a black texture.
    for (size_t i = 0; i < data->GetDataSize(); ++i)
        ASSERT_EQ(data->GetData()[i], 0xCD) << i;

    Texture2D* dxt = Make(8, 8, kTexFormatDXT1, 0);
    EXPECT_EQ(dxt->GetSharedTextureData()->GetDataSize(), size_t(32));

    // A requested mip count above the full chain leaves one level.
    Texture2D* many = Make(8, 8, kTexFormatRGBA32, kTextureCreateMipChain, 9);
    EXPECT_EQ(many->CountMipmaps(), 1);
    Texture2D* two = Make(8, 8, kTexFormatRGBA32, kTextureCreateMipChain, 2);
    EXPECT_EQ(two->CountMipmaps(), 2);
}

// The data holds every level the texture keeps, also where the device's
// rounded-up sides give a longer chain than the data's own sides or a mip
// count comes without the mip flag; uploading reads each level from it.
TEST_F(TextureTest, TheDataHoldsEveryKeptLevel)
{
    struct Case
    {
        int npot;
        bool compressedNeedsPOT;
        int w, h;
        TextureFormat format;
        int flags, mipCount;
        int keptMips, imageSize;
    };
    // Kept levels and stored bytes are separate results. The fourth entry has no mip flag, yet its
    // count of 3 keeps and stores three levels. The last keeps two levels but stores the full
    // chain of four. In the first two the device's larger sides add a level past the data's own 1
    // x 1, stored as one more block or texel. In the third, npot 2 leaves 20 x 12 alone even with
    // the power-of-two rule on, so five levels remain.
    const Case cases[] = {
        // 20 x 12 has five levels of its own; the device's 32 x 16 six.
        {1, false, 20, 12, kTexFormatDXT5, kTextureCreateMipChain, -1, 6, (5 * 3 + 3 * 2 + 2 + 1 + 1 + 1) * 16},
        {0, true, 100, 60, kTexFormatRGBA32, kTextureCreateMipChain, -1, 8,
         (100 * 60 + 50 * 30 + 25 * 15 + 12 * 7 + 6 * 3 + 3 * 1 + 1 + 1) * 4},
        {2, true, 20, 12, kTexFormatDXT5, kTextureCreateMipChain, -1, 5, (5 * 3 + 3 * 2 + 2 + 1 + 1) * 16},
        {2, true, 8, 8, kTexFormatRGBA32, 0, 3, 3, (64 + 16 + 4) * 4},
        {2, true, 8, 8, kTexFormatRGBA32, kTextureCreateMipChain, 2, 2, (64 + 16 + 4 + 1) * 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " format " + std::to_string(int(c.format)) + " npot " +
                     std::to_string(c.npot) + " mip count " + std::to_string(c.mipCount));
        gGraphicsCaps.npotTextures = c.npot;
        gGraphicsCaps.compressedNeedsPowerOfTwo = c.compressedNeedsPOT;
        Texture2D* t = Make(c.w, c.h, c.format, c.flags, c.mipCount);
        const SharedTextureData* data = t->GetSharedTextureData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetMipCount(), c.keptMips);
        EXPECT_EQ(data->GetImageSize(), c.imageSize);
        // The block may hold more than the kept levels but never less, or an upload would read
        // past its end.
        EXPECT_GE(data->GetImageSize(), CalculateImageMipMapSize(c.w, c.h, c.format, data->GetMipCount()));
        t->Apply(false, false);
    }
}

TEST_F(TextureTest, WritersUnshareTheData)
{
    Texture2D* t = Make(2, 2, kTexFormatRGBA32, 0);
    // The texture and this pointer now share one block, hence the count of 2. The caller owns this
    // reference and has to release it.
    SharedTextureData* held = t->AcquireSharedTextureData();
    ASSERT_EQ(held->GetRefCount(), 2);
    held->GetData()[0] = 7;
    // Since the block is shared, the texture first takes a private copy, gives up its reference to
    // the old block and returns the copy. The 7 written before is carried over, and the 9 written
    // after stays out of the held block.
    uint8_t* writable = t->GetWritableImageData();
    ASSERT_NE(writable, held->GetData());
    EXPECT_EQ(writable[0], 7);
    writable[0] = 9;
    EXPECT_EQ(held->GetData()[0], 7);
    EXPECT_EQ(held->GetRefCount(), 1);
    // This is the last reference to the old block; without the release it would leak.
    ReleaseSharedTextureData(held);
}

TEST_F(TextureTest, NPOTDeviceSizesAndSecondTexture)
{
    struct Case
    {
        int npot;
        int w, h;
        TextureFormat format;
        int flags;
        int glW, glH;
        // Tells whether a second texture is expected, holding the image padded to the device sides
        // instead of rescaled to them.
        bool unscaled;
        int wrap;
        int mainW, mainH; // the rescaled block's size
        bool compressedNeedsPOT = true;
    };
    // A block format's rescaled copy is RGBA32, whose sides need no block rounding.
    const Case cases[] = {
        {1, 100, 100, kTexFormatRGBA32, kTextureCreateMipChain, 128, 128, true, 0, 128, 128},
        {1, 100, 100, kTexFormatRGBA32, 0, 100, 100, false, 1, 100, 100},
        {2, 100, 100, kTexFormatRGBA32, kTextureCreateMipChain, 100, 100, false, 0, 100, 100},
        {0, 100, 60, kTexFormatRGBA32, 0, 128, 64, true, 0, 128, 64},
        {2, 30, 30, kTexFormatDXT1, 0, 32, 32, true, 0, 30, 30},
        {1, 30, 30, kTexFormatDXT1, 0, 32, 32, true, 1, 30, 30},
        {0, 30, 30, kTexFormatDXT1, 0, 32, 32, true, 0, 32, 32},
        {2, 64, 32, kTexFormatRGBA32, kTextureCreateMipChain, 64, 32, false, 0, 64, 32},
        // Block formats under restricted support: power-of-two sides only when the device says so.
        {1, 20, 12, kTexFormatDXT5, 0, 32, 16, true, 1, 20, 12, true},
        {1, 20, 12, kTexFormatDXT5, 0, 20, 12, false, 1, 20, 12, false},
        {1, 18, 12, kTexFormatDXT1, 0, 20, 12, true, 1, 18, 12, false},
        {1, 20, 12, kTexFormatDXT5, kTextureCreateMipChain, 32, 16, true, 0, 32, 16, false},
        {2, 20, 12, kTexFormatDXT5, kTextureCreateMipChain, 20, 12, false, 0, 20, 12, true},
    };
    for (const Case& c : cases)
    {
        // The caps are read when the texture is created, so they have to be set before Make.
        gGraphicsCaps.npotTextures = c.npot;
        gGraphicsCaps.compressedNeedsPowerOfTwo = c.compressedNeedsPOT;
        Texture2D* t = Make(c.w, c.h, c.format, c.flags);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " format " + std::to_string(int(c.format)) + " npot " +
                     std::to_string(c.npot) + " compressed POT " + std::to_string(c.compressedNeedsPOT));
        EXPECT_EQ(t->GetGLWidth(), c.glW) << c.w << " npot " << c.npot;
        EXPECT_EQ(t->GetGLHeight(), c.glH) << c.w << " npot " << c.npot;
        EXPECT_EQ(t->GetWrapMode(), c.wrap) << c.w << " npot " << c.npot;
        m_Device.ClearLog();
        t->Apply(false, false);
        const std::vector<std::string> uploads = Lines("UploadTexture2D");
        ASSERT_EQ(uploads.size(), c.unscaled ? 2u : 1u) << c.w << " npot " << c.npot;
        const std::string main = "UploadTexture2D " + std::to_string(t->GetTextureID()) + " dim=2";
        // The main texture is uploaded first and the padded one second; the checks below rely on
        // that order.
        EXPECT_EQ(uploads[0].rfind(main, 0), 0u) << uploads[0];
        // The spaces on both sides keep a size from matching as part of a longer number.
        const std::string size = " " + std::to_string(c.mainW) + "x" + std::to_string(c.mainH) + " ";
        EXPECT_NE(uploads[0].find(size), std::string::npos) << uploads[0];
        EXPECT_NE(uploads[0].find(" flags=19 "), std::string::npos) << uploads[0];
        if (c.unscaled)
        {
            EXPECT_NE(t->GetUnscaledTextureID(), t->GetTextureID());
            EXPECT_TRUE(t->HasUnscaledTexture());
            const std::string second = "UploadTexture2D " + std::to_string(t->GetUnscaledTextureID()) + " dim=2";
            EXPECT_EQ(uploads[1].rfind(second, 0), 0u) << uploads[1];
            // The padded block keeps the data's format and never says readable.
            EXPECT_NE(uploads[1].find(" format=" + std::to_string(int(c.format)) + " "), std::string::npos) << uploads[1];
            // 3 is the main texture's 19 without the 16.
            EXPECT_NE(uploads[1].find(" flags=3 "), std::string::npos) << uploads[1];
            const std::string paddedSize = " " + std::to_string(c.glW) + "x" + std::to_string(c.glH) + " ";
            EXPECT_NE(uploads[1].find(paddedSize), std::string::npos) << uploads[1];
            // The scaled block of a compressed format is RGBA32.
            if (IsAnyCompressedTextureFormat(c.format))
            {
                EXPECT_NE(uploads[0].find(" format=4 "), std::string::npos) << uploads[0];
            }
        }
        else
        {
            // Without a padded copy both getters give the same ID, so callers need not ask which
            // case they have.
            EXPECT_EQ(t->GetUnscaledTextureID(), t->GetTextureID());
        }
        // With a second texture the texel size follows the device sides, otherwise the data's own:
        // width 100 gives 1/128 when rounded up and 1/100 when kept.
        EXPECT_FLOAT_EQ(t->GetTexelSizeX(), 1.0f / float(c.unscaled ? c.glW : c.w));
        EXPECT_EQ(Texture::FindTextureByID(t->GetTextureID()), t);
        // Destroyed here so that no texture made under these caps is left when the next case
        // changes them.
        DestroySingleObject(t);
    }
}

TEST_F(TextureTest, UploadFlagsAndReadableData)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, kTextureCreateMipChain | kTextureCreateUploadFlag4);
    const std::string id = std::to_string(t->GetTextureID());
    t->Apply(true, false);
    t->Apply(true, false);
    t->SetIsReadable(false);
    t->Apply(true, false);
    // The first upload has flags 16 + 4 + 2 + 1. The 2 is gone in the second, as the texture
    // already exists on the device, and the 16 is gone in the third, once the texture is not
    // readable. The byte count is 64 + 16 + 4 for the three levels.
    const std::vector<std::string> expected = {
        "UploadTexture2D " + id + " dim=2 bytes=84 4x4 format=4 mips=3 flags=23 usage=0 space=0",
        "UploadTexture2D " + id + " dim=2 bytes=84 4x4 format=4 mips=3 flags=21 usage=0 space=0",
        "UploadTexture2D " + id + " dim=2 bytes=84 4x4 format=4 mips=3 flags=5 usage=0 space=0",
    };
    EXPECT_EQ(Lines("UploadTexture2D"), expected);
    // Not readable: the processor copy went with the upload.
    EXPECT_EQ(t->GetSharedTextureData(), nullptr);
    LogCapture log;
    // With the pixels released, an upload logs one error.
    t->UploadTexture(false);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"No texture data available to upload"});
}

TEST_F(TextureTest, NoLongerReadableSurvivesUnloadWithoutForce)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, 0);
    const std::string id = std::to_string(t->GetTextureID());
    // The second argument gives up the processor copy after the upload, so the texture cannot be
    // uploaded again from memory.
    t->Apply(false, true);
    EXPECT_EQ(t->GetSharedTextureData(), nullptr);
    EXPECT_TRUE(t->IsUnreloadable());
    m_Device.ClearLog();
    // Without force the unload is ignored, because the device holds the only copy of the image.
    // The upload after it has nothing to do either, so neither call reaches the device.
    t->UnloadFromGfxDevice(false);
    t->UploadToGfxDevice();
    EXPECT_TRUE(m_Device.Lines().empty());
    t->UnloadFromGfxDevice(true);
    EXPECT_EQ(m_Device.Lines(), std::vector<std::string>{"DeleteTexture " + id});
    EXPECT_FALSE(t->IsUploaded());
}

TEST_F(TextureTest, MasterLimitAndMaximumSizeSkipLevels)
{
    struct Case
    {
        int w, h, flags, limit, maxSize;
        std::string upload; // after the ID
    };
    // Levels are dropped from the top, and the byte count covers what remains: 32x8 down to 1x1 is
    // 343 texels, 1372 bytes. The master limit stops before a side falls below 8, so a limit of 7
    // on 64 x 64 ends at 8 x 8. The device maximum drops levels until the image fits: 64 goes to
    // 16 after two.
    const Case cases[] = {
        // 16 >> 2 is below 8, so only one level goes.
        {64, 16, kTextureCreateMipChain, 2, 4096, "bytes=1372 32x8 format=4 mips=6"},
        {64, 64, kTextureCreateMipChain, 2, 4096, "bytes=1364 16x16 format=4 mips=5"},
        {64, 64, kTextureCreateMipChain, 0, 16, "bytes=1364 16x16 format=4 mips=5"},
        {64, 64, 0, 0, 4096, "bytes=16384 64x64 format=4 mips=1"},
        // No level fits: the single fallback texel.
        {64, 64, 0, 0, 16, "bytes=4 1x1 format=4 mips=1"},
        {64, 64, kTextureCreateMipChain, 7, 4096, "bytes=340 8x8 format=4 mips=4"},
    };
    for (const Case& c : cases)
    {
        // Set without a reload and before the texture is made, so the one upload below already
        // uses it.
        Texture::SetMasterTextureLimit(c.limit, false);
        gGraphicsCaps.maxTextureSize = c.maxSize;
        Texture2D* t = Make(c.w, c.h, kTexFormatRGBA32, c.flags);
        m_Device.ClearLog();
        t->Apply(false, false);
        const std::vector<std::string> uploads = Lines("UploadTexture2D");
        ASSERT_EQ(uploads.size(), 1u);
        const std::string prefix = "UploadTexture2D " + std::to_string(t->GetTextureID()) + " dim=2 ";
        std::string rest = uploads[0].substr(prefix.size());
        // The ID and everything from the flags on are cut away, leaving the part that the limits
        // decide.
        rest = rest.substr(0, rest.find(" flags="));
        EXPECT_EQ(rest, c.upload) << c.w << "x" << c.h << " limit " << c.limit << " max " << c.maxSize;
        DestroySingleObject(t);
    }
}

TEST_F(TextureTest, FallbackTexelBytes)
{
    const uint8_t* data = nullptr;
    std::vector<uint8_t> pixels(64 * 64 * 4);
    data = pixels.data();
    // Starting at -1 shows that the function writes the skip count even when it fails.
    int size = int(pixels.size()), w = 64, h = 64, skipped = -1;
    gGraphicsCaps.maxTextureSize = 32;
    // The only level is 64 wide and the maximum is 32, so no level can be used. The call returns
    // false and leaves the width alone; supplying a replacement texel is up to the caller.
    EXPECT_FALSE(SkipTextureMipLevels(data, size, w, h, 1, kTexFormatRGBA32, 0, skipped));
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(w, 64);
}

TEST_F(TextureTest, MasterLimitReloadsOnlyOnChange)
{
    Texture2D* t = Make(64, 64, kTexFormatRGBA32, kTextureCreateMipChain);
    t->Apply(false, false);
    m_Device.ClearLog();
    // The limit is 0 already, so even with a reload requested nothing happens.
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(m_Device.Lines().empty());
    // The value changes, but without the reload flag textures on the device stay as they are.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_TRUE(m_Device.Lines().empty());
    // A changed limit with the reload flag deletes each texture and uploads it again, here from 64
    // >> 2 = 16.
    Texture::SetMasterTextureLimit(2, true);
    const std::string id = std::to_string(t->GetTextureID());
    const std::vector<std::string> lines = m_Device.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DeleteTexture " + id);
    // The flags are 19 again, the value of a first upload, because the delete removed the old
    // texture.
    EXPECT_EQ(lines[1].rfind("UploadTexture2D " + id + " dim=2 bytes=1364 16x16 format=4 mips=5 flags=19", 0), 0u) << lines[1];

    m_Device.ClearLog();
    // By default a full reload both unloads and loads, without a change of limit.
    Texture::ReloadAll();
    EXPECT_EQ(Lines("DeleteTexture"), std::vector<std::string>{"DeleteTexture " + id});
    EXPECT_EQ(Lines("UploadTexture2D").size(), 1u);
}

// Procedural textures are skipped by the texture loops; their materials
// reload after them, with the reload's own flags.
namespace
{
// The hook below captures nothing, so its calls are gathered here. The list outlives a test and
// has to be cleared before use.
std::vector<std::pair<bool, bool>> gProceduralReloads;
} // namespace

TEST_F(TextureTest, ReloadsHandProceduralMaterialsTheirFlags)
{
    const TexturesHooks saved = GetTexturesHooks();
    // Starting from the installed hooks replaces just one of them and keeps the rest working.
    TexturesHooks hooks = saved;
    hooks.reloadProceduralMaterials = [](bool unload, bool load) { gProceduralReloads.emplace_back(unload, load); };
    SetTexturesHooks(hooks);
    gProceduralReloads.clear();
    // Neither call reaches the hook: the first does not ask for a reload, and the second finds the
    // limit unchanged.
    Texture::SetMasterTextureLimit(1, false);
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(gProceduralReloads.empty());
    // This is a real change with a reload, so it unloads and loads: {true, true}. The two
    // ReloadAll calls pass on their first two arguments, and the third argument does not show up
    // in the hook.
    Texture::SetMasterTextureLimit(0, true);
    Texture::ReloadAll(false, true);
    Texture::ReloadAll(true, false, true);
    SetTexturesHooks(saved);
    const std::vector<std::pair<bool, bool>> expected = {{true, true}, {false, true}, {true, false}};
    EXPECT_EQ(gProceduralReloads, expected);
}

TEST_F(TextureTest, CrunchedDataIsUnpackedBeforeUploadOnEitherBackEnd)
{
    // Two levels of an 8 x 8 DXT1 texture in the stored back end's container.
    std::vector<std::vector<std::vector<uint8_t>>> levels(2);
    // Each level gets its own fill byte, 0x10 and 0x11, and the length that the back end expects
    // for that level.
    for (uint32_t l = 0; l < 2; ++l)
        levels[l].push_back(std::vector<uint8_t>(StoredCrunchLevelBytes(0, 8, 8, l), uint8_t(0x10 + l)));
    const std::vector<uint8_t> container = WriteStoredCrunchContainer(0, 8, 8, levels);
    {
        // The stored back end is active only inside these braces; the second half of the test
        // depends on it being gone again.
        ScopedStoredCrunchBackend stored;
        UploadTexture2DData(42, container.data(), int(container.size()), 8, 8, 2, kTexFormatDXT1Crunched, 0x13, kTexUsageNone,
                            kTexColorSpaceLinear, 0);
    }
    // Unpacked into a full DXT1 chain of 8 x 8, and upload flag 0x01 cleared.
    const std::string unpacked = std::to_string(CalculateImageSizeWithMips(8, 8, kTexFormatDXT1));
    EXPECT_EQ(Lines("UploadTexture2D"),
              std::vector<std::string>{"UploadTexture2D 42 dim=2 bytes=" + unpacked + " 8x8 format=10 mips=2 flags=18 usage=0 space=0"});

    // The engine's own back end refuses crunched data: nothing is uploaded.
    m_Device.ClearLog();
    LogCapture log;
    UploadTexture2DData(42, container.data(), int(container.size()), 8, 8, 2, kTexFormatDXT1Crunched, 0x13, kTexUsageNone,
                        kTexColorSpaceLinear, 0);
    EXPECT_TRUE(Lines("UploadTexture2D").empty());
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_FALSE(errors.empty());
    // Only the last message is compared, so the back end may log its own reason before it.
    EXPECT_EQ(errors.back(), "Decrunching failed.");
    // No data: nothing at all.
    log.Clear();
    UploadTexture2DData(42, nullptr, 0, 8, 8, 2, kTexFormatDXT5Crunched, 0x13, kTexUsageNone, kTexColorSpaceLinear, 0);
    EXPECT_TRUE(m_Device.Lines().empty());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TextureTest, TextureIDMapKeepsTheFirstEntry)
{
    Texture2D* a = Make(4, 4, kTexFormatRGBA32, 0);
    Texture2D* b = Make(4, 4, kTexFormatRGBA32, 0);
    Texture::InsertTextureID(a->GetTextureID(), a);
    // The ID is taken already, so this call changes nothing and the lookup still finds the first
    // texture.
    Texture::InsertTextureID(a->GetTextureID(), b);
    EXPECT_EQ(Texture::FindTextureByID(a->GetTextureID()), a);
    EXPECT_EQ(Texture::FindTextureByID(999999), nullptr);
    // Read before the texture is destroyed, since the lookup afterwards needs the ID of an object
    // that is gone.
    const TextureID id = a->GetTextureID();
    DestroySingleObject(a);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
}

TEST_F(TextureTest, HooksReachTheClassWideSettings)
{
    InstallTextureHooks();
    // This is a copy, so it keeps its function pointers after the uninstall below; the checks at
    // the end therefore fetch the hooks again.
    const SceneHooks scene = GetSceneHooks();
    // These checks stop the test, as a null pointer would be called a few lines on.
    ASSERT_NE(scene.quality.setAnisoLimit, nullptr);
    ASSERT_NE(scene.quality.setMasterTextureLimit, nullptr);
    ASSERT_NE(GetGfxDeviceHooks().reloadTextures, nullptr);

    Texture2D* t = Make(16, 16, kTexFormatRGBA32, kTextureCreateMipChain);
    t->Apply(false, false);
    scene.quality.setAnisoLimit(0);
    EXPECT_EQ(Texture::GetAnisoLimit(), 0);
    scene.quality.setMasterTextureLimit(1, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    m_Device.ClearLog();
    GetGfxDeviceHooks().reloadTextures();
    const std::string id = std::to_string(t->GetTextureID());
    EXPECT_EQ(Lines("DeleteTexture"), std::vector<std::string>{"DeleteTexture " + id});
    ASSERT_EQ(Lines("UploadTexture2D").size(), 1u);
    // The limit of 1 set through the hook halves the 16 x 16 image when the other hook reloads it.
    EXPECT_NE(Lines("UploadTexture2D")[0].find(" 8x8 "), std::string::npos) << Lines("UploadTexture2D")[0];

    // Uninstalling puts null back in the slots, so code that uses these hooks must expect null.
    UninstallTextureHooks();
    EXPECT_EQ(GetSceneHooks().quality.setAnisoLimit, nullptr);
    EXPECT_EQ(GetSceneHooks().quality.setMasterTextureLimit, nullptr);
    EXPECT_EQ(GetGfxDeviceHooks().reloadTextures, nullptr);
}

TEST_F(TextureTest, ShaderLibrarySeesTheTextureFactsAndDecodeValues)
{
    // Without support for other sizes the device sides become 128 x 64. The data size and the
    // texel size then differ, and the checks below can tell which one each getter reports.
    gGraphicsCaps.npotTextures = 0;
    Texture2D* t = Make(100, 60, kTexFormatRGBA32, 0);
    // These two setters store the value without marking the texture changed or sending its
    // settings.
    t->SetUsageModeNoDirtyNoApply(TextureUsageMode(2));
    t->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
    const ShaderTexture& facts = t->GetShaderTexture();
    EXPECT_EQ(facts.GetDimension(), kTexDim2D);
    EXPECT_EQ(facts.GetTextureID(), t->GetTextureID());
    EXPECT_EQ(facts.GetDataWidth(), 100);
    EXPECT_EQ(facts.GetDataHeight(), 60);
    EXPECT_FLOAT_EQ(facts.GetTexelSizeX(), 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(facts.GetTexelSizeY(), 1.0f / 64.0f);
    EXPECT_EQ(facts.GetUsageMode(), 2);
    EXPECT_EQ(facts.GetStoredColorSpace(), kTexColorSpaceSRGB);
    // The facts follow the texture rather than a copy taken once.
    ASSERT_TRUE(t->InitTexture(32, 16, kTexFormatRGBA32, 0));
    EXPECT_EQ(facts.GetDataWidth(), 32);
    EXPECT_FLOAT_EQ(facts.GetTexelSizeX(), 1.0f / 32.0f);

    // Before the hooks are installed the lookup has no source for the values and returns all
    // zeros.
    EXPECT_EQ(GetTextureDecodeValues(2, kNoTextureColorSpace), Vector4f(0, 0, 0, 0));
    // Materials find a texture object's facts through the hook: the texture
    // holds them beside itself rather than being them.
    EXPECT_EQ(ShaderTextureOf(t), nullptr);
    InstallTextureHooks();
    // The address is compared, so the hook must hand out the texture's own facts and not a copy.
    EXPECT_EQ(ShaderTextureOf(t), &facts);
    EXPECT_EQ(ShaderTextureOf(nullptr), nullptr);
    struct Case
    {
        int usageMode;
        int colorSpace;
        Vector4f expected;
    };
    // Any colour space means the player renders linear; none means gamma.
    const Case cases[] = {
        {2, kNoTextureColorSpace, Vector4f(5, 1, 0, 0)},
        {2, kTexColorSpaceLinear, Vector4f(float(std::pow(5.0, 2.2)), 2.2f, 0, 0)},
        {2, kTexColorSpaceSRGB, Vector4f(float(std::pow(5.0, 2.2)), 2.2f, 0, 0)},
        {4, kNoTextureColorSpace, Vector4f(2, 0.01f, -1, 0)},
        {0, kNoTextureColorSpace, Vector4f(1, 0.01f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const Vector4f v = GetTextureDecodeValues(c.usageMode, c.colorSpace);
        // Compared with a tolerance because the linear values come from a power function.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-4f) << "mode " << c.usageMode << " space " << c.colorSpace << " component " << i;
    }
    UninstallTextureHooks();
    EXPECT_EQ(GetShadersHooks().getTextureDecodeValues, nullptr);
    EXPECT_EQ(GetShadersHooks().getShaderTexture, nullptr);
    DestroySingleObject(t);
}

// Lets the stream helpers take a texture as the root of a stream. Transfer passes straight on to
// the texture's virtual transfer, so the stream starts with the texture's own fields. The pointer
// is borrowed; the object model keeps the texture.
struct TextureRoot
{
    Texture2D* texture;
    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        texture->VirtualRedirectTransfer(transfer);
    }
};

TEST_F(TextureTest, SerializedFormRoundTripsInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        // A 16-bit format is used because its words depend on byte order; with a format of single
        // bytes a missing swap would go unnoticed.
        Texture2D* source = Make(4, 2, kTexFormatRGB565, kTextureCreateMipChain);
        source->SetName("bricks");
        source->GetSettings().m_FilterMode = 2;
        source->GetSettings().m_Aniso = 3;
        source->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
        uint8_t* bytes = source->GetWritableImageData();
        // Neighbouring bytes always differ, so a swapped pair shows up in the comparison.
        for (int i = 0; i < source->GetRawImageDataSize(); ++i)
            bytes[i] = uint8_t(i * 3 + 1);
        SerializeByteArray stored;
        TextureRoot writeRoot{source};
        WriteToBytes(writeRoot, stored, swap, kReadWriteFromSerializedFile);

        // Starts without data, so everything compared below must have come from the stream.
        Texture2D* read = Make();
        TextureRoot readRoot{read};
        ReadFromBytes(readRoot, stored, swap, kReadWriteFromSerializedFile);
        EXPECT_STREQ(read->GetName(), "bricks");
        EXPECT_EQ(read->GetDataWidth(), 4);
        EXPECT_EQ(read->GetDataHeight(), 2);
        EXPECT_EQ(read->GetTextureFormat(), kTexFormatRGB565);
        EXPECT_EQ(read->CountMipmaps(), 3);
        EXPECT_EQ(read->GetFilterMode(), 2);
        EXPECT_EQ(read->GetAnisoLevel(), 3);
        EXPECT_EQ(read->GetStoredColorSpace(), kTexColorSpaceSRGB);
        EXPECT_EQ(read->GetDimension(), kTexDim2D);
        ASSERT_EQ(read->GetRawImageDataSize(), source->GetRawImageDataSize());
        // 16-bit words come back in memory order whatever the stream's order.
        EXPECT_EQ(std::vector<uint8_t>(read->GetImageData(), read->GetImageData() + read->GetRawImageDataSize()),
                  std::vector<uint8_t>(bytes, bytes + source->GetRawImageDataSize()))
            << "swap " << swap;

        // Without data: zeros and one mip.
        Texture2D* empty = Make();
        SerializeByteArray emptyBytes;
        TextureRoot emptyRoot{empty};
        WriteToBytes(emptyRoot, emptyBytes, swap);
        // Starts with a 2 x 2 image, so the zeros below show that reading an empty texture
        // discards what was there.
        Texture2D* emptyRead = Make(2, 2, kTexFormatRGBA32, 0);
        TextureRoot emptyReadRoot{emptyRead};
        ReadFromBytes(emptyReadRoot, emptyBytes, swap);
        EXPECT_EQ(emptyRead->GetDataWidth(), 0);
        EXPECT_EQ(emptyRead->CountMipmaps(), 1);
        EXPECT_EQ(emptyRead->GetRawImageDataSize(), 0);
    }
}

TEST_F(TextureTest, SerializedSizesThatDisagreeLeaveNoData)
{
    // The message names the texture, or its instance id when it has no name.
    for (const char* name : {"", "tile"})
    {
        Texture2D* source = Make(4, 4, kTexFormatRGBA32, 0);
        source->SetName(name);
        SerializeByteArray stored;
        TextureRoot writeRoot{source};
        WriteToBytes(writeRoot, stored);
        // "m_Width" follows the name (its length, then the aligned characters): patch it to 4096.
        const size_t width = 4 + std::strlen(name);
        ASSERT_GE(stored.size(), width + 4);
        // The two lowest bytes become 00 10, which is 0x1000 or 4096. The upper two are already
        // zero, since the stored width was 4.
        stored[width] = 0x00;
        stored[width + 1] = 0x10;
        Texture2D* read = Make();
        TextureRoot readRoot{read};
        LogCapture log;
        ReadFromBytes(readRoot, stored);
        // The mismatch is not repaired by trimming: the texture ends up with no data and a width
        // of 0.
        EXPECT_EQ(read->GetSharedTextureData(), nullptr);
        EXPECT_EQ(read->GetDataWidth(), 0);
        // The message is about the texture being filled, so the ID is that of the read object and
        // not of the source.
        const std::string who = name[0] != 0 ? std::string("Texture2D '") + name + "'"
                                             : "unnamed Texture2D, instance id " + std::to_string(read->GetInstanceID());
        // 4096 * 4 texels of 4 bytes make 65536, while the stream still holds 4 * 4 * 4 = 64.
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Texture2D data does not match its size and format (" + who +
                                           "): expected images of 65536 bytes (4096x4, format 4, 1 mip level), found 64"});
        DestroySingleObject(read);
    }
}

TEST_F(TextureTest, SerializedFormatsAndMipCountsOutsideThePictureLeaveNoData)
{
    Texture2D* source = Make(4, 4, kTexFormatRGBA32, 0);
    SerializeByteArray original;
    TextureRoot writeRoot{source};
    WriteToBytes(writeRoot, original);
    struct Case
    {
        size_t offset; // after the empty name: width 4, height 8, image size 12, format 16, mip count 20
        uint32_t value;
        bool dataless;     // image size and data length 0, the pixels cut off
        const char* found; // what the message says after the texture
    };
    // An unknown format, a level count past 4 x 4's three, one in the hundreds
    // of millions; the same without any data, and a picture with empty images.
    const Case cases[] = {
        {16, 200, false, "expected a known texture format, found 200"},
        {20, 4, false, "expected at most 3 mip levels for 4x4, found 4"},
        {20, 0x34663300, false, "expected at most 3 mip levels for 4x4, found 879112960"},
        {16, 200, true, "expected a known texture format, found 200"},
        {20, 0x34663300, true, "expected at most 3 mip levels for 4x4, found 879112960"},
        {8, 4, true, "expected images of 64 bytes (4x4, format 4, 1 mip level), found 0"},
        // An image size that disagrees with the data; a picture without width that holds data.
        {12, 32, false, "expected 32 bytes of data (image size 32, image count 1), found 64"},
        {4, 0, false, "expected no data in 1 mip level for a 0x4 texture, found 64 bytes in 1 mip level"},
    };
    // 64 bytes of fields and 64 of pixels. The offsets in the table hold only for this layout, so
    // the test stops here if a field is added.
    ASSERT_EQ(original.size(), 64u + 64u);
    for (const Case& c : cases)
    {
        // Every case patches a fresh copy, so changes do not pile up.
        SerializeByteArray stored = original;
        std::memcpy(&stored[c.offset], &c.value, 4);
        if (c.dataless)
        {
            // "image data"'s length follows the settings, usage mode and colour space at byte 60.
            std::memset(&stored[12], 0, 4);
            // The image size and the array length are zeroed together and the pixels cut off. The
            // stream then agrees with itself, and the reader must notice the fault from the
            // picture's size.
            std::memset(&stored[60], 0, 4);
            stored.resize(64);
        }
        Texture2D* read = Make();
        TextureRoot readRoot{read};
        LogCapture log;
        ReadFromBytes(readRoot, stored);
        EXPECT_EQ(read->GetSharedTextureData(), nullptr) << c.offset << " " << c.value << " " << c.dataless;
        // Exactly one error per stream, even where several fields disagree.
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"Texture2D data does not match its size and format (unnamed Texture2D, instance id " +
                                           std::to_string(read->GetInstanceID()) + "): " + c.found})
            << c.offset << " " << c.value << " " << c.dataless;
        DestroySingleObject(read);
    }
}

TEST_F(TextureTest, SerializedFlagsTakeAnyNonZeroByteAsTrue)
{
    Texture2D* source = Make(4, 4, kTexFormatRGBA32, 0);
    SerializeByteArray stored;
    TextureRoot writeRoot{source};
    WriteToBytes(writeRoot, stored);
    // After the empty name and five ints come "m_IsReadable" and "m_ReadAllowed".
    ASSERT_GE(stored.size(), 26u);
    // The writer stores true as 1 at both offsets, which also confirms that the offsets are right
    // before they are patched.
    ASSERT_EQ(stored[24], 1);
    ASSERT_EQ(stored[25], 1);
    struct Case
    {
        uint8_t readable, readAllowed;
        bool expectedReadable, expectedScreenRead;
    };
    // The two bytes are independent: the second and third entries set one and clear the other, and
    // any non-zero byte, such as 0x02 or 0x98, reads as true.
    const Case cases[] = {{0x98, 0x98, true, true}, {0, 0x02, false, true}, {0x40, 0, true, false}};
    for (const Case& c : cases)
    {
        // This flag is static and shared by all textures, and reading a zero byte turns it off.
        // Without the reset a case would inherit the result of the one before.
        Texture2D::s_ScreenReadAllowed = true;
        stored[24] = c.readable;
        stored[25] = c.readAllowed;
        Texture2D* read = Make();
        TextureRoot readRoot{read};
        ReadFromBytes(readRoot, stored);
        EXPECT_EQ(read->IsReadable(), c.expectedReadable) << int(c.readable);
        EXPECT_EQ(Texture2D::s_ScreenReadAllowed, c.expectedScreenRead) << int(c.readAllowed);
        // Pixels are kept after the read even when the texture is not readable; they are needed
        // for its upload.
        ASSERT_NE(read->GetSharedTextureData(), nullptr);
        DestroySingleObject(read);
    }
    // The last case leaves the flag off, which would carry over into later tests.
    Texture2D::s_ScreenReadAllowed = true;
}

TEST(TextureEndianness, SwapsWordsByFormat)
{
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> swapped;
    };
    // Float formats are reversed in words of 4 bytes and 16-bit formats in pairs. RGBA32 and DXT1
    // stay as they are, since their data is handled as plain bytes.
    const Case cases[] = {{kTexFormatARGBFloat, {4, 3, 2, 1, 8, 7, 6, 5}}, {kTexFormatARGB4444, {2, 1, 4, 3, 6, 5, 8, 7}},
                          {kTexFormatRGB565, {2, 1, 4, 3, 6, 5, 8, 7}},    {kTexFormatRGBA4444, {2, 1, 4, 3, 6, 5, 8, 7}},
                          {kTexFormatRGBA32, {1, 2, 3, 4, 5, 6, 7, 8}},    {kTexFormatDXT1, {1, 2, 3, 4, 5, 6, 7, 8}}};
    for (const Case& c : cases)
    {
        // Rebuilt for every case because the swap works in place. Eight bytes hold two 4-byte
        // words or four 2-byte ones, so a swap that stops after the first word is caught.
        std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
        SwapTextureDataEndianness(data.data(), data.size(), c.format);
        EXPECT_EQ(data, c.swapped) << c.format;
    }
}
} // namespace
