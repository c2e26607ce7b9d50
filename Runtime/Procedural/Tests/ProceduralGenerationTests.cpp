// Generation of procedural snapshots with the worker's own steps: a whole
// generation through linking, input values, output selection and the
// layer's engine, an image input whose texture is missing arriving red at
// the scripted engine, and the conversions of fetched pixels into the grey
// and 16-bit forms the engine asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Runtime/Procedural/ProceduralGeneration.h"
#include "Runtime/Procedural/Tests/ProceduralTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Drives procedural materials through the system's job steps and checks what reaches the texture,
// the engine handle, the pending count and the log. The fixture starts the system with those steps
// and keeps one package data object that its materials share; MakeMaterial ties a material, its
// image input and its output texture together. A test then rebuilds or queues a generation, waits
// where work may still be queued, and reads the results through TextureOf. A scripted engine,
// where a test needs one, is set before the rebuild so that the generation meets it. The
// conversion test at the end uses neither the fixture nor the system.
class ProceduralGenerationTest : public ProceduralTest
{
protected:
    void SetUp() override
    {
        ProceduralTest::SetUp();
        CreateSubstanceSystem(ProceduralJobSteps());
        const std::vector<uint8_t> bytes = WriteSubstancePackage(SampleSubstancePackage());
        m_Package = CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create());
        m_Package->m_PackageData.assign(bytes.begin(), bytes.end());
    }
    void TearDown() override
    {
        // Materials and textures go first, while the system they were generated with still exists.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroySubstanceSystem();
        // Clears whatever engine a test has set, so that the next test does not inherit it.
        SetScriptedSubstanceEngine(nullptr);
        m_Package.Reset(nullptr);
        ProceduralTest::TearDown();
    }
    // A readable material of "Bricks" with the "Pattern" image input and one RGBA32 output for 0x202.
    ProceduralMaterial* MakeMaterial(int patternTexture)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetName("Bricks");
        SubstanceInput pattern;
        pattern.name = "Pattern";
        pattern.type = 8;
        pattern.internalType = kSubstanceInputImage;
        pattern.internalIdentifier = 0x104;
        // Names the output this input affects. The value has to match the upper half of the
        // output's UID below, or a change of the input would not point at that output.
        pattern.alteredTexturesUID = {0x202};
        material->SetStoredData("Bricks", kProceduralReadable, kProceduralLoadGenerate, {pattern}, Hash128());
        ProceduralMaterialData& data = material->GetData();
        data.materialID = material->GetInstanceID();
        data.packageData = m_Package;
        // Entry 0 belongs to the single image input above. The value is an instance ID, and 0
        // stands for no texture.
        data.textureInputs.emplace_back().texture = patternTexture;
        auto* texture =
            static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
        ProceduralOutput output;
        output.format = 1;
        // The output's identifier sits in the upper 32 bits: 0x202 becomes 0x0000020200000000,
        // with the lower half left zero.
        output.substanceTextureUID = uint64_t(0x202) << 32;
        texture->SetStoredOutput(output);
        texture->SetSubstanceMaterial(material);
        texture->ComputeFormat();
        // Read back after ComputeFormat, so that the record handed to the material carries the
        // computed format and not just the stored fields. The texture's instance ID is then added
        // to this copy, which is how TextureOf finds the texture later.
        output = texture->GetOutput();
        output.texture = texture->GetInstanceID();
        data.outputs.push_back(output);
        m_Objects.push_back(material);
        m_Objects.push_back(texture);
        return material;
    }
    // Resolves the first output's instance ID to the object, so the material must have at least
    // one output.
    ProceduralTexture* TextureOf(ProceduralMaterial* material) { return PPtr<ProceduralTexture>(material->GetData().outputs[0].texture); }

    CountedRef<SubstancePackageData> m_Package;
    std::vector<Object*> m_Objects;
};

