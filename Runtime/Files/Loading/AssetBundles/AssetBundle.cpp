/*
 * Turns a bundle's container and preload table into loaded objects, and takes a bundle apart
 * again. A load resolves a name to a range of container entries, clips the preload range of each
 * entry, lets the bundle manager complete the ID list from the dependencies, then reads what is
 * not yet live. The synchronous loads do this at once, while the asynchronous one hands the same
 * list to the preload manager. Unloading relies on GetSource and GetFileNames, so a bundle needs
 * its stream, lock or reader attached until its file names have been copied.
 */
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"

#include <algorithm>
#include <set>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AssetBundle)

// Bundles are never written byte-swapped.
void AssetBundle::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundle, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundle, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundle, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundle, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundle, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundle, StreamedBinaryWrite<false>)

namespace
{
// Only the query goes through this, stored keys are compared as they are. "Assets\Hero.PNG"
// becomes "assets/hero.png".
VelkaStr ToLookupName(const VelkaStr& name)
{
    VelkaStr out = name;
    for (char& c : out)
        c = c == '\\' ? '/' : ToLowerASCII(c);
    return out;
}

bool IsLive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

void LoadMissing(const AssetBundle::InstanceIDList& list)
{
    // Liveness is asked just before each read, so an ID listed twice, or brought in by an earlier
    // read, is not read again. ID 0 stands for no object and is skipped.
    for (int id : list)
        if (id != 0 && !IsLive(id))
            ReadObjectFromPersistentManager(id);
}

// Loads in two passes per entry. Scripts come first, because the filter may ask for an object's
// managed class, and the rest of the preload range follows only for entries that pass. Entries
// turned down by the filter have therefore cost no more than their scripts and the asset itself.
void LoadAssetsInRange(AssetBundle& bundle, const AssetTypeFilter& type, AssetBundle::Container::const_iterator begin,
                       AssetBundle::Container::const_iterator end, bool stopAtFirst, ObjectArray<Object*>& out)
{
    for (auto it = begin; it != end; ++it)
    {
        const AssetInfo& info = it->second;
        bundle.LoadPreloadRange(info, true);
        Object* object = InstanceIDToObjectUnchecked(info.asset.GetInstanceID());
        // An empty filter matches nothing; a caller that wants every type has to pass a filter
        // that returns true.
        if (object == nullptr || !type || !type(*object))
            continue;
        bundle.LoadPreloadRange(info, false);
        out.push_back(object);
        // Stops at the first match, not the first entry: with two assets under one path, the
        // second is found when the first has the wrong type.
        if (stopAtFirst)
            break;
    }
}
} // namespace

AssetTypeFilter AssetTypeDerivedFromClass(int classID)
{
    // The class ID is captured by value, so the filter may outlive this call.
    return [classID](Object& object) { return object.IsDerivedFrom(classID); };
}

AssetBundle::AssetBundle(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) { SetHideFlagsObjectOnly(kHideFlags); }

AssetBundle::~AssetBundle()
{
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    if (m_CachedLock != nullptr)
    {
        // The folder is read from the lock, so the in-use mark has to be removed before the lock
        // is deleted. The cache may already be gone, and then there is no mark to clear.
        if (Cache* cache = GetCachePtr())
            cache->RemoveInUse(m_CachedLock->GetFolder());
        delete m_CachedLock;
    }
}

void AssetBundle::SetWebStream(WebStream* stream)
{
    // Retaining before releasing keeps the stream alive when the same one is set again and the
    // bundle holds its last reference.
    if (stream != nullptr)
        stream->Retain();
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    m_WebStream = stream;
}

void AssetBundle::SetCachedLock(CachedAssetBundleLock* lock)
{
    // Setting the lock the bundle already owns must not delete it, or the member would be left
    // dangling.
    if (m_CachedLock != nullptr && m_CachedLock != lock)
        delete m_CachedLock;
    m_CachedLock = lock;
}

