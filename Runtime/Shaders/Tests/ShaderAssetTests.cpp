// The shader asset and the script mapper: parsing into the error shader,
// LODs, the repair queues, the current name across nested parses, the
// renaming table, lookups by name and the serialized forms.
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{

using ShaderAssetTest = ShaderRuntimeTest;

// The row count and the samples catch different slips: the count fails when a row is added or
// lost, while the samples pin how a name is matched.
TEST(ShaderRenamedNames, TableRows)
{
    EXPECT_EQ(GetRenamedShaderNameCount(), 78);
    struct Case
    {
        const char* name;
        // Null means that no row may match the name.
        const char* renamed;
    };
    // Matching is exact. Both "Diffuse" and " Diffuse" are found, yet "diffuse" and "Diffuse " are
    // not, so neither case nor a trailing space is forgiven. The new name "Legacy Shaders/Diffuse"
    // gives null as well, so a renamed result is not renamed a second time.
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {"VertexLit", "Legacy Shaders/VertexLit"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"diffuse", nullptr},
        {"Diffuse ", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* r = FindRenamedShaderName(VelkaStr(c.name));
        if (c.renamed == nullptr)
            EXPECT_EQ(r, nullptr) << c.name;
        else
            EXPECT_STREQ(r, c.renamed) << c.name;
    }
}

// The empty pass has no programs, so nothing in the text can run. The shader then points at the
// one shared error shader, which is why the check compares pointers, but it keeps the name from
// its own text so that messages can still name it.
TEST_F(ShaderAssetTest, UnrunnableTextFallsBackToTheErrorShader)
{
    // Capture has to start before MakeShader, because the warning is printed while the text is
    // parsed.
    ConsoleCapture console;
    Shader* s = MakeShader(ShaderText("Bad/Only", "SubShader { Pass { } }"));
    const std::string printed = console.Finish();
    EXPECT_FALSE(s->IsSupported());
    EXPECT_EQ(s->GetParsedShader(), Corvex::GetErrorIntShader());
    EXPECT_STREQ(s->GetName(), "Bad/Only");
    EXPECT_NE(printed.find("WARNING: Shader Unsupported: 'Bad/Only' - Setting to default shader."), std::string::npos) << printed;

    // A text that does not parse ends the same way.
    Shader* broken = MakeShader("Shader \"Broken\" { SubShader { Pass { ");
    EXPECT_FALSE(broken->IsSupported());

    // Replacing the text with a good one makes it supported.
    EXPECT_TRUE(s->SetScriptText(VelkaStr(ShaderText("Good", "SubShader { " + PassText("") + "}").c_str())));
    EXPECT_STREQ(s->GetName(), "Good");
}

// Each case compares the complete warning line, so the cap on listed errors and their order are
// fixed too. In the last case five errors are found, the first three are printed and the remaining
// 5 - 3 = 2 appear as "(and 2 more)".
TEST_F(ShaderAssetTest, TheDefaultShaderLineNamesTheFirstParseErrorsWithTheirLines)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* line; // the whole "Setting to default shader" line
    } cases[] = {
        // Without errors the warnings stand in their place; the shader made in code is not persistent.
        {"no runnable pass", ShaderText("Bad/Only", "SubShader { Pass { } }"),
         "WARNING: Shader Unsupported: 'Bad/Only' - Setting to default shader. Warnings: Shader is not supported. Are you creating a "
         "fixed function shader using Material(string) constructor?"},
        {"cut short", "Shader \"Broken\" {\n SubShader {\n Pass { ",
         "WARNING: Shader Unsupported: 'Broken' - Setting to default shader. Errors: line 3: Parse error: syntax error"},
        // The scanner does not count a directive's own line end: a blank line after each keeps them on lines 2 to 6.
        {"five errors: three shown", "Shader \"Many\" {\n#error one\n\n#error two\n\n#error three\n\n#error four\n\n#error five\n}",
         "WARNING: Shader Unsupported: 'Many' - Setting to default shader. Errors: line 2: one; line 3: two; line 4: three (and 2 more)"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the previous case's warning out of the search below.
        ConsoleCapture console;
        Shader* s = MakeShader(c.text);
        const std::string printed = console.Finish();
        EXPECT_EQ(s->GetParsedShader(), Corvex::GetErrorIntShader()) << c.what;
        // The search starts from the fixed middle of the line, since the shader name ahead of it
        // differs from case to case.
        const size_t setting = printed.find("' - Setting to default shader.");
        ASSERT_NE(setting, std::string::npos) << c.what << "\n" << printed;
        // From the marker the search goes back to the preceding line end. When there is none,
        // rfind returns npos, and adding 1 wraps it to 0, the start of the text.
        const size_t start = printed.rfind('\n', setting) + 1; // 0 on the first line
        // If the warning is the last line and has no line end, find returns npos and substr cuts
        // the length down to what is left.
        EXPECT_EQ(printed.substr(start, printed.find('\n', start) - start), c.line) << c.what;
    }
}

