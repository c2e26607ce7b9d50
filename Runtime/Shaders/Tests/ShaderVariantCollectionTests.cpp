// Shader variant collections: the variant order, the argument checks of
// add, remove and contains, counting, the keyword strings of scripts, the
// stored form, and both warm-ups on the recording device (what is drawn,
// once per program, and nothing on the null device).
#include <algorithm>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
namespace
{
// Tests build small shaders from text, call a collection or the global warm-up, then compare the
// commands logged by the recording device. They clear the log just before the call under test, so
// that commands from making the shaders don't mix with those of the warm-up.
class ShaderVariantCollectionTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // The runtime tests' classes and the collection.
        StartObjectModel({&RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram, &Velka::RegisterClass_Material,
                          &RegisterClass_ShaderVariantCollection});
        // Runs after the class list is handed over and before a test body starts, because
        // MakeCollection and MakeShader create objects of these classes.
        Object::CallInitializeClass();
    }
    ShaderVariantCollection* MakeCollection()
    {
        // Class ID 200 has to be that of the collection: the result is cast without a check, so a
        // different ID here would give a pointer of the wrong type.
        return static_cast<ShaderVariantCollection*>(Object::Produce(200, 0, kMemBaseObject, kObjectCreationLocked));
    }
    // Builds a set from keyword indices, not names; an empty list gives the set of a variant
    // without keywords.
    static ShaderKeywordSet Keywords(std::initializer_list<int> bits)
    {
        ShaderKeywordSet set;
        for (int b : bits)
            set.Enable(b);
        return set;
    }
    int CountLines(const char* prefix) const
    {
        const std::vector<std::string> lines = m_Device.Lines();
        // Searching backwards from position 0 can match only at the start, so this counts lines
        // that begin with the prefix and ignores it further inside a line.
        return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // One untagged pass whose vertex program has a plain and a FOG_EXP2 variant.
    std::string TwoVariantShader(const std::string& name, const std::string& label)
    {
        // The label becomes part of the program names in the device log: label "W" gives vertex
        // programs WV and WVF and one fragment program WF, which both vertex variants share.
        return ShaderText(name, "SubShader { Pass { Program \"vp\" { " + GlcoreSubProgram(label + "V") +
                                    GlcoreSubProgram(label + "VF", "FOG_EXP2") + "} Program \"fp\" { " + GlcoreSubProgram(label + "F") +
                                    "} } }");
    }
};
} // namespace

