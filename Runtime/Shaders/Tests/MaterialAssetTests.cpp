// The material asset: initial state, the shader and its queue, keywords,
// override tags and the stored form (both byte orders, the tolerant reader,
// duplicate names, the defaults of a material without a runtime sheet and
// the order names are written in).
#include <cstring>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
namespace
{
struct MaterialRoot
{
    Velka::Material* material;
    static const char* GetTypeString() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The root adds no field of its own, so the material's fields sit directly under the root
        // node; StoredLayoutTypeNamesAndVersions counts on that when it takes the root's first
        // child as m_Name.
        material->VirtualRedirectTransfer(transfer);
    }
};

// Position of a stored name (its length word then its text) in the bytes.
size_t FindStoredName(const SerializeByteArray& bytes, const char* name, bool swap)
{
    // The length word is rebuilt by hand, low byte first unless swapped: "_Aa" gives 3 0 0 0, or 0
    // 0 0 3 with swap. Matching it along with the text is what keeps "_Col" (length 4) from being
    // found inside "_Color" (length 6).
    const UInt32 length = UInt32(std::strlen(name));
    UInt8 prefix[4];
    for (int i = 0; i < 4; ++i)
        prefix[i] = UInt8(length >> (8 * (swap ? 3 - i : i)));
    // The bound is written as a sum because the sizes are unsigned: bytes.size() - 4 - length
    // would wrap for a buffer shorter than the name.
    for (size_t i = 0; i + 4 + length <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], prefix, 4) == 0 && std::memcmp(&bytes[i + 4], name, length) == 0)
            return i;
    // Not found is the largest size_t. Callers must rule it out before adding 4 to reach the text,
    // and it compares greater than any real position.
    return size_t(-1);
}
} // namespace

// Fixture for the material tests. It adds two makers to the shared runtime setup: a fresh
// material, and a shader whose four properties are the values the tests below expect to find
// saved.
class MaterialAssetTest : public ShaderRuntimeTest
{
protected:
    // 21 is the material's class ID, confirmed by the first test. The cast is unchecked, so the
    // number and the type have to stay in step.
    Velka::Material* MakeMaterial() { return static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked)); }
    // A shader with a colour, a float, a texture and a state property.
    Shader* MakePropertyShader(const std::string& name = "Props", const std::string& tags = "")
    {
        // The tags text is pasted into the SubShader block ahead of the pass, so it must be empty
        // or a complete Tags block. _ZWrite drives the pass state but is declared as a Float, so
        // the shader yields two floats, _Gloss and _ZWrite, which
        // WrittenWithoutASheetListsEveryShaderDefault counts.
        return MakeShader("Shader \"" + name +
                          "\" { Properties { _Tint (\"Tint\", Color) = (1, 0.5, 0.25, 1) _Gloss (\"Gloss\", Float) = 0.75 "
                          "_MainTex (\"Main\", 2D) = \"white\" {} _ZWrite (\"ZWrite\", Float) = 1 } SubShader { " +
                          tags + PassText("ZWrite [_ZWrite]") + "} }");
    }
};

TEST_F(MaterialAssetTest, NewMaterialDrawsWithTheErrorShader)
{
    Velka::Material* m = MakeMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetClassID(), 21);
    EXPECT_STREQ(Object::ClassIDToString(21), "Material");
    EXPECT_TRUE(Object::IsDerivedFromClassID(21, 130));
    // -1 stands for no custom queue; the actual queue, checked at the end of the test, then comes
    // from the shader in use.
    EXPECT_EQ(m->GetCustomRenderQueue(), -1);
    EXPECT_EQ(m->GetGlobalIlluminationFlags(), 5u);
    EXPECT_TRUE(m->GetShaderKeywords().empty());
    EXPECT_TRUE(m->GetShaderKeywordSet().IsEmpty());
    // The stored reference stays null although GetShader() returns the error shader below: the
    // fallback is an answer to the query, not something written into the material.
    EXPECT_TRUE(m->GetShaderPPtr().IsNull());
    EXPECT_TRUE(m->GetOwner().IsNull());
    Shader* error = Shader::GetErrorShader();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(m->GetShader(), error);
    EXPECT_TRUE(m->ShaderHasErrors());
    EXPECT_EQ(m->GetActualRenderQueue(), error->GetParsedShader()->renderQueue);
}

