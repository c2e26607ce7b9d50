// Material properties: writes to the saved and the runtime sheet, the
// colour-space conversion both ways, the answers for missing names, which
// writes dirty the state hashes, the hashes themselves and the content CRC.
#include <cmath>

#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
class MaterialPropertyTest : public ShaderRuntimeTest
{
protected:
    Velka::Material* MakeMaterial(Shader* shader)
    {
        auto* m = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        if (shader != nullptr)
            m->SetShader(shader);
        return m;
    }
    // A colour, a float, a texture and a float the pass state reads; extra
    // passes after the first.
    Shader* MakePropertyShader(const std::string& name, const std::string& extraPasses = "")
    {
        return MakeShader("Shader \"" + name +
                          "\" { Properties { _Tint (\"Tint\", Color) = (1, 0.5, 0.25, 1) _Gloss (\"Gloss\", Float) = 0.75 "
                          "_MainTex (\"Main\", 2D) = \"white\" {} _ZWrite (\"ZWrite\", Float) = 1 } SubShader { " +
                          PassText("ZWrite [_ZWrite]") + extraPasses + "} }");
    }
    static const float* RuntimeVector(const Velka::Material& m, const char* name)
    {
        const Corvex::PropertySheet* sheet = const_cast<Velka::Material&>(m).GetProperties();
        const int offset = sheet->FindVectorOffset(Corvex::FastPropertyName(name));
        return offset >= 0 ? sheet->GetValueAt<float>(offset) : nullptr;
    }
};

TEST_F(MaterialPropertyTest, ColoursAreLinearInTheRuntimeSheetOnlyInLinearSpace)
{
    const Corvex::FastPropertyName tint("_Tint");
    struct Case
    {
        bool linear;
        bool indexed; // SetColorIndexed component by component
        float runtimeRGB;
        float runtimeAlpha;
    };
    const Case cases[] = {
        {true, false, 0.2140411f, 0.5f},
        {true, true, 0.2140411f, 0.2140411f}, // the indexed form converts alpha too
        {false, false, 0.5f, 0.5f},
        {false, true, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.linear ? "linear" : "gamma") + (c.indexed ? ", indexed" : ""));
        ScopedColorSpace space(c.linear);
        Velka::Material* m = MakeMaterial(MakePropertyShader("Colours"));
        if (c.indexed)
            for (int i = 0; i < 4; ++i)
                m->SetColorIndexed(tint, i, 0.5f);
        else
            m->SetColor(tint, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        const float* runtime = RuntimeVector(*m, "_Tint");
        ASSERT_NE(runtime, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(runtime[i], c.runtimeRGB, 1e-6f) << i;
        EXPECT_NEAR(runtime[3], c.runtimeAlpha, 1e-6f);
        // Saved as set.
        EXPECT_TRUE(m->GetSavedProperties().m_Colors.at(tint) == ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        // The way back uses the exponent 0.41666 rather than 1 / 2.4: about
        // 5.7e-6 off, so 1e-5 is the tolerance that can hold.
        const ColorRGBAf back = m->GetColor(tint);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], 0.5f, 1e-5f) << i;
        EXPECT_NEAR(back.a, c.runtimeAlpha, 1e-6f); // alpha is copied back as stored
        // A rebuild from the saved values gives the same runtime values.
        m->ClearProperties();
        const float* rebuilt = RuntimeVector(*m, "_Tint");
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_NEAR(rebuilt[0], c.runtimeRGB, 1e-6f);
        EXPECT_NEAR(rebuilt[3], 0.5f, 1e-6f); // the rebuild converts colours with alpha copied
    }
}

