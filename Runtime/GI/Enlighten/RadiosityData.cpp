// GI data files, their stream and the store; see RadiosityData.h.
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace
{
// Reads precomputed GI blocks from files named by hash and keeps them in a record per system and a
// slot per probe set. A load goes from a Load method through a typed reader to ReadGIFile, which
// opens the file and parses it over the paged GIFileStream; the result replaces the block held
// before. New hashes gather in the newly loaded lists until CommitNewlyLoaded moves them to the
// loaded lists, which the unload methods compare with the wanted set. The store owns its blocks,
// so removal and ReleaseAll free them.
constexpr const char* kNormalTextureAllocation = "imageSize + 16";
constexpr const char* kNormalTextureRelease = "tex";
constexpr const char* kAlbedoEmissiveAllocation = "width*height*4 16";

bool IsPathHandledByFileSystem(const char* folder)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return false;
    FileSystemHandler* handler = fs->FindHandler(folder);
    return handler != nullptr && handler != static_cast<FileSystemHandler*>(fs->GetLocalFileSystem());
}

VelkaStr GIPath(std::string_view folder, const char* relativeName)
{
    VelkaStr folderText(folder);
    VelkaStr path = AppendPathName(folder, relativeName);
    // A path served by a handler other than the local file system is kept as given; the rest
    // become absolute, also when there is no file system.
    if (!IsPathHandledByFileSystem(folderText.c_str()))
        path = PathToAbsolutePath(path.c_str());
    return path;
}

bool OpenPath(FileAccessor& file, const VelkaStr& path)
{
    FileEntryData entry(path.c_str());
    return file.Open(entry, kFileOpenRead, 3);
}

// True when the stream holds size more bytes at its position; the position is
// kept. Nothing is allocated for a size the file cannot back.
bool StreamHolds(Geo::IGeoStream& stream, uint64_t size)
{
    if (size == 0)
        return true;
    const int64_t position = stream.GetPosition();
    // Keeps position + size - 1 from overflowing the signed 64-bit position.
    if (size > uint64_t(INT64_MAX - position))
        return false;
    uint8_t last = 0;
    // Reading the last byte shows that the whole range is there: for size 16 at position 8 it is
    // the byte at 23.
    const bool holds = stream.SetPosition(position + int64_t(size) - 1) && stream.Read(&last, 1, 1) == 1;
    stream.SetPosition(position);
    return holds;
}

bool ReadDimensions(Geo::IGeoStream& stream, int32_t& width, int32_t& height, uint64_t& count)
{
    if (stream.Read(&width, sizeof(int32_t), 1) != 1 || stream.Read(&height, sizeof(int32_t), 1) != 1)
        return false;
    if (width < 0 || height < 0)
        return false;
    // Each side is at most 2^31 - 1, so the product stays below 2^62 and count * 4 still fits in
    // 64 bits. A 256 x 128 header gives 32768 texels, and 131072 bytes must follow it.
    count = uint64_t(width) * uint64_t(height);
    return StreamHolds(stream, count * 4);
}

// Opens and parses one file, with read building the object from the stream. A true result does not
// promise an object: in quiet mode a file that opens but does not parse gives true with a null
// out, so callers test out as well. A file that does not open gives false in either mode.
template<class T, class Reader>
bool ReadGIFile(T*& out, const char* folder, const Hash128& hash, const VelkaStr& extension, bool quiet, Reader read)
{
    out = nullptr;
    const VelkaStr name = GetGIDataFileName(hash, extension.c_str());
    FileAccessor file;
    if (!OpenGIFile(file, folder, name.c_str(), quiet))
        return false;
    {
        // The inner scope ends the stream before the file under it is closed.
        GIFileStream stream(file);
        out = read(stream);
    }
    file.Close();
    if (out != nullptr)
        return true;
    if (!quiet)
        ErrorString(Format("Failed reading from: '%s'.\n", name.c_str()).c_str());
    return quiet;
}

// Kind iws on platform -1, for example, gives iws.sse.
VelkaStr PlatformExtension(const char* kind, int platform) { return VelkaStr(kind) + "." + GetDataPlatformName(platform); }
} // namespace

