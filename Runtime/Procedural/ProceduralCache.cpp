/*
 * Keeps generated texture outputs on disk, in one folder of the current bundle cache per material
 * hash, and loads them back in place of an engine run. StartComputation reads before the engine
 * runs and writes after it; the set of authored UIDs filled by the read tells the write which
 * outputs came from disk. Reader and writer derive the pixel size from the same function, so a
 * file written whole passes the reader's size checks for the same output format. Files and entry
 * index are kept in step: a failing file is unlinked and its name dropped, and a folder whose list
 * runs empty is deleted.
 */
#include "Runtime/Procedural/ProceduralCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Decoded form of the file header. The struct itself is never copied to or from disk: its fields
// go to byte offsets 0, 2, 4, 5, 6 and 8, so compiler padding and CPU byte order do not reach the
// file.
struct CacheHeader
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    uint8_t channelsOrder = 0;
    uint8_t mipmapCount = 0;
    uint32_t dataSize = 0;
};

// Low byte first on any CPU: 0x0102 is stored as 02 01.
void PutU16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }
// Each byte is widened to unsigned before its shift; a top byte of 128 or more shifted by 24 as
// int would run into the sign bit.
uint32_t GetU32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

VelkaStr CacheFileName(const ProceduralOutput& output)
{
    // The longest name, "4294967295.cache", takes 17 bytes with its terminator.
    char name[24];
    std::snprintf(name, sizeof(name), "%u.cache", output.AuthoredUID());
    return name;
}

// The bytes an upload of this size and mip count reads in the output's
// format; -1 for sizes no upload takes (empty, or more mips than the chain).
int64_t ExpectedDataSize(int width, int height, int mips, int textureFormat)
{
    if (width <= 0 || height <= 0)
        return -1;
    // A mip count of 0 stands for the full chain, so 0 and the chain's own length give the same
    // size.
    const int chain = CalculateMipMapCount3D(width, height, 1);
    if (mips > chain)
        return -1;
    const int size = CalculateImageMipMapSize(width, height, textureFormat, mips == 0 ? chain : mips);
    // Since -1 never equals a stored 32-bit size widened to int64_t, the reader's comparison
    // rejects impossible sizes without a separate test.
    return size > 0 ? size : -1;
}

