// Material pass setup: the keyword combination, the per-pass display-list
// cache, and the class-wide list of materials that hold lists.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"

namespace
{
// The self-linked root of the materials that hold display lists.
Velka::Material::CachedMaterialsNode* s_AllCachedMaterials = nullptr;

// Restores the context's keywords on every way out.
class ScopedCombinedKeywords
{
public:
    ScopedCombinedKeywords(Corvex::ShaderPassContext& context, const ShaderKeywordSet& material)
        : m_Context(context), m_Saved(context.keywords)
    {
        // Keywords are only added, never removed: context bits 0010 and material bits 0101 give
        // 0111. The saved copy is taken in the initialiser list, before this changes the context.
        for (int i = 0; i < 4; ++i)
            context.keywords.words[i] |= material.words[i];
    }
    ~ScopedCombinedKeywords() { m_Context.keywords = m_Saved; }
    ScopedCombinedKeywords(const ScopedCombinedKeywords&) = delete;
    ScopedCombinedKeywords& operator=(const ScopedCombinedKeywords&) = delete;

private:
    Corvex::ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};
} // namespace

namespace Velka
{
void Material::InitializeClass()
{
    if (s_AllCachedMaterials != nullptr)
        return;
    s_AllCachedMaterials = VELKA_NEW(CachedMaterialsNode, kMemShader)();
    // A root linked to itself is the empty list, so linking and unlinking members needs no special
    // case for the ends.
    s_AllCachedMaterials->prev = s_AllCachedMaterials;
    s_AllCachedMaterials->next = s_AllCachedMaterials;
}

void ClearSharedMaterials();

void Material::CleanupClass()
{
    // Runs before the early return, so the shared defaults are forgotten even when the root was
    // never made.
    ClearSharedMaterials();
    if (s_AllCachedMaterials == nullptr)
        return;
    // Unlink every member so none points at the freed root.
    while (s_AllCachedMaterials->next != s_AllCachedMaterials)
        s_AllCachedMaterials->next->owner->RemoveFromAllCachedMaterials();
    VELKA_DELETE(s_AllCachedMaterials, kMemShader);
    s_AllCachedMaterials = nullptr;
}

// Safe to repeat: SetPassFast calls it after every stored list, and a linked node returns at once.
// The node lies inside the material and is linked by address, so it must be unlinked before the
// material goes away.
void Material::AddToAllCachedMaterials()
{
    if (m_CachedMaterialsNode.next != nullptr)
        return;
    if (s_AllCachedMaterials == nullptr)
        InitializeClass();
    CachedMaterialsNode* root = s_AllCachedMaterials;
    // Inserts just before the root, at the tail. With A as the only member, adding B gives root,
    // A, B and back to root.
    m_CachedMaterialsNode.prev = root->prev;
    m_CachedMaterialsNode.next = root;
    root->prev->next = &m_CachedMaterialsNode;
    root->prev = &m_CachedMaterialsNode;
}

void Material::RemoveFromAllCachedMaterials()
{
    if (m_CachedMaterialsNode.next == nullptr)
        return;
    m_CachedMaterialsNode.prev->next = m_CachedMaterialsNode.next;
    m_CachedMaterialsNode.next->prev = m_CachedMaterialsNode.prev;
    m_CachedMaterialsNode.prev = nullptr;
    m_CachedMaterialsNode.next = nullptr;
}

// The pass and record arrays keep their size; only the records' contents go. Clearing
// m_PropertiesDirty is right here because no list with old values remains. The material stays
// linked in the class-wide list.
void Material::InvalidateDisplayLists()
{
    for (CachedPassRecord& record : m_CachedPassRecords)
        record.Invalidate();
    m_HasStoredDisplayLists = false;
    m_PropertiesDirty = false;
}

void Material::ResetAllMaterialsCachedPasses()
{
    if (s_AllCachedMaterials == nullptr)
        return;
    // Takes the first member each time because the list shrinks during the walk; without the
    // removal the loop would not end.
    while (s_AllCachedMaterials->next != s_AllCachedMaterials)
    {
        Material* material = s_AllCachedMaterials->next->owner;
        material->InvalidateDisplayLists();
        material->RemoveFromAllCachedMaterials();
    }
}

void Material::ReleaseAllMaterialsPropertySheets()
{
    ObjectArray<Object*> materials;
    Object::FindObjectsOfType(21, materials);
    // Visits all materials found, not just those holding lists. Each sheet is rebuilt on next use,
    // and the dirty flag makes the next SetPassFast drop lists recorded against the old one.
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->ReleaseProperties();
        material->m_PropertiesDirty = true;
    }
}