// The name becomes part of the file extension, so changing one makes files saved under the old
// name impossible to find. The Load methods pass -1, which shares sse with 1.
const char* GetDataPlatformName(int platform)
{
    switch (platform)
    {
    case 0: return "ref";
    case 1:
    case -1: return "sse";
    case 3: return "ps3";
    case 5: return "neo";
    default: return "nil";
    }
}

// The first two hex digits name a subfolder, which spreads the files out: a hash beginning 3fa0 is
// looked up in folder 3f, under its full hex text and the extension.
VelkaStr GetGIDataFileName(const Hash128& hash, const char* extension)
{
    const VelkaStr hex = Hash128ToString(hash);
    VelkaStr name = hex.substr(0, 2);
    name += "/";
    name += hex;
    name += ".";
    name += extension;
    return name;
}

// On true the file is left open for the caller to close. quiet silences the message and does not
// change the result.
bool OpenGIFile(FileAccessor& file, const char* folder, const char* relativeName, bool quiet)
{
    if (OpenPath(file, GIPath(folder, relativeName)))
        return true;
    const std::string_view folderView(folder);
    if (folderView.rfind("archive:/", 0) == 0)
    {
        // Second try for archives: two components up, then into Lightmaps. From archive:/a/b/c
        // that is archive:/a/Lightmaps.
        const VelkaStr up = DeleteLastPathNameComponent(DeleteLastPathNameComponent(folderView));
        const VelkaStr lightmaps = AppendPathName(up, "Lightmaps");
        if (OpenPath(file, GIPath(lightmaps, relativeName)))
            return true;
    }
    if (!quiet)
        ErrorString(Format("Failed opening GI file: '%s'.\n", relativeName).c_str());
    return false;
}

// Returns the number of whole elements read, as fread does. A read that lies within one page is
// served from the cached page; one that crosses a page boundary, or runs past what the page holds,
// goes straight to the file. After a failed or short read m_Ok is false and the position has not
// moved, while a zero size or count returns 0 and leaves m_Ok alone.
size_t GIFileStream::Read(void* data, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = uint64_t(elementSize) * count;
    // Rules out wrap-around in the m_Position + n sums below.
    if (n > UINT64_MAX - m_Position)
    {
        m_Ok = false;
        return 0;
    }
    auto inPage = [&] { return m_Position >= m_PageOffset && m_Position + n <= m_PageOffset + m_PageBytes; };
    if (!inPage())
    {
        // Rounds down to the start of a page, which relies on kPageSize being a power of two.
        const uint64_t page = m_Position & ~uint64_t(kPageSize - 1);
        if (m_Position + n <= page + kPageSize)
        {
            // Bytes still waiting to be written must reach the file before the buffer is reused
            // for reading.
            if (!FlushPage())
                return 0;
            uint64_t got = 0;
            if (!m_File.ReadAt(page, kPageSize, m_Page, &got))
            {
                m_PageBytes = 0;
                m_Ok = false;
                return 0;
            }
            // Near the end of the file got can be less than a page. The second inPage test then
            // fails for a range beyond it, and the direct read below decides how much is there.
            m_PageOffset = page;
            m_PageBytes = size_t(got);
        }
    }
    if (inPage())
    {
        std::memcpy(data, m_Page + (m_Position - m_PageOffset), size_t(n));
        m_Position += n;
        return count;
    }
    uint64_t got = 0;
    if (!m_File.ReadAt(m_Position, n, data, &got) || got < n)
        m_Ok = false;
    else
        m_Position += n;
    return size_t(got / elementSize);
}

bool GIFileStream::FlushPage()
{
    if (!m_PageDirty)
        return true;
    // Cleared before the write, so a page that fails is given up and not tried again; m_Ok records
    // the failure.
    m_PageDirty = false;
    uint64_t written = 0;
    if (!m_File.WriteAt(m_PageOffset, m_PageBytes, m_Page, &written) || written < m_PageBytes)
    {
        m_Ok = false;
        m_PageBytes = 0;
        return false;
    }
    return true;
}

