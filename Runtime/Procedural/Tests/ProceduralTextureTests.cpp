// Generated uploads of procedural textures and their pixel reads: the
// upload key (size, mip count, format) deciding between an update in place
// and a new device texture, the readable copy a readable material keeps,
// and the warnings of pixel reads that the output's settings refuse.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Feeds hand-made pixel buffers to procedural textures and checks the device's log lines, the kept
// copy and the warnings that follow. MakeMaterial and MakeTexture build the objects directly,
// without a serialized file; Pixels fills one shared buffer for the texture's chosen format, and
// Delivered wraps it in the form UploadGenerated takes. The order matters: the format has to be
// computed before Pixels can size the buffer, and another Pixels call overwrites what an earlier
// Delivered result points at.
class ProceduralTextureTest : public ProceduralTest
{
protected:
    ProceduralMaterial* MakeMaterial(uint32_t flags)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        // The expected warnings of the pixel-read test contain this name, so a change here has to
        // be made there too.
        material->SetName("Bricks");
        material->SetStoredData("Bricks", flags, 1, {}, Hash128());
        return material;
    }
    // The stored output goes in first and ComputeFormat runs last, since it turns the output's
    // format setting into the textureFormat that Pixels reads. The material may be null, as in the
    // test of an output without a copy.
    ProceduralTexture* MakeTexture(ProceduralMaterial* material, int format, int usageMode = 0)
    {
        auto* texture =
            static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
        ProceduralOutput output;
        output.format = format;
        output.usageMode = usageMode;
        texture->SetStoredOutput(output);
        texture->SetSubstanceMaterial(material);
        texture->ComputeFormat();
        return texture;
    }
    // Pixels of width x height (mips included) in the texture's chosen format, byte i = i * 3 + 1.
    std::vector<uint8_t>& Pixels(ProceduralTexture& texture, int width, int height, int mips)
    {
        // The size covers the whole mip chain: 8x4 in RGBA32 with 4 levels is 128 + 32 + 8 + 4 =
        // 172 bytes.
        m_Buffer.resize(size_t(CalculateImageMipMapSize(width, height, texture.GetOutput().textureFormat, mips)));
        // The value wraps at 256, so byte 85 is 0. Neighbouring bytes differ by 3, which makes a
        // swapped channel or a shifted pixel show up in the comparisons.
        for (size_t i = 0; i < m_Buffer.size(); ++i)
            m_Buffer[i] = uint8_t(i * 3 + 1);
        return m_Buffer;
    }
    // The result borrows the pixels through a plain pointer, so the vector must not be resized or
    // destroyed before the upload has used it. A mip count of 0 is passed on unchanged.
    static SubstanceTexture Delivered(std::vector<uint8_t>& pixels, int width, int height, int mips)
    {
        SubstanceTexture data;
        data.buffer = pixels.data();
        data.level0Width = uint16_t(width);
        data.level0Height = uint16_t(height);
        data.mipmapCount = uint8_t(mips);
        return data;
    }

    std::vector<uint8_t> m_Buffer;
};

