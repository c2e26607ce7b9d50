#pragma once
// EnlightenSceneMapping: which realtime GI system each renderer and
// terrain chunk of the loaded scenes belongs to, where its realtime
// lightmap UVs land in that system, which atlas a system has, and which
// precomputed data the loaded scenes need. Additive loads append a scene's
// part with every index shifted; unloads cut it out again.
// Threading: main thread only.
// Ownership: renderers are referenced by instance ID, never owned.
// Errors: lookups answer null, -1, false or the all-zero hash; nothing is
// logged.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class BaseRenderer;

// A Hash128 as files store it: sixteen "UInt8" fields "bytes[0]" …
// "bytes[15]" in memory order.
struct GIHashField
{
    Hash128& hash;
    static constexpr const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                                   "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                                   "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(hash.hashData.bytes[i], kNames[i]);
    }
};

struct GIVector4fField
{
    Vector4f& v;
    static constexpr const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem{1, 1, 0, 0};
    int systemId = 0;
    Hash128 instanceHash;

    static constexpr const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        GIVector4fField st{dynamicLightmapSTInSystem};
        transfer.Transfer(st, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        GIHashField h{instanceHash};
        transfer.Transfer(h, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    unsigned int rendererIndex = 0;
    unsigned int rendererSize = 0;
    int atlasIndex = 0;
    int atlasOffsetX = 0;
    int atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static constexpr const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        GIHashField input{inputSystemHash}, radiosity{radiositySystemHash};
        transfer.Transfer(input, "inputSystemHash");
        transfer.Transfer(radiosity, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int atlasSize = 0;
    Hash128 atlasHash;
    int firstSystemId = 0;

    static constexpr const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        GIHashField h{atlasHash};
        transfer.Transfer(h, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    int firstSystemId = 0;
    int numChunksInX = 0;
    int numChunksInY = 0;

    static constexpr const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// A loaded scene's items: first … first + count - 1 (systems here, baked
// lightmaps in the lightmap settings).
struct SceneDataRange
{
    int sceneHandle = 0;
    int first = 0;
    int count = 0;
    friend bool operator==(const SceneDataRange& a, const SceneDataRange& b)
    {
        return a.sceneHandle == b.sceneHandle && a.first == b.first && a.count == b.count;
    }
};
using SceneDataRanges = std::vector<SceneDataRange>;

class EnlightenSceneMapping
{
public:
    using Renderers = std::vector<EnlightenRendererInformation>;
    using Systems = std::vector<EnlightenSystemInformation>;
    using Atlases = std::vector<EnlightenSystemAtlasInformation>;
    using TerrainChunks = std::vector<EnlightenTerrainChunksInformation>;

    // Lookup by renderer instance ID (the first record of a renderer wins).
    const EnlightenRendererInformation* GetRenderer(int instanceID) const;
    Hash128 GetRendererInstanceHash(int instanceID) const;
    Hash128 GetInputSystemHash(int instanceID) const;
    Hash128 GetTerrainInstanceHash(int terrainInstanceID) const;

    // Lookup by system.
    int GetSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* GetSystem(const Hash128& inputSystemHash) const;
    const EnlightenRendererInformation* GetSystemRenderers(int systemIndex) const;
    int GetSystemRendererCount(int systemIndex) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const Hash128& inputSystemHash) const;
    void GetRadiositySystemHashes(std::vector<Hash128>& out) const;

    // Terrain chunks; the counts are optional.
    bool GetTerrainChunks(int terrainInstanceID, int& firstSystemId, int* numChunksInX = nullptr, int* numChunksInY = nullptr) const;
    bool GetTerrainChunkScaleOffset(Vector4f& scaleOffset, int terrainInstanceID, const Hash128& inputSystemHash) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int& numChunksInX, int& numChunksInY) const;

    // Scene ranges.
    static int FindSceneRange(const SceneDataRanges& ranges, int sceneHandle);
    static void AddSceneRange(SceneDataRanges& ranges, int sceneHandle, int first, int count);
    void ResetSceneRanges(int sceneHandle);
    void Append(int sceneHandle, const EnlightenSceneMapping& other);
    // {first atlas index to shift (old numbering), shift}; {-1, 0} for the
    // last range.
    std::pair<int, int> RemoveSceneRange(int rangeIndex);
    void BuildRendererLookup();
    // Every index of every record points into its array, and each system's
    // renderer records fit the renderer table (what the lookups rely on).
    bool IsConsistent() const;

    // The scale and offset with which the renderer's mesh UVs reach its
    // system's output texture (a statically batched renderer's own
    // realtime tiling undone).
    static Vector4f CalculateRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& information);

    const Renderers& GetRenderers() const { return m_Renderers; }
    const Systems& GetSystems() const { return m_Systems; }
    const Atlases& GetSystemAtlases() const { return m_SystemAtlases; }
    const TerrainChunks& GetTerrainChunkGroups() const { return m_TerrainChunks; }
    const SceneDataRanges& GetSceneRanges() const { return m_SceneRanges; }
    SceneDataRanges& GetSceneRanges() { return m_SceneRanges; }
    int GetSystemCount() const { return int(m_Systems.size()); }
    int GetAtlasCount() const { return int(m_SystemAtlases.size()); }

    // For writers of the data (fixtures, tests); the lookup is rebuilt.
    void SetData(Renderers renderers, Systems systems, Atlases atlases, TerrainChunks terrainChunks);
    void Clear();

    static constexpr const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        if (transfer.IsReading())
            BuildRendererLookup();
    }

private:
    const EnlightenTerrainChunksInformation* FindTerrainGroup(int terrainInstanceID) const;
    bool SystemIndexValid(int systemIndex) const { return systemIndex >= 0 && systemIndex < int(m_Systems.size()); }

    Renderers m_Renderers;
    Systems m_Systems;
    SceneDataRanges m_SceneRanges;
    Atlases m_SystemAtlases;
    TerrainChunks m_TerrainChunks;
    std::vector<std::pair<int, int>> m_RendererLookup;
};