// A sub-shader is eligible when its LOD does not exceed the limit, and the first eligible one is
// chosen. At 400 the LOD of 600 is too high and 300 fits, so the active index of a moves from 0 to
// 1.
TEST_F(ShaderAssetTest, GlobalLodReanalysesEveryShader)
{
    const std::string text = ShaderText("Lod", "SubShader { LOD 600 " + PassText("") + "} SubShader { LOD 300 " + PassText("") + "}");
    Shader* a = MakeShader(text);
    Shader* b = MakeShader(text);
    // A shader's own limit takes the place of the global one: 700 still admits LOD 600, so b stays
    // on index 0 when the global limit drops to 400.
    b->SetMaximumLOD(700);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 0);
    Shader::SetGlobalMaximumLOD(400);
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 400);
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(b->GetActiveSubShaderIndex(), 0);
    // The same value again changes nothing, even after a shader's own analysis moved.
    a->GetParsedShader()->activeSubShader = 0;
    Shader::SetGlobalMaximumLOD(400);
    // A repeated analysis at 400 would have put index 1 back. The 0 written by hand survives, so
    // the setter did no work for an unchanged value, and reading the index does not analyse
    // either.
    EXPECT_EQ(a->GetActiveSubShaderIndex(), 0);
    // The limit is shared by all shaders, so it is raised to the largest int before leaving; 400
    // would go on deciding which sub-shader is active.
    Shader::SetGlobalMaximumLOD(2147483647);
}

// Queueing only records the shader. The replacement waits for ProcessFailedShaders, so a shader
// queued in the middle of a frame keeps its parsed data until then.
TEST_F(ShaderAssetTest, NoVariantQueueSwitchesToTheErrorShaderNextFrame)
{
    Shader* s = MakeShader(ShaderText("Queued", "SubShader { " + PassText("") + "}"));
    ASSERT_TRUE(s->IsSupported());
    Shader::QueueShaderWithoutVariants(s);
    // A null entry is accepted and must not disturb the processing of the real one queued before
    // it.
    Shader::QueueShaderWithoutVariants(nullptr);
    EXPECT_TRUE(s->IsSupported());
    Shader::ProcessFailedShaders();
    EXPECT_FALSE(s->IsSupported());
    EXPECT_EQ(s->GetParsedShader(), Corvex::GetErrorIntShader());
    // Both queues are empty afterwards: nothing changes on the next frame.
    Shader::ProcessFailedShaders();
    EXPECT_EQ(s->GetParsedShader(), Corvex::GetErrorIntShader());
}

// Three sub-shaders give the three possible answers: index 0 has no caster and borrows one, index
// 1 forbids shadow casting through its tag and gets null, and index 2 has its own caster as its
// second pass.
TEST_F(ShaderAssetTest, ShadowCasterPasses)
{
    Shader* s = MakeShader(
        ShaderText("Shadows", "SubShader { " + PassText("") + "} SubShader { Tags { \"ForceNoShadowCasting\" = \"True\" } " + PassText("") +
                                  "} SubShader { " + PassText("") + PassText("Tags { \"LightMode\" = \"ShadowCaster\" }") + "}"));
    ASSERT_TRUE(s->IsSupported());
    // This is an output: it receives the position of the returned pass within the sub-shader that
    // holds it.
    int index = -1;
    Corvex::Pass* own = s->GetShadowCasterPass(2, index);
    EXPECT_EQ(own, s->GetParsedShader()->subShaders[2]->passes[1]);
    EXPECT_EQ(index, 1);
    // The tag beats borrowing: sub-shader 2 has a caster that could be lent, yet the answer is
    // null.
    EXPECT_EQ(s->GetShadowCasterPass(1, index), nullptr);
    // Without its own, a sub-shader borrows the first one of the shader.
    EXPECT_EQ(s->GetShadowCasterPass(0, index), own);
    // The index counts in the lending sub-shader. Sub-shader 0 has a single pass, so 1 must not be
    // used to index its own passes.
    EXPECT_EQ(index, 1);
}

