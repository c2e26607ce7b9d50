#include "Runtime/Scene/Fixtures/ManagerFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

const int kGlobalManagerClassIDs[21] = {129, 13, 78, 11, 94, 116, 30, 5, 98, 55, 141, 47, 147, 149, 155, 126, 19, 292, 300, 301, 303};

namespace
{
class PlainStandIn : public StandIn<PlainStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

class InputStandIn : public StandIn<InputStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        std::vector<StoredEmptyInputAxis> axes;
        transfer.Transfer(axes, "m_Axes", kSettingsFlags);
    }
};

class TimeStandIn : public StandIn<TimeStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.fixedTimestep, "Fixed Timestep", kSettingsFlags);
        transfer.Transfer(data.maximumTimestep, "Maximum Allowed Timestep", kSettingsFlags);
        transfer.Transfer(data.timeScale, "m_TimeScale", kSettingsFlags);
    }
    StoredTimeSettings data;
};

struct StoredSortingLayer
{
    VelkaStr name;
    UInt32 uniqueID = 0;
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

class TagStandIn : public StandIn<TagStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(data.version);
        std::vector<VelkaStr> tags = data.tags;
        transfer.Transfer(tags, "tags", kSettingsFlags);
        if (data.version == 1)
        {
            for (int layer = 0; layer < 32; ++layer)
            {
                VelkaStr name = size_t(layer) < data.layers.size() ? data.layers[size_t(layer)] : VelkaStr();
                transfer.Transfer(name, FormatTempString(layer < 8 ? "Builtin Layer %d" : "User Layer %d", layer).c_str());
            }
        }
        else
        {
            std::vector<VelkaStr> layers = data.layers;
            transfer.Transfer(layers, "layers", kSettingsFlags);
        }
        std::vector<StoredSortingLayer> sorting;
        for (const auto& [name, id] : data.sortingLayers)
            sorting.push_back({name, id});
        transfer.Transfer(sorting, "m_SortingLayers");
    }
    StoredTagManager data;
};

struct StoredHash
{
    Hash128 value;
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(value.hashData.bytes[i], FormatTempString("bytes[%d]", i).c_str());
    }
};

// Pairs in the order given, stored as a map.
template<class K, class V>
struct StoredPairs
{
    std::vector<std::pair<K, V>> pairs;
    static const char* GetTypeString() { return "map"; }
};
} // namespace

template<class K, class V>
struct SerializeTraits<StoredPairs<K, V>>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(StoredPairs<K, V>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.pairs);
    }
};

namespace
{
class BuildStandIn : public StandIn<BuildStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kFlagNames[16] = {"m_Reserved0",    "m_Reserved1",          "m_Reserved2",  "m_Reserved3",
                                                   "m_Reserved4",    "isEmbedded",           "m_Reserved6",  "hasShadows",
                                                   "hasSoftShadows", "hasLocalLightShadows", "m_Reserved10", "enableDynamicBatching",
                                                   "isDebugBuild",   "usesOnMouseEvents",    "m_Reserved14", "hasClusterRendering"};
        transfer.SetVersion(2);
        transfer.Transfer(data.scenes, "scenes");
        transfer.Transfer(data.preloadedPlugins, "preloadedPlugins");
        for (int i = 0; i < 16; ++i)
            transfer.TransferWithTypeString(data.flags[i], kFlagNames[i], "bool");
        transfer.Align();
        transfer.Transfer(data.version, "m_Version");
        transfer.Align();
        transfer.Transfer(data.authToken, "m_AuthToken");
        transfer.Align();
        StoredPairs<SInt32, StoredHash> classHashes;
        for (const auto& [id, hash] : data.classHashes)
            classHashes.pairs.push_back({id, StoredHash{hash}});
        transfer.Transfer(classHashes, "runtimeClassHashes");
        StoredPairs<StoredHash, StoredHash> scriptHashes;
        for (const auto& [key, value] : data.scriptHashes)
            scriptHashes.pairs.push_back({StoredHash{key}, StoredHash{value}});
        transfer.Transfer(scriptHashes, "scriptHashes");
        transfer.Transfer(data.graphicsAPIs, "m_GraphicsAPIs");
    }
    StoredBuildSettings data;
};

struct StoredGUIDWords
{
    uint32_t data[4] = {};
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data[i], FormatTempString("data[%d]", i).c_str());
    }
};

