#pragma once
// The facts fixed when the game was built: scenes in build order, native
// plug-ins to load at start-up, feature flags, the engine version of the
// data, the type hashes that asset bundles are checked against and the
// preferred graphics APIs. The global manager of slot 10, loaded among the
// first from "mainData" and never written by the player.
// Threading: main thread only.
// Errors: out-of-range indices and unknown names or IDs answer "", -1 or a
// zero hash; nothing is logged.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// A hash is stored as "Hash128": sixteen bytes "bytes[0]".."bytes[15]".
template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString(const void* = nullptr) { return "Hash128"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                               "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.bytes[i], kNames[i]);
    }
};

// A map kept as a vector of pairs: stored like a map ("map" of "pair"),
// held in whatever order it is given; readers sort it.
template<class K, class V>
struct PairVectorMap : std::vector<std::pair<K, V>>
{
};

template<class K, class V>
struct SerializeTraits<PairVectorMap<K, V>>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(PairVectorMap<K, V>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(static_cast<std::vector<std::pair<K, V>>&>(data));
    }
};

class BuildSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(BuildSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The sixteen stored flag bytes, by position; the gaps are reserved bytes
    // that are kept but not used.
    enum Flag : int
    {
        kIsEmbedded = 5,
        kHasShadows = 7,
        kHasSoftShadows = 8,
        kHasLocalLightShadows = 9,
        kEnableDynamicBatching = 11,
        kIsDebugBuild = 12,
        kUsesOnMouseEvents = 13,
        kHasClusterRendering = 15,
        kFlagCount = 16,
    };

    BuildSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    VelkaStr GetLevelPathName(int index) const;
    VelkaStr GetSceneName(int index) const;
    // Compared ignoring ASCII case; -1 when no scene has the name.
    int GetSceneIndex(const VelkaStr& name) const;
    Hash128 GetClassHash(int classID) const;
    Hash128 GetScriptHash(const Hash128& scriptTypeHash) const;
    int GetLevelCount() const { return int(m_Levels.size()); }
    int GetSceneCount() const { return int(scenes.size()); }
    bool GetFlag(Flag flag) const { return m_Flags[flag] != 0; }
    int GetNumericVersion() const { return m_NumericVersion; }

    std::vector<VelkaStr> scenes;
    std::vector<VelkaStr> preloadedPlugins;
    uint8_t m_Flags[kFlagCount];
    VelkaStr m_Version;
    VelkaStr m_AuthToken;
    // Sorted by class ID, and by key (first half, then second), whatever
    // order the file had: lookups bisect.
    PairVectorMap<int32_t, Hash128> runtimeClassHashes;
    PairVectorMap<Hash128, Hash128> scriptHashes;
    std::vector<int32_t> m_GraphicsAPIs;
    std::vector<VelkaStr> m_Levels;

private:
    void FinishRead();
    int m_NumericVersion = 0;
};

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    static const char* const kFlagNames[kFlagCount] = {"m_Reserved0",    "m_Reserved1",          "m_Reserved2",  "m_Reserved3",
                                                       "m_Reserved4",    "isEmbedded",           "m_Reserved6",  "hasShadows",
                                                       "hasSoftShadows", "hasLocalLightShadows", "m_Reserved10", "enableDynamicBatching",
                                                       "isDebugBuild",   "usesOnMouseEvents",    "m_Reserved14", "hasClusterRendering"};
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    // Bytes, not bools: a stored byte other than 0 or 1 is kept as it is.
    for (int i = 0; i < kFlagCount; ++i)
        transfer.TransferWithTypeString(m_Flags[i], kFlagNames[i], "bool");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Align();
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    if (transfer.IsReading())
        FinishRead();
}

// Loads a native plug-in by name (SceneHooks::loadNativePlugin); false when
// nothing is loaded.
bool LoadNativePlugin(const char* name);

// Loads each of the build settings' "preloadedPlugins" in order; nothing
// without build settings. Registered in the after-preload callbacks.
void PreloadBuildSettingsPlugins();

BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();

void RegisterClass_BuildSettings();
