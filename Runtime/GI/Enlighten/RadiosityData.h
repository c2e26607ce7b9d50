#pragma once
// Precomputed realtime GI data: the data files beside a scene, named by data
// hash, the page-cached stream the runtime's readers read them through, and
// the store of what was read (RadiosityData), keyed by data hash, with each
// system's albedo and emission buffers.
// Threading: main thread only. The runtime's workers read the stored blocks,
// so the caller waits for the runtime before it removes or unloads anything.
// Ownership: the store owns every block it holds and releases it through the
// unload and remove operations; destroying the store frees its containers
// only, so its owner unloads everything first.
// Errors: a file that does not open logs "Failed opening GI file: '%s'.\n",
// one whose content is rejected "Failed reading from: '%s'.\n", both with the
// relative name; the loader then answers false and keeps nothing of it.
#include <cstddef>
#include <cstdint>
#include <map>

#include "External/Enlighten/GeoCore.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/FileAccessor.h"

namespace Enlighten
{
struct InputWorkspace;
struct PrecomputedVisibilityData;
struct TextureAlbedoWorkspaceMaterialData;
struct RadSystemCore;
struct RadProbeSetCore;
} // namespace Enlighten

// The runtime's data platform names; the player asks for -1 ("sse").
const char* GetDataPlatformName(int platform);

// "<first two hex digits>/<32 hex digits>.<extension>".
VelkaStr GetGIDataFileName(const Hash128& hash, const char* extension);

// Opens folder/relativeName for reading; inside an archive ("archive:/...")
// a missing file is looked for in the "Lightmaps" folder two levels up.
bool OpenGIFile(FileAccessor& file, const char* folder, const char* relativeName, bool quiet);

// The runtime's stream over an open file: reads through a 4096-byte page
// aligned to 4096; a read that does not fit one page goes to the file.
class GIFileStream : public Geo::IGeoStream
{
public:
    static constexpr size_t kPageSize = 4096;

    explicit GIFileStream(FileAccessor& file) : m_File(file) {}
    ~GIFileStream() override = default;
    GIFileStream(const GIFileStream&) = delete;
    GIFileStream& operator=(const GIFileStream&) = delete;

    size_t Write(const void* data, size_t elementSize, size_t count) override;
    size_t Read(void* data, size_t elementSize, size_t count) override;
    int64_t GetPosition() override { return int64_t(m_Position); }
    bool SetPosition(int64_t position) override
    {
        m_Position = uint64_t(position);
        return true;
    }
    // The stream never reports an end of its own.
    bool IsEof() override { return m_Eof; }
    bool IsOk() override { return m_Ok; }
    // For streams made with new.
    void Release() override { delete this; }

    uint64_t GetPageOffset() const { return m_PageOffset; }
    size_t GetPageBytes() const { return m_PageBytes; }

private:
    bool FlushPage();

    FileAccessor& m_File;
    bool m_Ok = true;
    const bool m_Eof = false;
    uint64_t m_Position = 0;
    uint64_t m_PageOffset = 0;
    size_t m_PageBytes = 0;
    bool m_PageDirty = false;
    uint8_t m_Page[kPageSize];
};

struct RadiosityNormalTexture
{
    int width;
    int height;
    uint8_t* texels; // 16 bytes into the block
};

// width, height (32-bit each), then width x height texels of 4 bytes; null
// when the stream holds fewer.
RadiosityNormalTexture* ReadRadiosityNormalTexture(Geo::IGeoStream& stream);
void ReleaseRadiosityNormalTexture(RadiosityNormalTexture* texture);

// The identifier of every texel of a system's meta-pass render.
struct ChartMap
{
    uint32_t* values;
    int width;
    int height;
};
ChartMap* ReadChartMap(Geo::IGeoStream& stream);
// Room for width x height values (kMemGI, alignment 16, not cleared) when
// both are positive, else no values; null when the memory is not there.
// Released with ReleaseChartMap.
ChartMap* CreateChartMapData(int width, int height);
void ReleaseChartMap(ChartMap* chartMap);

// The readers of the seven file kinds: each opens its file, reads it and
// stores the block or null. True when the block was read; with quiet set also
// when the file opened but its content was rejected.
bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash, int platform, bool quiet);
bool ReadVisibilityFile(Enlighten::PrecomputedVisibilityData*& out, const char* folder, const Hash128& hash, int platform, bool quiet);
bool ReadAlbedoWorkspaceFile(Enlighten::TextureAlbedoWorkspaceMaterialData*& out, const char* folder, const Hash128& hash, int platform,
                             bool quiet);