size_t GIFileStream::Write(const void* data, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const size_t n = elementSize * count;
    // True for a write that lands right behind the pending bytes and still fits. With 12 bytes
    // pending from offset 100, a write at 112 joins them, while one at 200 flushes them and starts
    // a new page. A page filled by Read is not dirty, so it is dropped here and cannot later serve
    // bytes that this write has made stale.
    const bool continues = m_PageDirty && m_Position == m_PageOffset + m_PageBytes && m_PageBytes + n <= kPageSize;
    if (!continues)
    {
        if (!FlushPage())
            return 0;
        // A write page begins at the current position, unlike the aligned pages of Read.
        m_PageOffset = m_Position;
        m_PageBytes = 0;
    }
    if (m_PageBytes + n <= kPageSize)
    {
        std::memcpy(m_Page + m_PageBytes, data, n);
        m_PageBytes += n;
        m_PageDirty = true;
        m_Position += n;
        return count;
    }
    // Reached when the data is larger than a page. The page is empty by now, so nothing pending
    // can land on top of this write. The position advances by what was written, even when that is
    // short.
    uint64_t written = 0;
    if (!m_File.WriteAt(m_Position, n, data, &written) || written < n)
        m_Ok = false;
    m_Position += written;
    return size_t(written / elementSize);
}

RadiosityNormalTexture* ReadRadiosityNormalTexture(Geo::IGeoStream& stream)
{
    int32_t width = 0, height = 0;
    uint64_t count = 0;
    if (!ReadDimensions(stream, width, height, count))
        return nullptr;
    // Header and texels share one block, with the texels 16 bytes in, so a single free releases
    // both. An 8 x 4 texture takes 8 * 4 * 4 + 16 = 144 bytes. ReadDimensions has already checked
    // that the stream holds the texels, so a corrupt size does not lead to a huge allocation.
    void* memory = Geo::GeoAlignedMalloc(size_t(count) * 4 + 16, 16, kNormalTextureAllocation);
    if (memory == nullptr)
        return nullptr;
    auto* texture = static_cast<RadiosityNormalTexture*>(memory);
    texture->width = width;
    texture->height = height;
    texture->texels = static_cast<uint8_t*>(memory) + 16;
    if (count != 0 && stream.Read(texture->texels, 4, size_t(count)) != size_t(count))
    {
        ReleaseRadiosityNormalTexture(texture);
        return nullptr;
    }
    return texture;
}

void ReleaseRadiosityNormalTexture(RadiosityNormalTexture* texture)
{
    if (texture != nullptr)
        Geo::GeoAlignedFree(texture, kNormalTextureRelease);
}