TEST_F(ShaderVariantCollectionTest, VariantsSortByPassTypeThenKeywordsAsOneNumber)
{
    // Pass type decides first: keyword 100 with type 2 comes before keyword 5 with type 3. Within
    // one type the highest differing bit decides, so 127 alone outranks 0, 1 and 2 together. An
    // unsigned comparison would fail the -1 case, and the last case checks that a variant is not
    // less than itself.
    const struct
    {
        VariantInfo a, b;
        bool less;
    } cases[] = {
        {{Keywords({5}), 2}, {Keywords({100}), 2}, true},        {{Keywords({100}), 2}, {Keywords({5}), 3}, true},
        {{Keywords({5}), 3}, {Keywords({100}), 2}, false},       {{Keywords({31}), 0}, {Keywords({32}), 0}, true}, // word 1 outranks word 0
        {{Keywords({127}), 0}, {Keywords({0, 1, 2}), 0}, false}, {{Keywords({4}), -1}, {Keywords({}), 0}, true},   // signed pass types
        {{Keywords({4}), 1}, {Keywords({4}), 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VariantInfoLess()(c.a, c.b), c.less) << c.a.passType << " against " << c.b.passType;

    ShaderVariantCollection* collection = MakeCollection();
    Shader* shader = MakeShader(TwoVariantShader("Sorted", "S"));
    // Added out of order on purpose: (3, {5}), (2, {100}), (2, {5}) must come back as (2, {5}),
    // (2, {100}), (3, {5}).
    EXPECT_TRUE(collection->AddVariant(shader, 3, Keywords({5})));
    EXPECT_TRUE(collection->AddVariant(shader, 2, Keywords({100})));
    EXPECT_TRUE(collection->AddVariant(shader, 2, Keywords({5})));
    const VariantInfoSet& stored = collection->GetShaders().begin()->second.variants;
    // Stops the test here on a wrong size, since the lines below index up to element 2.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].passType, 2);
    EXPECT_TRUE(stored[0].keywords.IsEnabled(5));
    EXPECT_TRUE(stored[1].keywords.IsEnabled(100));
    EXPECT_EQ(stored[2].passType, 3);
}

TEST_F(ShaderVariantCollectionTest, AddRemoveContainsCheckTheirArguments)
{
    ShaderVariantCollection* collection = MakeCollection();
    Shader* shader = MakeShader(TwoVariantShader("Checked", "C"));
    const ShaderKeywordSet keys = Keywords({22});
    // Pass types 0 to 11 are accepted, as the adds further down show. 12 is the first value above
    // the range and -1 the first below it.
    for (int passType : {12, -1, 100})
    {
        EXPECT_FALSE(collection->AddVariant(shader, passType, keys)) << passType;
        EXPECT_FALSE(collection->ContainsVariant(shader, passType, keys)) << passType;
        EXPECT_FALSE(collection->RemoveVariant(shader, passType, keys)) << passType;
    }
    EXPECT_FALSE(collection->AddVariant(nullptr, 0, keys));
    EXPECT_EQ(collection->GetShaderCount(), 0) << "a refused add creates no entry";
    // Shader and pass type are valid now, so the refusal comes from the missing entry and not from
    // the range check.
    EXPECT_FALSE(collection->RemoveVariant(shader, 0, keys)) << "no entry yet";
    EXPECT_FALSE(collection->ContainsVariant(shader, 0, keys));
    EXPECT_EQ(collection->GetShaderCount(), 0) << "contains creates nothing";

    // Both ends of the accepted range, 11 and 0, stored under one shader with the same keywords;
    // they count as two variants because the pass type is part of the identity.
    EXPECT_TRUE(collection->AddVariant(shader, 11, keys));
    EXPECT_TRUE(collection->AddVariant(shader, 0, keys));
    EXPECT_TRUE(collection->ContainsVariant(shader, 11, keys));
    // The lookup needs the exact keyword set: a stored variant with keyword 22 does not answer for
    // the same pass type without keywords.
    EXPECT_FALSE(collection->ContainsVariant(shader, 11, Keywords({})));
    EXPECT_EQ(collection->GetVariantCount(), 2);
}

TEST_F(ShaderVariantCollectionTest, WarmedUpFlagFollowsChangesNotRepeats)
{
    ShaderVariantCollection* collection = MakeCollection();
    Shader* a = MakeShader(TwoVariantShader("A", "A"));
    Shader* b = MakeShader(TwoVariantShader("B", "B"));
    EXPECT_FALSE(collection->IsWarmedUp());
    // Cleared after the shaders are made, so an empty log below speaks for WarmUp alone.
    m_Device.ClearLog();
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp()) << "set even with nothing to draw";
    EXPECT_TRUE(m_Device.Lines().empty()) << "an empty collection draws nothing";

    // A successful add lowers the flag, because the collection now holds a variant that has not
    // been drawn.
    EXPECT_TRUE(collection->AddVariant(a, 0, Keywords({})));
    EXPECT_FALSE(collection->IsWarmedUp());
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_FALSE(collection->AddVariant(a, 0, Keywords({}))) << "already there";
    EXPECT_TRUE(collection->IsWarmedUp()) << "a refused add leaves the flag";
    m_Device.ClearLog();
    collection->WarmUp();
    EXPECT_TRUE(m_Device.Lines().empty()) << "a second warm-up does nothing";

    EXPECT_TRUE(collection->AddVariant(b, 1, Keywords({3})));
    // Raises the flag again before the removal. Without this call the flag would still be down
    // from the add, and the check after RemoveVariant would prove nothing.
    collection->WarmUp();
    EXPECT_TRUE(collection->RemoveVariant(b, 1, Keywords({3})));
    EXPECT_FALSE(collection->IsWarmedUp());
    EXPECT_EQ(collection->GetShaderCount(), 2) << "a shader whose last variant went stays counted";
    EXPECT_EQ(collection->GetVariantCount(), 1);
    // Warmed once more for the same reason: the flag must be up for Clear to be seen lowering it.
    collection->WarmUp();
    collection->Clear();
    EXPECT_FALSE(collection->IsWarmedUp());
    EXPECT_EQ(collection->GetShaderCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, ScriptKeywordStringsAreTrimmedNamesNotLists)
{
    // Pins FOG_EXP2 to index 22, the number that other tests here write as a literal when they
    // mean the fog variant.
    const int fog = ShaderKeywordMap::GetOrCreateIndex("FOG_EXP2");
    EXPECT_EQ(fog, 22);
    // Spaces and tabs around a name are dropped, a blank string adds no keyword, and two spellings
    // that trim to the same name set one bit.
    const struct
    {
        std::vector<VelkaStr> strings;
        std::vector<int> bits;
    } cases[] = {
        {{" FOG_EXP2\t"}, {22}}, {{"FOG_EXP2"}, {22}}, {{""}, {}}, {{" \t "}, {}}, {{"FOG_EXP2", " FOG_EXP2 "}, {22}},
    };
    for (const auto& c : cases)
    {
        ShaderKeywordSet expected;
        for (int b : c.bits)
            expected.Enable(b);
        EXPECT_EQ(KeywordSetFromScriptStrings(c.strings), expected) << (c.strings.empty() ? "" : c.strings[0].c_str());
    }
    const int before = ShaderKeywordMap::Count();
    const ShaderKeywordSet inner = KeywordSetFromScriptStrings({" TWO WORDS "});
    // Splitting at the inner space would add two names. The count is compared before the next
    // line, since GetOrCreateIndex can itself add a name and hide a wrong result.
    EXPECT_EQ(ShaderKeywordMap::Count(), before + 1) << "one new name";
    // Finds the existing entry if the name was stored trimmed. Had the outer spaces been kept,
    // this call would make a new index whose bit is not in the set.
    EXPECT_TRUE(inner.IsEnabled(ShaderKeywordMap::GetOrCreateIndex("TWO WORDS")));
}

TEST_F(ShaderVariantCollectionTest, WarmUpDrawsEachListedVariantOnce)
{
    ShaderVariantCollection* collection = MakeCollection();
    Shader* shader = MakeShader(TwoVariantShader("Warm", "W"));
    collection->AddVariant(shader, 0, Keywords({}));
    collection->AddVariant(shader, 0, Keywords({22}));
    collection->AddVariant(shader, 5, Keywords({})); // no pass of that type: skipped
    // Drawing the second variant needs FOG_EXP2 switched on in the shared pass context, so the set
    // is saved here to show that the warm-up puts it back.
    const ShaderKeywordSet before = GetDefaultPassContext().keywords;
    m_Device.ClearLog();
    collection->WarmUp();
    // One degenerate triangle, drawn with each variant between the saved
    // and restored matrices; the FOG_EXP2 program is made on the way.
    const std::string draw = "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0";
    // The whole log is compared, so order counts too. The variant without keywords sorts first and
    // is drawn with WV; the second changes only the programs, as the render states are already
    // set. Two draws for three listed variants show that the one with pass type 5 was passed over.
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{"BeginFrame",
                                                          "CreateDynamicVBO",
                                                          "GetChunk stride=60 vertices=3 indices=0 mode=1",
                                                          "ReleaseChunk vertices=3 indices=0",
                                                          "SetProjectionMatrix",
                                                          "SetViewMatrix",
                                                          "SetWorldMatrix",
                                                          "SetShadersThreadable WV WF - - -",
                                                          "SetBlendState #0",
                                                          "SetDepthState #0",
                                                          "SetRasterState #0",
                                                          "SetStencilState #0 ref=0",
                                                          "CreateVertexDeclaration decl#0",
                                                          draw,
                                                          "CreateGpuProgram WVF",
                                                          "SetShadersThreadable WVF WF - - -",
                                                          draw,
                                                          "SetProjectionMatrix",
                                                          "SetViewMatrix",
                                                          "SetWorldMatrix",
                                                          "EndFrame"}));
    EXPECT_EQ(GetDefaultPassContext().keywords, before) << "the global keywords are restored";

    // Inside a frame no frame is opened; on the null device nothing is drawn.
    ShaderVariantCollection* other = MakeCollection();
    other->AddVariant(shader, 0, Keywords({}));
    // Renderer 4 is the null device. The frame is opened before the log is cleared, so its own
    // BeginFrame line does not spoil the check for an empty log.
    m_Device.SetRenderer(static_cast<GfxDeviceRenderer>(4));
    m_Device.BeginFrame();
    m_Device.ClearLog();
    ConsoleCapture console;
    other->WarmUp();
    EXPECT_NE(console.Finish().find("warm-up skipped"), std::string::npos);
    // The flag goes up although nothing was drawn, so a later WarmUp of the unchanged collection
    // has nothing left to do.
    EXPECT_TRUE(other->IsWarmedUp());
    EXPECT_TRUE(m_Device.Lines().empty());
    m_Device.EndFrame();
}