// The steps are one sequence on one texture: each is judged against the upload before it, so they
// can't be reordered alone. A new key is expected as flags=2, a repeated one as flags=0. The first
// upload has flags=2 as well, but no delete before it.
TEST_F(ProceduralTextureTest, TheUploadKeyDecidesBetweenUpdateAndNewTexture)
{
    ProceduralMaterial* material = MakeMaterial(0);
    ProceduralTexture* texture = MakeTexture(material, 1);
    // Read once for all steps, because a delete and the upload after it are expected under the
    // same texture ID. The closing space keeps ID 1 from matching ID 10.
    const std::string prefix = "UploadTexture2D " + std::to_string(texture->GetTextureID()) + " ";
    struct Step
    {
        int width, height, mips;
        // The line the device records, after the prefix; "" for the delete before it.
        const char* upload;
        bool deletes;
    };
    const Step steps[] = {
        {8, 8, 1, "dim=2 bytes=256 8x8 format=4 mips=1 flags=2", false},
        {8, 8, 1, "dim=2 bytes=256 8x8 format=4 mips=1 flags=0", false},
        // Mip count 0 is the full chain: a new key.
        {8, 8, 0, "dim=2 bytes=340 8x8 format=4 mips=4 flags=2", true},
        {8, 8, 4, "dim=2 bytes=340 8x8 format=4 mips=4 flags=0", false},
        {8, 4, 4, "dim=2 bytes=172 8x4 format=4 mips=4 flags=2", true},
        {4, 4, 1, "dim=2 bytes=64 4x4 format=4 mips=1 flags=2", true},
    };
    for (const Step& step : steps)
    {
        m_Device.ClearLog();
        // For mip count 0 the buffer still has to hold every level: 8x8, 4x4, 2x2 and 1x1 are 4
        // levels, or 256 + 64 + 16 + 4 = 340 bytes.
        texture->UploadGenerated(
            Delivered(Pixels(*texture, step.width, step.height, step.mips == 0 ? 4 : step.mips), step.width, step.height, step.mips));
        const std::vector<std::string> lines = m_Device.Lines();
        const std::string expected = prefix + step.upload;
        bool found = false, deleted = false;
        for (const std::string& line : lines)
        {
            // Searching back from position 0 can match only at the start of the line, so further
            // fields may follow the flags. The delete line is compared whole.
            found = found || line.rfind(expected, 0) == 0;
            deleted = deleted || line == "DeleteTexture " + std::to_string(texture->GetTextureID());
        }
        EXPECT_TRUE(found) << step.upload;
        EXPECT_EQ(deleted, step.deletes) << step.upload;
        EXPECT_EQ(texture->GetOutput().uploadState, kProceduralUploadGenerated) << step.upload;
        EXPECT_EQ(texture->GetDataWidth(), step.width) << step.upload;
    }
    // A change of the chosen format is a new key too: DXT5 now.
    texture->GetOutput().format = 0;
    texture->ComputeFormat();
    m_Device.ClearLog();
    // Size and mip count repeat the last step, so the format alone makes the key new. One 4x4 DXT5
    // block is 16 bytes, where RGBA32 took 64.
    texture->UploadGenerated(Delivered(Pixels(*texture, 4, 4, 1), 4, 4, 1));
    EXPECT_EQ(m_Device.LinesContaining(prefix + "dim=2 bytes=16 4x4 format=12 mips=1 flags=2").size(), 1u);
    // Not readable: no copy is kept.
    EXPECT_TRUE(texture->GetBakedData().empty());
    DestroySingleObject(texture);
    DestroySingleObject(material);
}

TEST_F(ProceduralTextureTest, PixelReadsNeedARawOutputOfAReadableMaterial)
{
    struct Case
    {
        const char* what;
        int format;
        uint32_t materialFlags;
        // Null means the read has to succeed; a text is the single warning expected and selects
        // the refused branch below.
        const char* warning;
    };
    const Case cases[] = {
        {"raw and readable", 1, kProceduralReadable, nullptr},
        {"compressed", 0, kProceduralReadable, "Substance Bricks should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {"raw without alpha", 3, kProceduralReadable,
         "Substance Bricks should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {"not readable", 1, 0,
         "The isReadable property of Substance Bricks should be set to true in order to use GetPixels32 on its texture outputs."},
    };
    for (const Case& c : cases)
    {
        ProceduralMaterial* material = MakeMaterial(c.materialFlags);
        ProceduralTexture* texture = MakeTexture(material, c.format);
        std::vector<uint8_t>& pixels = Pixels(*texture, 4, 2, 1);
        // A copy, because pixels refers to the fixture's buffer; the comparisons then don't depend
        // on what the upload does with it.
        const std::vector<uint8_t> sent = pixels;
        texture->UploadGenerated(Delivered(pixels, 4, 2, 1));
        // RGBA32 outputs of a readable material keep level 0 for reads.
        const bool keeps = (c.materialFlags & kProceduralReadable) != 0 && c.format != 0;
        // 4 x 2 pixels of 4 bytes are 32. The output without alpha keeps its copy too and is still
        // refused, so a kept copy alone does not allow a read.
        EXPECT_EQ(texture->GetBakedData().size(), keeps ? 32u : 0u) << c.what;

        // No pixel sent has four equal channels, so a 7,7,7,7 pixel is one the read has not
        // written.
        std::vector<ColorRGBA32> out(8, ColorRGBA32(7, 7, 7, 7));
        LogCapture log;
        const bool read = texture->ExtractPixels(out.data());
        EXPECT_EQ(read, c.warning == nullptr) << c.what;
        if (c.warning != nullptr)
        {
            EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{c.warning}) << c.what;
            EXPECT_EQ(out[0], ColorRGBA32(7, 7, 7, 7)) << c.what << ": a refused read leaves the buffer";
        }
        else
        {
            // Pixel 1, for example, is bytes 4 to 7 of the buffer: 13, 16, 19, 22.
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ(out[i], ColorRGBA32(sent[i * 4], sent[i * 4 + 1], sent[i * 4 + 2], sent[i * 4 + 3])) << c.what << " pixel " << i;
            // Into an image of another format, through a temporary RGBA32 copy.
            std::vector<uint8_t> argb(8 * 4);
            // Rows are 4 pixels x 4 bytes = 16 bytes apart. The first pixel, sent as 1, 4, 7, 10
            // in RGBA order, has to start with 10, 1 here.
            ImageReference image(4, 2, 16, kTexFormatARGB32, argb.data());
            EXPECT_TRUE(texture->ExtractImage(image)) << c.what;
            EXPECT_EQ(argb[0], sent[3]) << c.what << ": alpha first";
            EXPECT_EQ(argb[1], sent[0]) << c.what;
        }
        DestroySingleObject(texture);
        DestroySingleObject(material);
    }
}

