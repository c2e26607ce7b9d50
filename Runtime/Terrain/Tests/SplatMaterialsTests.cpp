// The splat material set: the shader choice with its fallback message, the
// pass materials per alpha texture with their queues and layer properties,
// the base-map material, template copies on a CRC change, and what the
// splat database learns of the materials' needs.
#include <string>
#include <vector>

#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
using Corvex::FastPropertyName;
using ShaderTest::PassText;

// Compared as the whole log of a construction, so the text must match to the letter. It is
// expected once per set, however many of the three shaders are missing.
const char* const kFallbackMessage =
    "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";

// Builds the property block shared by the four-layer shaders. The defaults matter to the tests:
// white specular and 0.5 for metallic differ from the zeros expected in an empty slot, and 0.5 for
// smoothness differs from the 0.25 the prototypes carry.
std::string LayerProperties()
{
    std::string text = "_MainTex (\"M\", 2D) = \"white\" {} _Control (\"C\", 2D) = \"red\" {} ";
    for (int i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i);
        text += "_Splat" + n + " (\"S\", 2D) = \"white\" {} _Normal" + n + " (\"N\", 2D) = \"bump\" {} _Specular" + n +
                " (\"Sp\", Color) = (1, 1, 1, 1) _Metallic" + n + " (\"Me\", Float) = 0.5 _Smoothness" + n + " (\"Sm\", Float) = 0.5 ";
    }
    return text;
}

// Declares both "_SpecularTex" and "_MetallicTex", so a test can see which of the two receives the
// metallic map. Colour and shininess start at zero, so the values handed to the set show up as
// written.
std::string BasemapProperties()
{
    return "_MainTex (\"M\", 2D) = \"white\" {} _SpecularTex (\"S\", 2D) = \"white\" {} _MetallicTex (\"Me\", 2D) = \"white\" {} "
           "_SpecColor (\"C\", Color) = (0, 0, 0, 0) _Shininess (\"Sh\", Float) = 0 ";
}

