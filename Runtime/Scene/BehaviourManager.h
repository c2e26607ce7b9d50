#pragma once
// The update passes: each manager holds behaviours in lists ordered by a
// queue index and calls one method of each once per pass. Additions wait in
// a pending list until the next pass; removals take effect at once, also in
// the middle of a pass.
// The lists own the order; a pass walks a contiguous copy of each active
// list, whose entries hold what the call needs, so a pass reads little more
// than the entries and what it calls. The copy is patched at the start of a
// pass: removals are noted as they happen (nodes, and behaviours destroyed
// while still linked), additions come from the pending lists. A behaviour
// removed during a pass is skipped for the rest of it.
// Threading: main thread only; no locks.
// Ownership: a manager owns its list heads, not the behaviours. Deleting a
// manager unlinks every node still linked, so no node keeps a link to a
// freed head.
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "Runtime/Scene/ListNode.h"

class Behaviour;
using BehaviourListNode = ListNode<Behaviour>;

// The method a manager calls on each behaviour.
enum BehaviourPass : int
{
    kBehaviourPassUpdate = 0,
    kBehaviourPassFixedUpdate = 1,
    kBehaviourPassLateUpdate = 2,
};

// A call a pass makes without going through the behaviour: an entry point
// and the two operands the behaviour described.
struct BehaviourDirectCall
{
    // Makes the call and returns true, or returns false when it cannot be
    // made directly now (the pass then calls the behaviour's method).
    using Function = void (*)();
    using Invoke = bool (*)(Function function, void* target, Behaviour& behaviour);
    Invoke invoke = nullptr;
    Function function = nullptr;
    void* target = nullptr;
};

class BaseBehaviourManager
{
public:
    explicit BaseBehaviourManager(BehaviourPass pass = kBehaviourPassUpdate) : m_Pass(pass) {}
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    virtual ~BaseBehaviourManager();
    virtual void Update() = 0;

    // Appends the node to the pending list of queueIndex, leaving whatever
    // list it was in; it is first called in the next pass.
    void AddBehaviour(BehaviourListNode& node, int queueIndex);
    // Unlinks the node from whatever list holds it; an unlinked node is left
    // alone. Touches no manager, so it stays valid after the managers are
    // gone.
    static void RemoveBehaviour(BehaviourListNode& node);
    // A behaviour going away while linked: its nodes left their lists as
    // they died, and the passes must drop it as well.
    static void ForgetBehaviour(const Behaviour& behaviour);

    // Direct calls described so far are described again before they are
    // made: for a change they cannot see (such as a behaviour's managed
    // object rebound while it stays linked).
    static void InvalidateDirectCalls();

    // Queue indices in use, for inspection: the active and pending members
    // of one index (null when the index was never used).
    const ListHead* GetActiveList(int queueIndex) const;
    const ListHead* GetPendingList(int queueIndex) const;

protected:
    // One behaviour of an active list, in the list's order.
    struct Entry
    {
        BehaviourDirectCall call;
        Behaviour* behaviour;
        BehaviourListNode* node;
        // InvalidateDirectCalls' count when the call was described.
        uint32_t described;
    };
    struct Lists
    {
        ListHead* active;
        ListHead* pending;
        std::vector<Entry> entries;
    };
    using ListMap = std::map<int, Lists>;

    // Brings the entries up to date with the removals noted since the last
    // pass, then moves the pending lists, and their entries, to the ends of
    // the active ones.
    void IntegrateLists();
    template<class Call>
    void CommonUpdate(Call call);

    ListMap m_Lists;

private:
    Entry MakeEntry(BehaviourListNode& node) const;
    void RebuildEntries();
    void DropRemovedEntries(uint64_t from);

    BehaviourPass m_Pass;
    // The removal count the entries have seen, and whether they were ever
    // built.
    uint64_t m_EntriesSeen = 0;
    bool m_EntriesBuilt = false;
    bool m_Running = false;
    // The keys removed during a pass, once there are many; kept between
    // passes with its buckets, since building one each frame shows.
    std::unordered_set<const void*> m_RemovedDuringPass;
};

class UpdatePassManager : public BaseBehaviourManager
{
public:
    UpdatePassManager() : BaseBehaviourManager(kBehaviourPassUpdate) {}
    void Update() override;
};

class FixedUpdatePassManager : public BaseBehaviourManager
{
public:
    FixedUpdatePassManager() : BaseBehaviourManager(kBehaviourPassFixedUpdate) {}
    void Update() override;
};

class LateUpdatePassManager : public BaseBehaviourManager
{
public:
    LateUpdatePassManager() : BaseBehaviourManager(kBehaviourPassLateUpdate) {}
    void Update() override;
};

// Created by Behaviour::InitializeClass, deleted by its CleanupClass; the
// caller uses them only in between.
BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();
