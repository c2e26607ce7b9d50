/*
 * Writes textures, sprites and a sprite renderer into serialized files and reads them back through
 * a persistent manager, in both byte orders and with and without type trees. The fixture sets up
 * what loading needs: property names, graphics caps, a recording device, the object classes, a
 * file system and the manager. Write puts a description in a new file and returns its path; Read
 * turns that path and a local ID into an object. The test links its objects by local ID, so the
 * IDs in the description and in the reads must match.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Sprites/Fixtures/SpriteFixtures.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
class SpriteFileTest : public ::testing::Test
{
protected:
    // Saves the caps before changing them, as gGraphicsCaps is global and has to be put back. The
    // classes are registered before CallInitializeClass, and the manager comes last, once the file
    // system exists.
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        Corvex::InitializePropertyNames();
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Sprite, &RegisterClass_Renderer,
                          &RegisterClass_SpriteRenderer});
        Object::CallInitializeClass();
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
    }
    // Deletes the manager before the object model is reset and the file system goes, the reverse
    // of the set-up. The device pointer is cleared because m_Device ends with the fixture.
    void TearDown() override
    {
        delete m_Manager;
        ResetObjectModel();
        Texture::CleanupClass();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Each call takes the next number for its file name, sprites0 to sprites3 over the four forms.
    // The path is part of the key that Read looks objects up with, so a form does not meet the
    // objects of an earlier one.
    std::string Write(const SerializedFileDescription& description)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = m_Folder.PathOf("sprites" + std::to_string(m_Files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    // Null when nothing was read or the object is not a T, since dynamic_cast gives null in both
    // cases.
    template<class T>
    T* Read(const std::string& path, SInt64 localID)
    {
        return dynamic_cast<T*>(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), localID)));
    }

    TemporaryFolder m_Folder{"velka-sprites"};
    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    PersistentManager* m_Manager = nullptr;
    bool m_CreatedFileSystem = false;
    int m_Files = 0;
};
} // namespace

TEST_F(SpriteFileTest, TexturesSpritesAndRenderersReadBackInEveryForm)
{
    const struct
    {
        SpriteFixturePattern pattern;
        TextureFormat format;
    } textures[] = {
        {SpriteFixturePattern::kSquare, kTexFormatRGBA32},
        {SpriteFixturePattern::kRing, kTexFormatAlpha8},
        {SpriteFixturePattern::kSinglePixel, kTexFormatDXT1},
        {SpriteFixturePattern::kClear, kTexFormatDXT5},
    };
    for (bool bigEndian : {false, true})
    {
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (typeTrees ? ", type trees" : ""));
            SerializedFileDescription description;
            description.bigEndian = bigEndian;
            description.typeTrees = typeTrees;
            // Local IDs 1 to 4 follow the order of the table; the sprites refer to their texture
            // by these numbers.
            for (size_t t = 0; t < 4; ++t)
                AddSpriteTextureFixture(description, SInt64(t + 1), "Pattern", textures[t].pattern, textures[t].format);
            // Every packing rotation, packed and not, over the square.
            for (uint32_t rotation = 0; rotation < 6; ++rotation)
            {
                SpriteFixture quad;
                quad.textureLocalID = 1;
                quad.rect = Rectf(0, 0, 32, 16);
                // Rotations 1, 3 and 5 are marked packed and 0, 2 and 4 not, so both flag values
                // are stored beside a rotation.
                quad.packed = rotation % 2 == 1;
                quad.rotation = rotation;
                AddSpriteFixture(description, SInt64(10 + rotation), "Quad", quad);
            }
            SpriteFixture ring;
            ring.textureLocalID = 2;
            ring.pattern = SpriteFixturePattern::kRing;
            ring.tight = true;
            AddSpriteFixture(description, 20, "Ring", ring);
            AddSpriteRendererFixture(description, 30, 20, ColorRGBAf(1, 0.5f, 0.25f, 0.75f));
            const std::string path = Write(description);

            for (size_t t = 0; t < 4; ++t)
            {
                Texture2D* texture = Read<Texture2D>(path, SInt64(t + 1));
                ASSERT_NE(texture, nullptr) << t;
                EXPECT_EQ(texture->GetTextureFormat(), textures[t].format) << t;
                EXPECT_EQ(texture->GetDataWidth(), SpriteFixtureWidth(textures[t].pattern)) << t;
            }
            // One byte a pixel in rows of 64: 32 + 32 * 64 = 2080 is the centre, and 12 columns to
            // its right lies inside the band.
            Texture2D* alpha8 = Read<Texture2D>(path, 2);
            EXPECT_EQ(alpha8->GetImageData()[size_t(32 + 32 * 64)], 0);        // the hole
            EXPECT_EQ(alpha8->GetImageData()[size_t(32 + 12 + 32 * 64)], 255); // the ring
            for (uint32_t rotation = 0; rotation < 6; ++rotation)
            {
                Sprite* quad = Read<Sprite>(path, SInt64(10 + rotation));
                ASSERT_NE(quad, nullptr) << rotation;
                EXPECT_EQ(quad->GetRect().width, 32.0f);
                EXPECT_EQ(quad->GetRD().GetPackingRotation(), rotation);
                EXPECT_EQ(quad->GetRD().IsPacked(), rotation % 2 == 1);
                EXPECT_EQ(quad->GetRD().texture.GetInstanceID(), m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1));
                EXPECT_EQ(quad->GetRD().vertices.size(), 4u);
            }
            // Flipped horizontally, the first corner takes the other side's u.
            // The loader leaves the awake to its queue.
            Sprite* plain = Read<Sprite>(path, 10);
            Sprite* flipped = Read<Sprite>(path, 11);
            plain->AwakeFromLoad(kDefaultAwakeFromLoad);
            flipped->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_NE(plain->GetRD().vertices[0].uv.x, flipped->GetRD().vertices[0].uv.x);

            Sprite* read = Read<Sprite>(path, 20);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetRD().GetMeshType(), kSpriteMeshTypeTight);
            // More than a quad's four vertices shows that the ring was stored as a tight outline.
            EXPECT_GT(read->GetRD().vertices.size(), 4u);
            EXPECT_EQ(read->GetRD().indices.size() % 3, 0u);

            SpriteRenderer* renderer = Read<SpriteRenderer>(path, 30);
            ASSERT_NE(renderer, nullptr);
            // The stored reference to local ID 20 must resolve to the very object read above, not
            // to a second copy.
            EXPECT_EQ(renderer->GetSprite(), read);
            EXPECT_EQ(renderer->GetColor(), ColorRGBAf(1, 0.5f, 0.25f, 0.75f));
            uint32_t indexCount, vertexCount;
            EXPECT_TRUE(renderer->GetGeometrySize(indexCount, vertexCount));
            EXPECT_EQ(vertexCount, read->GetRD().vertices.size());
        }
    }
}