// Parsing Outer looks up Inner, whose own parse then runs in the middle of it under another
// current name. The outer name must be back in place afterwards, or what follows in the parse of
// Outer would be reported under Inner.
TEST_F(ShaderAssetTest, NestedParsesKeepTheOuterName)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* inner = MakeShader(ShaderText("Inner", "SubShader { " + PassText("Name \"P\"") + "}"));
    // UsePass and Fallback find shaders by name through the mapper, so Inner must be registered
    // before Outer is parsed.
    mapper->AddShader(*inner);
    // Dropped as after a device reset: the next lookup parses it again.
    Shader::UnloadAllParsedShaders();
    // This is the precondition of the whole test: if Inner were already parsed, no parse would
    // nest and the name would never be at risk.
    ASSERT_TRUE(inner->NeedsParsing());
    ConsoleCapture console;
    Shader* outer =
        MakeShader(ShaderText("Outer", "SubShader { UsePass \"Inner/P\" }", " Fallback \"Inner\" Dependency \"Base\" = \"Nowhere\""));
    const std::string printed = console.Finish();
    EXPECT_TRUE(outer->IsSupported());
    EXPECT_FALSE(inner->NeedsParsing());
    // The message carries Outer's name although Inner was parsed during the same call.
    EXPECT_NE(printed.find("Shader 'Outer': dependency 'Base' shader 'Nowhere' not found\n"), std::string::npos) << printed;
    EXPECT_EQ(gCurrentShaderName, VelkaStr("Outer"));
    // The borrowed pass is shared; the fallback's sub-shader follows the own one.
    ASSERT_EQ(outer->GetParsedShader()->subShaders.size(), 2u);
    // The pointers are equal, so both parsed shaders hold the same pass object and neither may
    // treat it as its own alone.
    EXPECT_EQ(outer->GetParsedShader()->subShaders[0]->passes[0], inner->GetParsedShader()->subShaders[0]->passes[0]);
    // Unbaked: what was found is recorded once.
    ASSERT_EQ(outer->GetDependencies().size(), 1u);
    // Inner is used twice, by UsePass and by Fallback, yet has one entry. "Nowhere" was not found
    // and adds none.
    EXPECT_EQ(outer->GetDependencies()[0].GetInstanceID(), inner->GetInstanceID());
}

// No registered shader is called "Missing", so the lookup fails while A is parsed, and the message
// has to name both the asking shader and the fallback.
TEST_F(ShaderAssetTest, FallbackMessages)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* bad = MakeShader(ShaderText("Unrunnable", "SubShader { Pass { } }"));
    mapper->AddShader(*bad);
    // Capture starts only now, so the warning about "Unrunnable" itself stays out of the text
    // searched below.
    ConsoleCapture console;
    MakeShader(ShaderText("A", "SubShader { " + PassText("") + "}", " Fallback \"Missing\""));
    const std::string printed = console.Finish();
    EXPECT_NE(printed.find("Shader 'A': fallback shader 'Missing' not found\n"), std::string::npos) << printed;
}

