#pragma once
// Test data for the manager table: serialized files holding global and
// per-scene managers ("mainData" and its damaged forms), with the time
// manager's settings, the tag manager's lists (stored versions 1 and 2) and
// the build settings, each written exactly as given through stand-ins, so
// bad values (NaN settings, unsorted hashes, short layer lists) can be made
// on purpose. Used by the manager tests and the manager fuzz seeds.
// Threading: one fixture per thread. Every class written must be registered
// (its name heads the type tree).
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredTimeSettings
{
    float fixedTimestep = 0.02f;
    float maximumTimestep = 1.0f / 3.0f;
    float timeScale = 1.0f;
};

// The element of the input manager's axis list that "mainData" stores none
// of: the list is written empty, so every reader form reads its count.
struct StoredEmptyInputAxis
{
    VelkaStr name;
    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
    }
};

struct StoredTagManager
{
    int version = 2;
    std::vector<VelkaStr> tags;
    std::vector<VelkaStr> layers; // version 2: as many as given; version 1: 32 fields, missing ones empty
    std::vector<std::pair<VelkaStr, uint32_t>> sortingLayers = {{"Default", 0}};
};

struct StoredBuildSettings
{
    std::vector<VelkaStr> scenes;
    std::vector<VelkaStr> preloadedPlugins;
    uint8_t flags[16] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0};
    VelkaStr version = "1.6.0";
    VelkaStr authToken;
    std::vector<std::pair<int32_t, Hash128>> classHashes;  // written in this order
    std::vector<std::pair<Hash128, Hash128>> scriptHashes; // written in this order
    // OpenGL core first, the null device after it, as the test folders list them.
    std::vector<int32_t> graphicsAPIs{17, 4};
};

// The network manager's stored settings; each prefab a GUID's four words
// and a reference by file ID and path ID.
struct StoredNetworkPrefab
{
    uint32_t guid[4] = {};
    int32_t fileID = 0;
    int64_t pathID = 0;
};
struct StoredNetworkManager
{
    int32_t debugLevel = 0;
    float sendrate = 15.0f;
    std::vector<StoredNetworkPrefab> assetToPrefab; // written in this order
};

// The network manager written into a file of other objects (a prefab file).
void AddNetworkManagerTo(SerializedFileDescription& description, SInt64 localID, const StoredNetworkManager& settings);

// The ads settings (class 292) and analytics settings (class 303) as
// stored; the defaults are the engine's.
struct StoredAdsSettings
{
    bool enabled = false;
    bool initializeOnStartup = true;
    bool testMode = false;
    uint32_t enabledPlatforms = 0xFFFFFFFFu;
    VelkaStr iosGameId;
    VelkaStr androidGameId;
};
struct StoredAnalyticsSettings
{
    bool enabled = false;
    bool initializeOnStartup = true;
    bool testMode = false;
    VelkaStr testEventUrl;
    VelkaStr testConfigUrl;
};

class ManagerFileFixture
{
public:
    ManagerFileFixture(bool bigEndian, bool typeTrees);

    // A manager of the class with no stored fields.
    void AddManager(SInt64 localID, int classID);
    // An input manager with an empty axis list.
    void AddInputManager(SInt64 localID);
    void AddTimeManager(SInt64 localID, const StoredTimeSettings& settings);
    void AddTagManager(SInt64 localID, const StoredTagManager& tags);
    void AddBuildSettings(SInt64 localID, const StoredBuildSettings& settings);
    void AddNetworkManager(SInt64 localID, const StoredNetworkManager& settings);
    void AddAdsSettings(SInt64 localID, const StoredAdsSettings& settings);
    void AddAnalyticsSettings(SInt64 localID, const StoredAnalyticsSettings& settings);

    const SerializedFileDescription& Description() const { return m_Description; }
    void Write(SerializeByteArray& out) const { WriteSerializedFile(m_Description, out); }

private:
    SerializedFileDescription m_Description;
};

// The "mainData" forms the loading tests and seeds start from.
enum MainDataKind : int
{
    kMainDataComplete = 0,    // one of each of the 21 global classes
    kMainDataNoBuildSettings, // without class 141
    kMainDataNoTimeManager,   // without class 5
    kMainDataDuplicates,      // two quality settings (47)
    kMainDataNoPhysics,       // without class 55, for a player that lacks it
    kMainDataKindCount,
};

// Local IDs 1.. in slot order; the time, tag and build settings managers
// carry the given contents.
void AddMainDataManagers(ManagerFileFixture& fixture, MainDataKind kind, const StoredTimeSettings& time = {},
                         const StoredTagManager& tags = {}, const StoredBuildSettings& build = {});

// The class IDs of the 21 global slots, in slot order.
extern const int kGlobalManagerClassIDs[21];