// Fixture with a script mapper for shader lookup by name and at most one terrain data object,
// which a test asks for through NewData.
class SplatMaterialsTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    // The texture limits are filled in before a test creates a texture, and the classes are
    // registered before CallInitializeClass runs over them. The mapper comes last; AddShader
    // depends on it.
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        AddObjectModelClasses({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        m_Mapper = MakeMapper();
    }
    void TearDown() override
    {
        // The shader test never calls NewData, so the pointer can still be null here. The data
        // goes before the base fixture tears down the runtime it lives in.
        if (m_Data != nullptr)
            DestroySingleObject(m_Data);
        ShaderRuntimeTest::TearDown();
        Texture::CleanupClass();
    }

    // Wraps the given pieces into a shader with one subshader and one pass, then registers it with
    // the mapper. Without that registration a set could not find it by name and would fall back to
    // "Diffuse".
    Shader* AddShader(const std::string& name, const std::string& properties, const std::string& tags = "",
                      const std::string& dependencies = "")
    {
        Shader* s = MakeShader("Shader \"" + name + "\" { Properties { " + properties + "} SubShader { Tags { " + tags + " } " +
                               PassText("") + "} " + dependencies + " }");
        m_Mapper->AddShader(*s);
        return s;
    }
    // The default family: first pass with both dependencies, a four-layer tag.
    void AddTerrainShaders()
    {
        m_Add = AddShader("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", LayerProperties(), "\"SplatCount\" = \"4\"");
        m_Base = AddShader("Diffuse", BasemapProperties());
        // "Geometry" is queue 2000, so this shader sits at 1900. The add-pass shader has no queue
        // tag of its own. The tests below expect 1900 for the first pass and 2001 for the second.
        m_First = AddShader("Nature/Terrain/Diffuse", LayerProperties(), "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-100\"",
                            "Dependency \"AddPassShader\" = \"Hidden/TerrainEngine/Splatmap/Diffuse-AddPass\" Dependency "
                            "\"BaseMapShader\" = \"Diffuse\"");
    }
    // Makes terrain data 200 by 100 units wide with the given number of layers. Call it once per
    // test: m_Data holds a single pointer, and TearDown destroys just the object it points to.
    TerrainData* NewData(int layers)
    {
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(200.0f, 30.0f, 100.0f));
        m_Data->GetSplatDatabase().SetAlphamapResolution(16);
        std::vector<SplatPrototype> prototypes(static_cast<size_t>(layers));
        for (int i = 0; i < layers; ++i)
        {
            // Values grow with the layer index so that a mix-up of layers is noticed. Layer 5, for
            // example, gets tile size (15, 25), offset (5, 10), specular red 0.5 and metallic
            // 0.25.
            prototypes[size_t(i)].tileSize = Vector2f(10.0f + i, 20.0f + i);
            prototypes[size_t(i)].tileOffset = Vector2f(1.0f * i, 2.0f * i);
            prototypes[size_t(i)].specularMetallic = Vector4f(0.1f * i, 0.2f, 0.3f, 0.05f * i);
            prototypes[size_t(i)].smoothness = 0.25f;
        }
        // Kept as the source of the expected values. A test that edits this copy has to pass it to
        // SetSplatPrototypes again before the database knows of the edit.
        m_Prototypes = prototypes;
        m_Data->GetSplatDatabase().SetSplatPrototypes(prototypes.data(), layers);
        return m_Data;
    }
    // The order is first pass, add pass, base map, and it has to match the member order of
    // SplatShaderNames because the braces fill it by position.
    static SplatShaderNames DefaultNames()
    {
        return {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
    }
    // Resolves the references to plain pointers, so a test can tell by comparing addresses whether
    // an update reused a material or replaced it.
    static std::vector<Velka::Material*> Passes(const SplatMaterials& set)
    {
        dynamic_array<PPtr<Velka::Material>> list;
        set.GetPassMaterials(list);
        std::vector<Velka::Material*> out;
        for (PPtr<Velka::Material> m : list)
            out.push_back(m);
        return out;
    }

    ScriptMapper* m_Mapper = nullptr;
    TerrainData* m_Data = nullptr;
    Shader* m_First = nullptr;
    Shader* m_Add = nullptr;
    Shader* m_Base = nullptr;
    std::vector<SplatPrototype> m_Prototypes;
};

