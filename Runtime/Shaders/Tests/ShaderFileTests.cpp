// Shader assets read from serialized files through the persistent manager:
// shaders that name each other through the script mapper of their file
// (woken before them, not yet installed) resolve their
// fallbacks, borrowed passes and dependencies as they load, in both byte
// orders with and without type trees, and the built-in resource file gives
// the error and the clear shader, and the cube filter's two by name through
// the mapper that names the file's shaders.
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderFileTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace ShaderTest
{
// Each test writes serialized bytes into a temporary folder, lets the persistent manager read them
// back and compares the loaded objects with expected names, texts and addresses. Shaders are
// reached in two ways: by name through a script mapper loaded as object 1 of its file, or through
// the resource manager started on a remapped library path. The fixture holds the process-wide
// state for both, so set-up and tear-down bracket every test with a fresh persistent manager.
// Tests that use the built-in file set the path remap before anything is loaded from it.
class ShaderFileTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // Remembers whether the file system was made here, so that tear-down destroys it only then
        // and leaves one that was already running to its owner.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        // A fatal failure here skips the test body, but gtest still runs TearDown, so the managers
        // made above are taken down either way.
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // Slot 4 is where GetScriptMapper looks first: the linked shader test clears it and sees
        // the answer change from the installed mapper to the loaded one. Clearing it here as well
        // covers a test that stopped before its own clearing line.
        SetManagerPtrInContext(4, nullptr);
        // The error shader may have come from the built-in resource file, so it goes while the
        // resource and persistent managers still exist.
        Shader::CleanupErrorShader();
        CleanupBuiltinResourceManager();
        DestroyPersistentManager();
        ShaderRuntimeTest::TearDown();
        // Last of all, after the managers and the base fixture have finished with files.
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    std::string Write(const SerializeByteArray& bytes, const std::string& name) { return WriteShaderTestFile(m_Folder, bytes, name); }
    // Null stands both for no object at that id and for an object of another class, so callers
    // assert the result before they use it.
    template<class T>
    T* Load(const std::string& path, SInt64 localID)
    {
        return LoadShaderTestObject<T>(path, localID);
    }

    // As a member it is made before SetUp and destroyed after TearDown, so the files outlast the
    // persistent manager that reads them.
    TemporaryFolder m_Folder{"velka-shaders"};
    bool m_CreatedFileSystem = false;
};

