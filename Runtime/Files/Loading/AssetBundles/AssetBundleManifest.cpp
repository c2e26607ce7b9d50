/*
 * Answers bundle queries from two index-keyed vectors and a list of variant indices, all filled by
 * deserialization. Reading ends in SortAfterRead, because FindIndex bisects both maps. A query by
 * name first turns the name into an index with a linear scan, then fetches that index's info, and
 * finally turns dependency indices back into names, which Sorted puts in order.
 */
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"

#include <algorithm>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(AssetBundleManifest)

// Manifests are never written byte-swapped and hold no references.
void AssetBundleManifest::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void AssetBundleManifest::VirtualRedirectTransfer(RemapPPtrTransfer& transfer) { Super::Transfer(transfer); }
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundleManifest, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundleManifest, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundleManifest, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundleManifest, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(AssetBundleManifest, StreamedBinaryWrite<false>)

namespace
{
// Needs the map sorted by index. With keys 1, 3 and 5, a search for 4 stops at 5, which differs,
// so the answer is null. The pointer refers into the map and lasts only until the map changes.
template<class V>
const V* FindIndex(const PairVectorMap<SInt32, V>& map, SInt32 index)
{
    auto it =
        std::lower_bound(map.begin(), map.end(), index, [](const std::pair<SInt32, V>& entry, SInt32 key) { return entry.first < key; });
    return it != map.end() && it->first == index ? &it->second : nullptr;
}

template<class V>
void SortByIndex(PairVectorMap<SInt32, V>& map)
{
    // Stable, so entries that share an index keep their stored order and FindIndex settles on the
    // first one stored.
    std::stable_sort(map.begin(), map.end(),
                     [](const std::pair<SInt32, V>& a, const std::pair<SInt32, V>& b) { return a.first < b.first; });
}

std::vector<VelkaStr> Sorted(std::vector<VelkaStr> names)
{
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

AssetBundleManifest::AssetBundleManifest(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlagsObjectOnly(kHideFlags);
}

void AssetBundleManifest::SortAfterRead()
{
    // Lookups bisect; stored maps out of order must not hide entries.
    SortByIndex(AssetBundleInfos);
    SortByIndex(AssetBundleNames);
}

const VelkaStr& AssetBundleManifest::GetNameOfIndex(SInt32 index) const
{
    // A static, because the function returns a reference that must outlive the call.
    static const VelkaStr kNoName;
    const VelkaStr* name = FindIndex(AssetBundleNames, index);
    return name != nullptr ? *name : kNoName;
}

const AssetBundleInfo& AssetBundleManifest::GetInfoOfIndex(SInt32 index) const
{
    static const AssetBundleInfo kNoInfo;
    const AssetBundleInfo* info = FindIndex(AssetBundleInfos, index);
    return info != nullptr ? *info : kNoInfo;
}

int AssetBundleManifest::GetAssetBundleIndex(const VelkaStr& name) const
{
    // A query for "UI\Main" becomes "ui/main". Only the query is converted; stored names are
    // compared as they are.
    VelkaStr key = name;
    for (char& c : key)
        c = c == '\\' ? '/' : ToLowerASCII(c);
    // The map is ordered by index, not by name, so this has to scan. If two entries carry the same
    // name, the lower index wins.
    for (const auto& [index, stored] : AssetBundleNames)
        if (stored == key)
            return index;
    return -1;
}

std::vector<VelkaStr> AssetBundleManifest::GetAllAssetBundles() const
{
    std::vector<VelkaStr> names;
    for (const auto& entry : AssetBundleNames)
        names.push_back(entry.second);
    return Sorted(std::move(names));
}

std::vector<VelkaStr> AssetBundleManifest::GetAllAssetBundlesWithVariant() const
{
    std::vector<VelkaStr> names;
    for (SInt32 index : AssetBundlesWithVariant)
        names.push_back(GetNameOfIndex(index));
    return Sorted(std::move(names));
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const VelkaStr& name) const
{
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        WarningStringObject(Format("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str()).c_str(),
                            GetInstanceID());
        return Hash128();
    }
    // A bundle that has a name but no info gets the default info's hash here, without the warning.
    return GetInfoOfIndex(index).AssetBundleHash;
}

std::vector<VelkaStr> AssetBundleManifest::GetDirectDependencies(const VelkaStr& name) const
{
    std::vector<VelkaStr> names;
    // The lookup normalizes the name, so callers may pass it in any ASCII case and with either
    // slash.
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return names;
    for (SInt32 dependency : GetInfoOfIndex(index).AssetBundleDependencies)
        names.push_back(GetNameOfIndex(dependency));
    return Sorted(std::move(names));
}

std::vector<VelkaStr> AssetBundleManifest::GetAllDependencies(const VelkaStr& name) const
{
    std::vector<VelkaStr> names;
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return names;
    // A work list rather than recursion: stored chains may be long.
    std::set<SInt32> reached;
    // The starting index is queued but not put in reached. With 1 depending on 2 and 3, and 2 on
    // 3, reached ends as {2, 3}. If 2 also depends on 1, index 1 is reached too and scanned once
    // more, adding nothing.
    std::vector<SInt32> work{index};
    while (!work.empty())
    {
        const AssetBundleInfo* info = FindIndex(AssetBundleInfos, work.back());
        work.pop_back();
        // A dependency without an info is still listed; it just leads no further.
        if (info == nullptr)
            continue;
        // Only indices new to the set are queued, which is what ends the loop on cyclic data.
        for (SInt32 dependency : info->AssetBundleDependencies)
            if (reached.insert(dependency).second)
                work.push_back(dependency);
    }
    for (SInt32 dependency : reached)
        names.push_back(GetNameOfIndex(dependency));
    return Sorted(std::move(names));
}
