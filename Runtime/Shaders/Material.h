#pragma once
// Velka::Material (class 21, over NamedObject 130): a shader with saved
// property values, shader keywords, a render queue and tag overrides. The
// saved values (VelkaPropertySheet) are what files hold; the runtime
// property sheet is built from the shader's defaults plus the saved values
// on first use and rebuilt after every release.
// Threading: main thread; loading threads only run the transfer, which
// interns names and tags under their tables' locks.
// Ownership: the material owns its runtime sheet (reference-counted, label
// kMemShader) and its saved values.
// Errors: an unresolved shader is never an error here: the error shader
// stands in for it.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

class Shader;
class Texture;

struct ChannelAssigns;

namespace Corvex
{
class Pass;
class PropertySheet;
class ShaderPassContext;
}

// A property name is stored as its text ("FastPropertyName" holding "name")
// and interned when read.
template<>
struct SerializeTraits<Corvex::FastPropertyName>
{
    static const char* GetTypeString(const void* = nullptr) { return "FastPropertyName"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(Corvex::FastPropertyName& data, TransferFunction& transfer)
    {
        VelkaStr text;
        if (!transfer.IsReading())
            text = data.IsValid() ? data.GetName() : "";
        transfer.Transfer(text, "name");
        if (transfer.IsReading())
        {
            data = Corvex::FastPropertyName();
            data.Init(text.c_str());
        }
    }
};

// A float colour is stored as "ColorRGBA" with its four channels.
template<>
struct SerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

struct VelkaTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "VelkaTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Texture is a later subsystem: its reference type is named here.
        transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>");
        Vector2fField scale{m_Scale};
        transfer.Transfer(scale, "m_Scale");
        Vector2fField offset{m_Offset};
        transfer.Transfer(offset, "m_Offset");
    }
};

// Keys ordered by the name's index as a signed 32-bit value.
struct FastPropertyNameLess
{
    bool operator()(Corvex::FastPropertyName a, Corvex::FastPropertyName b) const { return a.index < b.index; }
};

struct VelkaPropertySheet
{
    using TexEnvMap = std::map<Corvex::FastPropertyName, VelkaTexEnv, FastPropertyNameLess>;
    using FloatMap = std::map<Corvex::FastPropertyName, float, FastPropertyNameLess>;
    using ColorMap = std::map<Corvex::FastPropertyName, ColorRGBAf, FastPropertyNameLess>;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static const char* GetTypeString() { return "VelkaPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds the default sheet's floats, colours and textures whose names are
    // missing (values as the sheet holds them); true when anything was added.
    bool AddNewShaderProperties(const Corvex::PropertySheet& defaults);
    // Writes the saved values into the runtime sheet where it has the name.
    void AssignDefinedPropertiesTo(Corvex::PropertySheet& sheet) const;
    void AddMissingPropertiesFrom(const VelkaPropertySheet& other);
    VelkaTexEnv& GetTexEnv(Corvex::FastPropertyName name);
    float& GetFloat(Corvex::FastPropertyName name);
};

namespace Velka
{
class Material : public NamedObject
{
    REGISTER_DERIVED_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int GetRuntimeMemorySize() const override;

    static void InitializeClass();
    static void CleanupClass();

    // Shader and queue.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    // The reference alone, nothing derived: for writers that build stored
    // objects without their shaders loaded.
    void SetShaderReference(PPtr<Shader> shader) { m_Shader = shader; }
    int GetPassCount() const;
    bool ShaderHasErrors() const;
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    int GetActualRenderQueue() const;
    void SetGlobalIlluminationFlags(uint32_t flags) { m_LightmapFlags = flags; }
    uint32_t GetGlobalIlluminationFlags() const { return m_LightmapFlags; }
    PPtr<Object> GetOwner() const { return m_Owner; }

    // Keywords.
    void EnableKeyword(const VelkaStr& name);
    void DisableKeyword(const VelkaStr& name);
    bool IsKeywordEnabled(const char* name) const;
    void SetShaderKeywords(const ShaderKeywordSet& set);
    void SetShaderKeywords(const VelkaStr& text);
    void SetShaderKeywordNames(const std::vector<VelkaStr>& names);
    void GetShaderKeywordNames(std::vector<VelkaStr>& out) const;
    const VelkaStr& GetShaderKeywords() const { return m_ShaderKeywords; }
    ShaderKeywordSet GetShaderKeywordSet() const { return m_ShaderKeywordSet; }

    // Tags.
    int GetOverrideTag(int tag) const;
    void SetOverrideTag(int tag, int value);
    void SetOverrideTag(const VelkaStr& tag, const VelkaStr& value);
    int GetTag(int tag, bool activeSubShaderOnly) const;
    VelkaStr GetTag(const VelkaStr& tag, bool activeSubShaderOnly, const VelkaStr& defaultValue) const;

    // Property writes update a saved value only where the saved sheet has
    // the name; the runtime sheet gets it in any case. Colour properties
    // are kept linear in the runtime sheet when the project is linear.
    void SetFloat(Corvex::FastPropertyName name, float value);
    void SetColor(Corvex::FastPropertyName name, const ColorRGBAf& color);
    void SetColorIndexed(Corvex::FastPropertyName name, int component, float value);
    void SetMatrix(Corvex::FastPropertyName name, const Matrix4x4f& value);
    // texture: an object of class 27 or null.
    void SetTexture(Corvex::FastPropertyName name, Object* texture);
    void SetTextureOffset(Corvex::FastPropertyName name, const Vector2f& offset);
    void SetTextureScale(Corvex::FastPropertyName name, const Vector2f& scale);
    void SetTextureScaleAndOffsetIndexed(Corvex::FastPropertyName name, int component, float value);
    void SetComputeBuffer(Corvex::FastPropertyName name, ComputeBufferID buffer);
    float GetFloat(Corvex::FastPropertyName name);
    ColorRGBAf GetColor(Corvex::FastPropertyName name);
    const Matrix4x4f& GetMatrix(Corvex::FastPropertyName name);
    Object* GetTexture(Corvex::FastPropertyName name) const;
    Vector2f GetTextureOffset(Corvex::FastPropertyName name);
    Vector2f GetTextureScale(Corvex::FastPropertyName name);
    bool HasProperty(Corvex::FastPropertyName name);
    // CRC-32 of shader, keywords and saved values; names are numbered per
    // run, so equal only within one process.
    uint32_t ComputeCRC() const;