// Runs four rounds, one for each pairing of byte order and type trees. A round has to end with no
// mapper left to find, or the next one's lookups could be answered by shaders from the file before
// it.
TEST_F(ShaderFileTest, LinkedShadersResolveThroughTheMapperAsTheyLoad)
{
    // Gives the rounds the names shaders0 to shaders3. Objects are looked up by path and local id,
    // so a path used twice could lead back to the earlier round's objects.
    int file = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big endian" : "little endian") + (typeTrees ? ", type trees" : ""));
            SerializeByteArray bytes;
            WriteShaderAssetFile(bytes, bigEndian, typeTrees);
            const std::string path = Write(bytes, "shaders" + std::to_string(file++));
            // The file's mapper wakes before the shaders it names, which
            // find each other through it before anything installs it.
            ConsoleCapture console;
            // The console capture must already be running, because the messages searched for at
            // the end of the round would be printed while this load brings the shaders in.
            auto* mapper = Load<ScriptMapper>(path, 1);
            ASSERT_NE(mapper, nullptr);
            EXPECT_EQ(GetScriptMapper(), mapper);
            EXPECT_NE(mapper->FindShader(VelkaStr("Fixtures/Minimal")), nullptr);

            Shader* unlit = mapper->FindShader(VelkaStr("Fixtures/Unlit"));
            ASSERT_NE(unlit, nullptr);
            EXPECT_TRUE(unlit->IsSupported());
            EXPECT_STREQ(unlit->GetName(), "Fixtures/Unlit");
            ASSERT_EQ(unlit->GetParsedShader()->subShaders.size(), 1u);
            // The address is kept for the borrowing check below, which compares identity and not
            // contents. The size assertion before it is what makes index 0 valid.
            const Corvex::Pass* unlitPass = unlit->GetParsedShader()->subShaders[0]->passes[0];

            // The fallback's sub-shader is appended after the shader's own.
            Shader* fallsBack = mapper->FindShader(VelkaStr("Fixtures/FallsBack"));
            ASSERT_NE(fallsBack, nullptr);
            EXPECT_TRUE(fallsBack->IsSupported());
            // One of its own plus one from the fallback makes 2; a count of 1 would mean the
            // fallback was not resolved.
            EXPECT_EQ(fallsBack->GetParsedShader()->subShaders.size(), 2u);

            // The borrowed pass is the one the other shader owns.
            Shader* borrows = mapper->FindShader(VelkaStr("Fixtures/Borrows"));
            ASSERT_NE(borrows, nullptr);
            EXPECT_TRUE(borrows->IsSupported());
            ASSERT_EQ(borrows->GetParsedShader()->subShaders.size(), 1u);
            ASSERT_EQ(borrows->GetParsedShader()->subShaders[0]->passes.size(), 1u);
            // Two sub-shaders now hold the same pass address, so the pass has to be freed once,
            // through its owner, and not again through the borrower.
            EXPECT_EQ(borrows->GetParsedShader()->subShaders[0]->passes[0], unlitPass);

            Shader* depends = mapper->FindShader(VelkaStr("Fixtures/Depends"));
            ASSERT_NE(depends, nullptr);
            // The dependency must be the very object that the mapper gives for the name, not a
            // second copy of the shader.
            EXPECT_EQ(depends->GetDependency(VelkaStr("BaseMapShader")), unlit);

            // A fallback to its own name is dropped and the shader keeps its own.
            Shader* self = mapper->FindShader(VelkaStr("Fixtures/Self"));
            ASSERT_NE(self, nullptr);
            EXPECT_TRUE(self->IsSupported());
            // Had the shader been taken as its own fallback, its sub-shader would be appended to
            // itself and the count would be 2.
            EXPECT_EQ(self->GetParsedShader()->subShaders.size(), 1u);

            // The baked shader is not in the mapper; its fallback comes from
            // its stored list.
            EXPECT_EQ(mapper->FindShader(VelkaStr("Fixtures/Baked")), nullptr);
            // Reached by its local id, since a lookup by name has just been shown to give null.
            Shader* baked = Load<Shader>(path, 15);
            ASSERT_NE(baked, nullptr);
            EXPECT_TRUE(baked->IsBaked());
            ASSERT_EQ(baked->GetDependencies().size(), 1u);
            // The stored list holds references, so the comparison is by instance id and not by
            // address.
            EXPECT_EQ(baked->GetDependencies()[0].GetInstanceID(), unlit->GetInstanceID());
            EXPECT_TRUE(baked->IsSupported());
            EXPECT_EQ(baked->GetParsedShader()->subShaders.size(), 1u);

            const std::string printed = console.Finish();
            // The checks above see only the end state. These two look for a lookup that failed or
            // a shader that was refused at any moment of the load, even if a later step put it
            // right.
            EXPECT_EQ(printed.find("Fixtures/Unlit' not found"), std::string::npos) << printed;
            EXPECT_EQ(printed.find("Unsupported: 'Fixtures/Borrows'"), std::string::npos) << printed;
            // An installed mapper wins; a destroyed one answers no more.
            ScriptMapper* installed = MakeMapper();
            EXPECT_EQ(GetScriptMapper(), installed);
            SetManagerPtrInContext(4, nullptr);
            // With the slot empty the loaded mapper answers again, which shows that the installed
            // one only hid it and did not replace it.
            EXPECT_EQ(GetScriptMapper(), mapper);
            DeleteObjectUnlocked(mapper);
            // A pointer kept past the deletion would dangle here and would also be what the next
            // round's shaders search.
            EXPECT_EQ(GetScriptMapper(), nullptr);
            GetPersistentManager().UnloadStream(path.c_str());
        }
}

