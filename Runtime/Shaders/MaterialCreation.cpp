// Materials made from code: from a shader, as copies, from shader text, the
// per-owner instances and the two shared defaults.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// Both are made at the first request and held as plain pointers. Null means "not made yet", so a
// failed creation leaves null behind and the next request tries again.
Velka::Material* s_DefaultMaterial = nullptr;
Velka::Material* s_DefaultDiffuseMaterial = nullptr;
// The awake mode of objects made from code.
constexpr AwakeFromLoadMode kCreatedFromCodeAwake = AwakeFromLoadMode(4);
// The procedural material's class, whose sources copy themselves through
// the procedural library.
constexpr int kProceduralMaterialClassID = 185;
} // namespace

namespace Velka
{
// Only forgets the pointers; the materials themselves are not destroyed here. CleanupClass calls
// it, and a later GetDefault would make a new object.
void ClearSharedMaterials()
{
    s_DefaultMaterial = nullptr;
    s_DefaultDiffuseMaterial = nullptr;
}

Material* Material::CreateFromCode()
{
    auto* m = static_cast<Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
    if (m == nullptr)
        return nullptr;
    // The object is reset and awake before any caller gives it a shader, so callers that assign
    // one call BuildProperties themselves afterwards.
    m->Reset();
    m->AwakeFromLoad(kCreatedFromCodeAwake);
    return m;
}

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* m = CreateFromCode();
    if (m == nullptr)
        return nullptr;
    m->SetHideFlags(hideFlags);
    if (shader != nullptr)
        m->SetName(shader->GetName());
    // The reference is written directly, so the sheet has to be built after it: the build reads
    // the shader's defaults. A null shader is accepted and leaves the name as it was.
    m->m_Shader = shader;
    m->BuildProperties();
    return m;
}

// The copy gets its own sheet, built from the shader and the source's saved values. A value that
// sits only in the source's runtime sheet, such as a SetFloat on a name the saved sheet lacks, is
// not carried over; GetInstantiatedMaterial does carry it.
Material* Material::CreateMaterial(const Material& source, int hideFlags)
{
    Material* m = CreateFromCode();
    if (m == nullptr)
        return nullptr;
    m->SetHideFlags(hideFlags);
    m->SetName(source.GetName());
    m->m_Shader = source.m_Shader;
    // Merged before the build, so that the new sheet starts from the source's values.
    m->m_SavedProperties.AddMissingPropertiesFrom(source.m_SavedProperties);
    m->BuildProperties();
    m->CopySettingsFromOther(source);
    m->m_HashesDirty = true;
    return m;
}

Material* Material::CreateMaterialFromString(const char* shaderText, int hideFlags)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    if (shader == nullptr)
        return nullptr;
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    // The text must be in place before the shader awakes, and the material takes its name from the
    // shader only after that.
    shader->SetScriptText(VelkaStr(shaderText != nullptr ? shaderText : ""));
    shader->AwakeFromLoad(kCreatedFromCodeAwake);
    Material* m = CreateFromCode();
    if (m == nullptr)
        return nullptr;
    m->SetHideFlags(hideFlags);
    m->SetName(shader->GetShaderName().c_str());
    m->m_Shader = shader;
    m->BuildProperties();
    return m;
}

// Unlike the diffuse default, this one is given no shader here and no sheet is built for it.
Material* Material::GetDefault()
{
    if (s_DefaultMaterial == nullptr)
    {
        s_DefaultMaterial = CreateFromCode();
        if (s_DefaultMaterial != nullptr)
            s_DefaultMaterial->SetHideFlags(61);
    }
    return s_DefaultMaterial;
}