TEST_F(MaterialPropertyTest, MissingNamesReadDefaultsAndWritesStayOutOfTheSavedSheet)
{
    Velka::Material* m = MakeMaterial(MakePropertyShader("Missing"));
    const Corvex::FastPropertyName absent("_NotThere");
    EXPECT_EQ(m->GetFloat(absent), 0.0f);
    EXPECT_TRUE(m->GetColor(absent) == ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(&m->GetMatrix(absent), &Matrix4x4f::identity);
    EXPECT_EQ(m->GetTexture(absent), nullptr);
    EXPECT_EQ(m->GetTextureScale(absent), Vector2f(1.0f, 1.0f));
    EXPECT_EQ(m->GetTextureOffset(absent), Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(m->HasProperty(absent));

    m->SetFloat(absent, 3.0f);
    EXPECT_TRUE(m->HasProperty(absent));
    EXPECT_EQ(m->GetFloat(absent), 3.0f);
    EXPECT_EQ(m->GetSavedProperties().m_Floats.count(absent), 0u);
    EXPECT_TRUE(m->ArePropertiesDirty());
    m->ClearProperties();
    EXPECT_FALSE(m->HasProperty(absent));
    EXPECT_EQ(m->GetFloat(absent), 0.0f);
}

TEST_F(MaterialPropertyTest, WritesReachBothSheets)
{
    Velka::Material* m = MakeMaterial(MakePropertyShader("Writes"));
    const Corvex::FastPropertyName gloss("_Gloss");
    const Corvex::FastPropertyName tex("_MainTex");
    m->SetFloat(gloss, 0.25f);
    m->SetTextureScale(tex, Vector2f(2.0f, 3.0f));
    m->SetTextureOffset(tex, Vector2f(0.5f, 0.75f));
    m->SetTextureScaleAndOffsetIndexed(tex, 3, -1.0f);
    EXPECT_EQ(m->GetSavedProperties().m_Floats.at(gloss), 0.25f);
    const VelkaTexEnv& env = m->GetSavedProperties().m_TexEnvs.at(tex);
    EXPECT_EQ(env.m_Scale, Vector2f(2.0f, 3.0f));
    EXPECT_EQ(env.m_Offset, Vector2f(0.5f, -1.0f));
    EXPECT_EQ(m->GetFloat(gloss), 0.25f);
    EXPECT_EQ(m->GetTextureScale(tex), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(m->GetTextureOffset(tex), Vector2f(0.5f, -1.0f));
    // The values survive a rebuild, which starts from the shader's defaults.
    m->ClearProperties();
    EXPECT_EQ(m->GetFloat(gloss), 0.25f);
    EXPECT_EQ(m->GetTextureOffset(tex), Vector2f(0.5f, -1.0f));

    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[12] = 7.0f;
    m->SetMatrix(Corvex::FastPropertyName("_Mat"), matrix);
    EXPECT_EQ(m->GetMatrix(Corvex::FastPropertyName("_Mat")).m_Data[12], 7.0f);
}

TEST_F(MaterialPropertyTest, OnlyNamesThatFeedAHashDirtyIt)
{
    Velka::Material* m = MakeMaterial(MakePropertyShader("Hashes"));
    const uint32_t onKey = m->GetStateKeyHash();
    EXPECT_FALSE(m->AreHashesDirty());
    // No shadow-caster pass: its hash stays 0.
    EXPECT_EQ(m->GetShadowCasterHash(), 0u);
    struct Case
    {
        const char* name;
        bool dirties;
    };
    const Case cases[] = {{"_Gloss", false}, {"_Unknown", false}, {"_ZWrite", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m->GetStateKeyHash();
        m->SetFloat(Corvex::FastPropertyName(c.name), 0.0f);
        EXPECT_EQ(m->AreHashesDirty(), c.dirties);
    }
    // The state read from _ZWrite is now different.
    EXPECT_NE(m->GetStateKeyHash(), onKey);
    m->SetFloat(Corvex::FastPropertyName("_ZWrite"), 1.0f);
    EXPECT_EQ(m->GetStateKeyHash(), onKey);
}

TEST_F(MaterialPropertyTest, ShadowCasterHashFollowsTheCastersProperties)
{
    const std::string caster = PassText("Tags { \"LightMode\" = \"ShadowCaster\" }");
    Velka::Material* m = MakeMaterial(MakePropertyShader("Caster", caster));
    ASSERT_NE(m->GetShader()->GetDefaultShadowCasterPass(), nullptr);
    EXPECT_NE(m->GetShadowCasterHash(), 0u);
    // The same content in a second material hashes the same.
    Velka::Material* twin = MakeMaterial(m->GetShader());
    EXPECT_EQ(twin->GetShadowCasterHash(), m->GetShadowCasterHash());
    EXPECT_EQ(twin->GetStateKeyHash(), m->GetStateKeyHash());
}

TEST_F(MaterialPropertyTest, EqualContentHasEqualCRCs)
{
    Shader* s = MakePropertyShader("CRC");
    Velka::Material* a = MakeMaterial(s);
    Velka::Material* b = MakeMaterial(s);
    EXPECT_EQ(a->ComputeCRC(), b->ComputeCRC());
    const uint32_t same = a->ComputeCRC();

    b->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.5f);
    EXPECT_NE(b->ComputeCRC(), same);
    b->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.75f);
    EXPECT_EQ(b->ComputeCRC(), same);
    // Keywords, the shader, tex envs and colours all count.
    b->EnableKeyword(VelkaStr("POINT"));
    EXPECT_NE(b->ComputeCRC(), same);
    b->DisableKeyword(VelkaStr("POINT"));
    EXPECT_EQ(b->ComputeCRC(), same);
    b->SetTextureOffset(Corvex::FastPropertyName("_MainTex"), Vector2f(0.0f, 0.5f));
    EXPECT_NE(b->ComputeCRC(), same);
    Velka::Material* c = MakeMaterial(s);
    c->SetColor(Corvex::FastPropertyName("_Tint"), ColorRGBAf(0, 0, 0, 1));
    EXPECT_NE(c->ComputeCRC(), same);
    Velka::Material* d = MakeMaterial(MakePropertyShader("CRC"));
    EXPECT_NE(d->ComputeCRC(), same);
}
} // namespace ShaderTest