// Each case builds a set without terrain data, so the outcome depends on the shader lookup alone.
TEST_F(SplatMaterialsTest, ShadersComeFromTheTemplateTheDependenciesOrTheTableElseDiffuseWithAnError)
{
    AddTerrainShaders();
    Shader* other = AddShader("Custom/Add", LayerProperties(), "\"SplatCount\" = \"4\"");
    Shader* plain = AddShader("Custom/NoDependencies", LayerProperties(), "\"SplatCount\" = \"4\"");
    Velka::Material* templateMaterial = Velka::Material::CreateMaterial(plain, 0);
    struct Case
    {
        const char* what;
        PPtr<Velka::Material> templateMaterial;
        SplatShaderNames names;
        Shader *first, *add, *base;
        bool error;
    };
    // In the first case the table's "Custom/Add" and "Nowhere" are passed over because the first
    // shader names its own dependencies, hence no error. In the second the template's shader
    // replaces the unknown first name. In the third three failed lookups still give one message,
    // and in the last the two shaders that were found are kept.
    const Case cases[] = {
        {"dependencies win over the table", nullptr, {"Nature/Terrain/Diffuse", "Custom/Add", "Nowhere"}, m_First, m_Add, m_Base, false},
        {"a template without dependencies takes the table's",
         templateMaterial,
         {"Nowhere", "Custom/Add", "Diffuse"},
         plain,
         other,
         m_Base,
         false},
        {"nothing found: Diffuse", nullptr, {"Nowhere", "Nowhere", "Nowhere"}, m_Base, m_Base, m_Base, true},
        {"one missing: Diffuse for it", nullptr, {"Custom/NoDependencies", "Custom/Add", "Nowhere"}, plain, other, m_Base, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so a message from one case cannot satisfy or spoil the
        // next.
        LogCapture log;
        SplatMaterials set(nullptr, c.templateMaterial, c.names, ColorRGBA32(127, 127, 127, 255), 0.078125f);
        EXPECT_EQ(set.GetFirstPassShader(), c.first);
        EXPECT_EQ(set.GetAddPassShader(), c.add);
        EXPECT_EQ(set.GetBasemapShader(), c.base);
        EXPECT_EQ(log.Messages(), c.error ? std::vector<std::string>{kFallbackMessage} : std::vector<std::string>{});
        // Without terrain data: one pass and no base-map material.
        EXPECT_EQ(Passes(set).size(), 1u);
        EXPECT_TRUE(set.GetBasemapMaterial().IsNull());
    }
}

// Six layers at four per alpha texture need two textures and so two passes: layers 0 to 3 in the
// first, 4 and 5 in the second.
TEST_F(SplatMaterialsTest, SixLayersGiveTwoPassesWithTheirLayersAndQueues)
{
    AddTerrainShaders();
    TerrainData* data = NewData(6);
    ASSERT_EQ(data->GetSplatDatabase().GetAlphaTextures().size(), 2u);
    auto* normalMap = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    normalMap->InitTexture(4, 4, kTexFormatRGBA32);
    // Layer 5 is slot 1 of pass 1 (5 = 1 * 4 + 1), which is why the check further down looks for
    // "_Normal1" there.
    m_Prototypes[5].normalMap = normalMap;
    // A splat texture with alpha reads its smoothness from there (1); one
    // without keeps the layer's value.
    auto* withAlpha = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    withAlpha->InitTexture(4, 4, kTexFormatRGBA32);
    auto* opaque = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    opaque->InitTexture(4, 4, kTexFormatRGB24);
    m_Prototypes[0].texture = withAlpha;
    m_Prototypes[1].texture = opaque;
    // The textures were put into the local copy, so the whole array is handed over again before
    // the set is built from the database.
    data->GetSplatDatabase().SetSplatPrototypes(m_Prototypes.data(), 6);

    SplatMaterials set(data, nullptr, DefaultNames(), ColorRGBA32(255, 0, 51, 255), 0.5f);
    // No Update call is needed first: the constructor already leaves the pass materials filled.
    const std::vector<Velka::Material*> passes = Passes(set);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0]->GetShader(), m_First);
    EXPECT_EQ(passes[1]->GetShader(), m_Add);
    EXPECT_EQ(passes[0]->GetCustomRenderQueue(), 1900);
    EXPECT_EQ(passes[1]->GetCustomRenderQueue(), 2001);

    const SplatDatabase& splats = data->GetSplatDatabase();
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE("pass " + std::to_string(pass));
        Velka::Material& m = *passes[size_t(pass)];
        EXPECT_EQ(m.GetTexture(FastPropertyName("_Control")), splats.GetAlphaTexture(pass));
        for (int i = 0; i < 4; ++i)
        {
            const std::string n = std::to_string(i);
            const FastPropertyName splat(("_Splat" + n).c_str()), specular(("_Specular" + n).c_str());
            const FastPropertyName metallic(("_Metallic" + n).c_str()), smoothness(("_Smoothness" + n).c_str());
            // Maps a slot back to its layer. In pass 1 slot 1 is layer 5, the last one; slots 2
            // and 3 would be layers 6 and 7 and count as empty.
            const int layer = pass * 4 + i;
            if (layer < 6)
            {
                const SplatPrototype& p = m_Prototypes[size_t(layer)];
                // The scale is how often the tile repeats over the terrain: for layer 5, 200 / 15
                // = 13.33 by 100 / 25 = 4. The offset then comes to tileOffset / tileSize, here 5
                // / 15 = 0.33 and 10 / 25 = 0.4.
                const Vector2f scale(200.0f / p.tileSize.x, 100.0f / p.tileSize.y);
                EXPECT_EQ(m.GetTextureScale(splat), scale);
                EXPECT_EQ(m.GetTextureOffset(splat), Vector2f(p.tileOffset.x / 200.0f * scale.x, p.tileOffset.y / 100.0f * scale.y));
                // The prototype's vector is split: x, y and z become the specular colour with
                // alpha 0, and w goes to the metallic property.
                EXPECT_EQ(m.GetColor(specular), ColorRGBAf(p.specularMetallic.x, 0.2f, 0.3f, 0.0f));
                EXPECT_FLOAT_EQ(m.GetFloat(metallic), p.specularMetallic.w);
                EXPECT_FLOAT_EQ(m.GetFloat(smoothness), layer == 0 ? 1.0f : 0.25f);
                EXPECT_EQ(m.GetTexture(splat), layer == 0 ? withAlpha : layer == 1 ? opaque : nullptr);
            }
            else
            {
                // An empty slot is actively cleared, since the shader's own defaults would be
                // white specular and 0.5 metallic.
                EXPECT_EQ(m.GetTexture(splat), nullptr);
                EXPECT_EQ(m.GetColor(specular), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
                EXPECT_FLOAT_EQ(m.GetFloat(metallic), 0.0f);
                // Left as the shader has it.
                EXPECT_FLOAT_EQ(m.GetFloat(smoothness), 0.5f);
            }
        }
    }
    // The normal map of layer 5 is in the second pass only.
    EXPECT_EQ(passes[1]->GetTexture(FastPropertyName("_Normal1")), normalMap);
    // The keyword belongs to the single pass material, so a normal map in one pass does not switch
    // it on for the other.
    EXPECT_FALSE(passes[0]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    EXPECT_TRUE(passes[1]->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));

    // Fewer layers: the second pass goes; the first keeps its queue.
    m_Prototypes.resize(3);
    data->GetSplatDatabase().SetSplatPrototypes(m_Prototypes.data(), 3);
    // Three layers fit one alpha texture, so this update shortens the list. From here on just
    // passes[0] may be read; the second pointer is no longer in the set.
    set.Update();
    ASSERT_EQ(Passes(set).size(), 1u);
    // The same material object is expected, not an equal new one.
    EXPECT_EQ(Passes(set)[0], passes[0]);
    EXPECT_EQ(passes[0]->GetCustomRenderQueue(), 1900);
}

