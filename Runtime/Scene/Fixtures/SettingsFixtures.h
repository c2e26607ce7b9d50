#pragma once
// Test data for the settings managers: player settings (every field of the
// stored layout, from the fixture's own field table, so the engine's reader
// is checked against an independent listing), quality settings of stored
// versions 2 to 5 with levels of versions 1 and 2, a resource manager with
// its container and dependency records written in the order given, the
// built-in resource file with a dummy object at every catalogued local ID,
// and initialise-on-load tables. References name local IDs of the same file.
// Used by the manager tests, the fuzz seeds and the benchmarks.
// Threading: one description per thread. Every class written must be
// registered (RegisterDummyAssetClasses for the asset classes).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// ---------------------------------------------------------------- player settings

// One stored field per entry, in stored order, with the stored alignment.
enum StoredFieldKind : int
{
    kStoredBool,
    kStoredInt,
    kStoredUInt,
    kStoredString,
    kStoredTextureRef, // PPtr<Texture2D>
    kStoredVector2,
    kStoredAspectRatios, // five bools (4:3, 5:4, 16:10, 16:9, Others) and an alignment
    kStoredObjectRefs,   // vector of PPtr<Object>
};
struct PlayerSettingsField
{
    const char* name;
    const char* oldName; // the name older data used, or null
    StoredFieldKind kind;
    bool alignAfter;
};
extern const PlayerSettingsField kPlayerSettingsFields[91];

struct StoredPlayerSettings
{
    // Every number field starts at a value of its own (1000 + its position,
    // bools alternating), so a reader that swaps two fields is caught; the
    // values the reader would convert or clamp start in range.
    StoredPlayerSettings();
    void Set(const char* field, int value);
    void SetString(const char* field, const VelkaStr& value);
    int Get(const char* field) const;

    bool oldNames = false;              // the renamed fields under their old names
    std::map<std::string, int> numbers; // bools as 0/1; floats of the hot spot as their value
    std::map<std::string, VelkaStr> strings;
    float hotspot[2] = {3.5f, -2.25f};
    bool aspectRatios[5] = {true, false, true, false, true}; // 4:3, 5:4, 16:10, 16:9, Others (stored order)
    SInt64 defaultCursor = 0;                                // local ID in the same file, 0 for none
    std::vector<SInt64> preloadedAssets;                     // local IDs in the same file
};

// The stored bytes exactly as the field table lays them out.
void SerializeStoredPlayerSettings(const StoredPlayerSettings& settings, bool bigEndian, SerializeByteArray& out);

// ---------------------------------------------------------------- quality settings

struct StoredQualityLevel
{
    int version = 2; // 1 stores "syncToVBL" instead of "vSyncCount"
    VelkaStr name = "Level";
    int pixelLightCount = 1, shadows = 1, shadowResolution = 1, shadowProjection = 1, shadowCascades = 2;
    float shadowDistance = 50.0f, shadowNearPlaneOffset = 2.0f, shadowCascade2Split = 0.25f;
    float shadowCascade4Split[3] = {0.1f, 0.3f, 0.6f};
    int blendWeights = 2, textureQuality = 0, anisotropicTextures = 1, antiAliasing = 4;
    bool softParticles = true, softVegetation = false, realtimeReflectionProbes = true, billboardsFaceCameraPosition = false;
    int vSyncCount = 1; // version 1: stored as syncToVBL = (vSyncCount != 0)
    float lodBias = 1.25f;
    int maximumLODLevel = 1, particleRaycastBudget = 128;
};

struct StoredQualitySettings
{
    int version = 5;
    int currentQuality = 0;           // version 5
    int defaultStandaloneQuality = 2; // versions 4 and older
    bool writeStandaloneQuality = true;
    std::vector<StoredQualityLevel> levels; // versions 3 and older: exactly six, stored as named fields
    int strippedMaximumLODLevel = 0;
};

// Levels for the shadow code, in this order: shadows off; hard, close fit,
// 1 cascade; hard and soft, stable fit, 2 cascades; hard and soft, close
// fit, 4 cascades; hard, stable fit, 4 cascades; hard and soft, stable fit,
// 1 cascade, no shadow distance.
std::vector<StoredQualityLevel> MakeShadowQualityLevels();

// ---------------------------------------------------------------- resource manager

struct StoredResourceManager
{
    std::vector<std::pair<VelkaStr, SInt64>> container;               // written in this order
    std::vector<std::pair<SInt64, std::vector<SInt64>>> dependencies; // written in this order
};

// ---------------------------------------------------------------- initialise-on-load

struct StoredInitializeOnLoad
{
    struct ClassInfo
    {
        int assembly = 0, nameSpace = 0;
        VelkaStr className;
        int methodCount = 1, methodIndex = 0;
        bool engineClass = false;
    };
    struct Method
    {
        int classIndex = 0;
        VelkaStr name;
        int order = 0;
    };
    std::vector<VelkaStr> assemblies;
    std::vector<VelkaStr> namespaces;
    std::vector<ClassInfo> classes;
    std::vector<Method> methods;
    std::vector<int> beforeEngine, afterEngine, beforeGame, afterGame;
};

// Engine and game methods in both phases, one class the game lacks, one
// order entry past the method table and methods with bad class, assembly
// and namespace indices. "Game.Boot::Throws" is the one a test makes throw.
StoredInitializeOnLoad MakeMixedInitializeOnLoadTable();

// ---------------------------------------------------------------- files

// The asset classes the fixtures write (48 Shader, 28 Texture2D, 21 Material,
// 128 Font, 43 Mesh, 114 MonoBehaviour, 115 MonoScript) as dummy objects
// with a name, and the abstract bases they need where no class is
// registered under those IDs. Before Object::InitializeAllClasses (again).
void RegisterDummyAssetClasses();
// The names of the dummy assets in the order they were woken (loaded).
std::vector<VelkaStr>& DummyAssetsWoken();

class SettingsFileFixture
{
public:
    SettingsFileFixture(bool bigEndian, bool typeTrees);

    void AddPlayerSettings(SInt64 localID, const StoredPlayerSettings& settings);
    void AddQualitySettings(SInt64 localID, const StoredQualitySettings& settings);
    void AddResourceManager(SInt64 localID, const StoredResourceManager& resources);
    void AddInitializeOnLoad(SInt64 localID, const StoredInitializeOnLoad& table);
    void AddDummyAsset(SInt64 localID, int classID, const VelkaStr& name);
    // The other global managers of "mainData", fieldless, at local IDs from
    // firstLocalID on; the five of this fixture are left out.
    void AddOtherGlobalManagers(SInt64 firstLocalID);

    SerializedFileDescription& Description() { return m_Description; }
    void Write(SerializeByteArray& out) const { WriteSerializedFile(m_Description, out); }

private:
    SerializedFileDescription m_Description;
};

// The built-in resource file: a dummy object of each catalogued class at
// each catalogued local ID, except those listed in missing; wrongClass
// entries hold a Mesh instead.
void WriteBuiltinResourceFile(SerializeByteArray& out, const std::vector<SInt64>& missing = {}, const std::vector<SInt64>& wrongClass = {});