// What a shader holds decides its fate: good keeps its own parsed shader and needs no second
// parse, while bad gives up the shared error shader and stays unparsed until a parse is requested.
TEST_F(ShaderAssetTest, ThreadedAwakeDropsOnlyTheErrorShader)
{
    Shader* good = MakeShader(ShaderText("T", "SubShader { " + PassText("") + "}"));
    Shader* bad = MakeShader(ShaderText("U", "SubShader { Pass { } }"));
    Corvex::IntShader* own = good->GetParsedShader();
    good->AwakeFromLoadThreaded();
    bad->AwakeFromLoadThreaded();
    EXPECT_EQ(good->GetParsedShader(), own);
    // Between the threaded awake and the next parse the pointer is null, so ParseShaderIfNeeded
    // has to come before any use of it.
    EXPECT_EQ(bad->GetParsedShader(), nullptr);
    EXPECT_TRUE(bad->NeedsParsing());
    // The text has not changed, so this parse fails like the first one and ends at the error
    // shader again.
    bad->ParseShaderIfNeeded();
    EXPECT_FALSE(bad->NeedsParsing());
    EXPECT_EQ(bad->GetParsedShader(), Corvex::GetErrorIntShader());
}

TEST_F(ShaderAssetTest, ReloadReparsesEveryShader)
{
    Shader* s = MakeShader(ShaderText("R", "SubShader { " + PassText("") + "}"));
    // The device's shader reload reaches every shader once the library's
    // hooks are in; its other reloads leave them alone.
    const GfxDeviceHooks saved = GetGfxDeviceHooks();
    InstallHookRows(ShadersHookRows());
    // MakeShader has already logged the creation of its programs; clearing the log leaves only
    // what the reloads create.
    m_Device.ClearLog();
    ReloadGfxResources(kReloadTextures | kReleaseRenderTextures);
    std::vector<std::string> lines = m_Device.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram V"), 0);
    ReloadGfxResources(kReloadShaders);
    EXPECT_TRUE(s->IsSupported());
    EXPECT_FALSE(s->NeedsParsing());
    lines = m_Device.Lines();
    // One creation for the one shader: a second would mean that the reload parsed it twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram V"), 1);
    UninstallHookRows(ShadersHookRows());
    EXPECT_EQ(GetGfxDeviceHooks().rebuildShaders, nullptr);
    // Uninstalling leaves the hook empty, so the hooks that were in force before the test are put
    // back by hand.
    SetGfxDeviceHooks(saved);
}

// The shaders the preloaded managers name load before the device exists:
// their parse must not reach for it, and once the device is there they are
// parsed again for its renderer, the others left alone.
TEST_F(ShaderAssetTest, AShaderLoadedBeforeTheDeviceIsParsedAgainForIt)
{
    // The vertex program has a glcore and a d3d11 sub-program, so its count shows whether a
    // platform was chosen: 2 when parsed without a device, 1 when parsed with it.
    const std::string twoPlatforms = "Pass { Blend One One Program \"vp\" { " + GlcoreSubProgram("EarlyV") +
                                     "SubProgram \"d3d11 \" { \"vs_4_0 other\" } } Program \"fp\" { " + GlcoreSubProgram("EarlyF") + "} } ";
    // The device has to be gone before MakeShader, because the parse happens inside that call.
    SetGfxDevice(nullptr);
    Shader* early = MakeShader(ShaderText("Early", "SubShader { " + twoPlatforms + "}"));
    ASSERT_NE(early->GetParsedShader(), nullptr);
    ASSERT_FALSE(early->GetParsedShader()->subShaders.empty());
    const Corvex::Pass* before = early->GetParsedShader()->subShaders[0]->passes[0];
    // Without a device no state object can be made, so the cache is empty here and holds 1 entry
    // after the second parse.
    EXPECT_TRUE(before->GetStateCache().empty());
    // No renderer to choose for: both platforms' programs are kept.
    EXPECT_EQ(before->GetProgram(kShaderVertex)->GetSubProgramCount(), 2u);

    // The device must be back before Late is made, so that Late counts as parsed with a device and
    // is left alone later.
    SetGfxDevice(&m_Device);
    Shader* late = MakeShader(ShaderText("Late", "SubShader { " + PassText("", "LateV", "LateF") + "}"));
    const Corvex::IntShader* lateParsed = late->GetParsedShader();
    // Making Late has logged its programs. Without clearing, LateV would be counted even if Late
    // was not parsed again.
    m_Device.ClearLog();
    Shader::ReparseShadersParsedWithoutDevice();
    ASSERT_TRUE(early->IsSupported());
    EXPECT_STREQ(early->GetName(), "Early");
    // The pass is fetched anew because a parse builds a new parsed shader; the pointer taken
    // before the reparse belongs to the old one and must not be used from here on.
    const Corvex::Pass* after = early->GetParsedShader()->subShaders[0]->passes[0];
    EXPECT_EQ(after->GetProgram(kShaderVertex)->GetSubProgramCount(), 1u);
    EXPECT_EQ(after->GetStateCache().size(), 1u);
    EXPECT_EQ(late->GetParsedShader(), lateParsed);
    std::vector<std::string> lines = m_Device.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram EarlyV"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CreateGpuProgram LateV"), 0);

    // Done once: a second call parses nothing.
    const Corvex::IntShader* earlyParsed = early->GetParsedShader();
    Shader::ReparseShadersParsedWithoutDevice();
    EXPECT_EQ(early->GetParsedShader(), earlyParsed);
}

