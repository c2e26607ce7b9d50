/*
 * Keeps a table of texture handles in step with the stored lightmap list, and turns a renderer's
 * two lightmap indices into shader keywords and device texture slots. A renderer's index is a
 * position in those tables, so whatever inserts or removes entries must also renumber renderers
 * and terrains. Scene loads do this by offsetting the newcomers' indices and then appending their
 * data. Scene unloads cut the scene's range out and then shift the indices behind it. The
 * per-scene range list links the two, as it records which stretch of the list each scene brought.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include <algorithm>

#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

IMPLEMENT_REGISTER_CLASS(LightmapSettings)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
// Both pointers start null, so each call site tests its hook before calling it.
RealtimeGISceneHooks s_RealtimeGISceneHooks;
// The two fallbacks hold zero handles and have static storage because the table getters return
// them by reference.
const LightmapTexturePair kFallbackLightmapPair{};
const RealtimeLightmapTextures kFallbackRealtimeTriple{};
constexpr int kLightmapSettingsClassID = 157;
constexpr int kLightmappedRendererClassID = 25;

// Yields null for ID 0, for an ID that finds no object and for an object that is not a Texture, so
// callers need a single null test.
Texture* ResolveLightmapTexture(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return dynamic_cast<Texture*>(InstanceIDToObjectUnchecked(instanceID));
}

// An entry whose texture does not resolve gets the black texture's handle here. That differs from
// an index beyond the table, which gets a zero handle from the fallback pair.
TextureID LightmapTextureID(int instanceID)
{
    const Texture* texture = ResolveLightmapTexture(instanceID);
    return texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackTextureID();
}

// Renumbers one index after a range was cut out. With from 5 and amount -3, index 4 stays 4 and
// index 5 becomes 2. Reserved values mark "no lightmap" and must come through unchanged. A from of
// -1 arrives as 4294967295, above any 16-bit index, so nothing moves.
uint16_t MovedIndex(uint16_t index, uint32_t from, int amount)
{
    if (index >= kLightmapIndexReserved || uint32_t(index) < from)
        return index;
    return uint16_t(index + amount);
}

// Unlike MovedIndex this has no lower bound, since all indices of a newly loaded scene count from
// 0: with offset 7, index 2 becomes 9.
uint16_t OffsetIndex(uint16_t index, int offset) { return index >= kLightmapIndexReserved ? index : uint16_t(index + offset); }

struct LightmapKeywords
{
    // The initialiser in Keywords() fills these by position, so a change of order here needs the
    // same change there.
    int lightmapOff, lightmapOn, dirOff, dirCombined, dirSeparate, dynamicOff, dynamicOn;
};
const LightmapKeywords& Keywords()
{
    // Built on the first call and kept, so the lookups by name do not run again for each renderer.
    static const LightmapKeywords k{
        ShaderKeywordMap::GetOrCreateIndex("LIGHTMAP_OFF"),         ShaderKeywordMap::GetOrCreateIndex("LIGHTMAP_ON"),
        ShaderKeywordMap::GetOrCreateIndex("DIRLIGHTMAP_OFF"),      ShaderKeywordMap::GetOrCreateIndex("DIRLIGHTMAP_COMBINED"),
        ShaderKeywordMap::GetOrCreateIndex("DIRLIGHTMAP_SEPARATE"), ShaderKeywordMap::GetOrCreateIndex("DYNAMICLIGHTMAP_OFF"),
        ShaderKeywordMap::GetOrCreateIndex("DYNAMICLIGHTMAP_ON"),
    };
    return k;
}

void SetKeyword(ShaderKeywordSet& set, int keyword, bool on)
{
    if (on)
        set.Enable(keyword);
    else
        set.Disable(keyword);
}

// A 2D texture handle in a built-in texture slot of the device; 0 binds the
// slot's default.
void BindBuiltinLightmapTexture(const char* name, TextureID id)
{
    // IsBuiltinTexParam fills in index when it knows the name. An unknown name, or a call before
    // the device exists, leaves everything as it was.
    int index = -1;
    if (!IsGfxDeviceCreated() || !IsBuiltinTexParam(name, index))
        return;
    TexEnvData& slot = GetGfxDevice().GetBuiltinParamValues().textures[index];
    // The dimension has to go with the handle: a zero handle is stored with kTexDimNone, not as a
    // 2D texture without an ID.
    slot.dimension = id != 0 ? int32_t(kTexDim2D) : int32_t(kTexDimNone);
    slot.textureID = id;
    slot.bindTextureID = id;
}

InitAndCleanupRegistration s_LightmapSettingsCallbacksRegistration(
    ProcessStatic::LightmapSettingsCallbacks, [](void*) { RegisterLightmapSettingsCallbacks(); },
    [](void*) { UnregisterLightmapSettingsCallbacks(); });
} // namespace

// Takes a copy of the struct. Passing a default-constructed one switches both hooks off again.
void SetRealtimeGISceneHooks(const RealtimeGISceneHooks& hooks) { s_RealtimeGISceneHooks = hooks; }
const RealtimeGISceneHooks& GetRealtimeGISceneHooks() { return s_RealtimeGISceneHooks; }

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // These two members have no initialiser in the class, so they are set here and again in
    // Reset(). Keep the two places alike.
    m_LightmapsMode = kCombinedDirectionalLightmapsMode;
    m_RuntimeCPUUsage = 25;
}

LightmapSettings::~LightmapSettings() = default;

void LightmapSettings::Reset()
{
    Super::Reset();
    m_LightmapsMode = kCombinedDirectionalLightmapsMode;
    m_RuntimeCPUUsage = 25;
    m_GISettings.Reset();
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The checks below come before the table is built, so later code sees a consistent mapping and
    // a list within the limit.
    Super::AwakeFromLoad(mode);
    // Damaged data from a file: reported, dropped, and the scene goes on.
    if (!m_EnlightenSceneMapping.IsConsistent())
    {
        ErrorStringObject("LightmapSettings: the GI scene mapping names records outside its tables; the realtime GI mapping is dropped.",
                          GetInstanceID());
        m_EnlightenSceneMapping.Clear();
    }
    if (m_Lightmaps.size() > size_t(kMaxLightmaps))
    {
        ErrorStringObject(FormatTempString("LightmapSettings: %i lightmaps stored, more than the %i lightmaps limit; the rest are dropped.",
                                           int(m_Lightmaps.size()), kMaxLightmaps)
                              .c_str(),
                          GetInstanceID());
        // Keeps entries 0 to 65532. Must precede the rebuild, which sizes the handle table from
        // this list.
        m_Lightmaps.resize(size_t(kMaxLightmaps));
    }
    RebuildLightmapTextures();
}

// Entry i of the handle table belongs to entry i of m_Lightmaps, so this must run after every
// change to that list. Handles are read once here, and binding uses the stored values until the
// next rebuild.
void LightmapSettings::RebuildLightmapTextures()
{
    std::vector<LightmapTexturePair> textures(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        textures[i].lightmap = LightmapTextureID(m_Lightmaps[i].m_Lightmap.GetInstanceID());
        textures[i].indirectLightmap = LightmapTextureID(m_Lightmaps[i].m_IndirectLightmap.GetInstanceID());
    }
    m_LightmapTextures.swap(textures);
}

void LightmapSettings::SetLightmaps(const LightmapArray& lightmaps)
{
    if (&lightmaps != &m_Lightmaps)
        m_Lightmaps = lightmaps;
    // The ranges hold positions in the replaced list. With them gone, a later unload of a scene
    // finds no range and removes none of the new lightmaps.
    FreeSceneRanges();
    RebuildLightmapTextures();
}

bool LightmapSettings::HasLightmap(int index) const
{
    // The sign test comes first, because a negative index cast to size_t would turn into a huge
    // value.
    return index >= 0 && size_t(index) < m_Lightmaps.size() &&
           ResolveLightmapTexture(m_Lightmaps[size_t(index)].m_Lightmap.GetInstanceID()) != nullptr;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    const int id = m_LightProbes.GetInstanceID();
    return id != 0 ? dynamic_cast<LightProbes*>(InstanceIDToObjectUnchecked(id)) : nullptr;
}

void LightmapSettings::SetLightProbes(const LightProbes* probes)
{
    m_LightProbes.SetInstanceID(probes != nullptr ? probes->GetInstanceID() : 0);
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasTetrahedralizedLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetCellCount() > 0;
}

void LightmapSettings::GetInterpolatedLightProbe(const Vector3f& position, int& cell, SphericalHarmonicsL2& out) const
{
    // Cleared first, so that without a probe asset the caller gets zero coefficients, and cell
    // keeps its value.
    out.SetZero();
    const LightProbes* probes = GetLightProbes();
    if (probes == nullptr)
        return;
    // Carries the caller's starting cell in and the cell found back out.
    SInt32 found = cell;
    Vector4f weights;
    probes->GetInterpolatedLightProbe(position, m_GISettings.m_IndirectOutputScale, found, weights, out);
    cell = found;
}

bool LightmapSettings::GetLightProbe(int probeIndex, SphericalHarmonicsL2& out) const
{
    const LightProbes* probes = GetLightProbes();
    // The lower and upper bounds are tested here, before the asset is asked. A false return from
    // this line leaves out untouched.
    if (probes == nullptr || probeIndex < 0 || probeIndex >= probes->GetProbeCount())
        return false;
    return probes->GetLightProbe(probeIndex, m_GISettings.m_IndirectOutputScale, out);
}

bool LightmapSettings::SetLightmapsModeChecked(int mode)
{
    // Relies on the enum values running from 0 to 2 without gaps. A refused value such as 3 leaves
    // the current mode in place.
    if (mode < kNonDirectionalLightmapsMode || mode > kSeparateDirectionalLightmapsMode)
        return false;
    m_LightmapsMode = mode;
    return true;
}

void LightmapSettings::SetRealtimeLightmapTextures(const RealtimeLightmapTextures* textures, int count)
{
    // Filled before the swap, so the source may even point into the present table. A null pointer
    // or a count of 0 or less empties the table, after which every realtime index gets the
    // fallback.
    std::vector<RealtimeLightmapTextures> table;
    if (textures != nullptr && count > 0)
        table.assign(textures, textures + count);
    m_RealtimeLightmapTextures.swap(table);
}

const LightmapTexturePair& LightmapSettings::GetLightmapTexturesFor(uint16_t index) const
{
    // The reference points into the table, so don't hold it across a rebuild, which replaces the
    // storage.
    return index < m_LightmapTextures.size() ? m_LightmapTextures[index] : kFallbackLightmapPair;
}

const RealtimeLightmapTextures& LightmapSettings::GetRealtimeLightmapTexturesFor(uint16_t index) const
{
    return index < m_RealtimeLightmapTextures.size() ? m_RealtimeLightmapTextures[index] : kFallbackRealtimeTriple;
}

ColorRGBAf LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap's usage mode stands for the whole list. An empty list or an unresolved
    // first entry gives the decode values of usage mode 0.
    const Texture* texture = !m_Lightmaps.empty() ? ResolveLightmapTexture(m_Lightmaps[0].m_Lightmap.GetInstanceID()) : nullptr;
    if (texture == nullptr)
        return ::GetTextureDecodeValues(0, false);
    return ::GetTextureDecodeValues(int(texture->GetUsageMode()), GetActiveColorSpace() == kLinearColorSpace);
}

ColorRGBAf LightmapSettings::GetDynamicLightmapDecodeValues()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Only a validated colour space of 0 counts as gamma. Without player settings the second
    // component is 1.
    const bool gamma = settings != nullptr && settings->GetValidatedColorSpace() == 0;
    return ColorRGBAf(5.0f, gamma ? 0.45454547f : 1.0f, 0.0f, 0.0f);
}

void LightmapSettings::AppendLightmaps(int sceneHandle, const LightmapArray& lightmaps)
{
    const int n = int(lightmaps.size());
    const int c = int(m_Lightmaps.size());
    if (n <= 0)
        return;
    // All or nothing: with 65530 lightmaps present, 3 more fit exactly, while 4 more are refused
    // as a whole and no range is recorded.
    if (c + n > kMaxLightmaps)
    {
        ErrorString(
            FormatTempString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", n, kMaxLightmaps).c_str());
        return;
    }
    // Copied first: the array may be this list.
    const LightmapArray appended = lightmaps;
    m_Lightmaps.insert(m_Lightmaps.end(), appended.begin(), appended.end());
    // Uses c, the size before the insert, as the first index of the new scene's stretch.
    EnlightenSceneMapping::AddSceneRange(m_LightmapSceneRanges, sceneHandle, c, n);
    RebuildLightmapTextures();
}

// Example with ranges A (0, 3), B (3, 2) and C (5, 4): removing B erases entries 3 and 4, moves
// C's first index to 3 and returns (5, -2), so renderers using 5 to 8 go to 3 to 6.
std::pair<int, int> LightmapSettings::RemoveLightmapsOfScene(int sceneHandle)
{
    const int k = EnlightenSceneMapping::FindSceneRange(m_LightmapSceneRanges, sceneHandle);
    if (k < 0)
        return {-1, 0};
    const SceneDataRange range = m_LightmapSceneRanges[size_t(k)];
    // Both ends are clamped to the list, so a range reaching past it erases only what exists:
    // first 3 and count 4 in a list of 5 erases entries 3 and 4.
    const size_t first = std::min(size_t(std::max(range.first, 0)), m_Lightmaps.size());
    const size_t end = std::min(first + size_t(std::max(range.count, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + std::ptrdiff_t(first), m_Lightmaps.begin() + std::ptrdiff_t(end));
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + k);
    // Relies on the ranges standing in the order of their lightmaps: those after position k lie
    // behind the gap and move down.
    for (size_t i = size_t(k); i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    RebuildLightmapTextures();
    // The range is already erased, so k equal to the size means it was the last one and no scene's
    // lightmaps lie behind it.
    if (size_t(k) == m_LightmapSceneRanges.size())
        return {-1, 0};
    // Given in the numbering before the removal, because the renderers still hold their old
    // indices.
    return {range.first + range.count, -range.count};
}

void LightmapSettings::OnSceneLoaded(const int sceneHandle, AwakeFromLoadQueue& queue, SceneLoadingMode mode)
{
    // Modes 1 and 5 merge the loaded settings into the current ones. For other modes the whole
    // current list becomes this scene's range, so 4 lightmaps give (0, 4).
    if (int(mode) == 1 || int(mode) == 5)
        MergeAdditiveLightmapSettings(sceneHandle, queue);
    else if (LightmapSettings* current = GetLightmapSettingsPtr())
    {
        current->m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
        if (!current->m_Lightmaps.empty())
        {
            current->FreeSceneRanges();
            EnlightenSceneMapping::AddSceneRange(current->m_LightmapSceneRanges, sceneHandle, 0, int(current->m_Lightmaps.size()));
        }
    }
    // Comes last on both paths, so the hook finds the mapping already reset or merged.
    if (s_RealtimeGISceneHooks.loadSceneDataForScene != nullptr)
        s_RealtimeGISceneHooks.loadSceneDataForScene(sceneHandle);
}

void LightmapSettings::OnSceneUnloaded(int sceneHandle)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    // Stays (-1, 0) when the scene has no realtime range, which the shift below takes as nothing
    // to move.
    std::pair<int, int> realtime{-1, 0};
    EnlightenSceneMapping& mapping = current->m_EnlightenSceneMapping;
    const int range = EnlightenSceneMapping::FindSceneRange(mapping.GetSceneRanges(), sceneHandle);
    if (range >= 0)
    {
        realtime = mapping.RemoveSceneRange(range);
        if (s_RealtimeGISceneHooks.loadSceneData != nullptr)
            s_RealtimeGISceneHooks.loadSceneData("");
    }
    const std::pair<int, int> baked = current->RemoveLightmapsOfScene(sceneHandle);
    // One pass serves both removals, so each renderer is visited once with both of its indices.
    ShiftLightmapIndices(baked.first, baked.second, realtime.first, realtime.second);
}

void ShiftLightmapIndices(int bakedFrom, int bakedAmount, int realtimeFrom, int realtimeAmount)
{
    if (bakedAmount == 0 && realtimeAmount == 0)
        return;
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    SceneNode* nodes = scene->GetRendererNodes();
    const int count = scene->GetRendererNodeCount();
    for (int i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = nodes[i].renderer;
        if (renderer == nullptr)
            continue;
        const LightmapIndices indices = renderer->GetLightmapIndices();
        LightmapIndices moved;
        // Both indices are written together, so the kind that has nothing to move passes through
        // MovedIndex unchanged.
        moved.Set(MovedIndex(indices.GetStatic(), uint32_t(bakedFrom), bakedAmount),
                  MovedIndex(indices.GetDynamic(), uint32_t(realtimeFrom), realtimeAmount));
        renderer->SetLightmapIndices(moved);
    }
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->ShiftLightmapIndices(bakedFrom, bakedAmount, realtimeFrom, realtimeAmount);
}

void OffsetLightmapIndicesOfLoadedRenderers(AwakeFromLoadQueue& queue, int bakedOffset, int realtimeOffset)
{
    if (bakedOffset == 0 && realtimeOffset == 0)
        return;
    // Walks every bucket of the queue and picks out renderers by class ID, before the costlier
    // lookup of the object.
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetItems(bucket))
        {
            if (!Object::IsDerivedFromClassID(item.classID, kLightmappedRendererClassID))
                continue;
            // Found again by ID, as the queue's own wake-up does: an object
            // destroyed meanwhile is skipped.
            BaseRenderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(item.instanceID));
            if (renderer == nullptr)
                continue;
            const LightmapIndices indices = renderer->GetLightmapIndices();
            LightmapIndices moved;
            moved.Set(OffsetIndex(indices.GetStatic(), bakedOffset), OffsetIndex(indices.GetDynamic(), realtimeOffset));
            renderer->SetLightmapIndices(moved);
        }
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->OffsetSceneTerrainLightmapIndices(queue, bakedOffset, realtimeOffset);
}

LightmapSettings* FindLoadedLightmapSettings(AwakeFromLoadQueue& queue)
{
    for (const AwakeFromLoadQueue::Item& item : queue.GetItems(AwakeFromLoadQueue::kManagersQueue))
    {
        if (!Object::IsDerivedFromClassID(item.classID, kLightmapSettingsClassID))
            continue;
        // An item with a matching class ID that does not resolve to this type is passed over and
        // the search goes on.
        if (auto* settings = dynamic_cast<LightmapSettings*>(InstanceIDToObjectUnchecked(item.instanceID)))
            return settings;
    }
    return nullptr;
}

void MergeAdditiveLightmapSettings(int sceneHandle, AwakeFromLoadQueue& queue)
{
    LightmapSettings* loaded = FindLoadedLightmapSettings(queue);
    if (loaded == nullptr)
        return;
    LightmapSettings* current = GetLightmapSettingsPtr();
    // Without the second test the current settings would be merged into themselves and then
    // destroyed at the end.
    if (current == nullptr || current == loaded)
        return;
    const EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    // A loaded scene with neither lightmaps nor GI systems skips the merge and the mode warning,
    // but can still hand over its probes below.
    if (!loaded->GetLightmaps().empty() || loadedMapping.GetSystemCount() > 0)
    {
        if (loaded->GetLightmapsMode() != current->GetLightmapsMode())
            WarningString(FormatTempString("The loaded level has a different lightmaps mode than the current one. Current: %d. "
                                           "Loaded: %d. Will use: %d.",
                                           current->GetLightmapsMode(), loaded->GetLightmapsMode(), current->GetLightmapsMode())
                              .c_str());
        // Must come before both appends, since the offsets are the current counts. With 7
        // lightmaps present, a loaded renderer's index 2 becomes 9, where its lightmap lands next.
        OffsetLightmapIndicesOfLoadedRenderers(queue, int(current->GetLightmaps().size()),
                                               current->GetEnlightenSceneMapping().GetAtlasCount());
        current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (loadedMapping.GetSystemCount() > 0)
            current->GetEnlightenSceneMapping().Append(sceneHandle, loadedMapping);
    }
    // Probes are replaced, not merged: the current reference stays only if the loaded one does not
    // resolve.
    if (loaded->GetLightProbes() != nullptr)
        current->SetLightProbesInstanceID(loaded->GetLightProbesInstanceID());
    // Has to be last, because loadedMapping and the lightmap array are references into this
    // object.
    DestroyObjectHighLevel(loaded);
}

void RegisterLightmapSettingsCallbacks()
{
    // Once, however often start-up runs.
    UnregisterLightmapSettingsCallbacks();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneAwake.Register(&LightmapSettings::OnSceneLoaded, "afterSceneAwake");
    callbacks.beforeUnloadScene.Register(&LightmapSettings::OnSceneUnloaded, "beforeUnloadScene");
}

// Also runs ahead of the first registration, when there is nothing to remove yet.
void UnregisterLightmapSettingsCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneAwake.Unregister(&LightmapSettings::OnSceneLoaded);
    callbacks.beforeUnloadScene.Unregister(&LightmapSettings::OnSceneUnloaded);
}

// The keyword set is changed in place, so every path sets or clears all seven keywords. One left
// alone would carry over whatever the set held before.
void SetupRendererLightmaps(uint16_t bakedIndex, uint16_t realtimeIndex, Corvex::ShaderPassContext& context)
{
    const LightmapKeywords& k = Keywords();
    ShaderKeywordSet& keywords = context.keywords;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Any reserved value means no baked lightmap, while the realtime side tests for
    // kLightmapIndexNone alone.
    const bool noBaked = bakedIndex >= kLightmapIndexReserved;
    const bool noRealtime = realtimeIndex == kLightmapIndexNone;
    if (noBaked && noRealtime)
    {
        SetKeyword(keywords, k.dirOff, true);
        SetKeyword(keywords, k.lightmapOff, true);
        SetKeyword(keywords, k.dirCombined, false);
        SetKeyword(keywords, k.dirSeparate, false);
        SetKeyword(keywords, k.lightmapOn, false);
    }
    else
    {
        // Reached with a realtime lightmap alone as well, since the directional mode applies to
        // both kinds. LIGHTMAP_OFF can therefore go together with DIRLIGHTMAP_COMBINED.
        const int mode = settings != nullptr ? settings->GetLightmapsMode() : kCombinedDirectionalLightmapsMode;
        SetKeyword(keywords, k.dirCombined, mode == kCombinedDirectionalLightmapsMode);
        SetKeyword(keywords, k.dirSeparate, mode == kSeparateDirectionalLightmapsMode);
        // Exactly one directional keyword ends up on. A mode outside the three, which
        // SetLightmapsMode does not refuse, counts as non-directional here.
        SetKeyword(keywords, k.dirOff, mode != kCombinedDirectionalLightmapsMode && mode != kSeparateDirectionalLightmapsMode);
        SetKeyword(keywords, k.lightmapOff, noBaked);
        SetKeyword(keywords, k.lightmapOn, !noBaked);
        if (!noBaked)
        {
            const LightmapTexturePair& pair = settings != nullptr ? settings->GetLightmapTexturesFor(bakedIndex) : kFallbackLightmapPair;
            BindBuiltinLightmapTexture("velka_Lightmap", pair.lightmap);
            BindBuiltinLightmapTexture("velka_LightmapInd", pair.indirectLightmap);
        }
    }
    SetKeyword(keywords, k.dynamicOn, !noRealtime);
    SetKeyword(keywords, k.dynamicOff, noRealtime);
    if (!noRealtime)
    {
        const RealtimeLightmapTextures& triple =
            settings != nullptr ? settings->GetRealtimeLightmapTexturesFor(realtimeIndex) : kFallbackRealtimeTriple;
        const int mode = settings != nullptr ? settings->GetLightmapsMode() : kCombinedDirectionalLightmapsMode;
        BindBuiltinLightmapTexture("velka_DynamicLightmap", triple.lightmap);
        // Mode 0 binds the lightmap only, mode 1 adds the directionality texture and mode 2 the
        // normal texture too.
        if (mode != kNonDirectionalLightmapsMode)
            BindBuiltinLightmapTexture("velka_DynamicDirectionality", triple.directionality);
        if (mode == kSeparateDirectionalLightmapsMode)
            BindBuiltinLightmapTexture("velka_DynamicNormal", triple.normal);
    }
}

TextureID GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackTextureID();
}

LightmapSettings* GetLightmapSettingsPtr()
{
    // By type, not class ID: a stand-in registered under 157 (a test's, or a
    // player without this library) is no LightmapSettings.
    return dynamic_cast<LightmapSettings*>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
}
// Dereferences without a test, so the manager must exist. Where it may be missing, take the
// pointer and check it, as the scene callbacks do.
LightmapSettings& GetLightmapSettings() { return *GetLightmapSettingsPtr(); }
GISettings& GetGISettings() { return GetLightmapSettings().GetGISettings(); }
