/*
 * Turns a cache entry on disk into a registered AssetBundle in two stages. Perform finds the
 * entry, refreshes its time, checks the CRC and opens the streams, ending either with m_Error set
 * or with the folder, names, streams and instance ID stored in members. TakeBundle uses those
 * members to attach the lock and register the bundle; it runs from Perform when the object is in
 * memory, otherwise from IntegrateMainThread. m_Missing separates failures that a download can
 * cure from the others, and WWWCached branches on it.
 */
#include "Runtime/Files/Loading/Cache/LoadCachedAssetBundleOperation.h"

#include <cstdio>
#include <vector>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CacheEntryLock.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// The class looked for at local ID 1 of the main file; when it is there, the bundle object is
// expected at local ID 2.
constexpr int kPreloadDataClassID = 150;
constexpr uint32_t kCRCPieceSize = 65536;

// Runs one CRC over the files joined in the order of names, so the same files in another order
// give another value. A name that does not open adds no bytes.
uint32_t EntryCRC(const VelkaStr& folder, const std::vector<VelkaStr>& names)
{
    std::vector<uint8_t> buffer(kCRCPieceSize);
    uint32_t crc = kCRC32Start;
    for (const VelkaStr& name : names)
    {
        File file;
        if (!file.Open(AppendPathName(folder, name).c_str(), kFileOpenRead))
            continue;
        // The CRC state carries over between pieces. If reads fill the buffer, a file of 150000
        // bytes is taken as 65536, 65536 and 18928 bytes, and the next read returns 0 and ends the
        // loop.
        for (;;)
        {
            const uint64_t read = file.Read(buffer.data(), kCRCPieceSize);
            if (read == 0)
                break;
            crc = CRC32Update(crc, buffer.data(), size_t(read));
        }
        file.Close();
    }
    return CRC32Finish(crc);
}
} // namespace

LoadCachedAssetBundleOperation::LoadCachedAssetBundleOperation(const VelkaStr& address, const Hash128& versionHash, uint32_t expectedCRC)
    : m_Address(address), m_VersionHash(versionHash), m_ExpectedCRC(expectedCRC)
{
}