ChartMap* ReadChartMap(Geo::IGeoStream& stream)
{
    int32_t width = 0, height = 0;
    uint64_t count = 0;
    if (!ReadDimensions(stream, width, height, count))
        return nullptr;
    auto* chartMap = VELKA_NEW(ChartMap, kMemGI);
    chartMap->width = width;
    chartMap->height = height;
    // The extra 4 bytes keep the request above zero for an empty map, so a null pointer below
    // means that the allocation failed.
    chartMap->values = static_cast<uint32_t*>(
        malloc_internal(size_t(count) * 4 + 4, 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (chartMap->values == nullptr || (count != 0 && stream.Read(chartMap->values, 4, size_t(count)) != size_t(count)))
    {
        ReleaseChartMap(chartMap);
        return nullptr;
    }
    return chartMap;
}

// Makes a map for the caller to fill; the values are not initialised. A width or height of 0 or
// less gives a map with null values, which is not a failure. Null comes back when the values
// cannot be allocated.
ChartMap* CreateChartMapData(int width, int height)
{
    auto* chartMap = VELKA_NEW(ChartMap, kMemGI);
    chartMap->values = nullptr;
    chartMap->width = width;
    chartMap->height = height;
    if (width > 0 && height > 0)
    {
        const size_t count = size_t(width) * size_t(height);
        chartMap->values =
            static_cast<uint32_t*>(malloc_internal(count * 4, 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (chartMap->values == nullptr)
        {
            VELKA_DELETE(chartMap, kMemGI);
            return nullptr;
        }
    }
    return chartMap;
}

// Accepts null, and a map without values, which ReadChartMap relies on when its allocation fails.
void ReleaseChartMap(ChartMap* chartMap)
{
    if (chartMap == nullptr)
        return;
    if (chartMap->values != nullptr)
        VELKA_FREE(kMemGI, chartMap->values);
    VELKA_DELETE(chartMap, kMemGI);
}

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& hash, int platform, bool quiet)
{
    return ReadGIFile(out, folder, hash, PlatformExtension("iws", platform), quiet,
                      [](Geo::IGeoStream& s) { return Enlighten::ReadInputWorkspaceFromStream(s, 4); });
}

// The platform is ignored, because the vis extension has no platform part; the taw, rnt and ecm
// readers do the same.
bool ReadVisibilityFile(Enlighten::PrecomputedVisibilityData*& out, const char* folder, const Hash128& hash, int, bool quiet)
{
    return ReadGIFile(out, folder, hash, "vis", quiet,
                      [](Geo::IGeoStream& s) { return Enlighten::ReadPrecomputedVisibilityFromStream(s); });
}

bool ReadAlbedoWorkspaceFile(Enlighten::TextureAlbedoWorkspaceMaterialData*& out, const char* folder, const Hash128& hash, int, bool quiet)
{
    return ReadGIFile(out, folder, hash, "taw", quiet,
                      [](Geo::IGeoStream& s) { return Enlighten::ReadTextureAlbedoWorkspaceFromStream(s, 1); });
}

bool ReadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& hash, int platform, bool quiet)
{
    return ReadGIFile(out, folder, hash, PlatformExtension("rsc", platform), quiet,
                      [](Geo::IGeoStream& s) { return Enlighten::ReadRadSystemCoreFromStream(s, 0); });
}

bool ReadRadiosityNormalTextureFile(RadiosityNormalTexture*& out, const char* folder, const Hash128& hash, int, bool quiet)
{
    return ReadGIFile(out, folder, hash, "rnt", quiet, [](Geo::IGeoStream& s) { return ReadRadiosityNormalTexture(s); });
}

bool ReadChartMapFile(ChartMap*& out, const char* folder, const Hash128& hash, int, bool quiet)
{
    return ReadGIFile(out, folder, hash, "ecm", quiet, [](Geo::IGeoStream& s) { return ReadChartMap(s); });
}

bool ReadProbeSetFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& hash, int platform, bool quiet)
{
    return ReadGIFile(out, folder, hash, PlatformExtension("rpc", platform), quiet,
                      [](Geo::IGeoStream& s) { return Enlighten::ReadRadProbeSetCoreFromStream(s, 255); });
}

// SortedHashArray

void SortedHashArray::push_back(const Hash128& hash)
{
    // Duplicates are accepted here and dropped by the next Sort.
    m_Hashes.push_back(hash);
    m_Sorted = false;
    m_HashDirty = true;
}

// Sorting waits until an ordered view is needed, so a run of push_back calls costs one sort.
// m_HashDirty needs no change here, since the push or erase that unsorted the array has already
// set it.
void SortedHashArray::Sort()
{
    if (m_Sorted)
        return;
    std::sort(m_Hashes.begin(), m_Hashes.end());
    m_Hashes.erase(std::unique(m_Hashes.begin(), m_Hashes.end()), m_Hashes.end());
    m_Sorted = true;
}

bool SortedHashArray::contains(const Hash128& hash)
{
    Sort();
    return std::binary_search(m_Hashes.begin(), m_Hashes.end(), hash);
}

bool SortedHashArray::erase(const Hash128& hash)
{
    Sort();
    auto it = std::lower_bound(m_Hashes.begin(), m_Hashes.end(), hash);
    if (it == m_Hashes.end() || *it != hash)
        return false;
    *it = m_Hashes.back();
    // The last element has taken the freed place, which saves shifting the tail but can break the
    // order: erasing 2 from 1 2 3 4 leaves 1 4 3. The next ordered use sorts again.
    m_Hashes.pop_back();
    m_Sorted = false;
    m_HashDirty = true;
    return true;
}

void SortedHashArray::clear_dealloc()
{
    // Swapping with an empty temporary gives the storage back when the temporary dies.
    dynamic_array<Hash128>(m_Label).swap(m_Hashes);
    m_Sorted = true;
    m_HashDirty = true;
}

// The reference is to the array itself, so it must not be held across a push_back, erase or
// clear_dealloc.
const dynamic_array<Hash128>& SortedHashArray::sorted()
{
    Sort();
    return m_Hashes;
}

// Sorting and dropping duplicates first makes the hash depend on the set alone, whatever the order
// of insertion. That lets the unload methods compare two sets by one value, which stays cached
// until the set changes.
const Hash128& SortedHashArray::GetContentHash()
{
    if (m_HashDirty)
    {
        Sort();
        static const char kEmpty = 0;
        // SpookyHash reads its two outputs as seeds, so they are reset here; otherwise the result
        // would depend on the previous hash.
        m_ContentHash = Hash128();
        SpookyHash::Hash128(m_Hashes.empty() ? static_cast<const void*>(&kEmpty) : m_Hashes.data(), m_Hashes.size() * sizeof(Hash128),
                            &m_ContentHash.hashData.u64[0], &m_ContentHash.hashData.u64[1]);
        m_HashDirty = false;
    }
    return m_ContentHash;
}

// RadiosityData

bool RadiosityData::LoadInputWorkspace(const char* folder, const Hash128& hash)
{
    Enlighten::InputWorkspace* block = nullptr;
    // The file is read before the record is touched, so a failed load leaves the block already
    // held for this hash in place. LoadVisibility and LoadAlbedoWorkspace follow the same order,
    // and none of the three adds the hash to the newly loaded list; LoadSystemCore does that.
    if (!ReadInputWorkspaceFile(block, folder, hash, -1, false) || block == nullptr)
        return false;
    RadiositySystemData& record = SystemRecord(hash);
    Enlighten::ReleaseInputWorkspace(record.inputWorkspace);
    record.inputWorkspace = block;
    return true;
}

bool RadiosityData::LoadVisibility(const char* folder, const Hash128& hash)
{
    Enlighten::PrecomputedVisibilityData* block = nullptr;
    if (!ReadVisibilityFile(block, folder, hash, -1, false) || block == nullptr)
        return false;
    RadiositySystemData& record = SystemRecord(hash);
    Enlighten::ReleaseVisibilityData(record.visibilityData);
    record.visibilityData = block;
    return true;
}

bool RadiosityData::LoadAlbedoWorkspace(const char* folder, const Hash128& hash)
{
    Enlighten::TextureAlbedoWorkspaceMaterialData* block = nullptr;
    if (!ReadAlbedoWorkspaceFile(block, folder, hash, -1, false) || block == nullptr)
        return false;
    RadiositySystemData& record = SystemRecord(hash);
    Enlighten::ReleaseAlbedoWorkspace(record.albedoWorkspace);
    record.albedoWorkspace = block;
    return true;
}

// A system core is kept together with its normal texture and chart map: if either of those cannot
// be read, the system is removed again and false comes back.
bool RadiosityData::LoadSystemCore(const char* folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!ReadSystemCoreFile(core, folder, hash, -1, false) || core == nullptr)
        return false;
    RadiositySystemData& record = SystemRecord(hash);
    Enlighten::ReleaseSystemCore(record.systemCore);
    record.systemCore = core;
    RadiosityNormalTexture* normals = nullptr;
    ChartMap* chartMap = nullptr;
    // Both files are tried even when the first fails, so each failure gets its own message.
    const bool normalsRead = ReadRadiosityNormalTextureFile(normals, folder, hash, -1, false);
    const bool chartMapRead = ReadChartMapFile(chartMap, folder, hash, -1, false);
    ReleaseRadiosityNormalTexture(record.normalTexture);
    // Stored even when one of the reads failed, so that RemoveSystem below frees whichever one
    // succeeded.
    record.normalTexture = normals;
    ReleaseChartMap(record.chartMap);
    record.chartMap = chartMap;
    if (normalsRead && chartMapRead)
    {
        m_NewlyLoadedSystems.push_back(hash);
        return true;
    }
    // Takes down the whole record, including a workspace or visibility data loaded earlier under
    // this hash, and drops the hash from both lists.
    RemoveSystem(hash);
    return false;
}

