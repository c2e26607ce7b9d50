/*
 * Stores, repairs and applies a list of quality levels and the index of the one in use. Reading
 * fills the list and index from a file, converting older layouts, and then a consistency pass puts
 * the values and the index in range. Waking from load lets a remembered preference replace the
 * file's index. From there changes reach the engine through optional hooks in one of two ways: a
 * light push of texture and LOD values, or a new screen request when antialiasing or vSync is
 * involved. Code that indexes the current level relies on the list being non-empty and the index
 * being inside it, so the consistency pass must come before such access.
 */
#include "Runtime/Scene/Managers/QualitySettings.h"

#include <algorithm>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/SettingsTransfer.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr TransferMetaFlags kQualityFlags = TransferMetaFlags(0x800);
// Differs from kQualityFlags by the lowest bit, and softVegetation is the one field that carries
// it.
constexpr TransferMetaFlags kSoftVegetationFlags = TransferMetaFlags(0x801);

// Serves while no preference hook is set. It lives in process memory, so a level remembered here
// is gone after a restart.
InMemoryQualityPreferences s_InMemoryPreferences;

// Indexed by DefaultLevel, so the order must match that enum. The strings are also the field names
// under which version 3 and older files store their levels; changing one would stop that level
// from being found in such files.
const char* const kDefaultLevelNames[QualitySettings::kDefaultLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// The tolerant reader may lack a field; the streamed readers never do.
template<class TransferFunction>
bool WasRead(TransferFunction& transfer)
{
    return !transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty();
}

bool WorldIsPlaying() { return true; } // always, in the player

// The inner max keeps the upper bound at 0 for an empty list, because std::clamp is undefined when
// its upper bound is below its lower one. With 6 levels, 9 becomes 5 and -1 becomes 0; with none,
// the result is 0.
int ClampIndex(int index, int count) { return std::clamp(index, 0, std::max(count - 1, 0)); }
} // namespace

// The order of the calls is the stored order, which streamed data depends on, so a field can't be
// moved without breaking existing files.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kQualityFlags);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityFlags);
    transfer.Transfer(shadows, "shadows", kQualityFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityFlags);
    transfer.Transfer(shadowProjection, "shadowProjection", kQualityFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityFlags);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kQualityFlags);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kQualityFlags);
    Vector3fField split4{shadowCascade4Split};
    transfer.Transfer(split4, "shadowCascade4Split", kQualityFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityFlags);
    TransferStoredBool(transfer, softParticles, "softParticles", kQualityFlags);
    TransferStoredBool(transfer, softVegetation, "softVegetation", kSoftVegetationFlags);
    TransferStoredBool(transfer, realtimeReflectionProbes, "realtimeReflectionProbes", kQualityFlags);
    TransferStoredBool(transfer, billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kQualityFlags);
    transfer.Align();
    if (transfer.IsOldVersion(1))
    {
        // Seeded from the current count, so the old boolean starts out agreeing with the value the
        // level already has.
        bool syncToVBL = vSyncCount != 0;
        TransferStoredBool(transfer, syncToVBL, "syncToVBL");
        // Without this test a missing field would still rewrite the count, turning a 2 into 1.
        // When the field was read, true becomes one vSync and false becomes none.
        if (WasRead(transfer))
            vSyncCount = syncToVBL ? 1 : 0;
    }
    else
        transfer.Transfer(vSyncCount, "vSyncCount", kQualityFlags);
    transfer.Transfer(lodBias, "lodBias", kQualityFlags);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kQualityFlags);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kQualityFlags);
    transfer.Align();
}

// Builds the list aside, then replaces the old one whole, so the result has six levels whatever
// the list held before.
template<class TransferFunction>
void QualitySettings::ReadLegacyLevels(TransferFunction& transfer)
{
    // Version 3 and older: one field per default level.
    std::vector<QualitySetting> levels;
    for (int i = 0; i < kDefaultLevelCount; ++i)
    {
        // Starting from the matching default means that a field absent from the file keeps that
        // level's own value, not the plain member initialiser.
        QualitySetting level = GetDefaultLevel(DefaultLevel(i));
        transfer.Transfer(level, kDefaultLevelNames[i]);
        // Runs after the transfer on purpose: it overrides both the default of 1 and anything just
        // read.
        if (transfer.IsVersionSmallerOrEqual(2))
            level.shadowProjection = 0;
        levels.push_back(level);
    }
    m_QualitySettings = levels;
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // Version 4 and older take this branch under the tolerant reader: 3 and older collect separate
    // level fields, 4 reads the list directly. Other transfers use the current layout below.
    if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(4))
    {
        // The per-platform defaults of version 4 and older; only the
        // standalone one is kept, and it picks the level.
        int standalone = 3;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        if (transfer.IsVersionSmallerOrEqual(3))
            ReadLegacyLevels(transfer);
        else
            transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityFlags);
        // Stored unchecked, since the consistency pass at the end brings it into range. A stored 9
        // with six levels ends as 5.
        m_CurrentQuality = standalone;
        // Only a list of exactly the default length gets the standard names; with any other length
        // the levels can't be matched to them and keep what they have.
        if (m_QualitySettings.size() == size_t(kDefaultLevelCount))
            for (int i = 0; i < kDefaultLevelCount; ++i)
                m_QualitySettings[size_t(i)].name = kDefaultLevelNames[i];
    }
    else
    {
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kQualityFlags);
        transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityFlags);
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    // Whatever a file holds, the current index names a level.
    if (transfer.IsReading())
        CheckConsistency();
}