// Loops because pread may return fewer bytes than asked. Reading 0 bytes means the file ended
// early and counts as failure.
bool ReadAll(int fd, void* into, size_t bytes, off_t offset)
{
    auto* at = static_cast<uint8_t*>(into);
    while (bytes > 0)
    {
        const ssize_t got = ::pread(fd, at, bytes, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        bytes -= size_t(got);
        offset += got;
    }
    return true;
}

// Writes at the descriptor's own position, so consecutive calls lay header and pixels one after
// the other.
bool WriteAll(int fd, const void* from, size_t bytes)
{
    const auto* at = static_cast<const uint8_t*>(from);
    while (bytes > 0)
    {
        const ssize_t put = ::write(fd, at, bytes);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
        bytes -= size_t(put);
    }
    return true;
}

// Owns one descriptor and closes it on every way out of a function. It can't be copied, since two
// owners would close the same number twice.
class FileCloser
{
public:
    explicit FileCloser(int fd) : m_Fd(fd) {}
    ~FileCloser()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    // The result of closing counts for a written file.
    bool Close()
    {
        const int fd = m_Fd;
        // Cleared before closing, so the destructor does not close a number that another thread
        // may have been given meanwhile.
        m_Fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_Fd;
};

bool IsCacheBehavior(int behavior) { return behavior == kProceduralLoadCache || behavior == kProceduralLoadCacheNothing; }

AssetBundleCache* CurrentCache()
{
    CachingManager* manager = GetCachingManagerPtr();
    return manager != nullptr ? manager->GetCurrentCache() : nullptr;
}

void DropName(std::vector<VelkaStr>& names, const VelkaStr& name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}
} // namespace

VelkaStr ProceduralCacheFolderName(const Hash128& hash)
{
    VelkaStr name;
    // Room for three digits and the terminator, as a byte is at most 255.
    char digits[4];
    for (uint8_t byte : hash.hashData.bytes)
    {
        std::snprintf(digits, sizeof(digits), "%u", unsigned(byte));
        name += digits;
    }
    return name;
}

VelkaStr GetProceduralCacheFolder(const ProceduralMaterialData& data)
{
    AssetBundleCache* cache = CurrentCache();
    if (cache == nullptr || GetCacheRoot().empty())
        return VelkaStr();
    return AppendPathName(cache->GetFolder(), ProceduralCacheFolderName(data.m_Hash));
}

bool ReadProceduralCacheFile(VelkaStr& path, SubstanceJobOutputs& outputs, const VelkaStr& folder, const ProceduralOutput& output,
                             bool checkOnly)
{
    // The path is set before anything can fail: callers unlink this very path when the result is
    // false.
    path = folder + "/" + CacheFileName(output);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    FileCloser closer(fd);
    struct stat info;
    uint8_t raw[kProceduralCacheHeaderSize];
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ReadAll(fd, raw, sizeof(raw), 0))
        return false;
    CacheHeader header;
    header.width = GetU16(raw);
    header.height = GetU16(raw + 2);
    header.pixelFormat = raw[4];
    header.channelsOrder = raw[5];
    header.mipmapCount = raw[6];
    header.dataSize = GetU32(raw + 8);
    // Added in 64 bits so that a size near 4 GiB can't wrap. With a dataSize of 64 the file must
    // be exactly 76 bytes long.
    if (uint64_t(info.st_size) != uint64_t(header.dataSize) + kProceduralCacheHeaderSize)
        return false;
    // The upload reads what the size, mips and format need: a file holding
    // any other amount is as bad as a truncated one.
    if (ExpectedDataSize(header.width, header.height, header.mipmapCount, output.textureFormat) != int64_t(header.dataSize))
        return false;
    if (checkOnly)
        return true;
    // Allocated only after the size checks, so a damaged header can't ask for an arbitrary amount.
    void* pixels = SubstanceSystem::OnMalloc(header.dataSize, 16);
    if (pixels == nullptr || !ReadAll(fd, pixels, header.dataSize, off_t(kProceduralCacheHeaderSize)))
    {
        SubstanceSystem::OnFree(pixels);
        return false;
    }
    // The buffer now belongs to the map. One already stored under this texture is freed first, or
    // two outputs sharing a texture would leak it.
    SubstanceTexture& entry = outputs[output.texture];
    SubstanceSystem::OnFree(entry.buffer);
    entry.buffer = pixels;
    entry.level0Width = header.width;
    entry.level0Height = header.height;
    entry.pixelFormat = header.pixelFormat;
    entry.channelsOrder = header.channelsOrder;
    entry.mipmapCount = header.mipmapCount;
    return true;
}

bool WriteProceduralCacheFile(VelkaStr& path, const VelkaStr& folder, const ProceduralOutput& output, const SubstanceTexture& data)
{
    path = folder + "/" + CacheFileName(output);
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    // Tested before the open below, whose O_TRUNC would empty the existing file.
    if (exists && (output.uploadState == kProceduralUploadBaked || output.uploadState == kProceduralUploadGenerated))
        return true;
    const int64_t size = ExpectedDataSize(data.level0Width, data.level0Height, data.mipmapCount, output.textureFormat);
    AssetBundleCache* cache = CurrentCache();
    // Room is asked for last, once size, pixels and cache are known to be usable.
    if (size < 0 || data.buffer == nullptr || cache == nullptr || !cache->FreeSpace(uint64_t(size) + kProceduralCacheHeaderSize))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    FileCloser closer(fd);
    // Zeroed so that the unused byte 7 has a fixed value.
    uint8_t raw[kProceduralCacheHeaderSize] = {};
    PutU16(raw, data.level0Width);
    PutU16(raw + 2, data.level0Height);
    raw[4] = data.pixelFormat;
    raw[5] = data.channelsOrder;
    raw[6] = data.mipmapCount;
    PutU32(raw + 8, uint32_t(size));
    const bool written = WriteAll(fd, raw, sizeof(raw)) && WriteAll(fd, data.buffer, size_t(size));
    // Closing can report a write error that came late, so it must succeed too. A false result may
    // leave a partial file behind, which the caller removes.
    return closer.Close() && written;
}