// A bare name is first translated into a full key, then looked up like any path, so the result
// covers all entries stored under that one key. A name that matches nothing gives an empty range.
AssetBundle::Range AssetBundle::GetPathRange(const VelkaStr& name) const
{
    VelkaStr key = ToLookupName(name);
    if (key.find('/') == VelkaStr::npos)
    {
        const bool hasExtension = !GetPathNameExtension(key).empty();
        for (const auto& entry : m_Container)
        {
            // "hero" finds "assets/chars/hero.prefab" because the extension is cut from the key
            // first, while "hero.png" is compared with the whole last component. Keys are walked
            // in sorted order, so of several assets with the same bare name the one with the
            // lowest path wins.
            const VelkaStr text = hasExtension ? entry.first : DeletePathNameExtension(entry.first);
            if (GetLastPathNameComponent(text) == key)
            {
                key = entry.first;
                break;
            }
        }
    }
    return m_Container.equal_range(key);
}

bool AssetBundle::ClipPreloadRange(const AssetInfo& info, size_t& begin, size_t& end) const
{
    // Worked out in 64 bits, since the index and size come from stored data and their sum could
    // overflow 32 bits.
    const int64_t size = int64_t(m_PreloadTable.size());
    const int64_t first = info.preloadIndex;
    const int64_t count = info.preloadSize;
    const int64_t last = first + count;
    // With a table of 10 entries, index 8 and size 5 give last = 13, so [8, 10) is kept and true
    // is returned. Index -2 and size 5 give last = 3 and keep [0, 3), also clipped.
    begin = size_t(std::clamp<int64_t>(first, 0, size));
    end = count > 0 ? size_t(std::clamp<int64_t>(last, 0, size)) : begin;
    end = std::max(begin, end);
    // A size of 0 asks for nothing, so it is not reported as clipped even when its index lies
    // outside the table.
    return count != 0 && (first < 0 || count < 0 || last > size);
}

VelkaStr AssetBundle::ClippedRangeMessage(const AssetInfo& info) const
{
    const char* name = !m_AssetBundleName.empty() ? m_AssetBundleName.c_str() : GetName();
    return Format("The AssetBundle '%s' has a preload range (index %d, size %d) outside its preload table of %lld entries; only the "
                  "entries inside the table are loaded.",
                  name, int(info.preloadIndex), int(info.preloadSize), static_cast<long long>(m_PreloadTable.size()));
}

namespace
{
// Appends the info's range, clipped; the error goes to messages when given,
// else to the log.
void AppendPreloadRange(const AssetBundle& bundle, const AssetInfo& info, AssetBundle::InstanceIDList& list,
                        std::vector<VelkaStr>* messages)
{
    size_t begin, end;
    if (bundle.ClipPreloadRange(info, begin, end))
    {
        if (messages != nullptr)
            messages->push_back(bundle.ClippedRangeMessage(info));
        else
            ErrorStringObject(bundle.ClippedRangeMessage(info).c_str(), bundle.GetInstanceID());
    }
    for (size_t i = begin; i < end; ++i)
        list.push_back(bundle.m_PreloadTable[i].GetInstanceID());
}
} // namespace

// The list holds the bundle's own range first; the manager then completes it from the
// dependencies, and only IDs without a live object are read.
void AssetBundle::LoadPreloadRange(const AssetInfo& info, bool scriptsOnly)
{
    InstanceIDList list;
    AppendPreloadRange(*this, info, list, nullptr);
    GetAssetBundleManager().CollectPreloadDataDependencies(m_Dependencies, list, scriptsOnly);
    LoadMissing(list);
}

bool AssetBundle::CollectPreloadEntriesForAsset(int instanceID, InstanceIDList& entries, std::vector<VelkaStr>* clippedMessages) const
{
    bool found = false;
    // Goes through the whole container without stopping at a match, because one asset may be
    // stored under several keys with different ranges. The keys are ordered by path, so there is
    // no quicker way to find an ID.
    for (const auto& entry : m_Container)
    {
        if (entry.second.asset.GetInstanceID() != instanceID)
            continue;
        found = true;
        AppendPreloadRange(*this, entry.second, entries, clippedMessages);
    }
    return found;
}

