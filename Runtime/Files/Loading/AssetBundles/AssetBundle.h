#pragma once
// AssetBundle (class 142): a loaded bundle's table of contents. It maps
// asset paths to the objects of the bundle's files and names, for each
// asset, the range of the preload table that must load with it. Assets are
// found by path or bare name, loaded at once or on the preload thread with
// the objects their dependency bundles provide, and listed by name or
// scene. UnloadAssetBundle ends a bundle and leaves nothing of it mounted.
// Threading: main thread. The container and preload table of a registered
// bundle are also read on the loading thread, under the manager's lock
// (AssetBundleManager.h); they do not change while it is registered.
// Ownership: the bundle owns its cache lock and holds one reference on its
// web stream; its archive reader is mounted and deleted by opening and
// unloading, never by the destructor.
// Errors: preload ranges that leave the preload table are clipped to it
// with one error naming the bundle; a name that matches nothing loads
// nothing; unloading a bundle without a source logs "Resource file has
// already been unloaded.".
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

class ArchiveStorageReader;
class CachedAssetBundleLock;
class LoadObjectsOperation;
class WebStream;

// Multimaps are stored as maps ("map" of "pair"); a reader inserts each
// stored pair after the equal keys already read, so stored order survives.
template<class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A>>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(std::multimap<K, V, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};
template<class K, class V, class C, class A>
struct ContainerElement<std::multimap<K, V, C, A>>
{
    using type = std::pair<K, V>;
};

struct AssetInfo
{
    DECLARE_SERIALIZE(AssetInfo)
    SInt32 preloadIndex = 0;
    SInt32 preloadSize = 0;
    PPtr<Object> asset;
};

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}

// The requested type of a load: whether an object's managed class is the
// type or derives from it. The scripting bridge builds these from managed
// types; without it a class-ID test stands in.
using AssetTypeFilter = std::function<bool(Object& object)>;
AssetTypeFilter AssetTypeDerivedFromClass(int classID);

class AssetBundle : public NamedObject
{
    REGISTER_DERIVED_CLASS(AssetBundle, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kHideFlags = 61;
    // Keys compare byte-wise (char_traits<char> compares as unsigned).
    using Container = std::multimap<VelkaStr, AssetInfo>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;
    using InstanceIDList = ObjectArray<int>;

    AssetBundle(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // Entries of the name: the query is lower-cased (A-Z only) with "\"
    // turned into "/"; a name without "/" also finds the first key whose
    // last component (without extension unless the name has one) equals it.
    Range GetPathRange(const VelkaStr& name) const;

    // Loads the instance IDs of the info's preload range (completed with
    // the objects of dependency bundles); only scripts when scriptsOnly.
    void LoadPreloadRange(const AssetInfo& info, bool scriptsOnly);
    // The preload list of an asynchronous load and the ID of its result
    // (0 but for the main asset).
    void CollectAssetPreloadData(const VelkaStr& name, bool withSubAssets, InstanceIDList& list, int& resultID);
    // Appends the preload range of every container entry whose asset has
    // the ID; false when no entry names it. Called under the manager's lock,
    // which logs nothing: given clippedMessages, the errors of clipped
    // ranges are appended there for the caller to log afterwards.
    bool CollectPreloadEntriesForAsset(int instanceID, InstanceIDList& entries, std::vector<VelkaStr>* clippedMessages = nullptr) const;

    // The indices [begin, end) of the info's range inside the preload table;
    // true when the range reached outside it and was clipped.
    bool ClipPreloadRange(const AssetInfo& info, size_t& begin, size_t& end) const;
    // The error of a clipped range, naming the bundle.
    VelkaStr ClippedRangeMessage(const AssetInfo& info) const;

    std::vector<VelkaStr> GetAllAssetNames() const;
    std::vector<VelkaStr> GetAllScenePaths() const;
    std::vector<VelkaStr> GetSceneNames() const;

    // The names of the bundle's files, first file first, by its source (a
    // stream whose handler writes to memory, the cache lock, the archive
    // reader); false without a source.
    enum class Source
    {
        kNone,
        kWebStream,
        kCacheLock,
        kArchive,
    };
    Source GetSource() const;
    Source GetFileNames(std::vector<VelkaStr>& names) const;

    WebStream* GetWebStream() const { return m_WebStream; }
    // Retains the stream; releases any previous one.
    void SetWebStream(WebStream* stream);
    CachedAssetBundleLock* GetCachedLock() const { return m_CachedLock; }
    // Takes ownership.
    void SetCachedLock(CachedAssetBundleLock* lock);
    ArchiveStorageReader* GetArchiveReader() const { return m_ArchiveReader; }
    void SetArchiveReader(ArchiveStorageReader* reader) { m_ArchiveReader = reader; }

    UInt32 m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    ObjectArray<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    VelkaStr m_AssetBundleName;
    std::vector<VelkaStr> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

private:
    WebStream* m_WebStream = nullptr;
    CachedAssetBundleLock* m_CachedLock = nullptr;
    ArchiveStorageReader* m_ArchiveReader = nullptr;
};

// Version-1 containers referenced assets directly.
using AssetBundleContainerVersion1 = std::multimap<VelkaStr, PPtr<Object>>;

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Data without the field must fail the compatibility test.
    if (transfer.IsReading())
        m_RuntimeCompatibility = 0;
    if (transfer.IsOldVersion(1))
    {
        AssetBundleContainerVersion1 container;
        PPtr<Object> mainAsset;
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (const auto& [path, asset] : container)
        {
            AssetInfo info;
            info.asset = asset;
            m_Container.emplace_hint(m_Container.end(), path, info);
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
        return;
    }
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_RuntimeCompatibility);
    TRANSFER(m_AssetBundleName);
    TRANSFER(m_Dependencies);
    // A byte, not a bool: stored data may hold any value there.
    UInt8 streamedScene = m_IsStreamedSceneAssetBundle ? 1 : 0;
    transfer.TransferWithTypeString(streamedScene, "m_IsStreamedSceneAssetBundle", "bool");
    m_IsStreamedSceneAssetBundle = streamedScene != 0;
    transfer.Align();
}

// The synchronous loads of a bundle (main thread).
Object* LoadAsset(AssetBundle& bundle, const VelkaStr& name, const AssetTypeFilter& type);
ObjectArray<Object*> LoadAssetWithSubAssets(AssetBundle& bundle, const VelkaStr& name, const AssetTypeFilter& type);
Object* GetMainAsset(AssetBundle& bundle);
// The operation, queued on the preload thread or complete at once; the
// caller holds its creation reference.
LoadObjectsOperation* LoadAssetAsync(AssetBundle& bundle, const VelkaStr& name, bool withSubAssets);

// Unregisters the bundle, destroys (unloadAllLoadedObjects) or detaches the
// objects of its files, destroys it and unloads and unmounts its files.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllLoadedObjects);

void RegisterClass_AssetBundle();