LoadCachedAssetBundleOperation* CreateLoadCachedAssetBundleOperation(const VelkaStr& address, const Hash128& versionHash,
                                                                     uint32_t expectedCRC)
{
    LoadCachedAssetBundleOperation* operation = new LoadCachedAssetBundleOperation(address, versionHash, expectedCRC);
    // The constructor has set all inputs by now, which matters because Perform may start on the
    // preload thread as soon as the operation is queued.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// Returns false so that TakeBundle can record the text and leave in one statement. It stores the
// text and nothing more: callers close streams and set m_Missing or m_AlreadyLoaded themselves.
bool LoadCachedAssetBundleOperation::Fail(const std::string& text)
{
    m_Error = text;
    return false;
}

void LoadCachedAssetBundleOperation::Perform()
{
    // The destructor sets the progress to 1 on every return from Perform, early ones included.
    // Full progress therefore means that Perform ended, not that it succeeded.
    struct Done
    {
        LoadCachedAssetBundleOperation& operation;
        ~Done() { operation.SetProgress(1.0f); }
    } done{*this};

    CachingManager* manager = GetCachingManagerPtr();
    AssetBundleCache* cache = manager != nullptr ? manager->GetCurrentCache() : nullptr;
    const VelkaStr folder = manager != nullptr ? manager->GetEntryFolder(m_Address, m_VersionHash) : VelkaStr();
    // Without a caching manager the folder stays empty, so this one test covers a missing manager,
    // a missing cache and an unknown entry.
    if (folder.empty() || cache == nullptr)
    {
        m_Missing = true;
        Fail(std::string("Cannot find cache folder for ") + m_Address.c_str());
        return;
    }
    std::vector<VelkaStr> names;
    // An empty list counts as unreadable because names[0] is used below for the archive prefix and
    // as the main file.
    if (!ReadEntryInfo(folder, nullptr, &names) || names.empty())
    {
        m_Missing = true;
        Fail("Could not read __info file.");
        return;
    }
    // One time value goes to both the info file and the cache's own record, so the two agree. This
    // happens before the CRC check.
    const int64_t now = CacheNow();
    WriteEntryInfo(folder, names, now);
    cache->TouchEntry(folder, uint64_t(now));

    // An expected CRC of 0 means no check, which also saves reading every file of the entry.
    if (m_ExpectedCRC != 0)
    {
        const uint32_t calculated = EntryCRC(folder, names);
        if (calculated != m_ExpectedCRC)
        {
            // The next request downloads it again.
            DeleteCacheFolderIfUnlocked(folder);
            m_Missing = true;
            char text[200];
            snprintf(text, sizeof(text), "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load cached AssetBundle",
                     m_ExpectedCRC, calculated);
            Fail(text);
            return;
        }
    }

    PersistentManager& persistent = GetPersistentManager();
    const VelkaStr prefix = GetArchivePathPrefix(names[0]);
    std::vector<VelkaStr> opened;
    // The lock is held from the first loaded check to the last class lookup, so that no other
    // thread can open a stream of the same name between IsStreamLoaded and LoadExternalStream.
    persistent.Lock();
    for (const VelkaStr& name : names)
    {
        const VelkaStr virtualPath = prefix + name;
        // Other files of the entry are passed over here; they are not opened as streams.
        if (!IsSerializedFilePath(virtualPath.c_str()))
            continue;
        std::string error;
        VelkaStr message;
        if (persistent.IsStreamLoaded(virtualPath.c_str()))
        {
            // This path is not added to opened, because the stream belongs to another bundle and
            // the cleanup below must not close it.
            m_AlreadyLoaded = true;
            error = "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.";
        }
        else if (!persistent.LoadExternalStream(virtualPath.c_str(), AppendPathName(folder, name).c_str(), kReadWriteFromSerializedFile))
            error = "Cannot load cached AssetBundle.";
        else
        {
            // Recorded before the compatibility check, so a file that fails it is closed too. If
            // the third of three files is incompatible, all three are closed; if it cannot be
            // opened, just the first two are.
            opened.push_back(virtualPath);
            if (!CheckTypeHashCompatibility(virtualPath.c_str(), m_Address.c_str(), message))
                error = message.c_str();
        }
        if (!error.empty())
        {
            // The manager's lock is given up before the streams are unloaded.
            persistent.Unlock();
            UnloadStreams(opened);
            Fail(error);
            return;
        }
    }
    const VelkaStr mainPath = prefix + names[0];
    // With preload data at local ID 1 the bundle is at 2, otherwise it is at 1. The next line
    // checks that the object at the chosen ID really is an AssetBundle.
    const SInt64 localID = persistent.GetClassIDFromPathAndFileID(mainPath.c_str(), 1) == kPreloadDataClassID ? 2 : 1;
    const bool isBundle = persistent.GetClassIDFromPathAndFileID(mainPath.c_str(), localID) == CLASS_ID(AssetBundle);
    const int instanceID = isBundle ? persistent.GetInstanceIDFromPathAndFileID(mainPath.c_str(), localID) : 0;
    persistent.Unlock();
    if (!isBundle)
    {
        UnloadStreams(opened);
        Fail("Cannot load cached AssetBundle. Cached file does not contain AssetBundle data.");
        return;
    }

    // Objects read on this thread wait in the persistent manager's
    // activation queue, with whatever they reference, until the main thread
    // integrates them; a bundle unloaded before that would leave them
    // behind. So a bundle not yet in memory is read on the main thread.
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    // TakeBundle reads these members, so they must be set before it is called, here or later on
    // the main thread.
    m_Folder = folder;
    m_Names = names;
    m_Opened = opened;
    m_PendingInstanceID = instanceID;
    if (object != nullptr)
        TakeBundle(object);
}

bool LoadCachedAssetBundleOperation::TakeBundle(Object* object)
{
    // The class check guards the cast below. On failure the pending ID is cleared and
    // m_AssetBundleInstanceID stays 0, so nothing is left to integrate.
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(AssetBundle)))
    {
        UnloadStreams(m_Opened);
        m_PendingInstanceID = 0;
        return Fail("Cannot load cached AssetBundle. Unable to read AssetBundle object.");
    }
    AssetBundle& bundle = *static_cast<AssetBundle*>(object);
    m_AssetBundleInstanceID = bundle.GetInstanceID();
    m_PendingInstanceID = 0;
    // The lock is handed to the bundle and the operation keeps no pointer to it.
    bundle.SetCachedLock(new CacheEntryLock(m_VersionHash, m_Names, m_Folder));
    if (CachingManager* manager = GetCachingManagerPtr())
        if (AssetBundleCache* cache = manager->GetCurrentCache())
            cache->AddInUse(m_Folder);
    GetAssetBundleManager().RegisterAssetBundle(bundle);
    return true;
}

void LoadCachedAssetBundleOperation::IntegrateMainThread()
{
    // A pending ID means that Perform found no object in memory, so this lookup reads it now. If
    // both IDs are 0, Perform failed and its error text is left as it is.
    if (m_PendingInstanceID != 0 && !TakeBundle(InstanceIDToObjectUnchecked(m_PendingInstanceID)))
        return;
    if (m_AssetBundleInstanceID == 0)
        return;
    // Looked up again by ID, since a bundle taken in Perform may have been destroyed before this
    // call.
    Object* object = InstanceIDToObjectUnchecked(m_AssetBundleInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(AssetBundle)))
    {
        m_AssetBundleInstanceID = 0;
        m_Error = "Cannot load cached AssetBundle. Unable to integrate AssetBundle object.";
    }
}

// Goes from the ID to the object on each call instead of keeping a pointer, so a bundle destroyed
// meanwhile gives null and not a dangling pointer.
AssetBundle* LoadCachedAssetBundleOperation::GetAssetBundle() const
{
    Object* object = Object::IDToPointer(m_AssetBundleInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(AssetBundle)))
        return nullptr;
    return static_cast<AssetBundle*>(object);
}