// Only the request with an empty name and no sub-assets means the main asset, and only it sets
// resultID. An empty name with sub-assets covers the whole container.
void AssetBundle::CollectAssetPreloadData(const VelkaStr& name, bool withSubAssets, InstanceIDList& list, int& resultID)
{
    list.clear();
    resultID = 0;
    auto appendRange = [&](const AssetInfo& info) { AppendPreloadRange(*this, info, list, nullptr); };
    if (name.empty() && !withSubAssets)
    {
        // A main asset without a preload range counts as none: resultID stays 0, and GetMainAsset
        // then returns null.
        if (m_MainAsset.preloadSize == 0)
            return;
        // The result is already loaded, so the ID is returned with an empty list and nothing is
        // left to read.
        if (IsLive(m_MainAsset.asset.GetInstanceID()))
        {
            resultID = m_MainAsset.asset.GetInstanceID();
            return;
        }
        appendRange(m_MainAsset);
        GetAssetBundleManager().CollectPreloadDataDependencies(m_Dependencies, list, false);
        resultID = m_MainAsset.asset.GetInstanceID();
        return;
    }
    Range range = name.empty() ? Range(m_Container.begin(), m_Container.end()) : GetPathRange(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // Assets that are already live add no range. When all of them are, the list reaches the
        // manager empty, and if it stays so LoadAssetAsync completes without queuing.
        if (!IsLive(it->second.asset.GetInstanceID()))
            appendRange(it->second);
        if (!withSubAssets)
            break;
    }
    GetAssetBundleManager().CollectPreloadDataDependencies(m_Dependencies, list, false);
}

std::vector<VelkaStr> AssetBundle::GetAllAssetNames() const
{
    std::vector<VelkaStr> names;
    if (m_IsStreamedSceneAssetBundle)
        return names;
    // Jumping to the upper bound of the current key lists a path once, however many entries share
    // it.
    for (auto it = m_Container.begin(); it != m_Container.end(); it = m_Container.upper_bound(it->first))
        names.push_back(it->first);
    return names;
}

std::vector<VelkaStr> AssetBundle::GetAllScenePaths() const
{
    std::vector<VelkaStr> paths;
    if (!m_IsStreamedSceneAssetBundle)
        return paths;
    for (const auto& entry : m_Container)
        paths.push_back(entry.first);
    return paths;
}

// Walks the container in the same order as GetAllScenePaths, so index i of both lists is the same
// scene. "assets/levels/boss.scene" gives "boss".
std::vector<VelkaStr> AssetBundle::GetSceneNames() const
{
    std::vector<VelkaStr> names;
    if (!m_IsStreamedSceneAssetBundle)
        return names;
    for (const auto& entry : m_Container)
        names.push_back(DeletePathNameExtension(GetLastPathNameComponent(entry.first)));
    return names;
}

AssetBundle::Source AssetBundle::GetSource() const
{
    // The order of these tests decides which source counts when several are set. A stream whose
    // handler does not write to memory is passed over, so its bundle is described by its cache
    // lock.
    if (m_WebStream != nullptr && m_WebStream->GetHandler() != nullptr && m_WebStream->GetHandler()->WritesToMemory())
        return Source::kWebStream;
    if (m_CachedLock != nullptr)
        return Source::kCacheLock;
    if (m_ArchiveReader != nullptr)
        return Source::kArchive;
    return Source::kNone;
}

AssetBundle::Source AssetBundle::GetFileNames(std::vector<VelkaStr>& names) const
{
    names.clear();
    const Source source = GetSource();
    switch (source)
    {
    case Source::kWebStream:
        for (const WebStreamFileEntry& entry : m_WebStream->GetHandler()->GetFileTable())
            names.push_back(entry.name);
        break;
    case Source::kCacheLock: names = m_CachedLock->GetFileNames(); break;
    case Source::kArchive:
        // Directory nodes are left out, so names[0] is the first real file, from which the archive
        // path prefix is made.
        for (const ArchiveNode& node : m_ArchiveReader->GetNodes())
            if (!node.IsDirectory())
                names.push_back(node.path);
        break;
    case Source::kNone: break;
    }
    return source;
}

Object* LoadAsset(AssetBundle& bundle, const VelkaStr& name, const AssetTypeFilter& type)
{
    ObjectArray<Object*> found;
    AssetBundle::Range range = bundle.GetPathRange(name);
    LoadAssetsInRange(bundle, type, range.first, range.second, true, found);
    return found.empty() ? nullptr : found.front();
}

