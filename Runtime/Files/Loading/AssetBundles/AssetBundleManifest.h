#pragma once
// AssetBundleManifest (class 290): the description of a set of bundles
// built together: their names, which carry variants, and each bundle's
// content hash and direct dependencies, all by bundle index. Only scripts
// query it; bundle loading uses the bundles' own dependency lists.
// Queries are read-only: an index without a name answers an empty name, one
// without an info a default info, and nothing is inserted.
// Threading: main thread only.
// Errors: GetAssetBundleHash of an unknown name logs the warning
// "AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest."
// and answers the zero hash; the other queries answer empty lists.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

struct AssetBundleInfo
{
    DECLARE_SERIALIZE(AssetBundleInfo)
    Hash128 AssetBundleHash;
    std::vector<SInt32> AssetBundleDependencies; // stored order
};

template<class TransferFunction>
void AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(AssetBundleHash);
    transfer.TransferWithTypeString(AssetBundleDependencies, "AssetBundleDependencies", "set");
}

class AssetBundleManifest : public NamedObject
{
    REGISTER_DERIVED_CLASS(AssetBundleManifest, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kHideFlags = 61;

    AssetBundleManifest(MemLabelId label, ObjectCreationMode mode);

    // Names are looked up lower-cased (A-Z only) with "\" turned into "/";
    // -1 when no bundle has the name.
    int GetAssetBundleIndex(const VelkaStr& name) const;
    // Lists are sorted byte-wise.
    std::vector<VelkaStr> GetAllAssetBundles() const;
    std::vector<VelkaStr> GetAllAssetBundlesWithVariant() const;
    Hash128 GetAssetBundleHash(const VelkaStr& name) const;
    std::vector<VelkaStr> GetDirectDependencies(const VelkaStr& name) const;
    // Every bundle reachable through dependencies, each once (the bundle
    // itself only when a cycle leads back to it).
    std::vector<VelkaStr> GetAllDependencies(const VelkaStr& name) const;

    const VelkaStr& GetNameOfIndex(SInt32 index) const;
    const AssetBundleInfo& GetInfoOfIndex(SInt32 index) const;

    // Sorted by index once read (stored maps need not be).
    PairVectorMap<SInt32, AssetBundleInfo> AssetBundleInfos;
    PairVectorMap<SInt32, VelkaStr> AssetBundleNames;
    std::vector<SInt32> AssetBundlesWithVariant;

private:
    void SortAfterRead();
};

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(AssetBundleNames);
    transfer.TransferWithTypeString(AssetBundlesWithVariant, "AssetBundlesWithVariant", "set");
    TRANSFER(AssetBundleInfos);
    if (transfer.IsReading())
        SortAfterRead();
}

void RegisterClass_AssetBundleManifest();
