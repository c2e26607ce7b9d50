/*
 * Builds material objects and the two property shaders they point to, and writes both into one
 * serialized file. The Make functions return plain descriptions with local IDs; AddMaterialAssets
 * turns these into temporary Material objects, adds them to the file description and deletes them.
 * Materials and shaders are tied together by local ID alone, so the ID passed as shader has to be
 * the one the shader assets start from.
 */
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace
{
// The program is placed between double quotes, so glsl must not contain one itself.
std::string MaterialFixtureProgram(const char* stage, const std::string& glsl, const std::string& body)
{
    return std::string("Program \"") + stage + "\" { SubProgram \"glcore \" { " + body + " \"" + glsl + "\" } } ";
}
} // namespace

std::string GlcorePropertyShaderText(const std::string& name)
{
    // One text serves both stages: it holds a VERTEX and a FRAGMENT section.
    const std::string glsl = GlcoreProgramText("_Color");
    return "Shader \"" + name +
           "\" {\nProperties { _Color (\"Colour\", Color) = (1, 1, 1, 1) _Glossiness (\"Smoothness\", Range(0, 1)) = 0.5 "
           "_MainTex (\"Albedo\", 2D) = \"white\" {} _ZWrite (\"ZWrite\", Float) = 1 }\n"
           "SubShader { Pass { Name \"Base\" ZWrite [_ZWrite]\n" +
           MaterialFixtureProgram("vp", glsl, "Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp]") +
           MaterialFixtureProgram("fp", glsl, "Vector 0 [_Color]") + "} }\n}\n";
}

std::vector<ShaderAssetFixture> MakeMaterialShaderAssets(SInt64 first)
{
    return {{first, GlcorePropertyShaderText("Fixtures/MaterialA"), {}, false, true},
            {first + 1, GlcorePropertyShaderText("Fixtures/MaterialB"), {}, false, true}};
}

std::vector<MaterialAssetFixture> MakeMaterialAssets(SInt64 first, SInt64 shader)
{
    // Sized before the references below are taken; adding elements later could move the storage
    // and leave them dangling.
    std::vector<MaterialAssetFixture> out(3);
    MaterialAssetFixture& full = out[0];
    full.localID = first;
    full.name = "Fixtures/Full";
    full.shaderLocalID = shader;
    full.customRenderQueue = 2450;
    full.lightmapFlags = 2;
    // _ZWrite is 1 in the shader's properties and 0 here, so the pass state "ZWrite [_ZWrite]"
    // shows whether the material's value arrives.
    full.floats = {{"_Glossiness", 0.25f}, {"_ZWrite", 0.0f}};
    full.colors = {{"_Color", ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f)}};
    full.texEnvs = {{"_MainTex", Vector2f(2.0f, 4.0f), Vector2f(0.5f, 0.25f)}};

    MaterialAssetFixture& keyed = out[1];
    keyed.localID = first + 1;
    keyed.name = "Fixtures/Keywords";
    keyed.shaderLocalID = shader + 1;
    keyed.keywords = "DIRECTIONAL FOG_EXP2";
    keyed.tags = {{"RenderType", "Transparent"}};

    // Keeps the defaults of the struct: shader ID 0, for which AddMaterialAssets sets no
    // reference, and queue -1.
    MaterialAssetFixture& bare = out[2];
    bare.localID = first + 2;
    bare.name = "Fixtures/NoShader";
    return out;
}

void AddMaterialAssets(SerializedFileDescription& description, const std::vector<MaterialAssetFixture>& materials)
{
    // The saved values are keyed by interned names: without the registry
    // every name would be unset and the values of a kind would collapse into
    // one (and each temporary name would be queued for a start-up it does not
    // live to see).
    Corvex::InitializePropertyNames();
    for (const MaterialAssetFixture& m : materials)
    {
        auto* object =
            static_cast<Velka::Material*>(ObjectProducer<Velka::Material>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(object);
        object->SetName(m.name.c_str());
        if (m.shaderLocalID != 0)
            object->SetShaderReference(PPtr<Shader>(FixtureReference(0, m.shaderLocalID)));
        object->SetShaderKeywords(VelkaStr(m.keywords.c_str()));
        object->SetCustomRenderQueue(m.customRenderQueue);
        object->SetGlobalIlluminationFlags(m.lightmapFlags);
        for (const auto& [tag, value] : m.tags)
            object->SetOverrideTag(VelkaStr(tag.c_str()), VelkaStr(value.c_str()));
        VelkaPropertySheet& saved = object->GetSavedProperties();
        for (const auto& [name, value] : m.floats)
            saved.m_Floats.emplace(Corvex::FastPropertyName(name.c_str()), value);
        for (const auto& [name, value] : m.colors)
            saved.m_Colors.emplace(Corvex::FastPropertyName(name.c_str()), value);
        for (const MaterialTexEnvFixture& t : m.texEnvs)
        {
            // A texture ID of 0 leaves the reference unset, while scale and offset are still
            // stored.
            VelkaTexEnv env;
            env.m_Scale = t.scale;
            env.m_Offset = t.offset;
            if (t.textureLocalID != 0)
                env.m_Texture = PPtr<Texture>(FixtureReference(0, t.textureLocalID));
            saved.m_TexEnvs.emplace(Corvex::FastPropertyName(t.name.c_str()), env);
        }
        // Everything has to be set before this call, because the object is deleted right after it
        // and the description is written later.
        AddObjectToDescription(description, *object, m.localID);
        DeleteObjectUnlocked(object);
    }
}

void WriteMaterialAssetFile(SerializeByteArray& out, bool bigEndian, bool typeTrees, bool withMapper)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    // Shaders get IDs 10 and 11, materials 50 to 52. A mapper ID of 0 makes AddShaderAssets leave
    // the mapper out.
    AddShaderAssets(description, MakeMaterialShaderAssets(kMaterialFileFirstShader), withMapper ? kMaterialFileMapper : 0);
    AddMaterialAssets(description, MakeMaterialAssets(kMaterialFileFirstMaterial, kMaterialFileFirstShader));
    WriteSerializedFile(description, out);
}