ObjectArray<Object*> LoadAssetWithSubAssets(AssetBundle& bundle, const VelkaStr& name, const AssetTypeFilter& type)
{
    ObjectArray<Object*> found;
    AssetBundle::Range range =
        name.empty() ? AssetBundle::Range(bundle.m_Container.begin(), bundle.m_Container.end()) : bundle.GetPathRange(name);
    LoadAssetsInRange(bundle, type, range.first, range.second, false, found);
    return found;
}

Object* GetMainAsset(AssetBundle& bundle)
{
    // Scripts are loaded ahead of the main asset, as in the other synchronous loads. The second
    // step then collects the full range and reads what is still missing.
    bundle.LoadPreloadRange(bundle.m_MainAsset, true);
    AssetBundle::InstanceIDList list;
    int resultID = 0;
    bundle.CollectAssetPreloadData(VelkaStr(), false, list, resultID);
    if (resultID == 0)
        return nullptr;
    LoadMissing(list);
    return InstanceIDToObjectUnchecked(resultID);
}

LoadObjectsOperation* LoadAssetAsync(AssetBundle& bundle, const VelkaStr& name, bool withSubAssets)
{
    AssetBundle::InstanceIDList list;
    int resultID = 0;
    bundle.CollectAssetPreloadData(name, withSubAssets, list, resultID);
    LoadObjectsOperation* operation = new LoadObjectsOperation();
    if (list.empty())
    {
        operation->CompleteWithoutLoading();
        return operation;
    }
    // The IDs go in before the operation is queued, since the preload manager may start on it from
    // then on.
    for (int id : list)
        operation->AddInstanceID(id);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// The order here matters throughout: unregister, copy the file names, deal with the objects,
// destroy the bundle, close its streams, and only then remove the reader those streams read from.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects)
{
    // Taken out of the manager first, so the loading thread can no longer reach a container that
    // is about to be destroyed.
    GetAssetBundleManager().UnregisterAssetBundle(bundle);
    std::vector<VelkaStr> files;
    const AssetBundle::Source source = bundle.GetFileNames(files);
    if (source == AssetBundle::Source::kNone)
    {
        VELKA_ERROR_OBJECT_RETURN("Resource file has already been unloaded.", bundle.GetInstanceID(), );
    }
    // Built from the first file name just as on opening, so these paths equal the ones the streams
    // were registered under.
    const VelkaStr prefix = files.empty() ? VelkaStr() : GetArchivePathPrefix(files[0]);
    const int bundleID = bundle.GetInstanceID();
    const bool redirected = source == AssetBundle::Source::kWebStream || source == AssetBundle::Source::kCacheLock;
    PersistentManager* persistent = GetPersistentManagerPtr();
    for (const VelkaStr& name : files)
    {
        const VelkaStr path = prefix + name;
        if (persistent != nullptr)
        {
            std::set<int> loaded;
            persistent->GetLoadedInstanceIDsAtPath(path.c_str(), loaded);
            // The bundle itself goes last, once its files are known.
            loaded.erase(bundleID);
            // Walks a separate set of IDs, so destroying or detaching objects does not disturb the
            // loop.
            for (int id : loaded)
            {
                if (unloadAllLoadedObjects)
                    DestroyObjectByInstanceID(id);
                else
                    persistent->MakeObjectUnpersistent(id, kDontDestroyFromFile);
            }
        }
        if (redirected)
            GetArchiveRedirect()->RemoveRedirect(path.c_str());
    }
    // The pointer is saved and cleared before the bundle is destroyed, because the reader must
    // outlive the bundle until its streams are closed below.
    ArchiveStorageReader* reader = source == AssetBundle::Source::kArchive ? bundle.GetArchiveReader() : nullptr;
    bundle.SetArchiveReader(nullptr);
    DestroyObjectByInstanceID(bundleID);
    for (const VelkaStr& name : files)
    {
        const VelkaStr path = prefix + name;
        // Files that are not serialized files are unloaded too when a
        // reference made the persistent manager open one: it would read
        // from a reader that is about to go.
        if (persistent != nullptr && (IsSerializedFilePath(path.c_str()) || persistent->IsStreamLoaded(path.c_str())))
            persistent->UnloadStream(path.c_str());
    }
    if (reader != nullptr)
    {
        // Unmounted before it is deleted, so the redirect does not keep a pointer to a dead
        // reader.
        GetArchiveRedirect()->RemoveArchive(reader);
        VELKA_DELETE(reader, kMemFile);
    }
}