IMPLEMENT_REGISTER_CLASS(QualitySettings)

IMPLEMENT_OBJECT_SERIALIZE_KIND(QualitySettings, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(QualitySettings, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(QualitySettings, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(QualitySettings, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(QualitySettings, StreamedBinaryWrite<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(QualitySettings, StreamedBinaryWrite<true>)
// Levels hold no references.
void QualitySettings::VirtualRedirectTransfer(RemapPPtrTransfer&) {}

// Both the read on waking and the write in SetQualityLevel use this key. Changing it makes players
// lose their remembered level.
const char* const QualitySettings::kPreferenceKey = "VelkaGraphicsQuality";

// A missing key returns the default without storing it, so asking never creates a preference.
int InMemoryQualityPreferences::GetInt(const char* key, int defaultValue)
{
    auto it = m_Values.find(key);
    return it != m_Values.end() ? it->second : defaultValue;
}

void InMemoryQualityPreferences::SetInt(const char* key, int value) { m_Values[key] = value; }

// The hook is looked up on each call, so a store installed later is picked up by the next one.
// Values already written to the in-memory store are not carried over here.
IQualityPreferences& GetQualityPreferences()
{
    IQualityPreferences* preferences = GetSceneHooks().qualityPreferences;
    return preferences != nullptr ? *preferences : s_InMemoryPreferences;
}

// The list starts empty with index 0, so GetCurrent must not be called until Reset, a read or
// CheckConsistency has supplied a level.
QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

QualitySetting QualitySettings::GetDefaultLevel(DefaultLevel level)
{
    // The table below fills this struct by position, so columns and members must be reordered
    // together.
    struct Row
    {
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool softParticles, softVegetation, reflectionProbes, billboards;
        float lodBias;
        int raycastBudget;
    };
    static constexpr Row kRows[kDefaultLevelCount] = {
        {0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    const Row& row = kRows[std::clamp(int(level), 0, kDefaultLevelCount - 1)];
    // Members with no column keep their initialisers in every default level: shadow projection 1,
    // near plane offset 2, the cascade splits and maximum LOD level 0.
    QualitySetting setting;
    setting.name = kDefaultLevelNames[int(level)];
    setting.pixelLightCount = row.pixelLights;
    setting.shadows = row.shadows;
    setting.shadowResolution = row.shadowResolution;
    setting.shadowCascades = row.cascades;
    setting.shadowDistance = row.shadowDistance;
    setting.blendWeights = row.blendWeights;
    setting.textureQuality = row.textureQuality;
    setting.anisotropicTextures = row.aniso;
    setting.antiAliasing = row.antiAliasing;
    setting.vSyncCount = row.vSync;
    setting.softParticles = row.softParticles;
    setting.softVegetation = row.softVegetation;
    setting.realtimeReflectionProbes = row.reflectionProbes;
    setting.billboardsFaceCameraPosition = row.billboards;
    setting.lodBias = row.lodBias;
    setting.particleRaycastBudget = row.raycastBudget;
    return setting;
}

void QualitySettings::Reset()
{
    Super::Reset();
    // Clearing first keeps a repeated reset at six levels instead of appending six more.
    m_QualitySettings.clear();
    for (int i = 0; i < kDefaultLevelCount; ++i)
        m_QualitySettings.push_back(GetDefaultLevel(DefaultLevel(i)));
    m_CurrentQuality = kFantastic;
}

// Brings every level into range, not just the current one, because a later switch uses a level
// without checking it again. Running it twice changes nothing more.
void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevel(kGood));
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = std::clamp(level.shadows, 0, 2);
        level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
        level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
        level.shadowCascades = std::clamp(level.shadowCascades, 1, 4);
        // Three cascades are not a kept value; the count ends as 1, 2 or 4.
        if (level.shadowCascades == 3)
            level.shadowCascades = 2;
        const int aa = level.antiAliasing;
        // Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 6 gives 4 and 16 gives 8.
        level.antiAliasing = aa < 2 ? 0 : aa < 4 ? 2 : aa < 8 ? 4 : 8;
        // Written so that NaN becomes 0 too.
        if (!(level.shadowDistance >= 0.0f))
            level.shadowDistance = 0.0f;
        if (!(level.shadowNearPlaneOffset >= 0.0f))
            level.shadowNearPlaneOffset = 0.0f;
        level.blendWeights = std::clamp(level.blendWeights, 1, 4);
        // As with cascades, 3 drops to 2, leaving 1, 2 or 4.
        if (level.blendWeights == 3)
            level.blendWeights = 2;
        level.textureQuality = std::clamp(level.textureQuality, 0, 10);
        level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 3);
        level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
        // The negated test also catches NaN, for which every ordered comparison is false.
        if (!(level.lodBias > 0.0f))
            level.lodBias = 0.0f;
        level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
    }
    // Comes after the empty-list repair, since that changes the count. An index of 5 over an empty
    // list becomes 0, the one level just added.
    m_CurrentQuality = ClampIndex(m_CurrentQuality, GetLevelCount());
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A list emptied in memory still gets its level before it is indexed.
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The file's index is only the fallback: with 5 in the file and 2 remembered, level 2 is used.
    // The preference itself is not written here.
    const int remembered = GetQualityPreferences().GetInt(kPreferenceKey, m_CurrentQuality);
    // The remembered number may come from a list of another length, so it is clamped again before
    // ApplyLight indexes with it.
    m_CurrentQuality = ClampIndex(remembered, GetLevelCount());
    ApplyLight();
}

// Names come in list order, so a position in the result is the index SetQualityLevel takes.
std::vector<VelkaStr> QualitySettings::GetQualitySettingsNames() const
{
    std::vector<VelkaStr> names;
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges)
{
    index = ClampIndex(index, GetLevelCount());
    // Kept before the overwrite, because ApplySettings needs the previous level to decide whether
    // the screen must be re-applied.
    const int old = m_CurrentQuality;
    m_CurrentQuality = index;
    GetQualityPreferences().SetInt(kPreferenceKey, index);
    ApplySettings(old, applyExpensiveChanges);
}

// Pushes only the values the engine holds for itself, and a hook that is not set is skipped. The
// LOD part is left out altogether while no LOD group manager exists.
void QualitySettings::ApplyLight()
{
    const QualitySetting& level = GetCurrent();
    const QualitySettingsHooks& hooks = GetSceneHooks().quality;
    if (hooks.setAnisoLimit != nullptr)
        hooks.setAnisoLimit(level.anisotropicTextures);
    if (hooks.setMasterTextureLimit != nullptr)
        hooks.setMasterTextureLimit(level.textureQuality, true);
    if (hooks.lodGroupManagerExists == nullptr || !hooks.lodGroupManagerExists())
        return;
    if (hooks.setLODBias != nullptr)
        hooks.setLODBias(level.lodBias);
    int maximumLOD = level.maximumLODLevel;
    // The stripped level acts as a floor: a level asking for 0 with 2 stripped pushes 2. Only the
    // local copy is raised, so the stored setting stays as it was.
    if (maximumLOD < m_StrippedMaximumLODLevel && WorldIsPlaying())
        maximumLOD = m_StrippedMaximumLODLevel;
    if (hooks.setMaximumLODLevel != nullptr)
        hooks.setMaximumLODLevel(maximumLOD);
}

void QualitySettings::ScreenReapply()
{
    const QualitySettingsHooks& hooks = GetSceneHooks().quality;
    if (hooks.requestResolution != nullptr)
    {
        // Asks again for the pending or current resolution instead of choosing a new one. Without
        // that hook the request keeps its zeros and windowed flag.
        const ScreenResolutionRequest request =
            hooks.pendingOrCurrentResolution != nullptr ? hooks.pendingOrCurrentResolution() : ScreenResolutionRequest();
        hooks.requestResolution(request);
    }
    const PlayerSettings* player = GetPlayerSettingsPtr();
    // The order matters: the player settings may be null and are tested before their VR switch is
    // read.
    if (hooks.vrDeviceInstalled != nullptr && hooks.vrDeviceInstalled() && player != nullptr && player->virtualRealitySupported &&
        hooks.vrScreenSettingsChanged != nullptr)
        hooks.vrScreenSettingsChanged();
}

// With the default levels, going from "Simple" to "Good" re-applies the screen because vSync goes
// from 0 to 1, while "Beautiful" to "Fantastic" does not, as both have antialiasing 2 and vSync 1.
void QualitySettings::ApplySettings(int oldIndex, bool applyExpensiveChanges)
{
    ApplyLight();
    if (!applyExpensiveChanges)
        return;
    const QualitySetting& level = GetCurrent();
    // No earlier level, or one no longer in the list: nothing to compare.
    if (oldIndex < 0 || oldIndex >= GetLevelCount())
        return;
    const QualitySetting& old = m_QualitySettings[size_t(oldIndex)];
    if (old.antiAliasing != level.antiAliasing || old.vSyncCount != level.vSyncCount)
        ScreenReapply();
}

// The member pointer lets one body serve int and float settings. The value is stored raw and then
// corrected by the consistency pass, so an anisotropic setting of 9 is already 3 when it is
// applied.
template<class T>
void QualitySettings::SetAndApply(T QualitySetting::*field, T value, bool screen)
{
    if (Current().*field == value)
        return;
    Current().*field = value;
    CheckConsistency();
    if (screen)
        ScreenReapply();
    else
        ApplyLight();
}

// This setter and those down to SetBillboardsFaceCameraPosition only store, since ApplyLight
// pushes none of their fields. Those that have a range limit the value themselves, as no
// consistency pass follows.
void QualitySettings::SetPixelLightCount(int value) { Current().pixelLightCount = value; }
void QualitySettings::SetShadowProjection(int value) { Current().shadowProjection = std::clamp(value, 0, 1); }
void QualitySettings::SetShadowCascades(int value)
{
    value = std::clamp(value, 1, 4);
    // Same rule as in CheckConsistency, so a request for 3 cascades gives 2.
    Current().shadowCascades = value == 3 ? 2 : value;
}
void QualitySettings::SetShadowDistance(float value) { Current().shadowDistance = value < 0.0f ? 0.0f : value; }
void QualitySettings::SetShadowNearPlaneOffset(float value) { Current().shadowNearPlaneOffset = value < 0.0f ? 0.0f : value; }
void QualitySettings::SetShadowCascade2Split(float value) { Current().shadowCascade2Split = std::clamp(value, 0.0f, 1.0f); }
void QualitySettings::SetShadowCascade4Split(const Vector3f& value)
{
    Current().shadowCascade4Split =
        Vector3f(std::clamp(value.x, 0.0f, 1.0f), std::clamp(value.y, 0.0f, 1.0f), std::clamp(value.z, 0.0f, 1.0f));
}
void QualitySettings::SetSoftVegetation(bool value) { Current().softVegetation = value; }
void QualitySettings::SetRealtimeReflectionProbes(bool value) { Current().realtimeReflectionProbes = value; }
void QualitySettings::SetBillboardsFaceCameraPosition(bool value) { Current().billboardsFaceCameraPosition = value; }
// From here on the setters go through SetAndApply, which skips unchanged values and does the range
// checks.
void QualitySettings::SetMasterTextureLimit(int value) { SetAndApply(&QualitySetting::textureQuality, value, false); }
void QualitySettings::SetAnisotropicTextures(int value) { SetAndApply(&QualitySetting::anisotropicTextures, value, false); }
void QualitySettings::SetLODBias(float value) { SetAndApply(&QualitySetting::lodBias, value, false); }
void QualitySettings::SetMaximumLODLevel(int value) { SetAndApply(&QualitySetting::maximumLODLevel, value, false); }
void QualitySettings::SetParticleRaycastBudget(int value) { SetAndApply(&QualitySetting::particleRaycastBudget, value, false); }
void QualitySettings::SetBlendWeights(int value) { SetAndApply(&QualitySetting::blendWeights, value, false); }
// vSync and antialiasing pass true because they take effect through a screen request, matching the
// two fields ApplySettings compares.
void QualitySettings::SetVSyncCount(int value) { SetAndApply(&QualitySetting::vSyncCount, value, true); }
void QualitySettings::SetAntiAliasing(int value) { SetAndApply(&QualitySetting::antiAliasing, value, true); }

QualitySettings* GetQualitySettingsPtr()
{
    // The cast is unchecked, so this slot must hold a QualitySettings or null.
    return static_cast<QualitySettings*>(GetManagerPtrFromContext(ManagerContext::kQualitySettings));
}

// Requires a loaded manager; code that may run earlier has to use the pointer form and test it.
QualitySettings& GetQualitySettings() { return *GetQualitySettingsPtr(); }

// Needs the manager loaded and its list non-empty, as it reads straight from the current level.
float GetShadowDistance() { return GetQualitySettings().GetCurrent().shadowDistance; }

void ApplyQualitySettingsAfterLoad()
{
    // With the flag false only the light push runs, so a load never causes a screen request from
    // here.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}
