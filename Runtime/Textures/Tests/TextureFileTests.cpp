// Texture objects written into serialized files by the fixture writer (both
// byte orders, with and without type trees, Texture2D in both layouts) and
// loaded back through the persistent manager, woken and uploaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture3D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Writes texture objects into files in a temporary folder, loads them through a persistent
// manager, and compares their fields, pixel bytes and recorded uploads with what the fixtures put
// in. SetUp brings up what loading relies on: caps, device, registered classes, file system and
// manager. Each test then describes a file, writes it, loads objects by path and local ID, and
// checks them. Objects are destroyed and the stream unloaded before the next file, because every
// file reuses the same local IDs.
class TextureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        // Set explicitly so that loading does not depend on caps left behind by other code. The
        // size limit is far above the largest side used here, 320.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.has3DTexture = true;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap, &RegisterClass_Texture3D,
                          &RegisterClass_RenderTexture});
        Object::CallInitializeClass();
        // Another part of the process may already have a file system. This remembers who created
        // it, so that TearDown destroys only the fixture's own.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        // Roughly the reverse of SetUp: the manager goes first, since it reads through the file
        // system and produces objects of the registered classes.
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    std::string Write(const std::string& name, const SerializedFileDescription& d)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        const std::string path = m_Folder.PathOf(name);
        // Fatal assertions need a void function, so a failed write is only recorded here and the
        // test carries on to the load.
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    // Gives null both when nothing was loaded and when the object has another class. The class ID
    // is compared first because static_cast would accept a wrong type without complaint, so
    // callers need only a null check.
    template<class T>
    T* Load(const std::string& path, SInt64 localID, int classID)
    {
        Object* object = m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), localID));
        return object != nullptr && object->GetClassID() == classID ? static_cast<T*>(object) : nullptr;
    }
    bool Uploaded(const char* call, TextureID id) const
    {
        // The space after the ID matters: without it, ID 1 would also match a line for ID 12.
        const std::string prefix = std::string(call) + " " + std::to_string(id) + " ";
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Compares against one pattern running from the first byte through all levels and faces.
    // Mismatches are counted, so a wrong byte order gives one failure instead of one per byte. The
    // null check leaves only this helper; the calling test continues.
    static void ExpectFixtureBytes(const uint8_t* data, size_t size, const std::string& what)
    {
        ASSERT_NE(data, nullptr) << what;
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i)
            wrong += data[i] != TextureFixtureByte(i) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << what << ": bytes differ from the fixture's";
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    PersistentManager* m_Manager = nullptr;
    TemporaryFolder m_Folder;
    bool m_CreatedFileSystem = false;
};