// Nothing was uploaded and there is no material, so there is no copy to read. Unlike the refused
// pixel reads, this is expected as an error and not as a warning.
TEST_F(ProceduralTextureTest, ImagesOfOutputsWithoutACopyAreNotAccessible)
{
    ProceduralTexture* texture = MakeTexture(nullptr, 1);
    std::vector<uint8_t> bytes(16);
    ImageReference image(2, 2, 8, kTexFormatRGBA32, bytes.data());
    LogCapture log;
    EXPECT_FALSE(texture->ExtractImage(image));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Texture data not accessible."});
    DestroySingleObject(texture);
}
// Source and owner are two materials, so the checks can tell whether the copy belongs to the
// material passed in or still to the original's.
TEST_F(ProceduralTextureTest, MaterialCopiesOfATextureDescribeTheSameOutput)
{
    ProceduralMaterial* source = MakeMaterial(0);
    ProceduralMaterial* owner = MakeMaterial(0);
    ProceduralTexture* texture = MakeTexture(source, 2, 3);
    texture->SetName("Bricks_Diffuse");
    texture->SetUsageModeNoDirtyNoApply(TextureUsageMode(3));
    // Starting from the current output keeps the format that ComputeFormat chose, which Pixels
    // needs below.
    ProceduralOutput output = texture->GetOutput();
    output.type = 4;
    // The two 32-bit halves differ, 0x201 and 0x11, so a copy that lost or swapped one would be
    // noticed.
    output.substanceTextureUID = 0x0000020100000011ull;
    texture->SetStoredOutput(output);
    texture->UploadGenerated(Delivered(Pixels(*texture, 4, 4, 1), 4, 4, 1));

    m_Device.ClearLog();
    ProceduralTexture* copy = texture->CloneForMaterial(owner);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSubstanceMaterial(), owner);
    EXPECT_EQ(copy->GetSubstanceMaterialPPtr().GetInstanceID(), owner->GetInstanceID());
    EXPECT_STREQ(copy->GetName(), "Bricks_Diffuse");
    EXPECT_EQ(copy->GetUsageMode(), TextureUsageMode(3));
    // The copy remembers the original's device texture while it has a texture ID of its own, under
    // which its placeholder upload is looked up below.
    EXPECT_EQ(copy->GetSourceTextureID(), texture->GetTextureID());
    const ProceduralOutput& described = copy->GetOutput();
    // The output is copied except for its link to the texture, which has to name the copy and not
    // the original.
    EXPECT_EQ(described.texture, copy->GetInstanceID());
    EXPECT_EQ(described.type, 4);
    EXPECT_EQ(described.substanceTextureUID, 0x0000020100000011ull);
    EXPECT_EQ(described.usageMode, 3);
    EXPECT_TRUE(described.hasData);
    // Still to be pointed at in the material's properties, its device texture its own placeholder.
    EXPECT_NE(described.flags & kProceduralOutputRebind, 0u);
    EXPECT_EQ(described.uploadState, kProceduralUploadPlaceholder);
    EXPECT_EQ(m_Device.LinesContaining("UploadTexture2D " + std::to_string(copy->GetTextureID()) + " dim=2 bytes=4 1x1 format=5").size(),
              1u);
    DestroySingleObject(copy);
    DestroySingleObject(texture);
    DestroySingleObject(owner);
    DestroySingleObject(source);
}
} // namespace
