// Cubemap creation checks, cube upload, mip rebuild over six faces and its
// serialized form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Cubemap.h"
#include "TestSupport/LogCapture.h"

namespace
{
class CubemapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    Cubemap* Make()
    {
        return static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
    }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(CubemapTest, FaceShapeChecks)
{
    struct Case
    {
        int w, h;
        const char* message;
    };
    const Case cases[] = {{64, 32, "Cubemap faces must be square"}, {48, 48, "Texture has non-power of two size"},
                          {16, 0, "Texture has non-power of two size"}, {16, 16, nullptr}};
    for (const Case& c : cases)
    {
        Cubemap* cube = Make();
        LogCapture log;
        EXPECT_EQ(cube->InitTexture(c.w, c.h, kTexFormatRGBA32, kTextureCreateMipChain, 1), c.message == nullptr) << c.w << "x" << c.h;
        const std::vector<std::string> expected = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.w << "x" << c.h;
        EXPECT_EQ(cube->GetSharedTextureData() == nullptr, c.message != nullptr);
        DestroySingleObject(cube);
    }
}

TEST_F(CubemapTest, UploadsSixFacesAsOneCubeAndClampsWrap)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipChain));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCUBE);
    EXPECT_EQ(cube->GetSourceTextures().size(), 6u);
    cube->SetWrapMode(0);
    const std::string id = std::to_string(cube->GetTextureID());
    m_Device.ClearLog();
    cube->Apply(false, false);
    cube->Apply(false, false);
    const int face = (256 + 64 + 16 + 4 + 1) * 4;
    const std::vector<std::string> expected = {
        "UploadTextureCube " + id + " bytes=" + std::to_string(6 * face) + " face=" + std::to_string(face) + " size=16 format=4 mips=5 flags=3 space=0",
        "UploadTextureCube " + id + " bytes=" + std::to_string(6 * face) + " face=" + std::to_string(face) + " size=16 format=4 mips=5 flags=1 space=0",
    };
    EXPECT_EQ(Lines("UploadTextureCube"), expected);
    EXPECT_EQ(cube->GetWrapMode(), 1);
    // The settings go to a cube texture, without the master limit.
    Texture::SetMasterTextureLimit(2, false);
    m_Device.ClearLog();
    cube->Apply(false, false);
    EXPECT_NE(Lines("UploadTextureCube")[0].find(" size=16 "), std::string::npos);
    EXPECT_NE(Lines("SetTextureParams")[0].find(" dim=4 "), std::string::npos);
    Texture::SetMasterTextureLimit(0, false);

    cube->SetIsReadable(false);
    cube->Apply(false, false);
    EXPECT_EQ(cube->GetSharedTextureData(), nullptr);
}

TEST_F(CubemapTest, RebuildMipMapCoversEveryFace)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipChain));
    for (int f = 0; f < 6; ++f)
        std::memset(cube->GetWritableImageData(f), 10 * (f + 1), 4 * 4 * 4);
    cube->RebuildMipMap();
    for (int f = 0; f < 6; ++f)
    {
        const uint8_t* level2 = cube->GetImageData(f) + CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 2);
        EXPECT_EQ(level2[0], 10 * (f + 1)) << "face " << f;
    }

    Cubemap* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, kTextureCreateMipChain));
    LogCapture log;
    compressed->RebuildMipMap();
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
}

struct CubeRoot
{
    Cubemap* cube;
    static const char* GetTypeString() { return "Cubemap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        cube->VirtualRedirectTransfer(transfer);
    }
};

TEST_F(CubemapTest, SerializedFormKeepsSixFacesAndTheSourceList)
{
    Cubemap* source = Make();
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatAlpha8, 0));
    for (int f = 0; f < 6; ++f)
        source->GetWritableImageData(f)[0] = uint8_t(f + 1);
    SerializeByteArray bytes;
    CubeRoot writeRoot{source};
    WriteToBytes(writeRoot, bytes);
    Cubemap* read = Make();
    CubeRoot readRoot{read};
    ReadFromBytes(readRoot, bytes);
    ASSERT_EQ(read->GetImageCount(), 6);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(read->GetImageData(f)[0], f + 1) << f;
    EXPECT_EQ(read->GetSourceTextures().size(), 6u);
    EXPECT_EQ(read->GetSourceTextures()[0].GetInstanceID(), 0);
}
} // namespace