TEST_F(SplatMaterialsTest, TheBasemapMaterialAndTheDatabaseFollowThePassMaterials)
{
    AddTerrainShaders();
    TerrainData* data = NewData(2);
    SplatDatabase& splats = data->GetSplatDatabase();
    // Both needs are cleared beforehand, so the true values checked later can only have been
    // reported by the set.
    splats.SetMaterialRequiresMetallic(false);
    splats.SetMaterialRequiresSmoothness(false);
    splats.GenerateBasemap(SplatDatabase::kBasemapNormal);
    SplatMaterials set(data, nullptr, DefaultNames(), ColorRGBA32(255, 0, 51, 255), 0.5f);
    Velka::Material* base = set.GetBasemapMaterial();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetShader(), m_Base);
    // Both maps must exist, otherwise the texture comparisons below would pass by comparing null
    // with null.
    ASSERT_NE(splats.GetBasemap(), nullptr);
    ASSERT_NE(splats.GetMetallicMap(), nullptr);
    EXPECT_EQ(base->GetTexture(FastPropertyName("_MainTex")), splats.GetBasemap());
    // The passes have "_Metallic0": the metallic map goes to "_MetallicTex".
    EXPECT_EQ(base->GetTexture(FastPropertyName("_MetallicTex")), splats.GetMetallicMap());
    EXPECT_EQ(base->GetTexture(FastPropertyName("_SpecularTex")), nullptr);
    // The byte colour is divided by 255: 255 gives 1, 0 gives 0 and 51 gives 0.2.
    EXPECT_EQ(base->GetColor(FastPropertyName("_SpecColor")), ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_FLOAT_EQ(base->GetFloat(FastPropertyName("_Shininess")), 0.5f);
    EXPECT_TRUE(splats.GetMaterialRequiresMetallic());
    EXPECT_TRUE(splats.GetMaterialRequiresSmoothness());

    // A family without metallic or smoothness properties: both needs clear
    // and the map goes to "_SpecularTex".
    Shader* bare = AddShader("Bare/First", "_MainTex (\"M\", 2D) = \"white\" {} _Control (\"C\", 2D) = \"red\" {} ");
    // This base shader has both texture properties again, so the switch to "_SpecularTex" comes
    // from what the pass shader lacks and not from the base shader.
    AddShader("Bare/Base", BasemapProperties());
    // Takes effect at once: the database's needs are checked next without an Update. The base and
    // pass pointers are fetched again afterwards instead of being reused.
    set.SetTemplateAndShaders(nullptr, {"Bare/First", "Bare/First", "Bare/Base"});
    EXPECT_FALSE(splats.GetMaterialRequiresMetallic());
    EXPECT_FALSE(splats.GetMaterialRequiresSmoothness());
    base = set.GetBasemapMaterial();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetTexture(FastPropertyName("_SpecularTex")), splats.GetMetallicMap());
    EXPECT_EQ(base->GetTexture(FastPropertyName("_MetallicTex")), nullptr);
    Velka::Material* pass = Passes(set).at(0);
    EXPECT_EQ(pass->GetShader(), bare);
    // Without the four-layer tag only "_MainTex" is set.
    EXPECT_EQ(pass->GetTexture(FastPropertyName("_MainTex")), splats.GetBasemap());
    // The shader does declare "_Control", so null here means the set left it alone.
    EXPECT_EQ(pass->GetTexture(FastPropertyName("_Control")), nullptr);
}