TEST_F(ProceduralGenerationTest, AGenerationDeliversTheStoredOutputThroughTheEngine)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    ProceduralMaterial* material = MakeMaterial(0);
    material->RebuildTexturesImmediately();
    // Drains work that is still queued behind the rebuild's own request before the state is read.
    system.WaitForAll();
    EXPECT_EQ(material->GetPendingCount(), 0);
    EXPECT_FALSE(material->IsBroken());
    ASSERT_NE(material->GetEngineHandle(), nullptr);
    ProceduralTexture* texture = TextureOf(material);
    ASSERT_TRUE(texture->HasBeenGenerated());
    // The sample's solid (10, 20, 30, 40), kept readable; a grey alpha source
    // (the default) takes alpha from the red channel.
    const std::vector<uint8_t>& pixels = texture->GetBakedData();
    // Room for 8 x 8 pixels of four bytes, 256 in total. More bytes are accepted, as the loop
    // below looks at the first 64 pixels only.
    ASSERT_GE(pixels.size(), 8u * 8u * 4u);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i * 4, pixels.begin() + i * 4 + 4), (std::vector<uint8_t>{10, 20, 30, 10})) << i;
    // The image input was asked for and recorded as a user of the handle.
    const std::set<int>* users = system.GetHandleUsers(material->GetEngineHandle());
    // Must stop here on null, because the next line dereferences the set. The material counts as a
    // user although its input was given texture 0.
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->count(material->GetInstanceID()), 1u);
}