// Adapter for the byte helpers, which take a root with a type string and a Transfer template. It
// forwards to the shader's virtual transfer, so the real serialized layout is exercised. It holds
// a plain pointer and does not own the shader.
struct ShaderRoot
{
    Shader* shader;
    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        shader->VirtualRedirectTransfer(transfer);
    }
};

// The same forwarding for the mapper. One template serves writing and reading, because the type of
// the transfer decides the direction.
struct MapperRoot
{
    ScriptMapper* mapper;
    static const char* GetTypeString() { return "ScriptMapper"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        mapper->VirtualRedirectTransfer(transfer);
    }
};

class ScriptMapperTest : public ShaderRuntimeTest
{
protected:
    // Makes a runnable shader with one pass. It is not registered, so each test decides when, and
    // under which name, the mapper learns of it.
    Shader* Named(const std::string& name) { return MakeShader(ShaderText(name, "SubShader { " + PassText("") + "}")); }
};

// An exact name wins, and the renaming table helps only when there is none. So "Diffuse" yields
// legacy while only the new name is registered, diffuse once that is added, and legacy again after
// diffuse is registered under another name.
TEST_F(ScriptMapperTest, LookupsByNameAndOldName)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* legacy = Named("Legacy Shaders/Diffuse");
    Shader* diffuse = Named("Diffuse");
    Shader* skybox = Named("Skybox/6 Sided");
    mapper->AddShader(*legacy);
    mapper->AddShader(*skybox);
    EXPECT_EQ(mapper->FindShader(VelkaStr("Diffuse")), legacy);
    EXPECT_EQ(mapper->FindShader(VelkaStr(" Diffuse")), legacy);
    mapper->AddShader(*diffuse);
    EXPECT_EQ(mapper->FindShader(VelkaStr("Diffuse")), diffuse);
    EXPECT_EQ(mapper->FindShader(VelkaStr("RenderFX/Skybox")), skybox);
    // The old name is found above in its proper case only; lower case matches neither a registered
    // name nor a row of the table.
    EXPECT_EQ(mapper->FindShader(VelkaStr("renderfx/skybox")), nullptr);

    // Registering again under a new name drops the old one.
    mapper->AddBuiltinShader(VelkaStr("Other"), PPtr<Shader>(diffuse));
    EXPECT_EQ(mapper->FindShader(VelkaStr("Diffuse")), legacy);
    EXPECT_EQ(mapper->FindShader(VelkaStr("Other")), diffuse);

    // The later wins, unless it is hidden (flags 61) and the earlier is not.
    Shader* first = Named("Twice");
    Shader* second = Named("Twice");
    mapper->AddShader(*first);
    mapper->AddShader(*second);
    EXPECT_EQ(mapper->FindShader(VelkaStr("Twice")), second);
    second->SetHideFlagsObjectOnly(61);
    EXPECT_EQ(mapper->FindShader(VelkaStr("Twice")), first);
    first->SetHideFlagsObjectOnly(61);
    // With both hidden the earlier one is still returned: being hidden costs the later shader its
    // precedence even against another hidden one.
    EXPECT_EQ(mapper->FindShader(VelkaStr("Twice")), first);

    // References that no longer resolve are skipped.
    DestroySingleObject(first);
    DestroySingleObject(second);
    EXPECT_EQ(mapper->FindShader(VelkaStr("Twice")), nullptr);
}