// Assigning a shader copies its queue into the material's custom queue, and its properties into
// both the runtime sheet and the saved values.
TEST_F(MaterialAssetTest, SetShaderTakesItsQueueAndSheet)
{
    Shader* s = MakePropertyShader("Queued", "Tags { \"Queue\" = \"Transparent\" } ");
    ASSERT_TRUE(s->IsSupported());
    Velka::Material* m = MakeMaterial();
    m->SetShader(s);
    EXPECT_EQ(m->GetShader(), s);
    EXPECT_FALSE(m->ShaderHasErrors());
    // The named queue "Transparent" resolves to 3000, and it shows up as the custom queue, not
    // just as the actual one. Code that sets its own queue therefore has to do so after SetShader.
    EXPECT_EQ(m->GetCustomRenderQueue(), 3000);
    EXPECT_EQ(m->GetActualRenderQueue(), 3000);
    EXPECT_EQ(m->GetPassCount(), 1);
    // The runtime sheet and the saved values know every shader property.
    const Corvex::PropertySheet* sheet = m->GetProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_GE(sheet->FindFloatOffset(Corvex::FastPropertyName("_Gloss")), 0);
    EXPECT_EQ(m->GetSavedProperties().m_Floats.count(Corvex::FastPropertyName("_Gloss")), 1u);
    EXPECT_EQ(m->GetSavedProperties().m_TexEnvs.count(Corvex::FastPropertyName("_MainTex")), 1u);
    EXPECT_EQ(m->GetSavedProperties().m_Colors.count(Corvex::FastPropertyName("_Tint")), 1u);

    // From here the custom queue differs from the shader's 3000, so the check after
    // SetShader(nullptr) can tell a kept value from one taken again from a shader.
    m->SetCustomRenderQueue(2450);
    EXPECT_EQ(m->GetActualRenderQueue(), 2450);
    // Null clears the reference and nothing else.
    m->SetShader(nullptr);
    EXPECT_TRUE(m->GetShaderPPtr().IsNull());
    EXPECT_EQ(m->GetCustomRenderQueue(), 2450);
    EXPECT_EQ(m->GetShader(), Shader::GetErrorShader());
}

TEST_F(MaterialAssetTest, MaterialAwokenBeforeItsShaderTakesTheShaderOnceItIsThere)
{
    // As a scene loads: the material's shader is read but not registered yet
    // when the material awakes.
    constexpr int kShaderID = 1 << 29;
    // Deferred registration leaves the object in existence but not yet known under its ID, so a
    // PPtr holding kShaderID cannot find it until RegisterInstanceID is called below.
    auto* s = static_cast<Shader*>(Object::Produce(48, kShaderID, kMemBaseObject, kObjectCreationDeferredRegistration));
    ASSERT_NE(s, nullptr);
    Velka::Material* m = MakeMaterial();
    m->SetShaderReference(PPtr<Shader>(kShaderID));
    // 0.25 is deliberately not the shader's default of 0.75, so the final value shows which of the
    // two sources won.
    m->GetSavedProperties().m_Floats.emplace(Corvex::FastPropertyName("_Gloss"), 0.25f);
    m->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(m->GetProperties(), nullptr);
    // A negative offset means the name is absent. Awaking produced a sheet, but the saved _Gloss
    // is not in it while the shader that declares the property cannot be resolved.
    EXPECT_LT(m->GetProperties()->FindFloatOffset(Corvex::FastPropertyName("_Gloss")), 0);

    Object::RegisterInstanceID(s);
    s->SetScriptText(
        VelkaStr(("Shader \"Late\" { Properties { _Gloss (\"Gloss\", Float) = 0.75 } SubShader { " + PassText("") + "} }").c_str()));
    ASSERT_TRUE(s->IsSupported());
    // Nothing is called on the material between the shader's registration and this line, so the
    // new shader must be picked up without a second SetShader or AwakeFromLoad.
    const Corvex::PropertySheet* sheet = m->GetProperties();
    const int gloss = sheet->FindFloatOffset(Corvex::FastPropertyName("_Gloss"));
    ASSERT_GE(gloss, 0);
    // The saved value, not the shader's default.
    EXPECT_EQ(*sheet->GetValueAt<float>(gloss), 0.25f);
    // Built once for the shader: the same sheet after.
    EXPECT_EQ(m->GetProperties(), sheet);
}

