// Material assets read from serialized files through the persistent
// manager, in both byte orders with and without type trees: the stored
// fields, the shader they name in the same file and the runtime sheet
// built from the shader's defaults and the saved values.
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace ShaderTest
{
class MaterialFileTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        SetManagerPtrInContext(4, nullptr);
        Shader::CleanupErrorShader();
        DestroyPersistentManager();
        ShaderRuntimeTest::TearDown();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    Velka::Material* LoadMaterial(const std::string& path, SInt64 localID)
    {
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID);
        Object* object = GetPersistentManager().ReadObject(id);
        return object != nullptr && object->IsDerivedFrom(21) ? static_cast<Velka::Material*>(object) : nullptr;
    }

    TemporaryFolder m_Folder{"velka-materials"};
    bool m_CreatedFileSystem = false;
};

TEST_F(MaterialFileTest, FixtureMaterialsLoadWithTheirShaders)
{
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big endian" : "little endian") + (typeTrees ? ", type trees" : ""));
            SerializeByteArray bytes;
            WriteMaterialAssetFile(bytes, bigEndian, typeTrees);
            const std::string path = m_Folder.PathOf("materials" + std::to_string(file++));
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));

            // Made first: without a resource file it says once that it uses the embedded text.
            ASSERT_NE(Shader::GetErrorShader(), nullptr);
            ConsoleCapture console;
            Velka::Material* full = LoadMaterial(path, kMaterialFileFirstMaterial);
            Velka::Material* keyed = LoadMaterial(path, kMaterialFileFirstMaterial + 1);
            Velka::Material* bare = LoadMaterial(path, kMaterialFileFirstMaterial + 2);
            ASSERT_NE(full, nullptr);
            ASSERT_NE(keyed, nullptr);
            ASSERT_NE(bare, nullptr);

            Shader* shader = full->GetShader();
            ASSERT_NE(shader, nullptr);
            EXPECT_STREQ(shader->GetName(), "Fixtures/MaterialA");
            EXPECT_TRUE(shader->IsSupported());
            EXPECT_STREQ(full->GetName(), "Fixtures/Full");
            EXPECT_EQ(full->GetCustomRenderQueue(), 2450);
            EXPECT_EQ(full->GetGlobalIlluminationFlags(), 2u);

            // The runtime sheet holds the saved values over the shader's defaults.
            const Corvex::PropertySheet* sheet = full->GetProperties();
            ASSERT_NE(sheet, nullptr);
            const int gloss = sheet->FindFloatOffset(Corvex::FastPropertyName("_Glossiness"));
            ASSERT_GE(gloss, 0);
            EXPECT_EQ(*sheet->GetValueAt<float>(gloss), 0.25f);
            const int color = sheet->FindVectorOffset(Corvex::FastPropertyName("_Color"));
            ASSERT_GE(color, 0);
            EXPECT_EQ(sheet->GetValueAt<float>(color)[1], 0.25f);
            const Corvex::TextureProperty* tex = sheet->FindTextureEntry(Corvex::FastPropertyName("_MainTex"));
            ASSERT_NE(tex, nullptr);
            ASSERT_NE(tex->texEnv, nullptr);
            EXPECT_EQ(tex->texEnv->scaleX, 2.0f);
            EXPECT_EQ(tex->texEnv->offsetY, 0.25f);

            EXPECT_STREQ(keyed->GetShader()->GetName(), "Fixtures/MaterialB");
            EXPECT_EQ(keyed->GetShaderKeywords(), VelkaStr("DIRECTIONAL FOG_EXP2"));
            EXPECT_TRUE(keyed->IsKeywordEnabled("DIRECTIONAL"));
            EXPECT_TRUE(keyed->IsKeywordEnabled("FOG_EXP2"));
            EXPECT_EQ(keyed->GetTag(VelkaStr("RenderType"), false, VelkaStr("")), VelkaStr("Transparent"));
            // The shader was not yet awake when the material was: the sheet
            // is built on first use, and with it the saved values the
            // material never set take the shader's defaults.
            ASSERT_NE(keyed->GetProperties(), nullptr);
            EXPECT_EQ(keyed->GetSavedProperties().m_Floats.at(Corvex::FastPropertyName("_Glossiness")), 0.5f);

            EXPECT_EQ(bare->GetShader(), Shader::GetErrorShader());
            EXPECT_TRUE(bare->ShaderHasErrors());
            EXPECT_EQ(bare->GetCustomRenderQueue(), -1);
            const std::string printed = console.Finish();
            EXPECT_EQ(printed, "");
        }
}

TEST_F(MaterialFileTest, MaterialsWrittenBeforeTheNameRegistryExistsKeepEveryValueUnderItsName)
{
    // A writing process that has not started the engine: no registry yet.
    Corvex::CleanupPropertyNames();
    SerializeByteArray bytes;
    WriteMaterialAssetFile(bytes, false, true);
    const std::string path = m_Folder.PathOf("materials");
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    Corvex::InitializePropertyNames();

    ASSERT_NE(Shader::GetErrorShader(), nullptr);
    Velka::Material* full = LoadMaterial(path, kMaterialFileFirstMaterial);
    ASSERT_NE(full, nullptr);
    const VelkaPropertySheet& saved = full->GetSavedProperties();
    ASSERT_EQ(saved.m_Floats.size(), 2u);
    EXPECT_EQ(saved.m_Floats.at(Corvex::FastPropertyName("_Glossiness")), 0.25f);
    EXPECT_EQ(saved.m_Floats.at(Corvex::FastPropertyName("_ZWrite")), 0.0f);
    ASSERT_EQ(saved.m_Colors.size(), 1u);
    EXPECT_EQ(saved.m_Colors.at(Corvex::FastPropertyName("_Color")).g, 0.25f);
    EXPECT_EQ(saved.m_TexEnvs.count(Corvex::FastPropertyName("_MainTex")), 1u);
    EXPECT_EQ(Corvex::GetDeferredPropertyNameCount(), 0);
}
} // namespace ShaderTest