Material* Material::GetDefaultDiffuseMaterial()
{
    if (s_DefaultDiffuseMaterial == nullptr)
    {
        Shader* shader = nullptr;
        if (ScriptMapper* mapper = GetScriptMapper())
            shader = mapper->FindShader(VelkaStr("Standard"));
        if (shader == nullptr)
            shader = Shader::GetErrorShader();
        Material* m = CreateFromCode();
        if (m == nullptr)
            return nullptr;
        m->SetHideFlags(61);
        if (shader != nullptr)
            m->SetName(shader->GetName());
        m->m_Shader = shader;
        m->BuildProperties();
        // Stored only once complete. If no shader was found at all, the material is still kept,
        // and later calls return it without searching again.
        s_DefaultDiffuseMaterial = m;
    }
    return s_DefaultDiffuseMaterial;
}

Material* Material::GetInstantiatedMaterial(Material* source, Object& owner, bool allowInEditMode)
{
    if (source == nullptr)
        source = GetDefaultDiffuseMaterial();
    if (source == nullptr)
        return nullptr;
    // Makes repeated calls stable. For an owner with ID 12, the first call returns a copy whose
    // m_Owner is 12; passing that copy back with the same owner returns it unchanged.
    if (source->m_Owner.GetInstanceID() == owner.GetInstanceID())
        return source;
    if (!allowInEditMode && !IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak materials into the "
                          "scene. You most likely want to use renderer.sharedMaterial instead.",
                          owner.GetInstanceID());
    // The instance copies the source's runtime sheet below, so the sheet has to exist first.
    if (source->m_Properties == nullptr)
        source->BuildProperties();
    // A procedural source copies itself, with its inputs and textures.
    Material* instance = nullptr;
    if (source->GetClassID() != kProceduralMaterialClassID)
        instance = CreateFromCode();
    else if (auto clone = GetShadersHooks().cloneProceduralMaterial)
        instance = clone(*source);
    // Also reached when a procedural source has no clone hook installed.
    if (instance == nullptr)
        return nullptr;
    instance->SetName((VelkaStr(source->GetName()) + " (Instance)").c_str());
    instance->m_Shader = source->m_Shader;
    instance->m_Owner = PPtr<Object>(owner.GetInstanceID());
    // Must come before m_Properties is overwritten, or the sheet the instance already holds would
    // lose its only pointer here.
    instance->ReleaseProperties();
    if (source->m_Properties != nullptr)
    {
        instance->m_Properties =
            VELKA_NEW(Corvex::PropertySheet, instance->GetMemoryLabel())(*source->m_Properties, instance->GetMemoryLabel());
        instance->m_Properties->SetOwner(instance);
    }
    instance->CopySettingsFromOther(*source);
    instance->m_SavedProperties = source->m_SavedProperties;
    // The hashes travel with their dirty flag: current ones are reused without computing, stale
    // ones are recomputed by the instance at first use.
    instance->m_ShadowCasterHash = source->m_ShadowCasterHash;
    instance->m_StateKeyHash = source->m_StateKeyHash;
    instance->m_HashesDirty = source->m_HashesDirty;
    return instance;
}

// Shader reference, name and owner stay as they are; saved values, runtime sheet and settings are
// replaced by the source's.
void Material::CopyPropertiesFromMaterial(Material& source)
{
    m_SavedProperties = source.m_SavedProperties;
    ReleaseProperties();
    if (source.m_Properties == nullptr)
        source.BuildProperties();
    if (source.m_Properties != nullptr)
    {
        m_Properties = VELKA_NEW(Corvex::PropertySheet, GetMemoryLabel())(*source.m_Properties, GetMemoryLabel());
        m_Properties->SetOwner(this);
    }
    // Makes the next SetPassFast drop the display lists recorded with the old values.
    m_PropertiesDirty = true;
    CopySettingsFromOther(source);
    m_HashesDirty = true;
}

void Material::CopySettingsFromOther(const Material& source)
{
    // Text and set are copied as a pair, so they agree as they did in the source and no keyword
    // has to be looked up again.
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_ShaderKeywordSet = source.m_ShaderKeywordSet;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_OverrideTags = source.m_OverrideTags;
    m_LightmapFlags = source.m_LightmapFlags;
}
} // namespace Velka
