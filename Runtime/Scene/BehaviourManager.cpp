#include "Runtime/Scene/BehaviourManager.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/SceneHooks.h"

namespace
{
// Every unlinking of a linked node and every behaviour forgotten while
// linked, as a key (the node's or the behaviour's address), in order. A
// manager patches its entries with the keys noted since it last looked.
// Keys are dropped in bulk once many pile up outside a pass; a manager that
// missed some rebuilds its entries from its lists.
struct RemovalLog
{
    std::vector<const void*> keys;
    // Keys counted but no longer kept.
    uint64_t dropped = 0;

    uint64_t End() const { return dropped + keys.size(); }
};

constexpr size_t kRemovalsKept = 4096;

RemovalLog s_Removals;
int s_PassesRunning = 0;
uint32_t s_DirectCallsInvalidated = 0;

void NoteRemoval(const void* key)
{
    if (s_Removals.keys.size() >= kRemovalsKept && s_PassesRunning == 0)
    {
        s_Removals.dropped += s_Removals.keys.size();
        s_Removals.keys.clear();
    }
    s_Removals.keys.push_back(key);
}

// The keys noted since a pass began, looked up for the entries still to
// come: a scan while they are few, the manager's set once there are more.
class RemovedDuringPass
{
public:
    RemovedDuringPass(uint64_t start, std::unordered_set<const void*>& set)
        : m_Start(size_t(start - s_Removals.dropped)), m_Hashed(m_Start), m_Set(set)
    {
        if (!m_Set.empty())
            m_Set.clear();
    }

    bool Any() const { return s_Removals.keys.size() != m_Start; }
    bool Contains(const void* node, const void* behaviour)
    {
        const std::vector<const void*>& keys = s_Removals.keys;
        if (keys.size() - m_Start <= kScanned)
        {
            for (size_t i = m_Start; i < keys.size(); ++i)
                if (keys[i] == node || keys[i] == behaviour)
                    return true;
            return false;
        }
        for (; m_Hashed < keys.size(); ++m_Hashed)
            m_Set.insert(keys[m_Hashed]);
        return m_Set.count(node) != 0 || m_Set.count(behaviour) != 0;
    }

private:
    static constexpr size_t kScanned = 16;
    size_t m_Start;
    size_t m_Hashed;
    std::unordered_set<const void*>& m_Set;
};
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
    {
        entry.second.active->UnlinkAll();
        entry.second.pending->UnlinkAll();
        VELKA_DELETE(entry.second.active, kMemBaseObject);
        VELKA_DELETE(entry.second.pending, kMemBaseObject);
    }
}


void BaseBehaviourManager::InvalidateDirectCalls() { ++s_DirectCallsInvalidated; }

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    if (node.RemoveFromList())
        NoteRemoval(&node);
}

void BaseBehaviourManager::ForgetBehaviour(const Behaviour& behaviour) { NoteRemoval(&behaviour); }

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int queueIndex)
{
    ListMap::iterator it = m_Lists.find(queueIndex);
    if (it == m_Lists.end())
    {
        Lists lists{VELKA_NEW(ListHead, kMemBaseObject)(), VELKA_NEW(ListHead, kMemBaseObject)(), {}};
        it = m_Lists.emplace(queueIndex, std::move(lists)).first;
    }
    RemoveBehaviour(node);
    it->second.pending->push_back(node);
}

const ListHead* BaseBehaviourManager::GetActiveList(int queueIndex) const
{
    ListMap::const_iterator it = m_Lists.find(queueIndex);
    return it == m_Lists.end() ? nullptr : it->second.active;
}

const ListHead* BaseBehaviourManager::GetPendingList(int queueIndex) const
{
    ListMap::const_iterator it = m_Lists.find(queueIndex);
    return it == m_Lists.end() ? nullptr : it->second.pending;
}

BaseBehaviourManager::Entry BaseBehaviourManager::MakeEntry(BehaviourListNode& node) const
{
    Entry entry{{}, node.GetData(), &node, s_DirectCallsInvalidated};
    const auto describe = GetSceneHooks().describeDirectCall;
    if (describe != nullptr && entry.behaviour->HasDirectCalls() && !describe(*entry.behaviour, m_Pass, entry.call))
        entry.call = BehaviourDirectCall();
    return entry;
}

