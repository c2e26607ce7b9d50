// The particles' shader, material and sheet texture as the fixture writer
// stores them, read back through the persistent manager: the shader runs
// on the OpenGL core device in the transparent queue, and the material
// samples the 2 x 2 sheet with its tiles where the sheet module looks.
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Particles/Fixtures/ParticleMaterialFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The fixture adds what loading a serialized file needs to the shader fixture: the two texture
// classes, a persistent manager and a temporary folder. Each test writes a file into the folder
// and reads objects back from it by local ID.
class ParticleMaterialTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Texture, &RegisterClass_Texture2D});
        // The file system is process-wide and may exist already. The flag records whether this
        // fixture made it, so that TearDown destroys no file system that belongs to somebody else.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // Things go down in the reverse order of SetUp: the persistent manager first, the file
        // system last.
        DestroyPersistentManager();
        ShaderRuntimeTest::TearDown();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    Object* Load(const std::string& path, SInt64 localID)
    {
        // A path and a local ID become an instance ID first, and the object is then read by that
        // ID. The callers cast the result with dynamic_cast, so a null object and one of the wrong
        // class both end as a null pointer.
        return GetPersistentManager().ReadObject(GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID));
    }

    TemporaryFolder m_Folder{"velka-particle-material"};
    bool m_CreatedFileSystem = false;
};

TEST_F(ParticleMaterialTest, TheMaterialDrawsVertexColourTimesTheSheetInTheTransparentQueue)
{
    int file = 0;
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        SerializedFileDescription description;
        description.bigEndian = bigEndian;
        description.typeTrees = true;
        // Only local ID 11, the material, is loaded directly. The shader and the sheet are reached
        // through the material, so its stored references are tested as well.
        AddParticleMaterialAssets(description, 10, 11, 12);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The counter gives each byte order a path of its own, particles0 and then particles1, so
        // the second pass cannot pick up objects loaded from the first file.
        const std::string path = m_Folder.PathOf("particles" + std::to_string(file++));
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

        ASSERT_NE(Shader::GetErrorShader(), nullptr);
        auto* material = dynamic_cast<Velka::Material*>(Load(path, 11));
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetName(), "Default-Particle");
        Shader* shader = material->GetShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_STREQ(shader->GetName(), "Particles/Alpha Blended");
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_FALSE(material->ShaderHasErrors());
        EXPECT_EQ(material->GetActualRenderQueue(), 3000);
        EXPECT_EQ(material->GetTag(VelkaStr("RenderType"), false, VelkaStr("")), VelkaStr("Transparent"));

        auto* sheet = dynamic_cast<Texture2D*>(material->GetTexture(Corvex::FastPropertyName("_MainTex")));
        ASSERT_NE(sheet, nullptr);
        EXPECT_STREQ(sheet->GetName(), "Default-ParticleSheet");
        ASSERT_EQ(sheet->GetDataWidth(), 2);
        // The pixel loop below steps four bytes per pixel, which holds only for this format.
        ASSERT_EQ(sheet->GetTextureFormat(), kTexFormatRGBA32);
        // Memory rows go bottom up; tile 0 is the top left one.
        const uint8_t* pixels = sheet->GetImageData();
        ASSERT_NE(pixels, nullptr);
        // Indexed by pixel in memory order. Pixel 0 is the bottom left one and shows tile 2, pixel
        // 2 starts the top row and shows tile 0.
        const int tileAt[4] = {2, 3, 0, 1};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(pixels[4 * i + b], kParticleSheetTiles[tileAt[i]][b]) << "pixel " << i << " byte " << b;
    }
}
} // namespace
