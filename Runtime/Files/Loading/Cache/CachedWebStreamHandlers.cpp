/*
 * Routes a decoded download into the bundle cache in two steps shared by the compressed and the
 * raw handler. PrepareCachedOutput picks the entry's final folder, clears an old one, makes room
 * and opens a temporary folder; FinishCachedOutput adds "__info", moves that folder to the final
 * path and enters it in the cache's index. The final path travels between the steps in m_Target,
 * so prepare must succeed before finish runs. Failures are reported through SetError and false.
 */
#include "Runtime/Files/Loading/Cache/CachedWebStreamHandlers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"

bool WebStreamOutputHandler::PrepareCachedOutput(const VelkaStr& address, const Hash128& versionHash, VelkaStr& target)
{
    // This runs on the decoder thread, while the manager belongs to the main thread. The pointer
    // form is therefore asked, and a missing manager is an error, not a reason to create one.
    CachingManager* manager = GetCachingManagerPtr();
    AssetBundleCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    target = manager != nullptr ? manager->GetEntryFolder(address, versionHash) : VelkaStr();
    if (cache == nullptr || target.empty())
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    // An entry still held open cannot be replaced, and the download stops here. Otherwise the old
    // entry is gone from now on, even if a later step fails.
    if (IsDirectoryCreated(target.c_str()) && !DeleteCacheFolderIfUnlocked(target))
    {
        SetError("Couldn't remove existing cached file.");
        return false;
    }
    const VelkaStr folder = BundleCache::GetTempFolder();
    const uint64_t expected = GetExpectedSize();
    // Eviction is tried only when the free space falls short. The comparison is signed, so a
    // negative answer from GetSpaceFree counts as too little.
    if (cache->GetSpaceFree() < int64_t(expected) && !cache->FreeSpace(expected))
    {
        SetError("Not enough space in cache to write file.");
        return false;
    }
    if (!GetFileSystem()->CreateDirectoryRecursive(folder.c_str()))
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    // Set only once the folder exists, so a failed prepare leaves m_OutputFolder unchanged.
    m_OutputFolder = folder;
    return true;
}

bool WebStreamOutputHandler::FinishCachedOutput(const VelkaStr& address, const VelkaStr& target)
{
    CachingManager* manager = GetCachingManagerPtr();
    AssetBundleCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    if (cache == nullptr)
    {
        SetError("Couldn't move cache data into place.");
        return false;
    }
    // The move needs the game's cache folder as the parent of target.
    GetCachePath(cache->GetName(), true);
    std::vector<VelkaStr> names;
    for (const WebStreamFileEntry& entry : GetFileTable())
        names.push_back(entry.name);
    // Written while the folder is still temporary, so the entry arrives at its final path together
    // with its "__info".
    const uint64_t written = WriteEntryInfo(m_OutputFolder, names, CacheNow());
    if (written == 0)
    {
        SetError("Couldn't write cache header file.");
        return false;
    }
    // The "__info" counts towards the entry's size: 1000 bytes written before and 40 here are
    // indexed as 1040.
    m_TotalWritten += written;
    // The writer gives up its lock before the folder changes its path.
    ReleaseLockFile();
    if (!MoveCacheFolder(m_OutputFolder, target))
    {
        SetError("Couldn't move cache data into place.");
        return false;
    }
    MoveWrittenPaths(target);
    printf_console("%s cached to %s\n", address.c_str(), target.c_str());
    // Indexed last, so a failed write or move never leaves an index entry without a folder.
    cache->AddEntry(target, m_TotalWritten);
    return true;
}

LzmaCachedWebStreamHandler::LzmaCachedWebStreamHandler(uint32_t expectedCRC, const VelkaStr& address, const Hash128& versionHash)
    : LzmaMemoryWebStreamHandler(expectedCRC), m_Address(address), m_VersionHash(versionHash)
{
}

bool LzmaCachedWebStreamHandler::PrepareOutput() { return PrepareCachedOutput(m_Address, m_VersionHash, m_Target); }

bool LzmaCachedWebStreamHandler::FinishOutput() { return FinishCachedOutput(m_Address, m_Target); }

RawCachedWebStreamHandler::RawCachedWebStreamHandler(uint64_t expectedSize, uint32_t expectedCRC, const VelkaStr& address,
                                                     const Hash128& versionHash)
    : RawMemoryWebStreamHandler(expectedSize, expectedCRC), m_Address(address), m_VersionHash(versionHash)
{
}

bool RawCachedWebStreamHandler::PrepareOutput() { return PrepareCachedOutput(m_Address, m_VersionHash, m_Target); }

bool RawCachedWebStreamHandler::FinishOutput() { return FinishCachedOutput(m_Address, m_Target); }

WebStreamOutputHandler* CreateCachedWebStreamHandler(bool compressed, uint64_t expectedSize, uint32_t expectedCRC, const VelkaStr& address,
                                                     const Hash128& versionHash)
{
    // Only the raw handler takes expectedSize; for compressed data the value is dropped.
    if (compressed)
        return VELKA_NEW(LzmaCachedWebStreamHandler, kMemFile)(expectedCRC, address, versionHash);
    return VELKA_NEW(RawCachedWebStreamHandler, kMemFile)(expectedSize, expectedCRC, address, versionHash);
}

namespace
{
void CleanupCachedHandlers(void*) { DestroyCachingManager(); }
// No start-up callback is registered, since the manager is created on first use; only its end is
// tied to process cleanup.
InitAndCleanupRegistration s_CachedHandlersRegistration(ProcessStatic::CachedWebStreamHandlers, nullptr, &CleanupCachedHandlers);
} // namespace