struct StoredGameObjectReference
{
    int32_t fileID = 0;
    SInt64 pathID = 0;
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

class NetworkStandIn : public StandIn<NetworkStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.debugLevel, "m_DebugLevel");
        transfer.Transfer(data.sendrate, "m_Sendrate");
        StoredPairs<StoredGUIDWords, StoredGameObjectReference> prefabs;
        for (const StoredNetworkPrefab& prefab : data.assetToPrefab)
        {
            StoredGUIDWords guid;
            for (int i = 0; i < 4; ++i)
                guid.data[i] = prefab.guid[i];
            prefabs.pairs.push_back({guid, StoredGameObjectReference{prefab.fileID, prefab.pathID}});
        }
        transfer.Transfer(prefabs, "m_AssetToPrefab");
    }
    StoredNetworkManager data;
};

template<class T>
void AddStandIn(SerializedFileDescription& description, T* object, SInt64 localID)
{
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
} // namespace

ManagerFileFixture::ManagerFileFixture(bool bigEndian, bool typeTrees)
{
    m_Description.bigEndian = bigEndian;
    m_Description.typeTrees = typeTrees;
}

void ManagerFileFixture::AddManager(SInt64 localID, int classID) { AddStandIn(m_Description, MakeStandIn<PlainStandIn>(classID), localID); }

void ManagerFileFixture::AddInputManager(SInt64 localID) { AddStandIn(m_Description, MakeStandIn<InputStandIn>(13), localID); }

void ManagerFileFixture::AddTimeManager(SInt64 localID, const StoredTimeSettings& settings)
{
    TimeStandIn* object = MakeStandIn<TimeStandIn>(5);
    object->data = settings;
    AddStandIn(m_Description, object, localID);
}

void ManagerFileFixture::AddTagManager(SInt64 localID, const StoredTagManager& tags)
{
    TagStandIn* object = MakeStandIn<TagStandIn>(78);
    object->data = tags;
    AddStandIn(m_Description, object, localID);
}

void ManagerFileFixture::AddBuildSettings(SInt64 localID, const StoredBuildSettings& settings)
{
    BuildStandIn* object = MakeStandIn<BuildStandIn>(141);
    object->data = settings;
    AddStandIn(m_Description, object, localID);
}

void ManagerFileFixture::AddNetworkManager(SInt64 localID, const StoredNetworkManager& settings)
{
    AddNetworkManagerTo(m_Description, localID, settings);
}

void AddNetworkManagerTo(SerializedFileDescription& description, SInt64 localID, const StoredNetworkManager& settings)
{
    NetworkStandIn* object = MakeStandIn<NetworkStandIn>(149);
    object->data = settings;
    AddStandIn(description, object, localID);
}

namespace
{
class AdsStandIn : public StandIn<AdsStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.enabled, "m_Enabled");
        transfer.Transfer(data.initializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(data.testMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(data.enabledPlatforms, "m_EnabledPlatforms");
        transfer.Transfer(data.iosGameId, "m_IosGameId");
        transfer.Align();
        transfer.Transfer(data.androidGameId, "m_AndroidGameId");
        transfer.Align();
    }
    StoredAdsSettings data;
};

class AnalyticsStandIn : public StandIn<AnalyticsStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.enabled, "m_Enabled");
        transfer.Transfer(data.initializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(data.testMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(data.testEventUrl, "m_TestEventUrl");
        transfer.Align();
        transfer.Transfer(data.testConfigUrl, "m_TestConfigUrl");
        transfer.Align();
    }
    StoredAnalyticsSettings data;
};
} // namespace

void ManagerFileFixture::AddAdsSettings(SInt64 localID, const StoredAdsSettings& settings)
{
    AdsStandIn* object = MakeStandIn<AdsStandIn>(292);
    object->data = settings;
    AddStandIn(m_Description, object, localID);
}

void ManagerFileFixture::AddAnalyticsSettings(SInt64 localID, const StoredAnalyticsSettings& settings)
{
    AnalyticsStandIn* object = MakeStandIn<AnalyticsStandIn>(303);
    object->data = settings;
    AddStandIn(m_Description, object, localID);
}

void AddMainDataManagers(ManagerFileFixture& fixture, MainDataKind kind, const StoredTimeSettings& time, const StoredTagManager& tags,
                         const StoredBuildSettings& build)
{
    SInt64 localID = 1;
    for (int classID : kGlobalManagerClassIDs)
    {
        if ((kind == kMainDataNoBuildSettings && classID == 141) || (kind == kMainDataNoTimeManager && classID == 5) ||
            (kind == kMainDataNoPhysics && classID == 55))
            continue;
        const SInt64 id = localID++;
        if (classID == 5)
            fixture.AddTimeManager(id, time);
        else if (classID == 78)
            fixture.AddTagManager(id, tags);
        else if (classID == 141)
            fixture.AddBuildSettings(id, build);
        else if (classID == 13)
            fixture.AddInputManager(id);
        else
            fixture.AddManager(id, classID);
    }
    if (kind == kMainDataDuplicates)
        fixture.AddManager(localID++, 47);
}
