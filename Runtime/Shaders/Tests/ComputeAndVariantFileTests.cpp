// Compute shaders and shader variant collections read from serialized files
// through the persistent manager, in both byte orders with and without type
// trees: the compute shader wakes with the running device's variant, a file
// whose type lacks resourcesResolved reads it as false, and a collection's
// warm-up loads the shaders it lists from their file.
#include <algorithm>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Fixtures/ComputeShaderFixtures.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderFileTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace ShaderTest
{
// Runs the shader runtime fixture with a real file system and persistent manager on top, so
// objects pass through files in a temporary folder. Tear-down undoes this from the top: the
// manager goes before the base fixture, and the file system goes last.
class ComputeAndVariantFileTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        StartObjectModel({&RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram, &Velka::RegisterClass_Material,
                          &RegisterClass_ComputeShader, &RegisterClass_ShaderVariantCollection});
        Object::CallInitializeClass();
        // A file system that already exists is left for its owner; the flag makes TearDown destroy
        // only one created here.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        DestroyPersistentManager();
        ShaderRuntimeTest::TearDown();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    std::string Write(const SerializeByteArray& bytes, const std::string& name) { return WriteShaderTestFile(m_Folder, bytes, name); }
    template<class T>
    T* Load(const std::string& path, SInt64 localID)
    {
        return LoadShaderTestObject<T>(path, localID);
    }
    // Searching backwards from position 0 can match only at the start of the line, so a prefix
    // found further in is not counted.
    int CountLines(const char* prefix) const
    {
        const std::vector<std::string> lines = m_Device.Lines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    TemporaryFolder m_Folder{"velka-compute"};
    bool m_CreatedFileSystem = false;
};

TEST_F(ComputeAndVariantFileTest, ComputeShadersWakeWithTheRunningDevicesVariant)
{
    // Set before the first load, because the shader picks its variant while it wakes.
    m_Device.SetRenderer(static_cast<GfxDeviceRenderer>(17));
    // Counts across the passes so that each written file gets its own name: a pass without type
    // trees writes one file, a pass with them two, giving compute0 to compute5.
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big endian" : "little endian") + (typeTrees ? ", type trees" : ""));
            SerializeByteArray bytes;
            WriteComputeShaderFile(bytes, bigEndian, typeTrees);
            ComputeShader* shader = Load<ComputeShader>(Write(bytes, "compute" + std::to_string(file++)), 1);
            ASSERT_NE(shader, nullptr);
            EXPECT_STREQ(shader->GetName(), "Fixtures/Compute");
            ASSERT_EQ(shader->GetVariants().size(), 5u);
            EXPECT_TRUE(shader->GetVariants()[0].resourcesResolved);
            EXPECT_EQ(shader->GetVariants()[0].kernels[0].inBuffers[0].counter.offset, 4);
            // The file holds five variants, and a kernel count of 1 shows that waking found one
            // that suits the device.
            EXPECT_EQ(shader->GetKernelCount(), 1) << "woken for level 13";
            EXPECT_EQ(shader->FindKernel(Corvex::PropertyNameToIndex("CSMain")), 0);
            const dynamic_array<uint8_t>& code = shader->GetVariants()[1].kernels[0].code;
            EXPECT_EQ(std::string(code.begin(), code.end()), kFixtureComputeKernelGLSL);
            // The old layout is tried only with type trees: the tree is what tells the reader that
            // the field is absent. Without one the bytes would be taken in the current layout.
            if (!typeTrees)
                continue;
            bytes.clear();
            WriteOldComputeShaderFile(bytes, bigEndian, true);
            // The old file keeps its shader under local ID 2, the current one under 1.
            ComputeShader* old = Load<ComputeShader>(Write(bytes, "compute" + std::to_string(file++)), 2);
            ASSERT_NE(old, nullptr);
            ASSERT_EQ(old->GetVariants().size(), 5u);
            for (const ComputeShaderVariant& v : old->GetVariants())
                EXPECT_FALSE(v.resourcesResolved);
            // The last variant still reads its renderer correctly, so the absent field has not
            // shifted the data that follows it.
            EXPECT_EQ(old->GetVariants()[4].targetRenderer, 11);
            EXPECT_EQ(old->GetKernelCount(), 1);
        }
}

TEST_F(ComputeAndVariantFileTest, CollectionsListTheirShadersAndWarmThemFromTheFile)
{
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big endian" : "little endian") + (typeTrees ? ", type trees" : ""));
            SerializeByteArray bytes;
            WriteShaderVariantCollectionFile(bytes, bigEndian, typeTrees);
            const std::string path = Write(bytes, "variants" + std::to_string(file++));
            // Object 3 is a collection without shaders, which has to load as empty rather than
            // fail.
            ShaderVariantCollection* empty = Load<ShaderVariantCollection>(path, 3);
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->GetShaderCount(), 0);
            ShaderVariantCollection* collection = Load<ShaderVariantCollection>(path, 2);
            ASSERT_NE(collection, nullptr);
            EXPECT_EQ(collection->GetShaderCount(), 2);
            EXPECT_EQ(collection->GetVariantCount(), 4);
            EXPECT_FALSE(collection->IsWarmedUp());
            // The shaders are not loaded yet: the warm-up reads them.
            m_Device.ClearLog();
            ConsoleCapture console;
            collection->WarmUp();
            console.Finish();
            // One draw for each of the four variants counted above. The log was cleared just
            // before the warm-up, so nothing from loading is included.
            EXPECT_EQ(CountLines("DrawChunk"), 4);
            // Asks for the shader under its own local ID in the same file; the collection must
            // recognise this object as the one it lists.
            Shader* unlit = Load<Shader>(path, 10);
            ASSERT_NE(unlit, nullptr);
            ShaderKeywordSet fog;
            fog.Enable(ShaderKeywordMap::GetOrCreateIndex("FOG_EXP2"));
            // The listing is per pass and keyword set: pass 0 is listed with fog and with no
            // keywords, while the same fog set under pass 1 is not.
            EXPECT_TRUE(collection->ContainsVariant(unlit, 0, fog));
            EXPECT_TRUE(collection->ContainsVariant(unlit, 0, ShaderKeywordSet()));
            EXPECT_FALSE(collection->ContainsVariant(unlit, 1, fog));
        }
}
} // namespace ShaderTest