    // Pass setup for one draw. The context's keywords are combined with the
    // material's for the call and restored before it returns; on a device
    // that records, the set-up is kept per pass and keyword set and
    // replayed. Null channels for a grab pass or a pass without programs.
    const ChannelAssigns* SetPassFast(Corvex::Pass* pass, Corvex::ShaderPassContext& context, Shader* shader, int passIndex,
                                      bool allowRecording = true);
    const ChannelAssigns* SetPassSlow(int passIndex, Corvex::ShaderPassContext& context, int subShaderIndex, bool allowRecording = true);
    void InvalidateDisplayLists();
    static void ResetAllMaterialsCachedPasses();
    static void ReleaseAllMaterialsPropertySheets();
    size_t GetCachedPassCount() const { return m_CachedPasses.size(); }
    const CachedPassRecord* GetCachedPassRecord(const Corvex::Pass* pass) const;
    bool IsInCachedMaterials() const { return m_CachedMaterialsNode.next != nullptr; }

    // Materials made from code: instance IDs assigned, reset and awake.
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateMaterial(const Material& source, int hideFlags);
    static Material* CreateMaterialFromString(const char* shaderText, int hideFlags);
    // The owner's own copy of source (the default diffuse material when
    // null); source itself when it already is that copy.
    static Material* GetInstantiatedMaterial(Material* source, Object& owner, bool allowInEditMode);
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    void CopyPropertiesFromMaterial(Material& source);

    void ResetWithShader(Shader* shader);
    void ClearProperties();

    // The runtime sheet, built on demand.
    void EnsurePropertiesExist()
    {
        if (m_Properties == nullptr)
            BuildProperties();
        else if (m_PropertiesAwaitShader && ShaderHasArrived()) [[unlikely]]
        {
            BuildProperties();
            m_PropertiesDirty = true;
        }
    }
    const Corvex::PropertySheet* GetProperties()
    {
        EnsurePropertiesExist();
        return m_Properties;
    }
    Corvex::PropertySheet* GetWritableProperties()
    {
        EnsurePropertiesExist();
        m_PropertiesDirty = true;
        return m_Properties;
    }
    void SetPropertiesDirty() { m_PropertiesDirty = true; }
    void InvalidateHashes() { m_HashesDirty = true; }
    void UpdateHashesIfNeeded()
    {
        if (m_HashesDirty)
            UpdateHashes();
    }
    uint32_t GetStateKeyHash()
    {
        EnsurePropertiesExist();
        UpdateHashesIfNeeded();
        return m_StateKeyHash;
    }
    uint32_t GetShadowCasterHash()
    {
        EnsurePropertiesExist();
        UpdateHashesIfNeeded();
        return m_ShadowCasterHash;
    }
    bool AreHashesDirty() const { return m_HashesDirty; }
    bool ArePropertiesDirty() const { return m_PropertiesDirty; }
    const VelkaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    VelkaPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const ShaderTagMap& GetOverrideTags() const { return m_OverrideTags; }

private:
    void BuildProperties();
    bool ShaderHasArrived() const;
    void CopySettingsFromOther(const Material& source);
    static Material* CreateFromCode();
    void AddToAllCachedMaterials();
    void RemoveFromAllCachedMaterials();
    void ThreadedCleanup();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(Corvex::FastPropertyName name);
    void BuildShaderKeywordSet();
    void DidModifyShaderKeywordSet();
    void ReleaseProperties();
    void AddDefaultShaderPropertiesToSavedProperties();
    template<class TransferFunction>
    void TransferTags(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferSavedProperties(TransferFunction& transfer);

public:
    // Membership in the materials holding display lists; unlinked when next is null.
    struct CachedMaterialsNode
    {
        CachedMaterialsNode* prev = nullptr;
        CachedMaterialsNode* next = nullptr;
        Material* owner = nullptr;
    };

private:
    PPtr<Shader> m_Shader;
    Corvex::PropertySheet* m_Properties = nullptr;
    bool m_PropertiesDirty = false;
    // Built while the shader it names was not loaded yet (a material awoken
    // before the shader of its own file): built again once it is there.
    bool m_PropertiesAwaitShader = false;
    // Set by the first store after the lists were dropped: until then every
    // lookup would miss, so the records are not read.
    bool m_HasStoredDisplayLists = false;
    std::vector<Corvex::Pass*> m_CachedPasses;
    std::vector<CachedPassRecord> m_CachedPassRecords;
    CachedMaterialsNode m_CachedMaterialsNode;
    int m_CustomRenderQueue = -1;
    PPtr<Object> m_Owner;
    VelkaPropertySheet m_SavedProperties;
    VelkaStr m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateKeyHash = 0;
    uint32_t m_LightmapFlags = 5;
    bool m_HashesDirty = false;
    ShaderTagMap m_OverrideTags;
};

void RegisterClass_Material();
} // namespace Velka