TEST_F(ShaderFileTest, BuiltinResourceFileGivesTheErrorAndTheClearShader)
{
    SerializeByteArray bytes;
    WriteBuiltinShaderResourceFile(bytes, true, false);
    const std::string path = Write(bytes, "velka default resources");
    // The remap sends the library path to the file in the test's folder. It has to stand before
    // the resource manager starts, which looks for its file under the library path.
    GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
    InitializeBuiltinResources();
    // Started after the initialisation, so the empty list expected at the end speaks for the two
    // shader lookups only.
    LogCapture log;
    Shader* error = Shader::GetErrorShader();
    ASSERT_NE(error, nullptr);
    // The file's shader, not the embedded text.
    EXPECT_EQ(error->GetScriptText(), VelkaStr(GlcoreShaderText("Hidden/InternalErrorShader", "", "Fallback Off\n").c_str()));
    EXPECT_STREQ(error->GetName(), "Hidden/InternalErrorShader");
    // The parsed form is compared by address: the shader from the file and the Corvex layer's
    // error shader must share one object.
    EXPECT_EQ(error->GetParsedShader(), Corvex::GetErrorIntShader());
    ASSERT_EQ(error->GetParsedShader()->subShaders.size(), 1u);
    Shader* clear = Shader::GetClearShader();
    ASSERT_NE(clear, nullptr);
    EXPECT_STREQ(clear->GetName(), "Hidden/InternalClear");
    EXPECT_TRUE(clear->IsSupported());
    // Comparing with an empty list instead of a count makes a failure print the messages
    // themselves.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});
}

TEST_F(ShaderFileTest, BuiltinResourceFileGivesTheDefaultSpriteMaterial)
{
    for (bool bigEndian : {false, true})
    {
        SerializeByteArray bytes;
        // The two flags run against each other, so two rounds cover big endian without type trees
        // and little endian with them.
        WriteBuiltinShaderResourceFile(bytes, bigEndian, !bigEndian);
        const std::string path = Write(bytes, bigEndian ? "velka default resources big" : "velka default resources");
        // Both rounds remap the same library path; the second call has to take the place of the
        // first for the little endian file to be the one read.
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        LogCapture log;
        // The cast turns a resource of another class into null, so the one assertion covers both
        // that and a name that was not found.
        auto* material = dynamic_cast<Velka::Material*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Material), "Sprites-Default.mat"));
        ASSERT_NE(material, nullptr) << bigEndian;
        Shader* shader = material->GetShader();
        ASSERT_NE(shader, nullptr) << bigEndian;
        EXPECT_STREQ(shader->GetName(), "Sprites/Default");
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_TRUE(material->HasProperty(Corvex::FastPropertyName("_MainTex")));
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});
        // The next round starts the resource manager anew, so this one goes first, and before its
        // file is unloaded. After the last round TearDown calls the same cleanup again, so it has
        // to accept that nothing is left.
        CleanupBuiltinResourceManager();
        GetPersistentManager().UnloadStream(path.c_str());
    }
}

