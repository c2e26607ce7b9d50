#pragma once
// The font tests' start: textures and fonts registered (which starts the
// font engine), the recording device, a file system and a persistent
// manager for stored fonts, and a generated Windows directory whose Fonts
// folder the test fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

// The glyphs "abc" of the tests' static fonts: each the quad vert with the
// given advance; their UVs are one 0.1-wide cell a letter along a row of the
// sheet, or else the same corner cell.
inline Font::CharacterInfos ABCGlyphs(const Rectf& vert, float advance, bool cellPerLetter)
{
    Font::CharacterInfos infos;
    for (char c : std::string("abc"))
    {
        CharacterInfo info;
        info.index = uint32_t(c);
        info.vert = vert;
        info.uv = cellPerLetter ? Rectf(0.1f * float(c - 'a'), 0.5f, 0.1f, 0.25f) : Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.width = advance;
        infos.push_back(info);
    }
    return infos;
}
#include "TestSupport/TemporaryHome.h"

inline int CountMessages(const LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const std::string& message : log.Messages())
        n += message.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// The recording device keeping the texels of sub-image uploads: a texture
// is as large as its first upload (a font's zero block).
class FontTestDevice : public RecordingGfxDevice
{
public:
    struct Image
    {
        int width = 0, height = 0;
        std::vector<uint8_t> texels;
        int uploads = 0;
    };
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override
    {
        RecordingGfxDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
        Image& image = images[texture];
        if (x == 0 && y == 0 && (image.texels.empty() || (width >= image.width && height >= image.height)))
        {
            image.width = width;
            image.height = height;
            image.texels.assign(size_t(width) * height, 0);
        }
        ++image.uploads;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                if (x + i < image.width && y + j < image.height)
                    image.texels[size_t(y + j) * image.width + x + i] = data[size_t(j) * width + i];
    }
    std::map<TextureID, Image> images;
};

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        m_Windows = m_Folder.PathOf("Windows");
        std::filesystem::create_directories(m_Windows + "/Fonts");
        m_Environment.push_back(std::make_unique<ScopedEnvironmentVariable>("VELKA_WINDOWS_DIRECTORY", m_Windows.c_str()));
        m_Environment.push_back(std::make_unique<ScopedEnvironmentVariable>("XDG_CONFIG_HOME", m_Folder.PathOf("config").c_str()));
        m_Environment.push_back(std::make_unique<ScopedEnvironmentVariable>("HOME", m_Folder.PathOf("home").c_str()));
        ResetFontSmoothingAnswerForTests();
        // Names made in a test are interned at once, as after the player's start-up.
        Corvex::InitializePropertyNames();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.maxTextureSize = 8192;
        SetGfxDevice(&m_Device);
        StartObjectModel(
            {&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font, &RegisterClass_Mesh, &RegisterClass_TimeManager});
        Object::CallInitializeClass();
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        delete m_Manager;
        ResetObjectModel();
        Font::CleanupClass();
        Texture::CleanupClass();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        ForgetOSFontsForTests();
        m_Environment.clear();
    }
    Font* LoadFont(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Folder.PathOf("font" + std::to_string(m_Files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        Object* object = m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1));
        return dynamic_cast<Font*>(object);
    }
    Font* MakeFont() { return static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked)); }
    // A dynamic font with its own texture, woken as made at run time.
    Font* MakeDynamicFont(int size, const std::vector<char>& data, const Font::FontNames& names)
    {
        Font* font = MakeFont();
        font->Reset();
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->Reset();
        font->SetConvertCase(kDynamicFont);
        font->SetTexture(texture);
        font->SetFontSize(size);
        font->SetFontData(data.data(), data.size());
        font->SetFontNamesDirect(names);
        font->SetName("TestFont");
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        return font;
    }

    TemporaryFolder m_Folder{"velka-fonts"};
    std::string m_Windows;
    FontTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    PersistentManager* m_Manager = nullptr;
    bool m_CreatedFileSystem = false;
    int m_Files = 0;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> m_Environment;
};

inline constexpr struct FontFileForm
{
    bool bigEndian;
    bool typeTrees;
} kFontFileForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