bool ReadProceduralOutputCache(ProceduralMaterialData& job, SubstanceJobOutputs& outputs, std::set<uint32_t>& cached)
{
    if (!IsCacheBehavior(job.m_LoadingBehavior) || (job.m_Flags & kProceduralCacheStale) != 0)
        return false;
    const VelkaStr folder = GetProceduralCacheFolder(job);
    std::vector<VelkaStr> names;
    int32_t stored = 0;
    if (folder.empty() || !ReadEntryInfo(folder, &stored, &names) || names.empty())
        return false;
    const size_t listed = names.size();
    bool all = true;
    // Loads go into a separate map, and the caller's outputs are replaced only once every output
    // has been tried.
    SubstanceJobOutputs fresh;
    VelkaStr path;
    for (const ProceduralOutput& output : job.outputs)
    {
        if (output.texture == 0)
            continue;
        if (ReadProceduralCacheFile(path, fresh, folder, output, false))
            cached.insert(output.AuthoredUID());
        else
        {
            // One bad file does not end the loop: the others are still served, and the engine then
            // computes just the ones absent from cached.
            all = false;
            ::unlink(path.c_str());
            DropName(names, CacheFileName(output));
        }
    }
    // The old entries own their buffers; assigning over the map would drop the pointers without
    // freeing them.
    for (auto& [texture, data] : outputs)
        SubstanceSystem::OnFree(data.buffer);
    outputs = std::move(fresh);
    if (names.empty())
    {
        DeleteCacheFolderIfUnlocked(folder);
        return false;
    }
    const int64_t now = CacheNow();
    // The index keeps seconds: within the second it was written, with the
    // same files, it would be written again byte for byte. Rewriting a file
    // in place makes the file system flush it, which costs more than the
    // whole read.
    if (names.size() != listed || stored != int32_t(uint32_t(uint64_t(now))))
        WriteEntryInfo(folder, names, now);
    if (AssetBundleCache* cache = CurrentCache())
        cache->TouchEntry(folder, uint64_t(now));
    return all;
}

void WriteProceduralOutputCache(ProceduralMaterialData& job, const SubstanceJobOutputs& outputs, const std::set<uint32_t>& cached)
{
    if (!IsCacheBehavior(job.m_LoadingBehavior) || (job.m_Flags & (kProceduralCacheWritten | kProceduralCacheStale)) != 0)
        return;
    AssetBundleCache* cache = CurrentCache();
    const VelkaStr folder = GetProceduralCacheFolder(job);
    if (cache == nullptr || folder.empty())
        return;
    std::vector<VelkaStr> names;
    // Whether an index existed beforehand decides at the end between touching a known entry and
    // adding a new one.
    const bool known = ReadEntryInfo(folder, nullptr, &names);
    if (!known && GetCachePath(AppendPathName(cache->GetName(), ProceduralCacheFolderName(job.m_Hash)), true).empty())
        return;
    uint64_t bytes = 0;
    VelkaStr path;
    for (const auto& [texture, data] : outputs)
    {
        // The map is keyed by texture, so the output is searched by texture. Entries without a
        // match, and those served from disk, are passed over.
        const auto output =
            std::find_if(job.outputs.begin(), job.outputs.end(), [id = texture](const ProceduralOutput& o) { return o.texture == id; });
        if (output == job.outputs.end() || cached.count(output->AuthoredUID()) != 0)
            continue;
        const VelkaStr name = CacheFileName(*output);
        if (WriteProceduralCacheFile(path, folder, *output, data))
        {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            // The size is taken from the file, header included, because an existing file may have
            // been kept instead of written.
            struct stat info;
            if (::stat(path.c_str(), &info) == 0)
                bytes += uint64_t(info.st_size);
        }
        else
        {
            ::unlink(path.c_str());
            DropName(names, name);
        }
    }
    if (names.empty())
    {
        // The written flag stays unset on this path, so a later call with this job tries again.
        DeleteCacheFolderIfUnlocked(folder);
        return;
    }
    const int64_t now = CacheNow();
    WriteEntryInfo(folder, names, now);
    if (known)
        cache->TouchEntry(folder, uint64_t(now));
    else
        cache->AddEntry(folder, bytes);
    job.m_Flags |= kProceduralCacheWritten;
}

bool IsProceduralCachedDataAvailable(const ProceduralMaterialData& data)
{
    const VelkaStr folder = GetProceduralCacheFolder(data);
    std::vector<VelkaStr> names;
    if (folder.empty() || !ReadEntryInfo(folder, nullptr, &names) || names.empty())
        return false;
    // Stays empty: with checkOnly set no pixels are allocated, so there is nothing to free.
    SubstanceJobOutputs unused;
    VelkaStr path;
    for (const ProceduralOutput& output : data.outputs)
        if (!ReadProceduralCacheFile(path, unused, folder, output, true))
            return false;
    return true;
}

bool ProceduralMaterial::IsCachedDataAvailable() const { return IsProceduralCachedDataAvailable(m_Data); }
