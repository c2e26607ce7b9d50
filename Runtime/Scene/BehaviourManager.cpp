#include "Runtime/Scene/BehaviourManager.h"

#include <cstdint>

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
        ListElement* element = running.begin();
        while (element != &running)
        {
            ListElement* next = running.MoveFirstBefore(element, &active);
            // Behaviours made one after the other usually sit at a steady
            // stride: fetch the node that stride predicts a few places on,
            // since the walk itself can only load one node at a time. A
            // wrong guess costs a wasted fetch (a prefetch never faults).
            const uintptr_t at = reinterpret_cast<uintptr_t>(next);
            __builtin_prefetch(reinterpret_cast<const void*>(at + 4 * (at - reinterpret_cast<uintptr_t>(element))));
            call(*static_cast<BehaviourListNode*>(element)->GetData());
            // A call may unlink the next member, so the head is read again.
            // It almost never changes: walking on from the value read before
            // the call, behind a branch that sees the change, keeps that
            // re-read off the chain of dependent loads the walk is made of.
            // The empty asm hides that both are equal on the common path, so
            // the compiler cannot swap in the re-read value there.
            ListElement* head = running.begin();
            if (__builtin_expect(head != next, 0))
                next = head;
            else
                __asm__("" : "+r"(next));
            element = next;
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
