#pragma once
// Test data for asset bundles: AssetBundle objects in the layouts of
// versions 1, 2 and 3 (stored exactly as given: container order, equal keys,
// out-of-table preload ranges), AssetBundleManifest objects with their maps
// in any order, and whole "VelkaRaw" bundle files and streams of serialized
// files written by the serialized-file writer. Used by the bundle tests and
// the fuzz seeds. One thread per description; AssetBundle (142) and
// AssetBundleManifest (290) must be registered (their names head the type
// trees).
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

// (file number, local ID): 0 is the file itself, n its n-th external.
using StoredReference = std::pair<int, SInt64>;

struct StoredAssetInfo
{
    SInt32 preloadIndex = 0;
    SInt32 preloadSize = 0;
    StoredReference asset{0, 0};
};

struct StoredAssetBundle
{
    // 1: container of references and a reference as main asset, nothing
    // else; 2: no "m_RuntimeCompatibility"; 3: the current layout.
    int version = 3;
    VelkaStr name;
    std::vector<StoredReference> preloadTable;
    // Stored in this order (version 1 stores only the assets).
    std::vector<std::pair<VelkaStr, StoredAssetInfo>> container;
    StoredAssetInfo mainAsset;
    UInt32 runtimeCompatibility = 1;
    VelkaStr assetBundleName;
    std::vector<VelkaStr> dependencies;
    bool isStreamedScene = false;
};
void AddStoredAssetBundle(SerializedFileDescription& description, SInt64 localID, const StoredAssetBundle& bundle);

struct StoredManifest
{
    VelkaStr name = "AssetBundleManifest";
    // Stored in these orders.
    std::vector<std::pair<SInt32, VelkaStr>> names;
    std::vector<SInt32> withVariant;
    std::vector<std::pair<SInt32, AssetBundleInfo>> infos;
};
void AddStoredManifest(SerializedFileDescription& description, SInt64 localID, const StoredManifest& manifest);

// The object's bytes and type tree as the file would store them, for
// readers fed directly (the fuzz seeds).
struct StoredObjectBytes
{
    SerializeByteArray bytes;
    TypeTree tree;
};
StoredObjectBytes StoredAssetBundleBytes(const StoredAssetBundle& bundle);
StoredObjectBytes StoredManifestBytes(const StoredManifest& manifest);

using BundleFiles = std::vector<std::pair<std::string, std::string>>;
std::string SerializedFileBytes(const SerializedFileDescription& description);
// An uncompressed "VelkaRaw" container of the files, in order: the bytes of
// a bundle file and of a bundle stream in memory alike.
std::string WriteRawBundle(const BundleFiles& files);
// A "VelkaFS" container of the same files, which bundle files refuse.
std::string WriteFSBundle(const BundleFiles& files);

// The usual external of a bundle file referring to another bundle's main
// file ("archive:/<folder>/<file>").
FixtureExternal BundleExternal(const std::string& archivePath);
