// VelkaEngine.ProceduralMaterial and ProceduralTexture on the real runtime:
// descriptions, input queries and changes, visibility, presets, settings,
// a generation with the scripted engine read back through GetPixels32, and
// destroyed objects. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Procedural/Fixtures/ProceduralFileFixtures.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralGeneration.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Fixture for procedural materials driven from C# probe scripts. On top of the scene and the
// recording device it fixes the graphics capabilities and makes sure a Substance system exists.
// The helpers build materials from stored data and call methods of the probe class.
class ProceduralBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are a global, so they are saved here and put back at the end of
        // TearDown. The fixed values keep texture results independent of the machine.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &Velka::RegisterClass_Material,
                    &RegisterClass_Shader, &RegisterClass_SubstanceArchive, &RegisterClass_ProceduralMaterial,
                    &RegisterClass_ProceduralTexture});
        // Created only when there is none, since the system is global and TearDown does not
        // destroy it.
        if (GetSubstanceSystem() == nullptr)
            CreateSubstanceSystem(ProceduralJobSteps());
    }
    void TearDown() override
    {
        // The engine a test installs is local to its body, so the global pointer to it must not
        // remain set.
        SetScriptedSubstanceEngine(nullptr);
        ResetScene();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
    // Builds a material as if its data had been loaded: name, flags, load behaviour and inputs go
    // in through SetStoredData, with an empty hash.
    static ProceduralMaterial* MakeMaterial(const char* name, uint32_t flags, int behavior, std::vector<SubstanceInput> inputs)
    {
        auto* material =
            static_cast<ProceduralMaterial*>(Object::Produce(CLASS_ID(ProceduralMaterial), 0, kMemBaseObject, kObjectCreationLocked));
        material->SetName(name);
        material->SetStoredData(name, flags, behavior, std::move(inputs), Hash128());
        // The data block carries the material's instance ID separately, so it is filled in by hand
        // here.
        material->GetData().materialID = material->GetInstanceID();
        return material;
    }
    std::string Call(const char* method, std::vector<MonoObject*> arguments)
    {
        // The wrappers are copied into an array of untyped pointers, the form the runtime call
        // takes. The array lives until the call has returned.
        std::vector<void*> raw(arguments.begin(), arguments.end());
        return MonoTestRuntime::CallStaticString("ProceduralProbe", method, raw.data());
    }

    GraphicsCaps m_SavedCaps;
    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(ProceduralBindingsTest, ScriptsQueryChangeAndGenerateProceduralMaterials)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("ProceduralBindingsTest.ScriptsQueryChangeAndGenerateProceduralMaterials");
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // Descriptions: one per input in order, with range, enumeration texts and component labels.
    ProceduralMaterial* script = MakeMaterial("Script", 0, kProceduralLoadNothing, SampleScriptInputs());
    // The same wrapper serves the description, the input changes and the preset, so the order of
    // those calls matters: the preset carries the values the changes left behind.
    MonoObject* scriptWrapper = Wrap(*script, "ProceduralMaterial");
    // Entries end in a semicolon. Roughness alone has a range, 0 to 1 with step 0.01; the others
    // report the lowest and highest finite float and a step of 0.
    EXPECT_EQ(Call("Describe", {scriptWrapper}), "$outputsize:$outputsize::2:False:-3.402823E+38:3.402823E+38:0:[]:[];"
                                                 "$randomseed:$randomseed::1:False:-3.402823E+38:3.402823E+38:0:[]:[];"
                                                 "Roughness:Roughness:Surface:1:True:0:1:0.01:[]:[];"
                                                 "Glossy:Glossy::0:False:-3.402823E+38:3.402823E+38:0:[]:[];"
                                                 "Count:Count::1:False:-3.402823E+38:3.402823E+38:0:[]:[];"
                                                 "Tint:Tint::6:False:-3.402823E+38:3.402823E+38:0:[]:[R,G,B,A];"
                                                 "Mode:Mode::7:False:-3.402823E+38:3.402823E+38:0:[One,Two,Four]:[];"
                                                 "Pattern:Pattern::8:False:-3.402823E+38:3.402823E+38:0:[]:[];");

    // Visibility follows the other inputs; a name no input has is visible.
    ProceduralMaterial* visible = MakeMaterial("Visible", 0, kProceduralLoadNothing, SampleScriptInputs());
    // Uses a material of its own, so this answer does not depend on the values held by the script
    // material.
    EXPECT_EQ(Call("Visibility", {Wrap(*visible, "ProceduralMaterial")}), "False|True|True|True|True|False");

    // Changes: clamped floats, colours, enumeration indices (out of range
    // ignored), booleans and vectors; unknown names answer neutral values.
    EXPECT_EQ(Call("Inputs", {scriptWrapper}), "True|False|1|(0.5, 0.25, 0.125, 1)|2|False|(10, 12, 0, 0)|0|-1|True|True|False");
    // Scripts deal in indices, but the input stores the enumeration's value: index 2 of One, Two,
    // Four is kept as 4.
    EXPECT_EQ(script->FindInput("Mode")->value.scalar[0], 4.0f);

    // The preset carries the values over to another material.
    ProceduralMaterial* target = MakeMaterial("Target", 0, kProceduralLoadNothing, SampleScriptInputs());
    // (Except the output size, which a preset never sets.)
    std::string expected = script->GetPreset().c_str();
    // The source's size became 10,12 in the previous step, while the target still has 9,9. The
    // expected preset is therefore the source's text with that one value exchanged.
    const std::string size = "value=\"10,12\"";
    // Fatal, because replace would throw if the text were not found.
    ASSERT_NE(expected.find(size), std::string::npos);
    expected.replace(expected.find(size), size.size(), "value=\"9,9\"");
    EXPECT_EQ(Call("Preset", {scriptWrapper, Wrap(*target, "ProceduralMaterial")}), "1|2|" + expected);

    // Settings: without a linked substance the cache size stays 4; with one
    // 0 becomes budget level 1. Behaviour 3 generates at load; setting it
    // gives 1, clearing it 0.
    ProceduralMaterial* baked = MakeMaterial("Baked", 0, kProceduralLoadBaked, {});
    EXPECT_EQ(Call("Settings", {Wrap(*baked, "ProceduralMaterial")}), "4|42|True|3|False|4|7|True|1|0|False|True|1|2|False");
    ProceduralMaterial* linked = MakeMaterial("Linked", kProceduralAnimated, kProceduralLoadNothing, {});
    // The link is in place before the probe runs, and it is what changes the cache size: the first
    // field reads 0 instead of 4, and the sixth 1 instead of 4.
    linked->GetData().linkedSubstance = CountedRef<LinkedSubstance>::Adopt(LinkedSubstance::Create());
    EXPECT_EQ(Call("Settings", {Wrap(*linked, "ProceduralMaterial")}), "0|42|True|0|False|1|7|True|1|0|True|True|2|2|False");
    // The material was made with the animated flag alone, so the readable state seen here was set
    // by the script.
    EXPECT_TRUE(linked->IsReadable());

    // A generation through the scripted engine: Tint drives the pixels.
    ScriptedSubstanceEngine engine;
    // Paints every whole RGBA pixel with the colour input. Channels are scaled by 255 and cut off,
    // not rounded, so 0.5 gives 127.5 and is stored as 127. Without that input the buffer is left
    // as it came.
    engine.computeOutput = [](uint32_t, int, int, const std::vector<SubstanceScriptInput>& inputs, std::vector<uint8_t>& rgba) {
        for (const SubstanceScriptInput& input : inputs)
            if (input.uid == 0x103)
                for (size_t i = 0; i + 4 <= rgba.size(); i += 4)
                    for (int c = 0; c < 4; ++c)
                        rgba[i + size_t(c)] = uint8_t(input.floats[c] * 255.0f);
        return true;
    };
    // The system keeps the engine's address, so the local must outlive any generation that uses
    // it.
    SetScriptedSubstanceEngine(&engine);
    const std::vector<uint8_t> bytes = WriteSubstancePackage(SampleSubstancePackage());
    // The graph's own inputs: "Mode" is no input of the package.
    std::vector<SubstanceInput> bricksInputs = SampleBricksInputs();
    // Relies on "Mode" being the last of the sample inputs.
    bricksInputs.pop_back();
    ProceduralMaterial* bricks = MakeMaterial("Bricks", kProceduralReadable, kProceduralLoadGenerate, bricksInputs);
    CountedRef<SubstancePackageData> package = CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create());
    package->m_PackageData.assign(bytes.begin(), bytes.end());
    bricks->GetData().packageData = package;
    bricks->GetData().textureInputs.emplace_back();
    auto* texture = static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
    texture->SetName("Diffuse");
    ProceduralOutput output;
    output.type = 1;
    output.format = 1;
    output.alphaSource = 0;
    // The output's number sits in the upper 32 bits. The cast comes first because shifting a
    // 32-bit value by 32 is undefined.
    output.substanceTextureUID = uint64_t(0x202) << 32;
    texture->SetStoredOutput(output);
    texture->SetSubstanceMaterial(bricks);
    texture->ComputeFormat();
    // The output is read back after ComputeFormat, so the copy given to the material holds what
    // the texture worked out. The texture's instance ID is added before the copy is stored, which
    // ties the entry to this object.
    output = texture->GetOutput();
    output.texture = texture->GetInstanceID();
    bricks->GetData().outputs.push_back(output);
    // Material and texture now refer to each other: the texture got its material above, and the
    // material lists the texture by instance ID.
    bricks->SetStoredFields(PPtr<SubstanceArchive>(), {PPtr<ProceduralTexture>(texture->GetInstanceID())}, 8, 8, false);
    // Both wrappers are made while the objects are alive, because they are used once more after
    // the native objects are gone.
    MonoObject* bricksWrapper = Wrap(*bricks, "ProceduralMaterial");
    MonoObject* textureWrapper = Wrap(*texture, "ProceduralTexture");
    // The engine's (255, 127, 0, 255); the grey alpha source takes alpha from red.
    EXPECT_EQ(Call("Generate", {bricksWrapper}), "False|1|Diffuse|True|True|1|True|True|True|4|64|255,127,0,255|255,127,0,255");
    ASSERT_TRUE(texture->HasBeenGenerated());

    // A texture without data still gives one element.
    auto* empty = static_cast<ProceduralTexture*>(Object::Produce(CLASS_ID(ProceduralTexture), 0, kMemBaseObject, kObjectCreationLocked));
    EXPECT_EQ(Call("PixelCount", {Wrap(*empty, "ProceduralTexture")}), "1");

    // Destroyed objects raise the null-reference exception.
    GetSubstanceSystem()->WaitForAll();
    // The wait above comes first, so no generation is still working on the material or its texture
    // when they are destroyed.
    DestroySingleObject(texture);
    DestroySingleObject(bricks);
    // The managed wrappers outlive their native objects. Calls through them must raise an
    // exception and not touch freed memory.
    EXPECT_EQ(Call("Destroyed", {bricksWrapper, textureWrapper}), "NullReferenceException|NullReferenceException");
    FinishNewTestProcess();
}
