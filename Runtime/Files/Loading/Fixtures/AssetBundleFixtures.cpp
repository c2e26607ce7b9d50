#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"

#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
// A local ID of 0 gives the null reference whatever the file number is: (2, 0) is null, while (0,
// 5) refers to object 5 of the file itself.
PPtr<Object> Reference(const StoredReference& reference)
{
    if (reference.second == 0)
        return PPtr<Object>();
    return PPtr<Object>(FixtureReference(reference.first, reference.second));
}

// The preload range is copied without a check against the table, so a test can store one that lies
// outside it.
AssetInfo Info(const StoredAssetInfo& stored)
{
    AssetInfo info;
    info.preloadIndex = stored.preloadIndex;
    info.preloadSize = stored.preloadSize;
    info.asset = Reference(stored.asset);
    return info;
}

// Writes exactly the stored values in the chosen layout.
class AssetBundleStandIn : public FixtureClass<AssetBundleStandIn>
{
public:
    AssetBundleStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<AssetBundleStandIn>(label, mode) {}
    // Makes the stored object count as an AssetBundle and not as a fixture class of its own.
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(CLASS_ID(AssetBundle)); }

    // The order of the calls is the order of the bytes, and the names go into the type tree, so
    // both must match what the reader of the chosen version expects.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "m_Name");
        transfer.SetVersion(data.version);
        // Version 1 ends after these two fields; its container holds bare references without
        // preload ranges.
        if (data.version == 1)
        {
            transfer.Transfer(oldContainer, "m_Container");
            transfer.Transfer(oldMainAsset, "m_MainAsset");
            return;
        }
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        // Version 2 goes straight from the main asset to the bundle name.
        if (data.version >= 3)
            transfer.Transfer(data.runtimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(data.assetBundleName, "m_AssetBundleName");
        transfer.Transfer(data.dependencies, "m_Dependencies");
        transfer.Transfer(data.isStreamedScene, "m_IsStreamedSceneAssetBundle");
        // The flag before this takes a single byte, so the stream is padded to its alignment
        // again.
        transfer.Align();
    }

    // Prepares the fields of both layouts, and Transfer picks by version. It appends to the lists,
    // so it must be called once on a new object.
    void Fill(const StoredAssetBundle& stored)
    {
        data = stored;
        for (const StoredReference& reference : stored.preloadTable)
            preloadTable.push_back(Reference(reference));
        for (const auto& [path, info] : stored.container)
        {
            // push_back keeps the given order and equal keys; a sorted or unique insert would lose
            // the cases the tests need.
            container.push_back({path, Info(info)});
            oldContainer.push_back({path, Reference(info.asset)});
        }
        mainAsset = Info(stored.mainAsset);
        oldMainAsset = Reference(stored.mainAsset.asset);
    }

    StoredAssetBundle data;
    std::vector<PPtr<Object>> preloadTable;
    PairVectorMap<VelkaStr, AssetInfo> container;
    PairVectorMap<VelkaStr, PPtr<Object>> oldContainer;
    AssetInfo mainAsset;
    PPtr<Object> oldMainAsset;
};

class ManifestStandIn : public FixtureClass<ManifestStandIn>
{
public:
    ManifestStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<ManifestStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(CLASS_ID(AssetBundleManifest)); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(names, "AssetBundleNames");
        // The source is a vector, so its order and duplicates survive, while the type tree names
        // the field a set.
        transfer.TransferWithTypeString(data.withVariant, "AssetBundlesWithVariant", "set");
        transfer.Transfer(infos, "AssetBundleInfos");
    }

    StoredManifest data;
    // Kept apart from data because the stored pairs must be in map types when they are
    // transferred.
    PairVectorMap<SInt32, VelkaStr> names;
    PairVectorMap<SInt32, AssetBundleInfo> infos;
};

// The class ID is cached after the object exists, as it comes from the virtual override. The
// caller owns the result and has to delete it with DeleteObjectUnlocked.
template<class T>
T* MakeStandIn()
{
    T* object = static_cast<T*>(T::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

AssetBundleStandIn* MakeBundle(const StoredAssetBundle& stored)
{
    AssetBundleStandIn* object = MakeStandIn<AssetBundleStandIn>();
    object->Fill(stored);
    return object;
}

ManifestStandIn* MakeManifest(const StoredManifest& stored)
{
    ManifestStandIn* object = MakeStandIn<ManifestStandIn>();
    object->data = stored;
    // Entries are appended one by one, so keys such as 2, 0, 1 are stored in just that order.
    for (const auto& entry : stored.names)
        object->names.push_back(entry);
    for (const auto& entry : stored.infos)
        object->infos.push_back(entry);
    return object;
}

// Bytes and type tree come from the same filled object, so version-dependent fields appear in both
// or in neither.
template<class T>
StoredObjectBytes BytesOf(T& object)
{
    StoredObjectBytes out;
    SerializeObjectForFile(object, false, out.bytes);
    BuildTypeTree(object, out.tree, kDontRequireAllMetaFlags);
    return out;
}
} // namespace

void AddStoredAssetBundle(SerializedFileDescription& description, SInt64 localID, const StoredAssetBundle& bundle)
{
    AssetBundleStandIn* object = MakeBundle(bundle);
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

void AddStoredManifest(SerializedFileDescription& description, SInt64 localID, const StoredManifest& manifest)
{
    ManifestStandIn* object = MakeManifest(manifest);
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

StoredObjectBytes StoredAssetBundleBytes(const StoredAssetBundle& bundle)
{
    AssetBundleStandIn* object = MakeBundle(bundle);
    StoredObjectBytes out = BytesOf(*object);
    DeleteObjectUnlocked(object);
    return out;
}

StoredObjectBytes StoredManifestBytes(const StoredManifest& manifest)
{
    ManifestStandIn* object = MakeManifest(manifest);
    StoredObjectBytes out = BytesOf(*object);
    DeleteObjectUnlocked(object);
    return out;
}

std::string SerializedFileBytes(const SerializedFileDescription& description)
{
    SerializeByteArray bytes;
    WriteSerializedFile(description, bytes);
    // Built from a range and not from a C string, so zero bytes inside the file are kept.
    return std::string(bytes.begin(), bytes.end());
}

std::string WriteRawBundle(const BundleFiles& files)
{
    archivefixtures::LegacyOptions options;
    // Set explicitly so that the file contents appear in the container as they are.
    options.compressed = false;
    return archivefixtures::WriteLegacy(files, options);
}

std::string WriteFSBundle(const BundleFiles& files)
{
    return archivefixtures::WriteVelkaFS(archivefixtures::MakeStream(files), archivefixtures::FSOptions());
}

// Sets the path and leaves the other fields of the external at their defaults.
FixtureExternal BundleExternal(const std::string& archivePath)
{
    FixtureExternal external;
    external.pathName = archivePath.c_str();
    return external;
}