void Material::ThreadedCleanup()
{
    // Needed because the records release nothing when their array is destroyed. Membership in the
    // class-wide list is not touched here.
    InvalidateDisplayLists();
    ReleaseProperties();
}

const CachedPassRecord* Material::GetCachedPassRecord(const Corvex::Pass* pass) const
{
    // m_CachedPasses and m_CachedPassRecords run in parallel: the same index means the same pass
    // in both.
    for (size_t i = 0; i < m_CachedPasses.size(); ++i)
        if (m_CachedPasses[i] == pass)
            return &m_CachedPassRecords[i];
    return nullptr;
}

const ChannelAssigns* Material::SetPassFast(Corvex::Pass* pass, Corvex::ShaderPassContext& context, Shader* shader, int,
                                            bool allowRecording)
{
    // Must stay first: the combined set is both what the pass is applied with and the key for
    // Lookup and Store.
    ScopedCombinedKeywords combined(context, m_ShaderKeywordSet);
    // Comes before the dirty test because a rebuild after a late shader arrival sets
    // m_PropertiesDirty, and the lists must then go before any lookup. The hashes must be current
    // for ApplyPass.
    EnsurePropertiesExist();
    if (m_HashesDirty)
        UpdateHashes();
    if (m_PropertiesDirty)
        InvalidateDisplayLists();

    GfxDevice& device = GetGfxDevice();
    device.AddSetPassCallStat();

    CachedPassRecord* record = nullptr;
    bool recording = false;
    if (allowRecording)
    {
        size_t index = 0;
        while (index < m_CachedPasses.size() && m_CachedPasses[index] != pass)
            ++index;
        if (index == m_CachedPasses.size())
        {
            m_CachedPasses.push_back(pass);
            m_CachedPassRecords.emplace_back();
        }
        // The pointer is taken after the arrays have grown, since growth can move the records.
        record = &m_CachedPassRecords[index];
        if (m_HasStoredDisplayLists)
            if (const CachedPassEntry* hit = record->Lookup(context.keywords))
            {
                // A hit skips ApplyPass entirely: the list is replayed with the context's current
                // properties and the channels kept from recording are returned.
                hit->displayList->Play(&context.properties);
                return hit->channels;
            }
        // Passes ruled out here, and those for which BeginRecording returns false, are simply
        // applied afresh on every call.
        if (pass->GetType() != Corvex::kPassTypeGrab && !pass->StateUsesUndeclaredProperties())
            recording = device.BeginRecording();
    }

    const ChannelAssigns* channels = pass->ApplyPass(m_StateKeyHash, m_Properties, context, shader);

    if (recording)
    {
        GfxDisplayList* list = nullptr;
        if (device.EndRecording(&list, &context.properties) && list != nullptr)
        {
            // The record takes over the list's reference. The keywords are still the combined set
            // at this point, so the next call with the same combination finds the entry.
            record->Store(list, channels, context.keywords);
            m_HasStoredDisplayLists = true;
            AddToAllCachedMaterials();
        }
    }
    return channels;
}

// Turns indices into a pass and leaves the work to SetPassFast. Null comes back without touching
// the device when the shader is missing or unparsed, or an index is out of range; with a passCount
// of 2, only 0 and 1 are accepted.
const ChannelAssigns* Material::SetPassSlow(int passIndex, Corvex::ShaderPassContext& context, int subShaderIndex, bool allowRecording)
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return nullptr;
    Corvex::IntShader& runtime = *shader->GetParsedShader();
    // Bad indices are the caller's fault; they draw nothing rather than read past the arrays.
    if (subShaderIndex < 0 || size_t(subShaderIndex) >= runtime.subShaders.size())
        return nullptr;
    Corvex::SubShader& sub = *runtime.subShaders[size_t(subShaderIndex)];
    if (passIndex < 0 || passIndex >= sub.passCount)
        return nullptr;
    return SetPassFast(sub.passes[size_t(passIndex)], context, shader, passIndex, allowRecording);
}
} // namespace Velka
