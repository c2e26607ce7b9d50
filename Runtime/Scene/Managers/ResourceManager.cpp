/*
 * Answers path queries from a multimap of stored paths and dependency queries from a vector of
 * records, one object and its direct dependencies in each. Reading fills both and then sorts the
 * records by instance ID, because FindRecord searches them by halving. GetDependencies and Visit
 * walk the records in the same way with a stack of frames: the first lists IDs, the second loads
 * objects. PreloadDependencies runs Visit twice so that scripts are requested before the other
 * assets.
 */
#include "Runtime/Scene/Managers/ResourceManager.h"

#include <algorithm>
#include <unordered_set>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr int kMonoScriptClassID = 115;

// Ordering for std::lower_bound, which passes the element first and the searched value second. It
// must use the same key as SortDependencies.
bool RecordBefore(const ResourceManager_Dependency& record, int instanceID) { return record.m_Object.GetInstanceID() < instanceID; }

// Decided without loading: the loaded object's class, else the class the
// file records for the ID.
bool IsScriptAsset(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        return object->IsDerivedFrom(kMonoScriptClassID);
    PersistentManager* persistent = GetPersistentManagerPtr();
    // With no persistent manager the class cannot be determined, so the ID counts as no script and
    // is left to the unfiltered pass.
    if (persistent == nullptr)
        return false;
    return Object::IsDerivedFromClassID(persistent->GetSerializedClassID(instanceID), kMonoScriptClassID);
}

// One level of an explicit depth-first walk: a record and the next of its
// dependencies to visit.
struct WalkFrame
{
    // Points into m_DependentAssets, so that vector must not grow or be re-sorted while a walk is
    // running.
    const ResourceManager_Dependency* record;
    size_t next;
};
} // namespace

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Records may arrive in any order of instance ID, while FindRecord depends on ascending order,
    // so sorting has to finish before the first lookup.
    if (transfer.IsReading())
        SortDependencies();
}

IMPLEMENT_REGISTER_CLASS(ResourceManager)

