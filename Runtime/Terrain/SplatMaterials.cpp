/*
 * Builds and refreshes the materials a terrain is drawn with, one per group of four splat layers
 * plus one for the distant base map. ChooseShaders picks three shaders, and Update then creates,
 * fills or destroys materials until they match the alpha textures and the template. The setters
 * store a new value and run Update again. The choice of shaders has to come before Update, because
 * a material is created from the shader held at that moment and keeps it. Data also flows back:
 * Update tells the splat database whether the pass materials read metallic and smoothness values.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
using Corvex::FastPropertyName;

// Given to the pass materials and the base-map material alike when they are created.
constexpr int kSplatMaterialHideFlags = 61;
// Tied to the four channels of an alpha texture, to the four names in each array below and to the
// "4" that SetupPassMaterial compares with the SplatCount tag. These have to change together.
constexpr int kLayersPerPass = 4;
// Switched per material: on when at least one of the layers in that pass has a normal map.
const char* const kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";

// Interned per use: the name registry may be replaced between runs.
struct SplatPropertyNames
{
    // Names that occur once per material, in contrast to the arrays below, which hold one name per
    // layer slot.
    FastPropertyName mainTex{"_MainTex"}, control{"_Control"}, specColor{"_SpecColor"}, shininess{"_Shininess"};
    FastPropertyName specularTex{"_SpecularTex"}, metallicTex{"_MetallicTex"};
    // The index here and in the arrays below is the slot within a pass, 0 to 3, not the layer
    // number of the terrain. Layer 6 is drawn by pass 1 from slot 2, so it uses _Splat2.
    FastPropertyName splat[kLayersPerPass] = {FastPropertyName("_Splat0"), FastPropertyName("_Splat1"), FastPropertyName("_Splat2"),
                                              FastPropertyName("_Splat3")};
    FastPropertyName normal[kLayersPerPass] = {FastPropertyName("_Normal0"), FastPropertyName("_Normal1"), FastPropertyName("_Normal2"),
                                               FastPropertyName("_Normal3")};
    FastPropertyName specular[kLayersPerPass] = {FastPropertyName("_Specular0"), FastPropertyName("_Specular1"),
                                                 FastPropertyName("_Specular2"), FastPropertyName("_Specular3")};
    FastPropertyName metallic[kLayersPerPass] = {FastPropertyName("_Metallic0"), FastPropertyName("_Metallic1"),
                                                 FastPropertyName("_Metallic2"), FastPropertyName("_Metallic3")};
    FastPropertyName smoothness[kLayersPerPass] = {FastPropertyName("_Smoothness0"), FastPropertyName("_Smoothness1"),
                                                   FastPropertyName("_Smoothness2"), FastPropertyName("_Smoothness3")};
};

// Sets the texture only on a material that has the property, so one routine can serve shaders with
// different inputs. A null texture clears the slot.
void SetTextureWhereHas(Velka::Material& material, FastPropertyName name, Object* texture)
{
    if (material.HasProperty(name))
        material.SetTexture(name, texture);
}

// Gives null both when there is no script mapper and when the mapper does not know the name;
// ChooseShaders handles the two alike.
Shader* FindShaderNamed(const std::string& name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(VelkaStr(name.c_str())) : nullptr;
}

// Takes the pointer by reference so that the owner's slot is null afterwards. Update reads a null
// slot as "create this one", so a slot left set would never be filled again.
void DestroyMaterial(Velka::Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}
} // namespace

SplatMaterials::SplatMaterials(PPtr<TerrainData> terrainData, PPtr<Velka::Material> templateMaterial, const SplatShaderNames& shaderNames,
                               ColorRGBA32 specularColor, float shininess)
    : m_TerrainData(terrainData)
    , m_TemplateMaterial(templateMaterial)
    , m_ShaderNames(shaderNames)
    , m_SpecularColor(specularColor)
    , m_Shininess(shininess)
{
    // The shaders must be known first, since Update creates the materials from them.
    ChooseShaders();
    Update();
}

SplatMaterials::~SplatMaterials()
{
    DestroyMaterials();
    // The shaders are only referenced, so they are forgotten here and not destroyed with the
    // materials.
    m_FirstPassShader = m_AddPassShader = m_BasemapShader = nullptr;
    m_TerrainData = PPtr<TerrainData>();
    m_TemplateMaterial = PPtr<Velka::Material>();
}

void SplatMaterials::DestroyMaterials()
{
    for (Velka::Material*& material : m_PassMaterials)
        DestroyMaterial(material);
    DestroyMaterial(m_BasemapMaterial);
    // Forgetting the checksum makes the next Update see the template as changed and copy its
    // properties into the newly created materials.
    m_TemplateCRC = -1;
}

// The materials survive a change of terrain data, since their shaders do not depend on it. Update
// rewrites their textures and values and adjusts the number of passes.
void SplatMaterials::SetTerrainData(PPtr<TerrainData> terrainData)
{
    if (terrainData == m_TerrainData)
        return;
    m_TerrainData = terrainData;
    Update();
}

void SplatMaterials::SetTemplateAndShaders(PPtr<Velka::Material> templateMaterial, const SplatShaderNames& shaderNames)
{
    if (templateMaterial == m_TemplateMaterial && shaderNames == m_ShaderNames)
        return;
    m_TemplateMaterial = templateMaterial;
    m_ShaderNames = shaderNames;
    // Update creates a material only in an empty slot, so the old ones must go first or they would
    // keep drawing with the previous shaders.
    DestroyMaterials();
    ChooseShaders();
    Update();
}

// The values are stored in any case, but Update writes them to the materials only while there is
// no template; a template brings its own properties.
void SplatMaterials::SetLegacySpecular(ColorRGBA32 specularColor, float shininess)
{
    if (specularColor.r == m_SpecularColor.r && specularColor.g == m_SpecularColor.g && specularColor.b == m_SpecularColor.b &&
        specularColor.a == m_SpecularColor.a && shininess == m_Shininess)
        return;
    m_SpecularColor = specularColor;
    m_Shininess = shininess;
    Update();
}

// The caller's array is added to and not cleared. The walk ends at the first empty slot because
// the later passes are blended over the earlier ones.
void SplatMaterials::GetPassMaterials(dynamic_array<PPtr<Velka::Material>>& materials) const
{
    for (Velka::Material* material : m_PassMaterials)
    {
        if (material == nullptr)
            break;
        materials.push_back(PPtr<Velka::Material>(material));
    }
}

PPtr<Velka::Material> SplatMaterials::GetBasemapMaterial() const { return PPtr<Velka::Material>(m_BasemapMaterial); }

// The first-pass shader is settled before the others because it may name them as its dependencies.
// For each shader the order is: the template or the first-pass shader, then the name table, then
// "Diffuse".
void SplatMaterials::ChooseShaders()
{
    Velka::Material* templateMaterial = m_TemplateMaterial;
    m_FirstPassShader = templateMaterial != nullptr ? templateMaterial->GetShader() : nullptr;
    if (m_FirstPassShader == nullptr)
        m_FirstPassShader = FindShaderNamed(m_ShaderNames.firstPass);
    m_AddPassShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency(VelkaStr("AddPassShader")) : nullptr;
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindShaderNamed(m_ShaderNames.addPass);
    m_BasemapShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency(VelkaStr("BaseMapShader")) : nullptr;
    if (m_BasemapShader == nullptr)
        m_BasemapShader = FindShaderNamed(m_ShaderNames.basemap);

    // The fallback waits until all three lookups are done, so a "Diffuse" put in for a missing
    // first pass is never asked for an add-pass or base-map dependency. A single error covers
    // however many were missing. If "Diffuse" is not found either, the pointer stays null.
    bool fellBack = false;
    for (Shader** shader : {&m_FirstPassShader, &m_AddPassShader, &m_BasemapShader})
        if (*shader == nullptr)
        {
            *shader = FindShaderNamed("Diffuse");
            fellBack = true;
        }
    if (fellBack)
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

// The colour is stored as bytes and handed over as fractions: 127 becomes 127 / 255, about 0.498.
// Each property is skipped when the shader has none of that name.
void SplatMaterials::SetLegacySpecularProperties(Velka::Material& material) const
{
    const SplatPropertyNames names;
    if (material.HasProperty(names.specColor))
        material.SetColor(names.specColor, ColorRGBAf(m_SpecularColor.r / 255.0f, m_SpecularColor.g / 255.0f, m_SpecularColor.b / 255.0f,
                                                      m_SpecularColor.a / 255.0f));
    if (material.HasProperty(names.shininess))
        material.SetFloat(names.shininess, m_Shininess);
}

// Can be called repeatedly: existing materials are reused and only their contents are written
// again. The order matters, since the pass materials must exist before their properties can tell
// which map the base-map material should take.
void SplatMaterials::Update()
{
    const SplatPropertyNames names;
    TerrainData* data = m_TerrainData;
    Velka::Material* templateMaterial = m_TemplateMaterial;
    // Edits inside the template leave its reference unchanged, so a checksum of its contents is
    // compared to notice them. No template counts as 0, which differs from the -1 that stands for
    // "nothing copied yet".
    const int crc = templateMaterial != nullptr ? int(templateMaterial->ComputeCRC()) : 0;
    const bool templateChanged = crc != m_TemplateCRC;

    // One pass per alpha texture: 6 layers need 2 textures and so 2 passes. Without data or alpha
    // textures one pass remains, so there is still a material to draw with. The cap of 8 passes
    // covers 32 layers.
    int passCount = data != nullptr ? int(data->GetSplatDatabase().GetAlphaTextures().size()) : 0;
    if (passCount == 0)
        passCount = 1;
    if (passCount > kMaxPasses)
        passCount = kMaxPasses;
    for (int i = 0; i < passCount; ++i)
    {
        Velka::Material*& material = m_PassMaterials[i];
        if (material == nullptr)
        {
            material = Velka::Material::CreateMaterial(i == 0 ? m_FirstPassShader : m_AddPassShader, kSplatMaterialHideFlags);
            // The slot stays null, so the next Update tries again; until then GetPassMaterials
            // stops short of it.
            if (material == nullptr)
                continue;
            // Each pass is queued one step after the one before, which makes the add passes draw
            // on top of the first. If the shader's queue were 2000, pass 2 would get 2002.
            material->SetCustomRenderQueue(material->GetActualRenderQueue() + i);
        }
        if (templateChanged && templateMaterial != nullptr)
        {
            // The queue is kept across the copy, so the template's own queue cannot undo the pass
            // order set at creation.
            const int queue = material->GetCustomRenderQueue();
            material->CopyPropertiesFromMaterial(*templateMaterial);
            material->SetCustomRenderQueue(queue);
        }
        // Comes after the copy, so the terrain's layers win over textures and values the template
        // may hold under the same names.
        SetupPassMaterial(*material, i);
        if (templateMaterial == nullptr)
            SetLegacySpecularProperties(*material);
    }
    // Passes left over from a larger number of alpha textures are destroyed, which also empties
    // their slots for later growth.
    for (int i = passCount; i < kMaxPasses; ++i)
        DestroyMaterial(m_PassMaterials[i]);

    // Slot 0 is tested on behalf of all four. One pass material with the property is enough to set
    // the answer for the whole terrain.
    bool anyMetallic = false, anySmoothness = false;
    for (Velka::Material* material : m_PassMaterials)
        if (material != nullptr)
        {
            anyMetallic = anyMetallic || material->HasProperty(names.metallic[0]);
            anySmoothness = anySmoothness || material->HasProperty(names.smoothness[0]);
        }

    // Without terrain data there is no base map to show, so its material is dropped and made again
    // once data returns.
    if (data == nullptr || m_BasemapShader == nullptr)
        DestroyMaterial(m_BasemapMaterial);
    else
    {
        if (m_BasemapMaterial == nullptr)
            m_BasemapMaterial = Velka::Material::CreateMaterial(m_BasemapShader, kSplatMaterialHideFlags);
        if (m_BasemapMaterial != nullptr)
        {
            Velka::Material& material = *m_BasemapMaterial;
            // The second generated map goes by one of two names: the metallic one if a pass
            // material reads metallic values, otherwise the specular one. The same map is assigned
            // in both cases.
            const FastPropertyName mapName = anyMetallic ? names.metallicTex : names.specularTex;
            if (templateChanged && templateMaterial != nullptr)
            {
                material.CopyPropertiesFromMaterial(*templateMaterial);
                // The copied properties may have no entry for the two generated textures. An empty
                // one is added where it is missing, ahead of the assignments below, and existing
                // entries are left as they are.
                VelkaPropertySheet::TexEnvMap& textures = material.GetSavedProperties().m_TexEnvs;
                for (FastPropertyName name : {names.mainTex, mapName})
                    if (textures.find(name) == textures.end())
                        textures[name] = VelkaTexEnv();
            }
            SplatDatabase& splats = data->GetSplatDatabase();
            SetTextureWhereHas(material, names.mainTex, splats.GetBasemap());
            SetTextureWhereHas(material, mapName, splats.GetMetallicMap());
            if (templateMaterial == nullptr)
                SetLegacySpecularProperties(material);
        }
    }

    if (data != nullptr)
    {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(anySmoothness);
        data->GetSplatDatabase().SetMaterialRequiresMetallic(anyMetallic);
    }
    // Stored last, since both the passes and the base-map material compare against the previous
    // value during the update.
    m_TemplateCRC = crc;
}

// Points one pass material at its alpha texture and at the four layers weighted by it. Without
// terrain data the texture slots are cleared, so the material does not go on referring to textures
// of the previous data.
void SplatMaterials::SetupPassMaterial(Velka::Material& material, int alphaTextureIndex)
{
    const SplatPropertyNames names;
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
    {
        SetTextureWhereHas(material, names.mainTex, nullptr);
        SetTextureWhereHas(material, names.control, nullptr);
        for (int i = 0; i < kLayersPerPass; ++i)
        {
            SetTextureWhereHas(material, names.splat[i], nullptr);
            SetTextureWhereHas(material, names.normal[i], nullptr);
        }
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    if (material.HasProperty(names.mainTex))
        material.SetTexture(names.mainTex, splats.GetBasemap());
    // The four layer slots are filled only for shaders that declare them through this tag. Others
    // get the base map as their main texture and nothing more.
    if (material.GetTag(VelkaStr("SplatCount"), false, VelkaStr("")) != VelkaStr("4"))
        return;

    const Vector3f size = data->GetHeightmap().GetSize();
    const TerrainArray<SplatPrototype>& prototypes = splats.GetSplatPrototypes();
    const int alphaCount = int(splats.GetAlphaTextures().size());
    // With no alpha textures the single remaining pass still comes here with index 0, and its
    // control texture is cleared.
    SetTextureWhereHas(material, names.control, alphaTextureIndex < alphaCount ? splats.GetAlphaTexture(alphaTextureIndex) : nullptr);
    bool normalMapped = false;
    for (int i = 0; i < kLayersPerPass; ++i)
    {
        // Pass 1, slot 2 is layer 4 + 2 = 6. With six layers, numbered 0 to 5, that slot is empty
        // and takes the branch that clears it.
        const size_t layer = size_t(alphaTextureIndex) * kLayersPerPass + size_t(i);
        if (layer < prototypes.size())
        {
            const SplatPrototype& p = prototypes[layer];
            Texture2D* texture = p.texture;
            Texture2D* normalMap = p.normalMap;
            if (material.HasProperty(names.splat[i]))
            {
                // Tile sizes are in world units, while the shader wants repeats across the whole
                // terrain: 600 units with a tile of 15 give a scale of 40. The tile's y belongs to
                // the terrain's z axis.
                const Vector2f scale(size.x / p.tileSize.x, size.z / p.tileSize.y);
                material.SetTexture(names.splat[i], texture);
                material.SetTextureScale(names.splat[i], scale);
                // The terrain size cancels out, leaving the offset in tiles: with the numbers
                // above an offset of 3 gives 3 / 600 * 40 = 0.2, the same as 3 / 15.
                material.SetTextureOffset(names.splat[i], Vector2f(p.tileOffset.x / size.x * scale.x, p.tileOffset.y / size.z * scale.y));
            }
            SetTextureWhereHas(material, names.normal[i], normalMap);
            normalMapped = normalMapped || normalMap != nullptr;
            if (material.HasProperty(names.specular[i]))
                material.SetColor(names.specular[i], ColorRGBAf(p.specularMetallic.x, p.specularMetallic.y, p.specularMetallic.z, 0.0f));
            if (material.HasProperty(names.metallic[i]))
                material.SetFloat(names.metallic[i], p.specularMetallic.w);
            // A layer texture whose format has an alpha channel gets a factor of 1 in place of the
            // stored smoothness. The prototype's own value counts when the texture is missing or
            // has no alpha.
            if (material.HasProperty(names.smoothness[i]))
                material.SetFloat(names.smoothness[i],
                                  texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat()) ? 1.0f : p.smoothness);
        }
        else
        {
            SetTextureWhereHas(material, names.splat[i], nullptr);
            SetTextureWhereHas(material, names.normal[i], nullptr);
            if (material.HasProperty(names.specular[i]))
                material.SetColor(names.specular[i], ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
            if (material.HasProperty(names.metallic[i]))
                material.SetFloat(names.metallic[i], 0.0f);
        }
    }
    // Switched off explicitly as well, because the material is reused and may have the keyword
    // from layers that had normal maps before.
    if (normalMapped)
        material.EnableKeyword(VelkaStr(kNormalMapKeyword));
    else
        material.DisableKeyword(VelkaStr(kNormalMapKeyword));
}
