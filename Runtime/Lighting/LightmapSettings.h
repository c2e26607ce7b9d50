#pragma once
// LightmapSettings (class 157, manager slot 23): how the scene's static
// lighting was baked and where its results are: the baked lightmaps, their
// directional mode, the light-probe asset, the GI settings, the GI scene
// mapping and the realtime GI CPU budget. At run time it keeps the texture
// handles the render loops bind for a renderer's lightmap indices (baked
// from its own list, realtime as the realtime GI runtime publishes them),
// and merges or cuts out the lightmaps and GI mapping of additively loaded
// and unloaded scenes.
// Threading: main thread only (loading, scene notifications, binding).
// Ownership: textures and the probe asset are referenced, never owned; the
// two handle tables are owned.
// Errors: lightmap references that do not resolve bind the black texture
// silently; indices beyond the tables bind zero handles; the append limit
// and a mode mismatch of an additive load are logged.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

class AwakeFromLoadQueue;
class LightProbes;
struct SphericalHarmonicsL2;
struct Vector3f;
class Texture;
namespace Corvex
{
class ShaderPassContext;
}

// At most this many baked lightmaps in one LightmapSettings (0xFFFE and
// 0xFFFF are the reserved indices).
inline constexpr int kMaxLightmaps = 65533;
inline constexpr const char* kInvalidLightmapsModeMessage = "Invalid value for lightmaps mode";

enum LightmapsMode
{
    kNonDirectionalLightmapsMode = 0,
    kCombinedDirectionalLightmapsMode = 1,
    kSeparateDirectionalLightmapsMode = 2,
};

struct LightmapTexture2DRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Texture2D>"; }
    static constexpr int GetClassIDStatic() { return 28; }
};
struct LightProbesRef
{
    static const char* GetPPtrTypeString() { return "PPtr<LightProbes>"; }
    static constexpr int GetClassIDStatic() { return 258; }
};

struct LightmapData
{
    PPtr<LightmapTexture2DRef> m_Lightmap;
    PPtr<LightmapTexture2DRef> m_IndirectLightmap;

    static constexpr const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0; // 0 realtime, 1 baked
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void Reset() { *this = GISettings(); }

    static constexpr const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0u : 1u;
        }
        else
            transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
    }
};

struct LightmapTexturePair
{
    TextureID lightmap = 0;
    TextureID indirectLightmap = 0;
};
struct RealtimeLightmapTextures
{
    TextureID lightmap = 0;
    TextureID directionality = 0;
    TextureID normal = 0;
};

// The realtime GI runtime's scene steps (null until that runtime exists:
// nothing is told).
struct RealtimeGISceneHooks
{
    // After a scene's lighting became current or was merged.
    void (*loadSceneDataForScene)(int sceneHandle) = nullptr;
    // After a scene's systems were cut out: reload with an empty folder.
    void (*loadSceneData)(const char* folder) = nullptr;
};
void SetRealtimeGISceneHooks(const RealtimeGISceneHooks& hooks);
const RealtimeGISceneHooks& GetRealtimeGISceneHooks();

class LightmapSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    using LightmapArray = std::vector<LightmapData>;

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    void RebuildLightmapTextures();
    const LightmapArray& GetLightmaps() const { return m_Lightmaps; }
    // Copies the array (unless it is this list), forgets the per-scene
    // ranges and rebuilds the baked table.
    void SetLightmaps(const LightmapArray& lightmaps);
    // Entry index exists and its colour lightmap resolves to a texture.
    bool HasLightmap(int index) const;
    void SetLightProbesInstanceID(int instanceID) { m_LightProbes.SetInstanceID(instanceID); }
    // Null stores 0.
    void SetLightProbes(const LightProbes* probes);
    int GetLightProbesInstanceID() const { return m_LightProbes.GetInstanceID(); }
    // The probe asset when the reference resolves to one.
    LightProbes* GetLightProbes() const;
    // The asset resolves and has a probe (a cell); the render loops test
    // these before they sample probes.
    bool HasLightProbes() const;
    bool HasTetrahedralizedLightProbes() const;
    // The blend at position starting from cell (which receives the cell
    // found), with the GI indirect scale on realtime values. Needs probes.
    void GetInterpolatedLightProbe(const Vector3f& position, int& cell, SphericalHarmonicsL2& out) const;
    bool GetLightProbe(int probeIndex, SphericalHarmonicsL2& out) const;

    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    // The managed setter: only the three modes; false (the caller raises an
    // argument exception with kInvalidLightmapsModeMessage) for any other.
    bool SetLightmapsModeChecked(int mode);
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }

    // Texture tables.
    const std::vector<LightmapTexturePair>& GetLightmapTextures() const { return m_LightmapTextures; }
    const std::vector<RealtimeLightmapTextures>& GetRealtimeLightmapTextures() const { return m_RealtimeLightmapTextures; }
    void SetRealtimeLightmapTextures(const RealtimeLightmapTextures* textures, int count);
    // The pair (or triple) an index binds: the fallback beyond the table.
    const LightmapTexturePair& GetLightmapTexturesFor(uint16_t index) const;
    const RealtimeLightmapTextures& GetRealtimeLightmapTexturesFor(uint16_t index) const;

    ColorRGBAf GetLightmapDecodeValues() const;
    static ColorRGBAf GetDynamicLightmapDecodeValues();

    // Scene loads.
    const SceneDataRanges& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    void AppendLightmaps(int sceneHandle, const LightmapArray& lightmaps);
    // (first index to move, amount); (-1, 0) when nothing has to move.
    std::pair<int, int> RemoveLightmapsOfScene(int sceneHandle);
    static void OnSceneLoaded(const int sceneHandle, AwakeFromLoadQueue& queue, SceneLoadingMode mode);
    static void OnSceneUnloaded(int sceneHandle);

private:
    void FreeSceneRanges() { SceneDataRanges().swap(m_LightmapSceneRanges); }

    std::vector<LightmapTexturePair> m_LightmapTextures;
    std::vector<RealtimeLightmapTextures> m_RealtimeLightmapTextures;
    PPtr<LightProbesRef> m_LightProbes;
    LightmapArray m_Lightmaps;
    SceneDataRanges m_LightmapSceneRanges;
    int m_LightmapsMode;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int m_RuntimeCPUUsage;
};

void RegisterClass_LightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
LightmapSettings& GetLightmapSettings();
// The current settings' GI settings (callers make sure they exist).
GISettings& GetGISettings();
// The texture's handle, or the built-in black texture's for null.
TextureID GetTextureIDOrBlack(const Texture* texture);

// The realtime GI runtime's scene steps on the scene manager's two
// notifications; a start-up initialiser (order 0) and its clean-up.
void RegisterLightmapSettingsCallbacks();
void UnregisterLightmapSettingsCallbacks();

// Moves the indices of every renderer in the renderer scene: baked indices
// at least bakedFrom (unsigned, so -1 moves none) and below 0xFFFE by
// bakedAmount, the realtime ones likewise.
void ShiftLightmapIndices(int bakedFrom, int bakedAmount, int realtimeFrom, int realtimeAmount);
// Moves the indices below 0xFFFE of the renderers a load just brought in.
void OffsetLightmapIndicesOfLoadedRenderers(AwakeFromLoadQueue& queue, int bakedOffset, int realtimeOffset);
// The first LightmapSettings of the queue's managers; null when none.
LightmapSettings* FindLoadedLightmapSettings(AwakeFromLoadQueue& queue);
void MergeAdditiveLightmapSettings(int sceneHandle, AwakeFromLoadQueue& queue);

// The render loops' binding for a renderer's baked and realtime indices:
// the lightmap keywords into the context, the built-in lightmap textures
// into the device.
void SetupRendererLightmaps(uint16_t bakedIndex, uint16_t realtimeIndex, Corvex::ShaderPassContext& context);

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if (transfer.IsVersionSmallerOrEqual(3))
        m_LightmapsMode = kCombinedDirectionalLightmapsMode;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}
