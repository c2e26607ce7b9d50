#pragma once
// The run-time materials that draw a terrain's heightmap patches: one pass
// material per alpha texture (four splat layers a pass; the first pass, then
// add passes blended on top) for near patches, and one base-map material for
// far patches. The three shaders come from a template material or from the
// terrain's shader-name table; the materials follow the terrain data, and the
// splat database learns which extra maps they read.
// Threading: main thread only.
// Ownership: the set owns its materials (hidden, not saved) and destroys them
// when they are no longer needed; the template and terrain data are
// references.
// Errors: missing shaders fall back to "Diffuse" with an error.
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Shader;
class TerrainData;

namespace Velka
{
class Material;
}

// The three shader names of a terrain's material family.
struct SplatShaderNames
{
    std::string firstPass;
    std::string addPass;
    std::string basemap;

    bool operator==(const SplatShaderNames& other) const
    {
        return firstPass == other.firstPass && addPass == other.addPass && basemap == other.basemap;
    }
    bool operator!=(const SplatShaderNames& other) const { return !(*this == other); }
};

class SplatMaterials
{
public:
    static constexpr int kMaxPasses = 8;

    SplatMaterials(PPtr<TerrainData> terrainData, PPtr<Velka::Material> templateMaterial, const SplatShaderNames& shaderNames,
                   ColorRGBA32 specularColor, float shininess);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void SetTerrainData(PPtr<TerrainData> terrainData);
    void SetTemplateAndShaders(PPtr<Velka::Material> templateMaterial, const SplatShaderNames& shaderNames);
    void SetLegacySpecular(ColorRGBA32 specularColor, float shininess);

    // Appends the pass materials in order, up to the first missing one.
    void GetPassMaterials(dynamic_array<PPtr<Velka::Material>>& materials) const;
    PPtr<Velka::Material> GetBasemapMaterial() const;

    // Brings the materials in step with the terrain data and the template.
    void Update();

    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBasemapShader() const { return m_BasemapShader; }

private:
    void ChooseShaders();
    void DestroyMaterials();
    void SetupPassMaterial(Velka::Material& material, int alphaTextureIndex);
    void SetLegacySpecularProperties(Velka::Material& material) const;

    PPtr<TerrainData> m_TerrainData;
    PPtr<Velka::Material> m_TemplateMaterial;
    int m_TemplateCRC = -1;
    SplatShaderNames m_ShaderNames;
    ColorRGBA32 m_SpecularColor;
    float m_Shininess = 0.0f;
    Shader* m_BasemapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Velka::Material* m_PassMaterials[kMaxPasses] = {};
    Velka::Material* m_BasemapMaterial = nullptr;
};
