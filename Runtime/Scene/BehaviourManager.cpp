#include "Runtime/Scene/BehaviourManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Scene/Behaviour.h"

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

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int queueIndex)
{
    ListMap::iterator it = m_Lists.find(queueIndex);
    if (it == m_Lists.end())
    {
        Lists lists{VELKA_NEW(ListHead, kMemBaseObject)(), VELKA_NEW(ListHead, kMemBaseObject)()};
        it = m_Lists.emplace(queueIndex, lists).first;
    }
    node.RemoveFromList();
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

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second.active->AppendAll(*entry.second.pending);
}

template<class Call>
void BaseBehaviourManager::CommonUpdate(Call call)
{
    IntegrateLists();
    for (auto& entry : m_Lists)
    {
        ListHead& active = *entry.second.active;
        ListHead running;
        active.MoveAllTo(running);
        // Each node is back on the active list before its call, so a removal
        // during any call unlinks it from wherever it is, and a removed node
        // still waiting here is never called.
        while (!running.empty())
        {
            BehaviourListNode& node = *static_cast<BehaviourListNode*>(running.begin());
            node.InsertInList(&active);
            call(*node.GetData());
        }
    }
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