IMPLEMENT_OBJECT_SERIALIZE_KIND(ResourceManager, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(ResourceManager, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(ResourceManager, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(ResourceManager, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(ResourceManager, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(ResourceManager, StreamedBinaryWrite<false>)
// Never written byte-swapped.
void ResourceManager::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}

ResourceManager::range ResourceManager::GetPathRange(std::string_view path) const
{
    // Only A-Z are lowered; every other byte, non-ASCII letters included,
    // stays as it is.
    char buffer[256];
    VelkaStr longPath;
    char* lowered = buffer;
    // No terminator is written, so a path of exactly 256 bytes still fits the stack buffer; only
    // from 257 bytes on is a string allocated.
    if (path.size() > sizeof(buffer))
    {
        longPath.resize(path.size());
        lowered = longPath.data();
    }
    for (size_t i = 0; i < path.size(); ++i)
    {
        const char c = path[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    }
    // The view is needed only during the search, and the returned iterators refer to m_Container,
    // not to the buffer. "Textures/Hero" is looked up as "textures/hero"; an unknown path gives
    // two equal iterators.
    return m_Container.equal_range(std::string_view(lowered, path.size()));
}

void ResourceManager::SortDependencies()
{
    // Stable: of several records for one object the first read is found.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                         return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
                     });
}

// lower_bound stops at the first record whose ID is not smaller, so equality must still be tested:
// with records for 10 and 30, a search for 20 lands on 30 and gives null. The pointer is valid
// until the records are next changed or sorted.
const ResourceManager_Dependency* ResourceManager::FindRecord(int instanceID) const
{
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID, RecordBefore);
    return it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == instanceID ? &*it : nullptr;
}

void ResourceManager::GetDependencies(int instanceID, std::vector<int>& dependencies) const
{
    // IDs the caller already has in the list count as done: they are neither appended again nor
    // descended into. One vector can therefore collect the dependencies of several assets.
    std::unordered_set<int> listed(dependencies.begin(), dependencies.end());
    // Appends a new ID and answers its record to descend into.
    auto enter = [&](int id) -> const ResourceManager_Dependency* {
        // This also ends cycles. If 1 lists 2 and 3, and 2 lists 4 and 1, the result is 1, 2, 4,
        // 3.
        if (!listed.insert(id).second)
            return nullptr;
        dependencies.push_back(id);
        return FindRecord(id);
    };
    std::vector<WalkFrame> stack;
    if (const ResourceManager_Dependency* record = enter(instanceID))
        stack.push_back({record, 0});
    while (!stack.empty())
    {
        WalkFrame& top = stack.back();
        if (top.next == top.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The index advances before the push below, since push_back may move the frames and leave
        // the reference to the top one dangling.
        const int dependency = top.record->m_Dependencies[top.next++].GetInstanceID();
        if (const ResourceManager_Dependency* record = enter(dependency))
            stack.push_back({record, 0});
    }
}

void ResourceManager::Visit(int instanceID, bool scriptsOnly) const
{
    std::unordered_set<int> visited;
    // Only objects with a record join the visited set, as they are entered.
    auto enter = [&](int id) -> const ResourceManager_Dependency* {
        if (visited.count(id) != 0)
            return nullptr;
        const ResourceManager_Dependency* record = FindRecord(id);
        if (record != nullptr)
            visited.insert(id);
        return record;
    };
    std::vector<WalkFrame> stack;
    if (const ResourceManager_Dependency* record = enter(instanceID))
        stack.push_back({record, 0});
    while (!stack.empty())
    {
        WalkFrame& top = stack.back();
        if (top.next == top.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int dependency = top.record->m_Dependencies[top.next++].GetInstanceID();
        // Objects that fail the script test are still descended into, so a script deep below a
        // non-script is found in the first pass. The request comes before the visited check, so an
        // object listed by several records is requested each time, but its own record is walked
        // once.
        if (!scriptsOnly || IsScriptAsset(dependency))
            InstanceIDToObjectUnchecked(dependency); // loads it when it is not loaded
        if (const ResourceManager_Dependency* record = enter(dependency))
            stack.push_back({record, 0});
    }
}

bool ResourceManager::PreloadDependencies(int instanceID) const
{
    // Most objects list nothing: no walk, no visited sets.
    if (FindRecord(instanceID) == nullptr)
        return false;
    // The second walk does not leave out scripts. If an asset lists texture 5 and script 6, the
    // first walk requests 6 and the second requests 5, then 6.
    Visit(instanceID, true);
    Visit(instanceID, false);
    return true;
}

// The path is stored as given, so it must already be lower-cased for GetPathRange to find it.
// Adding a path again keeps both entries, in the order they were added.
void ResourceManager::AddResource(const VelkaStr& path, int instanceID) { m_Container.emplace(path, PPtr<Object>(instanceID)); }

// Appends without keeping the sort order. An empty list still makes a record, so HasDependencies
// then answers true for the object.
void ResourceManager::AddDependency(int instanceID, const std::vector<int>& dependencies)
{
    ResourceManager_Dependency record;
    record.m_Object = PPtr<Object>(instanceID);
    for (int dependency : dependencies)
        record.m_Dependencies.emplace_back(dependency);
    m_DependentAssets.push_back(std::move(record));
}

bool ResourcePathMatches(std::string_view storedPath, std::string_view requested) { return IsPathEqualOrChild(storedPath, requested); }

ResourceManager* GetResourceManagerPtr()
{
    return static_cast<ResourceManager*>(GetManagerPtrFromContext(ManagerContext::kResourceManager));
}

// Dereferences without a check, so the manager must be present in the context; callers that cannot
// be sure of that use the pointer form.
ResourceManager& GetResourceManager() { return *GetResourceManagerPtr(); }