void BaseBehaviourManager::RebuildEntries()
{
    for (auto& item : m_Lists)
    {
        std::vector<Entry>& entries = item.second.entries;
        entries.clear();
        ListHead& active = *item.second.active;
        for (ListElement* element = active.begin(); element != &active; element = element->GetNext())
            entries.push_back(MakeEntry(*static_cast<BehaviourListNode*>(element)));
    }
}

void BaseBehaviourManager::DropRemovedEntries(uint64_t from)
{
    std::vector<const void*> removed(s_Removals.keys.begin() + ptrdiff_t(from - s_Removals.dropped), s_Removals.keys.end());
    std::sort(removed.begin(), removed.end());
    // Most keys name other managers' nodes: a range test settles most entries.
    const uintptr_t lowest = reinterpret_cast<uintptr_t>(removed.front());
    const uintptr_t span = reinterpret_cast<uintptr_t>(removed.back()) - lowest;
    auto named = [&](const void* key) {
        return reinterpret_cast<uintptr_t>(key) - lowest <= span && std::binary_search(removed.begin(), removed.end(), key);
    };
    auto gone = [&](const Entry& entry) { return named(entry.node) || named(entry.behaviour); };
    for (auto& item : m_Lists)
    {
        std::vector<Entry>& entries = item.second.entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(), gone), entries.end());
    }
}

void BaseBehaviourManager::IntegrateLists()
{
    // Entries made before a key was noted are the only ones it can name, so
    // the removals are applied before the pending nodes join.
    if (!m_EntriesBuilt || m_EntriesSeen < s_Removals.dropped)
        RebuildEntries();
    else if (m_EntriesSeen != s_Removals.End())
        DropRemovedEntries(m_EntriesSeen);
    m_EntriesSeen = s_Removals.End();
    m_EntriesBuilt = true;

    for (auto& item : m_Lists)
    {
        ListHead& pending = *item.second.pending;
        for (ListElement* element = pending.begin(); element != &pending; element = element->GetNext())
            item.second.entries.push_back(MakeEntry(*static_cast<BehaviourListNode*>(element)));
        item.second.active->AppendAll(pending);
    }
}

template<class Call>
void BaseBehaviourManager::CommonUpdate(Call call)
{
    // Entries stay put while a pass walks them; a pass of this manager
    // started from inside one of its calls would patch them under it.
    if (m_Running)
        return;
    IntegrateLists();
    m_Running = true;
    ++s_PassesRunning;
    RemovedDuringPass removed(s_Removals.End(), m_RemovedDuringPass);
    for (auto& item : m_Lists)
    {
        // Members that join during the pass go to the pending lists, so the
        // entries neither move nor grow until it ends.
        Entry* const entries = item.second.entries.data();
        const size_t count = item.second.entries.size();
        for (size_t i = 0; i < count; ++i)
        {
            Entry& entry = entries[i];
            if (removed.Any() && removed.Contains(entry.node, entry.behaviour))
                continue;
            // What the calls a few entries on will read first; the entries
            // themselves are read in order.
            if (i + 4 < count)
                __builtin_prefetch(entries[i + 4].call.target);
            if (entry.call.invoke != nullptr && entry.described == s_DirectCallsInvalidated &&
                entry.call.invoke(entry.call.function, entry.call.target, *entry.behaviour))
                continue;
            call(*entry.behaviour);
            // The call may have made a direct call possible (its first one
            // runs Start) or impossible; the behaviour says which.
            if (removed.Any() && removed.Contains(entry.node, entry.behaviour))
                continue;
            if (entry.behaviour->HasDirectCalls())
                entry = MakeEntry(*entry.node);
        }
    }
    --s_PassesRunning;
    m_Running = false;
}

void UpdatePassManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}

void FixedUpdatePassManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}

void LateUpdatePassManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}
