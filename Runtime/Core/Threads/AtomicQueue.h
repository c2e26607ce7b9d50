#pragma once
// Lock-free FIFO of caller-owned nodes that always holds one dummy node.
// Dequeue returns the old dummy carrying the dequeued values; callers that
// keep a pointer to "their" node must switch to the returned one. So nodes
// given to the queue must be blocks that may be freed under kMemThread: the
// node left as the dummy is freed by the destructor.
// A consumer that lost a race may still read a node another consumer has
// just dequeued: recycle nodes (pools, free lists) while consumers run,
// rather than freeing them.
// Any number of producers and consumers.
#include "Runtime/Core/Threads/AtomicNode.h"

class alignas(16) AtomicQueue
{
public:
    AtomicQueue();  // allocates the first dummy under kMemThread
    ~AtomicQueue(); // frees the remaining dummy

    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    // Appends a chain already linked first … last.
    void EnqueueAll(AtomicNode* first, AtomicNode* last)
    {
        last->SetNext(nullptr);
        AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
        previous->SetNext(first);
    }

    // Null when empty, or while a producer is between its exchange and its
    // link (the element is on its way).
    AtomicNode* Dequeue()
    {
        atomic128::TaggedPointer cur = atomic128::Load(&m_Head);
        for (;;)
        {
            AtomicNode* next = cur.node->Next();
            if (next == nullptr)
                return nullptr;
            void* d0 = __atomic_load_n(&next->data[0], __ATOMIC_RELAXED);
            void* d1 = __atomic_load_n(&next->data[1], __ATOMIC_RELAXED);
            void* d2 = __atomic_load_n(&next->data[2], __ATOMIC_RELAXED);
            if (atomic128::CompareExchange(&m_Head, cur, {next, cur.tag + 1}))
            {
                // A consumer that lost the race may still read these words.
                __atomic_store_n(&cur.node->data[0], d0, __ATOMIC_RELAXED);
                __atomic_store_n(&cur.node->data[1], d1, __ATOMIC_RELAXED);
                __atomic_store_n(&cur.node->data[2], d2, __ATOMIC_RELAXED);
                return cur.node;
            }
            // Lost to another consumer: back off before trying again, so
            // the winners' cache line is not torn away at once.
            __builtin_ia32_pause();
        }
    }

    bool IsEmpty() const { return atomic128::Load(&m_Head).node->Next() == nullptr; }

private:
    atomic128::TaggedPointer m_Head;
    AtomicNode* m_Tail;
};

AtomicQueue* CreateAtomicQueue();
void DestroyAtomicQueue(AtomicQueue* queue);