// The last argument of FindShaderForDependency selects the source: true searches the given list
// alone, false asks the mapper and records the shader it finds in the list.
TEST_F(ScriptMapperTest, BakedDependenciesSearchOnlyTheirList)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* known = Named("Known");
    mapper->AddShader(*known);
    ShaderDependencyList list;
    // Known is registered, yet the empty list gives null: the mapper is not consulted as a second
    // choice.
    EXPECT_EQ(FindShaderForDependency(VelkaStr("Known"), list, true), nullptr);
    EXPECT_EQ(FindShaderForDependency(VelkaStr("Known"), list, false), known);
    EXPECT_EQ(FindShaderForDependency(VelkaStr("Known"), list, false), known);
    // Two successful lookups leave one entry, so a repeat adds no duplicate.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(FindShaderForDependency(VelkaStr("Known"), list, true), known);
    // The renamed name is tried in the list too.
    Shader* legacy = Named("Legacy Shaders/VertexLit");
    list.push_back(PPtr<Shader>(legacy));
    // This shader was never added to the mapper, so the result can come only from the list, by way
    // of the new name "Legacy Shaders/VertexLit".
    EXPECT_EQ(FindShaderForDependency(VelkaStr(" VertexLit"), list, true), legacy);

    // A baked shader's own dependency list decides its fallback.
    Shader* baked = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    // The flag must be set before the text, since setting the text parses it at once and the parse
    // then decides where to look for the fallback.
    baked->SetBaked(true);
    ConsoleCapture console;
    baked->SetScriptText(VelkaStr(ShaderText("Baked", "SubShader { " + PassText("") + "}", " Fallback \"Known\"").c_str()));
    EXPECT_NE(console.Finish().find("Shader 'Baked': fallback shader 'Known' not found"), std::string::npos);
    // The same text is parsed again after this. Only the list has changed, so it alone accounts
    // for the fallback being found.
    baked->GetDependencies().push_back(PPtr<Shader>(known));
    baked->SetScriptText(VelkaStr(ShaderText("Baked", "SubShader { " + PassText("") + "}", " Fallback \"Known\"").c_str()));
    // One sub-shader of its own plus the one of Known makes 2.
    EXPECT_EQ(baked->GetParsedShader()->subShaders.size(), 2u);
    EXPECT_EQ(baked->GetDependencies().size(), 1u);
}

// Writer and reader must be given the same flags. With the skip flag the shader records are not in
// the stream at all, and a reader that expected them would find only a single byte.
TEST_F(ScriptMapperTest, SerializedFormAndTheSkipFlag)
{
    ScriptMapper* source = MakeMapper();
    Shader* a = Named("A");
    Shader* b = Named("B");
    source->AddShader(*a);
    source->AddShader(*b);
    source->SetPreloadShaders(false);
    for (bool swap : {false, true})
    {
        for (UInt32 flags : {0u, kScriptMapperSkipShadersFlag})
        {
            SerializeByteArray bytes;
            MapperRoot writeRoot{source};
            WriteToBytes(writeRoot, bytes, swap, flags);
            // A newly produced mapper has no entries of its own, so what it finds later came from
            // the bytes. The type number 94 has to match the cast, as 48 does for Shader.
            auto* read = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
            MapperRoot readRoot{read};
            ReadFromBytes(readRoot, bytes, swap, flags);
            if (flags == 0)
            {
                EXPECT_EQ(read->FindShader(VelkaStr("A")), a) << swap;
                EXPECT_EQ(read->FindShader(VelkaStr("B")), b) << swap;
                // Two records: reference and name each, plus the count and the flag.
                EXPECT_GT(bytes.size(), 8u);
            }
            else
            {
                EXPECT_EQ(read->FindShader(VelkaStr("A")), nullptr) << swap;
                // Only the preload flag's byte.
                EXPECT_EQ(bytes.size(), 1u) << swap;
            }
            DestroySingleObject(read);
        }
    }
}

// A fixed table of replacements, not arithmetic on the IDs. An ID without an entry is returned
// unchanged, so references that the test does not list survive the remap.
class OffsetIDs : public GenerateIDFunctor
{
public:
    explicit OffsetIDs(std::map<int, int> map) : m_Map(std::move(map)) {}
    int GenerateInstanceID(int id, TransferMetaFlags) override
    {
        const auto it = m_Map.find(id);
        return it == m_Map.end() ? id : it->second;
    }
    std::map<int, int> m_Map;
};

