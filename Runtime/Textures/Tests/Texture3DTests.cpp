// Texture3D creation checks, level layout, pixel access, upload and its
// serialized form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Texture3D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Exercises Texture3D against a recording graphics device: which sizes and formats creation
// accepts, where pixels land in the mip chain, what an upload emits, and whether serialized bytes
// load back unchanged. The fixture swaps the global device and caps around each test, so a test
// body may change gGraphicsCaps freely. Textures come empty from the object factory and are then
// filled either by InitTexture or by a transfer through VolumeRoot. Refused input is judged by the
// captured error messages as well as by the data left behind.
class Texture3DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are one global for the whole process, so they are saved whole; TearDown then
        // also undoes what a test body changed.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.has3DTexture = true;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture3D});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        // The device is detached only after the object model and the Texture class are down.
        // m_Device itself is a member and outlives this method.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    Texture3D* Make() { return static_cast<Texture3D*>(Object::Produce(CLASS_ID(Texture3D), 0, kMemBaseObject, kObjectCreationLocked)); }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(Texture3DTest, CreationChecks)
{
    struct Case
    {
        int w, h, d;
        TextureFormat format;
        const char* message; // null: accepted
    };
    // Each refused row isolates one check. 4096 is a power of two, so only the range check can
    // refuse it, while 0 and -4 are reported as non-power of two rather than as out of range. 1024
    // cubed is fine per side, but at 4 bytes a texel it needs 2^32 bytes, one more than 32 bits
    // can count.
    const Case cases[] = {
        {2048, 2048, 1, kTexFormatAlpha8, nullptr},
        {4096, 1, 1, kTexFormatAlpha8, "Texture3D has out of range width / height / depth"},
        {3, 4, 4, kTexFormatRGBA32, "Texture3D has non-power of two size"},
        {4, 4, 0, kTexFormatRGBA32, "Texture3D has non-power of two size"},
        {4, -4, 4, kTexFormatRGBA32, "Texture3D has non-power of two size"},
        {4, 4, 4, kTexFormatARGBFloat, nullptr},
        {4, 4, 4, kTexFormatDXT1, "Invalid texture format for Texture3D"},
        {4, 4, 4, kTexFormatRGBAHalf, "Invalid texture format for Texture3D"},
        {4, 4, 4, kTexFormatNone, "Invalid texture format for Texture3D"},
        {1024, 1024, 1024, kTexFormatRGBA32, "Texture3D is too large"},
    };
    for (const Case& c : cases)
    {
        Texture3D* t = Make();
        LogCapture log;
        EXPECT_EQ(t->InitTexture(c.w, c.h, c.d, c.format, false), c.message == nullptr) << c.w << "x" << c.h << "x" << c.d;
        // An accepted size expects an empty list, so creation that succeeds but logs an error
        // fails too.
        const std::vector<std::string> expected = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.w << "x" << c.h << "x" << c.d;
        EXPECT_EQ(t->GetData() != nullptr, c.message == nullptr);
        DestroySingleObject(t);
    }
}

TEST_F(Texture3DTest, LevelsAndPixelAccess)
{
    Texture3D* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    EXPECT_EQ(t->CountMipmaps(), 3);
    // 64 + 8 + 1 texels over the three levels, at 4 bytes each: 73 * 4 = 292.
    EXPECT_EQ(t->GetDataSize(), 292u);
    // Fresh storage is filled with 0xCD. The checks below use that value to recognise bytes that
    // were never written.
    EXPECT_EQ(t->GetData()[0], 0xCD);

    // Level 1 is 2 x 2 x 2 and starts after the 256 bytes of level 0.
    std::vector<ColorRGBA32> colors(8);
    for (int i = 0; i < 8; ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), uint8_t(30 + i));
    t->SetPixels32(8, colors.data(), 1);
    EXPECT_EQ(t->GetData()[256], 0);
    // The last of the 8 pixels has alpha 30 + 7 = 37, and its alpha byte, 287, is the last one of
    // level 1.
    EXPECT_EQ(t->GetData()[256 + 7 * 4 + 3], 37);
    // Bytes 255 and 288 are the neighbours on either side of level 1, so a write that strays into
    // level 0 or level 2 shows here.
    EXPECT_EQ(t->GetData()[255], 0xCD);
    EXPECT_EQ(t->GetData()[288], 0xCD);
    std::vector<ColorRGBA32> back(8);
    t->GetPixels32(back.data(), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i].a, colors[i].a) << i;

    LogCapture log;
    std::vector<ColorRGBA32> few(63);
    const std::vector<uint8_t> before(t->GetData(), t->GetData() + t->GetDataSize());
    // Three refused calls: 63 pixels are one short of level 0, level 3 is one past the last, and
    // the source is null. The null call also has a wrong count for level 0 yet adds no message, so
    // null has to be handled before the count is checked.
    t->SetPixels32(63, few.data(), 0);
    t->SetPixels32(8, colors.data(), 3);
    t->SetPixels32(8, nullptr, 0);
    const std::vector<std::string> expected = {"SetPixels32 called with invalid number of pixels in the array", "Invalid mip level"};
    EXPECT_EQ(log.Messages(LogType_Error), expected);
    EXPECT_EQ(std::vector<uint8_t>(t->GetData(), t->GetData() + t->GetDataSize()), before);
}