// Uses two files: one holds the shaders, the other only a mapper whose entries point into the
// first. Loading the mapper therefore depends on the remap, while the resource manager is not
// started at all.
TEST_F(ShaderFileTest, ResourceMapperNamesTheCubeFilterShadersOfTheBuiltinResourceFile)
{
    SerializeByteArray resources;
    WriteBuiltinShaderResourceFile(resources, false, true);
    GetPersistentManager().SetPathRemap("library/velka default resources", Write(resources, "velka default resources").c_str());
    SerializedFileDescription description;
    AddResourceShaderMapper(description, 1);
    SerializeByteArray bytes;
    WriteSerializedFile(description, bytes);
    auto* mapper = Load<ScriptMapper>(Write(bytes, "globalgamemanagers"), 1);
    ASSERT_NE(mapper, nullptr);
    // Building each pair turns its name into a plain character pointer, which lets names of
    // different lengths share one list. The text beside it is the source the loaded shader must
    // carry unchanged.
    for (const auto& [name, text] : {std::pair{"Hidden/CubeBlur", CubeBlurShaderText()}, std::pair{"Hidden/CubeCopy", CubeCopyShaderText()},
                                     std::pair{"Hidden/Internal-PrePassCollectShadows", ScreenSpaceShadowCollectShaderText()},
                                     std::pair{"Hidden/Internal-DeferredReflections", DeferredReflectionsShaderText()},
                                     std::pair{"Hidden/Internal-DeferredShading", DeferredShadingShaderText()},
                                     std::pair{"Hidden/Internal-PrePassLighting", PrePassLightingShaderText()}})
    {
        Shader* shader = mapper->FindShader(VelkaStr(name));
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_STREQ(shader->GetName(), name);
        EXPECT_EQ(shader->GetScriptText(), VelkaStr(text.c_str())) << name;
        EXPECT_TRUE(shader->IsSupported()) << name;
    }
    // The deferred loops' lighting shaders: a light pass and a second one,
    // each with its own programs.
    for (const char* name : {"Hidden/Internal-DeferredShading", "Hidden/Internal-PrePassLighting"})
    {
        Shader* shader = mapper->FindShader(VelkaStr(name));
        ASSERT_NE(shader, nullptr) << name;
        ASSERT_NE(shader->GetParsedShader(), nullptr) << name;
        // The active sub-shader is asked for only after the parsed shader is known to exist.
        const Corvex::SubShader& sub = shader->GetParsedShader()->GetActiveSubShader();
        ASSERT_EQ(sub.passes.size(), 2u) << name;
        for (const Corvex::Pass* pass : sub.passes)
        {
            // A pass may be parsed with no program at all, so each stage is asked for separately
            // in both passes.
            EXPECT_NE(pass->GetProgram(kShaderVertex), nullptr) << name;
            EXPECT_NE(pass->GetProgram(kShaderFragment), nullptr) << name;
            EXPECT_FALSE(pass->IsBroken()) << name;
        }
    }
}
TEST_F(ShaderFileTest, TheBuiltinResourcesHoldTheTerrainShaderFamiliesLinkedByTheirDependencies)
{
    SerializeByteArray resources;
    WriteBuiltinShaderResourceFile(resources, false, true);
    GetPersistentManager().SetPathRemap("library/velka default resources", Write(resources, "velka default resources").c_str());
    SerializedFileDescription description;
    AddBuiltinShaderMapper(description, 1);
    SerializeByteArray bytes;
    WriteSerializedFile(description, bytes);
    auto* mapper = Load<ScriptMapper>(Write(bytes, "globalgamemanagers"), 1);
    ASSERT_NE(mapper, nullptr);
    // A family has three shaders: a first pass, an add pass and a base map. Only the first pass
    // shader is asked for dependencies, and they must lead to the same objects the mapper gives by
    // name.
    for (const TerrainShaderNames& family : kTerrainShaderFamilies)
    {
        SCOPED_TRACE(family.firstPass);
        Shader* first = mapper->FindShader(VelkaStr(family.firstPass));
        Shader* add = mapper->FindShader(VelkaStr(family.addPass));
        Shader* base = mapper->FindShader(VelkaStr(family.basemap));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(add, nullptr);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(first->GetDependency(VelkaStr("AddPassShader")), add);
        EXPECT_EQ(first->GetDependency(VelkaStr("BaseMapShader")), base);
        for (Shader* shader : {first, add, base})
        {
            EXPECT_TRUE(shader->IsSupported()) << shader->GetName();
            ASSERT_NE(shader->GetParsedShader(), nullptr);
            const Corvex::SubShader& sub = shader->GetParsedShader()->GetActiveSubShader();
            ASSERT_EQ(sub.passes.size(), 1u) << shader->GetName();
            EXPECT_NE(sub.passes[0]->GetProgram(kShaderVertex), nullptr) << shader->GetName();
            EXPECT_NE(sub.passes[0]->GetProgram(kShaderFragment), nullptr) << shader->GetName();
        }
        // The flag picks the variant of the splat text: false for the first pass, true for the add
        // pass.
        EXPECT_EQ(first->GetScriptText(), VelkaStr(TerrainSplatShaderText(family, false).c_str()));
        EXPECT_EQ(add->GetScriptText(), VelkaStr(TerrainSplatShaderText(family, true).c_str()));
        // The four-layer tag on both splat shaders, and the add pass drawn after the first.
        for (Shader* shader : {first, add})
        {
            Velka::Material* material = Velka::Material::CreateMaterial(shader, 0);
            EXPECT_EQ(material->GetTag(VelkaStr("SplatCount"), false, VelkaStr("")), VelkaStr("4"));
            // Lower queues draw earlier, so 1900 against 1901 puts the add pass directly behind
            // the first.
            EXPECT_EQ(material->GetActualRenderQueue(), shader == first ? 1900 : 1901);
            // Counted from zero, _Splat3 is the fourth layer, in step with the tag's 4.
            EXPECT_TRUE(material->HasProperty(Corvex::FastPropertyName("_Splat3")));
            EXPECT_TRUE(material->HasProperty(Corvex::FastPropertyName("_Control")));
        }
    }
}
} // namespace ShaderTest
