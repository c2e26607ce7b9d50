// The default texture per dimension: the generated textures made once
// graphics are up, their contents and uploads on the recording device, and
// the shader library's answer through the installed hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
class BuiltinTexturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.has3DTexture = true;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap, &RegisterClass_Texture3D});
        Object::CallInitializeClass();
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        UninstallTextureHooks();
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // What the engine's start-up does once the device exists.
    static void GraphicsInitialized() { GlobalCallbacks::Get().initializedEngineGraphics.Invoke(); }

    static Texture* Live(TextureID id)
    {
        return id != 0 ? Texture::FindTextureByID(id) : nullptr;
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
    const Case cases[] = {
        {-1, nullptr, 0, 0}, {0, nullptr, 0, 0}, {1, nullptr, 0, 0}, {2, "VelkaDefault2D", 16, 16}, {3, "VelkaDefault3D", 1, 1},
        {4, "VelkaDefaultCube", 1, 1}, {5, "VelkaDefault2D", 16, 16}, {6, nullptr, 0, 0},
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
    const std::vector<uint8_t> grey2D(16 * 16 * 4, 128), grey(4, 128);
    EXPECT_EQ(grey2D, std::vector<uint8_t>(texture2D->GetImageData(), texture2D->GetImageData() + grey2D.size()));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(grey, std::vector<uint8_t>(cube->GetImageData(face), cube->GetImageData(face) + 4)) << face;
    EXPECT_EQ(grey, std::vector<uint8_t>(volume->GetData(), volume->GetData() + 4));

    // Each went up once; the cube clamps.
    const auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    const std::vector<std::string> uploads2D = Lines("UploadTexture2D ");
    ASSERT_EQ(1u, uploads2D.size());
    EXPECT_TRUE(has(uploads2D, "UploadTexture2D " + std::to_string(texture2D->GetTextureID()) + " dim=2 bytes=1024 16x16 format=4 mips=1"))
        << uploads2D[0];
    EXPECT_TRUE(has(Lines("UploadTextureCube "), "UploadTextureCube " + std::to_string(cube->GetTextureID()) + " bytes=24 face=4 size=1"));
    EXPECT_TRUE(has(Lines("UploadTexture3D "), "UploadTexture3D " + std::to_string(volume->GetTextureID()) + " bytes=4 1x1x1"));
    EXPECT_EQ(kTexWrapClamp, cube->GetWrapMode());
    EXPECT_TRUE(has(Lines("SetTextureParams "), "SetTextureParams " + std::to_string(cube->GetTextureID()) + " dim=4 filter=1 wrap=1 aniso=1"));

    // A second start-up makes nothing new.
    const TextureID before = GetDefaultTextureForDimension(2);
    m_Device.ClearLog();
    GraphicsInitialized();
    EXPECT_EQ(before, GetDefaultTextureForDimension(2));
    EXPECT_TRUE(Lines("Upload").empty());

    // A destroyed default answers 0 rather than a released ID.
    DestroySingleObject(cube);
    EXPECT_EQ(0u, GetDefaultTextureForDimension(4));
    EXPECT_NE(0u, GetDefaultTextureForDimension(2));
}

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

TEST_F(BuiltinTexturesTest, UninstallLeavesTheDefaultsUnanswered)
{
    InstallTextureHooks();
    InstallTextureHooks();
    EXPECT_EQ(1u, GlobalCallbacks::Get().initializedEngineGraphics.GetNumRegistered());
    UninstallTextureHooks();
    EXPECT_EQ(nullptr, GetShadersHooks().getDefaultTextureForDimension);
    EXPECT_EQ(0u, GlobalCallbacks::Get().initializedEngineGraphics.GetNumRegistered());
    GraphicsInitialized();
    EXPECT_TRUE(Lines("Upload").empty());
    EXPECT_EQ(0u, BuiltinTextures::GetDefaultTextureID(2));
}
} // namespace