bool RadiosityData::LoadProbeSet(const char* folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadProbeSetFile(core, folder, hash, -1, false) || core == nullptr)
        return false;
    // slot refers to the map's own entry, so the assignment below replaces the probe set in place.
    Enlighten::RadProbeSetCore*& slot = m_ProbeSets[hash];
    Enlighten::ReleaseProbeSetCore(slot);
    slot = core;
    m_NewlyLoadedProbeSets.push_back(hash);
    return true;
}

// The pointer leads into the map's own record, so it must not be kept across RemoveSystem, an
// unload or ReleaseAll. An unknown hash gives null and creates no record.
RadiositySystemData* RadiosityData::GetSystemData(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    return it != m_Systems.end() ? &it->second : nullptr;
}

Enlighten::RadProbeSetCore* RadiosityData::GetProbeSetData(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    return it != m_ProbeSets.end() ? it->second : nullptr;
}

// A hash that was loaded before may be pushed again; the loaded list drops the duplicate at its
// next sort. The new lists end up empty, so a second call adds nothing.
void RadiosityData::CommitNewlyLoaded()
{
    for (const Hash128& hash : m_NewlyLoadedSystems.sorted())
        m_LoadedSystems.push_back(hash);
    m_NewlyLoadedSystems.clear_dealloc();
    for (const Hash128& hash : m_NewlyLoadedProbeSets.sorted())
        m_LoadedProbeSets.push_back(hash);
    m_NewlyLoadedProbeSets.clear_dealloc();
}