TEST_F(ProceduralGenerationTest, AMissingImageInputArrivesRed)
{
    ScriptedSubstanceEngine engine;
    // Stands in for the computation: it fills the output with the first pixel of the first input
    // that has image data, so the colour of the output reveals what the engine was handed. It
    // returns false if no input brought pixels.
    engine.computeOutput = [](uint32_t, int, int, const std::vector<SubstanceScriptInput>& inputs, std::vector<uint8_t>& rgba) {
        for (const SubstanceScriptInput& input : inputs)
        {
            if (input.image == nullptr || input.image->buffer == nullptr)
                continue;
            // The bound i + 4 <= size keeps the copy inside the buffer even if its size were not a
            // multiple of four.
            for (size_t i = 0; i + 4 <= rgba.size(); i += 4)
                std::memcpy(&rgba[i], input.image->buffer, 4);
            return true;
        }
        return false;
    };
    SetScriptedSubstanceEngine(&engine);
    // An instance ID with no texture behind it, unlike the 0 of the other tests: the input names a
    // texture that cannot be found.
    ProceduralMaterial* material = MakeMaterial(987654);
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    EXPECT_EQ(material->GetPendingCount(), 0);
    const std::vector<uint8_t>& pixels = TextureOf(material)->GetBakedData();
    ASSERT_GE(pixels.size(), 4u);
    // Opaque red. Alpha reads 255 whether it is the input's own or taken from the red channel, as
    // in the test above.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(ProceduralGenerationTest, BudgetReportsRaiseTheActiveBudgetToNoLimit)
{
    ScriptedSubstanceEngine engine;
    // Casting before the shift matters: shifting a plain 32-bit int by 40 is undefined. The result
    // is 1,099,511,627,776 bytes, which makes the engine's memory demand exceed the limited
    // budgets.
    engine.extraMemory = size_t(1) << 40;
    SetScriptedSubstanceEngine(&engine);
    ProceduralMaterial* material = MakeMaterial(0);
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    ASSERT_NE(material->GetEngineHandle(), nullptr);
    // The level is kept with the linked data, so it can still be read after the active budget has
    // given way to the idle one.
    EXPECT_EQ(material->GetData().linkedSubstance->budgetLevel, 3);
    SubstanceHardResources block;
    // Asks the engine handle itself which budget it holds, as the level above does not show what
    // was last applied. The block is worth reading only if the call returned 0.
    ASSERT_EQ(substanceHandleGetHardResources(material->GetEngineHandle(), &block), 0u);
    // The idle budget queued after the link came last: cache size 4, one byte.
    EXPECT_EQ(block.memoryBudget, 1u);
    // Neither the raised budget nor the later idle one may cost the output or leave a request
    // open.
    EXPECT_TRUE(TextureOf(material)->HasBeenGenerated());
    EXPECT_EQ(material->GetPendingCount(), 0);
}

TEST_F(ProceduralGenerationTest, AnEngineFailingEveryCallStillEndsEachRequest)
{
    ScriptedSubstanceEngine engine;
    // Makes these four calls fail with code 13, the number that the error messages below have to
    // repeat.
    for (SubstanceCall call :
         {SubstanceCall::SetInput, SubstanceCall::SelectOutputs, SubstanceCall::Start, SubstanceCall::SetHardResources})
        engine.failures.push_back({call, 0, 13});
    SetScriptedSubstanceEngine(&engine);
    ProceduralMaterial* material = MakeMaterial(0);
    // Created before the rebuilds, so that it is listening when their errors are logged.
    LogCapture log;
    material->RebuildTexturesImmediately();
    // The second rebuild shows that a failed generation does not block the next one: both requests
    // have to be gone from the pending count.
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    EXPECT_EQ(material->GetPendingCount(), 0);
    EXPECT_FALSE(TextureOf(material)->HasBeenGenerated());
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    // The messages are searched for one by one, so their order, repeats and other errors do not
    // matter. "Bricks" is the name MakeMaterial gave the material.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed to start substance computation Material(Bricks) Error Code (13)"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed to apply substance texture outputs Material(Bricks) Error Code (13)"),
              errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed to set substance memory budget"), errors.end());
}

TEST_F(ProceduralGenerationTest, ReloadAllUploadsGeneratedAndBakedTexturesAgain)
{
    ProceduralMaterial* generated = MakeMaterial(0);
    generated->RebuildTexturesImmediately();
    ASSERT_TRUE(TextureOf(generated)->HasBeenGenerated());

    ProceduralMaterial* baked = MakeMaterial(0);
    // MakeMaterial sets the generate behaviour; this material has to take the baked path instead.
    baked->SetLoadingBehavior(kProceduralLoadBaked);
    ProceduralTexture* bakedTexture = TextureOf(baked);
    // 4 x 4 pixels of four bytes make the 64 bytes given here.
    bakedTexture->SetBakedData(TextureParameters{4, 4, 1, kTexFormatRGBA32}, std::vector<uint8_t>(64, 0x5A));
    ASSERT_TRUE(bakedTexture->UploadBaked());
    // An upload frees the bytes; this texture has no file to read them from again.
    bakedTexture->SetBakedData(TextureParameters{4, 4, 1, kTexFormatRGBA32}, std::vector<uint8_t>(64, 0x5A));
    baked->SetStoredFields(PPtr<SubstanceArchive>(), {PPtr<ProceduralTexture>(bakedTexture->GetInstanceID())}, 9, 9, true);
    generated->SetStoredFields(PPtr<SubstanceArchive>(), {PPtr<ProceduralTexture>(TextureOf(generated)->GetInstanceID())}, 9, 9, true);

    // Forgets the uploads made while setting up. The baked texture has already been uploaded once,
    // so without this the count of exactly one per texture below would not hold.
    m_Device.ClearLog();
    ProceduralMaterial::ReloadAll(true, true);
    // No wait comes between the reload and these checks: the requests must have ended by the time
    // ReloadAll returns.
    EXPECT_EQ(generated->GetPendingCount(), 0);
    EXPECT_EQ(baked->GetPendingCount(), 0);
    for (ProceduralTexture* texture : {TextureOf(generated), bakedTexture})
    {
        EXPECT_EQ(Uploads(texture->GetTextureID()).size(), 1u) << texture->GetInstanceID();
        EXPECT_NE(texture->GetLastUpload().width, 0);
    }
    // Tells the two paths apart: the baked texture is back from its bytes, the other one from a
    // generation.
    EXPECT_EQ(bakedTexture->GetOutput().uploadState, kProceduralUploadBaked);
    EXPECT_TRUE(TextureOf(generated)->HasBeenGenerated());
}

TEST_F(ProceduralGenerationTest, ARefusedPackageEndsEveryRequestOfItsMaterial)
{
    const std::vector<uint8_t> foreign = ForeignSubstancePackageBytes(3, 256);
    // Replaces the bytes inside the shared package data, so the material made next refers to the
    // foreign package without further changes.
    m_Package->m_PackageData.assign(foreign.begin(), foreign.end());
    ProceduralMaterial* material = MakeMaterial(0);
    // The wake-up's request, then rebuilds of the broken material: each waits
    // for its own request only, and every one ends.
    material->AddPendingRequest();
    // Queued directly, without a rebuild call, which is why the request was counted by hand just
    // before. The failing generation must take it off again.
    GetSubstanceSystem()->QueueGeneration(*material, false);
    GetSubstanceSystem()->WaitForAll();
    EXPECT_TRUE(material->IsBroken());
    // The rebuilds below start from a count of zero, otherwise their own balance could not be
    // judged.
    ASSERT_EQ(material->GetPendingCount(), 0);
    // No WaitForAll follows these calls, so the count must be back at zero when they return.
    material->RebuildTexturesImmediately();
    material->RebuildTexturesImmediately();
    EXPECT_EQ(material->GetPendingCount(), 0);
    EXPECT_FALSE(TextureOf(material)->HasBeenGenerated());
}

TEST_F(ProceduralGenerationTest, ATextureThatWakesItsMaterialIsGeneratedInItsOwnFormat)
{
    // As a scene load wakes them: the texture's wake-up wakes the material
    // before the texture has computed its format or shown the placeholder.
    ProceduralMaterial* material = MakeMaterial(0);
    // Takes away the readable flag MakeMaterial set and leaves the other flags as they are.
    material->GetData().m_Flags &= ~uint32_t(kProceduralReadable);
    // No input names the output: only its missing data selects it.
    material->GetData().m_Inputs[0].alteredTexturesUID.clear();
    ProceduralTexture* texture = TextureOf(material);
    ProceduralOutput stored = texture->GetOutput();
    // MakeMaterial has already run ComputeFormat for format 1. Writing format 0 and clearing
    // textureFormat puts the texture back into the state before that step.
    stored.format = 0; // DXT5
    stored.textureFormat = 0;
    stored.texture = texture->GetInstanceID(); // the first step of its wake-up
    texture->SetStoredOutput(stored);
    auto* archive = static_cast<SubstanceArchive*>(Object::Produce(CLASS_ID(SubstanceArchive), 0, kMemBaseObject, kObjectCreationLocked));
    m_Objects.push_back(archive);
    // Gives the archive the same bytes as the fixture's package, so that the material can be set
    // up from stored fields, as after a load.
    archive->SetPackageBytes(m_Package->m_PackageData.data(), m_Package->m_PackageData.size());
    material->SetStoredFields(PPtr<SubstanceArchive>(archive->GetInstanceID()), {PPtr<ProceduralTexture>(texture->GetInstanceID())}, 3, 3,
                              false);
    // The order is the point of the test: the material is set up while textureFormat is still 0,
    // and only then come the placeholder and the format. Computing the format first would hide a
    // format copied too early.
    ASSERT_TRUE(material->SetupTextures(false));
    texture->UploadPlaceholder();
    texture->ComputeFormat();
    material->RebuildTexturesImmediately();
    GetSubstanceSystem()->WaitForAll();
    EXPECT_EQ(material->GetPendingCount(), 0);
    // The placeholder is no data of the output: the first generation selects it.
    ASSERT_TRUE(texture->HasBeenGenerated());
    // A width of 8 is the sample's output size, and DXT5 is what format 0 yields once
    // ComputeFormat has run. Together they show that the last upload is the generated output in
    // the texture's final format.
    EXPECT_EQ(texture->GetLastUpload().width, 8);
    EXPECT_EQ(texture->GetLastUpload().textureFormat, int(kTexFormatDXT5));
}

TEST(ProceduralTextureInputTest, FetchedPixelsConvertToTheRequestedForm)
{
    // Three pixels of three bytes: (10, 20, 30), white, and (0, 0, 1), whose mean is below one and
    // so shows how fractions are treated.
    const uint8_t rgb[] = {10, 20, 30, 255, 255, 255, 0, 0, 1};
    struct Case
    {
        const char* what;
        bool grey, wide;
        std::vector<uint8_t> expected;
    };
    // Spells out 16-bit values low byte first: 5120 is 0x1400 and becomes 0x00, 0x14.
    auto le16 = [](std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> bytes;
        for (uint16_t v : values)
        {
            bytes.push_back(uint8_t(v));
            bytes.push_back(uint8_t(v >> 8));
        }
        return bytes;
    };
    // Grey is the mean of the channels: (10 + 20 + 30) / 3 = 20. Wide grey scales the sum by 256
    // before dividing, so (0, 0, 1) gives 256 / 3 = 85 where 8 bits give 0, and white gives 65280,
    // not 65535. Wide colour multiplies by 257 instead: 10 becomes 2570 and 255 becomes 65535.
    // With neither grey nor wide asked for, the result is empty.
    const Case cases[] = {
        {"grey 8-bit", true, false, {20, 255, 0}},
        {"grey 16-bit", true, true, le16({5120, 65280, 85})},
        {"colour 16-bit", false, true, le16({2570, 5140, 7710, 65535, 65535, 65535, 0, 0, 257})},
        {"colour 8-bit", false, false, {}},
    };
    for (const Case& c : cases)
    {
        // Starts with leftover bytes, so a conversion that appended to the vector or left it
        // untouched would fail, the empty case included.
        std::vector<uint8_t> out = {9, 9};
        ConvertTextureInput(rgb, 3, 3, c.grey, c.wide, out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
}
} // namespace
