/*
 * Keeps a material's saved property values, shader reference, keywords and override tags, and
 * derives from them the property sheet and hashes used at run time. The saved maps are the
 * serialized side: BuildProperties fills them up with the shader's defaults, copies them into a
 * new sheet made by the shader, and then computes the hashes from that sheet. Keywords exist both
 * as text, which is serialized, and as a bit set, which the shadow caster hash reads, so a change
 * to one has to be carried to the other.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
// Names ordered by their texts, byte-wise as unsigned characters, a prefix first.
struct PropertyNameTextLess
{
    // "Tint" sorts before "TintB": the first four bytes match, so the shorter length decides. The
    // index breaks ties between equal texts, for instance an invalid name and a valid empty one;
    // without it a map using this order would drop one of the two.
    bool operator()(Corvex::FastPropertyName a, Corvex::FastPropertyName b) const
    {
        const char* x = a.IsValid() ? a.GetName() : "";
        const char* y = b.IsValid() ? b.GetName() : "";
        const size_t lx = std::strlen(x);
        const size_t ly = std::strlen(y);
        const int c = std::memcmp(x, y, std::min(lx, ly));
        if (c != 0)
            return c < 0;
        if (lx != ly)
            return lx < ly;
        return a.index < b.index;
    }
};

// The mapped type is taken from the source map, so only the order of the entries differs between
// the two.
template<class Map>
using TextOrdered = std::map<Corvex::FastPropertyName, typename Map::mapped_type, PropertyNameTextLess>;

// A map is written in the order of its names' texts; every other transfer
// visits the map itself (reads fill it, remapping stores references back).
template<class Map, class TransferFunction>
void TransferPropertyMap(Map& map, const char* name, TransferFunction& transfer)
{
    if (transfer.IsWriting())
    {
        // The copy loses no entry, since the comparison treats two names as equal only when their
        // indices match.
        TextOrdered<Map> sorted(map.begin(), map.end());
        transfer.Transfer(sorted, name);
    }
    else
        transfer.Transfer(map, name);
}

const ShaderTexture* ResolveShaderTexture(const PPtr<Texture>& texture)
{
    if (texture.IsNull())
        return nullptr;
    return ShaderTextureOf(InstanceIDToObjectUnchecked(texture.GetInstanceID()));
}

int FindSheetPosition(const Corvex::PropertySheet& sheet, int kind, int32_t name) { return sheet.FindPosition(kind, name); }

// The position indexes the flags directly, so callers rule out a negative one first.
bool IsLinearColorProperty(const Corvex::PropertySheet& sheet, int position)
{
    return (sheet.GetFlags()[size_t(position)] & Corvex::kPropertyFlagColor) != 0 && GetActiveColorSpace() == 1;
}
} // namespace

template<class TransferFunction>
void VelkaPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferPropertyMap(m_TexEnvs, "m_TexEnvs", transfer);
    TransferPropertyMap(m_Floats, "m_Floats", transfer);
    TransferPropertyMap(m_Colors, "m_Colors", transfer);
}

// Fills gaps only: a value already saved under a name is never overwritten. Returns true when at
// least one entry was added, so a second call with the same defaults returns false.
bool VelkaPropertySheet::AddNewShaderProperties(const Corvex::PropertySheet& defaults)
{
    bool added = false;
    const int32_t* bounds = defaults.GetBounds();
    const auto& names = defaults.GetNames();
    const auto& offsets = defaults.GetOffsets();
    const auto& flags = defaults.GetFlags();
    // Each kind occupies the positions from its own bound up to, but not including, the next
    // bound. With bounds of 2 and 5 the loop visits 2, 3 and 4.
    for (int i = bounds[Corvex::kShaderPropFloat]; i < bounds[Corvex::kShaderPropFloat + 1]; ++i)
    {
        Corvex::FastPropertyName name;
        name.index = names[size_t(i)];
        const int32_t offset = offsets[size_t(i)];
        // A negative offset means the sheet holds no value for the name; it is then saved as zero.
        const float value = offset >= 0 ? *defaults.GetValueAt<float>(offset) : 0.0f;
        added |= m_Floats.emplace(name, value).second;
    }
    for (int i = bounds[Corvex::kShaderPropVector]; i < bounds[Corvex::kShaderPropVector + 1]; ++i)
    {
        // Vectors that derive from a texture are not values of their own, so they stay out of the
        // saved colours.
        if ((flags[size_t(i)] & Corvex::kPropertyFlagTextureDerived) != 0)
            continue;
        Corvex::FastPropertyName name;
        name.index = names[size_t(i)];
        const int32_t offset = offsets[size_t(i)];
        ColorRGBAf value(0.0f, 0.0f, 0.0f, 0.0f);
        if (offset >= 0)
        {
            const float* v = defaults.GetValueAt<float>(offset);
            value = ColorRGBAf(v[0], v[1], v[2], v[3]);
        }
        added |= m_Colors.emplace(name, value).second;
    }
    for (int i = bounds[Corvex::kShaderPropTexture]; i < bounds[Corvex::kShaderPropTexture + 1]; ++i)
    {
        Corvex::FastPropertyName name;
        name.index = names[size_t(i)];
        // An existing entry is kept whole, including its scale and offset, even if the defaults
        // differ.
        if (m_TexEnvs.find(name) != m_TexEnvs.end())
            continue;
        VelkaTexEnv env;
        const int32_t offset = offsets[size_t(i)];
        if (offset >= 0)
        {
            // Only the default scale and offset are taken over. The texture reference of the new
            // entry is left as constructed, and without a texEnv the scale and offset are too.
            const Corvex::TextureProperty* entry = defaults.GetValueAt<Corvex::TextureProperty>(offset);
            if (entry->texEnv != nullptr)
            {
                env.m_Scale = Vector2f(entry->texEnv->scaleX, entry->texEnv->scaleY);
                env.m_Offset = Vector2f(entry->texEnv->offsetX, entry->texEnv->offsetY);
            }
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

// Copies saved values into the sheet without adding names to it. Saved names the sheet lacks, or
// has no storage for, are skipped but remain saved, so they can apply again under another shader.
// Colour conversion happens on the way into the sheet and leaves the saved value alone, so
// repeated calls do not convert twice.
void VelkaPropertySheet::AssignDefinedPropertiesTo(Corvex::PropertySheet& sheet) const
{
    for (const auto& [name, value] : m_Floats)
    {
        const int position = FindSheetPosition(sheet, Corvex::kShaderPropFloat, name.index);
        if (position < 0 || sheet.GetOffsets()[size_t(position)] < 0)
            continue;
        *sheet.GetValueAt<float>(sheet.GetOffsets()[size_t(position)]) =
            IsLinearColorProperty(sheet, position) ? GammaToLinearSpace(value) : value;
    }
    for (const auto& [name, value] : m_Colors)
    {
        const int position = FindSheetPosition(sheet, Corvex::kShaderPropVector, name.index);
        if (position < 0 || sheet.GetOffsets()[size_t(position)] < 0)
            continue;
        // Only properties flagged as colours are converted; plain vectors that share this map pass
        // through unchanged.
        const ColorRGBAf stored = IsLinearColorProperty(sheet, position) ? GammaToLinearSpace(value) : value;
        float* v = sheet.GetValueAt<float>(sheet.GetOffsets()[size_t(position)]);
        for (int c = 0; c < 4; ++c)
            v[c] = stored[c];
    }
    for (const auto& [name, env] : m_TexEnvs)
    {
        const int position = FindSheetPosition(sheet, Corvex::kShaderPropTexture, name.index);
        if (position < 0 || sheet.GetOffsets()[size_t(position)] < 0)
            continue;
        sheet.SetTextureWithScaleAndOffset(name, ResolveShaderTexture(env.m_Texture), env.m_Scale.x, env.m_Scale.y, env.m_Offset.x,
                                           env.m_Offset.y);
    }
}

void VelkaPropertySheet::AddMissingPropertiesFrom(const VelkaPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

// Asking for an absent name inserts a default entry, which is then serialized with the rest.
VelkaTexEnv& VelkaPropertySheet::GetTexEnv(Corvex::FastPropertyName name) { return m_TexEnvs.try_emplace(name).first->second; }

float& VelkaPropertySheet::GetFloat(Corvex::FastPropertyName name) { return m_Floats.try_emplace(name, 0.0f).first->second; }

namespace Velka
{
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Material, &Material::InitializeClass, nullptr, &Material::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Material)

template<class TransferFunction>
void Material::TransferTags(TransferFunction& transfer)
{
    using TextMap = std::map<VelkaStr, VelkaStr>;
    // Tags are held as IDs but transferred as text, and reading looks the IDs up again from that
    // text. The map is filled for every transfer that does not read, not just for writing.
    TextMap tags;
    if (!transfer.IsReading())
        for (const auto& [tag, value] : m_OverrideTags)
            tags.emplace(Corvex::ShaderTagIDToString(tag), Corvex::ShaderTagIDToString(value));
    transfer.Transfer(tags, "stringTagMap");
    if (transfer.IsReading())
    {
        // Clearing first makes the read data replace the overrides instead of merging with them.
        m_OverrideTags.clear();
        for (const auto& [tag, value] : tags)
            m_OverrideTags[Corvex::ShaderTagToID(tag.c_str())] = Corvex::ShaderTagToID(value.c_str());
    }
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // A material may be written before its sheet was ever built; adding the defaults here puts the
    // shader's properties into the output all the same.
    if (transfer.IsWriting())
        AddDefaultShaderPropertiesToSavedProperties();
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    // The keyword text has a variable length, so the stream is realigned before the integers that
    // follow.
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    TransferTags(transfer);
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

Material::Material(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) { m_CachedMaterialsNode.owner = this; }

Material::~Material()
{
    ThreadedCleanup();
    // A material destroyed without its main-thread cleanup must not stay linked.
    RemoveFromAllCachedMaterials();
}

// The destructor unlinks once more, so RemoveFromAllCachedMaterials has to accept a material that
// is already unlinked.
void Material::MainThreadCleanup()
{
    RemoveFromAllCachedMaterials();
    Super::MainThreadCleanup();
}

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The keyword set must be rebuilt before BuildProperties, whose hash step reads it.
    BuildShaderKeywordSet();
    ReleaseProperties();
    m_PropertiesDirty = true;
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(m_Shader);
}

// Returns the saved values to the shader's defaults by emptying them before the rebuild. The
// keyword text and override tags are kept; the set is parsed again from that text.
void Material::ResetWithShader(Shader* shader)
{
    m_CustomRenderQueue = -1;
    ReleaseProperties();
    m_PropertiesDirty = true;
    m_SavedProperties = VelkaPropertySheet();
    m_Shader = shader;
    // With neither a shader nor an error shader there is nothing to build a sheet from.
    if (shader == nullptr && Shader::GetErrorShader() == nullptr)
        return;
    BuildShaderKeywordSet();
    BuildProperties();
}

// Drops only the sheet. The saved values survive, and the next BuildProperties restores the sheet
// from them.
void Material::ClearProperties()
{
    ReleaseProperties();
    m_PropertiesDirty = true;
}

int Material::GetRuntimeMemorySize() const
{
    int size = Super::GetRuntimeMemorySize();
    if (m_Properties != nullptr)
    {
        const Corvex::PropertySheetMemoryUsage usage = m_Properties->GetMemoryUsage();
        // Names and offsets are counted in elements of four bytes, data and flags in bytes: 10
        // names and 10 offsets add 80.
        size += int(usage.objectBytes + (usage.names + usage.offsets) * sizeof(int32_t) + usage.data + usage.flags);
    }
    return size;
}

void Material::ReleaseProperties()
{
    if (m_Properties == nullptr)
        return;
    // The sheet is reference counted, so it is deleted only when this was the last reference;
    // another holder may keep using it. The label must be the one BuildProperties allocated it
    // with.
    if (m_Properties->DropReference())
        VELKA_DELETE(m_Properties, GetMemoryLabel());
    m_Properties = nullptr;
}

bool Material::ShaderHasArrived() const { return Object::IDToPointer(m_Shader.GetInstanceID()) != nullptr; }

// Replaces the sheet completely, so pointers to the former one must not be kept without a
// reference. If no usable shader is found, m_Properties stays null.
void Material::BuildProperties()
{
    ReleaseProperties();
    // Tells a shader that is referenced but has no object yet from no shader at all, whose ID is
    // 0. In both cases GetShader may supply the error shader below.
    m_PropertiesAwaitShader = m_Shader.GetInstanceID() != 0 && !ShaderHasArrived();
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return;
    m_Properties = shader->CreatePropertySheet(GetMemoryLabel());
    m_Properties->SetOwner(this);
    // Defaults go into the saved maps first, so that the assignment below covers them too and they
    // get the same colour conversion as the material's own values.
    if (shader->GetParsedShader()->defaultProperties != nullptr)
        m_SavedProperties.AddNewShaderProperties(*shader->GetParsedShader()->defaultProperties);
    m_SavedProperties.AssignDefinedPropertiesTo(*m_Properties);
    // Comes last because the hashes are computed from the values just assigned.
    UpdateHashes();
}

void Material::UpdateHashes()
{
    // Reset before the checks, so an early return leaves zero hashes, not ones from a former
    // shader. The check uses m_Shader itself, so a material drawn with the error shader also ends
    // up with zeros.
    m_ShadowCasterHash = 0;
    m_StateKeyHash = 0;
    m_HashesDirty = false;
    Shader* shader = m_Shader;
    if (shader == nullptr || m_Properties == nullptr || shader->GetParsedShader() == nullptr)
        return;
    Corvex::ShaderPassContext& context = *gDefaultPassContext.Get();
    if (Corvex::Pass* caster = shader->GetDefaultShadowCasterPass())
        m_ShadowCasterHash = caster->ComputeParameterHash(m_ShaderKeywordSet, shader, m_Properties, context);
    Corvex::IntShader& runtime = *shader->GetParsedShader();
    // The state objects are created under the very key kept in the material, so the two must be
    // updated together.
    m_StateKeyHash = Corvex::ComputeStateKey(runtime.stateProperties, m_Properties, context);
    runtime.CreateStateObjectsForAllPasses(m_StateKeyHash, m_Properties, context);
}

// Marks the hashes stale only if the changed name feeds one of them: a program property of the
// shadow caster pass or a render state property. Changing any other property costs no new hash.
void Material::UpdateHashesOnPropertyChange(Corvex::FastPropertyName name)
{
    Shader* shader = m_Shader;
    if (shader == nullptr || m_Properties == nullptr || shader->GetParsedShader() == nullptr)
        return;
    if (const Corvex::Pass* caster = shader->GetDefaultShadowCasterPass())
    {
        const auto& names = caster->GetProgramProperties().names;
        if (std::find(names.begin(), names.end(), name.index) != names.end())
        {
            m_HashesDirty = true;
            return;
        }
    }
    const auto& state = shader->GetParsedShader()->stateProperties;
    if (std::find(state.begin(), state.end(), name.index) != state.end())
        m_HashesDirty = true;
}

void Material::AddDefaultShaderPropertiesToSavedProperties()
{
    // An existing sheet means BuildProperties has already merged the defaults.
    if (m_Properties != nullptr)
        return;
    Shader* shader = m_Shader;
    if (shader == nullptr || shader->GetParsedShader() == nullptr || shader->GetParsedShader()->defaultProperties == nullptr)
        return;
    m_SavedProperties.AddNewShaderProperties(*shader->GetParsedShader()->defaultProperties);
}

// The result can still be null when there is no error shader either, so callers check it.
Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    if (shader == nullptr)
        return;
    BuildProperties();
    // The shader's queue replaces any queue set on the material before, so a custom queue has to
    // be set after the shader.
    m_CustomRenderQueue = shader->GetParsedShader() != nullptr ? shader->GetParsedShader()->renderQueue : -1;
    InvalidateDisplayLists();
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return 0;
    return shader->GetParsedShader()->GetActiveSubShader().passCount;
}

bool Material::ShaderHasErrors() const
{
    // Reads m_Shader and not GetShader, since the error shader would otherwise hide a missing one.
    Shader* shader = m_Shader;
    return shader == nullptr || !shader->IsSupported();
}

int Material::GetActualRenderQueue() const
{
    // Zero is a valid custom queue; only negative values, such as the -1 set by ResetWithShader,
    // fall through to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    return shader != nullptr && shader->GetParsedShader() != nullptr ? shader->GetParsedShader()->renderQueue : 2000;
}

void Material::BuildShaderKeywordSet()
{
    // Emptied first so that no keyword from the earlier text stays enabled.
    m_ShaderKeywordSet.Reset();
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
}

// To be called after every direct change to the set. Without it the text would still name the old
// keywords, and the next BuildShaderKeywordSet would bring them back. The hashes go stale because
// the shadow caster hash takes the set as input.
void Material::DidModifyShaderKeywordSet()
{
    ShaderKeywordSetToString(m_ShaderKeywordSet, m_ShaderKeywords);
    m_HashesDirty = true;
}

void Material::EnableKeyword(const VelkaStr& name)
{
    const int index = ShaderKeywordMap::GetOrCreateIndex(name.c_str());
    // An index outside the set or a keyword already enabled ends here, leaving text and hashes
    // untouched.
    if (index < 0 || index >= kMaxShaderKeywords || m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Enable(index);
    DidModifyShaderKeywordSet();
}

void Material::DisableKeyword(const VelkaStr& name)
{
    const int index = ShaderKeywordMap::GetOrCreateIndex(name.c_str());
    if (index < 0 || index >= kMaxShaderKeywords || !m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Disable(index);
    DidModifyShaderKeywordSet();
}

bool Material::IsKeywordEnabled(const char* name) const
{
    // Looking up an unknown name can register it, so even this query may add to the keyword map.
    const int index = ShaderKeywordMap::GetOrCreateIndex(name);
    return index >= 0 && index < kMaxShaderKeywords && m_ShaderKeywordSet.IsEnabled(index);
}

void Material::SetShaderKeywords(const ShaderKeywordSet& set)
{
    if (set == m_ShaderKeywordSet)
        return;
    m_ShaderKeywordSet = set;
    DidModifyShaderKeywordSet();
}

void Material::SetShaderKeywords(const VelkaStr& text)
{
    ShaderKeywordSet set;
    // Comparing parsed sets instead of texts means that the same keywords in another order, "B A"
    // for "A B", count as no change.
    ParseShaderKeywordString(text.c_str(), set);
    SetShaderKeywords(set);
}

void Material::SetShaderKeywordNames(const std::vector<VelkaStr>& names)
{
    VelkaStr joined;
    JoinShaderKeywordNames(names, joined);
    SetShaderKeywords(joined);
}

void Material::GetShaderKeywordNames(std::vector<VelkaStr>& out) const { ::GetShaderKeywordNames(m_ShaderKeywordSet, out); }

int Material::GetOverrideTag(int tag) const
{
    const auto it = m_OverrideTags.find(tag);
    return it != m_OverrideTags.end() ? it->second : -1;
}

// A negative value removes the override, which keeps -1 free to mean "absent" in GetOverrideTag.
void Material::SetOverrideTag(int tag, int value)
{
    if (value < 0)
        m_OverrideTags.erase(tag);
    else
        m_OverrideTags[tag] = value;
}

void Material::SetOverrideTag(const VelkaStr& tag, const VelkaStr& value)
{
    const int tagID = Corvex::ShaderTagToID(tag.c_str());
    // An empty value is turned into -1 and so removes the override.
    SetOverrideTag(tagID, value.empty() ? -1 : Corvex::ShaderTagToID(value.c_str()));
}

// An override wins whatever activeSubShaderOnly says. Without one the material's own shader is
// asked, never the error shader, and -1 means no tag was found.
int Material::GetTag(int tag, bool activeSubShaderOnly) const
{
    const int overridden = GetOverrideTag(tag);
    if (overridden >= 0)
        return overridden;
    Shader* shader = m_Shader;
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return -1;
    return shader->GetParsedShader()->GetTag(tag, activeSubShaderOnly);
}

VelkaStr Material::GetTag(const VelkaStr& tag, bool activeSubShaderOnly, const VelkaStr& defaultValue) const
{
    const int value = GetTag(Corvex::ShaderTagToID(tag.c_str()), activeSubShaderOnly);
    if (value < 0)
        return defaultValue;
    return VelkaStr(Corvex::ShaderTagIDToString(value));
}
} // namespace Velka
