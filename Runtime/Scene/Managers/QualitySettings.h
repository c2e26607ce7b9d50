#pragma once
// The game's quality levels, lowest first, and the index of the one in use
// (slot 11). Rendering, shadows, skinning, textures and the screen read
// their limits from the current level. The chosen level is remembered in
// the player preference "VelkaGraphicsQuality".
// Threading: main thread only, no locks.
// Errors: nothing is reported; out-of-range indices and values are clamped,
// an empty level list gets one "Good" level. Whatever a file holds, the
// current index stays inside the list.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Managers/GameManager.h"

struct QualitySetting
{
    VelkaStr name = "Fastest";
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f);
    int blendWeights = 1;
    int textureQuality = 1;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    int particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The player preferences the level is remembered in. Until the preference
// store exists an in-memory one serves.
class IQualityPreferences
{
public:
    virtual ~IQualityPreferences() = default;
    virtual int GetInt(const char* key, int defaultValue) = 0;
    virtual void SetInt(const char* key, int value) = 0;
};

class InMemoryQualityPreferences : public IQualityPreferences
{
public:
    int GetInt(const char* key, int defaultValue) override;
    void SetInt(const char* key, int value) override;
    void Clear() { m_Values.clear(); }

private:
    std::map<std::string, int> m_Values;
};

// SceneHooks::qualityPreferences, else an in-memory store.
IQualityPreferences& GetQualityPreferences();

struct ScreenResolutionRequest
{
    int width = 0;
    int height = 0;
    bool fullScreen = false;
    int refreshRate = 0;
};


class QualitySettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum DefaultLevel : int
    {
        kFastest = 0,
        kFast,
        kSimple,
        kGood,
        kBeautiful,
        kFantastic,
        kDefaultLevelCount,
    };
    static const char* const kPreferenceKey; // "VelkaGraphicsQuality"

    QualitySettings(MemLabelId label, ObjectCreationMode mode);

    // Picks the remembered level and applies the light part (textures, LOD).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // The six default levels, current 5 ("Fantastic").
    void Reset() override;

    static QualitySetting GetDefaultLevel(DefaultLevel level);

    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    int GetLevelCount() const { return int(m_QualitySettings.size()); }
    const std::vector<QualitySetting>& GetLevels() const { return m_QualitySettings; }
    std::vector<VelkaStr> GetQualitySettingsNames() const;
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // Clamped to the list; remembered in the preference; then applied.
    void SetQualityLevel(int index, bool applyExpensiveChanges);
    // Pushes the current level into the engine; the screen is re-applied
    // only with the flag and when AA or vSync differ from level oldIndex
    // (-1: no earlier level).
    void ApplySettings(int oldIndex, bool applyExpensiveChanges);

    void SetPixelLightCount(int value);
    void SetShadowProjection(int value);
    void SetShadowCascades(int value);
    void SetShadowDistance(float value);
    void SetShadowNearPlaneOffset(float value);
    void SetShadowCascade2Split(float value);
    void SetShadowCascade4Split(const Vector3f& value);
    void SetSoftVegetation(bool value);
    void SetRealtimeReflectionProbes(bool value);
    void SetBillboardsFaceCameraPosition(bool value);
    void SetMasterTextureLimit(int value);
    void SetAnisotropicTextures(int value);
    void SetLODBias(float value);
    void SetMaximumLODLevel(int value);
    void SetParticleRaycastBudget(int value);
    void SetBlendWeights(int value);
    void SetVSyncCount(int value);
    void SetAntiAliasing(int value);

private:
    friend struct QualitySettingsTestAccess;
    template<class TransferFunction>
    void ReadLegacyLevels(TransferFunction& transfer);
    QualitySetting& Current() { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    void ApplyLight();
    void ScreenReapply();
    // Stores through the setter's member, then the consistency pass and the
    // given apply; nothing when the value is unchanged.
    template<class T>
    void SetAndApply(T QualitySetting::*field, T value, bool screen);

    std::vector<QualitySetting> m_QualitySettings;
    int m_StrippedMaximumLODLevel = 0;
    int m_CurrentQuality = 0;
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();
float GetShadowDistance();

// The apply the loader runs after a scene load and after the engine's load
// sequence: ApplySettings(-1, false) on the loaded quality settings, nothing
// without them.
void ApplyQualitySettingsAfterLoad();

void RegisterClass_QualitySettings();