TEST_F(SplatMaterialsTest, ATemplateIsCopiedOnlyWhenItsCrcChangedAndTheQueuesStay)
{
    AddTerrainShaders();
    // Five layers: the second pass has layers 5 … 7 missing, whose
    // smoothness the set leaves as the template has it.
    TerrainData* data = NewData(5);
    Velka::Material* templateMaterial = Velka::Material::CreateMaterial(m_First, 0);
    // In the second pass slot 3 would be layer 7, which does not exist, so the template's value
    // survives there. In the first pass it is layer 3, whose own smoothness is written over it.
    const FastPropertyName smoothness3("_Smoothness3");
    templateMaterial->SetFloat(smoothness3, 0.9f);
    SplatMaterials set(data, templateMaterial, DefaultNames(), ColorRGBA32(1, 2, 3, 4), 0.5f);
    std::vector<Velka::Material*> passes = Passes(set);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(smoothness3), 0.9f);
    EXPECT_EQ(passes[0]->GetCustomRenderQueue(), 1900);
    EXPECT_EQ(passes[1]->GetCustomRenderQueue(), 2001);

    // Unchanged template: nothing is copied again.
    passes[1]->SetFloat(smoothness3, 0.7f);
    // The 0.7 was written straight to the pass material as a marker; a renewed copy would bring
    // back the template's 0.9.
    set.Update();
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(smoothness3), 0.7f);

    // An edit changes its CRC: copied into every pass, queues kept.
    templateMaterial->SetFloat(smoothness3, 0.1f);
    set.Update();
    // The edited template is copied into the existing materials, so the pointers stay the same.
    ASSERT_EQ(Passes(set), passes);
    EXPECT_FLOAT_EQ(passes[1]->GetFloat(smoothness3), 0.1f);
    // The queues are held by the pass materials and were never set on the template, so they have
    // to be in place again after the copy.
    EXPECT_EQ(passes[0]->GetCustomRenderQueue(), 1900);
    EXPECT_EQ(passes[1]->GetCustomRenderQueue(), 2001);
}
} // namespace