bool ReadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash, int platform, bool quiet);
bool ReadRadiosityNormalTextureFile(RadiosityNormalTexture*& out, const char* folder, const Hash128& hash, int platform, bool quiet);
bool ReadChartMapFile(ChartMap*& out, const char* folder, const Hash128& hash, int platform, bool quiet);
bool ReadProbeSetFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash, int platform, bool quiet);

// A set of hashes: appends leave it unsorted, lookups sort it and drop
// duplicates, and a cached content hash decides equality of two sets.
class SortedHashArray
{
public:
    explicit SortedHashArray(MemLabelId label = kMemDefault) : m_Label(label), m_Hashes(label) {}

    void push_back(const Hash128& hash);
    bool contains(const Hash128& hash);
    // Swaps the last element into the hole; false when absent.
    bool erase(const Hash128& hash);
    void clear_dealloc();
    size_t size() const { return m_Hashes.size(); }
    bool empty() const { return m_Hashes.empty(); }
    // Sorted, without duplicates.
    const dynamic_array<Hash128>& sorted();
    const Hash128& GetContentHash();

private:
    void Sort();

    MemLabelId m_Label;
    dynamic_array<Hash128> m_Hashes;
    Hash128 m_ContentHash;
    bool m_Sorted = true;
    bool m_HashDirty = true;
};

struct RadiositySystemData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::PrecomputedVisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::TextureAlbedoWorkspaceMaterialData* albedoWorkspace = nullptr;
    RadiosityNormalTexture* normalTexture = nullptr;
    ChartMap* chartMap = nullptr;
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
};

class RadiosityData
{
public:
    RadiosityData() = default;
    RadiosityData(const RadiosityData&) = delete;
    RadiosityData& operator=(const RadiosityData&) = delete;

    bool LoadInputWorkspace(const char* folder, const Hash128& hash);
    bool LoadVisibility(const char* folder, const Hash128& hash);
    bool LoadAlbedoWorkspace(const char* folder, const Hash128& hash);
    // The core, then the normal texture and the chart map; a system missing
    // either of those is removed with everything loaded for it.
    bool LoadSystemCore(const char* folder, const Hash128& hash);
    bool LoadProbeSet(const char* folder, const Hash128& hash);

    RadiositySystemData* GetSystemData(const Hash128& hash);
    Enlighten::RadProbeSetCore* GetProbeSetData(const Hash128& hash);

    void CommitNewlyLoaded();
    void UnloadSystemsNotIn(SortedHashArray& wanted);
    void UnloadProbeSetsNotIn(SortedHashArray& wanted);
    void RemoveSystem(const Hash128& hash);
    void RemoveProbeSet(const Hash128& hash);
    // Releases every system and probe set, loaded, newly loaded or partly read.
    void ReleaseAll();

    static bool GetAlbedoTextureSize(const RadiositySystemData& system, int& width, int& height);
    static uint8_t* GetAlbedoTextureData(RadiositySystemData& system);
    static uint8_t* GetEmissiveTextureData(RadiositySystemData& system);
    static bool AllocateAlbedoEmissiveBuffers(RadiositySystemData& system);
    void ReleaseAlbedoEmissiveBuffers();
    static void ReleaseSystemData(RadiositySystemData& system);

    SortedHashArray& GetLoadedSystems() { return m_LoadedSystems; }
    SortedHashArray& GetNewlyLoadedSystems() { return m_NewlyLoadedSystems; }
    SortedHashArray& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    SortedHashArray& GetNewlyLoadedProbeSets() { return m_NewlyLoadedProbeSets; }
    size_t GetSystemCount() const { return m_Systems.size(); }
    size_t GetProbeSetCount() const { return m_ProbeSets.size(); }

private:
    RadiositySystemData& SystemRecord(const Hash128& hash) { return m_Systems[hash]; }

    template<class V>
    using HashMap = std::map<Hash128, V, std::less<Hash128>, stl_allocator<std::pair<const Hash128, V>, MemLabelIdentifier::kMemDefault>>;

    SortedHashArray m_LoadedSystems;
    SortedHashArray m_NewlyLoadedSystems;
    HashMap<RadiositySystemData> m_Systems;
    SortedHashArray m_LoadedProbeSets;
    SortedHashArray m_NewlyLoadedProbeSets;
    HashMap<Enlighten::RadProbeSetCore*> m_ProbeSets;
};
