#pragma once
// Lock-free LIFO of caller-owned nodes; any number of producers and consumers.
#include "Runtime/Core/Threads/AtomicNode.h"

class alignas(16) AtomicStack
{
public:
    AtomicStack() { Clear(); }

    void Clear()
    {
        m_Top.node = nullptr;
        m_Top.tag = 0;
    }
    bool IsEmpty() const { return __atomic_load_n(&m_Top.node, __ATOMIC_ACQUIRE) == nullptr; }
    uint64_t GetTag() const { return __atomic_load_n(&m_Top.tag, __ATOMIC_ACQUIRE); }

    void Push(AtomicNode* node) { PushAll(node, node); }

    // Pushes a chain first … last; first is popped first.
    void PushAll(AtomicNode* first, AtomicNode* last)
    {
        atomic128::TaggedPointer cur = atomic128::Load(&m_Top);
        for (;;)
        {
            last->SetNext(cur.node);
            if (atomic128::CompareExchange(&m_Top, cur, {first, cur.tag + 1}))
                return;
        }
    }

    AtomicNode* Pop()
    {
        atomic128::TaggedPointer cur = atomic128::Load(&m_Top);
        for (;;)
        {
            if (cur.node == nullptr)
                return nullptr;
            AtomicNode* next = PeekNext(cur.node);
            if (atomic128::CompareExchange(&m_Top, cur, {next, cur.tag + 1}))
                return cur.node;
        }
    }

    AtomicNode* PopAll()
    {
        atomic128::TaggedPointer cur = atomic128::Load(&m_Top);
        for (;;)
        {
            if (cur.node == nullptr)
                return nullptr;
            if (atomic128::CompareExchange(&m_Top, cur, {nullptr, cur.tag + 1}))
                return cur.node;
        }
    }

private:
    // The top node may already be popped and reused by another thread, which
    // writes it with plain stores; the value read then is stale and the tagged
    // compare-and-swap that follows fails. The thread sanitizer cannot know
    // that, so this one read is kept out of its sight.
#if defined(__SANITIZE_THREAD__)
    __attribute__((no_sanitize_thread, noinline))
#endif
    static AtomicNode*
    PeekNext(const AtomicNode* node)
    {
        return __atomic_load_n(&node->_next, __ATOMIC_ACQUIRE);
    }

    atomic128::TaggedPointer m_Top;
};

// Heap forms, under kMemThread.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