// The instance IDs are the sort keys of the object-to-name map, so replacing them where they stand
// would break the order that its lookups depend on.
TEST_F(ScriptMapperTest, RemapRebuildsBothMaps)
{
    ScriptMapper* mapper = MakeMapper();
    Shader* a = Named("A");
    Shader* b = Named("B");
    Shader* c = Named("C");
    Shader* d = Named("D");
    mapper->AddShader(*a);
    mapper->AddShader(*b);
    // a -> d and b -> c: the reordered keys must stay ordered and findable.
    OffsetIDs ids({{a->GetInstanceID(), d->GetInstanceID()}, {b->GetInstanceID(), c->GetInstanceID()}});
    RemapPPtrTransfer remap(0, true);
    // The functor is handed over by address, so ids has to outlive the transfer below.
    remap.SetGenerateIDFunctor(&ids);
    mapper->VirtualRedirectTransfer(remap);
    EXPECT_EQ(mapper->FindShader(VelkaStr("A")), d);
    EXPECT_EQ(mapper->FindShader(VelkaStr("B")), c);
    const auto& objectToName = mapper->GetShaders().GetObjectToName();
    ASSERT_EQ(objectToName.size(), 2u);
    // The order is checked directly, because with only two entries a lookup can still succeed in a
    // misordered map.
    EXPECT_TRUE(std::is_sorted(objectToName.begin(), objectToName.end(),
                               [](const auto& x, const auto& y) { return x.first.GetInstanceID() < y.first.GetInstanceID(); }));
    EXPECT_EQ(objectToName.count(PPtr<Shader>(d)), 1u);
    EXPECT_EQ(objectToName.at(PPtr<Shader>(c)), VelkaStr("B"));
    // Re-registering the remapped shader replaces its entry instead of adding one.
    mapper->AddBuiltinShader(VelkaStr("A2"), PPtr<Shader>(d));
    // The remap had left d registered as "A". Its new name removes that one, and the count stays
    // at 2.
    EXPECT_EQ(mapper->FindShader(VelkaStr("A")), nullptr);
    EXPECT_EQ(mapper->GetShaders().GetObjectToName().size(), 2u);
}

// The fields are compared before the shader is woken, so they can only have come from the stream.
TEST_F(ShaderAssetTest, SerializedFieldsInBothByteOrders)
{
    Shader* other = MakeShader(ShaderText("Other", "SubShader { " + PassText("") + "}"));
    const std::string text = ShaderText("Stored", "SubShader { " + PassText("") + "}");
    auto* source = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    source->SetScriptTextUnchecked(VelkaStr(text.c_str()));
    source->GetDependencies().push_back(PPtr<Shader>(other));
    source->SetBaked(true);
    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        ShaderRoot writeRoot{source};
        WriteToBytes(writeRoot, bytes, swap);
        auto* read = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        ShaderRoot readRoot{read};
        ReadFromBytes(readRoot, bytes, swap);
        EXPECT_EQ(read->GetScriptText(), VelkaStr(text.c_str()));
        ASSERT_EQ(read->GetDependencies().size(), 1u);
        EXPECT_EQ(read->GetDependencies()[0].GetInstanceID(), other->GetInstanceID());
        EXPECT_TRUE(read->IsBaked());
        // The bool is padded to 4 bytes: the stream ends aligned.
        EXPECT_EQ(bytes.size() % 4, 0u);
        // A stored byte other than 0 or 1 reads as true.
        ASSERT_EQ(bytes[bytes.size() - 4], 1u);
        // The padded bool fills the last 4 bytes and its value is the first of them, hence size -
        // 4. Being a single byte, it sits there in both byte orders.
        bytes[bytes.size() - 4] = 14;
        auto* odd = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        ShaderRoot oddRoot{odd};
        ReadFromBytes(oddRoot, bytes, swap);
        EXPECT_TRUE(odd->IsBaked());
        // Support and name are checked only after this call, which has the stored text parsed;
        // reading the stream just fills the fields.
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(read->IsSupported());
        EXPECT_STREQ(read->GetName(), "Stored");
    }
}
} // namespace ShaderTest