namespace
{
// The hashes of loaded that wanted lacks; both sorted.
dynamic_array<Hash128> LoadedNotWanted(SortedHashArray& loaded, SortedHashArray& wanted)
{
    // The result is a separate array, so callers can erase from loaded while they walk it. Loaded
    // A B C against wanted B D gives A C; D is not reported, since nothing is loaded here.
    dynamic_array<Hash128> out(kMemTempAlloc);
    const dynamic_array<Hash128>& have = loaded.sorted();
    const dynamic_array<Hash128>& want = wanted.sorted();
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(out));
    return out;
}
} // namespace

// Frees the committed systems that wanted lacks. A system still waiting for CommitNewlyLoaded is
// not considered unless it was committed before. Equal content hashes are taken as equal sets,
// which skips the comparison.
void RadiosityData::UnloadSystemsNotIn(SortedHashArray& wanted)
{
    if (m_LoadedSystems.GetContentHash() == wanted.GetContentHash())
        return;
    for (const Hash128& hash : LoadedNotWanted(m_LoadedSystems, wanted))
    {
        auto it = m_Systems.find(hash);
        if (it != m_Systems.end())
        {
            ReleaseSystemData(it->second);
            m_Systems.erase(it);
        }
        m_LoadedSystems.erase(hash);
        // A system that was loaded again may be listed here too; left in, CommitNewlyLoaded would
        // later report a freed system as loaded.
        m_NewlyLoadedSystems.erase(hash);
    }
}

void RadiosityData::UnloadProbeSetsNotIn(SortedHashArray& wanted)
{
    if (m_LoadedProbeSets.GetContentHash() == wanted.GetContentHash())
        return;
    for (const Hash128& hash : LoadedNotWanted(m_LoadedProbeSets, wanted))
    {
        auto it = m_ProbeSets.find(hash);
        if (it != m_ProbeSets.end())
        {
            Enlighten::ReleaseProbeSetCore(it->second);
            m_ProbeSets.erase(it);
        }
        m_LoadedProbeSets.erase(hash);
        m_NewlyLoadedProbeSets.erase(hash);
    }
}

// An unknown hash changes nothing: the map lookup finds no record, and erase on either list
// returns false.
void RadiosityData::RemoveSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    if (it != m_Systems.end())
    {
        ReleaseSystemData(it->second);
        m_Systems.erase(it);
    }
    m_LoadedSystems.erase(hash);
    m_NewlyLoadedSystems.erase(hash);
}

void RadiosityData::RemoveProbeSet(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    if (it != m_ProbeSets.end())
    {
        Enlighten::ReleaseProbeSetCore(it->second);
        m_ProbeSets.erase(it);
    }
    m_LoadedProbeSets.erase(hash);
    m_NewlyLoadedProbeSets.erase(hash);
}