TEST_F(TextureFileTest, TexturesLoadBackInEveryByteOrderAndLayout)
{
    // Numbers the files so that each combination gets its own path and cannot meet a stream or ID
    // mapping of an earlier one.
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            const std::string what = std::string(bigEndian ? "big-endian" : "little-endian") + (trees ? " with trees" : " without trees");
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            d.typeTrees = trees;
            // RGB565 keeps 16-bit words, whose byte order the reader must undo.
            AddTexture2DFixture(d, 1, "bricks", 8, 4, kTexFormatRGB565, true);
            AddCubemapFixture(d, 2, "sky", 4, kTexFormatRGBA32, true);
            AddTexture3DFixture(d, 3, "volume", 4, 2, 2, kTexFormatAlpha8);
            AddRenderTextureFixture(d, 4, "target", 320, 200, 2, kRTFmtARGBHalf, kDepthFormat16);
            const std::string path = Write("textures-" + std::to_string(n++) + ".assets", d);
            LogCapture log;

            Texture2D* t = Load<Texture2D>(path, 1, CLASS_ID(Texture2D));
            ASSERT_NE(t, nullptr) << what;
            EXPECT_EQ(t->GetName(), std::string("bricks")) << what;
            EXPECT_EQ(t->GetDataWidth(), 8) << what;
            EXPECT_EQ(t->GetDataHeight(), 4) << what;
            EXPECT_EQ(t->GetTextureFormat(), kTexFormatRGB565) << what;
            EXPECT_EQ(t->CountMipmaps(), 4) << what;
            // Levels of 8 x 4, 4 x 2, 2 x 1 and 1 x 1 make 43 texels, 86 bytes at 16 bits each.
            ExpectFixtureBytes(t->GetImageData(), size_t(CalculateImageMipMapSize(8, 4, kTexFormatRGB565, 4)), what);
            // Nothing here calls Apply, so the upload has to come from the load itself.
            EXPECT_TRUE(Uploaded("UploadTexture2D", t->GetTextureID())) << what;

            Cubemap* c = Load<Cubemap>(path, 2, CLASS_ID(Cubemap));
            ASSERT_NE(c, nullptr) << what;
            EXPECT_EQ(c->GetImageCount(), 6) << what;
            EXPECT_EQ(c->GetSourceTextures().size(), 6u) << what;
            // The raw size covers one face with its mips: 16 + 4 + 1 texels of 4 bytes are 84, and
            // six faces make 504.
            ExpectFixtureBytes(c->GetImageData(), size_t(c->GetRawImageDataSize()) * 6, what);
            EXPECT_TRUE(Uploaded("UploadTextureCube", c->GetTextureID())) << what;

            Texture3D* v = Load<Texture3D>(path, 3, CLASS_ID(Texture3D));
            ASSERT_NE(v, nullptr) << what;
            EXPECT_EQ(v->GetDepth(), 2) << what;
            EXPECT_EQ(v->GetFormat(), kTexFormatAlpha8) << what;
            // A single level with one byte per texel, so 16 bytes are the whole volume.
            ExpectFixtureBytes(v->GetData(), 4 * 2 * 2, what);
            EXPECT_TRUE(Uploaded("UploadTexture3D", v->GetTextureID())) << what;

            RenderTexture* r = Load<RenderTexture>(path, 4, CLASS_ID(RenderTexture));
            ASSERT_NE(r, nullptr) << what;
            EXPECT_EQ(r->GetName(), std::string("target")) << what;
            EXPECT_EQ(r->GetWidth(), 320) << what;
            EXPECT_EQ(r->GetHeight(), 200) << what;
            EXPECT_EQ(r->GetAntiAliasing(), 2) << what;
            EXPECT_EQ(r->GetColorFormat(), kRTFmtARGBHalf) << what;
            EXPECT_EQ(r->GetDepthFormat(), kDepthFormat16) << what;
            EXPECT_FALSE(r->IsCreated()) << what; // described, created lazily
            // The capture starts after the file is written, so this covers the four loads and the
            // checks on them.
            EXPECT_TRUE(log.Messages(LogType_Error).empty()) << what;

            for (Object* object : std::vector<Object*>{t, c, v, r})
                DestroySingleObject(object);
            m_Manager->UnloadStream(path.c_str());
        }
}

// The old layout is given a yes-or-no mip flag instead of a level count, so the count has to be
// worked out from the size when loading.
TEST_F(TextureFileTest, VersionOneTexture2DTakesItsMipChainFromTheFlag)
{
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool mipMap : {false, true})
        {
            const std::string what = std::string(bigEndian ? "big-endian" : "little-endian") + (mipMap ? " with mips" : " without mips");
            SerializedFileDescription d;
            d.bigEndian = bigEndian;
            // On in every round, unlike in the test above, so each file carries a description of
            // its older field layout.
            d.typeTrees = true;
            AddTexture2DVersion1Fixture(d, 1, "old", 8, 8, kTexFormatRGBA32, mipMap);
            const std::string path = Write("old-" + std::to_string(n++) + ".assets", d);
            LogCapture log;
            Texture2D* t = Load<Texture2D>(path, 1, CLASS_ID(Texture2D));
            ASSERT_NE(t, nullptr) << what;
            EXPECT_EQ(t->GetName(), std::string("old")) << what;
            EXPECT_EQ(t->CountMipmaps(), mipMap ? 4 : 1) << what;
            // With the flag, 8 x 8 has levels of 64, 16, 4 and 1 pixels, 340 bytes at 4 bytes
            // each; without it only the first 256. The size and byte checks below would expose a
            // count that disagrees with the data.
            const int levels = mipMap ? 4 : 1;
            EXPECT_EQ(t->GetRawImageDataSize(), CalculateImageMipMapSize(8, 8, kTexFormatRGBA32, levels)) << what;
            ExpectFixtureBytes(t->GetImageData(), size_t(CalculateImageMipMapSize(8, 8, kTexFormatRGBA32, levels)), what);
            // The fixture call passes no colour space, and sRGB is expected whatever the flag or
            // byte order.
            EXPECT_EQ(t->GetStoredColorSpace(), kTexColorSpaceSRGB) << what;
            EXPECT_TRUE(log.Messages(LogType_Error).empty()) << what;
            DestroySingleObject(t);
            m_Manager->UnloadStream(path.c_str());
        }
}
} // namespace
