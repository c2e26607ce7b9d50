#pragma once
// The update passes: each manager holds behaviours in lists ordered by a
// queue index and calls one method of each once per pass. Additions wait in
// a pending list until the next pass; removals take effect at once, also in
// the middle of a pass.
// Threading: main thread only; no locks.
// Ownership: a manager owns its list heads, not the behaviours. Deleting a
// manager unlinks every node still linked, so no node keeps a link to a
// freed head.
#include <map>

#include "Runtime/Scene/ListNode.h"

class Behaviour;
using BehaviourListNode = ListNode<Behaviour>;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    virtual ~BaseBehaviourManager();
    virtual void Update() = 0;

    // Appends the node to the pending list of queueIndex, leaving whatever
    // list it was in; it is first called in the next pass.
    void AddBehaviour(BehaviourListNode& node, int queueIndex);
    // Unlinks the node from whatever list holds it; an unlinked node is left
    // alone. Touches only the node, so it stays valid after the managers are
    // gone.
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

    // Queue indices in use, for inspection: the active and pending members
    // of one index (null when the index was never used).
    const ListHead* GetActiveList(int queueIndex) const;
    const ListHead* GetPendingList(int queueIndex) const;

protected:
    struct Lists
    {
        ListHead* active;
        ListHead* pending;
    };
    using ListMap = std::map<int, Lists>;

    void IntegrateLists();
    template<class Call>
    void CommonUpdate(Call call);

    ListMap m_Lists;
};

class UpdatePassManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedUpdatePassManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateUpdatePassManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Created by Behaviour::InitializeClass, deleted by its CleanupClass; the
// caller uses them only in between.
BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();