TEST_F(Texture3DTest, UploadNeedsVolumeSupport)
{
    Texture3D* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    const std::string id = std::to_string(t->GetTextureID());
    gGraphicsCaps.has3DTexture = false;
    t->Apply(false);
    // Without volume support Apply must not reach the device at all, and the texture must still
    // count as not uploaded.
    EXPECT_TRUE(m_Device.Lines().empty());
    EXPECT_FALSE(t->IsUploaded());

    gGraphicsCaps.has3DTexture = true;
    // Applied twice because the first upload and a repeated one differ in their flags, 2 and then
    // 0.
    t->Apply(false);
    t->Apply(false);
    std::vector<std::string> uploads;
    for (const std::string& line : m_Device.Lines())
        if (line.rfind("UploadTexture3D", 0) == 0)
            uploads.push_back(line);
    const std::vector<std::string> expected = {"UploadTexture3D " + id + " bytes=292 4x4x4 format=4 mips=3 flags=2",
                                               "UploadTexture3D " + id + " bytes=292 4x4x4 format=4 mips=3 flags=0"};
    EXPECT_EQ(uploads, expected);
    EXPECT_NE(t->GetData(), nullptr); // volume textures stay readable
    EXPECT_EQ(Texture::FindTextureByID(t->GetTextureID()), t);
    // Cleared so that the comparison covers the unload alone, which must record exactly one line.
    m_Device.ClearLog();
    t->UnloadFromGfxDevice(false);
    EXPECT_EQ(m_Device.Lines(), std::vector<std::string>{"DeleteTexture " + id});
}

// Lets the byte fixtures write and read a texture that already exists. The root only points at the
// object, without owning it, and hands the transfer on to it, so the same struct serves both
// directions and reading fills the object in place.
struct VolumeRoot
{
    Texture3D* texture;
    static const char* GetTypeString() { return "Texture3D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        texture->VirtualRedirectTransfer(transfer);
    }
};

TEST_F(Texture3DTest, SerializedFormRoundTripsAndRefusesMismatchedSizes)
{
    for (bool swap : {false, true})
    {
        Texture3D* source = Make();
        // Unequal sides expose swapped dimensions. The longest side, 4, gives three levels of 16,
        // 2 and 1 texels, 57 bytes in RGB24, so the byte counter below never wraps.
        ASSERT_TRUE(source->InitTexture(2, 4, 2, kTexFormatRGB24, true));
        for (uint32_t i = 0; i < source->GetDataSize(); ++i)
            source->GetData()[i] = uint8_t(i);
        SerializeByteArray bytes;
        VolumeRoot writeRoot{source};
        WriteToBytes(writeRoot, bytes, swap);
        Texture3D* read = Make();
        VolumeRoot readRoot{read};
        ReadFromBytes(readRoot, bytes, swap);
        EXPECT_EQ(read->GetDepth(), 2);
        EXPECT_EQ(read->GetFormat(), kTexFormatRGB24);
        EXPECT_EQ(read->CountMipmaps(), 3);
        // Fatal on purpose: the memcmp below reads this many bytes from both textures.
        ASSERT_EQ(read->GetDataSize(), source->GetDataSize());
        EXPECT_EQ(std::memcmp(read->GetData(), source->GetData(), source->GetDataSize()), 0) << "swap " << swap;
    }

    // A depth that no longer matches the stored data size.
    Texture3D* source = Make();
    ASSERT_TRUE(source->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
    SerializeByteArray bytes;
    VolumeRoot writeRoot{source};
    WriteToBytes(writeRoot, bytes);
    // The empty name takes 4 bytes, then width, height and depth.
    ASSERT_GT(bytes.size(), 16u);
    // Bytes 12 to 15 hold the depth, 2 until now. 64 is still a valid power of two, so only the
    // stored size can give it away: 2 * 2 * 64 needs 256 bytes where 8 are stored.
    bytes[12] = 64;
    Texture3D* read = Make();
    VolumeRoot readRoot{read};
    LogCapture log;
    ReadFromBytes(readRoot, bytes);
    EXPECT_EQ(read->GetData(), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Texture3D data does not match its size and format"});
}
} // namespace