TEST_F(ShaderVariantCollectionTest, WarmupAllShadersDrawsEveryProgramOnce)
{
    Shader* a = MakeShader(TwoVariantShader("AllA", "A"));
    Shader* b = MakeShader(ShaderText("AllB", "SubShader { " + PassText("", "BV", "BF") + PassText("", "BV2", "BF2") + "}"));
    ASSERT_TRUE(a->IsSupported());
    ASSERT_TRUE(b->IsSupported());
    // B's second pass shares the first one's fragment program, and a pass
    // without programs joins A.
    Corvex::SubShader& subB = *b->GetParsedShader()->subShaders[0];
    // Guards the indexing of the second pass below.
    ASSERT_EQ(subB.passes.size(), 2u);
    // Both program slots of the second pass now hold the first pass's fragment program, so the
    // warm-up meets the same program object several times and must count it once.
    subB.passes[1]->SetProgram(kShaderVertex, subB.passes[0]->GetProgram(kShaderFragment));
    subB.passes[1]->SetProgram(kShaderFragment, subB.passes[0]->GetProgram(kShaderFragment));
    a->GetParsedShader()->subShaders[0]->AppendPass(VELKA_NEW(Corvex::Pass, kMemShader)(Corvex::kPassTypeNormal));
    m_Device.ClearLog();
    ConsoleCapture console;
    WarmupAllShaders();
    const std::string printed = console.Finish();
    // A: its vertex program (2 variants) and the empty pass (1); B: the
    // shared fragment program once (1).
    EXPECT_NE(printed.find("Shader warmup: 2 shaders 4 combinations "), std::string::npos) << printed;
    // One draw fewer than the four combinations printed: a combination can be counted without
    // issuing a draw.
    EXPECT_EQ(CountLines("DrawChunk"), 3);
    // No frame is open here, so the warm-up has to open one before its first command and close it
    // after the last.
    EXPECT_EQ(m_Device.Lines().front(), "BeginFrame");
    EXPECT_EQ(m_Device.Lines().back(), "EndFrame");

    m_Device.SetRenderer(static_cast<GfxDeviceRenderer>(4));
    m_Device.ClearLog();
    ConsoleCapture quiet;
    WarmupAllShaders();
    EXPECT_EQ(quiet.Finish().find("Shader warmup"), std::string::npos) << "the null device warms nothing";
    EXPECT_EQ(CountLines("DrawChunk"), 0);
}