TEST_F(MaterialAssetTest, KeywordStringsAreNormalised)
{
    Velka::Material* m = MakeMaterial();
    m->SetShader(MakePropertyShader());
    struct Case
    {
        const char* text;
        const char* stored;
        std::vector<int> bits;
    };
    // The cases run in turn on one material, so each starts from what the previous one stored. The
    // second gives the same set in another spelling and must leave the hashes clean; the third and
    // fourth change the set and must dirty them.
    const Case cases[] = {
        {"  FOG_EXP2   DIRECTIONAL ", "DIRECTIONAL FOG_EXP2", {1, 22}},
        {"DIRECTIONAL FOG_EXP2", "DIRECTIONAL FOG_EXP2", {1, 22}},
        {"POINT", "POINT", {3}},
        {"", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Read before the set call, since the dirty check at the end of the loop compares the old
        // stored text with the new one.
        const VelkaStr before = m->GetShaderKeywords();
        m->GetStateKeyHash(); // clears the dirty flag
        ASSERT_FALSE(m->AreHashesDirty());
        m->SetShaderKeywords(VelkaStr(c.text));
        EXPECT_EQ(m->GetShaderKeywords(), VelkaStr(c.stored));
        ShaderKeywordSet expected;
        for (int bit : c.bits)
            expected.Enable(bit);
        EXPECT_TRUE(m->GetShaderKeywordSet() == expected);
        // Only a changed set dirties the hashes.
        EXPECT_EQ(m->AreHashesDirty(), before != m->GetShaderKeywords());
    }

    std::vector<VelkaStr> names;
    // The names go in as SPOT, DIRECTIONAL and come back joined as "DIRECTIONAL SPOT": the stored
    // order does not follow the order of the call.
    m->SetShaderKeywordNames({VelkaStr("SPOT"), VelkaStr("DIRECTIONAL")});
    m->GetShaderKeywordNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(m->GetShaderKeywords(), VelkaStr("DIRECTIONAL SPOT"));
}

TEST_F(MaterialAssetTest, EnableAndDisableOnlyDirtyOnChange)
{
    Velka::Material* m = MakeMaterial();
    m->SetShader(MakePropertyShader());
    struct Step
    {
        bool enable;
        const char* name;
        bool changes;
        const char* stored;
    };
    // The steps build on each other. Enabling POINT twice changes the set once, and disabling
    // SPOT, which was never enabled here, changes nothing; "stored" is the full keyword text after
    // the step.
    const Step steps[] = {
        {true, "POINT", true, "POINT"},
        {true, "POINT", false, "POINT"},
        {true, "DIRECTIONAL", true, "DIRECTIONAL POINT"},
        {false, "SPOT", false, "DIRECTIONAL POINT"},
        {false, "POINT", true, "DIRECTIONAL"},
        {false, "POINT", false, "DIRECTIONAL"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        // Computing the hash clears the flag left by SetShader or by the previous step; without it
        // a step that changes nothing would still look dirty.
        m->GetStateKeyHash();
        ASSERT_FALSE(m->AreHashesDirty());
        if (s.enable)
            m->EnableKeyword(VelkaStr(s.name));
        else
            m->DisableKeyword(VelkaStr(s.name));
        EXPECT_EQ(m->AreHashesDirty(), s.changes);
        EXPECT_EQ(m->GetShaderKeywords(), VelkaStr(s.stored));
        // Holds for steps without a change too: after an enable the keyword is on and after a
        // disable it is off, whatever it was before.
        EXPECT_EQ(m->IsKeywordEnabled(s.name), s.enable);
    }
    // An unknown name is registered by the query.
    EXPECT_FALSE(m->IsKeywordEnabled("NEVER_SEEN_KEYWORD"));
    EXPECT_GE(ShaderKeywordMap::GetOrCreateIndex("NEVER_SEEN_KEYWORD"), 0);
}

TEST_F(MaterialAssetTest, OverrideTagsAndTheShadersTags)
{
    Velka::Material* m = MakeMaterial();
    m->SetShader(MakePropertyShader("Tagged", "Tags { \"RenderType\" = \"Opaque\" } "));
    const VelkaStr renderType("RenderType");
    // A tag is looked up in the material's overrides, then in the shader's tags, and last falls
    // back to the given default. With no override yet, RenderType gives the shader's "Opaque" and
    // Other gives "none".
    EXPECT_EQ(m->GetTag(renderType, false, VelkaStr("none")), VelkaStr("Opaque"));
    EXPECT_EQ(m->GetTag(VelkaStr("Other"), false, VelkaStr("none")), VelkaStr("none"));

    m->SetOverrideTag(renderType, VelkaStr("Transparent"));
    m->SetOverrideTag(VelkaStr("Other"), VelkaStr("Yes"));
    EXPECT_EQ(m->GetTag(renderType, false, VelkaStr("none")), VelkaStr("Transparent"));
    // Tag texts are interned without regard to case.
    EXPECT_EQ(m->GetOverrideTag(Corvex::ShaderTagToID("rendertype")), Corvex::ShaderTagToID("Transparent"));

    // An empty value removes the override: the shader's value, else the default.
    m->SetOverrideTag(renderType, VelkaStr(""));
    m->SetOverrideTag(VelkaStr("Other"), VelkaStr(""));
    // -1 means no override. This call sees the overrides alone, whereas GetTag on the next line
    // goes on to the shader's "Opaque".
    EXPECT_EQ(m->GetOverrideTag(Corvex::ShaderTagToID("RenderType")), -1);
    EXPECT_EQ(m->GetTag(renderType, false, VelkaStr("none")), VelkaStr("Opaque"));
    EXPECT_EQ(m->GetTag(VelkaStr("Other"), false, VelkaStr("none")), VelkaStr("none"));
    // The entries are erased, not kept with an empty value, so removed overrides leave nothing
    // behind in the map.
    EXPECT_TRUE(m->GetOverrideTags().empty());
}

// Writes one filled material and reads it back through the plain reader and the tolerant one, in
// native and swapped byte order. The same check runs on all four results.
TEST_F(MaterialAssetTest, StoredFieldsInBothByteOrdersAndTheTolerantReader)
{
    Shader* s = MakePropertyShader();
    Velka::Material* source = MakeMaterial();
    source->SetName("Stored");
    // The shader has to be set before the queue: SetShader stores the shader's own queue as the
    // custom one and would overwrite the 2100.
    source->SetShader(s);
    source->SetCustomRenderQueue(2100);
    source->SetGlobalIlluminationFlags(2);
    source->SetShaderKeywords(VelkaStr("POINT SPOT"));
    source->SetOverrideTag(VelkaStr("RenderType"), VelkaStr("Cutout"));
    VelkaPropertySheet& saved = source->GetSavedProperties();
    // Changes the saved values directly and leaves _ZWrite alone, so its 1.0 in the check below is
    // the shader's default that SetShader put there.
    saved.m_Floats[Corvex::FastPropertyName("_Gloss")] = 0.125f;
    saved.m_Colors[Corvex::FastPropertyName("_Tint")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    VelkaTexEnv& env = saved.m_TexEnvs[Corvex::FastPropertyName("_MainTex")];
    env.m_Scale = Vector2f(2.0f, 3.0f);
    env.m_Offset = Vector2f(0.5f, -0.5f);
    // Any resolvable ID does for this field, so the shader's is borrowed; the check compares the
    // ID and never uses the object as a texture.
    env.m_Texture.SetInstanceID(s->GetInstanceID());

    // The stored fields are compared before AwakeFromLoad, so those results come from the read
    // itself. A failing ASSERT inside the lambda returns from the lambda alone, and the test
    // carries on with the next reader.
    auto check = [&](Velka::Material* read) {
        EXPECT_STREQ(read->GetName(), "Stored");
        EXPECT_EQ(read->GetShaderPPtr().GetInstanceID(), s->GetInstanceID());
        EXPECT_EQ(read->GetCustomRenderQueue(), 2100);
        EXPECT_EQ(read->GetGlobalIlluminationFlags(), 2u);
        EXPECT_EQ(read->GetShaderKeywords(), VelkaStr("POINT SPOT"));
        EXPECT_EQ(read->GetOverrideTag(Corvex::ShaderTagToID("RenderType")), Corvex::ShaderTagToID("Cutout"));
        const VelkaPropertySheet& r = read->GetSavedProperties();
        EXPECT_EQ(r.m_Floats.at(Corvex::FastPropertyName("_Gloss")), 0.125f);
        EXPECT_EQ(r.m_Floats.at(Corvex::FastPropertyName("_ZWrite")), 1.0f);
        EXPECT_TRUE(r.m_Colors.at(Corvex::FastPropertyName("_Tint")) == ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        const VelkaTexEnv& e = r.m_TexEnvs.at(Corvex::FastPropertyName("_MainTex"));
        EXPECT_EQ(e.m_Scale, Vector2f(2.0f, 3.0f));
        EXPECT_EQ(e.m_Offset, Vector2f(0.5f, -0.5f));
        EXPECT_EQ(e.m_Texture.GetInstanceID(), s->GetInstanceID());
        // Awake derives the keyword set and the runtime sheet.
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        ShaderKeywordSet expected;
        expected.Enable(ShaderKeywordMap::GetOrCreateIndex("POINT"));
        expected.Enable(ShaderKeywordMap::GetOrCreateIndex("SPOT"));
        EXPECT_TRUE(read->GetShaderKeywordSet() == expected);
        const Corvex::PropertySheet* sheet = read->GetProperties();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(*sheet->GetValueAt<float>(sheet->FindFloatOffset(Corvex::FastPropertyName("_Gloss"))), 0.125f);
    };
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        SerializeByteArray bytes;
        MaterialRoot writeRoot{source};
        WriteToBytes(writeRoot, bytes, swap);
        Velka::Material* read = MakeMaterial();
        MaterialRoot readRoot{read};
        // The reader has to consume exactly what was written; a field read with another size or
        // skipped would show here even if its value happened to match.
        EXPECT_EQ(ReadFromBytes(readRoot, bytes, swap), bytes.size());
        check(read);

        SerializedFixture fixture;
        MaterialRoot fixtureRoot{source};
        MakeFixture(fixtureRoot, fixture, swap);
        // A new material for the second reader, so a value left by the first read cannot hide a
        // field this one missed.
        Velka::Material* safe = MakeMaterial();
        MaterialRoot safeRoot{safe};
        SafeReadFixture(safeRoot, fixture);
        check(safe);
    }
}

// Pins the stored format: field names, type names, order and versions. Renaming, moving or adding
// a field in the material's transfer fails here.
TEST_F(MaterialAssetTest, StoredLayoutTypeNamesAndVersions)
{
    Velka::Material* m = MakeMaterial();
    SerializedFixture fixture;
    MaterialRoot root{m};
    MakeFixture(root, fixture);
    const TypeTreeIterator base = fixture.tree.Root();
    EXPECT_STREQ(base.Type(), "Material");
    EXPECT_EQ(base.GetNode().m_Version, 6);
    const char* const fields[][2] = {{"m_Name", "string"},
                                     {"m_Shader", "PPtr<Shader>"},
                                     {"m_ShaderKeywords", "string"},
                                     {"m_LightmapFlags", "unsigned int"},
                                     {"m_CustomRenderQueue", "int"},
                                     {"stringTagMap", "map"},
                                     {"m_SavedProperties", "VelkaPropertySheet"}};
    TypeTreeIterator child = base.Children();
    for (const auto& field : fields)
    {
        // Must stop the test, since the lines below read the name and type of the node.
        ASSERT_FALSE(child.IsNull()) << field[0];
        EXPECT_STREQ(child.Name(), field[0]);
        EXPECT_STREQ(child.Type(), field[1]);
        if (std::strcmp(field[0], "m_SavedProperties") == 0)
        {
            EXPECT_EQ(child.GetNode().m_Version, 2);
            const char* const maps[] = {"m_TexEnvs", "m_Floats", "m_Colors"};
            TypeTreeIterator map = child.Children();
            for (const char* name : maps)
            {
                ASSERT_FALSE(map.IsNull()) << name;
                EXPECT_STREQ(map.Name(), name);
                EXPECT_STREQ(map.Type(), "map");
                map = map.Next();
            }
        }
        child = child.Next();
    }
    // After the seven listed fields the iterator has to be at its end, so a field appended to the
    // material is noticed as well.
    EXPECT_TRUE(child.IsNull());
}

TEST_F(MaterialAssetTest, DuplicateNamesKeepTheFirstValue)
{
    Velka::Material* source = MakeMaterial();
    // No shader is set, so the saved maps hold exactly the two floats and two colours entered here
    // and the sizes below need no allowance for shader properties.
    VelkaPropertySheet& saved = source->GetSavedProperties();
    // Two names of one length; the second is renamed to the first in the bytes.
    saved.m_Floats[Corvex::FastPropertyName("_Aa")] = 1.0f;
    saved.m_Floats[Corvex::FastPropertyName("_Bb")] = 2.0f;
    saved.m_Colors[Corvex::FastPropertyName("_Cc")] = ColorRGBAf(1, 1, 1, 1);
    saved.m_Colors[Corvex::FastPropertyName("_Dd")] = ColorRGBAf(2, 2, 2, 2);
    source->SetOverrideTag(VelkaStr("TagA"), VelkaStr("One"));
    source->SetOverrideTag(VelkaStr("TagB"), VelkaStr("Two"));
    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        MaterialRoot writeRoot{source};
        WriteToBytes(writeRoot, bytes, swap);
        // Each pair renames the second entry to the first one's name. The floats are then stored
        // as _Aa = 1, _Aa = 2, and the reader must end with one entry of value 1; keeping the last
        // would give 2.
        for (const auto& [from, to] : {std::pair<const char*, const char*>{"_Bb", "_Aa"}, {"_Dd", "_Cc"}, {"TagB", "TagA"}})
        {
            const size_t at = FindStoredName(bytes, from, swap);
            ASSERT_NE(at, size_t(-1)) << from;
            // The 4 skips the length word, which is left as it is. That works because both names
            // have the same length; otherwise the text would no longer fit its length and what
            // follows would be misread.
            std::memcpy(&bytes[at + 4], to, std::strlen(to));
        }
        Velka::Material* read = MakeMaterial();
        MaterialRoot readRoot{read};
        ReadFromBytes(readRoot, bytes, swap);
        const VelkaPropertySheet& r = read->GetSavedProperties();
        ASSERT_EQ(r.m_Floats.size(), 1u);
        EXPECT_EQ(r.m_Floats.at(Corvex::FastPropertyName("_Aa")), 1.0f);
        ASSERT_EQ(r.m_Colors.size(), 1u);
        EXPECT_TRUE(r.m_Colors.at(Corvex::FastPropertyName("_Cc")) == ColorRGBAf(1, 1, 1, 1));
        ASSERT_EQ(read->GetOverrideTags().size(), 1u);
        EXPECT_EQ(read->GetOverrideTag(Corvex::ShaderTagToID("TagA")), Corvex::ShaderTagToID("One"));
    }
}

TEST_F(MaterialAssetTest, WrittenWithoutASheetListsEveryShaderDefault)
{
    Shader* s = MakePropertyShader();
    Velka::Material* source = MakeMaterial();
    // SetShader fills the saved values and the runtime sheet, so both have to be emptied after it,
    // not before. What is left is the shader reference, from which the write must obtain the
    // defaults.
    source->SetShader(s);
    // Nothing saved and no runtime sheet, as for a material whose sheet was released.
    source->GetSavedProperties() = VelkaPropertySheet();
    source->ClearProperties();
    SerializeByteArray bytes;
    MaterialRoot writeRoot{source};
    WriteToBytes(writeRoot, bytes);
    Velka::Material* read = MakeMaterial();
    MaterialRoot readRoot{read};
    ReadFromBytes(readRoot, bytes);
    const VelkaPropertySheet& r = read->GetSavedProperties();
    // _Gloss and _ZWrite. The count also rules out extra floats being written beside the shader's
    // two.
    EXPECT_EQ(r.m_Floats.size(), 2u);
    EXPECT_EQ(r.m_Floats.at(Corvex::FastPropertyName("_Gloss")), 0.75f);
    EXPECT_EQ(r.m_Floats.at(Corvex::FastPropertyName("_ZWrite")), 1.0f);
    EXPECT_TRUE(r.m_Colors.at(Corvex::FastPropertyName("_Tint")) == ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    ASSERT_EQ(r.m_TexEnvs.count(Corvex::FastPropertyName("_MainTex")), 1u);
    const VelkaTexEnv& e = r.m_TexEnvs.at(Corvex::FastPropertyName("_MainTex"));
    // The shader's default "white" is not written as a texture reference; the entry is listed with
    // a null texture, scale 1 and offset 0.
    EXPECT_TRUE(e.m_Texture.IsNull());
    EXPECT_EQ(e.m_Scale, Vector2f(1.0f, 1.0f));
    EXPECT_EQ(e.m_Offset, Vector2f(0.0f, 0.0f));
    // The texture's derived "_ST" vector is not a saved colour.
    EXPECT_EQ(r.m_Colors.count(Corvex::FastPropertyName("_MainTex_ST")), 0u);
}

TEST_F(MaterialAssetTest, NamesAreWrittenInTextOrderShorterPrefixFirst)
{
    // Interned longest first, so the index order is the reverse of the text order.
    const char* const names[] = {"_Color2", "_Color", "_Col", "_B"};
    Velka::Material* m = MakeMaterial();
    for (const char* name : names)
        m->GetSavedProperties().m_Floats[Corvex::FastPropertyName(name)] = 1.0f;
    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        MaterialRoot root{m};
        WriteToBytes(root, bytes, swap);
        // The search includes the length word, so each name is found at its own entry even though
        // "_Col" is also the start of "_Color" and "_Color2".
        const size_t b = FindStoredName(bytes, "_B", swap);
        const size_t col = FindStoredName(bytes, "_Col", swap);
        const size_t color = FindStoredName(bytes, "_Color", swap);
        const size_t color2 = FindStoredName(bytes, "_Color2", swap);
        // The last name alone needs this check. A missing name gives the largest size_t, which
        // fails the EXPECT_LT where it stands on the left; color2 stands only on the right, where
        // a missing name would pass.
        ASSERT_NE(color2, size_t(-1));
        EXPECT_LT(b, col);
        EXPECT_LT(col, color);
        EXPECT_LT(color, color2);
    }
}
} // namespace ShaderTest