void RadiosityData::ReleaseAll()
{
    for (auto& [hash, system] : m_Systems)
        ReleaseSystemData(system);
    m_Systems.clear();
    // The map holds bare pointers, so each core is released before clear forgets it.
    for (auto& [hash, core] : m_ProbeSets)
        Enlighten::ReleaseProbeSetCore(core);
    m_ProbeSets.clear();
    m_LoadedSystems.clear_dealloc();
    m_NewlyLoadedSystems.clear_dealloc();
    m_LoadedProbeSets.clear_dealloc();
    m_NewlyLoadedProbeSets.clear_dealloc();
}

// The size comes from the system core; without one the result is false, and width and height stay
// as they were.
bool RadiosityData::GetAlbedoTextureSize(const RadiositySystemData& system, int& width, int& height)
{
    return system.systemCore != nullptr && Enlighten::GetAlbedoTextureSize(system.systemCore, width, height);
}

// The buffer is made on first use, together with the emissive one. Null means that the size could
// not be had or memory ran out, and the next call tries again.
uint8_t* RadiosityData::GetAlbedoTextureData(RadiositySystemData& system)
{
    if (system.albedoTextureData == nullptr)
        AllocateAlbedoEmissiveBuffers(system);
    return system.albedoTextureData;
}

uint8_t* RadiosityData::GetEmissiveTextureData(RadiositySystemData& system)
{
    if (system.emissiveTextureData == nullptr)
        AllocateAlbedoEmissiveBuffers(system);
    return system.emissiveTextureData;
}

namespace
{
// Takes the pointer by reference and nulls it, so a second call does nothing and the getters see
// that they must allocate again.
void FreeBuffer(uint8_t*& buffer)
{
    if (buffer != nullptr)
        Geo::GeoAlignedFree(buffer, kAlbedoEmissiveAllocation);
    buffer = nullptr;
}
} // namespace

bool RadiosityData::AllocateAlbedoEmissiveBuffers(RadiositySystemData& system)
{
    int width = 0, height = 0;
    if (!GetAlbedoTextureSize(system, width, height))
        return false;
    // The old buffers go once the new size is known; if the size query fails they stay as they
    // are.
    FreeBuffer(system.albedoTextureData);
    FreeBuffer(system.emissiveTextureData);
    // Four bytes a texel, with a negative side counted as 0: a 64 x 32 texture takes 8192 bytes
    // for each buffer.
    const size_t bytes = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
    system.albedoTextureData = static_cast<uint8_t*>(Geo::GeoAlignedMalloc(bytes, 16, kAlbedoEmissiveAllocation));
    system.emissiveTextureData = static_cast<uint8_t*>(Geo::GeoAlignedMalloc(bytes, 16, kAlbedoEmissiveAllocation));
    if (system.albedoTextureData != nullptr)
        std::memset(system.albedoTextureData, 0, bytes);
    if (system.emissiveTextureData != nullptr)
        std::memset(system.emissiveTextureData, 0, bytes);
    // When one of the two allocations fails, the other buffer stays in the record and is freed by
    // the next attempt or release.
    return system.albedoTextureData != nullptr && system.emissiveTextureData != nullptr;
}

// The systems stay loaded but the buffers' contents are lost: the next getter call allocates
// zeroed ones, and pointers handed out earlier no longer hold.
void RadiosityData::ReleaseAlbedoEmissiveBuffers()
{
    for (auto& [hash, system] : m_Systems)
    {
        FreeBuffer(system.albedoTextureData);
        FreeBuffer(system.emissiveTextureData);
    }
}

void RadiosityData::ReleaseSystemData(RadiositySystemData& system)
{
    Enlighten::ReleaseInputWorkspace(system.inputWorkspace);
    Enlighten::ReleaseVisibilityData(system.visibilityData);
    Enlighten::ReleaseSystemCore(system.systemCore);
    Enlighten::ReleaseAlbedoWorkspace(system.albedoWorkspace);
    ReleaseRadiosityNormalTexture(system.normalTexture);
    ReleaseChartMap(system.chartMap);
    FreeBuffer(system.albedoTextureData);
    FreeBuffer(system.emissiveTextureData);
    // Leaves no pointers to freed blocks in a record that is still in the map, as during
    // ReleaseAll before the clear.
    system = RadiositySystemData();
}