TEST_F(ShaderVariantCollectionTest, StoredFormRoundTripsInBothByteOrders)
{
    ShaderVariantCollection* collection = MakeCollection();
    Shader* shader = MakeShader(TwoVariantShader("Stored", "T"));
    // One variant with a keyword and one without, under different pass types, so that a lost
    // keyword set or pass type shows up after reading.
    collection->AddVariant(shader, 0, Keywords({22}));
    collection->AddVariant(shader, 4, Keywords({}));
    for (bool swap : {false, true})
    {
        SerializedFixture fixture;
        MakeFixture(*collection, fixture, swap);
        // The same stored bytes are read twice into new collections: directly, with the byte order
        // passed in, and through SafeReadFixture. Both results have to pass the same checks.
        ShaderVariantCollection* streamed = MakeCollection();
        ReadFromBytes(*streamed, fixture.data, swap);
        ShaderVariantCollection* safe = MakeCollection();
        SafeReadFixture(*safe, fixture);
        for (ShaderVariantCollection* read : {streamed, safe})
        {
            ASSERT_EQ(read->GetShaderCount(), 1) << swap;
            // Asks with the live shader pointer, so the stored shader reference has to resolve to
            // that same object and not just to some entry.
            EXPECT_TRUE(read->ContainsVariant(shader, 0, Keywords({22})));
            EXPECT_TRUE(read->ContainsVariant(shader, 4, Keywords({})));
            EXPECT_FALSE(read->IsWarmedUp());
        }
    }
}
} // namespace ShaderTest
